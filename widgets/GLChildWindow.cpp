// The widget base class: defaults of the virtual operations, click timing,
// hit and edge tests, the debug overlay and the callback helpers. Relies on
// the core's renderer and log and on the GLDesktop interface.
#include "widgets/GLChildWindow.h"

#include "core/Core.h"
#include "core/GLColor.h"
#include "core/InputClock.h"
#include "core/Rend.h"
#include "core/RendCoreAccess.h"
#include "core/TTF.h"
#include "core/UiZoom.h"
#include "widgets/ResizeCursor.h"
#include "widgets/GLDesktop.h"
#include "widgets/GLRenderState.h"
#include "widgets/GLWindow.h"
#include "widgets/ToolkitClock.h"
#include "widgets/ToolkitEnv.h"
#include "widgets/WidgetDraw.h"

#include <cmath>
#include <string>

namespace {

// Two clicks of one button at most this far apart form a double click.
constexpr double kDoubleClickSeconds = 0.3;

} // namespace

// Supplies the default behaviour that widgets inherit or override. Mouse presses pass through
// EventMouseClick, which flashes the parent, times double clicks and moves the focus, while keys
// and characters pass a visibility gate before they reach OnKey or OnChar. Hit and edge tests work
// on the rectangle in x1 to y2, shifted by the desktop's drag offset where the window follows it.
// Coordinates span 2 units across the screen with y growing upwards, so y1 is the top. Init and
// Deinit must be paired, as the destructor frees nothing itself.
GLChildWindow::~GLChildWindow() = default;

bool GLChildWindow::Init()
{
    background = new GLColor(0.0f, 0.75f, 0.0f, 1.0f);
    // The parent has to be set before Init for its prefix to appear here. The label is not rebuilt
    // if the id or the parent changes later.
    debugLabel = (parent ? parent->idPrefix : std::string()) + std::to_string(id) + ":";
    return true;
}

void GLChildWindow::Deinit()
{
    // Nulling the pointer makes a repeated call harmless and turns both drawing methods into
    // no-ops.
    delete background;
    background = nullptr;
}

void GLChildWindow::Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY)
{
    // Written as negated comparisons so that a NaN coordinate is rejected along with an empty or
    // reversed rectangle.
    if (!visible || !background || background->a <= 0.0f || !(rx2 > rx1) || !(ry1 > ry2))
        return;
    Rend* rend = CoreRenderer();
    // A batch that did not begin must not be ended, so the method leaves before EndModernBatch.
    if (!rend || !rend->BeginModernBatch())
        return;
    rend->FillRect(background, static_cast<float>(rx1 + offsetX), static_cast<float>(ry1 + offsetY),
        static_cast<float>(rx2 + offsetX), static_cast<float>(ry2 + offsetY));
    rend->EndModernBatch();
}

void GLChildWindow::Layout(double, double, double, double, double, double)
{
}

// Like Draw, but takes its rectangle from the widget's place in its window instead of from the
// caller. If no rectangle can be worked out, nothing is drawn.
void GLChildWindow::DrawInWindow(double offsetX, double offsetY)
{
    if (!visible || !background || background->a <= 0.0f)
        return;
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    if (!FractionRectInWindow(*this, left, top, right, bottom))
        return;
    Rend* rend = CoreRenderer();
    if (!rend || !rend->BeginModernBatch())
        return;
    rend->FillRect(background, static_cast<float>(left + offsetX), static_cast<float>(top + offsetY),
        static_cast<float>(right + offsetX), static_cast<float>(bottom + offsetY));
    rend->EndModernBatch();
}

void GLChildWindow::EventMouseOver()
{
    hover = true;
}

void GLChildWindow::EventMouseOut()
{
    Core::Printf("GLChildWindow::EventMouseOut(), ChildWindowID = %ld\n", static_cast<long>(id));
    hover = false;
}

// An override that still wants focus, raising and double clicks must call this version, as
// GLButton does.
void GLChildWindow::EventMouseClick(int button, double, double)
{
    Core::Printf("GLChildWindow::EventMouseClick(), ChildWindowID = %ld\n", static_cast<long>(id));
    if (parent)
        parent->StartFlash();

    // The press's own time: a slow frame does not split a double click.
    const double now = toolkitclock::MonotonicSeconds() - inputclock::EventAgeSeconds();
    // Presses at 10.0 and 10.25 seconds form a double click, at 10.0 and 10.4 they do not. A
    // negative lastClickTime does not count as an earlier press, and a press of another button
    // breaks the pair.
    const bool doubleClick = button == lastClickButton && lastClickTime >= 0.0 && now - lastClickTime <= kDoubleClickSeconds;
    lastClickButton = button;
    // Also stored after a double click, so three presses 0.2 seconds apart report two double
    // clicks.
    lastClickTime = now;

    GLDesktop* desktop = CurrentDesktop();
    if (button == 0 && desktop && !desktop->windowInputSuppressed) {
        // The old focus is cleared before this widget takes it; the other way round, the widget
        // could lose the focus it had just gained.
        desktop->ClearFocus();
        focused = true;
        if (parent)
            desktop->RaiseWindow(parent->id);
    }
    // Runs last, so the double-click handler finds focus and window order already updated. The
    // call is virtual and reaches the derived widget's handler.
    if (doubleClick)
        EventMouseDoubleClick(button);
}

void GLChildWindow::EventMouseRelease(int, double, double)
{
    Core::Printf("GLChildWindow::EventMouseRelease(), ChildWindowID = %ld\n", static_cast<long>(id));
}

void GLChildWindow::EventMouseDoubleClick(int)
{
    Core::Printf("GLChildWindow::EventMouseDoubleClick(), ChildWindowID = %ld\n", static_cast<long>(id));
}

bool GLChildWindow::OnKey(int, bool, bool, bool)
{
    return false;
}

bool GLChildWindow::OnChar(char)
{
    return false;
}

bool GLChildWindow::CapturesKey(int, bool, bool, bool)
{
    return false;
}

// Hidden or inactive widgets leave the key unhandled, so an OnKey override reached this way need
// not test for that itself.
bool GLChildWindow::EventKey(int key, bool shift, bool ctrl, bool alt)
{
    return visible && active ? OnKey(key, shift, ctrl, alt) : false;
}

bool GLChildWindow::EventChar(char c)
{
    return visible && active ? OnChar(c) : false;
}

void GLChildWindow::ForEachChild(std::function<void(GLChildWindow*)>)
{
}

void GLChildWindow::ForEachChildConst(std::function<void(const GLChildWindow*)>) const
{
}

const char* GLChildWindow::StateTypeName() const
{
    return "widget";
}

uint32_t GLChildWindow::StateFlags() const
{
    return 31;
}

// Follows the virtual StateFlags, so a widget that returns 0 there, such as GLButton, has no state
// without overriding this as well.
bool GLChildWindow::HasState() const
{
    return StateFlags() != 0;
}

int GLChildWindow::StateVersion() const
{
    return 1;
}

// Accepts only an exact match. A widget that raises its StateVersion refuses older saved data
// unless it overrides this too.
bool GLChildWindow::SupportsStateVersion(int savedVersion) const
{
    return savedVersion == StateVersion();
}

void GLChildWindow::SaveExtraState(json&) const
{
}

void GLChildWindow::ApplyExtraState(const json&)
{
}

bool GLChildWindow::HitTest(double x, double y) const
{
    return ScreenRectContains(x, y);
}

void GLChildWindow::MouseProcessing()
{
}

void GLChildWindow::DrawDebugOverlay(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY)
{
    if (!debug_overlay || !visible || !(rx2 > rx1) || !(ry1 > ry2))
        return;
    // Both switches are remembered here and put back at the end, so the overlay can be drawn
    // between other widgets without changing how they look.
    const bool texturing = IsGLSwitchOn(GLSwitch::Texture2D);
    const bool depth = IsGLSwitchOn(GLSwitch::DepthTest);
    if (texturing) {
        BindNoTexture();
        SetGLSwitch(GLSwitch::Texture2D, false);
    }
    if (depth)
        SetGLSwitch(GLSwitch::DepthTest, false);

    int width = 1;
    int height = 1;
    ToolkitScreenSize(width, height);
    // The size of one pixel: on a screen 1600 wide, 2 / 1600 = 0.00125. The outline is moved in by
    // one pixel on each side.
    const double px = 2.0 / width;
    const double py = 2.0 / height;
    const double left = rx1 + offsetX + px;
    const double right = rx2 + offsetX - px;
    const double top = ry1 + offsetY - py;
    const double bottom = ry2 + offsetY + py;
    Rend* rend = CoreRenderer();
    // On a widget less than about two pixels wide or high the inset sides meet or cross, and the
    // overlay is skipped.
    if (rend && right > left && top > bottom) {
        if (rend->BeginModernBatch()) {
            const GLColor outline(0.72f, 0.8f, 0.92f, 0.88f);
            const float l = static_cast<float>(left);
            const float r = static_cast<float>(right);
            const float t = static_cast<float>(top);
            const float b = static_cast<float>(bottom);
            rend->DrawLine(&outline, l, t, r, t, 3.5f);
            rend->DrawLine(&outline, r, t, r, b, 3.5f);
            rend->DrawLine(&outline, r, b, l, b, 3.5f);
            rend->DrawLine(&outline, l, b, l, t, 3.5f);
            rend->EndModernBatch();
        }
        if (rend->ttf) {
            const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);
            // Text needs texturing, which was off for the lines. It goes off again right after,
            // and the restore below turns it on only if it was on at the start.
            SetGLSwitch(GLSwitch::Texture2D, true);
            rend->ttf->DrawText(debugLabel, rend->uiFontSize, &white, static_cast<float>(left + px),
                static_cast<float>(top - 2.5 * py));
            SetGLSwitch(GLSwitch::Texture2D, false);
        }
    }
    if (depth)
        SetGLSwitch(GLSwitch::DepthTest, true);
    if (texturing)
        SetGLSwitch(GLSwitch::Texture2D, true);
}

void GLChildWindow::GetDragOffset(double& dx, double& dy) const
{
    // The outputs are always set, so callers may use them even when the parent does not follow the
    // drag or no desktop exists.
    dx = 0.0;
    dy = 0.0;
    const GLDesktop* desktop = CurrentDesktop();
    if (parent && parent->followsDesktopDrag && desktop) {
        dx = desktop->dragOffsetX;
        dy = desktop->dragOffsetY;
    }
}

// Reads the rectangle last stored in x1 to y2. The base Draw does not store one, so a widget has
// to do so itself, as GLButton::Draw does.
void GLChildWindow::GetScreenRect(double& outX1, double& outY1, double& outX2, double& outY2) const
{
    double dx = 0.0;
    double dy = 0.0;
    GetDragOffset(dx, dy);
    outX1 = x1 + dx;
    outY1 = y1 + dy;
    outX2 = x2 + dx;
    outY2 = y2 + dy;
}

bool GLChildWindow::ScreenRectContains(double x, double y) const
{
    double rx1 = 0.0;
    double ry1 = 0.0;
    double rx2 = 0.0;
    double ry2 = 0.0;
    GetScreenRect(rx1, ry1, rx2, ry2);
    // All four edges count as inside. It expects x1 <= x2 and y1 >= y2; a rectangle with swapped
    // corners contains no point.
    return rx1 <= x && x <= rx2 && ry2 <= y && y <= ry1;
}

uint32_t GLChildWindow::EdgeFlagsAt(double rx1, double ry1, double rx2, double ry2, double mouseX, double mouseY) const
{
    return EdgeFlagsWithMarginPx(rx1, ry1, rx2, ry2, mouseX, mouseY, ScaleUiValue(grabMarginPx, 2.0, 128.0));
}

uint32_t GLChildWindow::EdgeFlagsWithMarginPx(double rx1, double ry1, double rx2, double ry2, double mouseX,
    double mouseY, double margin) const
{
    int width = 1;
    int height = 1;
    ToolkitScreenSize(width, height);
    // Turns the pixel margin into screen units per axis: 8 pixels on a width of 1600 are 0.01, on
    // a height of 800 they are 0.02.
    const double mx = margin * 2.0 / width;
    const double my = margin * 2.0 / height;
    const bool inVerticalBand = ry2 - my <= mouseY && mouseY <= ry1 + my;
    const bool inHorizontalBand = rx1 - mx <= mouseX && mouseX <= rx2 + mx;
    // The margin reaches to both sides of an edge, and the bands extend past the corners by the
    // same amount, so a corner can be grabbed from just outside.
    const bool left = std::fabs(mouseX - rx1) <= mx && inVerticalBand;
    const bool right = std::fabs(mouseX - rx2) <= mx && inVerticalBand;
    const bool top = std::fabs(mouseY - ry1) <= my && inHorizontalBand;
    const bool bottom = std::fabs(mouseY - ry2) <= my && inHorizontalBand;
    // Tested before resizable, so the top-left corner of a movable widget moves it instead of
    // resizing, even when resizing is switched off.
    if (left && top && movable)
        return kEdgeMove;
    if (!resizable)
        return 0;
    // Two neighbouring edges combine at a corner. On a widget narrower than the margin, left and
    // right can both be set.
    uint32_t flags = 0;
    if (left)
        flags |= kEdgeLeft;
    if (right)
        flags |= kEdgeRight;
    if (top)
        flags |= kEdgeTop;
    if (bottom)
        flags |= kEdgeBottom;
    return flags;
}

int GLChildWindow::CursorShapeForEdges(uint32_t flags)
{
    if (flags == kEdgeMove)
        return 9;
    // The edge bits sit one place above the resize-edge encoding, behind the move bit.
    return ResizeEdgesToCursorKind(static_cast<int>(flags >> 1));
}

void FireCallbacks(std::vector<std::function<void()>>& callbacks)
{
    // A callback may append to or clear its own list; the snapshot keeps the
    // firing well-defined and calls exactly the callbacks present at the start.
    const std::vector<std::function<void()>> snapshot = callbacks;
    for (const auto& callback : snapshot) {
        // Calling an empty std::function throws, so empty entries are skipped.
        if (callback)
            callback();
    }
}

void FireTextCallbacks(std::vector<std::function<void(const std::string&)>>& callbacks, const std::string& text)
{
    // The snapshot lets a callback change the list while it is being fired; one removed during the
    // run is still called this time.
    const std::vector<std::function<void(const std::string&)>> snapshot = callbacks;
    for (const auto& callback : snapshot) {
        if (!callback)
            continue;
        // Keeps the argument steady while this callback runs, even if it changes the string that
        // text refers to, such as a widget's own content. The next callback gets a fresh copy and
        // so sees that change.
        const std::string copy = text;
        callback(copy);
    }
}
