// The application object: its ini file, start-up with the lobby window, the
// per-frame full-screen rectangle and the application keys.
#include "core/Core.h"
#include "core/Log.h"
#include "core/KeyBindings.h"
#include "core/Paths.h"
#include "core/UiZoom.h"
#include "desktop/Tavrin.h"
#include "app/OmbrixApp.h"
#include "lobbyview/VarnelLobbyWindow.h"
#include "lobby/SecretStore.h"
#include "support/LogProbe.h"
#include "support/ScriptedLobbyServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <iterator>
#include <limits>

namespace fs = std::filesystem;
using ombrixtest::ScopedEnv;

// The expected values are the built-in 1600, 900 and 120 with only the accepted lines applied. A
// number that can be held but lies out of range is clamped: width 100 becomes 320, height 10
// becomes 240, rate 5000 becomes 1000. One too large for its type is ignored instead, so
// 99999999999 leaves the width at 1600 and 1e60 leaves the rate at 120.
TEST(OmbrixIni, LinesAreTrimmedClampedAndJunkSkipped)
{
    struct Case {
        const char* text;
        int32_t width;
        int32_t height;
        float rate;
    };
    // Section names are not checked, so rate=30 under [Other] still counts. Trailing text after
    // the digits is dropped (1024px gives 1024), and of two lines with the same key the later one
    // wins.
    const Case cases[] {
        { "", 1600, 900, 120.0f },
        { "[Ombrix]\nwindow_width=1280\nwindow_height=720\nrate=60\n", 1280, 720, 60.0f },
        { "window_width=100\nwindow_height=10", 320, 240, 120.0f },
        { "window_height=abc\nrate=5000", 1600, 900, 1000.0f },
        { "rate=0", 1600, 900, 1.0f },
        { "rate=-7.5", 1600, 900, 1.0f },
        { "  window_width = 1280  \r\n", 1280, 900, 120.0f },
        { "[Other]\nrate=30", 1600, 900, 30.0f },
        { "# rate=30\n; rate=31\nrate\n=40\nwidth=5", 1600, 900, 120.0f },
        { "window_width=1024px\nwindow_height= +800", 1024, 800, 120.0f },
        { "rate=75.5\nrate=90", 1600, 900, 90.0f },
        { "window_width=99999999999\nwindow_height=-99999999999", 1600, 900, 120.0f },
        { "rate=1e60", 1600, 900, 120.0f },
        // Not-a-number and infinity pass no range check; they are ignored.
        { "rate=nan\nwindow_width=nan", 1600, 900, 120.0f },
        { "rate=inf", 1600, 900, 120.0f },
        { "rate=-infinity", 1600, 900, 120.0f },
    };
    for (const Case& c : cases) {
        // A fresh config for each row keeps one row's values out of the next; the empty text in
        // the first row pins the defaults themselves.
        OmbrixConfig config;
        ParseOmbrixIni(c.text, config);
        EXPECT_EQ(config.windowWidth, c.width) << c.text;
        EXPECT_EQ(config.windowHeight, c.height) << c.text;
        EXPECT_EQ(config.rate, c.rate) << c.text;
    }
}

TEST(OmbrixIni, WrittenAsFourLinesWithStreamFormattedRate)
{
    // Stream formatting prints no padding zeros: 120.0f is written as 120, where std::to_string
    // would give 120.000000.
    EXPECT_EQ(FormatOmbrixIni(1600, 900, 120.0f), "[Ombrix]\nwindow_width=1600\nwindow_height=900\nrate=120\n");
    EXPECT_EQ(FormatOmbrixIni(320, 240, 75.5f), "[Ombrix]\nwindow_width=320\nwindow_height=240\nrate=75.5\n");
}

namespace {

class OmbrixAppTest : public ombrixtest::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // The value is built from Home(), so the variable can only be set here and not in a
        // constructor; the optional then holds it until TearDown.
        m_runtime.emplace("TAVRIN_RUNTIME_DIR", (Home().Root() / "runtime").string());
        // The lobby window refreshes the map index at start-up: keep it on loopback.
        m_mirror.emplace("VARNEL_MAP_MIRROR_URL",
            "http://127.0.0.1:" + std::to_string(ombrixtest::ScriptedLobbyServer::UnusedPort()) + "/maps");
        // The default store is shared by the whole process, so TearDown has to take this one out
        // again.
        varnellobby::SetDefaultSecretStore(std::make_shared<varnellobby::MemorySecretStore>());
        Paths::State() = PathsState {};
    }
    void TearDown() override
    {
        // A CoreWithShell in a test body is destroyed before TearDown runs, so a core still
        // published here would be a pointer left behind for the next test.
        ASSERT_EQ(g_core, nullptr);
        Paths::State() = PathsState {};
        varnellobby::SetDefaultSecretStore(nullptr);
        // Undone in the reverse order of SetUp, before the base class finishes.
        m_mirror.reset();
        m_runtime.reset();
        TempHomeTest::TearDown();
    }

    fs::path IniPath() const { return Home().ConfigHome() / "Ombrix" / "ombrix.ini"; }

    std::optional<ScopedEnv> m_runtime;
    std::optional<ScopedEnv> m_mirror;
};

// A core with a desktop shell but no window, published as the global core for
// the test's lifetime.
class CoreWithShell {
public:
    CoreWithShell()
    {
        // Frees the shell allocated below. The windows are deinitialised first, while the shell
        // that holds them still exists.
        core.assembly.destroyShell = [](Tavrin* shell) {
            for (auto& entry : shell->windows)
                entry.second->Deinit();
            delete shell;
        };
        core.shell = new Tavrin;
        g_core = &core;
    }
    // The destructor body runs before the members are destroyed, so g_core is already null when
    // core itself goes away.
    ~CoreWithShell() { g_core = nullptr; }

    Core core;
};

} // namespace

TEST_F(OmbrixAppTest, InitShowsTheLobbyWindowAsWindowOneFullScreenWithPanelsOff)
{
    // Only the rate is given. Finding 30 in the core further down shows that Init read this file
    // and passed the rate on.
    ombrixtest::WriteFile(IniPath(), "[Ombrix]\nrate=30\n");
    // Declared before the app, so it is destroyed after it: the app never outlives the core and
    // shell it works on.
    CoreWithShell fixture;
    Tavrin& shell = *fixture.core.shell;
    // Whatever was registered before is replaced.
    auto stray = std::make_unique<GLWindow>(5);
    shell.InsertWindow(std::move(stray));

    OmbrixApp app;
    app.SetContext(fixture.core.Context());
    ASSERT_TRUE(app.Init());

    VarnelLobbyWindow* lobby = app.LobbyWindow();
    ASSERT_NE(lobby, nullptr);
    ASSERT_EQ(shell.windows.size(), 1u);
    EXPECT_EQ(shell.windows.begin()->first, 1);
    EXPECT_EQ(shell.windows.begin()->second.get(), lobby);
    EXPECT_EQ(lobby->id, 1);
    ASSERT_FALSE(shell.drawOrder.empty());
    EXPECT_EQ(shell.drawOrder.front(), 1);
    EXPECT_EQ(shell.drawOrder.size(), 1u);
    EXPECT_FALSE(shell.topPanelShown);
    EXPECT_FALSE(shell.statusBarShown);
    EXPECT_FALSE(shell.panelInput);
    EXPECT_FALSE(shell.statusBarResize);

    EXPECT_TRUE(lobby->showRateFooter);
    EXPECT_TRUE(lobby->opaque);
    EXPECT_TRUE(lobby->focused);
    EXPECT_FALSE(lobby->frameShown);
    EXPECT_FALSE(lobby->resizable);
    EXPECT_FALSE(lobby->movable);
    EXPECT_FALSE(lobby->hasTitleBar);
    EXPECT_FALSE(lobby->statusBarShown);
    // Left, top, right, bottom, with y pointing up: the top edge is 1 and the bottom edge is -1.
    EXPECT_EQ((std::vector<double> { lobby->x1, lobby->y1, lobby->x2, lobby->y2 }),
        (std::vector<double> { -1.0, 1.0, 1.0, -1.0 }));
    EXPECT_EQ(shell.GetFocusedWindow(), lobby);

    EXPECT_EQ(fixture.core.rate, 30.0f);
    EXPECT_EQ(fixture.core.windowTitle, "Ombrix");
    EXPECT_FALSE(fixture.core.loading);

    // A zoom step scales the window; the next update puts it back.
    shell.ScaleWindows(0.5);
    // Makes sure the zoom step really moved the window; otherwise the check after Update would
    // pass without Update doing anything.
    EXPECT_NE(lobby->x1, -1.0);
    app.Update(12.0);
    EXPECT_EQ((std::vector<double> { lobby->x1, lobby->y1, lobby->x2, lobby->y2 }),
        (std::vector<double> { -1.0, 1.0, 1.0, -1.0 }));

    app.Shutdown();
    EXPECT_EQ(app.LobbyWindow(), nullptr);
    EXPECT_EQ(shell.FindWindow(1), lobby); // the desktop still owns it
}

// No CoreWithShell here, so neither a context nor a global core offers a shell to put the window
// in.
TEST_F(OmbrixAppTest, InitWithoutDesktopFails)
{
    OmbrixApp app;
    EXPECT_FALSE(app.Init());
    EXPECT_EQ(app.LobbyWindow(), nullptr);
}

TEST_F(OmbrixAppTest, KeysQuitAndStepTheRate)
{
    constexpr int kF10 = 0x40000043;
    struct Case {
        const char* name;
        int key;
        bool shift, ctrl, alt, repeat;
        bool taken;
        bool stillRunning;
        float rate;
    };
    // Shift does not stop F10 from quitting, but Ctrl, Alt or a key repeat does. For the rate keys
    // Ctrl is required while Shift and Alt make no difference, and repeats are left untaken. One
    // step is 1, so 75 goes to 76 or 74.
    const Case cases[] {
        { "F10", kF10, false, false, false, false, true, false, 75.0f },
        { "Shift+F10", kF10, true, false, false, false, true, false, 75.0f },
        { "Alt+F10", kF10, false, false, true, false, false, true, 75.0f },
        { "Ctrl+F10", kF10, false, true, false, false, false, true, 75.0f },
        { "repeated F10", kF10, false, false, false, true, false, true, 75.0f },
        { "plain a", 'a', false, false, false, false, false, true, 75.0f },
        { "Ctrl+=", '=', false, true, false, false, true, true, 76.0f },
        { "Ctrl+Alt+=", '=', false, true, true, false, true, true, 76.0f },
        { "Ctrl+Shift++", '+', true, true, false, false, true, true, 76.0f },
        { "Ctrl+-", '-', false, true, false, false, true, true, 74.0f },
        { "Alt+=", '=', false, false, true, false, false, true, 75.0f },
        { "repeated Ctrl+=", '=', false, true, false, true, false, true, 75.0f },
        { "Ctrl+b", 'b', false, true, false, false, false, true, 75.0f },
    };
    CoreWithShell fixture;
    OmbrixApp app;
    ASSERT_TRUE(app.Init());
    for (const Case& c : cases) {
        // Reset for every row, since an F10 row clears running and a rate row moves the rate.
        fixture.core.running = true;
        fixture.core.rate = 75.0f;
        EXPECT_EQ(app.OnKey(c.key, c.shift, c.ctrl, c.alt, c.repeat), c.taken) << c.name;
        EXPECT_EQ(fixture.core.running, c.stillRunning) << c.name;
        EXPECT_EQ(fixture.core.rate, c.rate) << c.name;
    }

    // The steps stop at the same limits as the ini file, 1 and 1000.
    fixture.core.rate = 1000.0f;
    app.OnKey('=', false, true, false, false);
    EXPECT_EQ(fixture.core.rate, 1000.0f);
    fixture.core.rate = 1.0f;
    app.OnKey('-', false, true, false, false);
    EXPECT_EQ(fixture.core.rate, 1.0f);
    ASSERT_FALSE(app.LobbyWindow()->lobby.lobbyLog.empty());
    // The step down from 1 changes nothing but is still logged: no earlier step in this test ends
    // at 1.
    EXPECT_EQ(app.LobbyWindow()->lobby.lobbyLog.back().text, "rate set to 1");
}

TEST_F(OmbrixAppTest, TheResetGlobalPanBindingResetsTheDesktopsPanAndZoom)
{
    KeyBindings::RegisterDefaultActions();
    // The binding profile is global. It is put back to the defaults here and again at the end, so
    // the rebinding below does not reach other tests.
    KeyBindings::ResetProfile();
    KeyBindings::AddMissingDefaults();
    CoreWithShell fixture;
    Tavrin& shell = *fixture.core.shell;
    OmbrixApp app;
    ASSERT_TRUE(app.Init());
    // A Ctrl+middle drag and two zoom steps moved the lobby away.
    shell.StepZoom(3);
    shell.StepZoom(3);
    ASSERT_GT(uiZoom, 1.1);
    shell.panX = 1.7;
    shell.panY = -0.9;

    // Without Ctrl the key is not taken and the pan stays as it was.
    EXPECT_FALSE(app.OnKey('0', false, false, false, false));
    EXPECT_EQ(shell.panX, 1.7);
    EXPECT_TRUE(app.OnKey('0', false, true, false, false));
    EXPECT_EQ(shell.panX, 0.0);
    EXPECT_EQ(shell.panY, 0.0);
    EXPECT_DOUBLE_EQ(uiZoom, 1.0);

    // Rebound, the new key does it and Ctrl+0 no longer does.
    *KeyBindings::FindProfileBindings("ResetGlobalPan") = { ActionBinding::Key('r', true, true, false) };
    // The reset above left the pan at 0, so it is moved again; otherwise the old key would seem to
    // do nothing even if it still worked.
    shell.panX = 0.5;
    EXPECT_FALSE(app.OnKey('0', false, true, false, false));
    EXPECT_EQ(shell.panX, 0.5);
    EXPECT_TRUE(app.OnKey('r', true, true, false, false));
    EXPECT_EQ(shell.panX, 0.0);
    KeyBindings::ResetProfile();
    KeyBindings::AddMissingDefaults();
}

// Init was never called and there is no core, so there is no rate to change; the keys are still
// reported as taken.
TEST_F(OmbrixAppTest, RateKeysWithoutLobbyWindowAreStillTaken)
{
    OmbrixApp app;
    EXPECT_TRUE(app.OnKey('=', false, true, false, false));
    EXPECT_TRUE(app.OnKey('-', false, true, false, false));
}

TEST_F(OmbrixAppTest, ConfigRoundTripAndUnwritableFolder)
{
    {
        OmbrixApp app;
        ombrixtest::WriteFile(IniPath(), "window_width=1000\nwindow_height=700\nrate=75.5\n");
        EXPECT_TRUE(app.LoadConfig());
        // Without a core the application's own values are written as they are.
        ASSERT_TRUE(app.SaveConfig());
        EXPECT_EQ(ombrixtest::ReadFile(IniPath()), "[Ombrix]\nwindow_width=1000\nwindow_height=700\nrate=75.5\n");
    }
    {
        // The core's rate wins over the application's.
        CoreWithShell fixture;
        fixture.core.rate = 44.0f;
        // This app never loads the file, so its size is the default 1600 x 900 and replaces the
        // 1000 x 700 saved by the block above.
        OmbrixApp app;
        ASSERT_TRUE(app.SaveConfig());
        EXPECT_EQ(ombrixtest::ReadFile(IniPath()), "[Ombrix]\nwindow_width=1600\nwindow_height=900\nrate=44\n");
    }

    // A missing file leaves the built-in values.
    fs::remove(IniPath());
    OmbrixApp fresh;
    EXPECT_TRUE(fresh.LoadConfig());
    EXPECT_EQ(fresh.Config().windowWidth, 1600);
    EXPECT_EQ(fresh.Config().rate, 120.0f);

    // The config folder is a file: nothing can be written.
    fs::remove_all(Home().ConfigHome() / "Ombrix");
    // A plain file in the folder's place makes the save fail whatever the user's permissions are,
    // even for root.
    ombrixtest::WriteFile(Home().ConfigHome() / "Ombrix", "not a folder");
    EXPECT_FALSE(fresh.SaveConfig());
}

// A write that fails part-way (here: the file size limit) reports failure and
// leaves the old file whole.
TEST_F(OmbrixAppTest, FailedSaveKeepsTheOldFileAndSaysSo)
{
    const std::string old = "[Ombrix]\nwindow_width=1000\nwindow_height=700\nrate=75.5\n";
    ombrixtest::WriteFile(IniPath(), old);
    OmbrixApp app;
    ASSERT_TRUE(app.LoadConfig());
    // Old entries are dropped so that the message found below must come from this save.
    Log::Clear();

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write past the limit fail with an
    // error that SaveConfig can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    // Eight bytes cannot even hold the first line, which is nine with its newline. Only the soft
    // limit is lowered, so it can be raised again without privileges.
    tiny.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // The result is kept and checked only after the limit is restored, so the test's own file
    // output is not cut off.
    const bool stored = app.SaveConfig();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(stored);
    EXPECT_EQ(ombrixtest::ReadFile(IniPath()), old);
    EXPECT_TRUE(ombrixtest::LogHas("Could not save the settings to '" + IniPath().string() + "'"));
    // The ini file is the folder's only entry: the failed save left no partial file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(IniPath().parent_path()), fs::directory_iterator {}), 1);
}

TEST_F(OmbrixAppTest, ProjectFilesAreNotUsed)
{
    OmbrixApp app;
    std::string error;
    EXPECT_FALSE(app.OpenProject("x", &error));
    EXPECT_EQ(error, "Ombrix standalone does not use project files");
    // Emptied so that the next check proves SaveProjectAs sets the text itself.
    error.clear();
    EXPECT_FALSE(app.SaveProjectAs("x", &error));
    EXPECT_EQ(error, "Ombrix standalone does not use project files");
    // Autosave succeeds and must also clear an error left from an earlier call.
    error = "stale";
    EXPECT_TRUE(app.Autosave(&error));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(app.GetContext().app, &app);
}

TEST_F(OmbrixAppTest, LobbyRateStepNeedsACoreAndDeinitRunsOnce)
{
    ASSERT_EQ(g_core, nullptr);
    VarnelLobbyWindow lobby(1);
    // With no core there is no rate to step, so no "rate set to" line is logged either.
    lobby.AdjustRateLimit(1.0f);
    EXPECT_TRUE(lobby.lobby.lobbyLog.empty());
    EXPECT_TRUE(lobby.Init());
    lobby.Deinit();
    // The second call must do no harm, as the shell's clean-up also calls Deinit on every window
    // it holds.
    lobby.Deinit();
    EXPECT_FALSE(lobby.showRateFooter);
}
