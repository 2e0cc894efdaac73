// The vertical scroll bar: thumb geometry, drawing, track clicks and thumb drags.
#include "widgets/GLScrollBarV.h"

#include "core/GLColor.h"
#include "core/MouseState.h"
#include "core/Theme.h"
#include "widgets/GLDesktop.h"
#include "widgets/GLRenderState.h"
#include "widgets/GLWindow.h"
#include "widgets/ToolkitEnv.h"
#include "widgets/WidgetDraw.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Track and thumb of a rectangle already put in the upright orientation.
struct ThumbGeometry {
    // y grows upwards, so the bottom fields hold the smaller values until ThumbOf swaps them back
    // for a mirrored bar.
    double left { 0 };
    double right { 0 };
    double trackBottom { 0 };
    double trackTop { 0 };
    double thumbBottom { 0 };
    double thumbTop { 0 };
};

// Insets the track, sizes the thumb as a share of the track's length, then places it by position
// within the length the thumb leaves free. Expects left < right and bottom < top, which ThumbOf
// arranges through MakeUpright.
ThumbGeometry ComputeThumb(double left, double top, double right, double bottom, double position, double thumbSize)
{
    const ScreenPixels screen = CurrentScreenPixels();
    ThumbGeometry g;
    g.left = left + screen.X(3);
    g.right = right - screen.X(3);
    // A bar too narrow for the inset uses its full width instead, so left and right don't cross.
    // The track below falls back the same way.
    if (!(g.right > g.left)) {
        g.left = left;
        g.right = right;
    }
    g.trackBottom = bottom + screen.Y(3);
    g.trackTop = top - screen.Y(3);
    if (!(g.trackTop > g.trackBottom)) {
        g.trackBottom = bottom;
        g.trackTop = top;
    }
    const double length = g.trackTop - g.trackBottom;
    // The minimum length keeps the thumb grabbable for long content. The outer min matters on a
    // short bar, where that minimum could exceed the track and make length - thumb negative.
    const double thumb = std::min(length, std::max(screen.Y(9), thumbSize * length));
    // With a track 1.0 long and a thumb of 0.2, position 0.5 puts the thumb's bottom 0.4 above the
    // track's bottom. MouseProcessing inverts this formula while dragging, so the two must change
    // together.
    g.thumbBottom = g.trackBottom + std::clamp(position, 0.0, 1.0) * (length - thumb);
    g.thumbTop = g.thumbBottom + thumb;
    return g;
}

// Computes in upright coordinates and then swaps the results back, so a rectangle given with
// exchanged edges gets a thumb with the same orientation. Callers that need ordered edges must
// sort them, as MouseProcessing does.
ThumbGeometry ThumbOf(const GLScrollBarV& bar)
{
    const UprightRect r = MakeUpright(bar.x1, bar.y1, bar.x2, bar.y2);
    ThumbGeometry g = ComputeThumb(r.left, r.top, r.right, r.bottom, bar.position, bar.thumbSize);
    if (r.mirroredX) {
        std::swap(g.left, g.right);
    }
    if (r.mirroredY) {
        std::swap(g.trackBottom, g.trackTop);
        std::swap(g.thumbBottom, g.thumbTop);
    }
    return g;
}

} // namespace

// The colours are allocated here and owned through raw pointers until Deinit deletes them, so a
// second Init without a Deinit between would leak the first set.
bool GLScrollBarV::Init()
{
    GLChildWindow::Init();
    trackColor = new GLColor(0.25f, 0.25f, 0.25f, 1.0f);
    thumbColor = new GLColor(0.2f, 0.7f, 0.95f, 1.0f);
    thumbHoverColor = new GLColor(0.35f, 0.8f, 1.0f, 1.0f);
    borderColor = new GLColor(0.5f, 0.5f, 0.5f, 1.0f);
    borderFocusColor = new GLColor(*ThemeAccentColor());
    Clamp();
    return true;
}

void GLScrollBarV::Deinit()
{
    GLChildWindow::Deinit();
    for (GLColor** color : { &trackColor, &thumbColor, &thumbHoverColor, &borderColor, &borderFocusColor }) {
        delete *color;
        *color = nullptr;
    }
}

void GLScrollBarV::Clamp()
{
    // The finiteness test comes first, so positive infinity ends at 0 and not at 1, and NaN can't
    // slip past the comparisons.
    if (!std::isfinite(position) || position < 0.0)
        position = 0.0;
    else if (position > 1.0)
        position = 1.0;
    stepRatio = std::isfinite(stepRatio) ? std::clamp(stepRatio, 0.0, 1.0) : 0.0;
    thumbSize = std::isfinite(thumbSize) ? std::clamp(thumbSize, 0.02, 1.0) : 0.02;
}

void GLScrollBarV::ThumbRect(double& outX1, double& outY1, double& outX2, double& outY2) const
{
    const ThumbGeometry g = ThumbOf(*this);
    outX1 = g.left;
    outX2 = g.right;
    outY1 = g.thumbTop;
    outY2 = g.thumbBottom;
}

void GLScrollBarV::TrackRange(double& bottom, double& top) const
{
    const ThumbGeometry g = ThumbOf(*this);
    bottom = g.trackBottom;
    top = g.trackTop;
}

// Stores the rectangle without the offset, because ThumbOf and the mouse code work from the stored
// one. The offset is added just to the coordinates that are painted.
void GLScrollBarV::Draw(double rx1, double ry1, double rx2, double ry2, double ox, double oy)
{
    x1 = rx1;
    y1 = ry1;
    x2 = rx2;
    y2 = ry2;
    Clamp();
    // The rectangle is stored even when nothing is drawn. A rectangle with exchanged edges is not
    // drawn either.
    if (!visible || !(x1 < x2) || !(y1 > y2))
        return;
    // Depth testing is turned off so the thumb and border aren't rejected against the track. It is
    // restored only if it was on, which leaves the caller's state as it was.
    const bool depth = IsGLSwitchOn(GLSwitch::DepthTest);
    if (depth)
        SetGLSwitch(GLSwitch::DepthTest, false);
    FillColorRect(trackColor, x1 + ox, y1 + oy, x2 + ox, y2 + oy);
    double tx1, ty1, tx2, ty2;
    ThumbRect(tx1, ty1, tx2, ty2);
    FillColorRect(thumbHover ? thumbHoverColor : thumbColor, tx1 + ox, ty1 + oy, tx2 + ox, ty2 + oy);
    DrawRectLoop(focused ? borderFocusColor : borderColor, x1 + ox, y1 + oy, x2 + ox, y2 + oy, borderWidthPx);
    if (depth)
        SetGLSwitch(GLSwitch::DepthTest, true);
}

void GLScrollBarV::DrawInWindow(double ox, double oy)
{
    double l, t, r, b;
    if (parent && FractionRectInWindow(*this, l, t, r, b))
        Draw(l, t, r, b, ox, oy);
}

// Turns the mouse state into hover, drag and step changes on position. A press is found by
// comparing the current button with the previous one, so holding the button on the track steps
// once.
void GLScrollBarV::MouseProcessing()
{
    Clamp();
    GLDesktop* desktop = CurrentDesktop();
    // A running drag claims the mouse before anything else is examined, even when the pointer has
    // left the bar.
    if (dragging && desktop)
        desktop->mouseConsumed = true;
    const MouseState* mouse = ToolkitMouse();
    if (!mouse)
        return;
    const double mx = mouse->position[0];
    const double my = mouse->position[1];
    const bool leftDown = mouse->buttons[0] != 0;
    const bool leftWasDown = mouse->previousButtons[0] != 0;

    double dx = 0.0;
    double dy = 0.0;
    GetDragOffset(dx, dy);
    const ThumbGeometry g = ThumbOf(*this);
    // min and max undo the mirrored order ThumbOf may return, and the drag offset moves the
    // geometry to where the bar appears on screen.
    const double thumbLeft = std::min(g.left, g.right) + dx;
    const double thumbRight = std::max(g.left, g.right) + dx;
    const double thumbBottom = std::min(g.thumbBottom, g.thumbTop) + dy;
    const double thumbTop = std::max(g.thumbBottom, g.thumbTop) + dy;
    const double trackBottom = std::min(g.trackBottom, g.trackTop) + dy;
    const double trackTop = std::max(g.trackBottom, g.trackTop) + dy;
    const double thumbLength = thumbTop - thumbBottom;

    const bool inBar = ScreenRectContains(mx, my);
    const bool onThumb = thumbLeft <= mx && mx <= thumbRight && thumbBottom <= my && my <= thumbTop;
    thumbHover = onThumb;

    if (leftDown && !leftWasDown && inBar) {
        if (desktop)
            desktop->mouseConsumed = true;
        focused = true;
        if (onThumb) {
            dragging = true;
            // Remembering where the thumb was gripped keeps it from jumping under the pointer when
            // the drag starts.
            dragGrabOffset = my - thumbBottom;
        } else {
            // A press above the thumb's centre moves towards 1, one below it towards 0, by
            // stepRatio. Clamp then stops the move at the ends.
            position += my > (thumbBottom + thumbTop) / 2 ? stepRatio : -stepRatio;
            Clamp();
        }
    }
    if (!leftDown && leftWasDown)
        dragging = false;
    if (dragging) {
        if (leftDown) {
            // Travel is the distance the thumb's bottom can cover. It is zero when the thumb fills
            // the track, and dividing by it would then fail.
            const double travel = (trackTop - trackBottom) - thumbLength;
            if (travel > 0.0) {
                // On a track from 0 to 1 with a thumb of 0.2, mouse y 0.5 and a grab offset of 0.1
                // give a bottom of 0.4, and 0.4 / 0.8 gives position 0.5.
                const double bottom = std::min(trackTop - thumbLength, std::max(trackBottom, my - dragGrabOffset));
                position = (bottom - trackBottom) / travel;
                Clamp();
            } else {
                position = 0.0;
            }
        } else {
            dragging = false;
        }
    }
    interacting = leftDown && (inBar || dragging);
}

GLScrollBarV* AddChildScrollBar(GLWindow* window, int64_t id)
{
    if (!window)
        return nullptr;
    return static_cast<GLScrollBarV*>(window->AddChild(id, std::make_unique<GLScrollBarV>()));
}
