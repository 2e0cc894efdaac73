// The desktop commands behind the Start menu: tool windows, the help window,
// window-state save and load, transform mode, pan and zoom reset, panel rows
// and raising a window by id. Needs Xvfb.
#include "desktop/DesktopFixture.h"

#include "core/AppBase.h"
#include "core/Paths.h"
#include "core/UiZoom.h"
#include "desktop/DebugConsoleWindow.h"
#include "desktop/HelpWindow.h"
#include "desktop/ShellWindows.h"
#include "desktop/KeybindEditorWindow.h"
#include "widgets/GLScrollBarV.h"
#include "widgets/GLSplitter.h"
#include "widgets/GLTextArea.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ombrixtest::CountLogLines;

// Counts the autosaves the top panel asks for and can fail them.
class AutosaveApp : public AppBase {
public:
    bool Init() override { return true; }
    bool OpenProject(const std::string&, std::string*) override { return true; }
    bool SaveProjectAs(const std::string&, std::string*) override { return true; }
    void Update(double) override { }
    bool OnKey(int, bool, bool, bool, bool) override { return false; }
    // Counts the call before deciding its result, so a failed autosave raises the count too. The
    // error string is overwritten even on success, with the empty failWith; a non-empty failWith
    // is both the message and the cause of failure.
    bool Autosave(std::string* error) override
    {
        ++saves;
        if (error)
            *error = failWith;
        return failWith.empty();
    }
    int saves { 0 };
    std::string failWith;
};

// Runs commands through the shell's ExecuteCommand and checks windows, toasts, log lines and the
// state file they leave behind. Each test starts at zoom 1 with the state file under the test home
// and a fresh AutosaveApp as the core's app.
class DesktopCommandsTest : public ombrixtest::DesktopTest {
protected:
    int Width() const override { return 1000; }
    int Height() const override { return 700; }

    void SetUp() override
    {
        DesktopTest::SetUp();
        SetUiZoom(1.0);
        stateFile = Home().Root() / "state" / "windows.json";
        // The save and load commands name no file themselves, so this path decides where they
        // write and read. The test home must already exist, hence the base SetUp first.
        Paths::State().windowStateFile = stateFile;
        m_core->app = &app;
    }
    void TearDown() override
    {
        // The app is a member of this fixture while the core only points to it, so the pointer is
        // cleared before the base teardown.
        m_core->app = nullptr;
        // The zoom is global and would otherwise carry over from a test that changed it.
        SetUiZoom(1.0);
        DesktopTest::TearDown();
    }

    // Every window gets the same rectangle, left -0.4, top 0.4, right 0.2, bottom -0.2, with y
    // pointing up. The load and zoom tests rely on these numbers.
    GLWindow* Add(int64_t id, const std::string& title)
    {
        return ombrixtest::AddShellWindow(*shell, id, title, -0.4, 0.4, 0.2, -0.2);
    }
    // Needs at least one toast: back() on an empty container is undefined.
    const Notification& LastToast() const { return shell->toasts.back(); }

    std::filesystem::path stateFile;
    AutosaveApp app;
};

TEST_F(DesktopCommandsTest, HelpTogglesAWindowThatScrollsBackToTheTop)
{
    shell->ExecuteCommand("help");
    GLWindow* help = shell->FindWindow(kHelpWindowId);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->visible && help->active && help->focused);
    EXPECT_EQ(help->title, "Help (F1)");
    // The front of drawOrder is the topmost window.
    EXPECT_EQ(shell->drawOrder.front(), kHelpWindowId);
    auto* splitter = dynamic_cast<GLSplitter*>(help->FindChild(0));
    auto* bar = dynamic_cast<GLScrollBarV*>(help->FindChild(1));
    ASSERT_TRUE(splitter && bar);
    auto* keys = dynamic_cast<GLTextArea*>(splitter->firstPane.get());
    auto* descriptions = dynamic_cast<GLTextArea*>(splitter->secondPane.get());
    ASSERT_TRUE(keys && descriptions);
    EXPECT_FALSE(keys->active);
    EXPECT_TRUE(keys->read_only && descriptions->read_only);
    EXPECT_EQ(descriptions->linked_area, keys);
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    EXPECT_EQ(keys->text.rfind("Function Keys\nF1\n\nAlt+F2", 0), 0u);
    EXPECT_EQ(std::count(keys->text.begin(), keys->text.end(), '\n'), 96); // 97 lines, the last empty
    EXPECT_EQ(keys->text.back(), '\n');
    EXPECT_EQ(std::count(descriptions->text.begin(), descriptions->text.end(), '\n'), 111);
    // The expected ending is 25 characters long and has no newline after it, so the 111 newlines
    // above separate 112 lines.
    EXPECT_EQ(descriptions->text.substr(descriptions->text.size() - 25), "Adjust perf update modulo");

    shell->ExecuteCommand("help");
    EXPECT_FALSE(help->visible || help->active);
    // Hiding keeps the window registered, so the pointers taken above stay usable and the next
    // "help" shows the same object.
    EXPECT_EQ(shell->FindWindow(kHelpWindowId), help);

    // Scrolled away while hidden, it comes back at the top.
    keys->first_row = 30;
    descriptions->first_row = 30;
    // Position 1.0 is the top of the bar, so 0.2 stands well down the text and must be reset along
    // with both panes' first rows.
    bar->position = 0.2;
    Add(4, "Other");
    shell->ExecuteCommand("help");
    EXPECT_TRUE(help->visible);
    EXPECT_EQ(keys->first_row, 0);
    EXPECT_EQ(descriptions->first_row, 0);
    EXPECT_EQ(bar->position, 1.0);
    EXPECT_EQ(shell->drawOrder.front(), kHelpWindowId);
    EXPECT_FALSE(shell->FindWindow(4)->focused);
}

TEST_F(DesktopCommandsTest, ToolTogglesMakeShowAndHideTheirWindows)
{
    struct Case {
        const char* command;
        int64_t id;
        // Tells the real tool from the impostor by class, since both carry the same id.
        bool (*isTool)(GLWindow*);
    };
    const Case cases[] = {
        { "console", kDebugConsoleWindowId, [](GLWindow* w) { return dynamic_cast<DebugConsoleWindow*>(w) != nullptr; } },
        { "keybinds", kKeybindEditorWindowId,
            [](GLWindow* w) { return dynamic_cast<KeybindEditorWindow*>(w) != nullptr; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // A window of another class under the tool's id is replaced.
        Add(c.id, "Impostor");
        GLWindow* other = Add(7, "Other");
        // Focus is set by hand so that its loss below can only come from the command.
        other->focused = true;
        shell->ExecuteCommand(c.command);
        GLWindow* tool = shell->FindWindow(c.id);
        ASSERT_TRUE(c.isTool(tool));
        EXPECT_TRUE(tool->visible && tool->active && tool->focused);
        EXPECT_FALSE(other->focused);
        EXPECT_EQ(shell->drawOrder.front(), c.id);
        EXPECT_DOUBLE_EQ(tool->borderPx, 8.0);
        EXPECT_DOUBLE_EQ(tool->titleHeight, 0.075);

        // Hidden wherever it stands in the draw order, then shown in front again.
        shell->RaiseWindow(7);
        shell->ExecuteCommand(c.command);
        EXPECT_FALSE(tool->visible || tool->active);
        shell->ExecuteCommand(c.command);
        EXPECT_EQ(shell->FindWindow(c.id), tool);
        EXPECT_TRUE(tool->visible && tool->focused);
        EXPECT_EQ(shell->drawOrder.front(), c.id);
    }
}

TEST_F(DesktopCommandsTest, WindowStateSavedThenLoadedThroughTheCommands)
{
    GLWindow* window = Add(3, "Editor");
    shell->ExecuteCommand("save_state");
    EXPECT_EQ(LastToast().kind, kNotificationSuccess);
    EXPECT_EQ(LastToast().text, "Saved window state");
    ASSERT_TRUE(std::filesystem::exists(stateFile));

    // All four edges differ from the saved ones, so each must be restored for the checks to pass.
    // The same window object is then read again: loading moves it in place.
    window->x1 = 0.5;
    window->y1 = 0.9;
    window->x2 = 0.9;
    window->y2 = 0.6;
    shell->ExecuteCommand("load_state");
    EXPECT_EQ(LastToast().text, "Loaded window state");
    EXPECT_NEAR(window->x1, -0.4, 1e-6);
    EXPECT_NEAR(window->y1, 0.4, 1e-6);
    EXPECT_NEAR(window->x2, 0.2, 1e-6);
    EXPECT_NEAR(window->y2, -0.2, 1e-6);
}

TEST_F(DesktopCommandsTest, WindowStateFailuresAreToasted)
{
    // A folder where the file should be: neither written nor read.
    std::filesystem::create_directories(stateFile);
    shell->ExecuteCommand("save_state");
    EXPECT_EQ(LastToast().kind, kNotificationFailure);
    EXPECT_EQ(LastToast().title, "Window State");
    EXPECT_EQ(LastToast().text, "Failed to save window state");
    EXPECT_EQ(LastToast().durationMs, 3200u);
    shell->ExecuteCommand("load_state");
    EXPECT_EQ(LastToast().text, "Failed to load window state");
}

TEST_F(DesktopCommandsTest, ToggleTransformFlipsTheMode)
{
    shell->ExecuteCommand("toggle_transform");
    EXPECT_TRUE(shell->transformEdit);
    shell->ExecuteCommand("toggle_transform");
    EXPECT_FALSE(shell->transformEdit);
}

TEST_F(DesktopCommandsTest, ResetPanUndoesPanAndZoom)
{
    GLWindow* window = Add(3, "Editor");
    shell->panX = 0.3;
    shell->panY = -0.2;
    // Mode 4 is the desktop pan drag. A reset during one must end it as well as clear the offsets.
    shell->dragMode = 4;
    shell->ExecuteCommand("reset_pan");
    EXPECT_EQ(shell->panX, 0.0);
    EXPECT_EQ(shell->panY, 0.0);
    EXPECT_EQ(shell->dragMode, 0);
    EXPECT_DOUBLE_EQ(window->x1, -0.4); // zoom 1: the windows stay
    EXPECT_EQ(LastToast().title, "Global Pan");
    EXPECT_EQ(LastToast().text, "Reset to zero and zoom 100%");
    EXPECT_EQ(CountLogLines("Tavrin global pan/zoom reset"), 1);
    // No save command was run here; the reset itself writes the window state.
    EXPECT_TRUE(std::filesystem::exists(stateFile));

    // Setting the zoom directly leaves the rectangle alone, so the reset from 2 to 1 scales it by
    // 1/2 about the origin: left -0.4 becomes -0.2 and right 0.2 becomes 0.1.
    SetUiZoom(2.0);
    shell->ExecuteCommand("reset_pan");
    EXPECT_DOUBLE_EQ(uiZoom, 1.0);
    EXPECT_NEAR(window->x1, -0.2, 1e-9);
    EXPECT_NEAR(window->y1, 0.2, 1e-9);
    EXPECT_NEAR(window->x2, 0.1, 1e-9);
    EXPECT_NEAR(window->y2, -0.1, 1e-9);
}

TEST_F(DesktopCommandsTest, PanelRowsStepWithinOneToSix)
{
    // One below the upper limit, so the first step succeeds and the second is refused.
    shell->topPanelRows = 5;
    shell->ExecuteCommand("panel_rows_up");
    EXPECT_EQ(shell->topPanelRows, 6u);
    EXPECT_EQ(LastToast().title, "Top Panel");
    EXPECT_EQ(LastToast().text, "Rows: 6");
    EXPECT_EQ(app.saves, 1);

    // At the limit nothing happens at all.
    const size_t toasts = shell->toasts.size();
    shell->ExecuteCommand("panel_rows_up");
    EXPECT_EQ(shell->topPanelRows, 6u);
    EXPECT_EQ(shell->toasts.size(), toasts);
    EXPECT_EQ(app.saves, 1);

    shell->topPanelRows = 2;
    // A failing autosave does not undo the step: the row count and its toast stand, and the error
    // goes to the log only.
    app.failWith = "disk full";
    shell->ExecuteCommand("panel_rows_down");
    EXPECT_EQ(shell->topPanelRows, 1u);
    EXPECT_EQ(LastToast().text, "Rows: 1");
    EXPECT_EQ(app.saves, 2);
    EXPECT_EQ(CountLogLines("(WW) Top panel autosave failed: disk full"), 1);
    shell->ExecuteCommand("panel_rows_down");
    EXPECT_EQ(shell->topPanelRows, 1u);
    // Still 2, so the refused step did not even attempt an autosave.
    EXPECT_EQ(app.saves, 2);
}

TEST_F(DesktopCommandsTest, WindowCommandRaisesByIdAndOnlyExactCommandsRun)
{
    GLWindow* twelve = Add(12, "Twelve");
    // Hidden and iconified at the start, so raising the window has to undo both.
    twelve->visible = false;
    twelve->iconified = true;
    Add(3, "Three");
    // In turn: no id, no leading digit, wrong case, a trailing space twice, and a missing colon.
    for (const char* ignored : { "window:", "window:x12", "Help", "help ", "console ", "window 12" }) {
        SCOPED_TRACE(ignored);
        shell->ExecuteCommand(ignored);
        EXPECT_FALSE(twelve->visible);
        EXPECT_EQ(shell->FindWindow(kHelpWindowId), nullptr);
        EXPECT_EQ(shell->FindWindow(kDebugConsoleWindowId), nullptr);
        EXPECT_TRUE(shell->toasts.empty());
    }
    // The id is read as a leading number: the space is skipped and reading stops at the first
    // letter, so " 12abc" gives 12.
    shell->ExecuteCommand("window: 12abc");
    EXPECT_TRUE(twelve->visible && twelve->active && twelve->focused);
    EXPECT_FALSE(twelve->iconified);
    EXPECT_EQ(shell->drawOrder.front(), 12);
    EXPECT_EQ(shell->activeWindowId, 12);
    EXPECT_EQ(LastToast().title, "Window Activated");
}

TEST_F(DesktopCommandsTest, HelpTextAreaStyle)
{
    // No window owns this area, so the test calls Init and Deinit itself. Init comes before the
    // styling, as it would for an area inside a window.
    GLTextArea area(0);
    area.Init();
    ConfigureHelpTextArea(&area);
    EXPECT_TRUE(area.read_only);
    EXPECT_TRUE(area.placeholder.empty());
    EXPECT_FALSE(area.draw_border);
    EXPECT_DOUBLE_EQ(area.padding_px, 8.0);
    EXPECT_DOUBLE_EQ(area.line_spacing, 1.18);
    EXPECT_FLOAT_EQ(area.background_color->b, 0.16f);
    EXPECT_FLOAT_EQ(area.text_color->g, 0.95f);
    EXPECT_TRUE(area.wrap);
    area.Deinit();
}

} // namespace
