// Per-window draw-time accumulators and the throttled report line the desktop
// logs when drawing the windows gets expensive.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct WindowProfileEntry {
    int64_t windowId { 0 };
    double totalMs { 0 };
    double maxMs { 0 };
    uint32_t sampleCount { 0 };
    std::string windowTitle;

    double Average() const { return sampleCount ? totalMs / sampleCount : 0.0; }
};

class WindowRenderProfile {
public:
    // Adds one draw of the window.
    void Record(int64_t windowId, double ms, const std::string& title);

    // Every 2000 ms (SDL ticks) builds the report line when the summed average
    // reaches 4 ms, and empties the accumulators either way. Returns the line
    // only when one is due.
    std::optional<std::string> Report(uint64_t nowMs, size_t culledCount);

    const std::map<uint64_t, WindowProfileEntry>& Accumulators() const { return m_accumulators; }

private:
    std::map<uint64_t, WindowProfileEntry> m_accumulators;
    uint64_t m_lastReportMs { 0 };
};

// The report line for entries (any order; sorted here by average, largest
// first, at most six listed), or nothing when the averages sum below 4 ms.
std::optional<std::string> FormatRenderProfileLine(std::vector<WindowProfileEntry> entries, size_t culledCount);
