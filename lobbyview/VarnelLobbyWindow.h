// VarnelLobbyWindow (placeholder): the lobby window as window 1 of the desktop,
// with only what the application object uses of it: construction, Init,
// Deinit, the frame-rate step and the rate-footer flag. The lobby's state,
// client, view and content services are not part of this placeholder.
#pragma once

#include "widgets/GLWindow.h"

#include <string>
#include <vector>

class VarnelLobbyWindow : public GLWindow {
public:
    // Starts at the defaults; no input or output, no thread.
    explicit VarnelLobbyWindow(int64_t windowId);
    ~VarnelLobbyWindow() override;

    bool Init() override;
    // Runs the window's de-initialisation once; a second call does nothing.
    void Deinit() override;
    // Changes the core's frame rate by the step within 1..1000 and notes the
    // new rate in the lobby log. Nothing without a core.
    void AdjustRateLimit(float step);

    const std::vector<std::string>& LobbyLog() const { return m_lobbyLog; }

    // The footer with the frame rate; the application switches it on.
    bool showRateFooter { false };

private:
    std::vector<std::string> m_lobbyLog;
    bool m_initialized { false };
};
