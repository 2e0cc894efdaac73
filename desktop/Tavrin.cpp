// The desktop shell's core: window registry and draw order, focus and
// activation, the cursor, zoom and pan scaling, the transform-edit switch, the
// input-frame bookkeeping, the work area and the notification list. Relies on
// the core (platform layer, mouse state, log, paths, UI zoom) and the widgets.
#include "desktop/Tavrin.h"

#include "core/Core.h"
#include "core/CoreSDL.h"
#include "core/GLColor.h"
#include "core/MouseState.h"
#include "core/Paths.h"
#include "core/Stopwatch.h"
#include "core/UiZoom.h"
#include "desktop/Snap.h"
#include "widgets/ToolkitClock.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps the shell's window state consistent across several places: a map owns the windows by id, a
// separate list of ids holds the front-to-back order, and focus is a flag on the windows and their
// children. Activation looks the id up in the map, then updates flags, active id and order
// together. Window rectangles are stored already zoomed, so a zoom change has to rescale them
// along with the zoom value. Notifications form a short queue, filled by several of these
// operations and trimmed by count and by age.
constexpr double kZoomStep = 0.1;
constexpr double kZoomMin = 0.2;
constexpr double kZoomMax = 3.0;

} // namespace

Tavrin::Tavrin()
{
    SetCurrentDesktop(this);
}

Tavrin::~Tavrin()
{
    cpuSamples.clear();
    toasts.clear();
    doubleClickTimer.reset();
    culledIds.clear();
    drawOrder.clear();
    windows.clear();
    // Unregistering comes last, so this shell is still registered while its windows are destroyed.
    // The test leaves another desktop in place if one has registered since.
    if (CurrentDesktop() == this)
        SetCurrentDesktop(nullptr);
}

GLWindow* Tavrin::FindWindow(int64_t windowId) const
{
    const auto it = windows.find(windowId);
    return it == windows.end() ? nullptr : it->second.get();
}

GLWindow* Tavrin::GetWindow(int64_t windowId) const
{
    return FindWindow(windowId);
}

GLWindow* Tavrin::InsertWindow(std::unique_ptr<GLWindow> window)
{
    if (!window)
        return nullptr;
    // The id is read now because window is null once it has been moved into the map.
    const int64_t windowId = window->id;
    auto it = windows.find(windowId);
    // A replaced window gets its Deinit call while it is still alive; the assignment below
    // destroys it.
    if (it != windows.end() && it->second && it->second.get() != window.get())
        it->second->Deinit();
    GLWindow* raw = window.get();
    windows[windowId] = std::move(window);
    // Removing first keeps the id in the list only once when a window is replaced.
    drawOrder.remove(windowId);
    drawOrder.push_front(windowId);
    return raw;
}

GLWindow* Tavrin::GetFocusedWindow() const
{
    for (int64_t windowId : drawOrder) {
        GLWindow* window = FindWindow(windowId);
        // A focus flag left on a closed, invisible or iconified window does not count, so the
        // search goes on to the windows behind it.
        if (!window || !window->active || !window->visible || window->iconified)
            continue;
        if (window->focused)
            return window;
        for (const auto& [childId, child] : window->children) {
            if (child && child->focused)
                return window;
        }
    }
    return nullptr;
}

void Tavrin::ClearFocus()
{
    for (auto& [windowId, window] : windows) {
        if (!window)
            continue;
        window->focused = false;
        for (auto& [childId, child] : window->children)
            ClearWindowFocusRecursive(child.get());
    }
}

bool Tavrin::RaiseWindow(int64_t windowId)
{
    // An id missing from the draw order is refused here, unlike in PutWindowInFront, which adds
    // it.
    if (std::find(drawOrder.begin(), drawOrder.end(), windowId) == drawOrder.end())
        return false;
    drawOrder.remove(windowId);
    drawOrder.push_front(windowId);
    return true;
}

void Tavrin::ActivateWindow(int64_t windowId, bool restore, bool force, bool notify)
{
    GLWindow* window = FindWindow(windowId);
    if (!window)
        return;
    // Without force, a closed or invisible window is left alone, and an iconified one too unless
    // restore is set. With force but no restore, an iconified window is still left alone. These
    // returns come before ClearFocus, so a refused activation keeps the current focus.
    if (!force) {
        if (!window->visible || !window->active)
            return;
        if (restore)
            window->iconified = false;
        else if (window->iconified)
            return;
    } else if (restore) {
        window->active = true;
        window->visible = true;
        window->iconified = false;
    } else {
        if (window->iconified)
            return;
        window->active = true;
        window->visible = true;
    }
    // This clears the target's own flag as well, so it has to run before focused is set.
    ClearFocus();
    window->focused = true;
    activeWindowId = windowId;
    drawOrder.remove(windowId);
    drawOrder.push_front(windowId);
    if (notify) {
        const std::string text = window->title.empty() ? "Window " + std::to_string(windowId) : window->title;
        AddNotification(kNotificationInfo, "Window Activated", text, 1300);
    }
}

void Tavrin::SetCursor(int kind, bool claim)
{
    if (kind != cursorKind) {
        if (g_core && g_core->sdl)
            g_core->sdl->SetSystemCursor(kind);
        cursorKind = kind;
    }
    // The arrow, kind 0, never claims the cursor. A claim made by another kind lasts until
    // BeginInputFrame resets it, even if the kind did not change.
    if (kind != 0 && claim)
        cursorClaimed = true;
}

void Tavrin::RequestCursor(int kind)
{
    SetCursor(kind, true);
}

void Tavrin::StepZoom(int direction)
{
    const double old = uiZoom;
    // At a limit the clamp gives back the old value, and the test below then returns without
    // touching the windows: zooming in at 3.0 stays at 3.0.
    const double wanted = std::clamp(direction == 3 ? old + kZoomStep : old - kZoomStep, kZoomMin, kZoomMax);
    if (std::fabs(wanted - old) < 1e-9)
        return;
    // The windows already carry the old zoom, so they need the ratio and not the new value: going
    // from 2.0 to 2.1 scales them by 1.05.
    ScaleWindows(wanted / std::max(old, 0.0001));
    SetUiZoom(wanted);
    Core::Printf("Tavrin UI zoom: %.2f\n", uiZoom);
}

void Tavrin::ScaleWindows(double factor)
{
    // The negated test turns away NaN along with zero and negative factors, any of which would
    // ruin the stored rectangles.
    if (!(factor > 0.0) || !std::isfinite(factor) || std::fabs(factor - 1.0) < 1e-9)
        return;
    for (auto& [windowId, window] : windows) {
        if (window)
            ScaleWindowGeometry(*window, factor);
    }
    panX *= factor;
    panY *= factor;
}

void Tavrin::ResetPanAndZoom()
{
    ScaleWindows(1.0 / std::max(uiZoom, 0.0001));
    SetUiZoom(1.0);
    panX = 0.0;
    panY = 0.0;
    Core::Printf("Tavrin pan and zoom reset\n");
}

void Tavrin::SetTransformMode(bool on)
{
    if (on == transformEdit)
        return;
    transformEdit = on;
    // The toast needs the core, but the state is saved with or without it.
    if (g_core)
        AddNotification(kNotificationInfo, "Transform Mode", on ? "Enabled" : "Disabled", 1600);
    SaveWindowState(Paths::WindowStateFile());
}

void Tavrin::BeginInputFrame()
{
    // The flags are reset before the mouse check, so they are cleared even when there is no mouse
    // state.
    mouseConsumed = false;
    cursorClaimed = false;
    MouseState* mouse = ToolkitMouse();
    if (!mouse)
        return;
    mouse->previousX = mouse->x;
    mouse->previousY = mouse->y;
    for (int i = 0; i < 3; ++i)
        mouse->previousPosition[i] = mouse->position[i];
    for (int i = 0; i < 7; ++i)
        mouse->previousButtons[i] = mouse->buttons[i];
    // While the left button is held the drag anchor follows the pointer, so a distance measured
    // from it covers the movement since this pass and not since the press.
    if (leftButtonHeld) {
        for (int i = 0; i < 3; ++i)
            mouse->dragAnchor[i] = mouse->position[i];
    }
}

void Tavrin::WorkArea(double& left, double& top, double& right, double& bottom) const
{
    int width = 1;
    int height = 1;
    ToolkitScreenSize(width, height);
    // A hidden panel reserves nothing; with the default three rows a shown one reserves 16 + 34 *
    // 3 = 118 pixels.
    const double topPanelPx = topPanelShown ? TopPanelHeight(topPanelRows) : 0.0;
    const tavrinsnap::WorkArea area = tavrinsnap::ComputeWorkArea(width, height, topPanelPx, statusBarHeight);
    left = area.left;
    top = area.top;
    right = area.right;
    bottom = area.bottom;
}

void Tavrin::AddNotification(int32_t kind, const std::string& title, const std::string& text, uint64_t durationMs)
{
    Notification toast;
    toast.id = nextNotificationId++;
    toast.kind = kind;
    toast.title = title;
    toast.text = text;
    toast.startTicks = toolkitclock::TicksMs();
    toast.durationMs = std::max(kMinNotificationMs, durationMs);
    toasts.push_back(std::move(toast));
    // New toasts go to the back, so trimming from the front drops the oldest. The size test also
    // keeps the iterator arithmetic inside the vector.
    if (toasts.size() > kMaxNotifications)
        toasts.erase(toasts.begin(), toasts.end() - static_cast<std::ptrdiff_t>(kMaxNotifications));
}

void Tavrin::ExpireNotifications()
{
    // One clock reading serves the whole pass, so all toasts are judged at the same moment.
    const uint64_t now = toolkitclock::TicksMs();
    std::erase_if(toasts, [now](const Notification& toast) { return NotificationExpired(toast, now); });
}

bool IsWindowOpaqueForCulling(const GLWindow* window)
{
    if (!window || !window->visible || window->iconified)
        return false;
    if (window->opaque)
        return true;
    return window->background && window->background->a >= 0.95f;
}

void ScaleWindowGeometry(GLWindow& w, double factor)
{
    // The screen centre is 0 in NDC, so multiplying the window's centre moves it about that point.
    // With factor 1.5, x from 0.2 to 0.6 becomes 0.3 to 0.9. If the minimum width is larger, the
    // window grows equally on both sides of its scaled centre.
    const double cx = (w.x1 + w.x2) / 2.0 * factor;
    const double hw = std::max(std::fabs(w.x2 - w.x1) / 2.0 * factor, w.MinWidthNdc() / 2.0);
    w.x1 = cx - hw;
    w.x2 = cx + hw;
    const double cy = (w.y1 + w.y2) / 2.0 * factor;
    const double hh = std::max(std::fabs(w.y1 - w.y2) / 2.0 * factor, w.MinHeightNdc() / 2.0);
    // NDC y points upward, so the top edge y1 gets the plus sign, opposite to x1.
    w.y1 = cy + hh;
    w.y2 = cy - hh;
}

void ClearWindowFocusRecursive(GLChildWindow* child)
{
    if (!child)
        return;
    child->focused = false;
    child->ForEachChild([](GLChildWindow* grandchild) { ClearWindowFocusRecursive(grandchild); });
}

double TopPanelHeight(uint32_t rows)
{
    // The clamp bounds the height: 0 rows count as 1 and give 50 pixels, and 9 count as 6 and give
    // 220.
    const uint32_t used = std::clamp<uint32_t>(rows, 1, 6);
    return 16.0 + 34.0 * used;
}

void PutWindowInFront(Tavrin& shell, int64_t windowId)
{
    // Removing an absent id does nothing, so the push then adds it; the window registry is not
    // consulted.
    shell.drawOrder.remove(windowId);
    shell.drawOrder.push_front(windowId);
}
