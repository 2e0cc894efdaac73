// The lobby window's automatic reconnect over real loopback connections: the
// back-off of failed attempts, the end of the chain on logout or another
// server, and a full relogin with the room rejoined and no stale users.
#include "lobby/LobbyDigest.h"
#include "support/LobbyWindowHarness.h"
#include "support/ScriptedLobbyServer.h"

#include <gtest/gtest.h>

#include <cmath>

using ombrixtest::LobbyWindowHarness;
using ombrixtest::ScriptedLobbyServer;
using ombrixtest::ScriptedWorld;

namespace {

int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    int count = 0;
    for (const std::string& line : lines)
        count += line.rfind(prefix, 0) == 0;
    return count;
}

} // namespace

TEST(LobbyReconnect, FailedAttemptsAreRetriedWithABackOffUntilTheUserLogsOutOrChangesServer)
{
    enum class End { Logout, OtherServer };
    for (const End end : { End::Logout, End::OtherServer }) {
        LobbyWindowHarness h;
        VarnelLobbyWindow& w = h.window;
        w.settings.server_port = ScriptedLobbyServer::UnusedPort();
        h.LogIn();
        w.client.connected = false;
        w.PumpFrame();
        ASSERT_TRUE(h.Logged("DISCONNECTED socket watchdog noticed closed connection"));

        std::vector<double> delays;
        for (int attempt = 0; attempt < 6; ++attempt) {
            ASSERT_GT(w.reconnect.reconnectAt, 0.0) << attempt;
            delays.push_back(w.reconnect.reconnectAt - static_cast<double>(h.nowMs) / 1000.0);
            // Nothing happens before the time.
            h.nowMs = static_cast<uint64_t>(std::llround(w.reconnect.reconnectAt * 1000.0)) - 1;
            w.PumpFrame();
            EXPECT_EQ(h.CountLogged("auto reconnecting to lobby server"), attempt);
            h.nowMs += 1;
            w.PumpFrame();
            EXPECT_EQ(h.CountLogged("auto reconnecting to lobby server"), attempt + 1);
            EXPECT_TRUE(w.loginPending);
            // The refused attempt ends on the network thread; the next frame retries later.
            ASSERT_TRUE(h.PumpUntil([&] { return w.reconnect.reconnectAt > 0.0; }));
        }
        EXPECT_EQ(delays, (std::vector<double> { 2, 4, 8, 16, 30, 30 }));
        EXPECT_TRUE(h.Logged("auto reconnect failed; retrying in 30s"));
        EXPECT_EQ(w.ConnectionStatusText(), "reconnecting in 30s");

        if (end == End::Logout) {
            // What the view's logout does to the connection state.
            w.loginPending = false;
            w.reconnect.reconnectAt = 0.0;
            w.client.Disconnect();
        } else {
            w.settings.server_host = "127.0.0.2";
            h.nowMs += 30000;
            w.PumpFrame(); // the attempt that was due still goes to the chosen server
            w.client.Disconnect();
            w.client.TakeEvents();
        }
        const int attempts = h.CountLogged("auto reconnecting to lobby server");
        for (int frame = 0; frame < 5; ++frame) {
            h.nowMs += 60000;
            w.PumpFrame();
        }
        EXPECT_EQ(h.CountLogged("auto reconnecting to lobby server"), attempts);
        EXPECT_FALSE(w.reconnect.autoReconnectActive);
        EXPECT_EQ(w.reconnect.reconnectAt, 0.0);
    }
}

// A server that takes the connection and closes it before any login: each such
// attempt doubles the wait before the next one, as a refused attempt does.
TEST(LobbyReconnect, ConnectionsThatCloseBeforeTheLoginDoubleTheBackOff)
{
    ScriptedLobbyServer server;
    server.Scripted(false); // never greets, so no login can happen
    LobbyWindowHarness h;
    VarnelLobbyWindow& w = h.window;
    w.settings.server_port = server.Port();
    h.LogIn();
    w.client.connected = false;
    w.PumpFrame();

    std::vector<double> delays;
    for (size_t attempt = 1; attempt <= 4; ++attempt) {
        ASSERT_GT(w.reconnect.reconnectAt, 0.0) << attempt;
        delays.push_back(w.reconnect.reconnectAt - static_cast<double>(h.nowMs) / 1000.0);
        h.nowMs = static_cast<uint64_t>(std::llround(w.reconnect.reconnectAt * 1000.0));
        ASSERT_TRUE(h.PumpUntil([&] { return w.lobby.connected; })) << attempt;
        ASSERT_TRUE(server.WaitForConnections(attempt));
        server.CloseClient();
        ASSERT_TRUE(h.PumpUntil([&] { return !w.lobby.connected && w.reconnect.reconnectAt > 0.0; })) << attempt;
    }
    EXPECT_EQ(delays, (std::vector<double> { 2, 4, 8, 16 }));
    EXPECT_TRUE(w.reconnect.autoReconnectActive);
}

TEST(LobbyReconnect, ClosedConnectionLogsInAgainRejoinsTheRoomAndDropsStaleUsers)
{
    ScriptedLobbyServer server;
    server.AddAccount("me", "secret");
    server.SetWorld(ScriptedWorld::Small());
    LobbyWindowHarness h;
    VarnelLobbyWindow& w = h.window;
    w.settings.server_port = server.Port();
    w.loginPending = true;
    w.client.Connect(w.settings.server_host, w.settings.server_port);
    ASSERT_TRUE(h.PumpUntil([&] { return w.lobby.loggedIn && w.lobby.users.size() == 3 && w.lobby.battles.size() == 1; }));
    w.client.Send("JOINBATTLE 12");
    // The founder is announced with the battle, not as a member: the room
    // lists bob (a spectator) and me.
    ASSERT_TRUE(h.PumpUntil([&] { return w.room.roomBattleId == 12 && w.lobby.roomUsers.size() == 2; }));
    ASSERT_TRUE(h.PumpUntil([&] { return w.lobby.battles[0].spectatorCount == 1; }));
    EXPECT_EQ(w.lobby.battles[0].playerCount, 1);

    // bob goes away while the connection is down.
    ScriptedWorld world = ScriptedWorld::Small();
    world.users.pop_back();
    world.battles[0].members.pop_back();
    server.SetWorld(world);
    const size_t firstLines = server.ReceivedCount();
    server.CloseClient();
    ASSERT_TRUE(h.PumpUntil([&] { return w.reconnect.reconnectAt > 0.0; }));
    EXPECT_TRUE(w.room.rejoinPending);
    EXPECT_EQ(w.ConnectionStatusText(), "reconnecting in 2s | will rejoin room 12");

    h.nowMs += 2000;
    ASSERT_TRUE(h.PumpUntil([&] { return w.lobby.loggedIn && w.room.roomBattleId == 12 && !w.room.rejoinPending; }));
    ASSERT_TRUE(server.WaitForConnections(2));
    ASSERT_TRUE(h.PumpUntil([&] { return server.ReceivedCount() >= firstLines + 7; }));

    const std::vector<std::string> all = server.ReceivedLines();
    std::vector<std::string> second(all.begin() + static_cast<std::ptrdiff_t>(firstLines), all.end());
    std::erase_if(second, [](const std::string& line) { return line == "PING"; });
    const std::string password = w.settings.last_script_password;
    ASSERT_EQ(password.size(), 8u);
    ASSERT_GE(second.size(), 7u);
    EXPECT_EQ(second[0], "LOGIN me " + varnellobby::PasswordDigest("secret") + " 0 * Ombrix 0.1\t0\tu sp");
    EXPECT_EQ(second[1], "MYSTATUS 0");
    EXPECT_EQ(second[2], "JOIN main");
    EXPECT_EQ(second[3], "CHANNELS");
    EXPECT_EQ(second[4], "JOINBATTLE 12 * " + password);
    // Every user is asked again on the new connection.
    EXPECT_EQ(CountPrefix(second, "GETUSERINFO alice"), 1);
    EXPECT_EQ(CountPrefix(second, "GETUSERINFO me"), 1);

    ASSERT_TRUE(h.PumpUntil([&] { return w.lobby.users.size() == 2 && w.lobby.roomUsers.size() == 1; }));
    for (const auto& user : w.lobby.users)
        EXPECT_NE(user.name, "bob");
    EXPECT_EQ(w.indexes.userBattle().count("bob"), 0u);
    EXPECT_EQ(w.indexes.roomUserStatus().count("bob"), 0u);
    EXPECT_EQ(w.lobby.battles[0].spectatorCount, 0);
    EXPECT_EQ(w.lobby.battles[0].playerCount, 1);
    EXPECT_EQ(w.reconnect.reconnectDelay, 2.0);
}
