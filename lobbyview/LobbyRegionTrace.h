// A switch for end-to-end tests: with OMBRIX_TRACE_REGIONS=1 in the
// environment, every frame whose click regions differ from the previous
// frame's writes them to the program log, so a test driving the program with
// real mouse events can find where to click. Off by default; main thread only.
#pragma once

#include "lobbyview/LobbyClickRegion.h"

#include <string>

namespace lobbyview {

// One line: "view regions:" then " action:param:x0,top,x1,bottom" per region
// in drawing order (coordinates in NDC with four decimals).
std::string FormatClickRegions(const ClickRegions& regions);

// Logs the regions when the switch is on and they changed since the last call:
// the line above, cut at region boundaries into parts that fit a log line, the
// parts after the first starting "view regions, more:".
void TraceClickRegions(const ClickRegions& regions);

} // namespace lobbyview
