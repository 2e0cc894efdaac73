// The widgets' drawing helpers over the core's renderer and text renderer.
#include "widgets/WidgetDraw.h"

#include "core/GLColor.h"
#include "core/Rend.h"
#include "core/RendCoreAccess.h"
#include "core/TTF.h"
#include "widgets/GLChildWindow.h"
#include "widgets/GLRenderState.h"
#include "widgets/GLWindow.h"
#include "widgets/ToolkitEnv.h"

#include <algorithm>
#include <cmath>

// Gives widgets their screen size, clipping, simple shapes and placement within a window. The
// shape functions fetch the renderer at each call and draw nothing without one. Clipping is shared
// GL state: ClipToRect leaves the stencil test on for all later drawing until EndClip, so the
// calls belong in pairs.
ScreenPixels CurrentScreenPixels()
{
    ScreenPixels screen;
    ToolkitScreenSize(screen.width, screen.height);
    if (screen.width < 1)
        screen.width = 1;
    if (screen.height < 1)
        screen.height = 1;
    return screen;
}

// Does not check that the font is ready, unlike LoadedFont; the result can also be null.
TTF* WidgetText()
{
    Rend* rend = CoreRenderer();
    return rend ? rend->ttf.get() : nullptr;
}

int RendererFontSize()
{
    Rend* rend = CoreRenderer();
    return rend ? rend->fontSize : 32;
}

void ClipToRect(double x1, double y1, double x2, double y2)
{
    SetGLSwitch(GLSwitch::StencilTest, true);
    if (Rend* rend = CoreRenderer())
        rend->SetStencilClipRect(float(x1), float(y1), float(x2), float(y2));
}

void EndClip()
{
    SetGLSwitch(GLSwitch::StencilTest, false);
}

void DrawRectLoop(const GLColor* color, double x1, double y1, double x2, double y2, double width)
{
    Rend* rend = CoreRenderer();
    // BeginModernBatch is tested last, so a batch is opened only when something will be drawn; if
    // it fails, no end call is due.
    if (!rend || !color || !rend->BeginModernBatch())
        return;
    // Corners in order around the rectangle; the line loop itself joins the last to the first.
    const std::vector<float> points { float(x1), float(y1), float(x2), float(y1), float(x2), float(y2), float(x1),
        float(y2) };
    rend->DrawLineLoop(points, color, float(width));
    rend->EndModernBatch();
}

void FillNdcTriangles(const GLColor* color, const std::vector<double>& points)
{
    Rend* rend = CoreRenderer();
    if (!rend || !color || !rend->BeginModernBatch())
        return;
    const std::vector<float> floats(points.begin(), points.end());
    rend->FillTriangles(floats, color);
    rend->EndModernBatch();
}

int RoundHalfAway(double value)
{
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    return int(std::lround(value));
}

UprightRect MakeUpright(double x1, double y1, double x2, double y2)
{
    UprightRect r;
    // Remembers the flip before the edges are sorted: x1 = 0.5 and x2 = -0.5 give left -0.5, right
    // 0.5 and mirroredX.
    r.mirroredX = x2 < x1;
    r.mirroredY = y1 < y2;
    r.left = std::min(x1, x2);
    r.right = std::max(x1, x2);
    r.top = std::max(y1, y2);
    r.bottom = std::min(y1, y2);
    return r;
}

bool FractionRectInWindow(const GLChildWindow& widget, double& left, double& top, double& right, double& bottom)
{
    if (!widget.parent)
        return false;
    const ScreenPixels screen = CurrentScreenPixels();
    const GLWindow& window = *widget.parent;
    const double dx = window.hasFrame ? 0.5 * window.borderPx / screen.width : 0.0;
    const double dy = window.hasFrame ? 0.5 * window.borderPx / screen.height : 0.0;
    // The left inset applies in full at any fraction, while the right one scales with sx2. For a
    // window from -0.5 to 0.5 with dx = 0.01, fractions 0 and 1 give -0.49 and 0.49.
    left = window.x1 + dx + (window.x2 - window.x1) * widget.sx1;
    right = window.x1 + (window.x2 - dx - window.x1) * widget.sx2;
    // A title bar's height takes the place of the border inset at the top.
    top = window.y1 - (window.hasTitleBar ? window.titleHeight : dy) + (window.y2 - window.y1) * widget.sy1;
    bottom = window.y1 + (window.y2 + dy - window.y1) * widget.sy2;
    // For an empty rectangle the outputs are already written; without a parent they are left
    // untouched.
    return right > left && top > bottom;
}
