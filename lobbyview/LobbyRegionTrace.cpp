// The click-region trace of the end-to-end tests; see LobbyRegionTrace.h.
#include "lobbyview/LobbyRegionTrace.h"

#include "core/Core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    Core::Printf("%s\n", line.c_str());
    last = std::move(line);
}

} // namespace lobbyview
