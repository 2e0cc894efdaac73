// The built program against the scripted lobby server under the test X
// server: it logs in with the stored account, joins the battle on the "j" key
// (sent as a real X key event), restores its battle status, ignores a game
// start announced by a user who is not the battle's founder, launches the
// stand-in engine when the founder announces the start with auto-launch on,
// and reports the engine's end in its log and battle status.
#include "support/ContentStandins.h"
#include "support/ProgramProcess.h"
#include "support/ScriptedLobbyServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <regex>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ombrixtest::ChildProcess;

namespace {

class LobbyLaunchRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_FAIL() << "needs an X server: run the tests with the README's command (ctest under xvfb-run)";
        m_root = ombrixtest::MakeTempDir("ombrix-launch-run");
        m_env = ombrixtest::ProgramRunEnvironment(m_root);
        m_env["VARNEL_LOBBY_WORKDIR"] = Work().string();
        m_env["VARNEL_LOBBY_SCRIPTDIR"] = (m_root / "scripts").string();
        m_env["OMBRIX_ENGINE_STANDIN_LOG_DIR"] = Calls().string();
        m_env["OMBRIX_ENGINE_STANDIN_EXIT"] = "3";
        // Would leak into the engine if the launch passed the lobby's own
        // environment on unfiltered.
        m_env["VARNEL_LOBBY_PASSWORD"] = "pw-carol";
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!m_root.empty())
            fs::remove_all(m_root, ignored);
    }

    fs::path Home() const { return m_root / "home"; }
    fs::path Work() const { return m_root / "work"; }
    fs::path Calls() const { return m_root / "engine-calls"; }
    fs::path DataFolder() const { return Home() / ".local" / "share" / "Ombrix"; }
    std::string Output() const { return ombrixtest::ReadFile(m_root / "output.txt"); }

    std::string LogText() const { return ombrixtest::ProgramLogText(DataFolder()); }

    bool WaitForLog(ChildProcess& child, const std::string& text, std::chrono::seconds timeout)
    {
        return ombrixtest::WaitForProgramLog(child, DataFolder(), text, timeout);
    }

    // The X window of this child titled "Ombrix", or empty.
    std::string AppWindow(ChildProcess& child)
    {
        const std::string found = ombrixtest::RunAndCapture(
            { "xdotool", "search", "--pid", std::to_string(child.Pid()), "--name", "^Ombrix$" }, m_env);
        return found.substr(0, found.find('\n'));
    }

    fs::path m_root;
    std::map<std::string, std::string> m_env;
};

} // namespace

TEST_F(LobbyLaunchRun, FounderStartLaunchesTheEngineWithTheBattlesValues)
{
    // A display of its own: clicks, keys and pixels stay with this program.
    const ombrixtest::PrivateXServer xserver;
    ASSERT_FALSE(xserver.Display().empty()) << "the test X server did not start";
    m_env["DISPLAY"] = xserver.Display();
    ombrixtest::ScriptedLobbyServer server;
    server.AddAccount("carol", "pw-carol");
    server.SetWorld(ombrixtest::ScriptedWorld::Small()); // battle 12 of alice on 127.0.0.1:8452

    // Content that makes battle 12 ready: its engine (the stand-in), map and game.
    const fs::path content = Home() / ".varnel";
    const fs::path engine = ombrixtest::WriteStandinEngine(content / "engine" / "torvik_105.0" / "torvik");
    ombrixtest::WriteArchiveFile(content / "maps" / "Red Canyon 1.0.vdz", ombrixtest::ArchiveKind::Zip, 4096);
    ombrixtest::WriteArchiveFile(content / "games" / "Quandor 1.2.vdz", ombrixtest::ArchiveKind::Zip, 4096);
    ombrixtest::WriteFile(Home() / ".config" / "Ombrix" / "ombrix.ini", "[Ombrix]\nrate=20\n");
    ombrixtest::WriteFile(Home() / ".config" / "tavrin" / "ombrix.json",
        R"({"auto_launch_on_start": true, "unready_on_game_end": true, "last_ready": true, "map_mirror_url": ""})");
    m_env["VARNEL_LOBBY_HOST"] = server.Host();
    m_env["VARNEL_LOBBY_PORT"] = std::to_string(server.Port());
    m_env["VARNEL_LOBBY_USER"] = "carol";

    ChildProcess child;
    ASSERT_TRUE(child.Start(ombrixtest::ProgramPath().string(), {}, m_env, m_root.string(),
        (m_root / "output.txt").string()));
    ASSERT_TRUE(server.WaitForLine("LOGIN carol", 120s)) << Output();
    ASSERT_TRUE(WaitForLog(child, "< LOGININFOEND", 60s)) << LogText();
    ASSERT_TRUE(WaitForLog(child, "local scan: engines=1 maps=1 games=1", 60s)) << LogText();

    // The user joins the selected (first) battle with the "j" key.
    std::string window;
    for (int attempt = 0; attempt < 100 && window.empty(); ++attempt) {
        window = AppWindow(child);
        if (window.empty())
            std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(window.empty()) << "no program window";
    // A key pressed while the window is still settling can be lost under
    // load: press again until the join arrives.
    std::optional<std::string> join;
    for (int attempt = 0; attempt < 8 && !join; ++attempt) {
        ombrixtest::RunAndCapture({ "xdotool", "windowfocus", "--sync", window, "key", "--window", window, "j" }, m_env);
        join = server.WaitForLine("JOINBATTLE 12 ", 5s);
    }
    ASSERT_TRUE(join) << LogText();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(*join, match, std::regex(R"(JOINBATTLE 12 \* ([0-9a-f]{8}))"))) << *join;
    const std::string scriptPassword = match[1].str();
    // The restored battle status (ready) goes to the server.
    ASSERT_TRUE(server.WaitForLine("MYBATTLESTATUS ", 30s)) << LogText();

    // Only the founder speaks for the host: bob's announcement does nothing.
    const size_t beforeStart = server.ReceivedCount();
    server.SendLine("SAIDBATTLE bob Game is starting now");
    server.SendLine("SAIDBATTLE alice Game is starting now");
    ASSERT_TRUE(WaitForLog(child, "engine process ", 60s)) << LogText();
    ASSERT_TRUE(WaitForLog(child, " exited code 3", 30s)) << LogText();
    ASSERT_TRUE(WaitForLog(child, "game ended; setting local state to unready", 30s)) << LogText();
    const std::optional<std::string> unready = server.WaitForLine("MYBATTLESTATUS ", 30s, beforeStart);
    ASSERT_TRUE(unready) << LogText();
    const std::vector<std::string> words = varnellobby::SplitWords(*unready);
    ASSERT_GE(words.size(), 2u);
    EXPECT_FALSE(varnellobby::DecodeBattleStatus(static_cast<uint32_t>(std::stoul(words[1]))).ready) << *unready;

    const auto calls = ombrixtest::ReadStandinCalls(Calls());
    ASSERT_EQ(calls.size(), 1u) << LogText();
    const fs::path script = m_root / "scripts" / "script-battle-12.txt";
    EXPECT_EQ(calls[0].args, (std::vector<std::string> { engine.string(), script.string() }));
    EXPECT_EQ(calls[0].script,
        "[GAME]\n{\n\tHostIP=127.0.0.1;\n\tHostPort=8452;\n\tMyPlayerName=carol;\n\tMyPasswd=" + scriptPassword
            + ";\n\tIsHost=0;\n\tCamMode=1;\n}\n");
    EXPECT_EQ(calls[0].workingFolder, fs::canonical(Work()).string());
    EXPECT_EQ(calls[0].environment.at("VARNEL_DATADIR"), (Home() / ".config" / "varnel").string());
    EXPECT_EQ(calls[0].environment.at("VARNEL_WRITEDIR"), (Home() / ".config" / "varnel").string());
    EXPECT_EQ(calls[0].environment.count("VARNEL_LOBBY_PASSWORD"), 0u);
    EXPECT_NE(ombrixtest::ReadFile(Work() / "engine.log").find("standin engine started"), std::string::npos);
    const std::string log = LogText();
    EXPECT_EQ(log.find("auto-launch trigger from battle chat: Game is starting now"),
        log.rfind("auto-launch trigger from battle chat: Game is starting now"));
    // The script password never reaches the log.
    EXPECT_EQ(log.find(scriptPassword), std::string::npos);

    ASSERT_TRUE(child.Signal(SIGTERM));
    const std::optional<int> status = child.Wait(120s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Output();
}
