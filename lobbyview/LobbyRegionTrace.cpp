// The click-region trace of the end-to-end tests; see LobbyRegionTrace.h.
#include "lobbyview/LobbyRegionTrace.h"

#include "core/Core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace lobbyview {

std::string FormatClickRegions(const ClickRegions& regions)
{
    std::string line = "view regions:";
    char buffer[96];
    for (const ClickRegion& region : regions) {
        std::snprintf(buffer, sizeof(buffer), " %d:%d:%.4f,%.4f,%.4f,%.4f", region.action, region.param, region.x0,
            region.top, region.x1, region.bottom);
        line += buffer;
    }
    return line;
}

void TraceClickRegions(const ClickRegions& regions)
{
    static const bool enabled = [] {
        const char* value = std::getenv("OMBRIX_TRACE_REGIONS");
        return value && std::strcmp(value, "1") == 0;
    }();
    if (!enabled)
        return;
    static std::string last;
    std::string line = FormatClickRegions(regions);
    if (line == last)
        return;
    // A log line holds a few hundred bytes: a long trace goes out in parts at
    // region boundaries, the first as "view regions:", the rest as
    // "view regions, more:".
    constexpr size_t kPartBytes = 400;
    const std::string_view whole(line);
    size_t start = std::strlen("view regions:");
    const char* head = "view regions:";
    do {
        size_t end = whole.size();
        if (end - start > kPartBytes) {
            end = whole.rfind(' ', start + kPartBytes);
            if (end == std::string_view::npos || end <= start)
                end = whole.find(' ', start + 1);
            if (end == std::string_view::npos)
                end = whole.size();
        }
        const std::string part(whole.substr(start, end - start));
        Core::Printf("%s%s\n", head, part.c_str());
        head = "view regions, more:";
        start = end;
    } while (start < whole.size());
    last = std::move(line);
}

} // namespace lobbyview
