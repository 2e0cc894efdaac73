// End-to-end test piece: the click regions the lobby view traces into the
// program log (OMBRIX_TRACE_REGIONS) read back, so that real X clicks aim at
// what the running program painted.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ombrixtest {

struct TracedRegion {
    int action { 0 };
    int param { 0 };
    double x0 { 0.0 };
    double top { 0.0 };
    double x1 { 0.0 };
    double bottom { 0.0 };
};

// The regions of one "view regions:" line.
std::vector<TracedRegion> ParseTracedRegions(const std::string& line);
// The regions of the newest traced frame of a log: its "view regions:" line
// and the "view regions, more:" lines that go on with it; empty if none.
std::vector<TracedRegion> LatestTracedRegions(const std::string& log);
// The first region with this action and parameter.
std::optional<TracedRegion> FindTracedRegion(const std::vector<TracedRegion>& regions, int action, int param);

// A window pixel (from the top-left corner) for a point of the view.
struct WindowPixel {
    long x { 0 };
    long y { 0 };
};
WindowPixel ViewPointPixel(double x, double y, int width, int height);
// The middle of a region in a window of that size.
WindowPixel RegionCentrePixel(const TracedRegion& region, int width, int height);

} // namespace ombrixtest
