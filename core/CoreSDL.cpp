// CoreSDL: SDL start-up, the OpenGL context with its 3.0 fallback, vsync,
// system cursors and teardown.
#include "core/CoreSDL.h"

#include "core/Core.h"

#include <GL/gl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef GL_CONTEXT_PROFILE_MASK
// A GL/gl.h that stops at an early OpenGL version lacks these profile names; the guards keep a
// definition the header already has.
#define GL_CONTEXT_PROFILE_MASK 0x9126
#endif
#ifndef GL_CONTEXT_CORE_PROFILE_BIT
#define GL_CONTEXT_CORE_PROFILE_BIT 0x00000001
#endif
#ifndef GL_CONTEXT_COMPATIBILITY_PROFILE_BIT
#define GL_CONTEXT_COMPATIBILITY_PROFILE_BIT 0x00000002
#endif

bool EnvFlagEnabled(const char* name)
{
    // A null name counts as an unset variable, since getenv must not be given null.
    const char* value = name ? std::getenv(name) : nullptr;
    if (!value)
        return false;
    // The comparison is exact, so "True", "on" or an empty value gives false.
    return std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0 || std::strcmp(value, "TRUE") == 0
        || std::strcmp(value, "yes") == 0;
}

void PreventSessionBusLaunch()
{
    // An address that is set but empty counts as missing.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // With no runtime folder, user id 1000 gives /run/user/1000, and so the socket path
    // /run/user/1000/bus.
    const std::string folder = runtime && *runtime ? std::string(runtime) : "/run/user/" + std::to_string(::getuid());
    const std::string socketPath = folder + "/bus";
    struct stat info {};
    if (::stat(socketPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
        return; // the libraries find the user's bus there by themselves
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socketPath).c_str(), 1);
}

// Works only on the strings passed in. Init calls it after SDL_Init, because SDL names its current
// driver only once video is up.
std::string NoDisplayReason(const char* driver, const char* requested, const char* display)
{
    static constexpr std::array<const char*, 3> kWindowless { "offscreen", "dummy", "evdev" };
    // Without a driver name there is nothing to judge, so no reason is given.
    if (!driver)
        return {};
    const bool windowless = std::any_of(kWindowless.begin(), kWindowless.end(),
        [driver](const char* name) { return SDL_strcasecmp(name, driver) == 0; });
    if (!windowless)
        return {};
    const std::string asked = requested ? requested : "";
    std::size_t start = 0;
    // Walks the comma-separated items. For "x11,dummy" (size 9) the items are [0, 3) and [4, 9);
    // start then becomes 10 and the loop ends. An empty list makes one pass with an empty item,
    // which matches none of the windowless names.
    while (start <= asked.size()) {
        std::size_t end = asked.find(',', start);
        if (end == std::string::npos)
            end = asked.size();
        // A windowless driver that was asked for by name is a deliberate choice, not a fallback.
        if (SDL_strcasecmp(asked.substr(start, end - start).c_str(), driver) == 0)
            return {};
        start = end + 1;
    }
    std::string where = display && *display ? "DISPLAY=" + std::string(display) + " names no display that could be opened"
                                            : std::string("DISPLAY is not set");
    return "No usable display: " + where + ", and SDL fell back to its '" + driver
        + "' video driver, which shows no window. Start the program from a desktop session or under an X server.";
}

SDL_SystemCursor SystemCursorForKind(int kind)
{
    // Opposite corners and opposite edges share one two-way shape, hence the paired kinds. Kind 0
    // reaches the arrow through the default.
    switch (kind) {
    case 1:
    case 4:
        return SDL_SYSTEM_CURSOR_SIZENWSE;
    case 2:
    case 3:
        return SDL_SYSTEM_CURSOR_SIZENESW;
    case 5:
    case 6:
        return SDL_SYSTEM_CURSOR_SIZEWE;
    case 7:
    case 8:
        return SDL_SYSTEM_CURSOR_SIZENS;
    case 9:
        return SDL_SYSTEM_CURSOR_SIZEALL;
    case 10:
        return SDL_SYSTEM_CURSOR_HAND;
    default:
        return SDL_SYSTEM_CURSOR_ARROW;
    }
}

CoreSDL::CoreSDL(std::int32_t requestedWidth, std::int32_t requestedHeight)
{
    // One bad side replaces both: 800 × 0 becomes 2560 × 1440, not 800 × 1440.
    if (requestedWidth <= 0 || requestedHeight <= 0) {
        requestedWidth = 2560;
        requestedHeight = 1440;
    }
    width = windowedWidth = requestedWidth;
    height = windowedHeight = requestedHeight;
}

CoreSDL::~CoreSDL()
{
    // After a normal run Destroy has released everything already; after a
    // failed start-up whatever was created goes here, SDL included.
    for (SDL_Cursor*& cursor : cursors) {
        if (cursor)
            SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
    // The context goes before the window it was created for, and SDL itself goes last.
    if (context)
        SDL_GL_DeleteContext(context);
    if (window)
        SDL_DestroyWindow(window);
    // With 0, SDL_WasInit returns the mask of all running subsystems. It is 0 after Destroy, so
    // SDL is not shut down a second time.
    if (SDL_WasInit(0) != 0)
        SDL_Quit();
}

void CoreSDL::SetGLAttributes(int major, int minor, int profile)
{
    // A static method has no object to ask, so the flag is read through the global core. The core
    // must therefore already hold its CoreSDL when Init runs, or a single-buffered context is
    // requested.
    const int doubleBuffer = (g_core && g_core->sdl && g_core->sdl->doubleBuffer) ? 1 : 0;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    // Any value other than kProfileCore means compatibility.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
        profile == kProfileCore ? SDL_GL_CONTEXT_PROFILE_CORE : SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, doubleBuffer);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
}

// A false return leaves whatever was already created in the members; the destructor releases it.
bool CoreSDL::Init()
{
    Core::Printf("CoreSDL.Init()\n");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS)
        != 0) {
        Core::Printf("<Error> SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    // SDL_Init also succeeds with a driver that shows no window, so its success alone does not
    // prove that a display exists.
    const std::string noDisplay
        = NoDisplayReason(SDL_GetCurrentVideoDriver(), std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"));
    if (!noDisplay.empty()) {
        Core::Printf("<Error> %s\n", noDisplay.c_str());
        std::fprintf(stderr, "%s\n", noDisplay.c_str());
        std::fflush(stderr);
        return false;
    }

    // Affects the first attempt only; the 3.0 fallback asks for the compatibility profile either
    // way.
    const bool core46 = EnvFlagEnabled("TAVRIN_GL_CORE46");
    // Must come before SDL_CreateWindow, because the window's pixel format is chosen from these
    // attributes.
    SetGLAttributes(4, 6, core46 ? kProfileCore : kProfileCompatibility);

    width = windowedWidth;
    height = windowedHeight;
    const std::string title = g_core ? g_core->windowTitle : std::string("Tavrin");
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (!window) {
        Core::Printf("<Error> SDL_CreateWindow failed: %s\n", SDL_GetError());
        return false;
    }

    context = SDL_GL_CreateContext(window);
    if (!context) {
        Core::Printf("(WW) SDL_GL_CreateContext failed for OpenGL 4.6 %s profile: %s\n",
            core46 ? "core" : "compatibility", SDL_GetError());
        Core::Printf("(WW) Falling back to OpenGL 3.0 compatibility profile for legacy renderer support.\n");
        // The same window serves the second attempt: only version and profile change, while the
        // buffer sizes it was created with stay the same.
        SetGLAttributes(3, 0, kProfileCompatibility);
        context = SDL_GL_CreateContext(window);
        if (!context) {
            Core::Printf("<Error> SDL_GL_CreateContext failed: %s\n", SDL_GetError());
            return false;
        }
    }

    // The GL queries below and the swap interval both act on the current context.
    SDL_GL_MakeCurrent(window, context);
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // Stays 0 where the context has no profile query, as before OpenGL 3.2; the log then says
    // "unknown".
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    const char* profile = (mask & GL_CONTEXT_CORE_PROFILE_BIT) ? "core"
        : (mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT)        ? "compatibility"
                                                               : "unknown";
    Core::Printf("OpenGL context: version=%s renderer=%s profile=%s%s\n", version ? version : "?",
        renderer ? renderer : "?", profile, core46 ? " (TAVRIN_GL_CORE46 requested)" : "");

    SetVSync(EnvFlagEnabled("TAVRIN_VSYNC"));
    SDL_StartTextInput();
    SetSystemCursor(0);

    int realWidth = 0;
    int realHeight = 0;
    // The window manager may grant another size than the one requested, so the real one replaces
    // both pairs.
    SDL_GetWindowSize(window, &realWidth, &realHeight);
    width = windowedWidth = realWidth;
    height = windowedHeight = realHeight;
    return true;
}

void CoreSDL::SetVSync(bool on)
{
    Core::Printf("CoreSDL.SetVSync(%d)\n", on ? 1 : 0);
    // Asking for no vsync where the driver cannot switch it is no fault.
    if (SDL_GL_SetSwapInterval(on ? 1 : 0) != 0) {
        if (on)
            Core::Printf("(WW) SDL_GL_SetSwapInterval failed: %s\n", SDL_GetError());
        else
            Core::Printf("(II) SDL_GL_SetSwapInterval(0) not supported: %s\n", SDL_GetError());
    }
    // The driver is asked what it really uses: vsyncActive follows this answer, not the request.
    const int interval = SDL_GL_GetSwapInterval();
    vsyncActive = interval > 0;
    if (on && interval <= 0)
        Core::Printf("(WW) VSync requested but swap interval is %d; using software frame pacing only.\n", interval);
    else
        Core::Printf("CoreSDL swap interval = %d\n", interval);
}

void CoreSDL::SetSystemCursor(int kind)
{
    if (kind < 0 || kind >= kCursorKinds)
        kind = 0;
    // Skips a cursor that is already shown. After Destroy the kind is -1, which no kind equals
    // here, so the next call goes through.
    if (kind == currentCursorKind && currentCursor)
        return;
    // A reference into the array, so the cursor created below is kept for later calls with this
    // kind.
    SDL_Cursor*& cached = cursors[static_cast<std::size_t>(kind)];
    if (!cached) {
        cached = SDL_CreateSystemCursor(SystemCursorForKind(kind));
        // On failure the previous cursor and kind remain, and the empty slot makes the next call
        // try again.
        if (!cached) {
            Core::Printf("(WW) SDL_CreateSystemCursor(%d) failed: %s\n", kind, SDL_GetError());
            return;
        }
    }
    SDL_SetCursor(cached);
    currentCursor = cached;
    currentCursorKind = kind;
}

void CoreSDL::Destroy()
{
    Core::Printf("CoreSDL.Destroy()\n");
    // Every released pointer is set to null, so the destructor finds nothing left to free.
    for (SDL_Cursor*& cursor : cursors) {
        if (cursor)
            SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
    currentCursorKind = -1;
    currentCursor = nullptr;
    if (context) {
        SDL_GL_DeleteContext(context);
        context = nullptr;
    }
    if (window) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    SDL_StopTextInput();
    SDL_Quit();
}
