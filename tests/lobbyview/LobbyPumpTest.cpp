// The lobby window's frame pump with injected connection and download events
// and the test's clock: masked protocol lines in the logs, download progress,
// lost connections, the engine process, the timers and the status text.
#include "core/TextUtil.h"
#include "lobby/LobbyDigest.h"
#include "support/LobbyWindowHarness.h"
#include "support/LogProbe.h"
#include "support/ScriptedLobbyServer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using ombrixtest::LobbyWindowHarness;
using varnellobby::LobbyEventConnected;
using varnellobby::LobbyEventDisconnected;
using varnellobby::LobbyEventError;
using varnellobby::LobbyEventLineReceived;
using varnellobby::LobbyEventLineSent;
using ombrixtest::ShellCore;

TEST(LobbyPump, ConnectionEventsAreLoggedMaskedAndDispatched)
{
    LobbyWindowHarness h;
    VarnelLobbyWindow& w = h.window;
    w.userInfoRequested.insert("stale");
    w.client.connected = true;
    w.client.PushEvent(LobbyEventConnected, "127.0.0.1:8200");
    w.client.PushEvent(LobbyEventLineReceived, "JOINEDBATTLE 12 me zz11yy22");
    w.client.PushEvent(LobbyEventLineSent, "LOGIN me " + varnellobby::PasswordDigest("secret") + " 0 * x");
    w.client.PushEvent(LobbyEventLineSent, "JOINBATTLE 12 * qq33ww44");
    w.client.PushEvent(LobbyEventError, "send failed: broken pipe");
    w.PumpFrame();

    EXPECT_TRUE(w.lobby.connected);
    EXPECT_TRUE(w.userInfoRequested.empty());
    // Dispatched: the own join made room 12.
    EXPECT_EQ(w.room.roomBattleId, 12);
    const auto& log = w.lobby.lobbyLog;
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0].text, "CONNECTED 127.0.0.1:8200");
    EXPECT_TRUE(log[0].system);
    EXPECT_EQ(log[1].text, "< JOINEDBATTLE 12 me ********");
    EXPECT_EQ(log[1].user, "server");
    EXPECT_TRUE(h.Logged("> LOGIN me ******** 0 *"));
    EXPECT_TRUE(h.Logged("> JOINBATTLE 12 * ********"));
    EXPECT_TRUE(h.Logged("ERROR send failed: broken pipe"));
    // The program log gets the masked lines, and neither log holds a secret.
    EXPECT_GE(ombrixtest::CountLogLines("[Ombrix] < JOINEDBATTLE 12 me ********"), 1);
    for (const std::string& secret : { std::string("zz11yy22"), std::string("qq33ww44"),
             varnellobby::PasswordDigest("secret") }) {
        for (const auto& line : log)
            EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
        EXPECT_EQ(ombrixtest::CountLogLines(secret), 0) << secret;
    }
}

TEST(LobbyPump, EveryLoggedLineLosesTheCredentialsOfItsAddresses)
{
    LobbyWindowHarness h;
    h.window.AppendLog("mirror http://alice:S3cretLogPw@127.0.0.1:9/maps answered");
    EXPECT_TRUE(h.Logged("mirror http://127.0.0.1:9/maps answered"));
    EXPECT_EQ(ombrixtest::CountLogLines("[Ombrix] mirror http://127.0.0.1:9/maps answered"), 1);
    EXPECT_EQ(ombrixtest::CountLogLines("S3cretLogPw"), 0);
}

TEST(LobbyPump, DownloadEventsDriveProgressAndFailureOpensTheSyncBox)
{
    LobbyWindowHarness h;
    VarnelLobbyWindow& w = h.window;
    struct Step {
        int32_t kind;
        std::string text;
        int32_t engine;
        int32_t map;
    };
    const Step steps[] {
        { 1, "engine download 105.0: 45%", 45, -1 },
        { 1, "engine download 105.0: unpacking", 45, -1 },
        { 1, "map download Red Canyon started", 45, 0 },
        { 4, "engine download complete; map download complete", 100, 100 },
        { 3, "engine download failed: mirror refused", 0, 100 },
    };
    for (const Step& step : steps) {
        {
            std::lock_guard lock(w.sync.downloads.mutex);
            w.sync.downloads.events.push_back({ step.kind, step.text, false });
        }
        w.PumpFrame();
        EXPECT_EQ(w.sync.engineProgress, step.engine) << step.text;
        EXPECT_EQ(w.sync.mapProgress, step.map) << step.text;
        EXPECT_EQ(w.sync.gameProgress, -1) << step.text;
        EXPECT_EQ(w.sync.syncStatusText, step.text);
        EXPECT_TRUE(h.Logged(step.text));
    }
    EXPECT_TRUE(w.modal.modalOpen);
    EXPECT_EQ(w.modal.modalTitle, "Sync failed");
    EXPECT_EQ(w.modal.modalText, "engine download failed: mirror refused");
}

TEST(LobbyPump, TheStartUpRefreshFailsIntoTheStatusLineAndAUsersRefreshIntoABox)
{
    ShellCore shell;
    LobbyWindowHarness h;
    VarnelLobbyWindow& w = h.window;
    const std::string failed = "map mirror refresh failed: could not read https://m.example.org: curl: (6) Could not "
                               "resolve host: m.example.org";
    struct Step {
        bool startUp;
        bool box;
    };
    for (const Step& step : { Step { true, false }, Step { false, true } }) {
        w.sync.startupIndexRefresh = step.startUp;
        {
            std::lock_guard lock(w.sync.downloads.mutex);
            w.sync.downloads.events.push_back({ 1, "map mirror refresh started: https://m.example.org", false });
            w.sync.downloads.events.push_back({ 3, failed, false });
        }
        w.PumpFrame();
        EXPECT_EQ(w.sync.syncStatusText, failed);
        EXPECT_TRUE(w.sync.syncStatusFailed);
        EXPECT_EQ(w.modal.modalOpen, step.box);
        EXPECT_EQ(shell.core.shell->toasts.size(), step.box ? 1u : 0u);
        EXPECT_FALSE(w.sync.startupIndexRefresh);
    }
}

// Text from the server and from the download tools reaches the lobby log (the
// Log tab), the program log, the status texts and the screen with its
// controls escaped; logs and status texts are also shortened, the chat is not.
TEST(LobbyPump, OutsideTextIsEscapedAndShortenedOnEveryWayOut)
{
    LobbyWindowHarness h;
    VarnelLobbyWindow& w = h.window;
    const std::string forged = "\x1b[2J\r(EE) forged\n[Ombrix] x";
    const std::string shown = "\\x1b[2J\\r(EE) forged\\n[Ombrix] x";
    const std::string tail(5000, 'z');
    w.client.PushEvent(LobbyEventLineReceived, "SAID main bob " + forged + tail);
    {
        std::lock_guard lock(w.sync.downloads.mutex);
        w.sync.downloads.events.push_back({ 3, "map download " + forged + tail + " failed: 40%", false });
    }
    w.PumpFrame();

    const std::string received = "< SAID main bob " + shown;
    const std::string download = "map download " + shown;
    for (const std::string& start : { received, download }) {
        SCOPED_TRACE(start);
        int inLobbyLog = 0;
        for (const std::string& text : h.LogTexts()) {
            if (text.rfind(start, 0) != 0)
                continue;
            ++inLobbyLog;
            EXPECT_EQ(text.size(), kShownTextMaxBytes);
        }
        EXPECT_EQ(inLobbyLog, 1);
        int inProgramLog = 0;
        for (const LogRecord& record : Log::GetRecords())
            inProgramLog += record.message.rfind("[Ombrix] " + start, 0) == 0 && record.message.size() < kLogMessageMaxBytes;
        EXPECT_EQ(inProgramLog, 1);
    }
    EXPECT_EQ(w.sync.syncStatusText.rfind(download, 0), 0u);
    EXPECT_EQ(w.sync.syncStatusText.size(), kShownTextMaxBytes);
    EXPECT_EQ(w.modal.modalText, w.sync.syncStatusText);
    // The progress is still read from the whole text.
    EXPECT_EQ(w.sync.mapProgress, 0);
    // The chat keeps the whole message, its controls made visible.
    ASSERT_EQ(w.chatLines.size(), 1u);
    EXPECT_EQ(w.chatLines[0].text, shown + tail);
}

TEST(LobbyPump, MapIndexRefreshEndsTheWaitOfAMapDownload)
{
    LobbyWindowHarness h;
    VarnelLobbyWindow& w = h.window;
    w.sync.mapDownloadAfterRefresh = true;
    w.sync.pendingMapName = "Nowhere Map";
    {
        std::lock_guard lock(w.sync.downloads.mutex);
        w.sync.downloads.state = 4;
        w.sync.downloads.events.push_back({ 4, "map mirror refresh complete: 0 maps", false });
    }
    w.PumpFrame();
    EXPECT_FALSE(w.sync.mapDownloadAfterRefresh);
    EXPECT_TRUE(w.sync.pendingMapName.empty());
    EXPECT_TRUE(h.Logged("map download blocked: Marloe index is still empty after refresh"));
    EXPECT_TRUE(w.modal.modalOpen);
    EXPECT_NE(w.modal.modalText.find("Map: Nowhere Map"), std::string::npos);
    EXPECT_EQ(w.sync.mapProgress, 0);

    w.CloseModal();
    w.sync.mapDownloadAfterRefresh = true;
    w.sync.pendingMapName = "Other";
    {
        std::lock_guard lock(w.sync.downloads.mutex);
        w.sync.downloads.events.push_back({ 3, "map mirror refresh failed: no listing", false });
    }
    w.PumpFrame();
    EXPECT_FALSE(w.sync.mapDownloadAfterRefresh);
    EXPECT_TRUE(w.sync.pendingMapName.empty());
    EXPECT_EQ(w.modal.modalText, "map mirror refresh failed: no listing");
}

TEST(LobbyPump, LostConnectionSchedulesOneReconnectOnlyAfterALogin)
{
    struct Case {
        bool loggedIn;
        std::string password;
        bool scheduled;
    };
    const Case cases[] { { true, "secret", true }, { false, "secret", false }, { true, "", false } };
    for (const Case& c : cases) {
        LobbyWindowHarness h;
        VarnelLobbyWindow& w = h.window;
        w.settings.password = c.password;
        h.LogIn();
        w.lobby.loggedIn = c.loggedIn;
        w.room.roomBattleId = 17;
        w.room.restoreBattleStatus = true;
        w.launch.reconnectAuthPending = true;
        w.client.connected = false;
        w.client.PushEvent(LobbyEventDisconnected, "server closed connection");
        w.PumpFrame();

        EXPECT_FALSE(w.lobby.connected);
        EXPECT_FALSE(w.lobby.loggedIn);
        EXPECT_FALSE(w.handshakeReceived);
        EXPECT_FALSE(w.room.restoreBattleStatus);
        EXPECT_FALSE(w.launch.reconnectAuthPending);
        EXPECT_EQ(w.room.roomBattleId, 17);
        EXPECT_EQ(w.room.rejoinBattleId, 17);
        EXPECT_TRUE(w.room.rejoinPending);
        EXPECT_TRUE(h.Logged("DISCONNECTED server closed connection"));
        EXPECT_TRUE(h.Logged("room state is stale; will rejoin room 17 after relogin"));
        EXPECT_EQ(w.reconnect.reconnectAt, c.scheduled ? 102.0 : 0.0);
        EXPECT_EQ(w.loginPending, c.scheduled);
        EXPECT_EQ(h.CountLogged("DISCONNECTED server closed connection"), 1);
    }
}

// A refused login is not retried: once the server denied it, the connection
// that closes next schedules no further reconnect.
TEST(LobbyPump, ADeniedLoginEndsTheAutomaticReconnect)
{
    LobbyWindowHarness h;
    VarnelLobbyWindow& w = h.window;
    w.settings.server_port = ombrixtest::ScriptedLobbyServer::UnusedPort();
    h.LogIn();
    w.client.connected = false;
    w.PumpFrame();
    ASSERT_GT(w.reconnect.reconnectAt, 0.0);
    ASSERT_TRUE(w.reconnect.autoReconnectActive);

    // The reconnect's connection as the pump sees it: greeted, login sent, denied.
    w.reconnect.reconnectAt = 0.0;
    w.client.connected = true;
    w.client.PushEvent(LobbyEventConnected, "127.0.0.1");
    w.client.PushEvent(LobbyEventLineReceived, "TASSERVER 0.38 * 8201 0");
    w.PumpFrame();
    ASSERT_EQ(h.TakeSent().size(), 1u);
    w.client.PushEvent(LobbyEventLineReceived, "DENIED Bad username/password");
    w.PumpFrame();
    EXPECT_TRUE(h.Logged("login/confirmation denied: Bad username/password"));

    w.client.connected = false;
    w.client.PushEvent(LobbyEventDisconnected, "server closed connection");
    w.PumpFrame();
    EXPECT_FALSE(w.reconnect.autoReconnectActive);
    EXPECT_EQ(w.reconnect.reconnectAt, 0.0);
    h.nowMs += 60000;
    w.PumpFrame();
    EXPECT_FALSE(h.Logged("auto reconnecting to lobby server"));
}

TEST(LobbyPump, WatchdogNoticesAConnectionTheClientLost)
{
    LobbyWindowHarness h;
    h.LogIn();
    h.window.client.connected = false;
    h.window.PumpFrame();
    EXPECT_FALSE(h.window.lobby.connected);
    EXPECT_TRUE(h.Logged("DISCONNECTED socket watchdog noticed closed connection"));
    EXPECT_DOUBLE_EQ(h.window.reconnect.reconnectAt, 102.0);
}

TEST(LobbyPump, StatusTextCountsDownAndIsRebuiltTwiceASecondAtMost)
{
    LobbyWindowHarness h;
    VarnelLobbyWindow& w = h.window;
    w.reconnect.reconnectAt = 102.0;
    w.room.rejoinBattleId = 17;
    struct Case {
        uint64_t nowMs;
        std::string status;
    };
    const Case cases[] {
        { 100800, "reconnecting in 2s | will rejoin room 17" },
        { 101500, "reconnecting in 1s | will rejoin room 17" },
        { 102000, "reconnecting in 0s | will rejoin room 17" },
        { 102900, "reconnecting in 0s | will rejoin room 17" },
    };
    for (const Case& c : cases) {
        h.nowMs = c.nowMs;
        EXPECT_EQ(w.ConnectionStatusText(), c.status) << c.nowMs;
    }
    w.reconnect.reconnectAt = 0.0;
    w.room.rejoinBattleId = -1;
    EXPECT_EQ(w.ConnectionStatusText(), "disconnected");
    w.lobby.connected = true;
    EXPECT_EQ(w.ConnectionStatusText(), "connected | not logged in");
    w.loginPending = true;
    EXPECT_EQ(w.ConnectionStatusText(), "connected | waiting for login handshake");
    w.lobby.loggedIn = true;
    w.room.rejoinBattleId = 4;
    EXPECT_EQ(w.ConnectionStatusText(), "connected | logged in | joining room 4");
    w.room.roomBattleId = 3;
    EXPECT_EQ(w.ConnectionStatusText(), "connected | logged in | room 3");
    w.room.rejoinPending = true;
    EXPECT_EQ(w.ConnectionStatusText(), "connected | logged in | restoring room 4");

    // The window's status bar follows, rebuilt at most every half second.
    w.client.connected = true;
    w.sync.content.maps.resize(2);
    w.lobby.battles.resize(3);
    h.nowMs = 200000;
    w.PumpFrame();
    EXPECT_EQ(w.statusText, "connected | logged in | restoring room 4 | battles 3 | engines 0 maps 2 games 0");
    w.room.rejoinPending = false;
    h.nowMs += 500;
    w.PumpFrame();
    EXPECT_EQ(w.statusText, "connected | logged in | restoring room 4 | battles 3 | engines 0 maps 2 games 0");
    h.nowMs += 1;
    w.PumpFrame();
    EXPECT_EQ(w.statusText, "connected | logged in | room 3 | battles 3 | engines 0 maps 2 games 0");
}

TEST(LobbyPump, TimersCloseTheVotePromptAndGiveUpAnAuthorisation)
{
    LobbyWindowHarness h;
    VarnelLobbyWindow& w = h.window;
    w.vote.votePromptOpen = true;
    w.vote.votePromptExpiry = 101.0;
    w.vote.voteHoldOffUntil = 102.0;
    w.launch.reconnectAuthPending = true;
    w.launch.reconnectAsSpectator = true;
    w.launch.reconnectAuthDeadline = 101.5;
    w.PumpFrame();
    EXPECT_TRUE(w.vote.votePromptOpen);
    EXPECT_TRUE(w.launch.reconnectAuthPending);

    h.nowMs = 101500;
    w.PumpFrame();
    EXPECT_FALSE(w.vote.votePromptOpen);
    EXPECT_EQ(w.vote.votePromptExpiry, 0.0);
    EXPECT_EQ(w.vote.voteHoldOffUntil, 102.0);
    EXPECT_FALSE(w.launch.reconnectAuthPending);
    EXPECT_FALSE(w.launch.reconnectAsSpectator);
    EXPECT_TRUE(h.Logged("reconnect launch cancelled: no KOVAS authorization response received"));

    h.nowMs = 102000;
    w.PumpFrame();
    EXPECT_EQ(w.vote.voteHoldOffUntil, 0.0);
}

TEST(LobbyPump, EndedEngineIsReportedAndTheUserMadeUnready)
{
    struct Case {
        int exitCode;
        bool unreadyOnEnd;
        bool statusSent;
    };
    const Case cases[] { { 3, true, true }, { 0, false, false } };
    for (const Case& c : cases) {
        LobbyWindowHarness h;
        VarnelLobbyWindow& w = h.window;
        h.LogIn();
        w.settings.unready_on_game_end = c.unreadyOnEnd;
        w.room.roomBattleId = 5;
        w.room.localReady = true;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(c.exitCode);
        w.launch.enginePid = child;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (w.launch.enginePid > 0 && std::chrono::steady_clock::now() < deadline) {
            w.PumpFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(w.launch.enginePid, -1);
        EXPECT_TRUE(h.Logged("engine process " + std::to_string(child) + " exited code " + std::to_string(c.exitCode)));
        const std::vector<std::string> sent = h.TakeSent();
        if (c.statusSent) {
            EXPECT_TRUE(h.Logged("game ended; setting local state to unready"));
            EXPECT_FALSE(w.room.localReady);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].rfind("MYBATTLESTATUS ", 0), 0u);
        } else {
            EXPECT_TRUE(sent.empty());
            EXPECT_TRUE(w.room.localReady);
        }
    }

    // A process that is not our child ends the tracking.
    LobbyWindowHarness h;
    h.window.launch.enginePid = 1;
    h.window.PumpFrame();
    EXPECT_EQ(h.window.launch.enginePid, -1);
    EXPECT_TRUE(h.Logged("engine process tracking ended: waitpid failed for pid 1"));
}
