// Test fixture piece for toolkit tests: a fixed screen size, a mouse state, the
// toolkit's clocks, clipboard and Shift state under the test's control, and
// the UI zoom back at 1.
// Everything is restored when the object goes away.
#pragma once

#include "core/MouseState.h"
#include "core/UiZoom.h"
#include "widgets/ToolkitClock.h"
#include "widgets/ToolkitEnv.h"
#include "widgets/ToolkitInput.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ombrixtest {

class ToolkitTestEnv {
public:
    explicit ToolkitTestEnv(int width = 1000, int height = 500)
        : m_savedZoom(uiZoom)
    {
        OverrideToolkitScreenSize(width, height);
        OverrideToolkitMouse(&mouse);
        toolkitclock::SetMonotonicSource([this] { return seconds; });
        toolkitclock::SetTicksSource([this] { return ticks; });
        OverrideToolkitClipboard(
            [this](std::string& text) {
                if (!clipboard)
                    return false;
                text = *clipboard;
                return true;
            },
            [this](const std::string& text) { clipboard = text; });
        OverrideToolkitShift([this] { return shift; });
        SetUiZoom(1.0);
    }
    ~ToolkitTestEnv()
    {
        OverrideToolkitScreenSize(0, 0);
        OverrideToolkitMouse(nullptr);
        toolkitclock::SetMonotonicSource({});
        toolkitclock::SetTicksSource({});
        OverrideToolkitClipboard({}, {});
        OverrideToolkitShift({});
        SetUiZoom(m_savedZoom);
    }
    ToolkitTestEnv(const ToolkitTestEnv&) = delete;
    ToolkitTestEnv& operator=(const ToolkitTestEnv&) = delete;

    void SetMouse(double x, double y)
    {
        mouse.position[0] = x;
        mouse.position[1] = y;
    }

    MouseState mouse;
    // Monotonic seconds and millisecond ticks the toolkit reads.
    double seconds { 100.0 };
    uint64_t ticks { 10000 };
    // The clipboard's text; empty means the clipboard holds no text.
    std::optional<std::string> clipboard;
    bool shift { false };

private:
    double m_savedZoom { 1.0 };
};

} // namespace ombrixtest
