// Mouse, key and character routing from a GLWindow to its widgets, including the
// window's resize band and transform-edit drags; relies on the mouse state and GLDesktop.
#include "widgets/GLWindow.h"

#include "core/Core.h"
#include "core/MouseState.h"
#include "core/UiZoom.h"
#include "widgets/GLDesktop.h"
#include "widgets/ResizeCursor.h"
#include "widgets/ToolkitEnv.h"

#include <algorithm>
#include <cmath>

namespace {

// Mouse state of the current desktop pass; all false/zero without a core.
struct MouseFrame {
    // Pointer position in the same coordinates as the window rectangles, where y grows upwards and
    // y1 is the top.
    double x { 0 };
    double y { 0 };
    bool moved { false };
    bool down[7] {};
    // Button states of the previous pass; Pressed and Released compare them with down, so each is
    // true only in the pass where the state changes.
    bool before[7] {};

    bool Pressed(int b) const { return down[b] && !before[b]; }
    bool Released(int b) const { return !down[b] && before[b]; }
    bool Held(int b) const { return down[b]; }
};

// Copies the state by value, so a handler that runs during the pass cannot change what later steps
// see. Movement is judged from the x/y pair, not from position.
MouseFrame ReadMouse()
{
    MouseFrame f;
    const MouseState* ms = ToolkitMouse();
    if (!ms)
        return f;
    f.x = ms->position[0];
    f.y = ms->position[1];
    f.moved = ms->x != ms->previousX || ms->y != ms->previousY;
    for (int b = 0; b < 7; ++b) {
        f.down[b] = ms->buttons[b] != 0;
        f.before[b] = ms->previousButtons[b] != 0;
    }
    return f;
}

// Snapshot of the ids for loops that call handlers: iterating children directly would break if a
// handler added or removed a widget. Callers look each id up again before using it.
std::vector<int> ChildIds(const GLWindow& w)
{
    std::vector<int> ids;
    ids.reserve(w.children.size());
    for (const auto& [childId, child] : w.children)
        ids.push_back(childId);
    return ids;
}

double Clamp01(double v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

} // namespace

// Walks the ids from last to first, so the last id counts as topmost. The first hit is only
// remembered, because a widget further down that is hit outside its own rectangle still wins. With
// ids 1, 2, 3 and hits on 3 and 1, the result is 3, unless 1 is hit outside its rectangle: then it
// is 1 with true.
std::tuple<int, GLChildWindow*, bool> FindTopmostChildAt(const std::vector<int>& ids,
    const std::function<GLChildWindow*(int)>& lookup, const std::function<void(GLChildWindow*)>& visitor,
    double x, double y)
{
    if (!lookup)
        return { -1, nullptr, false };
    int foundId = -1;
    GLChildWindow* found = nullptr;
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        GLChildWindow* child = lookup(*it);
        if (!child || !child->visible || !child->active)
            continue;
        // Runs before the hit test so that the visitor can bring the widget's rectangle up to date
        // first.
        if (visitor)
            visitor(child);
        if (!child->HitTest(x, y))
            continue;
        // A hit area that reaches beyond the widget's own rectangle (a panel's
        // overhanging child) takes the point whatever lies above it.
        if (!child->ScreenRectContains(x, y))
            return { *it, child, true };
        if (!found) {
            foundId = *it;
            found = child;
        }
    }
    return { foundId, found, false };
}

// Goes down through the last matching child at each level and fires on the way back only if no
// descendant took the click, so one widget at most gets the event. A child is reached only when
// the point also lies inside all its ancestors' rectangles.
bool DispatchDoubleClickToDeepestChild(GLChildWindow* child, int button, double x, double y)
{
    if (!child || !child->active || !child->visible)
        return false;
    if (!(child->x1 <= x && x <= child->x2 && child->y2 <= y && y <= child->y1))
        return false;
    // Collected first because ForEachChild offers no reverse order, and later children must be
    // tried first.
    std::vector<GLChildWindow*> kids;
    child->ForEachChild([&](GLChildWindow* c) {
        if (c)
            kids.push_back(c);
    });
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (DispatchDoubleClickToDeepestChild(*it, button, x, y))
            return true;
    child->EventMouseDoubleClick(button);
    return true;
}

// The window's own OnKey goes first and can keep a key from the widgets; after that the first
// widget to return true ends the search. Hidden or inactive windows take nothing.
bool DispatchKeyToWindow(GLWindow* window, int key, bool shift, bool ctrl, bool alt)
{
    if (!window || !window->visible || !window->active)
        return false;
    if (window->OnKey(key, shift, ctrl, alt))
        return true;
    // Looked up again per id: a handler may replace the window's widgets.
    for (int childId : ChildIds(*window))
        if (GLChildWindow* child = window->FindChild(childId))
            if (child->EventKey(key, shift, ctrl, alt))
                return true;
    return false;
}

bool DispatchCharToWindow(GLWindow* window, char c)
{
    if (!window || !window->visible || !window->active)
        return false;
    for (int childId : ChildIds(*window))
        if (GLChildWindow* child = window->FindChild(childId))
            if (child->EventChar(c))
                return true;
    return false;
}

// Sets the window on the whole subtree, because nested widgets find their window through their own
// parent pointer.
void PropagateParentWindowRecursive(GLChildWindow* child, GLWindow* window)
{
    if (!child)
        return;
    child->parent = window;
    child->ForEachChild([window](GLChildWindow* grandchild) { PropagateParentWindowRecursive(grandchild, window); });
}

// Works in stages, and a stage that takes the mouse returns before the next: occlusion, the
// window's own edges and corner, a running widget or status bar drag, the start of a status bar
// drag, and last the routing to the widgets. Without a desktop, edge grabs and transform editing
// are off and consuming does nothing.
void GLWindow::ChildWindowMouseProcessingScaling()
{
    GLDesktop* desk = CurrentDesktop();
    const MouseFrame mouse = ReadMouse();
    const double x = mouse.x, y = mouse.y;
    int W = 1, H = 1;
    ToolkitScreenSize(W, H);
    const double m = ClampResizeMarginPx(grabMarginPx);
    // The screen spans 2 NDC units, so m pixels are 2 * m / W: 8 pixels on an 800 pixel wide
    // screen give 0.02.
    const double mx = 2 * m / W, my = 2 * m / H;
    const bool transform = desk && desk->transformEdit;
    auto consume = [desk] {
        if (desk)
            desk->mouseConsumed = true;
    };
    auto requestCursor = [desk](int kind) {
        if (desk)
            desk->RequestCursor(kind);
    };
    auto outHovered = [this] {
        for (int childId : ChildIds(*this))
            if (GLChildWindow* child = FindChild(childId); child && child->hover)
                child->EventMouseOut();
    };
    // Evaluated at each call rather than once, since a handler may change the window order between
    // two events of the same pass.
    auto occluded = [desk, this] { return desk && desk->IsWindowOccludedAtMouse(id); };

    if (occluded()) {
        // The early return skips the loop that normally ends hovering, so it has to be ended here.
        outHovered();
        return;
    }

    // The top-left corner of a movable window without a title bar is kept out of the resize band
    // below.
    const bool corner = movable && !hasTitleBar && !iconified && !maximized && std::fabs(x - x1) <= mx
        && std::fabs(y - y1) <= my;

    bool onEdge = false;
    if (resizable && !iconified && !maximized) {
        // The side bands run past the top and bottom by my, while the horizontal bands stop mx
        // short of the sides, so corners belong to the side bands.
        const bool vertical = ((x1 - mx <= x && x <= x1 + mx) || (x2 - mx <= x && x <= x2 + mx))
            && (y2 - my <= y && y <= y1 + my);
        const bool horizontal = ((y1 - my <= y && y <= y1 + my) || (y2 - my <= y && y <= y2 + my))
            && (x1 + mx <= x && x <= x2 - mx);
        onEdge = (vertical || horizontal) && !corner;
    }
    // A drag mode other than 0 means a drag is already running, which a new press must not
    // replace.
    if (onEdge && mouse.Pressed(0) && desk && desk->dragMode == 0) {
        int flags = 0;
        // Each edge is tested on its own, so a corner sets two bits: bottom right gives 2 | 8 =
        // 10, which maps to cursor kind 4.
        if (std::fabs(x - x1) <= mx)
            flags |= 1;
        if (std::fabs(x - x2) <= mx)
            flags |= 2;
        if (std::fabs(y - y1) <= my)
            flags |= 4;
        if (std::fabs(y - y2) <= my)
            flags |= 8;
        if (flags != 0) {
            // Only hands the resize to the desktop by mode, window id and edges; the window's
            // rectangle is not changed here.
            desk->dragMode = 2;
            desk->draggedWindowId = id;
            desk->edgeFlags = flags;
            desk->SetCursor(ResizeEdgesToCursorKind(flags), false);
            focused = true;
            StartFlash();
            return;
        }
    }

    if (corner) {
        outHovered();
        requestCursor(9);
        return;
    }

    // Leaving transform edit in mid-drag drops the drag state but keeps the size reached so far.
    if (!transform) {
        if (childEditMode == 1) {
            childEditMode = 0;
            editedChildId = -1;
            editedChildEdges = 0;
        } else if (childEditMode == 2) {
            editStartStatusHeight = 0;
            childEditMode = 0;
        }
    }

    auto endChildEdit = [this] {
        childEditMode = 0;
        editedChildId = -1;
        editedChildEdges = 0;
    };

    if (transform && childEditMode == 1) {
        if (mouse.Held(0)) {
            requestCursor(GLChildWindow::CursorShapeForEdges(uint32_t(editedChildEdges)));
            if (editedChildId >= 0 && editedChildEdges != 0) {
                // Looked up in each pass, because the widget may be removed, hidden or deactivated
                // while it is dragged; the edit then ends.
                GLChildWindow* child = FindChild(editedChildId);
                if (!child || !child->visible || !child->active) {
                    endChildEdit();
                } else {
                    double cx1, cy1, cx2, cy2;
                    ClientRect(cx1, cy1, cx2, cy2);
                    // Minimum sizes go from pixels to NDC, with 0.002 as the least, so a widget
                    // without a minimum cannot collapse to nothing.
                    const double mw = std::max(2 * child->minWidthPx / W, 0.002);
                    const double mh = std::max(2 * child->minHeightPx / H, 0.002);
                    // Every pass starts again from the rectangle at the press and applies the
                    // whole mouse offset, so rounding and clamping do not add up over the drag.
                    const double sx1 = editStartX1, sy1 = editStartY1, sx2 = editStartX2, sy2 = editStartY2;
                    double nx1 = sx1, ny1 = sy1, nx2 = sx2, ny2 = sy2;
                    if (editedChildEdges == int(kEdgeMove)) {
                        const double w = std::max(sx2 - sx1, mw);
                        const double h = std::max(sy1 - sy2, mh);
                        // A widget wider than the client area is pinned to its left edge.
                        nx1 = cx2 - w <= cx1 ? cx1 : std::clamp(sx1 + (x - editStartMouseX), cx1, cx2 - w);
                        nx2 = nx1 + w;
                        // The top stays between cy2 + h and cy1. With a client area from 0.8 down
                        // to -0.8 and h = 0.4, that is -0.4 to 0.8; a widget taller than the area
                        // is pinned to the top.
                        ny1 = std::min(cy1, std::max(cy2 + h, sy1 + (y - editStartMouseY)));
                        ny2 = ny1 - h;
                    } else {
                        // A grabbed edge follows the mouse up to the client border and stops at
                        // the minimum size from the opposite edge. Left comes before right and top
                        // before bottom, because the second of each pair is limited by the first
                        // one's new value.
                        if (editedChildEdges & kEdgeLeft)
                            nx1 = std::min(sx2 - mw, std::max(cx1, x));
                        if (editedChildEdges & kEdgeRight)
                            nx2 = std::min(cx2, std::max(nx1 + mw, x));
                        if (editedChildEdges & kEdgeTop)
                            ny1 = std::min(cy1, std::max(sy2 + mh, y));
                        if (editedChildEdges & kEdgeBottom)
                            ny2 = std::min(ny1 - mh, std::max(cy2, y));
                    }
                    // Back to fractions of the client area, with sy counted downwards from the
                    // top: ny1 = 0.4 in an area from 0.8 to -0.8 gives sy1 = 0.25. The 1e-9
                    // prevents a division by zero.
                    const double cw = std::max(cx2 - cx1, 1e-9), ch = std::max(cy1 - cy2, 1e-9);
                    child->sx1 = Clamp01((nx1 - cx1) / cw);
                    child->sx2 = Clamp01((nx2 - cx1) / cw);
                    child->sy1 = Clamp01((cy1 - ny1) / ch);
                    child->sy2 = Clamp01((cy1 - ny2) / ch);
                }
            }
            consume();
            return;
        }
        // No return here: after the edit ends, the pass goes on to the normal routing.
        if (mouse.Released(0)) {
            endChildEdit();
            consume();
        }
    }

    double sbx1, sbt, sbx2, sbb;
    // StatusBarRect must come first, since the four values are read only when it returns true. The
    // point must also lie inside the bar, so the grab band reaches only downwards from its top
    // edge.
    const bool onStatusTop = StatusBarRect(sbx1, sbt, sbx2, sbb) && sbx1 <= x && x <= sbx2 && sbb <= y
        && y <= sbt && std::fabs(y - sbt) <= 2 * m / H;

    if (childEditMode == 2) {
        if (mouse.Held(0)) {
            requestCursor(7);
            // Moving up makes the bar taller. NDC turns into pixels by H / 2, so 0.1 on an 800
            // pixel high screen adds 40.
            const double newPx = editStartStatusHeight + (y - editStartMouseY) * H / 2;
            if (newPx < 18) {
                statusBarHeightPx = 18;
            } else {
                const double windowPx = std::fabs(y1 - y2) * H / 2;
                const double titlePx = hasTitleBar ? TitleBarHeight() * H / 2 : ScaleUiValue(borderPx, 1, 256);
                // Leaves at least 24 pixels between title and status bar, but never goes below 18:
                // a 300 pixel window with a 30 pixel title allows 246.
                statusBarHeightPx = std::min(newPx, std::max(windowPx - titlePx - 24, 18.0));
            }
            consume();
            return;
        }
        if (mouse.Released(0)) {
            editStartStatusHeight = 0;
            childEditMode = 0;
            consume();
        }
    }

    // Tested before the widgets, so one that overlaps the bar's top edge does not get this press.
    if (mouse.Pressed(0) && transform && onStatusTop) {
        focused = true;
        childEditMode = 2;
        editStartMouseX = x;
        editStartMouseY = y;
        editStartStatusHeight = statusBarHeightPx;
        requestCursor(7);
        consume();
        return;
    }

    const std::vector<int> ids = ChildIds(*this);
    auto lookup = [this](int childId) { return FindChild(childId); };
    // Recomputes the widget's rectangle from the current window, so the hit tests do not use last
    // pass's position.
    auto place = [this](GLChildWindow* child) { ChildRect(child, child->x1, child->y1, child->x2, child->y2); };
    const auto [topId, topChild, topOutside] = FindTopmostChildAt(ids, lookup, place, x, y);
    (void)topOutside;
    uint32_t topFlags = 0;
    // Claims the cursor and the mouse even without a press, as soon as the pointer is on the
    // topmost widget's frame.
    if (!onEdge && transform && topChild) {
        topFlags = topChild->EdgeFlagsAt(topChild->x1, topChild->y1, topChild->x2, topChild->y2, x, y);
        if (topFlags != 0) {
            requestCursor(GLChildWindow::CursorShapeForEdges(topFlags));
            consume();
        }
    }
    if (topFlags == 0 && transform && onStatusTop) {
        requestCursor(7);
        consume();
    }

    bool someHit = false;
    for (int childId : ids) {
        // Looked up again per id: an event handler may replace widgets.
        GLChildWindow* child = FindChild(childId);
        if (!child)
            continue;
        ChildRect(child, child->x1, child->y1, child->x2, child->y2);
        // On the window's resize edge no widget counts as hit, so hovering ends and no clicks are
        // delivered.
        const bool hit = onEdge ? false : child->HitTest(x, y);
        // A covered widget gets neither clicks nor MouseProcessing in this pass; one that is not
        // hit still gets MouseProcessing.
        const bool covered = topId >= 0 && hit && childId != topId;
        const uint32_t edges
            = transform && hit ? child->EdgeFlagsAt(child->x1, child->y1, child->x2, child->y2, x, y) : 0;
        if (!child->active || !child->visible)
            continue;
        // While the desktop reports the left button held, hovering is kept, so a drag that leaves
        // the widget does not end it.
        if (!(desk && desk->leftButtonHeld) && child->hover && (!hit || covered))
            child->EventMouseOut();
        if (hit && !covered) {
            someHit = true;
            if (edges != 0 && mouse.Pressed(0)) {
                childEditMode = 1;
                editedChildId = childId;
                editedChildEdges = int(edges);
                editStartMouseX = x;
                editStartMouseY = y;
                // The rectangle and mouse position at the press are the fixed base from which the
                // drag branch above computes each later pass.
                editStartX1 = child->x1;
                editStartY1 = child->y1;
                editStartX2 = child->x2;
                editStartY2 = child->y2;
                // The base click only (focus, raise, timing): the widget's own
                // click behaviour must not run when its frame is grabbed.
                child->GLChildWindow::EventMouseClick(0, x, y);
                consume();
                return;
            }
            if (mouse.moved && !occluded())
                child->EventMouseOver();
            // Presses go out before releases. The widget is looked up for each button, as the
            // handler of one may remove it before the next.
            for (int b = 0; b < 7; ++b)
                if (mouse.Pressed(b) && !occluded())
                    if (GLChildWindow* c = FindChild(childId))
                        c->EventMouseClick(b, x, y);
            for (int b = 0; b < 7; ++b)
                if (mouse.Released(b) && !occluded())
                    if (GLChildWindow* c = FindChild(childId))
                        c->EventMouseRelease(b, x, y);
            if (edges == 0 || childEditMode == 1) {
                if (GLChildWindow* c = FindChild(childId))
                    c->MouseProcessing();
            }
            consume();
        } else if (!hit) {
            child->MouseProcessing();
        }
    }

    // Goes back to the arrow only over a widget, and only if neither an edit nor a widget has
    // chosen a cursor in this pass.
    if (someHit && childEditMode != 1 && topFlags == 0 && desk && !desk->cursorClaimed)
        desk->SetCursor(0, false);
}
