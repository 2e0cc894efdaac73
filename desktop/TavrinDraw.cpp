// Tavrin::CullAndDrawWindows: occlusion culling, back-to-front drawing with the render
// profile, and the snap preview; relies on the culling and snap helpers and the renderer.
#include "desktop/Tavrin.h"

#include "core/Core.h"
#include "core/Rend.h"
#include "core/UiZoom.h"
#include "desktop/Culling.h"
#include "desktop/RenderProfile.h"
#include "desktop/Snap.h"
#include "widgets/GLRenderState.h"
#include "widgets/ToolkitClock.h"

#include <chrono>
#include <cmath>
#include <set>

namespace {

// Process-wide: every report covers the draws since the previous one.
WindowRenderProfile& RenderProfile()
{
    static WindowRenderProfile profile;
    return profile;
}

Rend* CoreRenderer()
{
    // Null without a core or without a renderer; callers test the result before drawing.
    return g_core ? g_core->rend : nullptr;
}

const GLColor kDashColor(0.99f, 0.92f, 0.24f, 0.98f);

// Positions are in screen units that span 2 across each axis, while phasePx is in pixels. fixed is
// the y of a horizontal line and the x of a vertical one.
void DrawDashes(bool horizontal, double fixed, double from, double to, double phasePx)
{
    Rend* r = CoreRenderer();
    if (!r)
        return;
    int W = 1, H = 1;
    ToolkitScreenSize(W, H);
    // Turns pixels into screen units along the line's own axis: on a 1920 px wide screen a 14 px
    // dash is 14 * 2 / 1920, about 0.0146. The line width below is passed on without this factor.
    const double scale = horizontal ? 2.0 / W : 2.0 / H;
    const double dash = ScaleUiValue(14, 8, 26) * scale;
    const double gap = ScaleUiValue(9, 5, 18) * scale;
    const float width = float(ScaleUiValue(5, 1, 16));
    for (const auto& seg : tavrinsnap::DashedSegments(from, to, dash, gap, phasePx * scale)) {
        if (horizontal)
            r->DrawLine(&kDashColor, float(seg.from), float(fixed), float(seg.to), float(fixed), width);
        else
            r->DrawLine(&kDashColor, float(fixed), float(seg.from), float(fixed), float(seg.to), width);
    }
}

} // namespace

// The end points are in screen units, but phase is in pixels and is converted in DrawDashes.
void DrawDashedHLine(double xFrom, double xTo, double y, double phase)
{
    DrawDashes(true, y, xFrom, xTo, phase);
}

void DrawDashedVLine(double x, double yFrom, double yTo, double phase)
{
    DrawDashes(false, x, yFrom, yTo, phase);
}

void Tavrin::CullAndDrawWindows()
{
    // An id listed twice counts once, at its place nearest the front.
    std::vector<int64_t> frontToBack;
    // insert reports true only for the first sighting, so a drawOrder of 5, 3, 5 becomes 5, 3.
    // Without this a window could be drawn twice, or be tested for culling against itself.
    std::set<int64_t> seen;
    for (int64_t windowId : drawOrder)
        if (seen.insert(windowId).second)
            frontToBack.push_back(windowId);

    // Culling pass, front to back.
    culledIds.clear();
    // candidates and candidateIds grow in step, because the culling result is given by position.
    // Positions in frontToBack would not do: skipped windows leave gaps there.
    std::vector<tavrincull::CullWindow> candidates;
    std::vector<int64_t> candidateIds;
    for (int64_t windowId : frontToBack) {
        GLWindow* w = FindWindow(windowId);
        // Hidden and iconified windows never become candidates, so they cannot cover anything
        // either.
        if (!w || !w->visible || w->iconified)
            continue;
        const bool follow = w->followsDesktopDrag;
        // The rectangle has to be where the window appears, so pan applies to each window and the
        // drag offset only to the one being dragged, whose own coordinates stay put until the
        // drop.
        const double ox = panX + (follow ? dragOffsetX : 0.0);
        const double oy = panY + (follow ? dragOffsetY : 0.0);
        const double ix = w->FrameInsetX(), iy = w->FrameInsetY();
        tavrincull::CullWindow c;
        // Grown outwards by the frame insets. y points up and y1 is the top edge, hence plus at y1
        // and minus at y2.
        c.rect = { w->x1 - ix + ox, w->y1 + iy + oy, w->x2 + ix + ox, w->y2 - iy + oy };
        // Flags the window being dragged, focused or hovered for the culling helper.
        c.important = follow || w->focused || (mouseInActiveWindow && windowId == activeWindowId);
        c.opaque = IsWindowOpaqueForCulling(w);
        candidates.push_back(c);
        candidateIds.push_back(windowId);
    }
    // With culling switched off culledIds stays empty from the clear above, and every visible
    // window is drawn.
    if (occlusionCulling) {
        const std::vector<bool> culled = tavrincull::CullFrontToBack(candidates);
        for (size_t i = 0; i < culled.size(); ++i)
            if (culled[i])
                culledIds.push_back(candidateIds[i]);
    }
    const std::set<int64_t> culledSet(culledIds.begin(), culledIds.end());

    // Drawing pass, back to front.
    for (auto it = frontToBack.rbegin(); it != frontToBack.rend(); ++it) {
        const int64_t windowId = *it;
        if (culledSet.count(windowId))
            continue;
        // Looked up anew rather than kept from the culling pass, since drawing an earlier window
        // may have closed this one.
        GLWindow* w = FindWindow(windowId);
        if (!w || !w->visible || w->iconified)
            continue;
        const bool follow = w->followsDesktopDrag;
        const auto t0 = std::chrono::steady_clock::now();
        w->Draw(follow ? dragOffsetX : 0.0, follow ? dragOffsetY : 0.0);
        const auto t1 = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        // Draw may have closed or replaced windows; look the title up again.
        if (GLWindow* after = FindWindow(windowId))
            RenderProfile().Record(windowId, ms, after->title);
    }

    // Comes after the window loop so that the preview lies on top of all windows.
    if (snapPreviewShown) {
        if (Rend* r = CoreRenderer()) {
            // Declared before the first switch is touched, so that it captures the state from
            // before the preview.
            GLStateSnapshot saved;
            SetGLSwitch(GLSwitch::DepthTest, false);
            SetGLSwitch(GLSwitch::Blend, true);
            UseAlphaBlending();
            SetGLSwitch(GLSwitch::Texture2D, false);
            if (r->BeginModernBatch()) {
                const GLColor fill(0.12f, 0.26f, 0.62f, 0.12f);
                r->FillRect(&fill, float(snapPreviewX1), float(snapPreviewY1), float(snapPreviewX2),
                    float(snapPreviewY2));
                // Has to use the same dash and gap sizes as DrawDashes. The pattern repeats after
                // one period, so wrapping the phase shows no jump: with sizes 14 and 9 the period
                // is 23, and frame 10 gives 35 mod 23 = 12.
                const double period = ScaleUiValue(14, 8, 26) + ScaleUiValue(9, 5, 18);
                // The dashes march by 3.5 px a frame.
                const double phase = std::fmod(double(r->frameCounter) * 3.5, period);
                DrawDashedHLine(snapPreviewX1, snapPreviewX2, snapPreviewY1, phase);
                DrawDashedHLine(snapPreviewX1, snapPreviewX2, snapPreviewY2, phase);
                // Runs from y2 to y1 because y2 is the lower edge; that way the range ascends like
                // the horizontal ones.
                DrawDashedVLine(snapPreviewX1, snapPreviewY2, snapPreviewY1, phase);
                DrawDashedVLine(snapPreviewX2, snapPreviewY2, snapPreviewY1, phase);
                r->EndModernBatch();
            }
        }
    }

    // Report is called on every draw, with or without g_core; only the printing depends on it.
    // Passing the text through "%s" keeps a percent sign in it from being read as a format.
    if (auto line = RenderProfile().Report(toolkitclock::TicksMs(), culledIds.size()); line && g_core)
        Core::Printf("%s\n", line->c_str());
}
