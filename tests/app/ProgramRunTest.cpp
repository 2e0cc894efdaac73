// The built program end to end under the test X server, in a temporary HOME:
// a normal run stopped with SIGTERM, a video driver that cannot start, and the
// OpenGL 3.0 fallback without the Mesa version override.
#include "support/ProgramProcess.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <regex>
#include <sstream>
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
            GTEST_SKIP() << "needs the test X server (the test command runs ctest under xvfb-run)";
        m_root = ombrixtest::MakeTempDir("ombrix-run");
        fs::create_directories(Home());
        m_env = ombrixtest::BaseChildEnvironment();
        m_env["HOME"] = Home().string();
        m_env["XDG_CONFIG_HOME"] = (Home() / ".config").string();
        m_env["XDG_DATA_HOME"] = (Home() / ".local" / "share").string();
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

    // The run's log file in the logs folder ("tavrin-<time>.log").
    std::string LogText() const
    {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(DataFolder() / "logs", error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("tavrin-", 0) == 0 && entry.path().extension() == ".log")
                return ombrixtest::ReadFile(entry.path());
        }
        return {};
    }

    // True once the child shows a window titled exactly "Ombrix": the
    // application has started and the loop is about to run. Other tests may
    // run their own copy on the same X server, so the window's process id
    // must be the child's.
    bool WaitForAppWindow(ChildProcess& child, std::chrono::seconds timeout)
    {
        const std::string pidText = "= " + std::to_string(child.Pid());
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            std::istringstream tree(ombrixtest::RunAndCapture({ "xwininfo", "-root", "-tree" }, m_env));
            std::string line;
            while (std::getline(tree, line)) {
                if (line.find(" \"Ombrix\": ") == std::string::npos)
                    continue;
                std::istringstream words(line);
                std::string windowId;
                words >> windowId;
                const std::string pid
                    = ombrixtest::RunAndCapture({ "xprop", "-id", windowId, "_NET_WM_PID" }, m_env);
                if (pid.find(pidText + "\n") != std::string::npos)
                    return true;
            }
            if (child.Wait(0ms))
                return false;
            std::this_thread::sleep_for(100ms);
        }
        return false;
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
        if (c.core46)
            m_env["TAVRIN_GL_CORE46"] = *c.core46;
        else
            m_env.erase("TAVRIN_GL_CORE46");
        std::error_code ignored;
        fs::remove_all(DataFolder() / "logs", ignored);

        ChildProcess child;
        ASSERT_TRUE(Start(child));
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
