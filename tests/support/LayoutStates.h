// The screens a user meets, as lobby window states to paint the whole view in:
// logged out, logged in to a big lobby (500 battles, 5,000 users), a battle
// selected, in a full room (16 players and spectators, a pending team edit,
// missing content, download bars, a vote prompt, the options and a 200-line
// chat with long links), the Downloads tab with a job and its log, the other
// tabs, and the modal box. Shared by the layout check and the tab benchmarks.
#pragma once

#include "support/LobbyWindowHarness.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lobbyview/LobbyCanvas.h"

class VarnelLobbyView;

namespace ombrixtest {

// One state: the tab it shows, a name and how to build it.
struct LayoutState {
    std::string tab;
    std::string state;
    std::function<void(LobbyWindowHarness&, VarnelLobbyView&)> build;
    // Run after a first frame, when that frame's regions are known (as a click
    // on one of them would leave the view); then the frame is painted again.
    std::function<void(VarnelLobbyWindow&, VarnelLobbyView&)> settle;
    // When not 0 the mouse rests on the middle of the first region with this
    // action, as when the user points at it.
    int32_t hoverAction { 0 };
};

std::vector<LayoutState> LayoutStates();

// The window sizes every state is painted at.
struct WindowSize {
    int32_t width;
    int32_t height;
};
std::vector<WindowSize> LayoutWindowSizes();

// A window and its view in one of the states.
struct LayoutScene {
    LobbyWindowHarness harness;
    std::unique_ptr<VarnelLobbyView> view;
};
std::unique_ptr<LayoutScene> BuildLayoutScene(const LayoutState& state);
// Paints the whole view of the scene into the canvas (at the canvas's size),
// settling and pointing as the state says; the canvas then holds the last
// frame.
void PaintLayoutScene(LayoutScene& scene, const LayoutState& state, lobbyview::RecordingCanvas& canvas);

} // namespace ombrixtest
