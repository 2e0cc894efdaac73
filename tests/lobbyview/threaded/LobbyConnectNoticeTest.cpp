// What the Login tab says when a connection cannot be made, over real
// loopback connections and the client's lookup seam: the host and port, and
// the system's or the resolver's reason; a placeholder host is refused
// before any thread starts.
#include "support/LobbyWindowHarness.h"
#include "support/ScriptedLobbyServer.h"

#include <gtest/gtest.h>

#include <netdb.h>

using ombrixtest::LobbyWindowHarness;
using ombrixtest::ScriptedLobbyServer;

TEST(LobbyConnectNotice, AFailedConnectSaysWhereToAndWhyOnTheLoginTab)
{
    const int32_t unused = ScriptedLobbyServer::UnusedPort();
    struct Case {
        const char* name;
        std::string host;
        int32_t port;
        std::string notice;
    };
    const Case cases[] = {
        { "nobody listens", "127.0.0.1", unused,
            "could not connect to 127.0.0.1:" + std::to_string(unused) + ": Connection refused" },
        { "the name does not resolve", "nowhere.test", 8200,
            "could not connect to nowhere.test:8200: name not resolved: " + std::string(gai_strerror(EAI_NONAME)) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LobbyWindowHarness h;
        VarnelLobbyWindow& w = h.window;
        // Only the test's own names are looked up; nothing leaves the machine.
        w.client.resolver = [](const std::string& host, const std::string& service, const addrinfo& hints,
                                addrinfo** result) {
            if (host == "nowhere.test")
                return EAI_NONAME;
            return getaddrinfo(host.c_str(), service.c_str(), &hints, result);
        };
        w.settings.server_host = c.host;
        w.settings.server_port = c.port;
        w.loginNotice = "an earlier failure";
        w.Connect();
        EXPECT_EQ(w.loginNotice, "");
        ASSERT_TRUE(h.PumpUntil([&] { return !w.loginNotice.empty(); })) << c.name;
        EXPECT_EQ(w.loginNotice, c.notice);
        EXPECT_FALSE(w.lobby.connected);
    }
}

TEST(LobbyConnectNotice, APlaceholderServerIsNotContacted)
{
    LobbyWindowHarness h;
    VarnelLobbyWindow& w = h.window;
    w.settings.server_host = varnellobby::kDefaultLobbyServerHost;
    w.Connect();
    EXPECT_FALSE(w.client.running.load());
    EXPECT_EQ(w.client.Address(), "");
    EXPECT_EQ(w.loginNotice.rfind("connect blocked: no lobby server set", 0), 0u) << w.loginNotice;
    // A login that would have to connect first is refused the same way.
    w.loginNotice.clear();
    w.Login();
    EXPECT_FALSE(w.client.running.load());
    EXPECT_FALSE(w.loginPending);
    EXPECT_EQ(w.loginNotice.rfind("connect blocked: no lobby server set", 0), 0u) << w.loginNotice;
}
