// Work area and snap zones of the desktop's window moves.
#include "desktop/Snap.h"

#include <algorithm>
#include <cmath>

namespace tavrinsnap {

// Computes the work area in NDC, fits a window rectangle to its edges and cuts lines into dashes,
// without keeping any state. ComputeWorkArea builds its insets from the margin and the status
// band, and SnapToWorkArea takes the finished area. SnapThresholdPx answers in pixels while
// SnapToWorkArea compares NDC distances, so a caller has to convert in between.
double WorkAreaMarginPx()
{
    return std::clamp(8.0, 4.0, 24.0);
}

double StatusBandReservePx(double statusBarHeightPx)
{
    return std::clamp(std::max(statusBarHeightPx, 44.0), 44.0, 256.0);
}

WorkArea ComputeWorkArea(int width, int height, double topPanelPx, double statusBarHeightPx)
{
    const double W = width < 1 ? 1.0 : width;
    const double H = height < 1 ? 1.0 : height;
    const double g = WorkAreaMarginPx();
    const double T = g + std::max(topPanelPx, 0.0);
    const double B = g + StatusBandReservePx(statusBarHeightPx);
    WorkArea a;
    // NDC spans 2 units across W pixels, so p pixels are 2p/W. With W = 1600 and the margin of 8,
    // left is -0.99 and right is 0.99.
    a.left = 2 * g / W - 1;
    a.right = 1 - 2 * g / W;
    a.top = 1 - 2 * T / H;
    a.bottom = 2 * B / H - 1;
    return a;
}

double SnapThresholdPx(double uiZoom)
{
    return std::clamp(18.0 * uiZoom, 8.0, 64.0);
}

bool SnapToWorkArea(const WorkArea& a, double tx, double ty,
    double& x1, double& y1, double& x2, double& y2, int& code)
{
    const bool nearL = std::fabs(x1 - a.left) <= tx;
    const bool nearR = std::fabs(x2 - a.right) <= tx;
    const bool nearT = std::fabs(y1 - a.top) <= ty;
    const bool nearB = std::fabs(y2 - a.bottom) <= ty;
    const double mx = a.MidX();
    const double my = a.MidY();

    auto set = [&](int c, double nx1, double ny1, double nx2, double ny2) {
        x1 = nx1;
        y1 = ny1;
        x2 = nx2;
        y2 = ny2;
        code = c;
        return true;
    };
    // Corners have to be tested first, because a rectangle near a corner also passes both
    // single-edge tests below.
    if (nearL && nearT)
        return set(SnapTopLeft, a.left, a.top, mx, my);
    if (nearR && nearT)
        return set(SnapTopRight, mx, a.top, a.right, my);
    if (nearL && nearB)
        return set(SnapBottomLeft, a.left, my, mx, a.bottom);
    if (nearR && nearB)
        return set(SnapBottomRight, mx, my, a.right, a.bottom);
    if (nearT)
        return set(SnapMaximize, a.left, a.top, a.right, a.bottom);
    if (nearL)
        return set(SnapLeftHalf, a.left, a.top, mx, a.bottom);
    if (nearR)
        return set(SnapRightHalf, mx, a.top, a.right, a.bottom);
    if (nearB) {
        // The height is taken before y2 changes, so the window slides to the bottom edge without
        // being resized; x1 and x2 stay as they are.
        const double h = y1 - y2;
        y2 = a.bottom;
        y1 = a.bottom + h;
        if (code == 0)
            code = SnapBottomEdge;
        return code != 0;
    }
    return false;
}

std::vector<DashSegment> DashedSegments(double a, double b, double dash, double gap, double phase)
{
    std::vector<DashSegment> out;
    // The negated comparisons also reject NaN, and a positive dash + gap guarantees that the loop
    // advances.
    if (!(dash > 0) || !(dash + gap > 0))
        return out;
    // With a = 0, b = 10, dash = 4, gap = 2 and phase = 1, s runs -1, 5 and gives the pieces [0,
    // 3] and [5, 9].
    for (double s = a - phase; s < b; s += dash + gap) {
        const double from = std::max(s, a);
        const double to = std::min(s + dash, b);
        if (to > from)
            out.push_back({ from, to });
    }
    return out;
}

} // namespace tavrinsnap
