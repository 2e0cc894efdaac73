// The default console commands that inspect and steer the running program.
// Relies on the log's command registry, the core object with its renderer and
// platform layer, the resource paths, and a shell view set by the application.
#include "core/ConsoleCommands.h"

#include "core/Core.h"
#include "core/CoreSDL.h"
#include "core/Log.h"
#include "core/ModernRenderer.h"
#include "core/Paths.h"
#include "core/Rend.h"
#include "core/Stopwatch.h"
#include "core/TextUtil.h"

#include <fstream>
#include <mutex>

namespace {

using Arguments = std::vector<std::string>;
using Level = Log::Level;

// Guards g_shellProvider, which is written by SetConsoleShellProvider and read by ShellView.
std::mutex g_providerMutex;
ConsoleShellProvider g_shellProvider;

// Gives nullopt when there is no core, no shell or no provider, so the commands need only one
// test.
std::optional<ConsoleShellView> ShellView()
{
    if (!g_core || !g_core->shell)
        return std::nullopt;
    ConsoleShellProvider provider;
    {
        // The provider is copied under the lock and called after its release. Called while locked,
        // a provider that itself reached SetConsoleShellProvider would deadlock, because the mutex
        // is not recursive.
        std::lock_guard lock(g_providerMutex);
        provider = g_shellProvider;
    }
    if (!provider)
        return std::nullopt;
    return provider(g_core->shell);
}

// Null before the core exists and until Core::Init has created the renderer, so each caller tests
// the result.
Rend* CurrentRenderer() { return g_core ? g_core->rend : nullptr; }

// Reads the value the stopwatch last stored and does not measure anew; a missing stopwatch counts
// as 0.
double LastElapsed(const Stopwatch* stopwatch) { return stopwatch ? stopwatch->elapsedSeconds : 0.0; }

void CommandQuit(const Arguments&)
{
    // Only lowers the flag; nothing is torn down inside the command.
    if (g_core)
        g_core->running = false;
}

void CommandFps(const Arguments&)
{
    const unsigned long long frame = Log::Frame();
    // Without a core the rates are printed as 0.0, so the line keeps all its fields.
    const double rate = g_core ? g_core->rate : 0.0;
    const double capture = g_core ? g_core->captureRate : 0.0;
    Log::WriteF(Level::Info, "Performance", "frame=%llu target_fps=%.1f capture_fps=%.1f", frame, rate, capture);
}

void CommandRenderer(const Arguments&)
{
    const Rend* rend = CurrentRenderer();
    if (!rend) {
        // Same format as the line below, so readers find the same fields with or without a
        // renderer. The last three values must be written 0.0: an int passed for %f is undefined
        // behaviour.
        Log::WriteF(Level::Info, "Renderer",
            "renderer_active=%d modern=%d wireframe=%d blend=%d depth=%d ui=%.6f submit=%.6f swap=%.6f", 0, 0, 0, 0, 0,
            0.0, 0.0, 0.0);
        return;
    }
    // Counts as modern only when the object exists and also reports itself ready.
    const int modern = rend->modern && rend->modern->ready ? 1 : 0;
    Log::WriteF(Level::Info, "Renderer",
        "renderer_active=%d modern=%d wireframe=%d blend=%d depth=%d ui=%.6f submit=%.6f swap=%.6f",
        rend->enabled ? 1 : 0, modern, rend->wireframe ? 1 : 0, rend->blend ? 1 : 0, rend->depth ? 1 : 0,
        rend->uiSeconds, rend->submitSeconds, rend->swapSeconds);
}

void CommandDebug(const Arguments&)
{
    Log::Write(Level::Trace, "Debug", "Trace sample");
    Log::Write(Level::Debug, "Debug", "Debug sample");
    Log::Write(Level::Info, "Debug", "Info sample");
    Log::Write(Level::Warning, "Debug", "Warning sample");
    Log::Write(Level::Error, "Debug", "Error sample");
}

void CommandWireframe(const Arguments& arguments)
{
    Rend* rend = CurrentRenderer();
    if (!rend) {
        Log::Write(Level::Error, "Renderer", "No renderer available");
        return;
    }
    // The current state goes in because a missing or unknown argument inverts it. The log line
    // then reads the field again, so it shows the state after the call.
    rend->SetWireframe(ParseToggleArgument(arguments, rend->wireframe));
    Log::WriteF(Level::Info, "Renderer", "wireframe=%d", rend->wireframe ? 1 : 0);
}

void CommandVSync(const Arguments& arguments)
{
    CoreSDL* sdl = g_core ? g_core->sdl : nullptr;
    if (!sdl) {
        Log::Write(Level::Error, "Renderer", "No SDL context available");
        return;
    }
    // vsyncActive is both the state to invert and the value logged afterwards, so the log shows
    // what the SDL object holds rather than what was asked for.
    sdl->SetVSync(ParseToggleArgument(arguments, sdl->vsyncActive));
    Log::WriteF(Level::Info, "Renderer", "vsync=%d", sdl->vsyncActive ? 1 : 0);
}

void CommandReloadShaders(const Arguments&)
{
    Rend* rend = CurrentRenderer();
    if (!rend) {
        Log::Write(Level::Error, "Shaders", "No renderer available");
        return;
    }
    if (rend->ReloadShaders())
        Log::Write(Level::Info, "Shaders", "Shaders reloaded");
    else
        Log::Write(Level::Error, "Shaders", "Shader reload failed");
}

void CommandReloadTextures(const Arguments&)
{
    Rend* rend = CurrentRenderer();
    if (!rend) {
        Log::Write(Level::Error, "Textures", "No renderer available");
        return;
    }
    rend->ReloadTexture();
    // Success is judged from the texture id left after the reload, where 0 means there is no
    // texture.
    if (rend->runtimeImageTexture != 0)
        Log::Write(Level::Info, "Textures", "Renderer texture reloaded");
    else
        Log::Write(Level::Error, "Textures", "Renderer texture reload failed");
}

void CommandListResources(const Arguments&)
{
    Log::Write(Level::Info, "Resources", "assets=" + Paths::AssetsDir());
    Log::Write(Level::Info, "Resources", "runtime=" + Paths::RuntimeDir());
    Log::Write(Level::Info, "Resources", "projects=" + Paths::ProjectsDir());
    Log::Write(Level::Info, "Resources", "logs=" + Paths::LogsDir());
}

void CommandCamera(const Arguments&)
{
    const std::optional<ConsoleShellView> view = ShellView();
    // A missing shell and a shell without a focused window give the same message; CommandScene
    // reports the missing shell as an error.
    if (!view || !view->focusedWindowId) {
        Log::Write(Level::Info, "Camera", "No focused window");
        return;
    }
    Log::Write(Level::Info, "Camera",
        "focused window: " + std::to_string(*view->focusedWindowId) + " " + view->focusedWindowTitle);
}

void CommandScene(const Arguments&)
{
    const std::optional<ConsoleShellView> view = ShellView();
    if (!view) {
        Log::Write(Level::Error, "UI", "No Tavrin shell available");
        return;
    }
    // The two counts come from separate fields of the snapshot and may differ. The summary is
    // logged at Info and the windows at Debug, so a log limited to Info shows just the counts.
    Log::WriteF(Level::Info, "UI", "windows=%zu draw_order=%zu", view->windows.size(), view->drawOrderLength);
    for (const ConsoleWindowInfo& window : view->windows) {
        // For an entry without a window object the other fields are ignored and fixed blanks
        // printed, so every listed id still gets its line.
        if (!window.exists) {
            Log::WriteF(Level::Debug, "UI", "window %lu title='%s' visible=%d active=%d iconified=%d",
                static_cast<unsigned long>(window.id), "", 0, 0, 0);
            continue;
        }
        // The cast makes the 64-bit id match %lu; size and signedness must agree with the format
        // in a variadic call.
        Log::WriteF(Level::Debug, "UI", "window %lu title='%s' visible=%d active=%d iconified=%d",
            static_cast<unsigned long>(window.id), window.title.c_str(), window.visible ? 1 : 0,
            window.active ? 1 : 0, window.iconified ? 1 : 0);
    }
}

void CommandStats(const Arguments&)
{
    const unsigned long long frame = Log::Frame();
    const double rate = g_core ? g_core->rate : 0.0;
    // The figures come from different stopwatches: update from events, render from render, total
    // from frame and sleep from sleep. Before Core::Init has created them they print as zero.
    Log::WriteF(Level::Info, "Performance", "frame=%llu target_fps=%.1f update=%.6f render=%.6f total=%.6f sleep=%.6f",
        frame, rate, LastElapsed(g_core ? g_core->events : nullptr), LastElapsed(g_core ? g_core->render : nullptr),
        LastElapsed(g_core ? g_core->frame : nullptr), LastElapsed(g_core ? g_core->sleep : nullptr));
}

void CommandMemory(const Arguments&)
{
    // Linux offers this file. Where it cannot be opened, the first getline fails and the command
    // prints nothing.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test. The matching lines are logged unchanged, with the kernel's own units.
        if (line.rfind("VmRSS:", 0) == 0 || line.rfind("VmSize:", 0) == 0 || line.rfind("Threads:", 0) == 0)
            Log::Write(Level::Info, "Performance", line);
    }
}

} // namespace

void SetConsoleShellProvider(ConsoleShellProvider provider)
{
    // Replaces any earlier provider. An empty function is accepted and makes ShellView return
    // nullopt again.
    std::lock_guard lock(g_providerMutex);
    g_shellProvider = std::move(provider);
}

bool ParseToggleArgument(const std::vector<std::string>& arguments, bool current)
{
    // Only the first argument counts. With current true, no argument gives false, "ON" is lowered
    // to "on" and gives true, and "toggle" matches neither list, so it falls through to the
    // inversion and gives false.
    if (arguments.empty())
        return !current;
    const std::string word = ToLower(arguments.front());
    if (word == "on" || word == "1" || word == "true")
        return true;
    if (word == "off" || word == "0" || word == "false")
        return false;
    return !current;
}

void Log::RegisterDefaultCommands()
{
    // One registered command of any origin is enough to skip the whole default set, so other
    // commands must be registered after this call. It also keeps a second Core from registering
    // the defaults twice.
    if (!ListCommands().empty())
        return;
    // Lets captureless lambdas and the plain functions above share one table, as both convert to
    // CommandCallback.
    struct Entry {
        const char* name;
        const char* help;
        CommandCallback callback;
    };
    const Entry entries[] = {
        { "help", "List available console commands",
            [](const Arguments&) {
                // The registry is read when the command runs, so commands added after the defaults
                // are listed too.
                for (const auto& [name, help] : Log::ListCommands())
                    Log::Write(Level::Info, "Console", name + " - " + help);
            } },
        { "clear", "Clear in-memory console history", [](const Arguments&) { Log::Clear(); } },
        { "quit", "Exit the application", CommandQuit },
        { "exit", "Exit the application", CommandQuit },
        { "version", "Print engine version information",
            [](const Arguments&) { Log::Write(Level::Info, "Engine", "tavrin development build"); } },
        { "fps", "Print current frame and rate settings", CommandFps },
        { "renderer", "Print renderer state", CommandRenderer },
        { "debug", "Emit sample messages at several severities", CommandDebug },
        { "wireframe", "Toggle renderer wireframe: wireframe [on|off|toggle]", CommandWireframe },
        { "vsync", "Toggle vsync: vsync [on|off|toggle]", CommandVSync },
        { "reload_shaders", "Recreate the modern UI shader program", CommandReloadShaders },
        { "reload_textures", "Reload the renderer runtime texture", CommandReloadTextures },
        { "list_units", "List known unit systems",
            [](const Arguments&) {
                Log::Write(Level::Info, "Units",
                    "No central unit registry is exposed yet; Varnel map viewers load unit/model data inside "
                    "viewport windows.");
            } },
        { "list_resources", "List high-level resource roots", CommandListResources },
        { "camera", "Print focused window/camera context", CommandCamera },
        { "scene", "Print loaded window scene summary", CommandScene },
        { "stats", "Print runtime performance stats", CommandStats },
        { "memory", "Print process memory usage when available", CommandMemory },
    };
    for (const Entry& entry : entries)
        RegisterCommand(entry.name, entry.help, entry.callback);
}
