// End-to-end test pieces for the X server: finding the window a child process
// opened, and reading its pixels with xwd (from x11-apps).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ombrixtest {

class ChildProcess;

// The X window id (as xwininfo prints it, e.g. "0x200007") of the window with
// exactly this title that belongs to the child, waiting up to the timeout.
// Empty when none appears or the child ends first. Other tests may run their
// own copy of the program on the same server, so the window's process id must
// match.
std::optional<std::string> WaitForChildWindow(ChildProcess& child, const std::string& title,
    const std::map<std::string, std::string>& environment, std::chrono::seconds timeout);

// A captured window: 8-bit RGB, rows from the top.
struct CapturedImage {
    int width { 0 };
    int height { 0 };
    std::vector<uint8_t> rgb;

    std::array<uint8_t, 3> At(int x, int y) const
    {
        const size_t at = (static_cast<size_t>(y) * width + x) * 3;
        return { rgb[at], rgb[at + 1], rgb[at + 2] };
    }
};

// The window's current contents through "xwd -silent -id"; empty on failure.
std::optional<CapturedImage> CaptureWindow(const std::string& windowId,
    const std::map<std::string, std::string>& environment);

// Whether every channel lies within the tolerance of the colour.
bool NearColor(const std::array<uint8_t, 3>& pixel, int r, int g, int b, int tolerance);

} // namespace ombrixtest
