// Reading back the click regions the lobby view traces into the program log.
#include "support/TracedRegions.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace ombrixtest {

// Each word has the form action:param:x0,top,x1,bottom, so "3:7:-0.5,0.2,0.5,-0.2" gives action 3,
// param 7 and four edges. Words that do not read through to the last number are skipped. A line
// without a colon is read from its start, since npos + 1 wraps to 0.
std::vector<TracedRegion> ParseTracedRegions(const std::string& line)
{
    std::vector<TracedRegion> regions;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::string word;
    while (words >> word) {
        TracedRegion region;
        char colon1 = 0, colon2 = 0, comma1 = 0, comma2 = 0, comma3 = 0;
        std::istringstream parts(word);
        if (parts >> region.action >> colon1 >> region.param >> colon2 >> region.x0 >> comma1 >> region.top >> comma2
            >> region.x1 >> comma3 >> region.bottom)
            regions.push_back(region);
    }
    return regions;
}

std::vector<TracedRegion> LatestTracedRegions(const std::string& log)
{
    // The continuation marker has a comma after "regions", so this search cannot land on one and
    // finds the first line of the newest frame.
    const size_t at = log.rfind("view regions:");
    if (at == std::string::npos)
        return {};
    // A long trace goes on in "view regions, more:" lines; other lines may
    // stand between them.
    std::vector<TracedRegion> regions;
    for (size_t start = at; start < log.size();) {
        const size_t end = std::min(log.find('\n', start), log.size());
        const std::string line = log.substr(start, end - start);
        const size_t more = line.find("view regions, more:");
        if (start == at || more != std::string::npos) {
            // Text before the marker is cut off, because a colon in a log prefix would otherwise
            // be taken for the one that ends the marker.
            const std::vector<TracedRegion> part = ParseTracedRegions(line.substr(start == at ? 0 : more));
            regions.insert(regions.end(), part.begin(), part.end());
        }
        start = end + 1;
    }
    return regions;
}

std::optional<TracedRegion> FindTracedRegion(const std::vector<TracedRegion>& regions, int action, int param)
{
    for (const TracedRegion& region : regions)
        if (region.action == action && region.param == param)
            return region;
    return std::nullopt;
}

// View coordinates run from -1 to 1 with y upwards, while pixels count down from the top. In an
// 800 by 600 window the point (0.5, 0.5) becomes pixel (600, 150).
WindowPixel ViewPointPixel(double x, double y, int width, int height)
{
    return { std::lround((x + 1.0) / 2.0 * width), std::lround((1.0 - y) / 2.0 * height) };
}

WindowPixel RegionCentrePixel(const TracedRegion& region, int width, int height)
{
    return ViewPointPixel((region.x0 + region.x1) / 2.0, (region.top + region.bottom) / 2.0, width, height);
}

} // namespace ombrixtest
