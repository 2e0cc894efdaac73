// The built program end to end under the test X server, in a temporary HOME:
// a normal run stopped with SIGTERM, a video driver that cannot start, the
// OpenGL 3.0 fallback without the Mesa version override, and a lobby session
// against the scripted lobby server with a reconnect.
#include "lobby/LobbyDigest.h"
#include "support/ProgramProcess.h"
#include "support/ScriptedLobbyServer.h"
#include "support/TempHome.h"
#include "support/WindowCapture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ombrixtest::ChildProcess;

namespace {

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_FAIL() << "needs an X server: run the tests with the README's command (ctest under xvfb-run)";
        m_root = ombrixtest::MakeTempDir("ombrix-run");
        fs::create_directories(Home());
        m_env = ombrixtest::BaseChildEnvironment();
        m_env["HOME"] = Home().string();
        m_env["XDG_CONFIG_HOME"] = (Home() / ".config").string();
        m_env["XDG_DATA_HOME"] = (Home() / ".local" / "share").string();
        // The lobby refreshes the map index at start-up: keep it on loopback.
        m_env["VARNEL_MAP_MIRROR_URL"]
            = "http://127.0.0.1:" + std::to_string(ombrixtest::ScriptedLobbyServer::UnusedPort()) + "/maps";
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!m_root.empty())
            fs::remove_all(m_root, ignored);
    }

    fs::path Home() const { return m_root / "home"; }
    fs::path DataFolder() const { return Home() / ".local" / "share" / "Ombrix"; }
    std::string Output() const { return ombrixtest::ReadFile(m_root / "output.txt"); }

    bool Start(ChildProcess& child, const std::vector<std::string>& args = {})
    {
        return child.Start(ombrixtest::ProgramPath().string(), args, m_env, m_root.string(),
            (m_root / "output.txt").string());
    }

    void SetOrErase(const std::string& name, const std::optional<std::string>& value)
    {
        if (value)
            m_env[name] = *value;
        else
            m_env.erase(name);
    }

    // Starts the program after removing the logs of an earlier run, so
    // LogText() reads this run's log.
    bool StartWithoutOldLogs(ChildProcess& child)
    {
        std::error_code ignored;
        fs::remove_all(DataFolder() / "logs", ignored);
        return Start(child);
    }

    // The run's log file in the logs folder ("tavrin-<time>.log").
    std::string LogText() const { return ombrixtest::ProgramLogText(DataFolder()); }

    // True once the child shows a window titled exactly "Ombrix": the
    // application has started and the loop is about to run. Other tests may
    // run their own copy on the same X server, so the window's process id
    // must be the child's.
    bool WaitForAppWindow(ChildProcess& child, std::chrono::seconds timeout)
    {
        return ombrixtest::WaitForChildWindow(child, "Ombrix", m_env, timeout).has_value();
    }

    fs::path m_root;
    std::map<std::string, std::string> m_env;
};

// Offsets of the lines in the text, in the order given; npos when one is
// missing or out of order.
bool InOrder(const std::string& text, const std::vector<std::string>& lines, std::string* missing)
{
    std::size_t at = 0;
    for (const std::string& line : lines) {
        const std::size_t found = text.find(line, at);
        if (found == std::string::npos) {
            *missing = line;
            return false;
        }
        at = found + line.size();
    }
    return true;
}

// Processes whose parent is this one, except the given one; with this process
// a subreaper, that includes whatever a child left behind when it ended.
std::vector<pid_t> ChildrenOfThisProcess()
{
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat = ombrixtest::ReadFile(entry.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent == ::getpid() && state != "Z")
            children.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return children;
}

std::string CommandLineOf(pid_t pid)
{
    std::string text = ombrixtest::ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

} // namespace

TEST_F(ProgramRun, RunsFramesAndShutsDownInOrderOnSigterm)
{
    ChildProcess child;
    // The entry fixes the first window size whatever the command line asks.
    ASSERT_TRUE(Start(child, { "--window-size", "800x600" }));
    ASSERT_TRUE(WaitForAppWindow(child, 120s)) << Output();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(child.Signal(SIGTERM));
    const std::optional<int> status = child.Wait(120s);
    ASSERT_TRUE(status.has_value()) << "no exit after SIGTERM";
    ASSERT_TRUE(WIFEXITED(*status)) << Output();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << Output();

    const std::string log = LogText();
    std::string missing;
    EXPECT_TRUE(InOrder(log,
        { "Core constructed", "Core.Core()", "Core.Init()", "CoreSDL.Init()", "OpenGL context: version=",
            "Joystick.Init()", "Rend.Init()", "Core.MainLoop()", "Core.Destroy()", "Rend.Destroy()",
            "CoreSDL.Destroy()", "Joystick.Destroy()", "Core.~Core()" },
        &missing))
        << "missing or out of order: " << missing << "\n"
        << log;
    EXPECT_EQ(log.find("<Error> OmbrixLinux Core.Init()"), std::string::npos);

    // The shutdown line carries the last frame number: the loop ran frames.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, std::regex(R"(\[F(\d+)\][^\n]*Core\.Destroy\(\))"))) << log;
    EXPECT_GE(std::stoull(match[1].str()), 2u);

    // The application's ini file, where the user's config folder puts it,
    // with the window's size as it was.
    EXPECT_EQ(ombrixtest::ReadFile(Home() / ".config" / "Ombrix" / "ombrix.ini"),
        "[Ombrix]\nwindow_width=1600\nwindow_height=900\nrate=120\n");
    // The desktop's window layout and the key bindings in the state folder.
    EXPECT_TRUE(fs::is_regular_file(DataFolder() / "state" / "window-state.json"));
    EXPECT_TRUE(fs::is_regular_file(DataFolder() / "state" / "keybindings.json"));
}

TEST_F(ProgramRun, VideoDriverThatCannotStartExitsWithOne)
{
    m_env["SDL_VIDEODRIVER"] = "nosuch";
    ChildProcess child;
    ASSERT_TRUE(Start(child));
    const std::optional<int> status = child.Wait(120s);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status)) << Output();
    EXPECT_EQ(WEXITSTATUS(*status), 1);

    const std::string log = LogText();
    std::string missing;
    EXPECT_TRUE(InOrder(log, { "CoreSDL.Init()", "<Error> SDL_Init failed: ", "<Error> OmbrixLinux Core.Init()",
                                 "Core.~Core()" },
        &missing))
        << "missing or out of order: " << missing << "\n"
        << log;
    // The orderly shutdown does not run on this path, and nothing is saved.
    EXPECT_EQ(log.find("Core.MainLoop()"), std::string::npos);
    EXPECT_EQ(log.find("Core.Destroy()"), std::string::npos);
    EXPECT_FALSE(fs::exists(Home() / ".config" / "Ombrix" / "ombrix.ini"));
}

TEST_F(ProgramRun, WithoutAUsableDisplayExitsWithOneAndSaysWhy)
{
    struct Case {
        std::optional<std::string> display;
        const char* why;
    };
    const Case cases[] = {
        { std::nullopt, "No usable display: DISPLAY is not set, and SDL fell back to its '" },
        { ":4987", "No usable display: DISPLAY=:4987 names no display that could be opened, and SDL fell back to its '" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display.value_or("unset"));
        SetOrErase("DISPLAY", c.display);
        ChildProcess child;
        ASSERT_TRUE(StartWithoutOldLogs(child));
        const std::optional<int> status = child.Wait(60s);
        ASSERT_TRUE(status.has_value()) << "still running without any window\n" << Output();
        ASSERT_TRUE(WIFEXITED(*status)) << Output();
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        EXPECT_NE(Output().find(c.why), std::string::npos) << Output();
        std::string missing;
        EXPECT_TRUE(InOrder(LogText(), { std::string("<Error> ") + c.why, "<Error> OmbrixLinux Core.Init()" }, &missing))
            << "missing or out of order: " << missing << "\n"
            << LogText();
    }
}

// Nothing the program starts (a session bus launched through the display,
// say) may stay behind once it has ended. This process becomes a subreaper,
// so anything orphaned by the program becomes its child.
TEST_F(ProgramRun, NoProcessOutlivesTheProgram)
{
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
    ChildProcess child;
    ASSERT_TRUE(Start(child));
    ASSERT_TRUE(WaitForAppWindow(child, 120s)) << Output();
    ASSERT_TRUE(child.Signal(SIGTERM));
    const std::optional<int> status = child.Wait(120s);
    ASSERT_TRUE(status.has_value()) << "no exit after SIGTERM";

    const std::vector<pid_t> left = ChildrenOfThisProcess();
    std::string names;
    for (pid_t pid : left)
        names += std::to_string(pid) + ": " + CommandLineOf(pid) + "\n";
    EXPECT_TRUE(left.empty()) << names;
    for (pid_t pid : left) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

TEST_F(ProgramRun, WithoutTheMesaOverrideFallsBackFromOpenGl46)
{
    struct Case {
        std::optional<std::string> core46;
        const char* requestedProfile;
        bool suffix;
    };
    const Case cases[] {
        { std::nullopt, "compatibility", false },
        { "1", "core", true },
        { "on", "compatibility", false }, // only exact words switch it on
    };
    m_env.erase("MESA_GL_VERSION_OVERRIDE");
    m_env.erase("MESA_GLSL_VERSION_OVERRIDE");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.core46.value_or("unset"));
        SetOrErase("TAVRIN_GL_CORE46", c.core46);
        ChildProcess child;
        ASSERT_TRUE(StartWithoutOldLogs(child));
        // The driver may hand out a newer compatibility context than 3.0 for
        // the fallback request; whether the program then runs is the
        // renderer's call, so it is stopped once it is up or has ended.
        WaitForAppWindow(child, 120s);
        child.Signal(SIGTERM);
        ASSERT_TRUE(child.Wait(120s).has_value());

        const std::string log = LogText();
        const std::string suffix = c.suffix ? " (TAVRIN_GL_CORE46 requested)\n" : "\n";
        std::string missing;
        EXPECT_TRUE(InOrder(log,
            { std::string("(WW) SDL_GL_CreateContext failed for OpenGL 4.6 ") + c.requestedProfile + " profile: ",
                "(WW) Falling back to OpenGL 3.0 compatibility profile for legacy renderer support.",
                "OpenGL context: version=", "profile=compatibility" + suffix },
            &missing))
            << "missing or out of order: " << missing << "\n"
            << log;
        EXPECT_EQ(log.find("<Error> SDL_GL_CreateContext failed: "), std::string::npos);
    }
}

TEST_F(ProgramRun, FollowsTheLobbyAndLogsInAgainAfterTheServerClosesTheConnection)
{
    ombrixtest::ScriptedLobbyServer server;
    server.AddAccount("me", "secret");
    server.SetWorld(ombrixtest::ScriptedWorld::Small());
    ombrixtest::WriteFile(Home() / ".config" / "Ombrix" / "ombrix.ini", "[Ombrix]\nrate=20\n");
    m_env["VARNEL_LOBBY_HOST"] = server.Host();
    m_env["VARNEL_LOBBY_PORT"] = std::to_string(server.Port());
    m_env["VARNEL_LOBBY_USER"] = "me";
    m_env["VARNEL_LOBBY_PASSWORD"] = "secret";

    ChildProcess child;
    ASSERT_TRUE(Start(child));
    const std::string digest = varnellobby::PasswordDigest("secret");
    const std::vector<std::string> session { "LOGIN me " + digest + " 0 * Ombrix 0.1\t0\tu sp", "MYSTATUS 0",
        "JOIN main", "CHANNELS", "GETUSERINFO alice", "GETUSERINFO bob", "GETUSERINFO me" };
    auto sentLines = [&] {
        std::vector<std::string> lines = server.ReceivedLines();
        std::erase_if(lines, [](const std::string& line) { return line == "PING"; });
        return lines;
    };
    auto waitForLines = [&](size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (sentLines().size() < count && std::chrono::steady_clock::now() < deadline && !child.Wait(0ms))
            std::this_thread::sleep_for(50ms);
        return sentLines().size() >= count;
    };
    ASSERT_TRUE(waitForLines(session.size())) << Output();
    EXPECT_EQ(sentLines(), session);

    server.CloseClient();
    ASSERT_TRUE(server.WaitForConnections(2, 60s)) << Output();
    ASSERT_TRUE(waitForLines(2 * session.size())) << Output();
    std::vector<std::string> expected = session;
    expected.insert(expected.end(), session.begin(), session.end());
    EXPECT_EQ(sentLines(), expected);
    // The program logs a sent line a frame or more after it went out, once
    // the events before it are applied.
    auto countInLog = [&](const std::string& text) {
        const std::string log = LogText();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
            ++count;
        return count;
    };
    const auto logDeadline = std::chrono::steady_clock::now() + 120s;
    while (countInLog("[Ombrix] > GETUSERINFO me") < 2 && std::chrono::steady_clock::now() < logDeadline)
        std::this_thread::sleep_for(50ms);

    ASSERT_TRUE(child.Signal(SIGTERM));
    const std::optional<int> status = child.Wait(120s);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status)) << Output();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << Output();

    const std::string log = LogText();
    std::string missing;
    EXPECT_TRUE(InOrder(log,
        { "[Ombrix] auto connecting as me", "[Ombrix] CONNECTED 127.0.0.1:", "[Ombrix] < TASSERVER 0.38",
            "[Ombrix] > LOGIN me ******** 0 *", "[Ombrix] < ACCEPTED me", "[Ombrix] < ADDUSER alice XX 0",
            "[Ombrix] < CLIENTSTATUS alice 4", "[Ombrix] < BATTLEOPENED 12 0 0 alice 127.0.0.1 8452",
            "[Ombrix] < JOINEDBATTLE 12 bob", "[Ombrix] > MYSTATUS 0", "[Ombrix] < CLIENTS main alice bob me",
            "[Ombrix] DISCONNECTED server closed connection", "[Ombrix] auto reconnecting to lobby server",
            "[Ombrix] CONNECTED 127.0.0.1:", "[Ombrix] > LOGIN me ******** 0 *", "[Ombrix] < ACCEPTED me",
            "[Ombrix] > GETUSERINFO alice" },
        &missing))
        << "missing or out of order: " << missing << "\n"
        << log;
    // The user details are asked as the users arrive. A login's lines may be
    // applied over several frames, so the question may go out after the
    // answers to what the login itself sent; it still follows its user.
    EXPECT_TRUE(InOrder(log,
        { "[Ombrix] < ADDUSER me XX 0", "[Ombrix] > GETUSERINFO me", "[Ombrix] < USERINFO me 0 0 3",
            "[Ombrix] DISCONNECTED server closed connection" },
        &missing))
        << "missing or out of order: " << missing << "\n"
        << log;
    EXPECT_EQ(log.find(digest), std::string::npos);
}
