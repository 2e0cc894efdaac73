// Window draw-time profile and its report line.
#include "desktop/RenderProfile.h"

#include <algorithm>
#include <cstdio>

namespace {

// Gathers draw times per window and turns them into one throttled text line. Record adds to a
// window's accumulator; Report, when its interval has passed, copies the accumulators out, empties
// them and lets FormatRenderProfileLine decide whether the cost is worth a line.
std::string FormatG(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

} // namespace

void WindowRenderProfile::Record(int64_t windowId, double ms, const std::string& title)
{
    WindowProfileEntry& e = m_accumulators[uint64_t(windowId)];
    e.windowId = windowId;
    e.totalMs += ms;
    e.maxMs = std::max(ms, e.maxMs);
    e.sampleCount += 1;
    e.windowTitle = title;
}

std::optional<std::string> WindowRenderProfile::Report(uint64_t nowMs, size_t culledCount)
{
    // The last report time starts at 0, so the first report waits until nowMs reaches 2000.
    if (nowMs - m_lastReportMs < 2000)
        return std::nullopt;
    m_lastReportMs = nowMs;
    std::vector<WindowProfileEntry> entries;
    entries.reserve(m_accumulators.size());
    for (const auto& [id, e] : m_accumulators)
        entries.push_back(e);
    m_accumulators.clear();
    return FormatRenderProfileLine(std::move(entries), culledCount);
}

std::optional<std::string> FormatRenderProfileLine(std::vector<WindowProfileEntry> entries, size_t culledCount)
{
    double sum = 0.0;
    // The averages are added up, not averaged again: two windows at 3 ms and 1.5 ms give 4.5 and
    // pass the limit.
    for (const WindowProfileEntry& e : entries)
        sum += e.Average();
    if (sum < 4.0)
        return std::nullopt;
    // Ties keep their incoming order, which from Report is the map's ascending key order.
    std::stable_sort(entries.begin(), entries.end(),
        [](const WindowProfileEntry& a, const WindowProfileEntry& b) { return a.Average() > b.Average(); });
    std::string line = "Window render profile avg=" + FormatG(sum) + "ms culled=" + std::to_string(culledCount) + " top:";
    const size_t n = std::min<size_t>(entries.size(), 6);
    for (size_t i = 0; i < n; ++i) {
        const WindowProfileEntry& e = entries[i];
        line += " #" + std::to_string(e.windowId) + " '" + e.windowTitle + "' avg=" + FormatG(e.Average())
            + " max=" + FormatG(e.maxMs);
    }
    return line;
}
