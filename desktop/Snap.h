// Window snapping: the desktop's work area and the snap zone a dropped window
// rectangle falls into. Pure geometry; the desktop supplies screen size, reserves
// and zoom.
#pragma once

#include <vector>

namespace tavrinsnap {

// Work area in NDC (y upward) and its middles.
struct WorkArea {
    double left { -1 };
    double top { 1 };
    double right { 1 };
    double bottom { -1 };
    double MidX() const { return (left + right) / 2; }
    double MidY() const { return (top + bottom) / 2; }
};

// Snap codes of a dropped window.
enum SnapCode : int {
    SnapNone = 0,
    SnapMaximize = 1,
    SnapLeftHalf = 2,
    SnapRightHalf = 3,
    SnapTopLeft = 4,
    SnapTopRight = 5,
    SnapBottomLeft = 6,
    SnapBottomRight = 7,
    SnapBottomEdge = 11,
};

// Margin kept free around the work area, in pixels.
double WorkAreaMarginPx();

// Height in pixels reserved for the global status band: at least 44, at most 256.
double StatusBandReservePx(double statusBarHeightPx);

// Work area of a W x H screen (each counted as 1 when below 1). topPanelPx is
// the top panel's height when it is shown, else 0; statusBarHeightPx is the
// desktop's global status bar height, reserved whether or not it is shown.
WorkArea ComputeWorkArea(int width, int height, double topPanelPx, double statusBarHeightPx);

// Snap distance in pixels at a UI zoom: 18 x zoom, within 8..64.
double SnapThresholdPx(double uiZoom);

// Tests the rectangle against the work area's edges with the thresholds tx, ty
// (NDC, inclusive). Corners win over edges; among edges the order is top,
// left, right, bottom. On a hit the rectangle becomes the target and code the
// snap code (the bottom edge writes its code only when code was 0); returns
// whether code is non-zero afterwards.
bool SnapToWorkArea(const WorkArea& area, double tx, double ty,
    double& x1, double& y1, double& x2, double& y2, int& code);

// One dashed line from a to b (a <= b) whose pattern starts phase before a:
// the [start, end] pieces to draw, each non-empty and within [a, b].
struct DashSegment {
    double from { 0 };
    double to { 0 };
};
std::vector<DashSegment> DashedSegments(double a, double b, double dash, double gap, double phase);

} // namespace tavrinsnap
