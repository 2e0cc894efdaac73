// VarnelLobbyView: the one widget of the lobby window, covering its client
// area. It keeps no copy of the lobby state: every frame it repaints the frame,
// the tab strip, the active tab, the frame-rate footer and the modal box from
// the owning window's members, and records each clickable area as a
// ClickRegion for the mouse handling of the next frame. Typed characters go
// into the window's focused text field.
//
// The member functions are spread over source files by concern:
//   VarnelLobbyView.cpp    construction, character input, text fields
//   LobbyViewFrame.cpp     the frame, tab strip, frame-rate footer, modal box
//   LobbyViewLogTab.cpp    the Log tab
//   LobbyViewMouse.cpp     the mouse handling
// Main thread only; painting goes through the active LobbyCanvas.
#pragma once

#include "lobbyview/LobbyClickRegion.h"
#include "widgets/GLChildWindow.h"

#include <cstdint>
#include <string>

class VarnelLobbyWindow;

class VarnelLobbyView : public GLChildWindow {
public:
    // Id 52000, the whole client area, neither resizable nor movable; the
    // owner is both the parent window and the user data.
    explicit VarnelLobbyView(VarnelLobbyWindow* owner);
    ~VarnelLobbyView() override;

    // Stores the rectangle, empties the click regions and paints the frame.
    void Draw(double x1, double y1, double x2, double y2, double offsetX, double offsetY) override;
    // One byte of typed text into the owner's focused field. True when a field
    // took it or one of its rules dropped it; false without an owner or a
    // focused field, and for control bytes (below 32).
    bool OnChar(char c) override;
    // A left press on a tab of the strip shows that tab (hit-tested against
    // the regions of the previous frame); nothing without an owner or a mouse
    // state, or while the mouse is elsewhere or the modal box is open.
    void MouseProcessing() override;

    // The dimmed modal box over the rectangle, with its buttons.
    void DrawModalDialog(double x0, double top, double x1, double bottom);
    // A labelled one-line input field bound to the owner's focus and caret.
    void DrawTextField(const std::string& label, const std::string& value, bool masked, int32_t fieldId, double x,
        double top, double x1);

    VarnelLobbyWindow* Owner() const { return m_owner; }

    // This frame's clickable areas, emptied (not freed) at the start of Draw.
    lobbyview::ClickRegions clickRegions;

    // Frame-rate footer: the shown value is sampled at most every 200 ms.
    bool rateSampleValid { false };
    uint64_t rateSampleMs { 0 };
    double rateShown { 0.0 };

private:
    // Outer frame geometry of one frame.
    struct FrameRect {
        double left, top, right, bottom;
    };

    void DrawTabStrip(double contentLeft, double contentTop, double contentRight);
    void DrawLogTab(double left, double top, double right, double bottom);
    void DrawRateFooter(const FrameRect& inner);

    VarnelLobbyWindow* m_owner;
};
