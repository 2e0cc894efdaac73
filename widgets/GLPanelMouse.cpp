// The panel's mouse handling: routing to the topmost child, raising a clicked
// child, and the transform-edit drags that move and resize the panel inside
// its window and each child inside the panel.
#include "widgets/GLPanel.h"

#include "core/MouseState.h"
#include "widgets/GLDesktop.h"
#include "widgets/GLWindow.h"
#include "widgets/ToolkitEnv.h"
#include "widgets/WidgetDraw.h"

#include <algorithm>
#include <cmath>

// Turns the mouse state into widget events and into changes of the fractions that place widgets.
// MouseProcessing first serves a running drag, then sends hover, clicks and releases to the
// topmost child under the mouse, and last lets the children process the mouse themselves.
// BeginDrag records the grab, and later passes work out new fractions from that record with
// MoveFractions or ResizeFractions, so the drag fields must hold still until the drag ends. Screen
// y grows upward but fractions grow downward, which is why vertical differences are subtracted the
// other way round.
FractionRect MoveFractions(const FractionRect& start, double dx, double dy, double minW, double minH)
{
    const double w = std::max(start.sx2 - start.sx1, minW);
    const double h = std::max(start.sy2 - start.sy1, minH);
    FractionRect out;
    // The start is limited, not the end, so the size survives at the border: 0.6..0.9 moved by 0.3
    // has w = 0.3, its start stops at 0.7 and its end lands on 1.0.
    out.sx1 = std::clamp(start.sx1 + dx, 0.0, std::max(1.0 - w, 0.0));
    out.sy1 = std::clamp(start.sy1 + dy, 0.0, std::max(1.0 - h, 0.0));
    out.sx2 = out.sx1 + w;
    out.sy2 = out.sy1 + h;
    return out;
}

FractionRect ResizeFractions(const FractionRect& start, uint32_t edges, double left, double right, double top,
    double bottom, double minW, double minH)
{
    FractionRect out = start;
    // A moving edge stops the minimum size short of the opposite one: with 0.2..0.6, minW 0.1 and
    // a left target of 0.7, the left edge becomes 0.5.
    if (edges & kEdgeLeft)
        out.sx1 = std::min(start.sx2 - minW, left);
    if (edges & kEdgeRight)
        out.sx2 = std::max(out.sx1 + minW, right);
    if (edges & kEdgeTop)
        out.sy1 = std::min(start.sy2 - minH, top);
    if (edges & kEdgeBottom)
        out.sy2 = std::max(out.sy1 + minH, bottom);
    out.sx1 = std::clamp(out.sx1, 0.0, 1.0);
    out.sx2 = std::clamp(out.sx2, 0.0, 1.0);
    out.sy1 = std::clamp(out.sy1, 0.0, 1.0);
    out.sy2 = std::clamp(out.sy2, 0.0, 1.0);
    // Clamping can shrink a rectangle that started too small. For 0..0.05 with minW 0.1, a left
    // drag gives -0.05, clamped to 0, and the right edge then grows to 0.1.
    if (out.sx2 - out.sx1 < minW)
        out.sx2 = std::min(out.sx1 + minW, 1.0);
    if (out.sy2 - out.sy1 < minH)
        out.sy2 = std::min(out.sy1 + minH, 1.0);
    return out;
}

namespace {

void StoreFractions(GLChildWindow& widget, const FractionRect& f)
{
    widget.sx1 = f.sx1;
    widget.sy1 = f.sy1;
    widget.sx2 = f.sx2;
    widget.sy2 = f.sy2;
}

// True just in the pass where the button goes down, because it compares the current state with the
// previous one; a held button gives false.
bool Pressed(const MouseState& mouse, int button)
{
    return mouse.buttons[button] != 0 && mouse.previousButtons[button] == 0;
}

bool Released(const MouseState& mouse, int button)
{
    return mouse.buttons[button] == 0 && mouse.previousButtons[button] != 0;
}

} // namespace

// Keeps the fractions at the grab, so that each step applies the whole mouse distance to them.
// Rounding does not build up, and a widget stopped at a border follows again once the mouse comes
// back.
void GLPanel::BeginDrag(int32_t mode, int32_t childId, uint32_t edges, double x, double y,
    const GLChildWindow& widget)
{
    dragMode = mode;
    dragChildId = childId;
    dragEdges = int32_t(edges);
    dragStartX = x;
    dragStartY = y;
    dragStartSx1 = widget.sx1;
    dragStartSy1 = widget.sy1;
    dragStartSx2 = widget.sx2;
    dragStartSy2 = widget.sy2;
}

// Ends mode 1 only, but clears the child id and edges in every mode. With edges at 0 a panel drag
// would still hold the mouse without moving anything.
void GLPanel::ResetChildDrag()
{
    if (dragMode == 1)
        dragMode = 0;
    dragChildId = -1;
    dragEdges = 0;
}

// Leaves a child drag's mode and id alone but clears its edges, so callers that want no drag at
// all run both resets.
void GLPanel::ResetPanelDrag()
{
    if (dragMode == 2) {
        dragMode = 0;
        dragChildId = -1;
    } else if (dragMode == 0) {
        dragChildId = -1;
    }
    dragEdges = 0;
}

uint32_t GLPanel::PanelEdgeFlags(const GLChildWindow& widget, double rx1, double ry1, double rx2, double ry2,
    double x, double y) const
{
    return widget.EdgeFlagsWithMarginPx(rx1, ry1, rx2, ry2, x, y, std::max(widget.grabMarginPx, 2.0));
}

void GLPanel::EventMouseOut()
{
    DispatchScope scope(*this);
    hover = false;
    const MouseState* mouse = ToolkitMouse();
    // While the left button is held the drag survives, so a fast mouse may leave the panel without
    // dropping it. Having no mouse state counts as a released button.
    if (!mouse || mouse->buttons[0] == 0) {
        ResetChildDrag();
        ResetPanelDrag();
    }
    // Works on a list of ids and looks each one up again, since a handler may remove children on
    // the way.
    for (int childId : ChildIds()) {
        GLChildWindow* child = FindChild(childId);
        if (child && child->hover)
            child->EventMouseOut();
    }
}

void GLPanel::EventMouseClick(int button, double x, double y)
{
    if (button != 0 || !ScreenRectContains(x, y))
        return;
    std::vector<int> ids(zOrder);
    const auto lookup = [this](int childId) { return FindChild(childId); };
    const auto place = [this](GLChildWindow* child) { PlaceChild(*child); };
    const auto [topId, top, outside] = FindTopmostChildAt(ids, lookup, place, x, y);
    (void)topId;
    (void)outside;
    // Focus goes to the panel only when no child lies under the mouse; the base handler is named
    // explicitly because this override would call itself.
    if (!top)
        GLChildWindow::EventMouseClick(0, x, y);
}

void GLPanel::MouseProcessing()
{
    // The negated comparisons also turn away NaN coordinates, and y1 must be above y2 since y
    // grows upward.
    if (!active || !visible || !(x2 > x1) || !(y1 > y2))
        return;
    const MouseState* mouse = ToolkitMouse();
    if (!mouse)
        return;
    DispatchScope scope(*this);
    GLDesktop* desktop = CurrentDesktop();
    const auto markConsumed = [desktop] {
        if (desktop)
            desktop->mouseConsumed = true;
    };
    const auto requestCursor = [desktop](uint32_t edges) {
        if (desktop)
            desktop->RequestCursor(CursorShapeForEdges(edges));
    };

    // Runs before any hit test, so that children are placed from the current layout's fractions.
    RunAutoLayout();
    const double x = mouse->position[0];
    const double y = mouse->position[1];
    double odx = 0.0;
    double ody = 0.0;
    GetDragOffset(odx, ody);
    const bool self = ScreenRectContains(x, y);
    const bool leftDown = mouse->buttons[0] != 0;
    const bool leftPressed = Pressed(*mouse, 0);
    const bool leftReleased = Released(*mouse, 0);
    const bool wheelPulse = Pressed(*mouse, 3) || Pressed(*mouse, 4);
    const bool transform = desktop && desktop->transformEdit;
    const ScreenPixels screen = CurrentScreenPixels();

    // Leaving transform-edit mode in the middle of a drag ends it here, with the last stored
    // fractions kept.
    if (!transform) {
        ResetPanelDrag();
        ResetChildDrag();
    }

    // The panel itself is being moved or resized inside its window.
    if (dragMode == 2) {
        if (leftDown) {
            requestCursor(uint32_t(dragEdges));
            if (dragEdges != 0 && parent) {
                // The tiny lower bound keeps the divisions below from dividing by zero when the
                // parent has no extent.
                const double pw = std::max(parent->x2 - parent->x1, 1e-9);
                const double ph = std::max(std::fabs(parent->y1 - parent->y2), 1e-9);
                const double dx = (x - dragStartX) / pw;
                const double dy = (dragStartY - y) / ph;
                // Pixels become screen units (the screen spans 2), then a fraction of the parent:
                // 100 px on a 1000 px screen is 0.2, which in a parent 1.0 wide is 0.2.
                const double minW = std::max(2.0 * minWidthPx / screen.width / pw, 0.002);
                const double minH = std::max(2.0 * minHeightPx / screen.height / ph, 0.002);
                const FractionRect start { dragStartSx1, dragStartSy1, dragStartSx2, dragStartSy2 };
                if (dragEdges == int32_t(kEdgeMove))
                    StoreFractions(*this, MoveFractions(start, dx, dy, minW, minH));
                else
                    StoreFractions(*this,
                        ResizeFractions(start, uint32_t(dragEdges), start.sx1 + dx, start.sx2 + dx, start.sy1 + dy,
                            start.sy2 + dy, minW, minH));
            }
            // The drag owns the mouse while the button is down, so the children get no events in
            // this pass.
            markConsumed();
            return;
        }
        // The release may have gone to someone else (the window keeps a
        // widget's edge band for itself); a drag with the button up is over.
        ResetPanelDrag();
        if (leftReleased)
            markConsumed();
    }

    // Tested before the children are, so the panel's own edge wins over a child lying at the same
    // point.
    if (transform && leftPressed && self) {
        double sx1r, sy1r, sx2r, sy2r;
        GetScreenRect(sx1r, sy1r, sx2r, sy2r);
        const uint32_t edges = PanelEdgeFlags(*this, sx1r, sy1r, sx2r, sy2r, x, y);
        if (edges != 0) {
            GLChildWindow::EventMouseClick(0, x, y);
            BeginDrag(2, -1, edges, x, y, *this);
            markConsumed();
            return;
        }
    }

    double cx1, cy1, cx2, cy2;
    ContentRect(cx1, cy1, cx2, cy2);
    // A child is being moved or resized inside the panel.
    if (dragMode == 1) {
        if (leftDown) {
            requestCursor(uint32_t(dragEdges));
            if (dragChildId >= 0 && dragEdges != 0) {
                GLChildWindow* child = FindChild(dragChildId);
                // A child that was removed, hidden or deactivated during its drag ends the drag,
                // yet this pass is still consumed.
                if (!child || !child->visible || !child->active) {
                    ResetChildDrag();
                } else {
                    const double cw = std::max(cx2 - cx1, 1e-9);
                    const double ch = std::max(cy1 - cy2, 1e-9);
                    const double minW = std::max(2.0 * child->minWidthPx / screen.width / cw, 0.002);
                    const double minH = std::max(2.0 * child->minHeightPx / screen.height / ch, 0.002);
                    const FractionRect start { dragStartSx1, dragStartSy1, dragStartSx2, dragStartSy2 };
                    if (dragEdges == int32_t(kEdgeMove)) {
                        // Auto-layout owns the positions; only sizes can be dragged.
                        if (!autoLayout)
                            StoreFractions(*child,
                                MoveFractions(start, (x - dragStartX) / cw, (dragStartY - y) / ch, minW, minH));
                    } else {
                        // The dragged edge goes straight to the mouse position, unlike the panel's
                        // resize, which adds the mouse distance to the starting edge. The vertical
                        // value counts from the top: content from 0.8 down to -0.2 with y at 0.3
                        // gives 0.5.
                        const double mx = std::clamp((x - cx1) / cw, 0.0, 1.0);
                        const double my = std::clamp((cy1 - y) / ch, 0.0, 1.0);
                        StoreFractions(*child, ResizeFractions(start, uint32_t(dragEdges), mx, mx, my, my, minW, minH));
                        // The layout sets the fractions anew on later passes, so the new size is
                        // also kept in pixels: 0.25 of a content width of 1.0 on a 1600 px screen
                        // is 200 px.
                        if (autoLayout && autoLayoutMode == 1)
                            autoLayoutFixedPx[dragChildId] = std::max(
                                { (child->sx2 - child->sx1) * cw * screen.width / 2, child->minWidthPx, 0.0 });
                        else if (autoLayout && autoLayoutMode == 2)
                            autoLayoutFixedPx[dragChildId] = std::max(
                                { (child->sy2 - child->sy1) * ch * screen.height / 2, child->minHeightPx, 0.0 });
                    }
                }
            }
            markConsumed();
            return;
        }
        ResetChildDrag();
        if (leftReleased)
            markConsumed();
    }

    // Dispatch to the children.
    const auto lookup = [this](int childId) { return FindChild(childId); };
    const auto place = [this](GLChildWindow* child) { PlaceChild(*child); };
    // A copy, because handlers called in the loop below may add or remove children and so change
    // zOrder.
    const std::vector<int> order(zOrder);
    const auto [topId, top, outside] = FindTopmostChildAt(order, lookup, place, x, y);
    (void)outside;

    bool edgeCursor = false;
    if (transform && self) {
        double sx1r, sy1r, sx2r, sy2r;
        GetScreenRect(sx1r, sy1r, sx2r, sy2r);
        uint32_t edges = PanelEdgeFlags(*this, sx1r, sy1r, sx2r, sy2r, x, y);
        // The child's stored rectangle lacks the drag offset, so it is added to get the place on
        // screen. The panel's edge goes first, as it does for a press.
        if (edges == 0 && top)
            edges = PanelEdgeFlags(*top, top->x1 + odx, top->y1 + ody, top->x2 + odx, top->y2 + ody, x, y);
        if (edges != 0) {
            requestCursor(edges);
            markConsumed();
            edgeCursor = true;
        }
    }

    const bool moved = mouse->x != mouse->previousX || mouse->y != mouse->previousY;
    GLChildWindow* target = nullptr;
    int clickedId = -1;
    // Goes from top to bottom. The first child hit that is also the topmost one becomes the
    // target; the others lose their hover.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        GLChildWindow* child = FindChild(*it);
        if (!child || !child->active || !child->visible)
            continue;
        PlaceChild(*child);
        const bool hit = child->HitTest(x, y);
        const bool covered = hit && topId >= 0 && *it != topId;
        if (target || !hit || covered) {
            if (child->hover && (!hit || covered || target))
                child->EventMouseOut();
            continue;
        }
        target = child;
        if (moved)
            child->EventMouseOver();
        if (transform && leftPressed) {
            const uint32_t edges
                = PanelEdgeFlags(*child, child->x1 + odx, child->y1 + ody, child->x2 + odx, child->y2 + ody, x, y);
            if (edges != 0) {
                BeginDrag(1, *it, edges, x, y, *child);
                // Calls the base handler directly, so grabbing an edge does not set off the
                // child's own click action. The id is still noted, so the child is raised.
                child->GLChildWindow::EventMouseClick(0, x, y);
                clickedId = *it;
                break;
            }
        }
        // A handler may replace or remove the target; it then gets nothing more.
        const int targetId = *it;
        // Comparing addresses is reliable here because the dispatch scope delays freeing: a
        // replacement child cannot take over the old one's address meanwhile.
        const auto stillThere = [&] { return FindChild(targetId) == child; };
        for (int button = 0; button < 7 && stillThere(); ++button) {
            if (!Pressed(*mouse, button))
                continue;
            child->EventMouseClick(button, x, y);
            if (button == 0)
                clickedId = targetId;
        }
        for (int button = 0; button < 7 && stillThere(); ++button)
            if (Released(*mouse, button))
                child->EventMouseRelease(button, x, y);
    }

    // A clicked child comes to the top, unless auto-layout fixes the order.
    // The id is looked up again: a click handler may have replaced children.
    if (clickedId >= 0 && !autoLayout && FindChild(clickedId)) {
        // Moves the id to the end, which is the top: 1, 2, 3 with 1 clicked becomes 2, 3, 1.
        zOrder.erase(std::remove(zOrder.begin(), zOrder.end(), clickedId), zOrder.end());
        zOrder.push_back(clickedId);
    }

    const std::vector<int> processOrder(zOrder);
    for (int childId : processOrder) {
        // Once consumed, a press, release or wheel step goes no further, while plain movement
        // still reaches the remaining children.
        if (desktop && desktop->mouseConsumed && (leftPressed || leftReleased || wheelPulse))
            break;
        GLChildWindow* child = FindChild(childId);
        if (!child || !child->active || !child->visible)
            continue;
        PlaceChild(*child);
        // Skips children hidden under the topmost one at this point; those the mouse is outside of
        // still run.
        if (child->HitTest(x, y) && topId >= 0 && childId != topId)
            continue;
        child->MouseProcessing();
    }

    // Must follow the loop above: set earlier, it would stop the target's own MouseProcessing from
    // seeing the press.
    if (target)
        markConsumed();
    // Restores the default cursor only if no edge, drag or other widget has asked for one.
    if (self && !edgeCursor && dragMode == 0 && desktop && !desktop->cursorClaimed)
        desktop->SetCursor(0, false);
}
