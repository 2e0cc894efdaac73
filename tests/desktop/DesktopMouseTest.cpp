// The desktop's mouse pass driven by synthetic mouse frames: move by the title
// bar with the exact drag offset, maximize on drop and restore, live resize,
// title-bar buttons, occlusion, double clicks, and drawing with culling.
#include "support/ToolkitTestEnv.h"

#include "core/GLColor.h"
#include "core/Stopwatch.h"
#include "desktop/Tavrin.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ombrixtest::ToolkitTestEnv;
using EventLog = std::vector<std::string>;

constexpr int W = 1000;
constexpr int H = 500;

// A window that writes the events and draws it gets into a shared log.
class RecordingWindow : public GLWindow {
public:
    RecordingWindow(int64_t windowId, EventLog& log)
        : GLWindow(windowId)
        , m_log(log)
    {
    }
    void Draw(double ox, double oy) override
    {
        char buf[64];
        std::snprintf(buf, sizeof buf, "draw(%.2f,%.2f)", ox, oy);
        Note(buf);
    }
    void EventMouseOver() override
    {
        Note("over");
        GLWindow::EventMouseOver();
    }
    void EventMouseOut() override
    {
        Note("out");
        GLWindow::EventMouseOut();
    }
    void EventMouseClick(int button, double x, double y) override
    {
        Note("click" + std::to_string(button));
        GLWindow::EventMouseClick(button, x, y);
    }
    void EventMouseRelease(int button, double, double) override { Note("release" + std::to_string(button)); }
    void EventMouseDoubleClick(int button) override { Note("double" + std::to_string(button)); }

private:
    void Note(const std::string& what) { m_log.push_back(std::to_string(id) + ":" + what); }
    EventLog& m_log;
};

class DesktopMouseTest : public ::testing::Test {
protected:
    void SetUp() override { shell.topPanelShown = false; }
    void TearDown() override
    {
        for (auto& [id, window] : shell.windows)
            window->Deinit();
    }

    GLWindow* Add(int64_t id, double x1, double y1, double x2, double y2)
    {
        auto window = std::make_unique<RecordingWindow>(id, log);
        window->Init();
        window->x1 = x1;
        window->y1 = y1;
        window->x2 = x2;
        window->y2 = y2;
        return shell.InsertWindow(std::move(window));
    }

    // One mouse event at a pixel position (top-left origin) with the buttons
    // held now; the desktop keeps the previous state itself.
    void Frame(int px, int py, std::initializer_list<int> down = {})
    {
        env.mouse.x = px;
        env.mouse.y = py;
        env.SetMouse(2.0 * px / W - 1, 1 - 2.0 * py / H);
        for (auto& b : env.mouse.buttons)
            b = 0;
        for (int b : down)
            env.mouse.buttons[b] = 1;
        shell.EventMouseClick();
        shell.MouseProcessing();
    }

    // Pixel of an NDC point.
    static int Px(double x) { return int(std::lround((x + 1) * W / 2)); }
    static int Py(double y) { return int(std::lround((1 - y) * H / 2)); }

    ToolkitTestEnv env { W, H };
    Tavrin shell;
    EventLog log;
};

TEST_F(DesktopMouseTest, TitleBarDragMovesByExactlyTheMouseDistance)
{
    GLWindow* back = Add(1, -0.5, 0.5, 0.5, -0.5);
    Add(2, 0.6, 0.9, 0.9, 0.6);
    // In the title band below the top grab band (0.468), above the title's bottom (0.4325).
    Frame(500, 137, { 0 });
    EXPECT_EQ(shell.dragMode, 1);
    EXPECT_EQ(shell.draggedWindowId, 1);
    EXPECT_EQ(shell.drawOrder.front(), 1);
    EXPECT_TRUE(back->focused);

    Frame(550, 162, { 0 });
    EXPECT_TRUE(back->followsDesktopDrag);
    EXPECT_NEAR(shell.dragOffsetX, 0.1, 1e-12);
    EXPECT_NEAR(shell.dragOffsetY, -0.1, 1e-12);
    EXPECT_DOUBLE_EQ(back->x1, -0.5); // the stored rectangle waits for the drop
    EXPECT_FALSE(shell.snapPreviewShown);

    Frame(550, 162);
    EXPECT_EQ(shell.dragMode, 0);
    EXPECT_FALSE(back->followsDesktopDrag);
    EXPECT_FALSE(shell.releasePending);
    EXPECT_NEAR(back->x1, -0.4, 1e-12);
    EXPECT_NEAR(back->y1, 0.4, 1e-12);
    EXPECT_NEAR(back->x2, 0.6, 1e-12);
    EXPECT_NEAR(back->y2, -0.6, 1e-12);
    EXPECT_EQ(shell.dragOffsetX, 0.0);
    EXPECT_EQ(std::count(shell.drawOrder.begin(), shell.drawOrder.end(), 1), 1);
}

TEST_F(DesktopMouseTest, DropOnTopEdgeMaximizesAndRestoreReturnsToTheDrop)
{
    GLWindow* w = Add(1, -0.3, 0.6, 0.3, -0.2);
    Frame(500, 112, { 0 }); // y 0.552: title band
    ASSERT_EQ(shell.dragMode, 1);
    Frame(500, 22, { 0 }); // up by 0.36: the top edge lands 0.008 below the work area's top
    EXPECT_TRUE(shell.snapPreviewShown);
    double left, top, right, bottom;
    shell.WorkArea(left, top, right, bottom);
    EXPECT_DOUBLE_EQ(shell.snapPreviewX1, left);
    EXPECT_DOUBLE_EQ(shell.snapPreviewY2, bottom);
    Frame(500, 22);
    EXPECT_TRUE(w->maximized);
    EXPECT_FALSE(shell.snapPreviewShown);
    EXPECT_DOUBLE_EQ(w->x1, left);
    EXPECT_DOUBLE_EQ(w->y1, top);
    EXPECT_DOUBLE_EQ(w->x2, right);
    EXPECT_DOUBLE_EQ(w->y2, bottom);

    // The windowed button restores the rectangle where the window was dropped.
    double bx1, by1, bx2, by2;
    ASSERT_TRUE(w->TitleButtonRect(kTitleButtonWindowed, bx1, by1, bx2, by2));
    const int px = Px((bx1 + bx2) / 2), py = Py((by1 + by2) / 2);
    Frame(px, py, { 0 });
    EXPECT_EQ(shell.dragMode, 0); // a press on a title-bar button never moves
    Frame(px, py);
    EXPECT_FALSE(w->maximized);
    EXPECT_NEAR(w->x1, -0.3, 1e-12);
    EXPECT_NEAR(w->y1, 0.96, 1e-12);
    EXPECT_NEAR(w->x2, 0.3, 1e-12);
    EXPECT_NEAR(w->y2, 0.16, 1e-12);
}

TEST_F(DesktopMouseTest, UntitledWindowMovesByItsTopLeftCornerInsteadOfResizing)
{
    GLWindow* w = Add(1, -0.5, 0.5, 0.5, -0.5);
    w->hasTitleBar = false;
    Frame(250, 125, { 0 }); // exactly the top-left corner
    Frame(300, 150, { 0 });
    EXPECT_EQ(shell.dragMode, 1);
    EXPECT_EQ(shell.edgeFlags, 0);
    Frame(300, 150);
    EXPECT_NEAR(w->x1, -0.4, 1e-12);
    EXPECT_NEAR(w->y1, 0.4, 1e-12);
    EXPECT_NEAR(w->x2 - w->x1, 1.0, 1e-12);
    EXPECT_NEAR(w->y1 - w->y2, 1.0, 1e-12);
}

TEST_F(DesktopMouseTest, EdgePressResizesLiveUntilRelease)
{
    GLWindow* w = Add(1, -0.5, 0.5, 0.5, -0.5);
    Frame(750, 250, { 0 }); // on the right edge
    EXPECT_EQ(shell.dragMode, 2);
    EXPECT_EQ(shell.edgeFlags, 2);
    EXPECT_EQ(shell.cursorKind, 6);
    EXPECT_TRUE(w->focused);
    Frame(800, 250, { 0 });
    EXPECT_NEAR(w->x2, 0.6, 1e-12);
    EXPECT_DOUBLE_EQ(w->x1, -0.5);
    Frame(800, 250);
    EXPECT_EQ(shell.dragMode, 0);
    EXPECT_NEAR(w->x2, 0.6, 1e-12);
    // Off the edge the cursor goes back to the arrow.
    Frame(600, 250);
    EXPECT_EQ(shell.cursorKind, 0);
}

TEST_F(DesktopMouseTest, TitleButtonActsOnlyOnALeftReleaseThatBeganOnIt)
{
    struct Case {
        const char* name;
        // Frames: each a position flag (on the close button or in the body) and the held buttons.
        std::vector<std::pair<bool, std::vector<int>>> frames;
        bool closed;
    } cases[] = {
        { "wheel step", { { true, { 3 } }, { true, {} } }, false },
        { "right click", { { true, { 2 } }, { true, {} } }, false },
        { "left press elsewhere", { { false, { 0 } }, { true, { 0 } }, { true, {} } }, false },
        { "left click", { { true, { 0 } }, { true, {} } }, true },
    };
    int64_t id = 1;
    for (const Case& c : cases) {
        for (auto& [wid, window] : shell.windows)
            window->visible = false;
        GLWindow* w = Add(++id, -0.5, 0.5, 0.5, -0.5);
        double bx1, by1, bx2, by2;
        ASSERT_TRUE(w->TitleButtonRect(kTitleButtonClose, bx1, by1, bx2, by2));
        for (const auto& [onClose, held] : c.frames) {
            const int px = onClose ? Px((bx1 + bx2) / 2) : 500;
            const int py = onClose ? Py((by1 + by2) / 2) : 300;
            env.mouse.x = px;
            env.mouse.y = py;
            env.SetMouse(2.0 * px / W - 1, 1 - 2.0 * py / H);
            for (auto& b : env.mouse.buttons)
                b = 0;
            for (int b : held)
                env.mouse.buttons[b] = 1;
            shell.EventMouseClick();
            shell.MouseProcessing();
        }
        EXPECT_EQ(!w->visible, c.closed) << c.name;
        EXPECT_EQ(!w->active, c.closed) << c.name;
        EXPECT_NE(shell.FindWindow(id), nullptr) << c.name; // closing keeps it registered
    }
}

TEST_F(DesktopMouseTest, OcclusionFollowsTheDrawOrder)
{
    GLWindow* back = Add(1, -0.6, 0.5, 0.2, -0.5);
    GLWindow* front = Add(2, 0.0, 0.5, 0.8, -0.5);
    struct Case {
        const char* name;
        double x;
        bool transform;
        bool backOccluded;
    } cases[] = {
        { "overlap", 0.1, false, true },
        { "back only", -0.3, false, false },
        { "grab band of the front in transform edit", -0.01, true, true },
        { "same point without transform edit", -0.01, false, false },
    };
    for (const Case& c : cases) {
        shell.transformEdit = c.transform;
        env.SetMouse(c.x, 0.0);
        EXPECT_EQ(shell.IsWindowOccludedAtMouse(1), c.backOccluded) << c.name;
        EXPECT_FALSE(shell.IsWindowOccludedAtMouse(2)) << c.name;
    }
    shell.transformEdit = false;
    env.SetMouse(0.1, 0.0);
    EXPECT_FALSE(shell.IsWindowOccludedAtMouse(99));
    front->visible = false;
    EXPECT_FALSE(shell.IsWindowOccludedAtMouse(1));
    front->visible = true;

    // A press in the overlap reaches only the front window.
    log.clear();
    Frame(Px(0.1), Py(0.0), { 0 });
    Frame(Px(0.1), Py(0.0));
    EXPECT_EQ(log, (EventLog { "2:over", "2:click0", "2:release0" }));
    EXPECT_TRUE(front->focused);
    EXPECT_FALSE(back->focused);
}

TEST_F(DesktopMouseTest, TwoQuickPressesAnywhereMakeADoubleClick)
{
    shell.doubleClickTimer = std::make_unique<Stopwatch>();
    Add(1, -0.9, 0.3, -0.1, -0.3);
    Add(2, 0.1, 0.3, 0.9, -0.3);
    Frame(Px(-0.5), Py(0.0), { 0 });
    Frame(Px(-0.5), Py(0.0));
    Frame(Px(0.5), Py(0.0), { 0 });
    EXPECT_EQ(log, (EventLog { "1:over", "1:click0", "1:release0", "1:out", "2:over", "2:double0", "2:click0" }));
    EXPECT_EQ(shell.drawOrder, (std::list<int64_t> { 2, 1 }));
}

TEST_F(DesktopMouseTest, DrawingCullsHiddenWindowsAndDrawsEachIdOnce)
{
    GLWindow* back = Add(1, -0.5, 0.5, 0.0, -0.5);
    GLWindow* front = Add(2, -1.0, 1.0, 1.0, -1.0);
    front->opaque = true;
    log.clear();
    shell.CullAndDrawWindows();
    EXPECT_EQ(log, (EventLog { "2:draw(0.00,0.00)" }));
    EXPECT_EQ(shell.culledIds, (std::vector<int64_t> { 1 }));

    // A translucent front window hides nothing; a duplicate id draws once.
    front->opaque = false;
    front->background->a = 0.9f;
    shell.drawOrder = { 2, 1, 2 };
    log.clear();
    shell.CullAndDrawWindows();
    EXPECT_EQ(log, (EventLog { "1:draw(0.00,0.00)", "2:draw(0.00,0.00)" }));
    EXPECT_TRUE(shell.culledIds.empty());

    // A window being moved is culled at its rectangle plus the drag offset.
    front->opaque = true;
    front->x2 = 0.0; // covers the left half only
    shell.drawOrder = { 2, 1 };
    back->followsDesktopDrag = true;
    shell.dragOffsetX = 0.9;
    log.clear();
    shell.CullAndDrawWindows();
    EXPECT_EQ(log, (EventLog { "1:draw(0.90,0.00)", "2:draw(0.00,0.00)" }));
    back->followsDesktopDrag = false;
    log.clear();
    shell.CullAndDrawWindows();
    EXPECT_EQ(log, (EventLog { "2:draw(0.00,0.00)" }));
}

TEST_F(DesktopMouseTest, OnlyAClaimedCursorOutlivesTheEvent)
{
    // A widget that shows a cursor while it handles the mouse.
    class CursorWidget : public GLChildWindow {
    public:
        void MouseProcessing() override { CurrentDesktop()->SetCursor(kind, claim); }
        int kind { 5 };
        bool claim { false };
    };
    GLWindow* w = Add(1, -0.5, 0.5, 0.5, -0.5);
    auto* widget = static_cast<CursorWidget*>(w->AddChild(1, std::make_unique<CursorWidget>()));
    struct Case {
        bool claim;
        int kindAfter;
    } cases[] = { { true, 5 }, { false, 0 }, { true, 5 } };
    int px = 480;
    for (const auto& c : cases) {
        widget->claim = c.claim;
        Frame(px += 5, 250);
        EXPECT_EQ(shell.cursorKind, c.kindAfter) << c.claim;
        EXPECT_FALSE(shell.cursorClaimed); // cleared for the next event
    }
}

TEST_F(DesktopMouseTest, CtrlMiddleDragPansTheDesktopAndTheWindowSeesNothing)
{
    Add(1, -0.5, 0.5, 0.5, -0.5);
    Frame(500, 250);
    log.clear();
    SDL_SetModState(KMOD_LCTRL);
    Frame(500, 250, { 1 });
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(shell.dragMode, 4);
    EXPECT_EQ(shell.cursorKind, 9);
    Frame(600, 200, { 1 });
    EXPECT_NEAR(shell.panX, 0.2, 1e-12);
    EXPECT_NEAR(shell.panY, 0.2, 1e-12);
    Frame(600, 200);
    EXPECT_EQ(shell.dragMode, 0);
    EXPECT_EQ(shell.cursorKind, 0);
    EXPECT_NEAR(shell.panX, 0.2, 1e-12);
    EXPECT_EQ(log, EventLog {});
}

TEST_F(DesktopMouseTest, GlobalStatusBandGripDragsOnlyInTransformEdit)
{
    const int grip = H - 69; // the band's top edge, pixels from the top
    Frame(300, grip, { 0 });
    Frame(300, grip);
    EXPECT_EQ(shell.dragMode, 0);

    shell.transformEdit = true;
    Frame(300, grip, { 0 });
    ASSERT_EQ(shell.dragMode, 3);
    struct Case {
        int py;
        double height;
    } cases[] = {
        { grip - 100, 169 },
        { 0, 225 },  // 45 % of the 500 px screen
        { H, 44 },   // never below 44 px
    };
    for (const auto& c : cases) {
        Frame(300, c.py, { 0 });
        EXPECT_DOUBLE_EQ(shell.statusBarHeight, c.height) << c.py;
    }
    Frame(300, H);
    EXPECT_EQ(shell.dragMode, 0);
    EXPECT_DOUBLE_EQ(shell.statusBarHeight, 44);
}

} // namespace
