// Top-level window: status text split, status items, maximize and restore,
// minimum size, edge resizing, title-bar geometry and double click, flashing
// and adding children.
#include "widgets/FakeDesktop.h"
#include "support/ToolkitTestEnv.h"

#include "core/Log.h"
#include "widgets/GLWindow.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using ombrixtest::FakeDesktop;
using ombrixtest::ToolkitTestEnv;

// Tolerance for coordinates computed from pixels. Rectangles that are merely stored and put back
// are compared exactly.
constexpr double kEps = 1e-12;

// Coordinates are NDC with y pointing up, so y1 is the top edge and larger than y2.
void SetRect(GLWindow& window, double x1, double y1, double x2, double y2)
{
    window.x1 = x1;
    window.y1 = y1;
    window.x2 = x2;
    window.y2 = y2;
}

// Reduces each status item to its text and alignment, a form that compares in one step, so that a
// leftover item shows up as an extra entry.
std::map<std::string, std::pair<std::string, int>> VisibleItems(const GLWindow& window)
{
    std::map<std::string, std::pair<std::string, int>> items;
    for (const auto& [name, item] : window.statusItems)
        items[name] = { item.text, item.alignment };
    return items;
}

// The first part goes left, the second to the centre, and everything after the second bar stays
// together on the right, as with "c | d". Parts are trimmed and empty ones make no item. A text
// with a newline makes no items at all, though the window still stores it.
TEST(GLWindowStatus, StatusTextSplitsIntoZones)
{
    using Items = std::map<std::string, std::pair<std::string, int>>;
    struct Case {
        const char* text;
        Items items;
    } cases[] = {
        { "a | b | c | d", { { "__legacy_left", { "a", 0 } }, { "__legacy_center", { "b", 1 } }, { "__legacy_right", { "c | d", 2 } } } },
        { "left || right", { { "__legacy_left", { "left", 0 } }, { "__legacy_right", { "right", 2 } } } },
        { "x|y|z", { { "__legacy_left", { "x", 0 } }, { "__legacy_center", { "y", 1 } }, { "__legacy_right", { "z", 2 } } } },
        { "  solo\t ", { { "__legacy_left", { "solo", 0 } } } },
        { " | ", {} },
        { "one\ntwo", {} },
        { "", {} },
    };
    for (const Case& c : cases) {
        GLWindow window(1);
        window.SetStatusText(c.text);
        EXPECT_EQ(window.statusText, c.text);
        EXPECT_EQ(VisibleItems(window), c.items) << c.text;
    }
}

// Items set by name must survive changes of the status text, while the zone items of the previous
// text are all dropped.
TEST(GLWindowStatus, StatusTextReplacesOnlyTheLegacyItems)
{
    GLWindow window(1);
    window.SetStatusItem("clock", "12:00", 2);
    window.SetStatusText("a | b | c");
    // With a single part, the centre and right items from the text before must disappear.
    window.SetStatusText("only");
    EXPECT_EQ(VisibleItems(window), (std::map<std::string, std::pair<std::string, int>> {
                                        { "__legacy_left", { "only", 0 } }, { "clock", { "12:00", 2 } } }));
    window.SetStatusText("");
    EXPECT_EQ(window.statusItems.size(), 1u);
    EXPECT_TRUE(window.statusItems.count("clock"));
}

// An item without a name is ignored. An item with an empty text is kept but hidden, and the
// alignment is stored as given, even 5.
TEST(GLWindowStatus, StatusItemVisibilityFollowsItsText)
{
    GLWindow window(1);
    window.SetStatusItem("", "ignored", 0);
    EXPECT_TRUE(window.statusItems.empty());
    window.SetStatusItem("x", "", 1);
    window.SetStatusItem("y", "text", 5);
    EXPECT_FALSE(window.statusItems["x"].visible);
    EXPECT_TRUE(window.statusItems["y"].visible);
    EXPECT_EQ(window.statusItems["y"].alignment, 5);
    EXPECT_EQ(window.statusItems["y"].name, "y");
}

// The second Maximize must not save the already maximized rectangle as the one to return to, or
// Restore would leave the window at full size.
TEST(GLWindowMaximize, MaximizeTwiceRestoreOnceReturnsToTheFirstRect)
{
    ToolkitTestEnv env;
    FakeDesktop desktop;
    GLWindow window(1);
    SetRect(window, -0.3, 0.2, 0.1, -0.4);
    window.iconified = true;
    window.Maximize();
    EXPECT_TRUE(window.maximized);
    EXPECT_FALSE(window.iconified);
    EXPECT_EQ(window.x1, desktop.workLeft);
    EXPECT_EQ(window.y1, desktop.workTop);
    EXPECT_EQ(window.x2, desktop.workRight);
    EXPECT_EQ(window.y2, desktop.workBottom);
    window.Maximize();
    window.Restore();
    EXPECT_FALSE(window.maximized);
    EXPECT_EQ(window.x1, -0.3);
    EXPECT_EQ(window.y1, 0.2);
    EXPECT_EQ(window.x2, 0.1);
    EXPECT_EQ(window.y2, -0.4);
    // The saved rectangle remains marked as present after it has been used.
    EXPECT_TRUE(window.hasRestoreRect);
}

TEST(GLWindowMaximize, RestoreWithoutRestoreRectOnlyClearsMaximized)
{
    ToolkitTestEnv env;
    GLWindow window(1);
    SetRect(window, -0.3, 0.2, 0.1, -0.4);
    // The flag is set directly, without Maximize, so no rectangle has been saved and Restore must
    // leave the coordinates alone.
    window.maximized = true;
    window.Restore();
    EXPECT_FALSE(window.maximized);
    EXPECT_EQ(window.x1, -0.3);
    EXPECT_EQ(window.y2, -0.4);
}

// The default area leaves 8 px at the left, right and top, and 77 px at the bottom. A pixel is 2 /
// size in NDC, so 8 px of 1000 are 0.016 and the bottom edge is at 2 * 77 / 500 - 1 = -0.692.
TEST(GLWindowMaximize, WithoutDesktopTheDefaultWorkAreaIsUsed)
{
    ToolkitTestEnv env(1000, 500);
    GLWindow window(1);
    window.Maximize();
    EXPECT_NEAR(window.x1, 16.0 / 1000 - 1, kEps);
    EXPECT_NEAR(window.x2, 1 - 16.0 / 1000, kEps);
    EXPECT_NEAR(window.y1, 1 - 16.0 / 500, kEps);
    EXPECT_NEAR(window.y2, 2 * 77.0 / 500 - 1, kEps);
}

// The rectangle is 0.1 wide around x = 0.05. Growing it to 0.4 moves each side 0.2 from that
// centre, giving -0.15 to 0.25, and the same happens in y.
TEST(GLWindowGeometry, EnforceMinimumSizeGrowsAboutTheCentre)
{
    ToolkitTestEnv env(1000, 500);
    GLWindow window(1);
    window.minWidthPx = 200; // 0.4 NDC
    window.minHeightPx = 100; // 0.4 NDC
    SetRect(window, 0.0, 0.1, 0.1, 0.0);
    window.EnforceMinimumSize();
    EXPECT_NEAR(window.x1, -0.15, kEps);
    EXPECT_NEAR(window.x2, 0.25, kEps);
    EXPECT_NEAR(window.y1, 0.25, kEps);
    EXPECT_NEAR(window.y2, -0.15, kEps);

    // The axes are handled separately: the width of 1.0 is kept while the height grows.
    SetRect(window, -0.5, 0.1, 0.5, 0.0); // wide enough, too low
    window.EnforceMinimumSize();
    EXPECT_NEAR(window.x1, -0.5, kEps);
    EXPECT_NEAR(window.x2, 0.5, kEps);
    EXPECT_NEAR(window.y1 - window.y2, 0.4, kEps);
}

// The edge bits here are 1 left, 2 right, 4 top and 8 bottom, half the values that EdgeFlagsAt
// gives for the same edges. The opposite edge stays put. A mouse too close to it stops at the
// minimum size, so -0.45 becomes -0.5 + 0.2 = -0.3, but a mouse beyond it changes nothing.
TEST(GLWindowGeometry, ResizeByEdgesFollowsTheMouseWithinLimits)
{
    struct Case {
        const char* name;
        uint32_t edges;
        double mouseX;
        double mouseY;
        double minPx;
        double x1, y1, x2, y2;
    } cases[] = {
        { "right edge out", 2, 0.8, 0.0, 100, -0.5, 0.5, 0.8, -0.5 },
        { "right edge past the minimum width", 2, -0.45, 0.0, 100, -0.5, 0.5, -0.3, -0.5 },
        { "right edge with the mouse left of x1", 2, -0.7, 0.0, 100, -0.5, 0.5, 0.5, -0.5 },
        { "left edge in", 1, 0.45, 0.0, 100, 0.3, 0.5, 0.5, -0.5 },
        { "top edge up", 4, 0.0, 0.9, 100, -0.5, 0.9, 0.5, -0.5 },
        { "bottom edge with the mouse above y1", 8, 0.0, 0.6, 100, -0.5, 0.5, 0.5, -0.5 },
        { "bottom edge up to the minimum height", 8, 0.0, 0.45, 50, -0.5, 0.5, 0.5, 0.3 },
        { "top-left corner", 1 | 4, -0.7, 0.7, 100, -0.7, 0.7, 0.5, -0.5 },
        { "no minimum still keeps 0.002", 2, -0.4999, 0.0, 0, -0.5, 0.5, -0.498, -0.5 },
    };
    for (const Case& c : cases) {
        ToolkitTestEnv env(1000, 500);
        GLWindow window(1);
        window.minWidthPx = c.minPx; // 100 px is 0.2 NDC
        window.minHeightPx = c.minPx; // 50 px is 0.2 NDC
        SetRect(window, -0.5, 0.5, 0.5, -0.5);
        // ResizeByEdges gets only the edges and reads the mouse position from the environment, so
        // the position has to be set first.
        env.SetMouse(c.mouseX, c.mouseY);
        window.ResizeByEdges(c.edges);
        EXPECT_NEAR(window.x1, c.x1, kEps) << c.name;
        EXPECT_NEAR(window.y1, c.y1, kEps) << c.name;
        EXPECT_NEAR(window.x2, c.x2, kEps) << c.name;
        EXPECT_NEAR(window.y2, c.y2, kEps) << c.name;
    }
}

// The normal height of 0.0675 applies while it is below 45 percent of the window. A window 100 px
// high is 0.1389 in NDC, so its bar shrinks to 0.0625. Zoom scales the normal height, to 0.135 at
// zoom 2.
TEST(GLWindowGeometry, TitleBarNeverExceeds45PercentOfTheHeight)
{
    ToolkitTestEnv env(2560, 1440);
    GLWindow window(1);
    SetRect(window, -0.5, 0.5, 0.5, 0.5 - 600.0 * 2 / 1440);
    EXPECT_DOUBLE_EQ(window.TitleBarHeight(), 0.0675);
    SetRect(window, -0.5, 0.5, 0.5, 0.5 - 100.0 * 2 / 1440);
    EXPECT_NEAR(window.TitleBarHeight(), 0.45 * 100.0 * 2 / 1440, kEps);
    SetUiZoom(2.0);
    SetRect(window, -0.5, 0.5, 0.5, -0.5);
    EXPECT_DOUBLE_EQ(window.TitleBarHeight(), 0.135);
}

TEST(GLWindowGeometry, TitleButtonsAndClientRect)
{
    ToolkitTestEnv env(1000, 500);
    GLWindow window(1);
    SetRect(window, -0.5, 0.5, 0.5, -0.5);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The iconify button is not available on a window in its default state, and an unknown button
    // number is refused in the same way.
    EXPECT_FALSE(window.TitleButtonRect(kTitleButtonIconify, x1, y1, x2, y2));
    EXPECT_FALSE(window.TitleButtonRect(7, x1, y1, x2, y2));
    ASSERT_TRUE(window.TitleButtonRect(kTitleButtonClose, x1, y1, x2, y2));
    // Positions are measured from the right border in units of the bar height: a gap of 0.18, a
    // button width of 0.55 and a step of 1.12 to the next button. The close button therefore spans
    // x 0.4407 to 0.4779.
    EXPECT_NEAR(x2, 0.5 - 0.01 - 0.18 * 0.0675, kEps);
    EXPECT_NEAR(x1, x2 - 0.55 * 0.0675, kEps);
    EXPECT_NEAR(y1, 0.5 - 0.02 - 0.18 * 0.0675, kEps);
    ASSERT_TRUE(window.TitleButtonRect(kTitleButtonMaximize, x1, y1, x2, y2));
    EXPECT_NEAR(x2, 0.5 - 0.01 - (0.18 + 1.12) * 0.0675, kEps);
    // Without a title bar there are no title buttons, and the client area below starts right at
    // the border.
    window.hasTitleBar = false;
    EXPECT_FALSE(window.TitleButtonRect(kTitleButtonClose, x1, y1, x2, y2));

    // Border 20 px: 0.01 by 0.02 NDC; the status bar of 22 px is 0.088 high.
    window.statusBarShown = true;
    window.ClientRect(x1, y1, x2, y2);
    EXPECT_NEAR(x1, -0.49, kEps);
    EXPECT_NEAR(y1, 0.48, kEps);
    EXPECT_NEAR(x2, 0.49, kEps);
    EXPECT_NEAR(y2, -0.5 + 0.02 + 0.088, kEps);
}

// The toggle needs the left button, a movable window and a point on the bar that is not over a
// title button. In the other cases a log line shows that the double click was passed over.
TEST(GLWindowEvents, TitleBarDoubleClickToggles)
{
    // 1000 x 500, window -0.5..0.5: the title band is y 0.4325..0.49; the close
    // button spans x 0.4407..0.4779, y 0.4247..0.4679.
    struct Case {
        const char* name;
        double x;
        double y;
        int button;
        bool movable;
        bool maximizedAfter;
        bool logged;
    } cases[] = {
        { "title bar", 0.0, 0.47, 0, true, true, false },
        { "over the close button", 0.46, 0.45, 0, true, false, true },
        { "below the title bar", 0.0, 0.3, 0, true, false, true },
        { "right button", 0.0, 0.47, 2, true, false, true },
        { "window that does not move", 0.0, 0.47, 0, false, false, true },
    };
    for (const Case& c : cases) {
        ToolkitTestEnv env(1000, 500);
        // The log is shared between windows and cases, so it is emptied before each case for the
        // count to be right.
        Log::Clear();
        GLWindow window(3);
        SetRect(window, -0.5, 0.5, 0.5, -0.5);
        window.movable = c.movable;
        // The double click event carries no position; the window looks up the mouse itself.
        env.SetMouse(c.x, c.y);
        window.EventMouseDoubleClick(c.button);
        EXPECT_EQ(window.maximized, c.maximizedAfter) << c.name;
        int lines = 0;
        for (const LogRecord& record : Log::GetRecords())
            lines += record.message.find("GLWindow::EventMouseDoubleClick(), WindowID = 3") != std::string::npos;
        EXPECT_EQ(lines, c.logged ? 1 : 0) << c.name;
    }
}

TEST(GLWindowEvents, TitleBarDoubleClickRestoresAMaximizedWindow)
{
    ToolkitTestEnv env(1000, 500);
    FakeDesktop desktop;
    GLWindow window(3);
    SetRect(window, -0.5, 0.5, 0.5, -0.5);
    env.SetMouse(0.0, 0.47);
    window.EventMouseDoubleClick(0);
    ASSERT_TRUE(window.maximized);
    // Maximizing moved the title bar to the top of the work area, so the mouse has to follow: 0.8
    // - 0.03 = 0.77 is inside the bar again.
    env.SetMouse(0.0, desktop.workTop - 0.03);
    window.EventMouseDoubleClick(0);
    EXPECT_FALSE(window.maximized);
    EXPECT_EQ(window.y1, 0.5);
    EXPECT_EQ(window.x2, 0.5);
}

// Writes its calls to a journal owned by the test. The window must not outlive that journal,
// because Deinit writes to it too, so the tests declare the journal first.
class CountingWidget : public GLChildWindow {
public:
    explicit CountingWidget(std::vector<std::string>* journal)
        : m_journal(journal)
    {
    }
    bool Init() override
    {
        // Noting the parent during Init shows that AddChild sets both id and parent before it
        // initialises the child.
        m_journal->push_back("init " + std::to_string(id) + (parent ? " with parent" : ""));
        return GLChildWindow::Init();
    }
    void Deinit() override
    {
        m_journal->push_back("deinit " + std::to_string(id));
        GLChildWindow::Deinit();
    }
    // Does not call the base class, so a double click that reaches the child ends up only in the
    // journal.
    void EventMouseDoubleClick(int) override { m_journal->push_back("double " + std::to_string(id)); }

private:
    std::vector<std::string>* m_journal;
};

// Reusing an id shuts the old child down before the new one is initialised. The final Deinit goes
// by id, 3 before 5, although 5 was added first.
TEST(GLWindowChildren, AddingReplacesAndDeinitRunsInIdOrder)
{
    std::vector<std::string> journal;
    GLWindow window(2);
    window.Init();
    GLChildWindow* first = window.AddChild(5, std::make_unique<CountingWidget>(&journal));
    window.AddChild(3, std::make_unique<CountingWidget>(&journal));
    GLChildWindow* replacement = window.AddChild(5, std::make_unique<CountingWidget>(&journal));
    EXPECT_NE(first, replacement);
    EXPECT_EQ(window.FindChild(5), replacement);
    EXPECT_EQ(replacement->parent, &window);
    EXPECT_EQ(replacement->debugLabel, "2:5:");
    window.Deinit();
    EXPECT_EQ(journal, (std::vector<std::string> { "init 5 with parent", "init 3 with parent", "deinit 5",
                           "init 5 with parent", "deinit 3", "deinit 5" }));
    EXPECT_TRUE(window.children.empty());
    EXPECT_EQ(window.background, nullptr);
}

// The mouse is over the title bar and the child at once. The child gets the event, and the window
// must not maximize as well.
TEST(GLWindowChildren, DoubleClickGoesToTheChildUnderTheMouseFirst)
{
    ToolkitTestEnv env(1000, 500);
    std::vector<std::string> journal;
    GLWindow window(2);
    SetRect(window, -0.5, 0.5, 0.5, -0.5);
    GLChildWindow* child = window.AddChild(4, std::make_unique<CountingWidget>(&journal));
    child->x1 = -0.4;
    child->y1 = 0.49;
    child->x2 = 0.4;
    child->y2 = 0.4;
    env.SetMouse(0.0, 0.47); // on the title bar and on the child
    window.EventMouseDoubleClick(0);
    // Only the last entry matters, since adding the child already wrote its "init" line.
    EXPECT_EQ(journal.back(), "double 4");
    EXPECT_FALSE(window.maximized);
    window.Deinit();
}

TEST(GLWindowEvents, ClickFocusesTheWindowOnlyBesideItsChildren)
{
    ToolkitTestEnv env(1000, 500);
    GLWindow window(2);
    window.Init();
    SetRect(window, -0.5, 0.5, 0.5, -0.5);
    GLChildWindow* child = window.AddChild(1, std::make_unique<GLChildWindow>());
    child->sx2 = 0.5; // the left half of the client area
    window.EventMouseClick(0, -0.2, 0.0);
    EXPECT_FALSE(window.focused);
    window.EventMouseClick(1, 0.2, 0.0);
    EXPECT_FALSE(window.focused);
    window.EventMouseClick(0, 0.2, 0.0);
    EXPECT_TRUE(window.focused);
    window.Deinit();
}

// A click leaves the frame alone until flashOnClick is set. The end is then the current tick plus
// 5000 ms for the default duration.
TEST(GLWindowEvents, FlashShowsTheFrameForItsDuration)
{
    ToolkitTestEnv env;
    GLWindow window(2);
    window.frameShown = false;
    window.EventMouseClick(1, 0.0, 0.0);
    EXPECT_FALSE(window.frameShown);
    EXPECT_EQ(window.flashEndTick, 0u);

    window.flashOnClick = true;
    window.EventMouseClick(1, 0.0, 0.0);
    EXPECT_TRUE(window.frameShown);
    EXPECT_EQ(window.flashEndTick, env.ticks + 5000);
    // A negative duration counts as zero, so the flash ends at the current tick and not before it.
    window.flashSeconds = -1.0;
    window.StartFlash();
    EXPECT_EQ(window.flashEndTick, env.ticks);
}

// The corner works as a handle only when there is no title bar and the window is not maximized. On
// this screen an x of -0.49 is 5 px from the corner and still hits, while -0.45 is 25 px away and
// misses.
TEST(GLWindowGeometry, TopLeftCornerIsTheHandleOfAnUntitledWindow)
{
    struct Case {
        bool titled;
        bool maximized;
        double x;
        double y;
        bool handle;
    } cases[] = {
        { false, false, -0.5, 0.5, true },
        { false, false, -0.49, 0.49, true },
        { false, false, -0.45, 0.5, false },
        { true, false, -0.5, 0.5, false },
        { false, true, -0.5, 0.5, false },
    };
    for (const Case& c : cases) {
        ToolkitTestEnv env(1000, 500);
        GLWindow window(2);
        SetRect(window, -0.5, 0.5, 0.5, -0.5);
        window.hasTitleBar = c.titled;
        window.maximized = c.maximized;
        EXPECT_EQ(window.IsOnTopLeftCorner(1000, 500, c.x, c.y), c.handle) << c.x << "," << c.y;
    }
}

} // namespace
