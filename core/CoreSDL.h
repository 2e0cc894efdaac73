// CoreSDL: the platform layer over SDL. Owns the window, the OpenGL context,
// vertical sync and the cached system cursors. Relies on the core for the
// window title and on the log.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>

// True when the environment variable is exactly "1", "true", "TRUE" or "yes".
bool EnvFlagEnabled(const char* name);

// Without a session bus address, libraries (SDL among them) launch a session
// bus of their own through the X display, which then outlives the program.
// When neither DBUS_SESSION_BUS_ADDRESS nor the per-user bus socket
// ($XDG_RUNTIME_DIR/bus) exists, this points the address at that absent
// socket, so every connection attempt fails at once and nothing is launched.
// Call it before any thread starts.
void PreventSessionBusLaunch();

// The reason the program cannot show a window when SDL chose a video driver
// that shows none ("offscreen", "dummy", "evdev") without the SDL_VIDEODRIVER
// value (`requested`, a comma-separated list, may be null) naming it; empty
// when the driver is fine.
std::string NoDisplayReason(const char* driver, const char* requested, const char* display);

class CoreSDL {
public:
    static constexpr int kProfileCore = 1;
    static constexpr int kProfileCompatibility = 2;
    static constexpr int kCursorKinds = 11;

    // The requested window size; either side not above 0 gives 2560 × 1440.
    CoreSDL(std::int32_t requestedWidth, std::int32_t requestedHeight);
    ~CoreSDL();
    CoreSDL(const CoreSDL&) = delete;
    CoreSDL& operator=(const CoreSDL&) = delete;

    // SDL, the window, the 4.6 context (3.0 compatibility fallback), vsync,
    // text input and the arrow cursor. False on a hard failure, logged.
    bool Init();
    // Sets the GL attributes for the next context; the double-buffer attribute
    // comes from the core's CoreSDL (0 without one).
    static void SetGLAttributes(int major, int minor, int profile);
    void SetVSync(bool on);
    // Kinds 0..10 (anything else is 0): arrow, the resize shapes, move, hand.
    void SetSystemCursor(int kind);
    // Frees the cursors, the context and the window and shuts SDL down.
    void Destroy();

    bool doubleBuffer { true };
    std::int32_t width { 0 };
    std::int32_t height { 0 };
    bool vsyncActive { false };
    std::int32_t windowedWidth { 0 };
    std::int32_t windowedHeight { 0 };
    SDL_Window* window { nullptr };
    SDL_GLContext context { nullptr };
    SDL_Cursor* currentCursor { nullptr };
    std::array<SDL_Cursor*, kCursorKinds> cursors {};
    std::int32_t currentCursorKind { -1 };
};

// The SDL system cursor for a cursor kind (out-of-range kinds are the arrow).
SDL_SystemCursor SystemCursorForKind(int kind);
