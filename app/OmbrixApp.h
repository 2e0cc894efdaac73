// OmbrixApp: the application object. Titles the window, reads and writes its
// ini file (window size and frame rate), switches the desktop's panels off,
// shows the lobby window as window 1 over the whole screen and handles the
// application keys. Relies on the core, the desktop shell and the lobby window.
#pragma once

#include "core/AppBase.h"

#include <cstdint>
#include <string>

class VarnelLobbyWindow;

// What one ini file holds; values keep their earlier state for missing,
// malformed, out-of-range or non-finite entries.
struct OmbrixConfig {
    int32_t windowWidth { 1600 };
    int32_t windowHeight { 900 };
    float rate { 120.0f };
};

// Applies the ini text line by line: trimmed, comments and section lines
// skipped, "key = value" read for window_width (at least 320), window_height
// (at least 240) and rate (1..1000).
void ParseOmbrixIni(const std::string& text, OmbrixConfig& config);
// The four lines the application writes.
std::string FormatOmbrixIni(int32_t windowWidth, int32_t windowHeight, float rate);

class OmbrixApp : public AppBase {
public:
    OmbrixApp();
    ~OmbrixApp() override;

    bool Init() override;
    bool Start() override { return true; }
    // Forgets the lobby window; the desktop still owns it.
    void Shutdown() override;
    bool LoadConfig() override;
    bool SaveConfig() override;
    bool OpenProject(const std::string& path, std::string* error) override;
    bool SaveProjectAs(const std::string& path, std::string* error) override;
    // Keeps the lobby window at the whole screen.
    void Update(double uptimeSeconds) override;
    // F10 quits; Ctrl with '=' or '+' and Ctrl with '-' step the frame rate; the
    // "ResetGlobalPan" binding (Ctrl+0) resets the desktop's pan and zoom.
    bool OnKey(int key, bool shift, bool ctrl, bool alt, bool repeat) override;

    VarnelLobbyWindow* LobbyWindow() const { return m_lobbyWindow; }
    const OmbrixConfig& Config() const { return m_config; }

private:
    bool ProjectFileStub(std::string* error);

    VarnelLobbyWindow* m_lobbyWindow { nullptr };
    OmbrixConfig m_config;
};
