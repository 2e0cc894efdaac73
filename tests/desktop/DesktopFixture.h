// A desktop on the test framebuffer: the core with the bundled font, a mouse
// state, a Tavrin without its top panel, and mouse events sent through the
// hook the main loop runs after every mouse event. Keys go through the real
// key routing (ShellKeyTargets.h). Needs Xvfb with a GL 4.6 context.
#pragma once

#include "core/RenderFixture.h"
#include "desktop/ShellKeyTargets.h"

#include "core/MouseState.h"
#include "desktop/Tavrin.h"
#include "widgets/ToolkitClock.h"

#include <cmath>
#include <initializer_list>
#include <memory>

namespace ombrixtest {

class DesktopTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        Core& core = UseCore();
        UseBundledFont();
        toolkitclock::SetMonotonicSource([this] { return seconds; });
        core.mouse = new MouseState;
        shell = std::make_unique<Tavrin>();
        shell->topPanelShown = false;
        core.shell = shell.get();
    }

    void TearDown() override
    {
        for (auto& [id, window] : shell->windows)
            window->Deinit();
        m_core->shell = nullptr;
        shell.reset();
        toolkitclock::SetMonotonicSource({});
        RenderTest::TearDown();
    }

    // One mouse event at a pixel (top-left origin) with these buttons held.
    void Mouse(double px, double py, std::initializer_list<int> down = {})
    {
        MouseState& mouse = *m_core->mouse;
        mouse.x = int(std::lround(px));
        mouse.y = int(std::lround(py));
        for (auto& b : mouse.buttons)
            b = 0;
        for (int b : down)
            mouse.buttons[b] = 1;
        OnShellMouseEvent();
        seconds += 0.5; // no two clicks form a double click
    }
    void MouseNdc(double x, double y, std::initializer_list<int> down = {})
    {
        Mouse((x + 1) / 2 * Width(), (1 - y) / 2 * Height(), down);
    }
    void ClickNdc(double x, double y, int button = 0)
    {
        MouseNdc(x, y);
        MouseNdc(x, y, { button });
        MouseNdc(x, y);
    }
    KeyTaker Key(int key, bool shift = false, bool ctrl = false, bool alt = false)
    {
        return PressKey(*shell, key, shift, ctrl, alt);
    }
    void Type(const char* text) { TypeText(*shell, text); }

    std::unique_ptr<Tavrin> shell;
    double seconds { 50.0 };
};

} // namespace ombrixtest
