// Window move, live resize and snap (Tavrin::MouseProcessing), the desktop's hit
// tests and the main loop's mouse-event hook; relies on the mouse state and GLWindow geometry.
#include "desktop/Tavrin.h"

#include "core/Core.h"
#include "core/MouseState.h"
#include "core/UiZoom.h"
#include "desktop/Snap.h"
#include "widgets/ToolkitEnv.h"

#include <cmath>
#include <vector>

namespace {

MouseState* CoreMouse()
{
    return ToolkitMouse();
}

// Gives 0, 0, the centre of the screen, when there is no mouse state.
void MousePosition(double& x, double& y)
{
    const MouseState* ms = CoreMouse();
    x = ms ? ms->position[0] : 0.0;
    y = ms ? ms->position[1] : 0.0;
}

bool Near(double a, double b, double margin)
{
    return std::fabs(a - b) <= margin;
}

} // namespace

// The order matters: UpdateNdc comes before the two handlers that read the position, and
// EventMouseClick sets the drag mode and press point that MouseProcessing then uses.
void OnShellMouseEvent()
{
    if (!g_core)
        return;
    if (g_core->mouse)
        g_core->mouse->UpdateNdc();
    if (g_core->shell) {
        g_core->shell->EventMouseClick();
        g_core->shell->MouseProcessing();
    }
}

// Takes the rectangle in screen units and may overwrite it with the snapped one, so callers pass
// copies. code tells which kind of snap was found.
bool SnapZoneAt(double& x1, double& y1, double& x2, double& y2, int& code)
{
    int W = 1, H = 1;
    ToolkitScreenSize(W, H);
    tavrinsnap::WorkArea area;
    if (const GLDesktop* desk = CurrentDesktop())
        desk->WorkArea(area.left, area.top, area.right, area.bottom);
    else
        area = tavrinsnap::ComputeWorkArea(W, H, 0.0, 69.0);
    // One pixel threshold becomes a different value on each axis: 24 px on a 1920 x 1080 screen
    // are 0.025 across and about 0.044 up and down.
    const double t = tavrinsnap::SnapThresholdPx(uiZoom);
    return tavrinsnap::SnapToWorkArea(area, 2 * t / W, 2 * t / H, x1, y1, x2, y2, code);
}

bool Tavrin::WindowContainsPoint(const GLWindow* window, double x, double y) const
{
    if (!window || !window->active || !window->visible || window->iconified)
        return false;
    double x1 = window->x1, y1 = window->y1, x2 = window->x2, y2 = window->y2;
    // In transform-edit mode the grab band around a window belongs to it.
    if (transformEdit && window->resizable && !window->maximized) {
        int W = 1, H = 1;
        ToolkitScreenSize(W, H);
        const double m = ClampResizeMarginPx(window->grabMarginPx);
        x1 -= 2 * m / W;
        x2 += 2 * m / W;
        y1 += 2 * m / H;
        y2 -= 2 * m / H;
    }
    return x1 <= x && x <= x2 && y2 <= y && y <= y1;
}

// Walks from the back and tests only windows met after windowId, the ones nearer the front. With
// drawOrder 7, 4, 9 and windowId 4 it passes 9, finds 4 and tests 7 alone. An id that is not
// listed counts as not covered.
bool Tavrin::IsWindowOccludedAtMouse(int64_t windowId) const
{
    double x, y;
    MousePosition(x, y);
    bool met = false;
    for (auto it = drawOrder.rbegin(); it != drawOrder.rend(); ++it) {
        if (*it == windowId) {
            met = true;
            continue;
        }
        if (met && WindowContainsPoint(FindWindow(*it), x, y))
            return true;
    }
    return false;
}

namespace {

// The resize edge of the first window under the mouse. The hover variant
// leaves a titled window's title band to moving.
ResizeEdgeHit ResizeEdgeUnderMouse(const Tavrin& desk, bool hover)
{
    double x, y;
    MousePosition(x, y);
    int W = 1, H = 1;
    ToolkitScreenSize(W, H);
    for (int64_t windowId : desk.drawOrder) {
        const GLWindow* w = desk.FindWindow(windowId);
        if (!w || !w->resizable || !w->active || !w->visible || w->iconified || w->maximized
            || desk.IsWindowOccludedAtMouse(windowId))
            continue;
        const double m = ClampResizeMarginPx(w->grabMarginPx);
        const double mx = 2 * m / W, my = 2 * m / H;
        // Starts one margin below the top edge, so the top edge itself still resizes. Within the
        // band the side edges give way to moving, which HitTestResizeEdge does not do.
        if (hover && w->hasTitleBar) {
            const double ix = w->FrameInsetX();
            if (y <= w->y1 - my && w->x1 + ix / 2 <= x && x <= w->x2 - ix / 2 && y >= w->y1 - w->TitleBarHeight())
                continue;
        }
        const bool nearL = Near(x, w->x1, mx), nearR = Near(x, w->x2, mx);
        const bool nearT = Near(y, w->y1, my), nearB = Near(y, w->y2, my);
        // Leaves out one margin at both ends, so plain edges and corners do not overlap.
        const bool alongY = w->y2 + my <= y && y <= w->y1 - my;
        const bool alongX = w->x1 + mx <= x && x <= w->x2 - mx;
        // The code is a sum of edges: 1 left, 2 right, 4 top, 8 bottom. The top-right corner is 2
        // + 4 = 6. A point that IsOnTopLeftCorner claims gets no code from the left and top edges,
        // which leaves that corner free as a move handle.
        int code = 0;
        if (nearL && nearT && !w->IsOnTopLeftCorner(W, H, x, y))
            code = 5;
        else if (nearR && nearT)
            code = 6;
        else if (nearL && nearB)
            code = 9;
        else if (nearR && nearB)
            code = 10;
        else if (nearL && alongY)
            code = 1;
        else if (nearR && alongY)
            code = 2;
        else if (nearT && alongX)
            code = 4;
        else if (nearB && alongX)
            code = 8;
        if (code != 0)
            return { true, windowId, code };
    }
    return {};
}

} // namespace

// The variant for presses, without the exception for title bands; Tavrin::MouseProcessing uses the
// hover variant.
ResizeEdgeHit Tavrin::HitTestResizeEdge() const
{
    return ResizeEdgeUnderMouse(*this, false);
}

void Tavrin::SendMouseOut(int64_t windowId)
{
    if (GLWindow* w = FindWindow(windowId))
        w->EventMouseOut();
}

// Must read dragMode and draggedWindowId before clearing them, to find the window that followed
// the mouse. The drag offset and the snap preview are left to the caller.
void Tavrin::ResetDrag()
{
    if (dragMode == 1)
        if (GLWindow* w = FindWindow(draggedWindowId))
            w->followsDesktopDrag = false;
    dragMode = 0;
    draggedWindowId = 0;
    edgeFlags = 0;
}

// Carries out the move or resize that dragMode names, then handles the release and the cursor.
// With no move or resize running it looks for an edge or handle under the mouse and may start one
// itself.
void Tavrin::MouseProcessing()
{
    MouseState* ms = CoreMouse();
    double x, y;
    MousePosition(x, y);
    const bool held = ms && ms->buttons[0] != 0;
    int W = 1, H = 1;
    ToolkitScreenSize(W, H);

    cursorSetThisCall = false;
    auto showCursor = [this](int kind) {
        cursorSetThisCall = true;
        SetCursor(kind, false);
    };
    // The window's own coordinates do not change during a move. Only the shared offset does, and
    // CullAndDrawWindows adds it for the window flagged here.
    auto followDrag = [this, ms, x, y](GLWindow* w) {
        dragOffsetX = x - (ms ? ms->pressPosition[0] : 0.0);
        dragOffsetY = y - (ms ? ms->pressPosition[1] : 0.0);
        w->followsDesktopDrag = true;
        w->StartFlash();
    };

    // Checked before the resize branch, so the event that brings the release no longer changes the
    // size.
    if (dragMode == 2 && !held)
        ResetDrag();

    if (dragMode == 2) {
        snapPreviewShown = false;
        showCursor(ResizeEdgesToCursorKind(edgeFlags));
        if (GLWindow* w = FindWindow(draggedWindowId)) {
            w->StartFlash();
            // Unlike a move, a resize alters the window right away, so there is nothing left to
            // apply on release.
            w->ResizeByEdges(uint32_t(edgeFlags));
        } else {
            ResetDrag();
        }
    } else if (dragMode == 1) {
        if (GLWindow* w = FindWindow(draggedWindowId)) {
            followDrag(w);
            // Works on a copy shifted by the offset, because SnapZoneAt may overwrite it; the
            // window itself stays untouched until the drop.
            double rx1 = w->x1 + dragOffsetX, ry1 = w->y1 + dragOffsetY;
            double rx2 = w->x2 + dragOffsetX, ry2 = w->y2 + dragOffsetY;
            int code = 0;
            snapPreviewShown = SnapZoneAt(rx1, ry1, rx2, ry2, code);
            if (snapPreviewShown) {
                snapPreviewX1 = rx1;
                snapPreviewY1 = ry1;
                snapPreviewX2 = rx2;
                snapPreviewY2 = ry2;
            }
        } else {
            // The window vanished in mid-move. ResetDrag does not clear the offset, so that is
            // done here.
            ResetDrag();
            dragOffsetX = dragOffsetY = 0.0;
            snapPreviewShown = false;
        }
    } else {
        snapPreviewShown = false;
        const ResizeEdgeHit hit = ResizeEdgeUnderMouse(*this, true);
        if (hit.found) {
            showCursor(ResizeEdgesToCursorKind(hit.edges));
            // Takes a press that began elsewhere and was then dragged onto an edge; a press right
            // on the edge was already handled in EventMouseClick.
            if (held) {
                draggedWindowId = hit.windowId;
                dragMode = 2;
                edgeFlags = hit.edges;
                if (GLWindow* w = FindWindow(hit.windowId)) {
                    ActivateWindow(hit.windowId, false, false, false);
                    w->focused = true;
                    w->ResizeByEdges(uint32_t(hit.edges));
                }
            }
        } else if (held) {
            // A press that began on the background and is dragged onto a move handle.
            for (int64_t windowId : std::vector<int64_t>(drawOrder.begin(), drawOrder.end())) {
                GLWindow* w = FindWindow(windowId);
                if (!w || !w->active || !w->visible || w->iconified || w->maximized
                    || IsWindowOccludedAtMouse(windowId))
                    continue;
                bool onHandle;
                // A movable window with a title bar is held by that bar, less half the frame
                // inset; any other is held by its top-left corner.
                if (w->movable && w->hasTitleBar) {
                    const double ix = w->FrameInsetX(), iy = w->FrameInsetY();
                    onHandle = w->x1 + ix / 2 <= x && x <= w->x2 - ix / 2 && w->y1 - w->TitleBarHeight() <= y
                        && y <= w->y1 - iy / 2;
                } else {
                    onHandle = w->IsOnTopLeftCorner(W, H, x, y);
                }
                if (!onHandle)
                    continue;
                draggedWindowId = windowId;
                dragMode = 1;
                edgeFlags = 0;
                // The offset counts from where the press began, not from where the handle was
                // reached: pressed at x = -0.2 and now at 0.1, the window starts out shifted by
                // 0.3.
                followDrag(w);
                break;
            }
        }
    }

    // releasePending limits this to one run per press; later events with the button up skip it.
    if (!held && releasePending) {
        if (dragMode == 1) {
            if (GLWindow* w = FindWindow(draggedWindowId)) {
                double rx1 = w->x1 + dragOffsetX, ry1 = w->y1 + dragOffsetY;
                double rx2 = w->x2 + dragOffsetX, ry2 = w->y2 + dragOffsetY;
                // Kept apart because SnapZoneAt may change rx1 to ry2, and the maximize case needs
                // the spot where the window was let go.
                const double dropX1 = rx1, dropY1 = ry1, dropX2 = rx2, dropY2 = ry2;
                int code = 0;
                const bool snapped = SnapZoneAt(rx1, ry1, rx2, ry2, code);
                w->followsDesktopDrag = false;
                if (snapped && code == tavrinsnap::SnapMaximize) {
                    // Restoring later brings the window back to where it was dropped.
                    w->x1 = dropX1;
                    w->y1 = dropY1;
                    w->x2 = dropX2;
                    w->y2 = dropY2;
                    w->Maximize();
                    // Written after Maximize, so these values stand whatever it stored as the
                    // place to restore to.
                    w->restoreX1 = dropX1;
                    w->restoreY1 = dropY1;
                    w->restoreX2 = dropX2;
                    w->restoreY2 = dropY2;
                    w->hasRestoreRect = true;
                } else {
                    // The offset now becomes part of the coordinates: x1 = -0.4 with an offset of
                    // 0.3 turns into -0.1. That is why the follow flag and the offset are cleared,
                    // or the shift would count twice.
                    w->x1 = rx1;
                    w->y1 = ry1;
                    w->x2 = rx2;
                    w->y2 = ry2;
                }
            }
            dragOffsetX = dragOffsetY = 0.0;
            snapPreviewShown = false;
            ResetDrag();
        } else if (dragMode == 2) {
            ResetDrag();
        }
        releasePending = false;
    }

    // A resize cursor chosen by the previous pass goes back to the arrow once
    // nothing asks for it any more.
    if (!cursorSetThisCall && cursorSetLastCall)
        SetCursor(0, false);
    // Read in the next event, by cursorCheck in EventMouseClick and by the test above, so a cursor
    // set now lasts at least until then.
    cursorSetLastCall = cursorSetThisCall;
}
