// Desktop shell core: registry and draw order, focus, activation, zoom and
// pan scaling, opacity for culling, cursor claims and the input frame.
#include "support/LogProbe.h"
#include "support/ToolkitTestEnv.h"

#include "core/GLColor.h"
#include "core/Log.h"
#include "desktop/ShellWindows.h"
#include "desktop/Tavrin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using ombrixtest::CountLogLines;

namespace {

using ombrixtest::ToolkitTestEnv;

// Drives a Tavrin desktop directly, without a renderer loop: tests add windows through this
// helper, set their public flags, call one shell operation and read back the draw order, focus,
// zoom or mouse state. The front of drawOrder is the front-most window, so the window added last
// starts on top, and many expectations follow from that. Coordinates are NDC with y1 as the top
// edge, hence y1 is greater than y2. Zoom and the desktop returned by CurrentDesktop are shared
// state outside the shell object.
GLWindow* AddWindow(Tavrin& shell, int64_t id, double x1 = -0.5, double y1 = 0.5, double x2 = 0.5, double y2 = -0.5)
{
    return ombrixtest::AddShellWindow(shell, id, "", x1, y1, x2, y2);
}

class TavrinTest : public ::testing::Test {
protected:
    // Windows are deinitialised while both the shell and the environment still exist, since
    // members are destroyed only after TearDown.
    void TearDown() override
    {
        for (auto& [id, window] : shell.windows)
            window->Deinit();
    }

    // Declared before the shell so that it is built first and destroyed last. At 1000 by 500, one
    // pixel is 0.002 NDC across and 0.004 down.
    ToolkitTestEnv env { 1000, 500 };
    Tavrin shell;
};

// The second insert of 1 moves it from the back to the front instead of listing it twice: {2, 1}
// becomes {1, 2}.
TEST_F(TavrinTest, InsertPutsEachIdOnceAtTheFront)
{
    AddWindow(shell, 1);
    AddWindow(shell, 2);
    AddWindow(shell, 1);
    EXPECT_EQ(shell.drawOrder, (std::list<int64_t> { 1, 2 }));
    EXPECT_EQ(shell.windows.size(), 2u);
    EXPECT_EQ(shell.FindWindow(2), shell.GetWindow(2));
    EXPECT_EQ(shell.FindWindow(3), nullptr);
    EXPECT_EQ(CurrentDesktop(), &shell);
}

// The order is {3, 2, 1} before the raise. An unknown id returns false and must not be added to
// the list.
TEST_F(TavrinTest, RaiseMovesOnlyListedIds)
{
    AddWindow(shell, 1);
    AddWindow(shell, 2);
    AddWindow(shell, 3);
    EXPECT_TRUE(shell.RaiseWindow(1));
    EXPECT_EQ(shell.drawOrder, (std::list<int64_t> { 1, 3, 2 }));
    EXPECT_FALSE(shell.RaiseWindow(9));
    EXPECT_EQ(shell.drawOrder, (std::list<int64_t> { 1, 3, 2 }));
}

TEST_F(TavrinTest, FocusedWindowIsTheFrontMostShownOneWithFocus)
{
    GLWindow* back = AddWindow(shell, 1);
    GLWindow* middle = AddWindow(shell, 2);
    GLWindow* front = AddWindow(shell, 3);
    EXPECT_EQ(shell.GetFocusedWindow(), nullptr);

    back->focused = true;
    EXPECT_EQ(shell.GetFocusedWindow(), back);

    // Focus on a direct child counts for its window, so the middle window now beats the focused
    // one behind it.
    GLChildWindow* child = middle->AddChild(1, std::make_unique<GLChildWindow>());
    child->focused = true;
    EXPECT_EQ(shell.GetFocusedWindow(), middle);

    front->focused = true;
    // An iconified or hidden window is skipped even though its focus flag stays set, and the
    // search goes on to the next one back.
    front->iconified = true;
    EXPECT_EQ(shell.GetFocusedWindow(), middle);
    front->iconified = false;
    front->visible = false;
    EXPECT_EQ(shell.GetFocusedWindow(), middle);
}

// A container whose only child is reached through ForEachChild.
class Container : public GLChildWindow {
public:
    void ForEachChild(std::function<void(GLChildWindow*)> visit) override { visit(&inner); }
    GLChildWindow inner;
};

// GetFocusedWindow looks no deeper than direct children, while ClearFocus descends through
// ForEachChild and so reaches the inner widget.
TEST_F(TavrinTest, AFocusedGrandchildDoesNotMakeItsWindowFocused)
{
    GLWindow* window = AddWindow(shell, 1);
    auto* container = static_cast<Container*>(window->AddChild(1, std::make_unique<Container>()));
    container->inner.focused = true;
    EXPECT_EQ(shell.GetFocusedWindow(), nullptr);

    shell.ClearFocus();
    EXPECT_FALSE(container->inner.focused);
}

TEST_F(TavrinTest, ClearFocusReachesEveryWindowAndWidget)
{
    GLWindow* a = AddWindow(shell, 1);
    GLWindow* b = AddWindow(shell, 2);
    a->focused = true;
    b->AddChild(7, std::make_unique<GLChildWindow>())->focused = true;
    shell.ClearFocus();
    EXPECT_FALSE(a->focused);
    EXPECT_FALSE(b->FindChild(7)->focused);
}

// Force opens and shows a closed or hidden window; restore clears only the iconified flag. Force
// alone therefore activates an iconified window but leaves it iconified, and restore alone does
// not bring back a hidden one.
TEST_F(TavrinTest, ActivationFollowsRestoreAndForce)
{
    struct Case {
        const char* name;
        bool visible;
        bool active;
        bool iconified;
        bool restore;
        bool force;
        bool activated;
        bool iconifiedAfter;
    } cases[] = {
        { "shown window", true, true, false, false, false, true, false },
        { "iconified without restore", true, true, true, false, false, false, true },
        { "iconified with restore", true, true, true, true, false, true, false },
        { "hidden without force", false, true, false, true, false, false, false },
        { "closed without force", true, false, false, false, false, false, false },
        { "hidden iconified with restore and force", false, false, true, true, true, true, false },
        { "hidden with force only", false, false, false, false, true, true, false },
        { "iconified with force only", true, true, true, false, true, false, true },
    };
    for (const Case& c : cases) {
        // A fresh desktop per case, so activeWindowId starts at 0 and no focus or order carries
        // over.
        Tavrin desktop;
        GLWindow* target = AddWindow(desktop, 5);
        GLWindow* other = AddWindow(desktop, 6);
        other->focused = true;
        target->visible = c.visible;
        target->active = c.active;
        target->iconified = c.iconified;

        desktop.ActivateWindow(5, c.restore, c.force, false);

        // Window 6 was added last, so it stays in front whenever the activation is refused.
        EXPECT_EQ(desktop.drawOrder.front(), c.activated ? 5 : 6) << c.name;
        EXPECT_EQ(target->focused, c.activated) << c.name;
        EXPECT_EQ(other->focused, !c.activated) << c.name;
        EXPECT_EQ(desktop.activeWindowId, c.activated ? 5 : 0) << c.name;
        EXPECT_EQ(target->iconified, c.iconifiedAfter) << c.name;
        if (c.activated) {
            EXPECT_TRUE(target->visible && target->active) << c.name;
        }
        EXPECT_TRUE(desktop.toasts.empty());
        // TearDown walks only the fixture's shell, so this local desktop's windows are
        // deinitialised here.
        for (auto& [id, window] : desktop.windows)
            window->Deinit();
    }
}

TEST_F(TavrinTest, ActivationOfAnAbsentIdChangesNothing)
{
    AddWindow(shell, 1)->focused = true;
    // Even with restore, force and the toast all requested, the unknown id must not take focus
    // away from window 1.
    shell.ActivateWindow(42, true, true, true);
    EXPECT_EQ(shell.drawOrder, (std::list<int64_t> { 1 }));
    EXPECT_TRUE(shell.FindWindow(1)->focused);
    EXPECT_TRUE(shell.toasts.empty());
}

TEST_F(TavrinTest, ActivationToastNamesTheWindow)
{
    GLWindow* titled = AddWindow(shell, 7);
    titled->title = "Chat";
    GLWindow* untitled = AddWindow(shell, 42);
    // With no title, the toast text falls back to "Window" and the id.
    untitled->title.clear();
    shell.ActivateWindow(7, false, false, true);
    shell.ActivateWindow(42, false, false, true);
    ASSERT_EQ(shell.toasts.size(), 2u);
    EXPECT_EQ(shell.toasts[0].title, "Window Activated");
    EXPECT_EQ(shell.toasts[0].text, "Chat");
    EXPECT_EQ(shell.toasts[1].text, "Window 42");
    EXPECT_EQ(shell.toasts[1].kind, kNotificationInfo);
    EXPECT_EQ(shell.toasts[1].durationMs, 1300u);
}

TEST_F(TavrinTest, ZoomStepsStopAtTheLimits)
{
    // Twenty steps of 0.1 from 1.0 reach the upper limit of 3.0.
    for (int i = 0; i < 20; ++i)
        shell.StepZoom(3);
    EXPECT_NEAR(uiZoom, 3.0, 1e-9);
    // Cleared so that the count covers only the step taken at the limit, which must neither log
    // nor scale the window.
    Log::Clear();
    AddWindow(shell, 1);
    shell.StepZoom(3);
    EXPECT_EQ(CountLogLines("Tavrin UI zoom"), 0);
    EXPECT_EQ(shell.FindWindow(1)->x2, 0.5);

    SetUiZoom(1.0);
    // Eight steps of 0.1 down from 1.0 end at 0.2.
    for (int i = 0; i < 8; ++i)
        shell.StepZoom(4);
    EXPECT_NEAR(uiZoom, 0.2, 1e-9);
    EXPECT_EQ(CountLogLines("Tavrin UI zoom: 0.20"), 1);
}

TEST_F(TavrinTest, ZoomScalesWindowsAndPanAboutTheCentre)
{
    GLWindow* window = AddWindow(shell, 1, -0.5, 0.3, 0.5, 0.1);
    shell.panX = 0.2;
    shell.panY = -0.1;
    // One step from 1.0 gives a factor of 1.1, applied to each edge and to the pan: 0.3 becomes
    // 0.33 and 0.2 becomes 0.22.
    shell.StepZoom(3);
    EXPECT_NEAR(uiZoom, 1.1, 1e-9);
    EXPECT_NEAR(window->x1, -0.55, 1e-9);
    EXPECT_NEAR(window->x2, 0.55, 1e-9);
    EXPECT_NEAR(window->y1, 0.33, 1e-9);
    EXPECT_NEAR(window->y2, 0.11, 1e-9);
    EXPECT_NEAR(shell.panX, 0.22, 1e-9);
    EXPECT_NEAR(shell.panY, -0.11, 1e-9);
}

TEST_F(TavrinTest, ScalingKeepsTheMinimumSizeAndIgnoresBadFactors)
{
    GLWindow* window = AddWindow(shell, 1, -0.1, 0.1, 0.1, -0.1);
    window->minWidthPx = 100; // 0.2 NDC on a 1000 px screen
    // Halving would leave a width of 0.1, or 50 px, so the 100 px minimum holds it at 0.2; the
    // height does shrink from 0.2 to 0.1.
    shell.ScaleWindows(0.5);
    EXPECT_NEAR(window->x2 - window->x1, 0.2, 1e-12);
    EXPECT_NEAR(window->y1 - window->y2, 0.1, 1e-12);

    const double before = window->x1;
    // Zero, negative and NaN factors would collapse, mirror or poison the coordinates; 1.0 has
    // nothing to change.
    for (double factor : { 0.0, -2.0, 1.0, std::nan("") })
        shell.ScaleWindows(factor);
    EXPECT_EQ(window->x1, before);
}

TEST_F(TavrinTest, OpacityForCulling)
{
    // The limit is inclusive in float: 0.95f widened to double is slightly below 0.95, so a
    // comparison in double would fail the first case. The opaque flag overrides alpha, but not the
    // iconified state.
    struct Case {
        const char* name;
        bool visible;
        bool iconified;
        bool opaque;
        float alpha;
        bool result;
    } cases[] = {
        { "alpha 0.95 exactly", true, false, false, 0.95f, true },
        { "alpha 0.9", true, false, false, 0.9f, false },
        { "hidden with alpha 1", false, false, false, 1.0f, false },
        { "iconified", true, true, true, 1.0f, false },
        { "flagged opaque with alpha 0", true, false, true, 0.0f, true },
    };
    for (const Case& c : cases) {
        GLWindow* window = AddWindow(shell, 1);
        window->visible = c.visible;
        window->iconified = c.iconified;
        window->opaque = c.opaque;
        window->background->a = c.alpha;
        EXPECT_EQ(IsWindowOpaqueForCulling(window), c.result) << c.name;
    }
    EXPECT_FALSE(IsWindowOpaqueForCulling(nullptr));
    // A window built without the helper's setup counts as not opaque.
    GLWindow bare(3);
    EXPECT_FALSE(IsWindowOpaqueForCulling(&bare));
}

TEST_F(TavrinTest, OnlyNonArrowCursorsCanBeClaimed)
{
    // Kind 0 is the arrow, so its claim is ignored; kind 5 without a claim still changes the
    // shape.
    shell.SetCursor(0, true);
    EXPECT_FALSE(shell.cursorClaimed);
    shell.SetCursor(5, false);
    EXPECT_FALSE(shell.cursorClaimed);
    EXPECT_EQ(shell.cursorKind, 5);
    shell.RequestCursor(10);
    EXPECT_TRUE(shell.cursorClaimed);
    EXPECT_EQ(shell.cursorKind, 10);
}

TEST_F(TavrinTest, BeginInputFrameMakesTheCurrentMouseThePreviousOne)
{
    env.mouse.x = 40;
    env.mouse.y = 60;
    env.SetMouse(0.25, -0.5);
    env.mouse.buttons[0] = 1;
    env.mouse.buttons[4] = 1;
    shell.mouseConsumed = true;
    shell.cursorClaimed = true;

    shell.BeginInputFrame();
    EXPECT_FALSE(shell.mouseConsumed);
    EXPECT_FALSE(shell.cursorClaimed);
    EXPECT_EQ(env.mouse.previousX, 40);
    EXPECT_EQ(env.mouse.previousY, 60);
    EXPECT_EQ(env.mouse.previousPosition[0], 0.25);
    EXPECT_EQ(env.mouse.previousButtons[0], 1);
    EXPECT_EQ(env.mouse.previousButtons[4], 1);
    // The anchor depends on leftButtonHeld, not on buttons[0], so it has not moved yet.
    EXPECT_EQ(env.mouse.dragAnchor[0], 0.0);

    shell.leftButtonHeld = true;
    shell.BeginInputFrame();
    EXPECT_EQ(env.mouse.dragAnchor[0], 0.25);
    EXPECT_EQ(env.mouse.dragAnchor[1], -0.5);
}

TEST_F(TavrinTest, WorkAreaHonoursTheTopPanelAndTheStatusBand)
{
    double left = 0, top = 0, right = 0, bottom = 0;
    shell.topPanelShown = false;
    shell.WorkArea(left, top, right, bottom);
    // Each checked edge keeps an 8 px margin, and a pixel is 2/500 NDC vertically, giving 16/500.
    EXPECT_NEAR(top, 1 - 16.0 / 500, 1e-12);
    EXPECT_NEAR(bottom, 2 * 77.0 / 500 - 1, 1e-12);
    shell.topPanelShown = true; // three rows: 118 px
    shell.statusBarHeight = 10; // raised to 44
    shell.WorkArea(left, top, right, bottom);
    // The panel's 118 px plus the margin make 126, and the raised band's 44 plus the margin make
    // 52.
    EXPECT_NEAR(top, 1 - 2 * 126.0 / 500, 1e-12);
    EXPECT_NEAR(bottom, 2 * 52.0 / 500 - 1, 1e-12);
    EXPECT_NEAR(left, 16.0 / 1000 - 1, 1e-12);
}

// The first row takes 50 px and each further one adds 34, so three rows give 50 + 68 = 118; nine
// are treated as six.
TEST(TopPanelHeight, RowsAreClampedToOneToSix)
{
    EXPECT_EQ(TopPanelHeight(0), 50.0);
    EXPECT_EQ(TopPanelHeight(1), 50.0);
    EXPECT_EQ(TopPanelHeight(3), 118.0);
    EXPECT_EQ(TopPanelHeight(9), 220.0);
}

TEST(TavrinLifetime, DestructionUnregistersTheDesktop)
{
    {
        Tavrin shell;
        EXPECT_EQ(CurrentDesktop(), &shell);
    }
    // The destructor must clear the global pointer, or CurrentDesktop would return a dangling one.
    EXPECT_EQ(CurrentDesktop(), nullptr);
}

} // namespace
