// Tavrin::EventMouseClick: one ordered pass of the desktop's mouse handling, from
// the top panel to the window under the mouse; relies on the mouse state and the hit tests.
#include "desktop/Tavrin.h"

#include "core/AppBase.h"
#include "core/CoreSDL.h"
#include "core/Core.h"
#include "core/InputClock.h"
#include "core/MouseState.h"
#include "core/Stopwatch.h"
#include "widgets/ToolkitEnv.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// printf formats whose arguments are fixed by the calls in EventMouseClick: hover takes none,
// press and release a long and an int, mouseOut one long. A changed text must keep these
// conversions. A null entry is skipped by the log lambda.
struct TitleButtonLines {
    const char* hover;
    const char* press;
    const char* release;
    const char* mouseOut;
};

// Indexed by title-button index; the iconify button (1) has no rectangle.
const TitleButtonLines kTitleButtonLines[4] = {
    { "EventMouseOverClose()\n", "Close Window Click: InWindowID = %ld, ButtonID = %d\n",
        "Close Window Release: InWindowID = %ld, ButtonID = %d\n", "Close Window Mouse Out InWindowID = %ld\n" },
    { nullptr, nullptr, nullptr, nullptr },
    { "EventMouseOverWindowed()\n", "Windowed Window Click: InWindowID = %ld, ButtonID = %d\n",
        "Windowed Window Release: InWindowID = %ld, ButtonID = %d\n", "Windowed Window Mouse Out InWindowID = %ld\n" },
    { "EventMouseOverMaximize()\n", "Maximize Window Click: InWindowID = %ld, ButtonID = %d\n",
        "Maximize Window Release: InWindowID = %ld, ButtonID = %d\n", "Maximize Window Mouse Out InWindowID = %ld\n" },
};

// The indices that are hit-tested; iconify is left out because it has no rectangle.
constexpr int kTitleButtons[] = { kTitleButtonClose, kTitleButtonWindowed, kTitleButtonMaximize };

// y points up, so y1 is the top and y2 the bottom; points on the border count as inside.
bool InRect(double x, double y, double x1, double y1, double x2, double y2)
{
    return x1 <= x && x <= x2 && y2 <= y && y <= y1;
}

// The front of the list is the topmost window. remove drops every copy of the id, so it ends up
// listed once; an id that was not listed is added.
void RaiseUnique(std::list<int64_t>& order, int64_t windowId)
{
    order.remove(windowId);
    order.push_front(windowId);
}

} // namespace

// Runs before Tavrin::MouseProcessing for the same event: this pass starts moves and resizes and
// records the press point, and the other carries them out. dragMode is 0 for none, 1 for a window
// move, 2 for a window resize, 3 for the status bar's height and 4 for the desktop pan. Each way
// out calls BeginInputFrame, and a new early return must do so too.
void Tavrin::EventMouseClick()
{
    MouseState* ms = ToolkitMouse();
    if (!ms) {
        BeginInputFrame();
        return;
    }

    // 0. Derived values of this pass.
    cursorClaimed = false;
    // x and y are in screen units, which window rectangles also use; px and py below are pixels.
    // Mixing the two breaks the hit tests.
    const double x = ms->position[0], y = ms->position[1];
    // True only in the pass where the button goes down, not while it stays down.
    auto pressed = [ms](int b) { return ms->buttons[b] && !ms->previousButtons[b]; };
    auto released = [ms](int b) { return !ms->buttons[b] && ms->previousButtons[b]; };
    const bool leftPressed = pressed(0), leftReleased = released(0), leftHeld = ms->buttons[0] != 0;
    const bool middlePressed = pressed(1), middleReleased = released(1);
    const bool moved = ms->x != ms->previousX || ms->y != ms->previousY;
    int W = 1, H = 1;
    ToolkitScreenSize(W, H);
    // Panel space: pixels from the left and from the bottom.
    const double px = ms->x;
    // Flips the axis: on a 1080 px high screen a mouse y of 30 becomes 1050. The lower bound keeps
    // a mouse beyond the bottom edge at 0.
    const double py = std::max(0.0, double(H) - ms->y);
    // A status bar height of 20 counts as 44 here, and one of 300 as 256.
    const double band = std::clamp(std::max(statusBarHeight, 44.0), 44.0, 256.0);
    const bool overStatusBar = statusBarResize && statusBarShown && px <= W && py <= band;
    // overStatusBar already demands py <= band, so the grip is the 8 px below the top edge and not
    // above it: for a band of 60 it covers 52 to 60.
    const bool onStatusGrip = overStatusBar && std::fabs(py - band) <= 8.0;
    auto log = [](const char* format, auto... args) {
        if (format)
            Core::Printf(format, args...);
    };
    auto anyPressedFlag = [this] {
        return std::any_of(std::begin(titleButtonPressed), std::end(titleButtonPressed), [](bool b) { return b; });
    };

    // 1. Top panel and Start menu.
    const bool panelAllowed
        = startMenuOpen || (dragMode == 0 && !leftButtonHeld && !anyPressedFlag());
    // The panel gets the mouse before all else, except during a drag or a held button, when only
    // an open Start menu keeps it in play. TopPanelMouseEvent stands last because it acts on the
    // event; a true result means the event is used up and the windows don't see it.
    if (panelInput && topPanelShown && panelAllowed && g_core && g_core->rend && TopPanelMouseEvent(px, py, leftPressed)) {
        if (mouseInActiveWindow) {
            // The window gets nothing more from this pass, so without this call it would keep its
            // hover state.
            SendMouseOut(activeWindowId);
            mouseInActiveWindow = false;
        }
        for (int index : kTitleButtons) {
            if (titleButtonHover[index]) {
                log(kTitleButtonLines[index].mouseOut, long(activeWindowId));
                titleButtonHover[index] = false;
            }
        }
        leftButtonHeld = false;
        // Keeps Tavrin::MouseProcessing, which follows for the same event, from treating a later
        // release as the drop of a window.
        releasePending = false;
        dragOffsetX = dragOffsetY = 0.0;
        BeginInputFrame();
        return;
    }

    // 2. Desktop pan with Ctrl and the middle button.
    bool skipStatusBar = false;
    // While the pan runs the pass ends here, so neither windows nor status bar react to the mouse.
    if (dragMode == 4) {
        if (ms->buttons[1]) {
            SetCursor(9, false);
            // Counted from the start values rather than added up per event, so rounding does not
            // build up. A pixel distance d is 2 * d / W in screen units: 96 px on a 1920 px wide
            // screen pan by 0.1.
            panX = dragStartPanX + 2 * (px - dragStartPixelX) / W;
            panY = dragStartPanY + 2 * (py - dragStartPixelY) / H;
            BeginInputFrame();
            return;
        }
        if (middleReleased) {
            dragMode = 0;
            SetCursor(0, false);
            BeginInputFrame();
            return;
        }
        skipStatusBar = true;
    } else if ((SDL_GetModState() & KMOD_CTRL) && middlePressed) {
        // Returning from this branch also keeps the middle press away from the window under the
        // mouse.
        dragMode = 4;
        dragStartPanX = panX;
        dragStartPanY = panY;
        dragStartPixelX = px;
        dragStartPixelY = py;
        SetCursor(9, false);
        BeginInputFrame();
        return;
    }

    // 3. Dragging the global status bar's top edge.
    if (!skipStatusBar && dragMode == 3) {
        if (transformEdit) {
            if (leftHeld) {
                RequestCursor(7);
                // Adding the start height to the distance keeps the edge at the same spot under
                // the mouse: grabbed at 58 with height 60, a mouse at 100 gives 102. The inner max
                // matters on low screens, because std::clamp needs its upper limit not below the
                // lower: at H = 80, 0.45 * H is only 36.
                statusBarHeight = std::clamp(py - dragStartPixelY + dragStartStatusBarHeight, 44.0,
                    std::max(0.45 * H, 44.0));
                // Step 8 then stops after its first window, step 9 is skipped, and step 11 does
                // not record the held button as a press.
                mouseConsumed = true;
            } else if (leftReleased) {
                dragMode = 0;
                dragStartStatusBarHeight = 0.0;
                if (g_core && g_core->app) {
                    std::string error;
                    // Saved once at the end of the drag instead of on each movement. A failure
                    // that brings no error text is not logged.
                    if (!g_core->app->Autosave(&error) && !error.empty())
                        log("(WW) Global status panel autosave failed: %s\n", error.c_str());
                }
                mouseConsumed = true;
            }
        } else {
            // Transform mode was left in mid-drag: the drag ends, the height reached so far stays,
            // and nothing is saved here.
            dragMode = 0;
            dragStartStatusBarHeight = 0.0;
        }
    } else if (!skipStatusBar && onStatusGrip && transformEdit) {
        // 4. Its grip.
        RequestCursor(7);
        // The press only stores the start values; the height first changes in step 3 of a later
        // pass.
        if (leftPressed) {
            dragMode = 3;
            dragStartPixelX = px;
            dragStartPixelY = py;
            dragStartStatusBarHeight = statusBarHeight;
            mouseConsumed = true;
        }
    }

    // 5. Hover state the mouse has left.
    if ((mouseInActiveWindow || std::any_of(std::begin(titleButtonHover), std::end(titleButtonHover), [](bool b) {
            return b;
        })) && !FindWindow(activeWindowId)) {
        // The window is gone, so there is nobody to send a mouse-out to and only the flags are
        // cleared.
        mouseInActiveWindow = false;
        std::fill(std::begin(titleButtonHover), std::end(titleButtonHover), false);
    }
    // With the left button held the hover state is frozen, so a drag that leaves the window does
    // not end it.
    if (!leftButtonHeld) {
        GLWindow* active = FindWindow(activeWindowId);
        // Subtracting the drag offset from the mouse is the same as testing the window at its
        // shifted place; the button rectangles below have the offset added instead.
        if (mouseInActiveWindow && (!active || !WindowContainsPoint(active, x - dragOffsetX, y - dragOffsetY))) {
            SendMouseOut(activeWindowId);
            mouseInActiveWindow = false;
        }
        for (int index = 0; index < 4; ++index) {
            if (!titleButtonHover[index])
                continue;
            if (!active) {
                titleButtonHover[index] = false;
                continue;
            }
            double bx1, by1, bx2, by2;
            if (!active->TitleButtonRect(index, bx1, by1, bx2, by2)
                || !InRect(x, y, bx1 + dragOffsetX, by1 + dragOffsetY, bx2 + dragOffsetX, by2 + dragOffsetY)) {
                // Reached when the button has no rectangle now as well as when the mouse is off
                // it.
                log(kTitleButtonLines[index].mouseOut, long(activeWindowId));
                titleButtonHover[index] = false;
            }
        }
    }

    // 6. A press on a title bar starts a move.
    if (leftPressed && dragMode == 0 && !leftButtonHeld) {
        // Walks a copy, from front to back, because activating a window may reorder drawOrder
        // during the loop.
        for (int64_t windowId : std::vector<int64_t>(drawOrder.begin(), drawOrder.end())) {
            GLWindow* w = FindWindow(windowId);
            if (!w || !w->movable || !w->hasTitleBar || !w->active || !w->visible || w->iconified || w->maximized
                || IsWindowOccludedAtMouse(windowId))
                continue;
            if (w->resizable) {
                // The margin is in pixels and is converted per axis: 6 px on a 1920 px wide screen
                // are 0.00625 units. The band lies on both sides of each edge, and the other axis
                // is widened by the margin as well so that the corners belong to it.
                const double m = ClampResizeMarginPx(w->grabMarginPx);
                const double mx = 2 * m / W, my = 2 * m / H;
                const bool inYBand = w->y2 - my <= y && y <= w->y1 + my;
                const bool inXBand = w->x1 - mx <= x && x <= w->x2 + mx;
                const bool left = w->x1 - mx <= x && x <= w->x1 + mx && inYBand;
                const bool right = w->x2 - mx <= x && x <= w->x2 + mx && inYBand;
                const bool top = w->y1 - my <= y && y <= w->y1 + my && inXBand;
                const bool bottom = w->y2 - my <= y && y <= w->y2 + my && inXBand;
                if (left || right || top || bottom)
                    continue; // the resize below takes it
            }
            // Half the frame inset is kept free at the sides and the top. The band reaches down
            // from there to y1 - TitleBarHeight(), as y falls towards the bottom.
            const double ix = w->FrameInsetX() / 2, iy = w->FrameInsetY() / 2;
            if (!(w->x1 + ix <= x && x <= w->x2 - ix && w->y1 - w->TitleBarHeight() <= y && y <= w->y1 - iy))
                continue;
            bool onButton = false;
            for (int index : kTitleButtons)
                onButton = onButton || w->IsOnTitleButton(index, x, y);
            // A press on a title button belongs to step 9. Leaving the loop, rather than going on,
            // also keeps windows further back from starting a move.
            if (onButton)
                break;
            draggedWindowId = windowId;
            edgeFlags = 0;
            dragMode = 1;
            // Set here already so that the hover handling in step 9 stays off during the move.
            // releasePending is what later makes Tavrin::MouseProcessing carry out the drop.
            leftButtonHeld = true;
            releasePending = true;
            // Tavrin::MouseProcessing subtracts this point from the mouse to get the drag offset,
            // so it must be stored before that runs.
            ms->pressPosition[0] = x;
            ms->pressPosition[1] = y;
            ActivateWindow(windowId, false, false, false);
            break;
        }
    }

    // 7. A press on an edge starts a resize.
    ResizeEdgeHit hit = HitTestResizeEdge();
    // Step 6 leaves dragMode at 1 if it took the press, so one press cannot start both a move and
    // a resize.
    if (leftPressed && dragMode == 0 && hit.found && hit.edges != 0) {
        draggedWindowId = hit.windowId;
        dragMode = 2;
        edgeFlags = hit.edges;
        ActivateWindow(hit.windowId, false, false, false);
        SetCursor(ResizeEdgesToCursorKind(hit.edges), false);
        leftButtonHeld = true;
        releasePending = true;
        ms->pressPosition[0] = x;
        ms->pressPosition[1] = y;
        // The start is kept twice, in screen units and in pixels.
        dragStartMouseX = x;
        dragStartMouseY = y;
        dragStartPixelX = px;
        dragStartPixelY = py;
        // Activation may have changed the window order, so the edge is looked up again.
        hit = HitTestResizeEdge();
    }

    // 8. The windows' own mouse processing; while a resize runs or the mouse
    // rests on an edge only the resize target is served.
    const bool resizing = dragMode == 2;
    // The hit test also runs without a press, so merely resting on an edge is enough to withhold
    // the mouse from the other windows.
    const bool edgeFound = hit.found && hit.edges != 0;
    const bool suppress = resizing || edgeFound;
    windowInputSuppressed = suppress;
    // During a resize the mouse can run ahead of the edge, so the target is the window being
    // dragged and not the one hit now.
    const int64_t target = resizing ? draggedWindowId : hit.windowId;
    for (int64_t windowId : std::vector<int64_t>(drawOrder.begin(), drawOrder.end())) {
        if (suppress && windowId != target)
            continue;
        // Each id is looked up right before use, as an earlier window's processing may have closed
        // this one.
        if (GLWindow* w = FindWindow(windowId))
            w->MouseProcessing();
        if (mouseConsumed)
            break;
    }

    // 9. The window under the mouse.
    if (!mouseConsumed && !resizing && !edgeFound) {
        // Serves at most one window, the first in front-to-back order that contains the mouse and
        // is not covered there; the break at the end of the body sees to that.
        for (int64_t windowId : std::vector<int64_t>(drawOrder.begin(), drawOrder.end())) {
            GLWindow* w = FindWindow(windowId);
            if (!w || !w->visible || !w->active || w->iconified || !WindowContainsPoint(w, x, y)
                || IsWindowOccludedAtMouse(windowId))
                continue;
            // Hover moves to another window only when the mouse has moved with the left button up,
            // so a drag across windows does not pass it on.
            if (moved && !leftButtonHeld) {
                mouseInActiveWindow = true;
                activeWindowId = windowId;
                w->EventMouseOver();
            }
            for (int b = 0; b < 7; ++b) {
                if (!pressed(b))
                    continue;
                // One timer for all buttons and windows: two presses within
                // 0.3 s anywhere make the second a double click.
                // Measured between the presses' own event times.
                if (doubleClickTimer) {
                    // The timer ran on while the event waited, so the wait is subtracted: 0.32 s
                    // elapsed with an event 0.05 s old means 0.27 s between the presses, a double
                    // click. StartBefore dates the restart back by the same age. It restarts on
                    // each press, so three quick presses give two double clicks.
                    const double age = inputclock::EventAgeSeconds();
                    if (doubleClickTimer->Elapsed() - age < 0.3)
                        w->EventMouseDoubleClick(b);
                    doubleClickTimer->StartBefore(age);
                }
                // Only the left button brings a window to the front; other buttons, wheel steps
                // included, leave the order alone.
                if (b == 0)
                    RaiseUnique(drawOrder, windowId);
                // Comes before EventMouseClick, so focus that the click handler sets is not
                // cleared again.
                ClearFocus();
                w->StartFlash();
                w->EventMouseClick(b, x, y);
            }
            for (int b = 0; b < 7; ++b) {
                if (!released(b))
                    continue;
                // Cleared before the title buttons are examined, so hover works again in the pass
                // of the release. releasePending stays set, because the drop is still to come in
                // Tavrin::MouseProcessing.
                if (b == 0)
                    leftButtonHeld = false;
                w->EventMouseRelease(b, x, y);
            }
            // A press or release on a title button has already reached the window's own handlers
            // above; this part comes in addition.
            for (int index : kTitleButtons) {
                double bx1, by1, bx2, by2;
                if (!w->TitleButtonRect(index, bx1, by1, bx2, by2) || !InRect(x, y, bx1, by1, bx2, by2))
                    continue;
                const TitleButtonLines& lines = kTitleButtonLines[index];
                if (moved && !leftButtonHeld) {
                    log(lines.hover);
                    titleButtonHover[index] = true;
                    activeWindowId = windowId;
                }
                for (int b = 0; b < 7; ++b) {
                    if (!pressed(b))
                        continue;
                    log(lines.press, long(windowId), b);
                    // Only a left press arms the button's action.
                    if (b == 0) {
                        // The window id is stored too, since the flags are kept per button index
                        // and not per window.
                        titleButtonPressed[index] = true;
                        titleButtonPressWindowId = windowId;
                    }
                }
                for (int b = 0; b < 7; ++b) {
                    if (!released(b))
                        continue;
                    log(lines.release, long(windowId), b);
                    // A wheel step or another button over the button must not act,
                    // nor a left release whose press began elsewhere.
                    const bool armed = b == 0 && titleButtonPressed[index] && titleButtonPressWindowId == windowId;
                    if (b == 0)
                        titleButtonPressed[index] = false;
                    if (!armed)
                        continue;
                    if (index == kTitleButtonClose) {
                        // Closing only hides the window: nothing here takes its id out of
                        // drawOrder, and the loops skip it by these two flags.
                        w->active = false;
                        w->visible = false;
                    } else if (index == kTitleButtonWindowed) {
                        w->Restore();
                    } else {
                        w->Maximize();
                    }
                }
            }
            break;
        }
    }

    // 10. A resize keeps its window focused and in front.
    if (resizing) {
        // Applies from the pass in which the resize starts, since resizing was worked out after
        // step 7. The lookup covers a window closed in the meantime.
        if (GLWindow* w = FindWindow(draggedWindowId)) {
            // Clears the others' focus only when this window does not have it yet, not on each
            // event of the resize.
            if (!w->focused)
                ClearFocus();
            w->focused = true;
            activeWindowId = draggedWindowId;
            RaiseUnique(drawOrder, draggedWindowId);
        }
    }

    // 11. Press bookkeeping and the cursor.
    windowInputSuppressed = false;
    // Returns to the arrow only if no resize runs, no title button is hovered, nothing claimed the
    // cursor in this pass and the last Tavrin::MouseProcessing set none.
    auto cursorCheck = [this] {
        const bool anyHover
            = std::any_of(std::begin(titleButtonHover), std::end(titleButtonHover), [](bool b) { return b; });
        if (dragMode != 2 && !anyHover && !cursorSetLastCall && !cursorClaimed && cursorKind != 0) {
            if (g_core && g_core->sdl)
                g_core->sdl->SetSystemCursor(0);
            cursorSetLastCall = false;
            cursorKind = 0;
        }
    };
    if (leftHeld) {
        // A press on a title button is left out, so leftButtonHeld stays false for it and the
        // button can still be hovered.
        if (!anyPressedFlag() && !mouseConsumed) {
            leftButtonHeld = true;
            releasePending = true;
            // Stored only in the pass of the press. While the button stays down these values must
            // not move, or the drag offset would shrink to nothing.
            if (leftPressed) {
                ms->pressPosition[0] = x;
                ms->pressPosition[1] = y;
                dragStartMouseX = x;
                dragStartMouseY = y;
                dragStartPixelX = px;
                dragStartPixelY = py;
            }
        } else if (anyPressedFlag() && !mouseConsumed && !leftButtonHeld) {
            cursorCheck();
        }
    } else {
        // dragMode is left as it is: Tavrin::MouseProcessing still needs it to finish the move or
        // resize.
        leftButtonHeld = false;
        // A press that began on a title-bar button and ended elsewhere is forgotten.
        std::fill(std::begin(titleButtonPressed), std::end(titleButtonPressed), false);
        titleButtonPressWindowId = 0;
        if (!mouseConsumed)
            cursorCheck();
    }

    BeginInputFrame();
}
