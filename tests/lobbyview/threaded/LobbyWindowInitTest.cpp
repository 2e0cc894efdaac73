// The lobby window's Init and Deinit: settings loaded, the content scan
// started, the automatic connect only with a stored user and password, and
// map unpacking folders of ended runs removed.
#include "content/MapArchive.h"
#include "core/Paths.h"
#include "lobby/SecretStore.h"
#include "lobbyview/VarnelLobbyWindow.h"
#include "support/ScriptedLobbyServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using ombrixtest::ScopedEnv;
using ombrixtest::ScriptedLobbyServer;

TEST(LobbyWindowInit, LoadsTheSettingsScansAndConnectsOnlyWithStoredCredentials)
{
    struct Case {
        std::optional<std::string> password;
        bool connects;
    };
    const Case cases[] { { std::nullopt, false }, { "secret", true } };
    for (const Case& c : cases) {
        ombrixtest::ScopedTempHome home;
        varnellobby::SetDefaultSecretStore(std::make_shared<varnellobby::MemorySecretStore>());
        ScriptedLobbyServer server;
        ScopedEnv host("VARNEL_LOBBY_HOST", server.Host());
        ScopedEnv port("VARNEL_LOBBY_PORT", std::to_string(server.Port()));
        ScopedEnv user("VARNEL_LOBBY_USER", "me");
        ScopedEnv password("VARNEL_LOBBY_PASSWORD", c.password);
        ScopedEnv mirror("VARNEL_MAP_MIRROR_URL",
            "http://127.0.0.1:" + std::to_string(ScriptedLobbyServer::UnusedPort()) + "/maps");
        {
            VarnelLobbyWindow window(1);
            ASSERT_TRUE(window.Init());
            EXPECT_EQ(window.title, "Ombrix");
            EXPECT_TRUE(window.statusBarShown);
            EXPECT_EQ(window.statusText,
                "Ombrix: connect, login, scan local content, inspect battles, join/launch when synced.");
            EXPECT_EQ(window.lobby.serverHost, "127.0.0.1");
            EXPECT_EQ(window.lobby.serverPort, server.Port());
            EXPECT_EQ(window.lobby.ownName, "me");
            {
                std::lock_guard lock(window.sync.scanMutex);
                EXPECT_TRUE(window.sync.scanInFlight);
            }
            std::vector<std::string> log;
            for (const auto& line : window.lobby.lobbyLog)
                log.push_back(line.text);
            EXPECT_EQ(log.front(), "local scan queued");
            EXPECT_EQ(std::count(log.begin(), log.end(), "auto connecting as me"), c.connects ? 1 : 0);
            EXPECT_EQ(window.loginPending, c.connects);
            EXPECT_EQ(server.WaitForClient(std::chrono::milliseconds(c.connects ? 5000 : 300)), c.connects);

            window.Deinit();
            EXPECT_TRUE(window.deinitialised);
            EXPECT_FALSE(window.client.running);
            std::lock_guard lock(window.sync.scanMutex);
            EXPECT_FALSE(window.sync.scanInFlight);
        }
        varnellobby::SetDefaultSecretStore(nullptr);
    }
}

TEST(LobbyWindowInit, RemovesMapUnpackingFoldersOfEndedRuns)
{
    ombrixtest::ScopedTempHome home;
    varnellobby::SetDefaultSecretStore(std::make_shared<varnellobby::MemorySecretStore>());
    Paths::EnsureInitialized();
    const std::filesystem::path savedArchives = Paths::State().mapArchivesDir;
    const std::filesystem::path archives = home.Root() / "archives";
    Paths::State().mapArchivesDir = archives;

    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::filesystem::path stale = archives / ("77.partial-" + std::to_string(ended) + "-1-0");
    std::filesystem::create_directories(stale / "unpacked" / "maps");
    const std::filesystem::path live = varnellobby::MapStagingFolder(archives / "88");
    std::filesystem::create_directories(live);
    {
        VarnelLobbyWindow window(1);
        ASSERT_TRUE(window.Init());
        EXPECT_FALSE(std::filesystem::exists(stale));
        EXPECT_TRUE(std::filesystem::exists(live));
        window.Deinit();
    }
    Paths::State().mapArchivesDir = savedArchives;
    varnellobby::SetDefaultSecretStore(nullptr);
}

