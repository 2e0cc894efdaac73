// Program entry: finds the resources, resolves the paths, builds the core with
// the desktop shell and the application, runs the paced frame loop and tears
// everything down in order. The one place that knows every layer.
#include "app/OmbrixApp.h"
#include "core/AppBase.h"
#include "core/Core.h"
#include "core/CoreSDL.h"
#include "core/FrameLoop.h"
#include "core/JobSystem.h"
#include "core/Joystick.h"
#include "core/KeyBindings.h"
#include "core/KeyRouting.h"
#include "core/KeyboardState.h"
#include "core/Log.h"
#include "core/MouseState.h"
#include "core/Paths.h"
#include "core/Rend.h"
#include "core/Stopwatch.h"
#include "desktop/Tavrin.h"

#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The desktop shell and the application as the key routing sees them.
class ShellKeyTargets : public KeyRouteTargets {
public:
    // Holds only a reference, so the core must outlive this object. The shell and the application
    // are looked up through it on each call and may be null.
    explicit ShellKeyTargets(Core& core)
        : m_core(core)
    {
    }

    bool HasShell() const override { return m_core.shell != nullptr; }

    std::optional<int64_t> FocusedWindow() override
    {
        GLWindow* window = m_core.shell ? m_core.shell->GetFocusedWindow() : nullptr;
        if (!window)
            return std::nullopt;
        return window->id;
    }

    // The ids are copied out, so the caller can walk them even if a key handler changes the window
    // map on the way. Empty entries are left out.
    std::vector<int64_t> WindowIds() override
    {
        std::vector<int64_t> ids;
        if (m_core.shell)
            for (const auto& [id, window] : m_core.shell->windows)
                if (window)
                    ids.push_back(id);
        return ids;
    }

    bool OfferToCapturingChildren(int64_t windowId, const KeyStroke& stroke) override
    {
        // A window that is inactive or hidden gets no offer, so its children cannot take keys the
        // user sees going elsewhere.
        GLWindow* window = m_core.shell ? m_core.shell->FindWindow(windowId) : nullptr;
        if (!window || !window->active || !window->visible)
            return false;
        return OfferKeyToCapturingChildren(window->children, stroke);
    }

    // The window is looked up again by its id instead of being kept as a pointer; when none is
    // found the result is false, as if the key had not been handled.
    bool DispatchKey(int64_t windowId, int32_t key, bool shift, bool ctrl, bool alt) override
    {
        GLWindow* window = m_core.shell ? m_core.shell->FindWindow(windowId) : nullptr;
        return window && DispatchKeyToWindow(window, key, shift, ctrl, alt);
    }

    // Takes one byte, not one character: SDL delivers typed text as UTF-8, where a letter such as
    // "é" is two bytes.
    bool DispatchChar(int64_t windowId, char byte) override
    {
        GLWindow* window = m_core.shell ? m_core.shell->FindWindow(windowId) : nullptr;
        return window && DispatchCharToWindow(window, byte);
    }

    bool ApplicationKey(int32_t key, bool shift, bool ctrl, bool alt, bool repeat) override
    {
        return m_core.app && m_core.app->OnKey(key, shift, ctrl, alt, repeat);
    }

private:
    Core& m_core;
};

// Fills in the hooks through which the core makes, deletes and queries the shell and the
// application. They have to be set before Core::Init.
void AssembleCore(Core& core)
{
    core.assembly.createShell = [] { return new Tavrin; };
    core.assembly.destroyShell = [](Tavrin* shell) { delete shell; };
    // reset() hands the timer over to the shell, which frees it from then on; the caller must not
    // delete it.
    core.assembly.giveShellDoubleClickTimer = [](Tavrin* shell, Stopwatch* timer) {
        shell->doubleClickTimer.reset(timer);
    };
    core.assembly.createApp = [] { return new OmbrixApp; };
    core.assembly.shellPan = [](const Tavrin* shell, double& panX, double& panY) {
        panX = shell->panX;
        panY = shell->panY;
    };
}

void HandleWindowEvent(Core& core, const SDL_WindowEvent& event)
{
    // The system may have lost what the window showed: the next frame is
    // drawn even when nothing in it changed.
    switch (event.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // DrawFrame skips the swap when nothing in the recording changed, so without this request
        // an uncovered window could stay blank.
        if (core.rend)
            core.rend->RequestRedraw();
        break;
    default:
        break;
    }
    if (event.event != SDL_WINDOWEVENT_SIZE_CHANGED || !core.sdl)
        return;
    const int width = event.data1;
    const int height = event.data2;
    // A report of the size already stored, such as one that follows the resize in OmbrixApp::Init,
    // needs no new viewport.
    if (width == core.sdl->width && height == core.sdl->height)
        return;
    // Both pairs are kept in step: the mouse mapping uses the first, and SaveConfig writes the
    // windowed one.
    core.sdl->width = core.sdl->windowedWidth = width;
    core.sdl->height = core.sdl->windowedHeight = height;
    if (core.rend) {
        core.rend->width = width;
        core.rend->height = height;
    }
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Zooms the whole desktop one step, and only when the pointer is inside the zoom region and over
// some window. On bare desktop nothing happens.
void HandleCtrlWheel(Core& core, int amount)
{
    MouseState* mouse = core.mouse;
    Tavrin* shell = core.shell;
    if (!mouse || !shell || !core.sdl)
        return;
    // The caller has just stored new pixel coordinates; the position tested against the windows
    // below has to be brought up to date with them first.
    mouse->UpdateNdc();
    // A hidden top panel takes no room, so the region then starts at the top edge.
    const double topPanel = shell->topPanelShown ? TopPanelHeight(shell->topPanelRows) : 0.0;
    if (!WheelZoomRegionContains(mouse->x, mouse->y, core.sdl->width, core.sdl->height, topPanel,
            shell->statusBarHeight))
        return;
    for (int64_t id : shell->drawOrder) {
        GLWindow* window = shell->FindWindow(id);
        if (!window || !shell->WindowContainsPoint(window, mouse->position[0], mouse->position[1]))
            continue;
        // 3 and 4 are the same indexes HandleMouseWheel uses for wheel up and down. An amount of 0
        // leaves the zoom alone.
        if (amount > 0)
            shell->StepZoom(3);
        else if (amount < 0)
            shell->StepZoom(4);
        // One window under the pointer is enough. Going on would step the zoom once more for each
        // window stacked there.
        return;
    }
}

void HandleMouseWheel(Core& core, const SDL_Event& event)
{
    // Comes before the null test, so the bindings see the wheel even when there is no mouse state.
    KeyBindings::OnMouseEvent(event);
    MouseState* mouse = core.mouse;
    if (!mouse)
        return;
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    mouse->x = std::max(0, x);
    mouse->y = std::max(0, y);
    const int amount = event.wheel.y;
    // With Ctrl held the wheel is used up here, whether or not it zoomed, so it does not scroll as
    // well.
    if (SDL_GetModState() & KMOD_CTRL) {
        HandleCtrlWheel(core, amount);
        return;
    }
    // A purely sideways scroll has y = 0 and makes no press.
    if (amount == 0)
        return;
    // A wheel step is a press and release of button 4 (up) or 5 (down).
    const int button = amount > 0 ? 3 : 4;
    // The shell is notified once with the button down and once with it up. An event with y = 3
    // still makes one such pair. The slot has to return to 0, or AnyMouseButtonHeld would report a
    // held button on every later frame.
    mouse->buttons[button] = 1;
    OnShellMouseEvent();
    mouse->buttons[button] = 0;
    OnShellMouseEvent();
}

void HandleEvent(Core& core, const SDL_Event& event, ShellKeyTargets& targets)
{
    switch (event.type) {
    case SDL_QUIT:
        core.running = false;
        break;
    case SDL_WINDOWEVENT:
        HandleWindowEvent(core, event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Keysym& sym = event.key.keysym;
        const bool ctrl = (sym.mod & KMOD_CTRL) != 0;
        const bool shift = (sym.mod & KMOD_SHIFT) != 0;
        const bool alt = (sym.mod & KMOD_ALT) != 0;
        // The bindings get presses and releases alike, and get them before the windows do. Only
        // presses are routed further.
        KeyBindings::DispatchBinding(ActionBinding::Key(sym.sym, ctrl, shift, alt), event.type == SDL_KEYDOWN);
        if (event.type == SDL_KEYDOWN)
            RouteKeyDown(targets, sym.sym, sym.scancode, shift, ctrl, alt, event.key.repeat != 0);
        break;
    }
    case SDL_TEXTINPUT:
        // Typed text comes as an event of its own, apart from the key press, so layouts and input
        // methods are already applied.
        RouteText(targets, event.text.text);
        break;
    case SDL_MOUSEMOTION:
        if (core.mouse) {
            core.mouse->x = event.motion.x;
            core.mouse->y = event.motion.y;
            OnShellMouseEvent();
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        KeyBindings::OnMouseEvent(event);
        if (core.mouse) {
            core.mouse->x = event.button.x;
            core.mouse->y = event.button.y;
            // SDL counts buttons from 1 and the array from 0: left, 1, goes to slot 0. The test
            // keeps mice with more than five buttons from writing past those slots.
            if (event.button.button >= 1 && event.button.button <= 5)
                core.mouse->buttons[event.button.button - 1] = event.type == SDL_MOUSEBUTTONDOWN ? 1 : 0;
            OnShellMouseEvent();
        }
        break;
    case SDL_MOUSEWHEEL:
        HandleMouseWheel(core, event);
        break;
    default:
        break;
    }
}

// Runs for every recorded frame, because a pan or a resize changes the desktop position under a
// pointer that has not moved.
void RefreshMousePosition(Core& core)
{
    MouseState* mouse = core.mouse;
    if (!mouse)
        return;
    // At least 1, so a missing platform layer or a zero size cannot lead to a division by zero.
    // With a width of 1600, a pointer at 1700 counts as 1600.
    const int w = std::max(1, core.sdl ? core.sdl->width : 1);
    const int h = std::max(1, core.sdl ? core.sdl->height : 1);
    const double panX = core.shell ? core.shell->panX : 0.0;
    const double panY = core.shell ? core.shell->panY : 0.0;
    const auto [x, y] = PixelToNdc(std::min(w, mouse->x), std::min(h, mouse->y), w, h, panX, panY);
    mouse->position[0] = x;
    mouse->position[1] = y;
    mouse->position[2] = 0.0;
}

// Whether to log every drawn frame ("frame drawn"), for tests that count them.
bool TraceFrames()
{
    // Read once, on the first call; later changes to the variable have no effect. Unset, empty and
    // "0" all mean off.
    static const bool on = [] {
        const char* value = std::getenv("OMBRIX_TRACE_FRAMES");
        return value != nullptr && value[0] != '\0' && std::string(value) != "0";
    }();
    return on;
}

// The frame is recorded every time; it reaches the window only when it
// differs from the last one drawn (or the system asked for a redraw), so an
// idle window costs the recording and nothing else.
void DrawFrame(Core& core)
{
    if (core.loading) {
        core.render->Start();
        core.DrawLoadingScreen();
        core.render->Elapsed();
        return;
    }
    Rend* rend = core.rend;
    if (!rend)
        return;
    if (!rend->enabled) {
        // The times are set to zero so that figures from the last drawn frame do not linger while
        // the renderer is off.
        rend->uiSeconds = rend->submitSeconds = rend->swapSeconds = 0.0;
        return;
    }
    core.render->Start();
    ++rend->frameCounter;
    rend->uiSeconds = rend->submitSeconds = rend->swapSeconds = 0.0;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point t0 = Clock::now();
    if (rend->modern)
        rend->modern->gpuSeconds = 0.0;
    rend->BeginFrame();
    RefreshMousePosition(core);
    if (core.shell)
        core.shell->CullAndDrawWindows();
    if (core.shell) {
        core.shell->DrawStatusBar();
        core.shell->DrawNotifications();
    }
    // Decides whether the rest of the frame happens at all. When it is false the window keeps its
    // last picture, and the submit and swap times stay at the zero set above.
    const bool changed = rend->EndFrame();
    const Clock::time_point t1 = Clock::now();
    rend->uiSeconds = std::chrono::duration<double>(t1 - t0).count();
    if (changed) {
        const bool doubleBuffer = core.sdl && core.sdl->doubleBuffer;
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawBuffer(doubleBuffer ? GL_BACK : GL_FRONT);
        rend->SubmitFrame();
        rend->submitSeconds = rend->modern ? rend->modern->gpuSeconds : 0.0;
        const Clock::time_point t2 = Clock::now();
        // With a single buffer the drawing goes straight to the front, so there is nothing to
        // swap; glFinish waits for the commands to complete instead, and that wait is counted as
        // swap time.
        if (doubleBuffer) {
            if (core.sdl->window)
                SDL_GL_SwapWindow(core.sdl->window);
        } else {
            glFinish();
        }
        rend->swapSeconds = std::chrono::duration<double>(Clock::now() - t2).count();
        if (TraceFrames())
            Core::Printf("frame drawn %llu\n", static_cast<unsigned long long>(rend->framesDrawn));
    }
    core.render->Elapsed();
}

bool AnyMouseButtonHeld(const MouseState* mouse)
{
    return mouse && std::any_of(std::begin(mouse->buttons), std::end(mouse->buttons), [](uint8_t b) { return b; });
}

// Each pass runs job callbacks, the application's update, input and the shell's mouse work, then
// draws, then sleeps. Drawing comes after input, so a key or click shows in the same frame.
void RunFrameLoop(Core& core)
{
    ShellKeyTargets targets(core);
    SteadyPacingClock clock;
    // PaceFrame takes the anchor and returns the next one, so each frame is timed from the one
    // before it.
    PacingClock::TimePoint anchor = clock.Now();
    uint64_t frameNumber = 0;

    while (core.running) {
        ++frameNumber;
        Log::SetFrame(frameNumber);
        // Worked out anew in each pass; a rate changed by a key takes effect from the next frame
        // on.
        const double period = FramePeriodSeconds(core.rate);
        core.frame->Start();
        core.events->Start();
        if (core.uptime)
            core.uptime->Elapsed();

        // Callbacks run on both sides of the update: results that are ready are in place before
        // it, and those that arrive during it are delivered before input is read.
        core.jobs->RunMainThreadCallbacks(128);
        if (core.app && core.uptime)
            core.app->Update(core.uptime->elapsedSeconds);
        core.jobs->RunMainThreadCallbacks(128);

        KeyBindings::BeginFrame();
        SDL_Event event;
        while (SDL_PollEvent(&event))
            HandleEvent(core, event, targets);

        if (core.joystick)
            core.joystick->ReadEvents();
        Log::FlushIfDue(std::chrono::steady_clock::now());

        if (!core.loading && core.shell) {
            Tavrin& shell = *core.shell;
            // A held button or a running drag needs work in every frame, even when the mouse sends
            // no event. Notifications are expired here only when neither is going on.
            if (AnyMouseButtonHeld(core.mouse) || shell.leftButtonHeld || shell.dragMode != 0) {
                shell.EventMouseClick();
                shell.MouseProcessing();
            } else {
                shell.ExpireNotifications();
            }
        }
        core.events->Elapsed();

        DrawFrame(core);

        core.frame->Elapsed();
        anchor = PaceFrame(anchor, period, clock, core.sleep);
        // Work plus sleep: 4 ms of work and 6 ms of sleep make a frame of 10 ms.
        core.frameTotal->elapsedSeconds = core.frame->elapsedSeconds + core.sleep->elapsedSeconds;
    }
}

template <class T>
void DeleteAndClear(T*& pointer)
{
    // The field is cleared before the object is destroyed, so a destructor that looks at the core
    // finds null instead of a half-destroyed object. A null field is harmless, since deleting null
    // does nothing.
    T* doomed = pointer;
    pointer = nullptr;
    delete doomed;
}

// Works in two stages: first each part lets go of what it holds while the others still exist, then
// the objects are deleted. Mixing the two would let one part reach into another that is already
// gone.
void ShutDown(Core& core)
{
    Core::Printf("Core.Destroy()\n");
    // Jobs stop first; the callbacks they left behind then run while the application and the shell
    // can still receive them.
    if (core.jobs) {
        core.jobs->Shutdown();
        core.jobs->RunMainThreadCallbacks(0);
    }
    if (core.app) {
        core.app->Shutdown();
        // Must come before the platform layer is destroyed and deleted, because the saved size is
        // read from it.
        core.app->SaveConfig();
    }
    if (core.shell)
        core.shell->SaveWindowState(Paths::WindowStateFile());
    if (core.rend)
        core.rend->Destroy();
    if (core.shell) {
        // All windows are told to finish before the first one is freed, so during Deinit each of
        // them can still find the others.
        for (auto& [id, window] : core.shell->windows)
            if (window)
                window->Deinit();
        core.shell->windows.clear();
        core.shell->drawOrder.clear();
        core.shell->doubleClickTimer.reset();
    }
    if (core.sdl)
        core.sdl->Destroy();
    if (core.joystick)
        core.joystick->Destroy();

    DeleteAndClear(core.app);
    DeleteAndClear(core.rend);
    if (core.shell) {
        Tavrin* shell = core.shell;
        core.shell = nullptr;
        delete shell;
    }
    DeleteAndClear(core.jobs);
    DeleteAndClear(core.keyboard);
    DeleteAndClear(core.mouse);
    DeleteAndClear(core.joystick);
    DeleteAndClear(core.sdl);
    DeleteAndClear(core.render);
    DeleteAndClear(core.spare);
    DeleteAndClear(core.frame);
    DeleteAndClear(core.frameTotal);
    DeleteAndClear(core.sleep);
    DeleteAndClear(core.events);
}

// The global pointer goes first, so anything that checks it while the core is
// being destroyed sees no core.
void DestroyCore(Core* core)
{
    g_core = nullptr;
    delete core;
}

} // namespace

int main(int argc, char** argv)
{
    PreventSessionBusLaunch();
    std::error_code error;
    // The form with an error code does not throw: if the working folder has been deleted, the path
    // is simply empty.
    const fs::path cwd = fs::current_path(error);
    const fs::path executable = ExecutablePathFromArgs(argc, argv, cwd);
    const fs::path base = FindResourceBase(executable, cwd);

    PathsState& paths = Paths::State();
    paths.createFolders = false;
    paths.initialized = false;
    paths.baseDir = base.empty() ? base : CanonicalPathOrSelf(base);
    // Joining an empty base with "assets" would give a relative path and pick up whatever folder
    // of that name lies in the working directory, so an empty base stays empty.
    paths.baseAssetsDir = base.empty() ? fs::path() : CanonicalPathOrSelf(base / "assets");
    const fs::path userData = DataDirectory();
    paths.userDataDir = userData.empty() ? userData : CanonicalPathOrSelf(userData);
    paths.initialized = false;
    Paths::Init(argc, argv);
    Paths::EnsureInitialized();

    // The application's ini file decides the size once it starts.
    paths.windowWidth = 1600;
    paths.windowHeight = 900;
    paths.presetText = "1600x900";

    Core* core = new Core;
    // Set before Init, because OmbrixApp reaches the core only through this global.
    g_core = core;
    AssembleCore(*core);
    core->SetWindowTitle("OmbrixLinux");

    if (!core->Init()) {
        Core::Printf("<Error> OmbrixLinux Core.Init()\n");
        // A failed start skips ShutDown, so neither the settings nor the window state are written
        // over.
        DestroyCore(core);
        return 1;
    }
    Core::Printf("Core.MainLoop()\n");
    core->mainLoopRunning = true;

    RunFrameLoop(*core);
    // Empties the core's fields first, so that DestroyCore is left with the core object itself.
    ShutDown(*core);
    DestroyCore(core);
    return 0;
}
