// Test fixture piece for the lobby view's mouse handling: the lobby window
// harness with a view over the whole 1600 × 900 window, a recording canvas,
// the toolkit's mouse, screen size and clipboard under the test's control,
// and frames of press, hold and release at a point.
#pragma once

#include "lobbyview/LobbyWindowFixture.h"
#include "lobbyview/VarnelLobbyView.h"

#include "lobbyview/LobbyCanvas.h"
#include "support/ToolkitTestEnv.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ombrixtest {

class LobbyViewMouseTest : public LobbyWindowTest {
protected:
    using Point = std::pair<double, double>;

    void SetUp() override
    {
        LobbyWindowTest::SetUp();
        MakeView();
    }
    void TearDown() override
    {
        view.reset();
        LobbyWindowTest::TearDown();
    }
    // A fresh window and view, the mouse up.
    void Restart()
    {
        view.reset();
        NewWindow();
        MakeView();
        std::fill(std::begin(env.mouse.buttons), std::end(env.mouse.buttons), 0);
        std::fill(std::begin(env.mouse.previousButtons), std::end(env.mouse.previousButtons), 0);
        env.clipboard.reset();
    }

    // Paints one frame over the whole window; the regions it records are the
    // ones the next mouse frames hit.
    void Paint()
    {
        canvas.Clear();
        view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
    }
    // A region on top of the painted ones, for painters that are not the test's subject.
    lobbyview::ClickRegion AddRegion(int32_t action, int32_t param = 0, std::string text = {},
        double x0 = -0.2, double top = 0.1, double x1 = 0.2, double bottom = 0.0)
    {
        lobbyview::ClickRegion region { x0, top, x1, bottom, action, param, std::move(text) };
        view->clickRegions.push_back(region);
        return region;
    }
    std::vector<lobbyview::ClickRegion> RegionsOf(int32_t action) const
    {
        std::vector<lobbyview::ClickRegion> found;
        for (const lobbyview::ClickRegion& region : view->clickRegions)
            if (region.action == action)
                found.push_back(region);
        return found;
    }
    static Point Centre(const lobbyview::ClickRegion& r) { return { (r.x0 + r.x1) / 2, (r.top + r.bottom) / 2 }; }

    // One frame of mouse handling with exactly these buttons held.
    void Frame(std::initializer_list<int> held, Point at)
    {
        std::copy(std::begin(env.mouse.buttons), std::end(env.mouse.buttons), std::begin(env.mouse.previousButtons));
        std::fill(std::begin(env.mouse.buttons), std::end(env.mouse.buttons), 0);
        for (int b : held)
            env.mouse.buttons[b] = 1;
        env.SetMouse(at.first, at.second);
        view->MouseProcessing();
    }
    void Press(Point at, int button = 0) { Frame({ button }, at); }
    void Hold(Point at, int button = 0) { Frame({ button }, at); }
    void Release(Point at) { Frame({}, at); }
    void Click(Point at, int button = 0)
    {
        Press(at, button);
        Release(at);
    }
    void Wheel(Point at, bool up)
    {
        Frame({ up ? 3 : 4 }, at);
        Release(at);
    }
    ToolkitTestEnv env { 1600, 900 };
    lobbyview::RecordingCanvas canvas;
    std::unique_ptr<VarnelLobbyView> view;

private:
    // The window knows its view, as after Init (for Ctrl+C).
    void MakeView()
    {
        view = std::make_unique<VarnelLobbyView>(window);
        window->view = view.get();
    }
    lobbyview::ScopedCanvas m_installed { canvas };
};

} // namespace ombrixtest
