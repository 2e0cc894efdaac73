// Test fixture for widget suites: a widget that records its events, a
// frameless window filling the middle of a 1000 x 500 screen under a stand-in
// desktop, and mouse frames that carry the previous buttons over like the
// desktop's input pass does.
#pragma once

#include "support/ToolkitTestEnv.h"
#include "widgets/FakeDesktop.h"

#include "widgets/GLWindow.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace ombrixtest {

using EventLog = std::vector<std::string>;

// A widget that writes its events into a shared log as "<id>:<event>".
class RecordingWidget : public GLChildWindow {
public:
    explicit RecordingWidget(EventLog& log)
        : m_log(log)
    {
    }
    void Deinit() override
    {
        Note("deinit");
        GLChildWindow::Deinit();
    }
    void EventMouseOver() override
    {
        Note("over");
        GLChildWindow::EventMouseOver();
    }
    void EventMouseOut() override
    {
        Note("out");
        hover = false;
    }
    void EventMouseClick(int button, double x, double y) override
    {
        Note("click" + std::to_string(button));
        GLChildWindow::EventMouseClick(button, x, y);
    }
    void EventMouseRelease(int button, double, double) override { Note("release" + std::to_string(button)); }
    void MouseProcessing() override { Note("proc"); }

private:
    void Note(const std::string& what) { m_log.push_back(std::to_string(id) + ":" + what); }
    EventLog& m_log;
};

class WidgetWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.Init();
        window.hasFrame = false;
        window.hasTitleBar = false;
        window.movable = false;
        window.resizable = false;
        window.x1 = -0.5;
        window.y1 = 0.5;
        window.x2 = 0.5;
        window.y2 = -0.5;
        desk.drawOrder.push_back(window.id);
    }
    void TearDown() override { window.Deinit(); }

    // Places a widget by fractions of the window's client area (y down).
    static void Place(GLChildWindow* w, double sx1, double sy1, double sx2, double sy2)
    {
        w->sx1 = sx1;
        w->sy1 = sy1;
        w->sx2 = sx2;
        w->sy2 = sy2;
    }

    // One mouse event at an NDC point with these buttons held; the previous
    // event's buttons and pixel position become the previous state.
    void Frame(double x, double y, std::initializer_list<int> down = {})
    {
        env.mouse.previousX = env.mouse.x;
        env.mouse.previousY = env.mouse.y;
        for (int b = 0; b < 7; ++b) {
            env.mouse.previousButtons[b] = env.mouse.buttons[b];
            env.mouse.buttons[b] = 0;
        }
        for (int b : down)
            env.mouse.buttons[b] = 1;
        env.SetMouse(x, y);
        env.mouse.x = int((x + 1) * 500);
        env.mouse.y = int((1 - y) * 250);
        desk.mouseConsumed = false;
        desk.cursorClaimed = false;
        desk.leftButtonHeld = env.mouse.buttons[0] != 0;
        window.ChildWindowMouseProcessingScaling();
    }

    ToolkitTestEnv env { 1000, 500 };
    FakeDesktop desk;
    GLWindow window { 7 };
};

} // namespace ombrixtest
