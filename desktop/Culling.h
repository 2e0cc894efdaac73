// Occlusion culling of top-level windows as pure rectangle arithmetic: how much
// of a window's screen rectangle opaque windows nearer the front leave visible.
#pragma once

#include <vector>

namespace tavrincull {

// NDC rectangle, y upward: (x1, y1) is the top-left corner, (x2, y2) the
// bottom-right one. Non-empty when x2 > x1 and y1 > y2.
struct CullRect {
    double x1 { 0 };
    double y1 { 0 };
    double x2 { 0 };
    double y2 { 0 };

    bool IsEmpty() const { return !(x2 > x1) || !(y1 > y2); }
    double Area() const { return IsEmpty() ? 0.0 : (x2 - x1) * (y1 - y2); }
};

// One window as the front-to-back pass sees it.
struct CullWindow {
    CullRect rect;          // screen rectangle: frame included, offsets applied
    bool important { false }; // moved, focused, or the active window under the mouse
    bool opaque { false };    // hides what lies behind it
};

// Important windows stay drawn down to this visible fraction (inclusive cull).
inline constexpr double kCullFractionImportant = 0.08;
// Every other window disappears at this visible fraction (inclusive cull).
inline constexpr double kCullFractionNormal = 0.3;

// Subtracts every cover from r in order and returns the remaining pieces.
std::vector<CullRect> SubtractCovers(const CullRect& r, const std::vector<CullRect>& covers);

// Visible share of r (0..1) after the covers are taken away; 0 for an empty r.
double VisibleFraction(const CullRect& r, const std::vector<CullRect>& covers);

// Whether a window with the given visible fraction leaves the frame.
bool ShouldCull(double visibleFraction, bool important);

// Front-to-back culling of a whole draw order: result[i] tells whether
// windows[i] is culled. A culled opaque window still covers the ones behind it.
std::vector<bool> CullFrontToBack(const std::vector<CullWindow>& windows);

} // namespace tavrincull
