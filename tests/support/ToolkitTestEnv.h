// Test fixture piece for toolkit tests: a fixed screen size, a mouse state and
// the toolkit's clocks under the test's control, and the UI zoom back at 1.
// Everything is restored when the object goes away.
#pragma once

#include "core/MouseState.h"
#include "core/UiZoom.h"
#include "widgets/ToolkitClock.h"
#include "widgets/ToolkitEnv.h"

#include <cstdint>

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
        SetUiZoom(1.0);
    }
    ~ToolkitTestEnv()
    {
        OverrideToolkitScreenSize(0, 0);
        OverrideToolkitMouse(nullptr);
        toolkitclock::SetMonotonicSource({});
        toolkitclock::SetTicksSource({});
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

private:
    double m_savedZoom { 1.0 };
};

} // namespace ombrixtest
