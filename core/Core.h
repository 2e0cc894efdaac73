// The core object: owns the platform layer, the renderer, the job system, the
// desktop shell and the application object, and is reached through one global
// pointer. Core::Printf is the printf-style entry into the log.
#pragma once

#include "core/EngineContext.h"

#include <cstdio>
#include <functional>
#include <string>

class Stopwatch;

// How the core builds and releases the objects of the layers above it (the
// desktop shell, the application) and what little it reads of the shell. The
// program entry fills these before Core::Init; the core itself only knows the
// names. An empty hook means the core goes without that object or value; a
// shell made by createShell is released only through destroyShell.
struct CoreAssembly {
    std::function<Tavrin*()> createShell;
    std::function<void(Tavrin*)> destroyShell;
    // Replaces the shell's double-click timer; the shell owns the stopwatch.
    std::function<void(Tavrin*, Stopwatch*)> giveShellDoubleClickTimer;
    std::function<AppBase*()> createApp;
    // The desktop pan in NDC, subtracted from the mouse position.
    std::function<void(const Tavrin*, double& panX, double& panY)> shellPan;
};

class Core {
public:
    // Starts the log, the console commands, the info log and the key bindings;
    // sets the running flag last.
    Core();
    // Closes the logs and destroys whatever owned objects are still present.
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // The start-up sequence: creates the owned objects, opens the window and
    // the OpenGL context, initialises the renderer and the application while a
    // loading screen reports progress. True when the application started.
    bool Init();
    // Limits rate and capture rate to [1, 1000]. Called after every change.
    void ClampRates();
    // Stores the title ("Tavrin" when empty) and shows it on the window.
    void SetWindowTitle(const std::string& title);

    // Formats the text and adds one record to the program log; the level and
    // category come from the words of the text. Never fails.
    static void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Loading screen: a step text and a fraction; draws one frame at once
    // while the main loop has not started.
    void SetLoadingProgress(const std::string& text, double fraction);
    void DrawLoadingScreen();
    void ResetLoadingState();

    // The nine pointers of the engine context, the application last.
    EngineContext Context();

    bool running { false };
    bool infoLogEnabled { true };
    CoreSDL* sdl { nullptr };
    Stopwatch* uptime { nullptr };
    float rate { 75.0f };
    float captureRate { 75.0f };
    std::FILE* infoLog { nullptr };
    Rend* rend { nullptr };
    KeyboardState* keyboard { nullptr };
    MouseState* mouse { nullptr };
    Joystick* joystick { nullptr };
    Stopwatch* render { nullptr };
    Stopwatch* spare { nullptr };
    Stopwatch* frame { nullptr };
    Stopwatch* frameTotal { nullptr };
    Stopwatch* sleep { nullptr };
    Stopwatch* events { nullptr };
    JobSystem* jobs { nullptr };
    Tavrin* shell { nullptr };
    AppBase* app { nullptr };
    bool loading { false };
    std::string windowTitle { "Tavrin" };
    std::string loadingStepText;
    double loadingProgressShown { 0.0 };
    double loadingProgressTarget { 0.0 };
    bool mainLoopRunning { false };

    CoreAssembly assembly;

private:
    // The key-binding registry: file path, default actions, the "Default"
    // profile, then the bindings file (written with the defaults when it
    // cannot be loaded).
    void LoadKeyBindings();
    void ClearKeyBindingState();
};

// The one core of the process: null until the program entry stores the new
// core, and cleared again before that core is deleted.
extern Core* g_core;
