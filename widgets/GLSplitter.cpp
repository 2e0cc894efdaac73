// The splitter: pane layout, drawing, the bar drag and the routing of mouse
// and keys to the two panes.
#include "widgets/GLSplitter.h"

#include "core/GLColor.h"
#include "core/MouseState.h"
#include "core/Theme.h"
#include "widgets/GLDesktop.h"
#include "widgets/GLWindow.h"
#include "widgets/ToolkitEnv.h"
#include "widgets/WidgetDraw.h"
#include "widgets/WidgetState.h"

#include <algorithm>
#include <cmath>

// Allocates the three colours that Deinit deletes and brings the configured limits into order
// before the first layout.
bool GLSplitter::Init()
{
    GLChildWindow::Init();
    barColor = new GLColor(0.22f, 0.3f, 0.48f, 1.0f);
    barHoverColor = new GLColor(0.35f, 0.5f, 0.78f, 1.0f);
    outlineColor = new GLColor(0.78f, 0.82f, 0.9f, 1.0f);
    ClampLayout();
    return true;
}

// The panes get their Deinit while they still exist and are then freed. The pointers end as null,
// so calling this again does not touch the panes or colours twice.
void GLSplitter::Deinit()
{
    if (firstPane)
        firstPane->Deinit();
    if (secondPane)
        secondPane->Deinit();
    firstPane.reset();
    secondPane.reset();
    GLChildWindow::Deinit();
    for (GLColor** color : { &barColor, &barHoverColor, &outlineColor }) {
        delete *color;
        *color = nullptr;
    }
}

// Replaces the pane held in slot, for both public setters. Passing null just removes the old pane
// and returns null. The returned pointer is borrowed: it dangles once the pane is replaced or
// Deinit runs.
GLChildWindow* GLSplitter::SetPane(std::unique_ptr<GLChildWindow>& slot, std::unique_ptr<GLChildWindow> pane)
{
    if (slot)
        slot->Deinit();
    slot = std::move(pane);
    if (!slot)
        return nullptr;
    // The window is handed down before Init, so the pane already has its parent while it
    // initialises.
    PropagateParentWindowRecursive(slot.get(), parent);
    slot->Init();
    return slot.get();
}

GLChildWindow* GLSplitter::SetFirstPane(std::unique_ptr<GLChildWindow> pane)
{
    return SetPane(firstPane, std::move(pane));
}

GLChildWindow* GLSplitter::SetSecondPane(std::unique_ptr<GLChildWindow> pane)
{
    return SetPane(secondPane, std::move(pane));
}

// Panes share the splitter's parent window rather than having the splitter as parent. A pane set
// before the splitter joined a window holds an outdated parent, so Draw and MouseProcessing call
// this to catch up.
void GLSplitter::AdoptPanes()
{
    for (GLChildWindow* pane : { firstPane.get(), secondPane.get() })
        if (pane && pane->parent != parent)
            PropagateParentWindowRecursive(pane, parent);
}

void GLSplitter::ClampLayout()
{
    if (minimumRatio < 0.0)
        minimumRatio = 0.0;
    if (maximumRatio > 1.0)
        maximumRatio = 1.0;
    // Exchanged limits are put in order, because std::clamp requires its lower bound not to exceed
    // the upper one. Limits of 0.9 and 0.1 become 0.1 and 0.9.
    if (minimumRatio > maximumRatio)
        std::swap(minimumRatio, maximumRatio);
    if (!std::isfinite(ratio))
        ratio = minimumRatio;
    ratio = std::clamp(ratio, minimumRatio, maximumRatio);
    // Written as a negated comparison so that NaN also ends at 2.
    if (!(barPx >= 2.0))
        barPx = 2.0;
}

// The ratio divides the space left after the bar, not the whole rectangle. From x 0 to 1 with a
// bar of 0.02 and ratio 0.5, 0.98 is available: the first pane ends at 0.49, the bar at 0.51, and
// the second pane takes the rest.
void GLSplitter::ComputeLayout(Rect& first, Rect& bar, Rect& second) const
{
    const ScreenPixels screen = CurrentScreenPixels();
    if (orientation == 0) {
        const double b = barPx / screen.width;
        // The tiny floors keep the sizes positive when the rectangle is narrower than the bar. The
        // second pane may then come out inverted, which drawPane checks for.
        const double avail = std::max(x2 - x1, 1e-9) - b;
        const double split = x1 + std::max(avail, 1e-9) * ratio;
        first = { x1, y1, split, y2 };
        bar = { split, y1, split + b, y2 };
        second = { split + b, y1, x2, y2 };
    } else {
        const double b = barPx / screen.height;
        const double avail = std::max(y1 - y2, 1e-9) - b;
        // y grows upwards, so the first pane is the upper one and the split is measured down from
        // y1.
        const double split = y1 - std::max(avail, 1e-9) * ratio;
        first = { x1, y1, x2, split };
        bar = { x1, split, x2, split - b };
        second = { x1, split - b, x2, y2 };
    }
}

void GLSplitter::FireRatioCallbacks()
{
    // Iterating over a copy lets a listener add or remove listeners without invalidating the loop.
    // The ratio is read anew for each call, so a listener that changes it affects what later ones
    // receive.
    const std::vector<std::function<void(double)>> snapshot = ratioCallbacks;
    for (const auto& callback : snapshot)
        if (callback)
            callback(ratio);
}

// Stores the rectangle that later mouse handling uses, then draws the panes, the bar over them and
// the outline last.
void GLSplitter::Draw(double rx1, double ry1, double rx2, double ry2, double ox, double oy)
{
    x1 = rx1;
    y1 = ry1;
    x2 = rx2;
    y2 = ry2;
    if (!visible || !(x2 > x1) || !(y1 > y2))
        return;
    AdoptPanes();
    ClampLayout();
    Rect first, bar, second;
    ComputeLayout(first, bar, second);
    const auto drawPane = [ox, oy](GLChildWindow* pane, const Rect& r) {
        if (!pane || !pane->visible || !(r.x2 > r.x1) || !(r.y1 > r.y2))
            return;
        // The clip rectangle is in shifted coordinates, while the pane gets its plain rectangle
        // and the offset separately. Adding the offset to both would move the pane twice.
        ClipToRect(r.x1 + ox, r.y1 + oy, r.x2 + ox, r.y2 + oy);
        pane->Draw(r.x1, r.y1, r.x2, r.y2, ox, oy);
        EndClip();
    };
    drawPane(firstPane.get(), first);
    drawPane(secondPane.get(), second);
    FillColorRect(barHover ? barHoverColor : barColor, bar.x1 + ox, bar.y1 + oy, bar.x2 + ox, bar.y2 + oy);
    if (outlineShown)
        DrawRectLoop(focused ? ThemeAccentColor() : outlineColor, x1 + ox, y1 + oy, x2 + ox, y2 + oy, outlineWidth);
}

void GLSplitter::DrawInWindow(double ox, double oy)
{
    double l, t, r, b;
    if (FractionRectInWindow(*this, l, t, r, b))
        Draw(l, t, r, b, ox, oy);
}

void GLSplitter::EventMouseOut()
{
    hover = false;
    barHover = false;
    const MouseState* mouse = ToolkitMouse();
    // Leaving the splitter ends a drag only once the left button is up or no mouse state exists. A
    // fast drag that outruns the bar therefore continues.
    if ((!mouse || mouse->buttons[0] == 0) && dragState == 1)
        dragState = 0;
    for (GLChildWindow* pane : { firstPane.get(), secondPane.get() })
        if (pane && pane->hover)
            pane->EventMouseOut();
}

// Passes a click to the base class just when it is a left click on the bar. Clicks on a pane reach
// that pane through MouseProcessing instead.
void GLSplitter::EventMouseClick(int button, double x, double y)
{
    if (button != 0 || !HitTest(x, y))
        return;
    Rect first, bar, second;
    ComputeLayout(first, bar, second);
    double dx = 0.0;
    double dy = 0.0;
    GetDragOffset(dx, dy);
    const double top = std::max(bar.y1, bar.y2) + dy;
    const double bottom = std::min(bar.y1, bar.y2) + dy;
    if (bar.x1 + dx <= x && x <= bar.x2 + dx && bottom <= y && y <= top)
        GLChildWindow::EventMouseClick(0, x, y);
}

// Stops at the first taker, so a key used by the first pane does not reach the second. EventChar
// follows the same order.
bool GLSplitter::EventKey(int key, bool shift, bool ctrl, bool alt)
{
    if (GLChildWindow::EventKey(key, shift, ctrl, alt))
        return true;
    if (firstPane && firstPane->EventKey(key, shift, ctrl, alt))
        return true;
    return secondPane && secondPane->EventKey(key, shift, ctrl, alt);
}

bool GLSplitter::EventChar(char c)
{
    if (GLChildWindow::EventChar(c))
        return true;
    if (firstPane && firstPane->EventChar(c))
        return true;
    return secondPane && secondPane->EventChar(c);
}

void GLSplitter::ForEachChild(std::function<void(GLChildWindow*)> visit)
{
    if (!visit)
        return;
    if (firstPane)
        visit(firstPane.get());
    if (secondPane)
        visit(secondPane.get());
}

void GLSplitter::ForEachChildConst(std::function<void(const GLChildWindow*)> visit) const
{
    if (!visit)
        return;
    if (firstPane)
        visit(firstPane.get());
    if (secondPane)
        visit(secondPane.get());
}

// Adds the split ratio and a nested record per existing pane to what the base class wrote. A null
// result from the base class means there is nothing to extend.
void GLSplitter::SaveState(json& out, std::function<json(const GLChildWindow*)> saveChild) const
{
    GLChildWindow::SaveState(out, saveChild);
    if (out.is_null())
        return;
    out["split_ratio"] = ratio;
    const auto save = [&saveChild](const GLChildWindow* pane) {
        // Without a callback from the caller, the general child routine is used. ApplyState makes
        // the matching choice when loading.
        return saveChild ? saveChild(pane) : SaveChildState(pane);
    };
    if (firstPane)
        out["first"] = save(firstPane.get());
    if (secondPane)
        out["second"] = save(secondPane.get());
}

// Panes are not created from the state: a saved record is applied only where a pane is already in
// place, so the panes must be set before this runs.
void GLSplitter::ApplyState(const json& state, std::function<void(GLChildWindow*, const json&)> applyChild)
{
    GLChildWindow::ApplyState(state, applyChild);
    if (!state.is_object())
        return;
    if (const auto it = state.find("split_ratio"); it != state.end() && it->is_number())
        ratio = it->get<double>();
    // A saved ratio may lie outside the current limits, so it is clamped before use. The ratio
    // listeners are not called here.
    ClampLayout();
    const auto apply = [&applyChild](GLChildWindow* pane, const json& record) {
        if (applyChild)
            applyChild(pane, record);
        else
            ApplyChildState(pane, record);
    };
    if (const auto it = state.find("first"); it != state.end() && it->is_object() && firstPane)
        apply(firstPane.get(), *it);
    if (const auto it = state.find("second"); it != state.end() && it->is_object() && secondPane)
        apply(secondPane.get(), *it);
}

// Works in a fixed order: bar hover, topmost pane, bar drag, discrete events for one pane, then
// the panes' own processing. The pane rectangles are computed once at the start, so a drag in this
// call shows in the panes after the next layout.
void GLSplitter::MouseProcessing()
{
    if (!active || !visible || !(x2 > x1) || !(y1 > y2))
        return;
    const MouseState* mouse = ToolkitMouse();
    if (!mouse)
        return;
    GLDesktop* desktop = CurrentDesktop();
    AdoptPanes();
    Rect first, bar, second;
    ComputeLayout(first, bar, second);
    double dx = 0.0;
    double dy = 0.0;
    GetDragOffset(dx, dy);
    const double x = mouse->position[0];
    const double y = mouse->position[1];
    const bool inside = HitTest(x, y);
    barHover = inside && bar.x1 + dx <= x && x <= bar.x2 + dx && std::min(bar.y1, bar.y2) + dy <= y
        && y <= std::max(bar.y1, bar.y2) + dy;

    std::vector<int> candidates;
    if (firstPane && firstPane->active && firstPane->visible)
        candidates.push_back(0);
    if (secondPane && secondPane->active && secondPane->visible)
        candidates.push_back(1);
    const auto lookup = [this](int paneId) -> GLChildWindow* {
        return paneId == 0 ? firstPane.get() : paneId == 1 ? secondPane.get() : nullptr;
    };
    // Hit tests read a pane's stored rectangle, so it has to be written before the pane is tested
    // or processed.
    const auto place = [&](GLChildWindow* pane) {
        const Rect& r = pane == firstPane.get() ? first : second;
        pane->x1 = r.x1;
        pane->y1 = r.y1;
        pane->x2 = r.x2;
        pane->y2 = r.y2;
    };
    int topId = -1;
    // While the pointer is on the bar no pane counts as topmost, and topId stays -1.
    if (!barHover)
        topId = std::get<0>(FindTopmostChildAt(candidates, lookup, place, x, y));

    const bool leftDown = mouse->buttons[0] != 0;
    const bool leftWasDown = mouse->previousButtons[0] != 0;
    // Only a press that begins on the bar starts a drag. Moving onto it with the button already
    // held does not.
    if (leftDown && !leftWasDown && barHover) {
        dragState = 1;
        if (desktop)
            desktop->mouseConsumed = true;
    }
    if (leftDown && dragState == 1) {
        const ScreenPixels screen = CurrentScreenPixels();
        double sx1r, sy1r, sx2r, sy2r;
        GetScreenRect(sx1r, sy1r, sx2r, sy2r);
        const double before = ratio;
        // Inverts ComputeLayout using the on-screen rectangle, because the mouse position includes
        // any drag offset. With a width of 1, a bar of 0.02 and the pointer at 0.49, 0.49 / 0.98
        // gives ratio 0.5: the bar's leading edge follows the pointer.
        if (orientation == 0)
            ratio = (x - sx1r) / std::max(sx2r - sx1r - barPx / screen.width, 1e-9);
        else
            ratio = (sy1r - y) / std::max(sy1r - sy2r - barPx / screen.height, 1e-9);
        ClampLayout();
        // Compared after clamping, so pushing against a limit does not notify the listeners over
        // and over.
        if (std::fabs(ratio - before) > 1e-9)
            FireRatioCallbacks();
        if (desktop)
            desktop->mouseConsumed = true;
    }
    if (!leftDown && leftWasDown && dragState == 1)
        dragState = 0;

    // Events go to at most one pane, and to none while the bar or another widget took the mouse.
    const bool moved = mouse->x != mouse->previousX || mouse->y != mouse->previousY;
    bool delivered = false;
    for (int paneId : candidates) {
        GLChildWindow* pane = lookup(paneId);
        if (!pane)
            continue;
        place(pane);
        const bool hit = inside && pane->HitTest(x, y);
        const bool covered = hit && topId >= 0 && paneId != topId;
        // A pane that isn't under the pointer, or lies below the topmost one, gets no events. If
        // it was hovered it is told that the mouse left.
        if (!hit || covered) {
            if (pane->hover)
                pane->EventMouseOut();
            continue;
        }
        if (delivered || (desktop && desktop->mouseConsumed))
            continue;
        delivered = true;
        if (moved)
            pane->EventMouseOver();
        // The lookup is repeated for each button because a handler may replace or remove the pane.
        // The loop then stops instead of using a pointer to a freed widget.
        for (int button = 0; button < 7 && lookup(paneId) == pane; ++button)
            if (mouse->buttons[button] && !mouse->previousButtons[button])
                pane->EventMouseClick(button, x, y);
        for (int button = 0; button < 7 && lookup(paneId) == pane; ++button)
            if (!mouse->buttons[button] && mouse->previousButtons[button])
                pane->EventMouseRelease(button, x, y);
    }
    // Runs for panes outside the pointer too, so a drag begun inside a pane can go on after the
    // mouse leaves it. Just a pane covered by the other at the pointer is skipped.
    for (int paneId : candidates) {
        GLChildWindow* pane = lookup(paneId);
        if (!pane)
            continue;
        place(pane);
        if (inside && pane->HitTest(x, y) && topId >= 0 && paneId != topId)
            continue;
        pane->MouseProcessing();
    }
    // Set after the loop above, so the panes' own processing does not mistake this delivery for a
    // mouse that another widget had taken.
    if (delivered && desktop)
        desktop->mouseConsumed = true;
}
