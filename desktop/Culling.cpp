// Rectangle subtraction behind the desktop's occlusion culling; no GL, no desktop
// state, so the thresholds can be checked on plain rectangles.
#include "desktop/Culling.h"

#include <algorithm>

namespace tavrincull {

// Cuts covering rectangles out of a window's rectangle and turns what is left into a cull
// decision. The front-to-back pass measures each window against the opaque ones already passed, so
// its input must be ordered front first. The remaining pieces never overlap one another, which
// lets their areas simply be summed for the visible fraction.
std::vector<CullRect> SubtractCovers(const CullRect& r, const std::vector<CullRect>& covers)
{
    std::vector<CullRect> pieces { r };
    for (const CullRect& c : covers) {
        std::vector<CullRect> next;
        next.reserve(pieces.size() + 3);
        for (const CullRect& p : pieces) {
            const double ix1 = std::max(c.x1, p.x1);
            const double ix2 = std::min(c.x2, p.x2);
            bool overlap = false;
            double iy1 = 0, iy2 = 0;
            if (ix2 > ix1) {
                iy1 = std::min(c.y1, p.y1);
                iy2 = std::max(c.y2, p.y2);
                // Strict comparisons: rectangles that only touch, and empty covers, do not
                // overlap, so the piece stays whole.
                overlap = iy1 > iy2;
            }
            if (!overlap) {
                next.push_back(p);
                continue;
            }
            // A cover from (-0.5, 0.5) to (0.5, -0.5) on a piece from (-1, 1) to (1, -1) leaves
            // areas 1, 1, 0.5 and 0.5, so 3 of 4 stays visible. Sides the cover reaches give empty
            // parts, dropped below.
            const CullRect parts[4] = {
                { p.x1, p.y1, p.x2, iy1 }, // above the overlap
                { p.x1, iy2, p.x2, p.y2 }, // below it
                { p.x1, iy1, ix1, iy2 },   // left of it
                { ix2, iy1, p.x2, iy2 },   // right of it
            };
            for (const CullRect& part : parts)
                if (!part.IsEmpty())
                    next.push_back(part);
        }
        pieces = std::move(next);
        if (pieces.empty())
            break;
    }
    return pieces;
}

double VisibleFraction(const CullRect& r, const std::vector<CullRect>& covers)
{
    const double area = r.Area();
    if (area <= 1e-9)
        return 0.0;
    double visible = 0.0;
    for (const CullRect& p : SubtractCovers(r, covers))
        visible += p.Area();
    return visible / area;
}

bool ShouldCull(double visibleFraction, bool important)
{
    // At 0.2 visible, a normal window is culled and an important one is kept.
    if (visibleFraction <= kCullFractionImportant)
        return true;
    return !important && visibleFraction <= kCullFractionNormal;
}

std::vector<bool> CullFrontToBack(const std::vector<CullWindow>& windows)
{
    std::vector<bool> culled(windows.size(), false);
    std::vector<CullRect> covers;
    for (size_t i = 0; i < windows.size(); ++i) {
        const CullWindow& w = windows[i];
        if (w.rect.IsEmpty() || w.rect.Area() <= 1e-9)
            culled[i] = true;
        else
            culled[i] = ShouldCull(VisibleFraction(w.rect, covers), w.important);
        if (w.opaque)
            covers.push_back(w.rect);
    }
    return culled;
}

} // namespace tavrincull
