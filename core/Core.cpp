// Core: construction (log, console commands, info log, key bindings), the
// start-up sequence and destruction. The desktop shell and the application are
// built through the assembly hooks that the program entry fills.
#include "core/Core.h"

#include "core/AppBase.h"
#include "core/CoreSDL.h"
#include "core/JobSystem.h"
#include "core/Joystick.h"
#include "core/KeyBindings.h"
#include "core/KeyboardState.h"
#include "core/Log.h"
#include "core/MouseState.h"
#include "core/Paths.h"
#include "core/Rend.h"
#include "core/Stopwatch.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

// Code outside the class, such as the console commands, reaches the core through this pointer and
// must expect null.
Core* g_core = nullptr;

namespace {

// Mirrors Core::Printf into the info log. Any thread may log, so the uptime is
// computed here without writing to the shared stopwatch.
void WriteToInfoLog(void* context, const char* format, va_list args)
{
    auto* core = static_cast<Core*>(context);
    // The sink may be called while the file is not open or is already disabled; the message is
    // then dropped from the info log.
    if (!core || !core->infoLogEnabled || !core->infoLog)
        return;
    double uptime = 0.0;
    if (core->uptime) {
        // A local stopwatch borrows the start time, so Elapsed() works on this thread's own object
        // and leaves core->uptime unchanged.
        Stopwatch now;
        now.startTime = core->uptime->startTime;
        uptime = now.Elapsed();
    }
    Log::WriteInfoLogEntry(core->infoLog, uptime, format, args);
}

template <class T>
void DeleteAndClear(T*& pointer)
{
    // The member is null before the destructor runs, so code reached from that destructor finds
    // null through the core instead of a half-destroyed object. Deleting null is harmless, so
    // members that Init never created need no test.
    T* doomed = pointer;
    pointer = nullptr;
    delete doomed;
}

} // namespace

Core::Core()
{
    // Started first, because info log entries take their time from it.
    uptime = new Stopwatch;
    uptime->Start();
    infoLogEnabled = true;

    Log::Start();
    Log::RegisterDefaultCommands();
    Log::Write(Log::Level::Info, "Engine", "Core constructed");

    const std::string infoLogPath = Paths::InfoLogFile();
    // Private like the log (its folder claimed, the file 0600, no link
    // followed) and close-on-exec: the processes the program starts must not
    // inherit it.
    std::string refusal;
    // A bare file name has an empty parent path; there is no folder to claim then and the file is
    // opened directly.
    const std::filesystem::path infoLogFolder = std::filesystem::path(infoLogPath).parent_path();
    int infoLogFd = -1;
    if (infoLogFolder.empty() || EnsurePrivateFolder(infoLogFolder, refusal))
        infoLogFd = OpenPrivateFile(infoLogPath, O_TRUNC, refusal);
    // After a successful fdopen the stream owns the descriptor and fclose closes both. When fdopen
    // fails the descriptor is still ours and is closed below.
    infoLog = infoLogFd >= 0 ? ::fdopen(infoLogFd, "w") : nullptr;
    if (!infoLog && infoLogFd >= 0)
        ::close(infoLogFd);
    if (infoLog) {
        // Installed only once infoLog is set, so the "opened" line can be the file's first entry.
        Log::SetInfoLogSink(&WriteToInfoLog, this);
        Core::Printf("Info log opened: %s\n", infoLogPath.c_str());
    } else {
        infoLogEnabled = false;
        Core::Printf("<Error> Core::Core() Error opening info log '%s'\n", infoLogPath.c_str());
        if (!refusal.empty())
            Core::Printf("(WW) info log refused: %s\n", refusal.c_str());
    }
    // With neither file the run would leave no trace anywhere; say so where
    // the user who started it can see it.
    if (!infoLog && !Log::FileOpen()) {
        std::fprintf(stderr, "Cannot open the log file in '%s' nor the info log '%s': nothing of this run is recorded\n",
            Paths::LogsDir().c_str(), infoLogPath.c_str());
        std::fflush(stderr);
    }
    Core::Printf("Core.Core()\n");

    LoadKeyBindings();

    running = true;
    rate = 75.0f;
    captureRate = 75.0f;
}

Core::~Core()
{
    Core::Printf("Core.~Core()\n");
    // The closing messages and this cleanup come before Log::Shutdown, while the log still runs.
    ClearKeyBindingState();
    Log::Flush();
    Log::Shutdown();

    infoLogEnabled = false;
    // The sink is detached before the file is closed, since it holds this object and writes to its
    // stream.
    Log::SetInfoLogSink(nullptr, nullptr);
    if (infoLog) {
        std::fclose(infoLog);
        infoLog = nullptr;
    }

    // The application goes first, while the shell, the job system and the devices its context
    // points to still exist. The uptime stopwatch and SDL go last.
    DeleteAndClear(app);
    if (shell) {
        Tavrin* doomed = shell;
        shell = nullptr;
        // The core sees Tavrin only by pointer and leaves its destruction to the hook that pairs
        // with createShell.
        if (assembly.destroyShell)
            assembly.destroyShell(doomed);
    }
    DeleteAndClear(jobs);
    DeleteAndClear(events);
    DeleteAndClear(sleep);
    DeleteAndClear(frameTotal);
    DeleteAndClear(frame);
    DeleteAndClear(spare);
    DeleteAndClear(render);
    DeleteAndClear(joystick);
    DeleteAndClear(mouse);
    DeleteAndClear(keyboard);
    DeleteAndClear(rend);
    DeleteAndClear(uptime);
    DeleteAndClear(sdl);
}

// A false return leaves the objects created so far in place; the destructor releases them.
bool Core::Init()
{
    Core::Printf("Core.Init()\n");
    ClampRates();

    Paths::EnsureInitialized();
    const PathsState& paths = Paths::State();
    sdl = new CoreSDL(paths.windowWidth, paths.windowHeight);
    mouse = new MouseState;
    rend = new Rend;
    joystick = new Joystick;
    keyboard = new KeyboardState;
    render = new Stopwatch;
    spare = new Stopwatch;
    frame = new Stopwatch;
    frameTotal = new Stopwatch;
    sleep = new Stopwatch;
    events = new Stopwatch;
    jobs = new JobSystem;
    jobs->Start();
    // The hooks are optional. The shell is made before the application so that Context() below
    // already carries it.
    if (assembly.createShell)
        shell = assembly.createShell();
    if (assembly.createApp) {
        app = assembly.createApp();
        if (app)
            app->SetContext(Context());
    }

    // Only here is SDL brought up; the objects above were merely constructed, and the window size
    // read below comes after this call.
    if (!sdl->Init())
        return false;

    SetLoadingProgress("Preparing renderer", 0.05);
    joystick->Init();
    SetLoadingProgress("Preparing renderer", 0.1);

    RendStartup startup;
    startup.windowWidth = sdl->width;
    startup.windowHeight = sdl->height;
    startup.fontPath = paths.fontFile.string();
    startup.assetsDir = paths.assetsDir.string();
    startup.runtimeImagePath = paths.runtimeImageFile.string();
    startup.demoImagePath = paths.demoImageFile.string();
    startup.projectsDir = paths.projectsDir.string();
    // Passes the renderer's own steps on to the loading display. It captures this, so the core
    // must outlive any use of it.
    startup.loadingStep = [this](const std::string& step, double fraction) { SetLoadingProgress(step, fraction); };
    rend->Init(startup);
    // rend->Init reports its outcome through this flag, not through a return value.
    if (!rend->enabled)
        return false;

    SetLoadingProgress("Preparing application", 0.15);
    // The new stopwatch is handed to the shell and the core keeps no pointer to it; without a
    // shell or hook none is allocated.
    if (shell && assembly.giveShellDoubleClickTimer)
        assembly.giveShellDoubleClickTimer(shell, new Stopwatch);
    SetLoadingProgress("Preparing application", 0.2);

    if (!app || !app->Init())
        return false;
    // A false from Start() is not a failure: it leaves the loading state standing, and Init still
    // succeeds.
    if (app->Start())
        ResetLoadingState();
    return true;
}

void Core::ClampRates()
{
    // Keeps both rates from 1 to 1000, so a division by them cannot meet zero: 0 becomes 1, 5000
    // becomes 1000 and 75 stays.
    rate = std::clamp(rate, 1.0f, 1000.0f);
    captureRate = std::clamp(captureRate, 1.0f, 1000.0f);
}

void Core::SetWindowTitle(const std::string& title)
{
    // The title is stored even without a window; only the SDL call needs one. An empty title falls
    // back to the default name.
    windowTitle = title.empty() ? std::string("Tavrin") : title;
    if (sdl && sdl->window)
        SDL_SetWindowTitle(sdl->window, windowTitle.c_str());
}

// A snapshot of raw pointers that owns nothing; objects created later do not appear in a copy
// taken earlier.
EngineContext Core::Context()
{
    EngineContext context;
    context.core = this;
    context.sdl = sdl;
    context.rend = rend;
    context.mouse = mouse;
    context.keyboard = keyboard;
    context.joystick = joystick;
    context.shell = shell;
    context.jobs = jobs;
    context.app = app;
    return context;
}

void Core::LoadKeyBindings()
{
    KeyBindings::StartUp(Paths::KeybindingsFile());
}

void Core::ClearKeyBindingState()
{
    KeyBindings::ClearStates();
}
