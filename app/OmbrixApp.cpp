// OmbrixApp: start-up of the lobby window as window 1, the ini file and the
// application keys.
#include "app/OmbrixApp.h"

#include "core/Core.h"
#include "core/CoreSDL.h"
#include "core/KeyBindings.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/Rend.h"
#include "core/TextUtil.h"
#include "desktop/ConsoleShellView.h"
#include "desktop/Tavrin.h"
#include "lobby/LobbyProtocol.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <GL/gl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace {

// The value SDL gives F10: scancode 0x43 with bit 30 set, the mark SDL puts on keys that have no
// character of their own.
constexpr int kKeyF10 = 0x40000043;

// Leading blanks, an optional sign and digits; the rest is ignored. Empty when
// the text does not start with a number or the value leaves int32.
std::optional<int32_t> ParseLeadingInt(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    // On 64-bit Linux a long is wider than int32, so "3000000000" parses without ERANGE and only
    // the range test below turns it away. "1600px" gives 1600.
    const long value = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

// A leading float; empty when there is none, when it overflows, or when it is
// not finite (a NaN would pass every range check and leave the loop unpaced).
std::optional<float> ParseLeadingFloat(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(begin, &end);
    if (end == begin || errno == ERANGE || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

// Entries apply in file order, so a repeated key ends with its last readable value. Section names
// are not kept: a key counts under whichever header it stands. Keys match exactly, including case.
void ParseOmbrixIni(const std::string& text, OmbrixConfig& config)
{
    std::istringstream lines(text);
    std::string raw;
    while (std::getline(lines, raw)) {
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[')
            continue;
        // The first '=' splits the line, so "rate = 60 = x" has the value "60 = x", which still
        // parses as 60.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        if (key == "window_width") {
            // A number below the floor is raised, not refused: "100" and "-5" both give 320. Only
            // text that fails to parse leaves the field alone.
            if (const auto width = ParseLeadingInt(value))
                config.windowWidth = std::max(*width, 320);
        } else if (key == "window_height") {
            if (const auto height = ParseLeadingInt(value))
                config.windowHeight = std::max(*height, 240);
        } else if (key == "rate") {
            // 0.5 becomes 1 and 5000 becomes 1000.
            if (const auto rate = ParseLeadingFloat(value))
                config.rate = std::clamp(*rate, 1.0f, 1000.0f);
        }
    }
}

// The keys must stay spelled as ParseOmbrixIni compares them. The stream writes the rate with six
// significant digits, so 143.8561 is stored as 143.856.
std::string FormatOmbrixIni(int32_t windowWidth, int32_t windowHeight, float rate)
{
    std::ostringstream out;
    out << "[Ombrix]\n"
        << "window_width=" << windowWidth << "\n"
        << "window_height=" << windowHeight << "\n"
        << "rate=" << rate << "\n";
    return out.str();
}

OmbrixApp::OmbrixApp() = default;

OmbrixApp::~OmbrixApp() = default;

// The order matters: the ini file is read first, then the window gets its size, and only then is
// the lobby built. Each part is guarded, so a missing core or shell skips its part instead of
// crashing.
bool OmbrixApp::Init()
{
    // Console lines are split like protocol lines.
    Log::SetWordSplitter(&varnellobby::SplitWords);
    SetConsoleShellProvider(&BuildConsoleShellView);

    if (g_core) {
        g_core->SetWindowTitle("Ombrix");
        g_core->SetLoadingProgress("Loading Ombrix config", 0.2);
    }
    LoadConfig();
    // The frame loop paces by the core's rate, not by m_config, so the value read from the file
    // has to be copied over and clamped there.
    if (g_core) {
        g_core->rate = m_config.rate;
        g_core->ClampRates();
    }

    CoreSDL* sdl = g_core ? g_core->sdl : nullptr;
    if (sdl && sdl->window) {
        if (m_config.windowWidth > 0 && m_config.windowHeight > 0)
            SDL_SetWindowSize(sdl->window, m_config.windowWidth, m_config.windowHeight);
        int width = 0;
        int height = 0;
        // The system may grant another size than the one asked for, so the real one is read back
        // and given to the platform layer, the renderer and the viewport alike. The windowed pair
        // is what SaveConfig writes later.
        SDL_GetWindowSize(sdl->window, &width, &height);
        if (width > 0 && height > 0) {
            sdl->width = sdl->windowedWidth = width;
            sdl->height = sdl->windowedHeight = height;
            if (g_core->rend) {
                g_core->rend->width = width;
                g_core->rend->height = height;
                glViewport(0, 0, width, height);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            }
        }
    }

    Tavrin* shell = g_core ? g_core->shell : nullptr;
    if (shell) {
        shell->topPanelShown = false;
        shell->statusBarShown = false;
        shell->panelInput = false;
        shell->statusBarResize = false;
        // Both lists are emptied together, so the draw order names no window that is gone.
        shell->windows.clear();
        shell->drawOrder.clear();

        auto* lobby = static_cast<VarnelLobbyWindow*>(
            shell->InsertWindow(std::make_unique<VarnelLobbyWindow>(kLobbyWindowId)));
        lobby->Init();
        // The footer is the application's choice, made once the window exists.
        lobby->showRateFooter = true;
        // The shell owns the window through the unique_ptr; this pointer is borrowed and must be
        // dropped before the shell clears its windows.
        m_lobbyWindow = lobby;

        lobby->opaque = true;
        lobby->focused = true;
        lobby->frameShown = false;
        lobby->resizable = false;
        lobby->movable = false;
        lobby->hasTitleBar = false;
        lobby->statusBarShown = false;
        // The edges are in normalised coordinates with y pointing up: (-1, 1) is the top left
        // corner and (1, -1) the bottom right.
        lobby->x1 = -1.0;
        lobby->y1 = 1.0;
        lobby->x2 = 1.0;
        lobby->y2 = -1.0;
        shell->RaiseWindow(kLobbyWindowId);
    }

    if (g_core)
        g_core->ResetLoadingState();
    // Without a shell no lobby was made, and the start counts as failed.
    return m_lobbyWindow != nullptr;
}

void OmbrixApp::Shutdown()
{
    m_lobbyWindow = nullptr;
}

bool OmbrixApp::LoadConfig()
{
    // A file that is absent or cannot be opened is no error: the defaults of 1600 by 900 at 120
    // stay in force.
    std::ifstream file(ConfigFilePath());
    if (!file)
        return true;
    std::ostringstream text;
    text << file.rdbuf();
    ParseOmbrixIni(text.str(), m_config);
    return true;
}

bool OmbrixApp::SaveConfig()
{
    const std::filesystem::path path = ConfigFilePath();
    int32_t width = m_config.windowWidth;
    int32_t height = m_config.windowHeight;
    // The live size goes before the one read at start, with the parser's own floors, so the saved
    // numbers read back unchanged. The platform layer must therefore still exist when this runs.
    if (g_core && g_core->sdl) {
        width = std::max(g_core->sdl->windowedWidth, 320);
        height = std::max(g_core->sdl->windowedHeight, 240);
    }
    const float rate = g_core ? g_core->rate : m_config.rate;
    // Written beside the old file and renamed over it: a failed write leaves
    // the old file as it was.
    if (!WriteFileAtomic(path, std::string_view(FormatOmbrixIni(width, height, rate)))) {
        Log::WriteF(Log::Level::Error, "Engine", "Could not save the settings to '%s'", path.c_str());
        return false;
    }
    return true;
}

bool OmbrixApp::ProjectFileStub(std::string* error)
{
    if (error)
        *error = "Ombrix standalone does not use project files";
    return false;
}

bool OmbrixApp::OpenProject(const std::string&, std::string* error)
{
    return ProjectFileStub(error);
}

bool OmbrixApp::SaveProjectAs(const std::string&, std::string* error)
{
    return ProjectFileStub(error);
}

void OmbrixApp::Update(double)
{
    if (!m_lobbyWindow)
        return;
    // Set again on every update, so a change to the edges lasts no longer than until the next one.
    m_lobbyWindow->x1 = -1.0;
    m_lobbyWindow->y1 = 1.0;
    m_lobbyWindow->x2 = 1.0;
    m_lobbyWindow->y2 = -1.0;
}

bool OmbrixApp::OnKey(int key, bool shift, bool ctrl, bool alt, bool repeat)
{
    if (repeat)
        return false;
    // The "ResetGlobalPan" binding (Ctrl+0 unless rebound) brings a lobby that
    // a Ctrl+middle drag moved off the screen back, as the help text says.
    if (const std::vector<ActionBinding>* bindings = KeyBindings::FindProfileBindings("ResetGlobalPan")) {
        // ActionBinding::Key takes ctrl before shift, while OnKey gets shift first. Swapping them
        // would compile and match the wrong keys.
        const ActionBinding pressed = ActionBinding::Key(key, ctrl, shift, alt);
        // Tested before the fixed keys, so a binding moved onto F10 resets the view instead of
        // quitting. The key counts as handled even without a shell.
        if (std::find(bindings->begin(), bindings->end(), pressed) != bindings->end()) {
            if (g_core && g_core->shell)
                g_core->shell->ResetPanAndZoom();
            return true;
        }
    }
    // Shift is not looked at, so Shift+F10 quits too.
    if (!ctrl && !alt) {
        if (key != kKeyF10)
            return false;
        // The loop tests this at its top, so the current frame is still finished.
        if (g_core)
            g_core->running = false;
        return true;
    }
    if (!ctrl)
        return false;
    float step = 0.0f;
    if (key == '=' || key == '+')
        step = 1.0f;
    else if (key == '-')
        step = -1.0f;
    else
        return false;
    if (m_lobbyWindow)
        m_lobbyWindow->AdjustRateLimit(step);
    return true;
}
