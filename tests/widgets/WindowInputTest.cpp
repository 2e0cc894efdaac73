// Mouse, key and text routing from a window to its widgets: topmost child,
// a hit outside a child's rectangle, the window's resize band, occlusion,
// transform-edit drags of widgets and of the status bar, double clicks and
// the key and character order.
#include "support/ToolkitTestEnv.h"
#include "widgets/FakeDesktop.h"

#include "widgets/GLWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ombrixtest::FakeDesktop;
using ombrixtest::ToolkitTestEnv;

using EventLog = std::vector<std::string>;

// A widget that writes every event it gets into a shared log as "<id>:<event>".
class RecordingWidget : public GLChildWindow {
public:
    explicit RecordingWidget(EventLog& log)
        : m_log(log)
    {
    }

    void EventMouseOver() override
    {
        Note("over");
        GLChildWindow::EventMouseOver();
    }
    void EventMouseOut() override
    {
        Note("out");
        hover = false;
    }
    void EventMouseClick(int button, double, double) override { Note("click" + std::to_string(button)); }
    void EventMouseRelease(int button, double, double) override { Note("release" + std::to_string(button)); }
    void EventMouseDoubleClick(int button) override { Note("double" + std::to_string(button)); }
    void MouseProcessing() override { Note("proc"); }
    bool OnKey(int key, bool, bool, bool) override
    {
        Note("key" + std::to_string(key));
        return key == takesKey;
    }
    bool OnChar(char c) override
    {
        Note(std::string("char") + c);
        return c == takesChar;
    }
    void ForEachChild(std::function<void(GLChildWindow*)> visit) override
    {
        for (GLChildWindow* child : nested)
            visit(child);
    }
    // Accepts this extra rectangle as well, like a panel whose child hangs out.
    bool HitTest(double x, double y) const override
    {
        if (hasExtra && extra[0] <= x && x <= extra[2] && extra[3] <= y && y <= extra[1])
            return true;
        return GLChildWindow::HitTest(x, y);
    }

    int takesKey { -1 };
    char takesChar { 0 };
    bool hasExtra { false };
    double extra[4] { 0, 0, 0, 0 };
    std::vector<GLChildWindow*> nested;

private:
    void Note(const std::string& what) { m_log.push_back(std::to_string(id) + ":" + what); }
    EventLog& m_log;
};

class KeyWindow : public GLWindow {
public:
    using GLWindow::GLWindow;
    bool OnKey(int key, bool, bool, bool) override { return key == takesKey; }
    int takesKey { -1 };
};

class OccludingDesktop : public FakeDesktop {
public:
    bool IsWindowOccludedAtMouse(int64_t) const override { return occluded; }
    bool occluded { false };
};

class WindowInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.Init();
        // No frame, no title bar: the client area is the whole rectangle.
        window.hasFrame = false;
        window.hasTitleBar = false;
        window.movable = false;
        window.x1 = -0.5;
        window.y1 = 0.5;
        window.x2 = 0.5;
        window.y2 = -0.5;
    }
    void TearDown() override { window.Deinit(); }

    // Fractions of the client area (x right, y down).
    RecordingWidget* AddWidget(int childId, double sx1, double sy1, double sx2, double sy2)
    {
        auto w = std::make_unique<RecordingWidget>(log);
        w->sx1 = sx1;
        w->sy1 = sy1;
        w->sx2 = sx2;
        w->sy2 = sy2;
        return static_cast<RecordingWidget*>(window.AddChild(childId, std::move(w)));
    }

    // One mouse event: the position in NDC (the pixel position moves with it),
    // button 0..6 states now and before.
    void Frame(double x, double y, std::initializer_list<int> down = {}, std::initializer_list<int> before = {})
    {
        env.mouse.previousX = env.mouse.x;
        env.mouse.previousY = env.mouse.y;
        env.SetMouse(x, y);
        env.mouse.x = int((x + 1) * 500);
        env.mouse.y = int((1 - y) * 250);
        for (int b = 0; b < 7; ++b)
            env.mouse.buttons[b] = env.mouse.previousButtons[b] = 0;
        for (int b : down)
            env.mouse.buttons[b] = 1;
        for (int b : before)
            env.mouse.previousButtons[b] = 1;
        desk.mouseConsumed = false;
        desk.cursorClaimed = false;
        window.ChildWindowMouseProcessingScaling();
    }

    EventLog Take()
    {
        EventLog out;
        out.swap(log);
        return out;
    }

    ToolkitTestEnv env { 1000, 500 };
    OccludingDesktop desk;
    GLWindow window { 7 };
    EventLog log;
};

TEST_F(WindowInputTest, TopmostChildTakesTheClickAndTheCoveredOneOnlyLeaves)
{
    RecordingWidget* low = AddWidget(1, 0.0, 0.0, 0.6, 0.6);
    AddWidget(2, 0.4, 0.4, 1.0, 1.0);
    low->hover = true;
    // (0.0, 0.0) lies in both: x 0.4..0.6 and y 0.4..0.6 of the client area overlap there.
    Frame(0.0, 0.0, { 0 });
    EXPECT_EQ(Take(), (EventLog { "1:out", "2:over", "2:click0", "2:proc" }));
    EXPECT_TRUE(desk.mouseConsumed);

    // The release goes to the same child; a child off the mouse is processed
    // without taking the event.
    AddWidget(3, 0.0, 0.9, 0.1, 1.0);
    Frame(0.0, 0.0, {}, { 0 });
    EXPECT_EQ(Take(), (EventLog { "2:release0", "2:proc", "3:proc" }));
}

TEST_F(WindowInputTest, HitOutsideOwnRectangleWinsOverHigherSibling)
{
    RecordingWidget* panel = AddWidget(1, 0.0, 0.0, 0.3, 0.3);
    AddWidget(5, 0.5, 0.5, 1.0, 1.0);
    // The low widget claims a spot inside widget 5's rectangle.
    panel->hasExtra = true;
    panel->extra[0] = 0.2;
    panel->extra[1] = -0.2;
    panel->extra[2] = 0.3;
    panel->extra[3] = -0.3;

    std::vector<int> ids { 1, 5 };
    auto lookup = [this](int childId) { return window.FindChild(childId); };
    auto place = [this](GLChildWindow* c) { window.ChildRect(c, c->x1, c->y1, c->x2, c->y2); };
    const auto [topId, top, outside] = FindTopmostChildAt(ids, lookup, place, 0.25, -0.25);
    EXPECT_EQ(topId, 1);
    EXPECT_EQ(top, panel);
    EXPECT_TRUE(outside);
    // Without the overhang, the higher id wins, inside its own rectangle.
    panel->hasExtra = false;
    const auto [plainId, plain, plainOutside] = FindTopmostChildAt(ids, lookup, place, 0.25, -0.25);
    EXPECT_EQ(plainId, 5);
    EXPECT_FALSE(plainOutside);
    EXPECT_EQ(std::get<0>(FindTopmostChildAt(ids, lookup, place, -0.45, -0.45)), -1);
    EXPECT_EQ(std::get<0>(FindTopmostChildAt(ids, {}, place, 0.25, -0.25)), -1);

    panel->hasExtra = true;
    Frame(0.25, -0.25, { 0 });
    EXPECT_EQ(Take(), (EventLog { "1:over", "1:click0", "1:proc" }));
}

TEST_F(WindowInputTest, ResizeBandBlocksWidgetsAndStartsTheDesktopResize)
{
    // The margin is 8 px: 0.016 NDC across, 0.032 NDC up and down on 1000 x 500.
    struct Case {
        const char* name;
        double x, y;
        int flags;
    } cases[] = {
        { "left edge", -0.49, 0.0, 1 },
        { "right edge", 0.51, 0.0, 2 },
        { "bottom edge", 0.0, -0.52, 8 },
        { "top-right corner", 0.5, 0.5, 6 },
        { "bottom-left corner", -0.5, -0.5, 9 },
    };
    for (const Case& c : cases) {
        window.focused = false;
        desk.dragMode = 0;
        RecordingWidget* under = AddWidget(1, 0.0, 0.0, 1.0, 1.0);
        under->hover = true;
        Take();
        Frame(c.x, c.y);
        EXPECT_EQ(Take(), (EventLog { "1:out", "1:proc" })) << c.name;
        EXPECT_EQ(desk.dragMode, 0) << c.name;

        Frame(c.x, c.y, { 0 });
        EXPECT_EQ(Take(), EventLog {}) << c.name;
        EXPECT_EQ(desk.dragMode, 2) << c.name;
        EXPECT_EQ(desk.draggedWindowId, 7) << c.name;
        EXPECT_EQ(desk.edgeFlags, c.flags) << c.name;
        EXPECT_TRUE(window.focused) << c.name;
    }
    // Just inside the band the widget is hit again.
    desk.dragMode = 0;
    Frame(-0.48, 0.0, { 0 });
    EXPECT_EQ(Take(), (EventLog { "1:over", "1:click0", "1:proc" }));
    EXPECT_EQ(desk.dragMode, 0);
}

TEST_F(WindowInputTest, OccludedWindowOnlySendsMouseOut)
{
    RecordingWidget* a = AddWidget(1, 0.0, 0.0, 1.0, 1.0);
    AddWidget(2, 0.0, 0.0, 0.1, 0.1);
    a->hover = true;
    desk.occluded = true;
    Frame(0.0, 0.0, { 0 });
    EXPECT_EQ(Take(), (EventLog { "1:out" }));
    EXPECT_FALSE(desk.mouseConsumed);
}

TEST_F(WindowInputTest, TransformEditMovesAndResizesWidgetsInsideTheClientArea)
{
    desk.transformEdit = true;
    RecordingWidget* w = AddWidget(1, 0.25, 0.25, 0.5, 0.5); // x -0.25..0, y 0.25..0
    // Press on the top-left corner: a move; the widget's own click does not run.
    Frame(-0.25, 0.25, { 0 });
    EXPECT_EQ(window.childEditMode, 1);
    EXPECT_EQ(window.editedChildEdges, int(kEdgeMove));
    EXPECT_EQ(Take(), EventLog {});
    // Drag by (+0.1, -0.1): the fractions move by 0.1 of the client width and height.
    Frame(-0.15, 0.15, { 0 }, { 0 });
    EXPECT_NEAR(w->sx1, 0.35, 1e-12);
    EXPECT_NEAR(w->sx2, 0.60, 1e-12);
    EXPECT_NEAR(w->sy1, 0.35, 1e-12);
    EXPECT_NEAR(w->sy2, 0.60, 1e-12);
    // Far out of the client area it stays inside it.
    Frame(-3.0, 3.0, { 0 }, { 0 });
    EXPECT_NEAR(w->sx1, 0.0, 1e-12);
    EXPECT_NEAR(w->sx2, 0.25, 1e-12);
    EXPECT_NEAR(w->sy1, 0.0, 1e-12);
    Frame(-3.0, 3.0, {}, { 0 });
    EXPECT_EQ(window.childEditMode, 0);

    // Left edge dragged past the right edge stops at the minimum width (48 px).
    w->sx1 = 0.25;
    w->sx2 = 0.5;
    w->sy1 = 0.25;
    w->sy2 = 0.5;
    Frame(-0.25, 0.1, { 0 });
    ASSERT_EQ(window.childEditMode, 1);
    EXPECT_EQ(window.editedChildEdges, int(kEdgeLeft));
    Frame(0.4, 0.1, { 0 }, { 0 });
    EXPECT_NEAR(w->sx2 - w->sx1, 0.096, 1e-9); // 48 px = 0.096 NDC = 0.096 of the 1.0-wide client
    EXPECT_NEAR(w->sx2, 0.5, 1e-12);

    // Leaving transform-edit mode cancels the edit.
    desk.transformEdit = false;
    Frame(0.4, 0.1, { 0 }, { 0 });
    EXPECT_EQ(window.childEditMode, 0);
    EXPECT_EQ(window.editedChildId, -1);
}

TEST_F(WindowInputTest, StatusBarHeightDragStaysWithinLimits)
{
    desk.transformEdit = true;
    window.statusBarShown = true;
    double sx1, st, sx2, sb;
    ASSERT_TRUE(window.StatusBarRect(sx1, st, sx2, sb));
    Frame(0.0, st, { 0 });
    ASSERT_EQ(window.childEditMode, 2);
    EXPECT_TRUE(window.focused);
    struct Case {
        double dyPx; // mouse movement upward in pixels
        double height;
    } cases[] = {
        { 10, 32 },
        { -10, 18 },   // 12 px is below the minimum
        { 1000, 206 }, // 250 px window - 20 px border (no title bar) - 24
    };
    for (const auto& c : cases) {
        Frame(0.0, st + c.dyPx * 2 / 500, { 0 }, { 0 });
        EXPECT_NEAR(window.statusBarHeightPx, c.height, 1e-9) << c.dyPx;
    }
    Frame(0.0, st, {}, { 0 });
    EXPECT_EQ(window.childEditMode, 0);
}

TEST_F(WindowInputTest, DoubleClickReachesTheDeepestWidget)
{
    RecordingWidget* outer = AddWidget(1, 0.0, 0.0, 1.0, 1.0);
    RecordingWidget inner(log), beside(log);
    inner.id = 11;
    inner.x1 = -0.1, inner.y1 = 0.1, inner.x2 = 0.1, inner.y2 = -0.1;
    beside.id = 12;
    beside.x1 = 0.3, beside.y1 = 0.1, beside.x2 = 0.4, beside.y2 = -0.1;
    outer->nested = { &inner, &beside };
    window.ChildRect(outer, outer->x1, outer->y1, outer->x2, outer->y2);

    EXPECT_TRUE(DispatchDoubleClickToDeepestChild(outer, 0, 0.0, 0.0));
    EXPECT_TRUE(DispatchDoubleClickToDeepestChild(outer, 2, -0.3, 0.3));
    EXPECT_FALSE(DispatchDoubleClickToDeepestChild(outer, 0, 0.9, 0.9));
    inner.active = false;
    EXPECT_TRUE(DispatchDoubleClickToDeepestChild(outer, 0, 0.0, 0.0));
    EXPECT_EQ(Take(), (EventLog { "11:double0", "1:double2", "1:double0" }));

    PropagateParentWindowRecursive(outer, nullptr);
    EXPECT_EQ(inner.parent, nullptr);
    PropagateParentWindowRecursive(outer, &window);
    EXPECT_EQ(inner.parent, &window);
    EXPECT_EQ(beside.parent, &window);
    outer->nested.clear();
}

TEST(WindowKeyRouting, WindowFirstThenChildrenInAscendingId)
{
    ToolkitTestEnv env;
    FakeDesktop desk;
    EventLog log;
    KeyWindow window(3);
    window.Init();
    auto add = [&](int childId) {
        auto w = std::make_unique<RecordingWidget>(log);
        return static_cast<RecordingWidget*>(window.AddChild(childId, std::move(w)));
    };
    RecordingWidget* b = add(9);
    RecordingWidget* a = add(4);
    add(12);
    a->takesChar = 'x';
    b->takesKey = 65;
    b->takesChar = 'y';

    window.takesKey = 13;
    EXPECT_TRUE(DispatchKeyToWindow(&window, 13, false, false, false)); // the window's own key
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(DispatchKeyToWindow(&window, 65, false, false, false));
    EXPECT_EQ(log, (EventLog { "4:key65", "9:key65" }));
    log.clear();
    EXPECT_FALSE(DispatchKeyToWindow(&window, 66, false, false, false));
    EXPECT_EQ(log, (EventLog { "4:key66", "9:key66", "12:key66" }));
    log.clear();

    EXPECT_TRUE(DispatchCharToWindow(&window, 'y'));
    EXPECT_EQ(log, (EventLog { "4:chary", "9:chary" }));
    log.clear();
    // An inactive widget is skipped; an inactive or hidden window takes nothing.
    b->active = false;
    EXPECT_FALSE(DispatchCharToWindow(&window, 'y'));
    EXPECT_EQ(log, (EventLog { "4:chary", "12:chary" }));
    log.clear();
    window.visible = false;
    EXPECT_FALSE(DispatchKeyToWindow(&window, 13, false, false, false));
    EXPECT_FALSE(DispatchCharToWindow(&window, 'x'));
    EXPECT_FALSE(DispatchKeyToWindow(nullptr, 13, false, false, false));
    EXPECT_TRUE(log.empty());
    window.Deinit();
}

} // namespace
