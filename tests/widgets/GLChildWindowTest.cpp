// Widget base: click timing, focus and raise, hit and edge tests with the
// drag offset, key gating, debug label and the callback helpers.
#include "widgets/FakeDesktop.h"
#include "support/ToolkitTestEnv.h"

#include "widgets/GLChildWindow.h"
#include "widgets/GLWindow.h"

#include "core/InputClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ombrixtest::FakeDesktop;
using ombrixtest::ToolkitTestEnv;

// Records the double clicks and key calls it receives, and what the desktop
// looked like when the double click arrived.
class RecordingWidget : public GLChildWindow {
public:
    // Replaces the base handler without calling it, and copies the focus flag at the moment of the
    // call, because a check after the click would see only the final state.
    void EventMouseDoubleClick(int button) override
    {
        doubleClicks.push_back(button);
        focusedAtDoubleClick = focused;
    }
    // Returning true makes the result of EventKey show whether the call got past the active and
    // visible checks.
    bool OnKey(int, bool, bool, bool) override
    {
        ++keys;
        return true;
    }
    bool OnChar(char) override
    {
        ++chars;
        return true;
    }

    std::vector<int> doubleClicks;
    bool focusedAtDoubleClick { false };
    int keys { 0 };
    int chars { 0 };
};

// A press whose effective time is the handling time less its age. Handled at 100.7 with an age of
// 600 ms, it counts as made at 100.1.
struct Click {
    int button;
    double time;          // when a frame handled it
    uint32_t ageMs { 0 }; // how long before that SDL stamped it
};

// The expected list holds one button number for each double click, in order, so an empty list
// means none was reported.
struct ClickCase {
    const char* name;
    std::vector<Click> clicks;
    std::vector<int> expectedDoubleClicks;
};

// Two presses of the same button pair up when they are at most 0.3 s apart, measured between the
// presses and not between the frames that handle them. Every press becomes the new reference, even
// one that completed a double click, so three quick clicks report two.
TEST(GLChildWindowClicks, DoubleClickTiming)
{
    const ClickCase cases[] = {
        { "same button 0.3 s apart", { { 0, 100.0 }, { 0, 100.3 } }, { 0 } },
        { "same button 0.31 s apart", { { 0, 100.0 }, { 0, 100.31 } }, {} },
        { "different buttons", { { 0, 100.0 }, { 2, 100.1 } }, {} },
        { "later click of another button is the new reference", { { 0, 100.0 }, { 2, 100.1 }, { 2, 100.2 } }, { 2 } },
        { "third click within 0.3 s of the second", { { 1, 100.0 }, { 1, 100.2 }, { 1, 100.45 } }, { 1, 1 } },
        { "single click", { { 0, 100.0 } }, {} },
        { "0.1 s apart, handled 0.7 s apart by slow frames", { { 0, 100.0 }, { 0, 100.7, 600 } }, { 0 } },
        { "0.5 s apart, handled in one frame", { { 0, 100.5, 500 }, { 0, 100.5 } }, {} },
    };
    for (const ClickCase& c : cases) {
        // A fresh widget for each case keeps the last click of one case from pairing with the
        // first click of the next.
        ToolkitTestEnv env;
        RecordingWidget widget;
        for (const Click& click : c.clicks) {
            env.seconds = click.time;
            // The event scope takes the press stamp and the current tick, here always 10000, so
            // only their difference matters. It must stay alive during the click call below, which
            // is why it is a named variable.
            const inputclock::ScopedEvent event(10000 - click.ageMs, 10000);
            widget.EventMouseClick(click.button, 0.0, 0.0);
        }
        EXPECT_EQ(widget.doubleClicks, c.expectedDoubleClicks) << c.name;
    }
}

// A left click clears the focus held elsewhere, takes it for the widget and moves the parent
// window to the front of the draw order.
TEST(GLChildWindowClicks, LeftClickFocusesAndRaisesBeforeTheDoubleClick)
{
    ToolkitTestEnv env;
    FakeDesktop desktop;
    desktop.drawOrder = { 3, 7, 5 };
    GLWindow window(7);
    RecordingWidget widget;
    widget.parent = &window;

    widget.EventMouseClick(0, 0.0, 0.0);
    EXPECT_TRUE(widget.focused);
    EXPECT_EQ(desktop.clearFocusCalls, 1);
    EXPECT_EQ(desktop.drawOrder, (std::list<int64_t> { 7, 3, 5 }));

    // Focus and order are undone so that the second click has to establish both again. The
    // handler's own record then shows that focus was already set when the double click arrived.
    widget.focused = false;
    desktop.drawOrder = { 3, 7, 5 };
    env.seconds += 0.1;
    widget.EventMouseClick(0, 0.0, 0.0);
    ASSERT_EQ(widget.doubleClicks, std::vector<int> { 0 });
    EXPECT_TRUE(widget.focusedAtDoubleClick);
    EXPECT_EQ(desktop.drawOrder.front(), 7);
}

// Suppression stops the side effects of a click but not its timing.
TEST(GLChildWindowClicks, SuppressedInputKeepsFocusAndOrderButRecordsTheClick)
{
    ToolkitTestEnv env;
    FakeDesktop desktop;
    desktop.windowInputSuppressed = true;
    desktop.drawOrder = { 3, 7 };
    GLWindow window(7);
    RecordingWidget widget;
    widget.parent = &window;

    widget.EventMouseClick(0, 0.0, 0.0);
    EXPECT_FALSE(widget.focused);
    EXPECT_EQ(desktop.clearFocusCalls, 0);
    EXPECT_EQ(desktop.drawOrder, (std::list<int64_t> { 3, 7 }));
    // There is no event scope here, so the click is stamped with the current clock.
    EXPECT_DOUBLE_EQ(widget.lastClickTime, env.seconds);

    env.seconds += 0.2;
    // Suppression is still on, yet the second click 0.2 s later pairs with the recorded one.
    widget.EventMouseClick(0, 0.0, 0.0);
    EXPECT_EQ(widget.doubleClicks, std::vector<int> { 0 });
}

// The desktop offset is set for all cases, but it applies only when the window follows the drag.
// The rectangle then moves from x -0.2..0.2, y 0..0.4 to x 0.3..0.7, y -0.25..0.15. The edges
// themselves count as hits.
TEST(GLChildWindowHitTest, EdgesInclusiveAndShiftedByTheDragOffset)
{
    ToolkitTestEnv env;
    FakeDesktop desktop;
    desktop.dragOffsetX = 0.5;
    desktop.dragOffsetY = -0.25;
    GLWindow window(2);
    GLChildWindow widget;
    widget.parent = &window;
    widget.x1 = -0.2;
    widget.y1 = 0.4;
    widget.x2 = 0.2;
    widget.y2 = 0.0;

    struct Case {
        bool follows;
        double x;
        double y;
        bool hit;
    } cases[] = {
        { false, -0.2, 0.4, true }, // top-left corner exactly
        { false, 0.2, 0.0, true }, // bottom-right corner exactly
        { false, 0.2001, 0.2, false },
        { false, 0.0, -0.0001, false },
        { true, 0.0, 0.2, false }, // the unshifted position misses
        { true, 0.5, -0.05, true }, // centre + offset
        { true, 0.7, 0.15, true }, // shifted top-right corner
        { true, 0.7001, 0.15, false },
    };
    for (const Case& c : cases) {
        window.followsDesktopDrag = c.follows;
        EXPECT_EQ(widget.HitTest(c.x, c.y), c.hit) << c.follows << " " << c.x << "," << c.y;
    }
}

TEST(GLChildWindowHitTest, NoOffsetWithoutDesktop)
{
    ToolkitTestEnv env;
    GLWindow window(2);
    window.followsDesktopDrag = true;
    GLChildWindow widget;
    widget.parent = &window;
    widget.x2 = 1.0;
    widget.y2 = -1.0;
    // Starting from 1.0 shows that the call writes zeros and does not merely leave its arguments
    // alone.
    double dx = 1.0;
    double dy = 1.0;
    widget.GetDragOffset(dx, dy);
    EXPECT_EQ(dx, 0.0);
    EXPECT_EQ(dy, 0.0);
}

// The flags are bits: 1 move, 2 left, 4 right, 8 top, 16 bottom. Corners add two of them, so
// top-left is 2 + 8 = 10. On a movable widget the top-left corner gives 1 instead, because moving
// wins over resizing there.
TEST(GLChildWindowEdges, EdgeFlagsAndCursorShapes)
{
    // 1000 x 500 screen: the default 8 px margin is 0.016 wide and 0.032 high in NDC.
    ToolkitTestEnv env(1000, 500);
    struct Case {
        const char* name;
        bool movable;
        bool resizable;
        double zoom;
        double x;
        double y;
        uint32_t flags;
        int cursor;
    } cases[] = {
        { "top-left of a movable, resizable widget moves", true, true, 1.0, -0.5, 0.5, 1, 9 },
        { "top-left of a resizable, fixed widget", false, true, 1.0, -0.5, 0.5, 10, 1 },
        { "top-right corner", true, true, 1.0, 0.5, 0.5, 12, 2 },
        { "bottom-left corner", true, true, 1.0, -0.5, -0.5, 18, 3 },
        { "bottom-right corner", true, true, 1.0, 0.5, -0.5, 20, 4 },
        { "left edge", true, true, 1.0, -0.515, 0.0, 2, 5 },
        { "right edge", true, true, 1.0, 0.51, 0.0, 4, 6 },
        { "top edge", true, true, 1.0, 0.0, 0.53, 8, 7 },
        { "bottom edge", true, true, 1.0, 0.0, -0.52, 16, 8 },
        { "inside", true, true, 1.0, 0.0, 0.0, 0, 0 },
        { "just outside the margin", true, true, 1.0, 0.52, 0.0, 0, 0 },
        { "outside at zoom 1, inside the doubled margin", true, true, 2.0, 0.525, 0.0, 4, 6 },
        { "edge of a widget that cannot be resized", true, false, 1.0, 0.5, 0.0, 0, 0 },
        { "corner of a widget that can only move", true, false, 1.0, -0.5, 0.5, 1, 9 },
    };
    for (const Case& c : cases) {
        // The zoom is set in every pass, so the doubled margin of one case does not carry into the
        // next. At zoom 1 the right margin ends at 0.516; at zoom 2 it ends at 0.532, which takes
        // in x = 0.525.
        SetUiZoom(c.zoom);
        GLChildWindow widget;
        widget.movable = c.movable;
        widget.resizable = c.resizable;
        const uint32_t flags = widget.EdgeFlagsAt(-0.5, 0.5, 0.5, -0.5, c.x, c.y);
        EXPECT_EQ(flags, c.flags) << c.name;
        EXPECT_EQ(GLChildWindow::CursorShapeForEdges(flags), c.cursor) << c.name;
    }
}

// Both flags must be set for delivery. The counters show that the handlers were not even called
// when the result is false.
TEST(GLChildWindowKeys, InactiveOrHiddenWidgetsGetNoKeysOrCharacters)
{
    struct Case {
        bool active;
        bool visible;
        bool delivered;
    } cases[] = { { true, true, true }, { false, true, false }, { true, false, false } };
    for (const Case& c : cases) {
        RecordingWidget widget;
        widget.active = c.active;
        widget.visible = c.visible;
        EXPECT_EQ(widget.EventKey(65, false, false, false), c.delivered);
        EXPECT_EQ(widget.EventChar('a'), c.delivered);
        EXPECT_EQ(widget.keys, c.delivered ? 1 : 0);
        EXPECT_EQ(widget.chars, c.delivered ? 1 : 0);
    }
}

// The label is the parent's id followed by the widget's own, each with a colon; without a parent
// only the widget's id remains. Deinit drops the background colour that Init created.
TEST(GLChildWindowLifecycle, InitBuildsColourAndDebugLabel)
{
    GLWindow window(7);
    window.Init();
    GLChildWindow widget;
    widget.id = 42;
    widget.parent = &window;
    ASSERT_TRUE(widget.Init());
    EXPECT_EQ(widget.debugLabel, "7:42:");
    ASSERT_NE(widget.background, nullptr);
    widget.Deinit();
    EXPECT_EQ(widget.background, nullptr);

    GLChildWindow orphan;
    orphan.id = 5;
    orphan.Init();
    EXPECT_EQ(orphan.debugLabel, "5:");
    orphan.Deinit();
    window.Deinit();
}

// Calling an empty std::function throws std::bad_function_call, so empty entries have to be
// skipped.
TEST(FireCallbacks, InOrderSkippingEmptyEntries)
{
    std::vector<int> calls;
    std::vector<std::function<void()>> callbacks;
    callbacks.push_back([&] { calls.push_back(1); });
    callbacks.push_back(nullptr);
    callbacks.push_back([&] { calls.push_back(2); });
    FireCallbacks(callbacks);
    EXPECT_EQ(calls, (std::vector<int> { 1, 2 }));
}

// Callbacks may change the very list that is being run. Appending can reallocate the vector and
// clearing destroys its entries, so code that walked the live list would read freed memory.
TEST(FireCallbacks, CallbackMayAppendToOrClearItsOwnList)
{
    std::vector<int> calls;
    std::vector<std::function<void()>> callbacks;
    callbacks.push_back([&] {
        calls.push_back(1);
        callbacks.push_back([&] { calls.push_back(99); });
    });
    callbacks.push_back([&] {
        calls.push_back(2);
        callbacks.clear();
    });
    // This entry is already gone from the list when its turn comes, because the second callback
    // cleared it, and it must still run.
    callbacks.push_back([&] { calls.push_back(3); });
    FireCallbacks(callbacks);
    // Exactly the callbacks present at the start run; the list ends as the callbacks left it.
    EXPECT_EQ(calls, (std::vector<int> { 1, 2, 3 }));
    EXPECT_TRUE(callbacks.empty());
}

// The same rule holds for callbacks with an argument: the first clears the list, the empty one is
// skipped, and the last still gets the text. Its added "!" tells the two apart.
TEST(FireTextCallbacks, EveryCallbackGetsTheTextEvenWhenTheListChanges)
{
    std::vector<std::string> seen;
    std::vector<std::function<void(const std::string&)>> callbacks;
    callbacks.push_back([&](const std::string& text) {
        seen.push_back(text);
        callbacks.clear();
    });
    callbacks.push_back({});
    callbacks.push_back([&](const std::string& text) { seen.push_back(text + "!"); });
    FireTextCallbacks(callbacks, "hello");
    EXPECT_EQ(seen, (std::vector<std::string> { "hello", "hello!" }));
}

} // namespace
