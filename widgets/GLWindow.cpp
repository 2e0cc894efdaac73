// GLWindow: lifecycle, events, geometry, maximize and restore, resizing,
// flashing and the status text. Drawing and the per-frame routing to widgets
// are in their own files. Relies on the core (UI zoom, theme, mouse, log) and
// on the GLDesktop interface.
#include "widgets/GLWindow.h"

#include "core/Core.h"
#include "core/GLColor.h"
#include "core/MouseState.h"
#include "core/Theme.h"
#include "core/UiZoom.h"
#include "widgets/GLDesktop.h"
#include "widgets/ToolkitClock.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// Frees the old colour first, so Init can run again without leaking.
void ReplaceColor(GLColor*& slot, GLColor* color)
{
    delete slot;
    slot = color;
}

// Nulling the slot lets Deinit run twice and lets checks such as the one in EventMouseOut notice
// that the colour is gone.
void DeleteColor(GLColor*& slot)
{
    delete slot;
    slot = nullptr;
}

// Without a mouse the result is (0, 0), which is the centre of the screen in NDC.
void MousePosition(double& x, double& y)
{
    x = 0.0;
    y = 0.0;
    if (const MouseState* mouse = ToolkitMouse()) {
        x = mouse->position[0];
        y = mouse->position[1];
    }
}

std::string TrimSpace(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    // The cast matters: std::isspace is undefined for negative values, which bytes above 127
    // become where char is signed.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// Margin, top reserve and status band of the work area when no desktop exists.
constexpr double kWorkAreaMarginPx = 8.0;
constexpr double kDefaultStatusBandPx = 69.0;

} // namespace

double ClampResizeMarginPx(double px)
{
    return ScaleUiValue(px, 2.0, 128.0);
}

GLWindow::GLWindow(int64_t windowId)
    : id(windowId)
{
}

GLWindow::~GLWindow() = default;

bool GLWindow::Init()
{
    ReplaceColor(background, new GLColor(0.0f, 0.75f, 0.0f, 1.0f));
    ReplaceColor(borderColor, new GLColor(0.5f, 0.5f, 0.5f, 1.0f));
    // Copies the theme's accent colour, so Deinit can delete this object without touching the
    // theme's. The pointer is dereferenced unchecked, so the theme must supply a colour before
    // Init.
    ReplaceColor(activeBorderColor, new GLColor(*ThemeAccentColor()));
    ReplaceColor(titleBarColor, new GLColor(0.75f, 0.75f, 0.0f, 1.0f));
    ReplaceColor(titleTextColor, new GLColor(0.0f, 0.0f, 0.0f, 1.0f));
    ReplaceColor(statusBackgroundColor, new GLColor(0.1f, 0.1f, 0.14f, 0.95f));
    ReplaceColor(statusAccentColor, new GLColor(0.55f, 0.55f, 0.62f, 1.0f));
    ReplaceColor(statusTextColor, new GLColor(0.92f, 0.92f, 0.96f, 1.0f));
    title = "WindowID = " + std::to_string(id);
    idPrefix = std::to_string(id) + ":";
    return true;
}

// Children are shut down while they still exist, then destroyed, and the colours go last. The
// defaulted destructor does not delete these raw colour pointers, so Deinit has to run before the
// window is destroyed.
void GLWindow::Deinit()
{
    for (auto& [childId, child] : children) {
        if (child)
            child->Deinit();
    }
    children.clear();
    DeleteColor(background);
    DeleteColor(borderColor);
    DeleteColor(activeBorderColor);
    DeleteColor(titleBarColor);
    DeleteColor(titleTextColor);
    DeleteColor(statusBackgroundColor);
    DeleteColor(statusAccentColor);
    DeleteColor(statusTextColor);
}

void GLWindow::EventMouseOver()
{
    hover = true;
}

void GLWindow::EventMouseOut()
{
    Core::Printf("GLWindow::EventMouseOut(), WindowID = %ld\n", static_cast<long>(id));
    // Puts back the same grey that Init sets, so the two values must be changed together.
    if (borderColor)
        borderColor->Set(0.5f, 0.5f, 0.5f, 1.0f);
    hover = false;
}

// Any button starts the flash, but only the left one can give focus. The window takes focus when
// no child lies under the point; a hit on a child leaves focused as it was.
void GLWindow::EventMouseClick(int button, double x, double y)
{
    Core::Printf("GLWindow::EventMouseClick(), WindowID = %ld\n", static_cast<long>(id));
    StartFlash();
    if (button != 0)
        return;
    std::vector<int> ids;
    ids.reserve(children.size());
    for (const auto& entry : children)
        ids.push_back(entry.first);
    const auto lookup = [this](int childId) -> GLChildWindow* {
        const auto it = children.find(childId);
        return it == children.end() ? nullptr : it->second.get();
    };
    // Recomputes the child's rectangle from the window's present geometry and stores it in the
    // child, so the hit test does not use a position from before a move or resize.
    const auto placeChild = [this](GLChildWindow* child) {
        ChildRect(child, child->x1, child->y1, child->x2, child->y2);
    };
    const auto [topId, topChild, outside] = FindTopmostChildAt(ids, lookup, placeChild, x, y);
    (void)topId;
    (void)outside;
    if (!topChild)
        focused = true;
}

void GLWindow::EventMouseRelease(int, double, double)
{
    Core::Printf("GLWindow::EventMouseRelease(), WindowID = %ld\n", static_cast<long>(id));
}

void GLWindow::EventMouseDoubleClick(int button)
{
    double x = 0.0;
    double y = 0.0;
    MousePosition(x, y);
    // Children are tried from the last map entry backwards, and the first one that accepts the
    // double click ends the search. The title bar is considered only when none did.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (DispatchDoubleClickToDeepestChild(it->second.get(), button, x, y))
            return;
    }
    if (button == 0 && movable && hasTitleBar && !iconified && IsOnTitleBar(x, y)) {
        // A double click on a title button must not also maximize or restore the window. Indexes
        // without a button simply give false.
        const bool onButton = IsOnTitleButton(0, x, y) || IsOnTitleButton(1, x, y) || IsOnTitleButton(2, x, y)
            || IsOnTitleButton(3, x, y);
        if (!onButton) {
            if (maximized)
                Restore();
            else
                Maximize();
            return;
        }
    }
    Core::Printf("GLWindow::EventMouseDoubleClick(), WindowID = %ld\n", static_cast<long>(id));
}

bool GLWindow::OnKey(int, bool, bool, bool)
{
    return false;
}

void GLWindow::SaveExtraState(json&) const
{
}

void GLWindow::ApplyExtraState(const json&)
{
}

void GLWindow::MouseProcessing()
{
    if (!active || !visible)
        return;
    if (!iconified) {
        ChildWindowMouseProcessingScaling();
        return;
    }
    // An iconified window routes no mouse input to its children, so those still marked as hovered
    // are told that the mouse left. Otherwise their hover state would stay on.
    for (auto& [childId, child] : children) {
        if (child && child->hover)
            child->EventMouseOut();
    }
}

double GLWindow::FrameInsetX() const
{
    int width = 1;
    int height = 1;
    ToolkitScreenSize(width, height);
    // NDC spans 2 units across the screen, so this comes to a quarter of the scaled border in
    // pixels: a border of 8 on a 1000-pixel screen gives 0.004, or 2 pixels.
    return ScaleUiValue(borderPx, 1.0, 256.0) * 0.5 / width;
}

double GLWindow::FrameInsetY() const
{
    int width = 1;
    int height = 1;
    ToolkitScreenSize(width, height);
    return ScaleUiValue(borderPx, 1.0, 256.0) * 0.5 / height;
}

// titleHeight is already in NDC, so it is only zoomed, not converted. The cap of 45% of the
// window's height leaves space below the bar: 0.1 at zoom 1.5 asks for 0.15, but a window 0.2 high
// gets 0.09.
double GLWindow::TitleBarHeight() const
{
    return std::min(std::max(titleHeight, 0.0) * uiZoom, std::max(std::fabs(y1 - y2) * 0.45, 0.0));
}

double GLWindow::StatusBarHeight() const
{
    int width = 1;
    int height = 1;
    ToolkitScreenSize(width, height);
    // Pixels become NDC by 2 / height, so a scaled bar of 54 pixels on a 1080-pixel screen is 0.1
    // high.
    return ScaleUiValue(std::max(statusBarHeightPx, 0.0), 0.0, 512.0) * 2.0 / height;
}

// The minimum is in plain screen pixels and does not go through UI scaling: 200 on a 1000-pixel
// screen is 0.4 in NDC.
double GLWindow::MinWidthNdc() const
{
    int width = 1;
    int height = 1;
    ToolkitScreenSize(width, height);
    return std::max(minWidthPx, 0.0) * 2.0 / width;
}

double GLWindow::MinHeightNdc() const
{
    int width = 1;
    int height = 1;
    ToolkitScreenSize(width, height);
    return std::max(minHeightPx, 0.0) * 2.0 / height;
}

// Y grows upwards, so y1 is the top and insets are subtracted from it. The title bar height
// replaces the top frame inset, while the status bar is added on top of the bottom one.
void GLWindow::ClientRect(double& outX1, double& outY1, double& outX2, double& outY2) const
{
    const double ix = hasFrame ? FrameInsetX() : 0.0;
    const double iy = hasFrame ? FrameInsetY() : 0.0;
    outX1 = x1 + ix;
    outY1 = y1 - (hasTitleBar ? TitleBarHeight() : iy);
    outX2 = x2 - ix;
    outY2 = y2 + iy + (statusBarShown ? StatusBarHeight() : 0.0);
}

// Child positions are fractions of the client area, with sy counted from the top down, since cy2 -
// cy1 is negative. With a client area from 0.8 down to -0.2, sy1 = 0.25 gives 0.55. A null child
// yields an all-zero rectangle.
void GLWindow::ChildRect(const GLChildWindow* child, double& outX1, double& outY1, double& outX2, double& outY2) const
{
    if (!child) {
        outX1 = outY1 = outX2 = outY2 = 0.0;
        return;
    }
    double cx1 = 0.0;
    double cy1 = 0.0;
    double cx2 = 0.0;
    double cy2 = 0.0;
    ClientRect(cx1, cy1, cx2, cy2);
    outX1 = cx1 + (cx2 - cx1) * child->sx1;
    outY1 = cy1 + (cy2 - cy1) * child->sy1;
    outX2 = cx1 + (cx2 - cx1) * child->sx2;
    outY2 = cy1 + (cy2 - cy1) * child->sy2;
}

bool GLWindow::StatusBarRect(double& outX1, double& outY1, double& outX2, double& outY2) const
{
    if (!statusBarShown || iconified)
        return false;
    const double h = StatusBarHeight();
    if (!(h > 0.0))
        return false;
    const double ix = FrameInsetX();
    const double iy = FrameInsetY();
    outX1 = x1 + ix;
    outY1 = y2 + iy + h;
    outX2 = x2 - ix;
    outY2 = y2 + iy;
    // False when the insets leave no width. The outputs have been written by then, so callers must
    // go by the return value.
    return x2 - ix > x1 + ix;
}

bool GLWindow::TitleButtonRect(int index, double& outX1, double& outY1, double& outX2, double& outY2) const
{
    // Slots count from the right edge: close, then windowed, then maximize. An index that matches
    // none of them keeps -1 and has no rectangle.
    int slot = -1;
    if (index == kTitleButtonClose)
        slot = 0;
    else if (index == kTitleButtonWindowed)
        slot = 1;
    else if (index == kTitleButtonMaximize)
        slot = 2;
    if (slot < 0 || !hasTitleBar || !visible)
        return false;
    const double b = TitleBarHeight();
    if (!(b > 0.0))
        return false;
    const double ix = FrameInsetX();
    const double iy = FrameInsetY();
    // Sizes scale with the bar height b. With b = 0.1, slot 0 spans 0.018 to 0.073 in from the
    // inner right edge and slot 1 starts at 0.074, so neighbours are 0.001 apart and never
    // overlap.
    outX2 = x2 - ix - (0.18 + 0.56 * slot) * b;
    outX1 = outX2 - 0.55 * b;
    outY1 = y1 - iy - 0.18 * b;
    outY2 = y1 - iy - b + 0.18 * b;
    return true;
}

bool GLWindow::IsOnTitleButton(int index, double x, double y) const
{
    double bx1 = 0.0;
    double by1 = 0.0;
    double bx2 = 0.0;
    double by2 = 0.0;
    if (!TitleButtonRect(index, bx1, by1, bx2, by2))
        return false;
    return bx1 <= x && x <= bx2 && by2 <= y && y <= by1;
}

bool GLWindow::IsOnTitleBar(double x, double y) const
{
    if (!hasTitleBar)
        return false;
    const double ix = FrameInsetX();
    const double iy = FrameInsetY();
    // The outer half of the frame inset at the top and sides does not count as title bar. The
    // bottom limit is the full bar height measured from y1, the same line where ClientRect starts.
    return x1 + ix / 2.0 <= x && x <= x2 - ix / 2.0 && y1 - TitleBarHeight() <= y && y <= y1 - iy / 2.0;
}

// Grows the window about its centre, leaving an axis that is already large enough at its size. A
// width of 0.1 centred on 0.5 with a minimum of 0.3 becomes 0.35 to 0.65. Nothing is written when
// both sizes suffice.
void GLWindow::EnforceMinimumSize()
{
    const double mw = MinWidthNdc();
    const double mh = MinHeightNdc();
    const double w = std::fabs(x2 - x1);
    const double h = std::fabs(y1 - y2);
    if (!(w < mw || h < mh))
        return;
    const double cx = (x1 + x2) / 2.0;
    const double hw = std::max(w, mw) / 2.0;
    x1 = cx - hw;
    x2 = cx + hw;
    const double cy = (y1 + y2) / 2.0;
    const double hh = std::max(h, mh) / 2.0;
    y1 = cy + hh;
    y2 = cy - hh;
}

void GLWindow::Maximize()
{
    // Saved only on the first call. Maximizing again refits the window to the current work area,
    // and saving then would overwrite the normal rectangle with the maximized one.
    if (!maximized) {
        restoreX1 = x1;
        restoreY1 = y1;
        restoreX2 = x2;
        restoreY2 = y2;
        hasRestoreRect = true;
    }
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    if (const GLDesktop* desktop = CurrentDesktop()) {
        desktop->WorkArea(left, top, right, bottom);
    } else {
        int width = 1;
        int height = 1;
        ToolkitScreenSize(width, height);
        const double g = kWorkAreaMarginPx;
        // The margin is converted from pixels and measured from the screen edges at -1 and 1: 8
        // pixels on a width of 1000 puts the left edge at -0.984. The bottom also leaves the
        // status band free, so a height of 1000 gives 2 * 77 / 1000 - 1 = -0.846.
        left = 2.0 * g / width - 1.0;
        right = 1.0 - 2.0 * g / width;
        top = 1.0 - 2.0 * g / height;
        bottom = 2.0 * (g + kDefaultStatusBandPx) / height - 1.0;
    }
    iconified = false;
    maximized = true;
    x1 = left;
    x2 = right;
    y1 = top;
    y2 = bottom;
}

void GLWindow::Restore()
{
    if (hasRestoreRect) {
        x1 = restoreX1;
        y1 = restoreY1;
        x2 = restoreX2;
        y2 = restoreY2;
        // The minimum is in pixels, so its NDC size may have grown if the screen size changed
        // since the rectangle was saved.
        EnforceMinimumSize();
    }
    maximized = false;
}

// The edge bits are 1 left, 2 right, 4 top and 8 bottom, and a corner combines two, such as 5 for
// top left. Each chosen edge follows the mouse but stops at the minimum size: with x2 = 0.5, a
// minimum of 0.3 and the mouse at 0.4, x1 stays at 0.2. An edge does not move once the mouse has
// passed the opposite one.
void GLWindow::ResizeByEdges(uint32_t edges)
{
    double mx = 0.0;
    double my = 0.0;
    MousePosition(mx, my);
    // The floor of 0.002 keeps the size above zero even when no minimum is configured.
    const double mw = std::max(MinWidthNdc(), 0.002);
    const double mh = std::max(MinHeightNdc(), 0.002);
    if ((edges & 1) && x2 > mx)
        x1 = std::min(x2 - mw, mx);
    if ((edges & 2) && x1 < mx)
        x2 = std::max(x1 + mw, mx);
    if ((edges & 4) && y2 < my)
        y1 = std::max(y2 + mh, my);
    if ((edges & 8) && y1 > my)
        y2 = std::min(y1 - mh, my);
}

// Applies only to movable windows without a title bar that are neither iconified nor maximized.
// The zone reaches the margin's distance both inside and outside the corner: 10 pixels on a width
// of 1000 is 0.02 either way. Screen sizes below 1 count as 1 to avoid dividing by zero.
bool GLWindow::IsOnTopLeftCorner(int screenWidth, int screenHeight, double x, double y) const
{
    if (!movable || hasTitleBar || iconified || maximized)
        return false;
    const double w = screenWidth < 1 ? 1.0 : screenWidth;
    const double h = screenHeight < 1 ? 1.0 : screenHeight;
    const double m = ClampResizeMarginPx(grabMarginPx);
    const double mx = 2.0 * m / w;
    const double my = 2.0 * m / h;
    const bool onLeft = std::fabs(x - x1) <= mx && y2 - my <= y && y <= y1 + my;
    const bool onTop = std::fabs(y - y1) <= my && x1 - mx <= x && x <= x2 + mx;
    return onLeft && onTop;
}

void GLWindow::StartFlash()
{
    if (!flashOnClick)
        return;
    frameShown = true;
    // Each new click moves the end time, so repeated clicks prolong the flash. A negative duration
    // counts as zero, which keeps the conversion to unsigned valid.
    flashEndTick = toolkitclock::TicksMs() + static_cast<uint64_t>(std::llround(std::max(flashSeconds, 0.0) * 1000.0));
}

// Creates the item or overwrites the one of that name, resetting its order to 0. Empty text hides
// the item but keeps its entry; an empty name is ignored.
void GLWindow::SetStatusItem(const std::string& name, const std::string& text, int alignment)
{
    if (name.empty())
        return;
    StatusItem& item = statusItems[name];
    item.name = name;
    item.text = text;
    item.alignment = alignment;
    item.order = 0;
    item.visible = !text.empty();
}

void GLWindow::SetStatusText(const std::string& text)
{
    statusText = text;
    // All three items are removed first, so a text with fewer parts leaves none of the old ones
    // behind. Empty or multi-line text stops after this and lives in statusText alone.
    statusItems.erase("__legacy_left");
    statusItems.erase("__legacy_center");
    statusItems.erase("__legacy_right");
    if (text.empty() || text.find('\n') != std::string::npos)
        return;

    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t bar = text.find('|', start);
        // Blank parts are dropped, so "a||b" counts as two pieces. The last piece has no bar after
        // it and runs to the end of the text.
        std::string piece = TrimSpace(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (!piece.empty())
            pieces.push_back(std::move(piece));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    if (pieces.empty())
        return;
    SetStatusItem("__legacy_left", pieces[0], 0);
    // Two pieces go left and right, not left and centre. From the third on, the rest is joined
    // again on the right: "A | B | C | D" gives A, B and "C | D".
    if (pieces.size() == 2) {
        SetStatusItem("__legacy_right", pieces[1], 2);
    } else if (pieces.size() >= 3) {
        SetStatusItem("__legacy_center", pieces[1], 1);
        std::string right = pieces[2];
        for (size_t i = 3; i < pieces.size(); ++i)
            right += " | " + pieces[i];
        SetStatusItem("__legacy_right", right, 2);
    }
}

GLChildWindow* GLWindow::AddChild(int64_t childId, std::unique_ptr<GLChildWindow> child)
{
    if (!child)
        return nullptr;
    // The map is keyed by int while the child keeps the full id, so ids must differ within int
    // range to stay separate. FindChild narrows in the same way.
    const int key = static_cast<int>(childId);
    child->id = childId;
    auto it = children.find(key);
    // A child already under this key is shut down before the assignment below destroys it.
    if (it != children.end() && it->second)
        it->second->Deinit();
    GLChildWindow* raw = child.get();
    children[key] = std::move(child);
    // The parent is set before Init, so the child's Init can already reach its window. The
    // returned pointer is not owning; it ends when the child is replaced or the window runs
    // Deinit.
    PropagateParentWindowRecursive(raw, this);
    raw->Init();
    return raw;
}

GLChildWindow* GLWindow::FindChild(int64_t childId) const
{
    const auto it = children.find(static_cast<int>(childId));
    return it == children.end() ? nullptr : it->second.get();
}
