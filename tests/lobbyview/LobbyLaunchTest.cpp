// The engine launch from the lobby window: the start script of a fixture
// battle byte for byte, the stand-in engine's start, values that refuse a
// launch, one engine at a time, the rejoin request for a running game, and
// the engine's end (exit code, signal) in the log and the battle status.
#include "lobbyview/LobbyWindowFixture.h"

#include "content/EngineInstallations.h"
#include "lobby/LobbyProtocol.h"
#include "support/ScriptedLobbyServer.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using namespace varnellobby;
using namespace std::chrono_literals;
using ombrixtest::LobbyWindowTest;

namespace {

class LobbyLaunch : public LobbyWindowTest {
protected:
    void SetUp() override
    {
        LobbyWindowTest::SetUp();
        m_logDir.emplace("OMBRIX_ENGINE_STANDIN_LOG_DIR", Calls().string());
    }
    void TearDown() override
    {
        m_logDir.reset();
        LobbyWindowTest::TearDown();
    }

    fs::path Calls() const { return Root() / "engine-calls"; }
    fs::path ScriptPath() const { return Root() / "scripts" / "script-battle-12.txt"; }

    // Runs the pump until the engine has been reaped.
    bool PumpUntilEngineEnded(std::chrono::seconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (window->launch.enginePid > 0 && std::chrono::steady_clock::now() < deadline) {
            window->PumpFrame();
            std::this_thread::sleep_for(10ms);
        }
        return window->launch.enginePid == -1;
    }

    // Connects the window's client to a silent scripted server and marks the
    // user as logged in, so that actions after the engine's end are sent.
    void ConnectTo(ombrixtest::ScriptedLobbyServer& server)
    {
        server.Scripted(false);
        server.Greeting("");
        window->client.Connect(server.Host(), server.Port());
        ASSERT_TRUE(server.WaitForClient());
        for (int i = 0; i < 200 && !window->lobby.connected; ++i) {
            window->PumpFrame();
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(window->lobby.connected);
        window->lobby.loggedIn = true;
        window->lobby.ownName = "carol";
    }

    std::optional<ombrixtest::ScopedEnv> m_logDir;
};

} // namespace

TEST_F(LobbyLaunch, WritesTheScriptStartsTheEngineAndReportsItsExit)
{
    ombrixtest::ScopedEnv exitCode("OMBRIX_ENGINE_STANDIN_EXIT", std::string("3"));
    ombrixtest::ScriptedLobbyServer server;
    ConnectTo(server);
    BattleInfo& battle = AddBattle();
    battle.scriptPassword = "0a1b2c3d";
    EnterRoom();
    const fs::path engine = InstallEngine();
    window->settings.unready_on_game_end = true;
    window->room.localReady = true;

    window->LaunchBattle();
    ASSERT_GT(window->launch.enginePid, 0) << window->lobby.lobbyLog.back().text;
    const int32_t pid = window->launch.enginePid;
    EXPECT_EQ(ombrixtest::ReadFile(ScriptPath()),
        "[GAME]\n{\n\tHostIP=127.0.0.1;\n\tHostPort=8452;\n\tMyPlayerName=carol;\n\tMyPasswd=0a1b2c3d;\n"
        "\tIsHost=0;\n\tCamMode=1;\n}\n");
    EXPECT_TRUE(Logged("launch auth: using script password"));
    EXPECT_TRUE(Logged("launched " + engine.string() + " to 127.0.0.1:8452 with " + ScriptPath().string()));

    ASSERT_TRUE(PumpUntilEngineEnded(30s));
    EXPECT_TRUE(Logged("engine process " + std::to_string(pid) + " exited code 3"));
    EXPECT_TRUE(Logged("game ended; setting local state to unready"));
    EXPECT_FALSE(window->room.localReady);
    const std::optional<std::string> status = server.WaitForLine("MYBATTLESTATUS ");
    ASSERT_TRUE(status);
    EXPECT_FALSE(DecodeBattleStatus(static_cast<uint32_t>(std::stoul(SplitWords(*status)[1]))).ready);

    const auto calls = ombrixtest::ReadStandinCalls(Calls());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].script, ombrixtest::ReadFile(ScriptPath()));
    EXPECT_EQ(calls[0].workingFolder, fs::canonical(Root() / "work").string());
    EXPECT_EQ(calls[0].environment.at("VARNEL_DATADIR"), (Root() / "content").string());
}

TEST_F(LobbyLaunch, OneEngineAtATimeAndASignalEndIsReported)
{
    ombrixtest::ScopedEnv sleep("OMBRIX_ENGINE_STANDIN_SLEEP", std::string("60"));
    AddBattle();
    EnterRoom();
    InstallEngine();
    window->LaunchBattle();
    const int32_t pid = window->launch.enginePid;
    ASSERT_GT(pid, 0);
    window->LaunchBattle();
    EXPECT_TRUE(Logged("launch blocked: engine process " + std::to_string(pid) + " is still running"));
    EXPECT_EQ(window->launch.enginePid, pid);

    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(PumpUntilEngineEnded(30s));
    EXPECT_TRUE(Logged("engine process " + std::to_string(pid) + " exited signal 9"));
    // The next launch may go ahead.
    ombrixtest::ScopedEnv quick("OMBRIX_ENGINE_STANDIN_SLEEP", std::string("0"));
    window->LaunchBattle();
    EXPECT_GT(window->launch.enginePid, 0);
    ASSERT_TRUE(PumpUntilEngineEnded(30s));
}

TEST_F(LobbyLaunch, ValuesThatCouldChangeTheScriptRefuseTheLaunch)
{
    struct Case {
        const char* name;
        std::function<void(BattleInfo&, Settings&)> spoil;
        const char* logLine;
    };
    const Case cases[] = {
        { "host with a second key", [](BattleInfo& b, Settings&) { b.hostIp = "1.2.3.4;\n\tIsHost=1"; },
            "battle launch blocked: start script value HostIP holds ';' for battle 12" },
        { "host with a NUL before a key",
            [](BattleInfo& b, Settings&) { b.hostIp = std::string("1.2.3.4\0;IsHost=1;", 19); },
            "battle launch blocked: start script value HostIP holds a NUL byte for battle 12" },
        { "host name that is none", [](BattleInfo& b, Settings&) { b.hostIp = "-a.b"; },
            "battle launch blocked: host is not an IP address or host name for battle 12" },
        { "missing host", [](BattleInfo& b, Settings&) { b.hostIp.clear(); },
            "battle launch blocked: missing host IP/port for battle 12" },
        { "port out of range", [](BattleInfo& b, Settings&) { b.port = 70000; },
            "battle launch blocked: port 70000 is above 65535 for battle 12" },
        { "password closing the section", [](BattleInfo& b, Settings&) { b.scriptPassword = "x}\n[GAME]"; },
            "battle launch blocked: start script value MyPasswd holds '}' for battle 12" },
        { "name with a key", [](BattleInfo&, Settings& s) { s.username = "carol;IsHost=1"; },
            "battle launch blocked: start script value MyPlayerName holds ';' for battle 12" },
        { "name with a blank", [](BattleInfo&, Settings& s) { s.username = "carol x"; },
            "battle launch blocked: player name is empty or has characters unsafe in a start script for battle 12" },
    };
    for (const Case& c : cases) {
        NewWindow();
        BattleInfo& battle = AddBattle();
        InstallEngine();
        c.spoil(battle, window->settings);
        window->LaunchBattle();
        EXPECT_TRUE(Logged(c.logLine)) << c.name;
        EXPECT_EQ(window->launch.enginePid, -1) << c.name;
        EXPECT_FALSE(fs::exists(ScriptPath())) << c.name;
    }
    EXPECT_FALSE(fs::exists(Calls()));
}

TEST_F(LobbyLaunch, BlockedLaunchesWriteNothing)
{
    AddBattle(12, false);
    InstallEngine();
    window->LaunchBattle();
    EXPECT_TRUE(Logged("launch blocked: battle is " + ContentStatusName(ContentStatusMissingMap)));
    EXPECT_FALSE(fs::exists(ScriptPath()));

    NewWindow();
    window->LaunchBattle();
    EXPECT_TRUE(Logged("no selected battle to launch"));

    NewWindow();
    AddBattle();
    window->LaunchBattle();
    EXPECT_TRUE(Logged("no matching engine executable configured/found"));
    EXPECT_EQ(window->launch.enginePid, -1);
}

// The engine runs and writes its log only in a folder of the user's own: links
// planted at both state folder names, a working folder that is a link and an
// engine.log that is one are refused; nothing is written through any of them.
TEST_F(LobbyLaunch, TheEngineNeverRunsOrLogsThroughAFolderOrFileSomeoneElsePlanted)
{
    const fs::path elsewhere = Root() / "elsewhere";
    const fs::path victim = Root() / "victim.txt";
    fs::create_directories(elsewhere);
    ombrixtest::WriteFile(victim, "precious");
    AddBattle();
    const fs::path engine = InstallEngine();
    const fs::path tmp = Root() / "tmp";
    fs::create_directories(tmp);
    ombrixtest::ScopedEnv tmpdir("TMPDIR", tmp.string());
    fs::create_directory_symlink(elsewhere, tmp / "tavrin-varnel-lobby");
    fs::create_directory_symlink(elsewhere, tmp / ("tavrin-varnel-lobby-" + std::to_string(::geteuid())));

    struct Case {
        const char* name;
        fs::path workingFolder; // empty: what Load leaves when no state folder could be claimed
        std::string logged;
    };
    const Case cases[] {
        { "both state folder names planted", {}, "launch blocked: no private working folder for the engine: " },
        { "working folder a link", Root() / "work-link",
            "engine could not be started: " + engine.string() + ": no private working folder: " + (Root() / "work-link").string()
                + " is a symbolic link" },
    };
    fs::create_directory_symlink(elsewhere, Root() / "work-link");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->settings.working_directory = c.workingFolder;
        window->LaunchBattle();
        EXPECT_TRUE(Logged(c.logged));
        EXPECT_EQ(window->launch.enginePid, -1);
    }
    EXPECT_FALSE(fs::exists(Calls()));

    // A claimed folder with a link at engine.log: the engine runs, its output
    // goes where the lobby's goes, and the link's target stays as it was.
    const fs::path work = Root() / "work";
    fs::create_directories(work);
    fs::permissions(work, fs::perms::owner_all | fs::perms::others_all);
    fs::create_symlink(victim, work / "engine.log");
    window->settings.working_directory = work;
    window->LaunchBattle();
    ASSERT_GT(window->launch.enginePid, 0) << window->lobby.lobbyLog.back().text;
    EXPECT_TRUE(Logged("engine.log refused (" + (work / "engine.log").string() + " is a symbolic link)"));
    ASSERT_TRUE(PumpUntilEngineEnded(30s));
    EXPECT_EQ(fs::status(work).permissions() & fs::perms::all, fs::perms::owner_all);

    EXPECT_EQ(ombrixtest::ReadFile(victim), "precious");
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(LobbyLaunch, ARunningGameNeedsTheHostsAuthorisationFirst)
{
    LogIn();
    AddBattle();
    EnterRoom();
    InstallEngine();
    window->lobby.users.push_back({ "alice", "", true, false, 0 });
    window->indexes.InvalidateIndexes();
    window->LaunchBattle();
    EXPECT_TRUE(Logged("battle already running; requesting KOVAS authorization before local launch"));
    EXPECT_EQ(window->launch.enginePid, -1);
    EXPECT_TRUE(window->launch.reconnectAuthPending);
    const std::vector<std::string> lines = Sent();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "SAYBATTLE !joinAs #1");

    // The founder's answer authorises one launch.
    ChatMessage answer;
    answer.channel = "battle";
    answer.user = "alice";
    answer.text = "Adding player carol in game";
    window->ReactToBattleChat(answer);
    EXPECT_TRUE(Logged("KOVAS reconnect authorized; launching locally"));
    EXPECT_GT(window->launch.enginePid, 0);
    EXPECT_FALSE(window->launch.reconnectAuthorised);
    EXPECT_FALSE(window->launch.reconnectAuthPending);
    ASSERT_TRUE(PumpUntilEngineEnded(30s));
}

TEST_F(LobbyLaunch, WithoutAConfiguredEngineTheBattlesVersionChoosesIt)
{
    AddBattle().engineVersion = "2025.06.19";
    const std::vector<fs::path> engines = ombrixtest::WriteStandinEngineTree(Root() / "tree");
    for (const fs::path& engine : engines)
        window->sync.content.engines.push_back({ varnellobby::EngineVersionLabel(engine), engine, 2 });
    window->LaunchBattle();
    ASSERT_GT(window->launch.enginePid, 0);
    EXPECT_TRUE(Logged("launched " + engines[1].string() + " to "));
    ASSERT_TRUE(PumpUntilEngineEnded(30s));

    // A configured engine wins whatever its version.
    window->settings.engine_executable = engines[0].string();
    window->LaunchBattle();
    EXPECT_TRUE(Logged("launched " + engines[0].string() + " to "));
    ASSERT_TRUE(PumpUntilEngineEnded(30s));
}
