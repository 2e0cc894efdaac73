// CPU time to paint one frame of the lobby view's Log tab with a long lobby
// log of mixed line lengths: through the recording canvas (no GL), for logs of
// 1,000 to 100,000 lines to show that lines out of view cost nothing, and
// through the real renderer and text renderer. The GL case needs a display
// (run under xvfb-run with the Mesa 4.6 override); it is skipped without one.
#include "core/Core.h"
#include "core/CoreSDL.h"
#include "core/Rend.h"
#include "core/TTF.h"
#include "lobby/SecretStore.h"
#include "lobbyview/LobbyCanvas.h"
#include "lobbyview/VarnelLobbyView.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 900;

std::string AssetsDir()
{
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "assets").string();
}

// A lobby window on the Log tab whose log holds `lines` lines of 10 to 300
// characters in words of 1 to 12 letters, with the rate footer shown.
std::unique_ptr<VarnelLobbyWindow> LoggedWindow(int64_t lines)
{
    varnellobby::SetDefaultSecretStore(std::make_shared<varnellobby::MemorySecretStore>());
    auto window = std::make_unique<VarnelLobbyWindow>(1);
    window->activeTab = kTabLog;
    window->showRateFooter = true;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> length(10, 300);
    std::uniform_int_distribution<int> word(1, 12);
    for (int64_t i = 0; i < lines; ++i) {
        std::string text;
        const int target = length(random);
        while (static_cast<int>(text.size()) < target) {
            if (!text.empty())
                text += ' ';
            text.append(static_cast<size_t>(word(random)), static_cast<char>('a' + i % 26));
        }
        window->lobby.AppendLobbyLog(text, i % 3 == 0);
    }
    return window;
}

void BM_LogTabThroughSeam(benchmark::State& state)
{
    auto window = LoggedWindow(state.range(0));
    VarnelLobbyView view(window.get());
    lobbyview::RecordingCanvas canvas;
    canvas.width = kWidth;
    canvas.height = kHeight;
    lobbyview::ScopedCanvas installed(canvas);
    size_t items = 0;
    for (auto _ : state) {
        canvas.Clear();
        view.Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
        items = canvas.items.size();
        benchmark::DoNotOptimize(items);
    }
    state.counters["items"] = static_cast<double>(items);
    state.counters["regions"] = static_cast<double>(view.clickRegions.size());
}
BENCHMARK(BM_LogTabThroughSeam)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One hidden window with a 4.6 compatibility context, a renderer with the
// bundled font and a core whose platform layer and renderer point at them.
class GLBench {
public:
    GLBench()
    {
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 6);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        m_window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!m_window)
            return;
        m_context = SDL_GL_CreateContext(m_window);
        if (!m_context)
            return;
        m_rend = std::make_unique<Rend>();
        m_rend->width = kWidth;
        m_rend->height = kHeight;
        m_rend->InitText(AssetsDir() + "/JetBrainsMono-Medium.ttf", AssetsDir());
        // The core object starts its log and key bindings; they go to a
        // temporary home.
        const std::filesystem::path home = std::filesystem::temp_directory_path() / "ombrix-lobbyview-bench";
        std::filesystem::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
        m_core = std::make_unique<Core>();
        m_core->sdl = new CoreSDL(kWidth, kHeight);
        m_core->rend = m_rend.get();
        g_core = m_core.get();
        glViewport(0, 0, kWidth, kHeight);
        m_ready = true;
    }
    bool Ready() const { return m_ready; }

private:
    bool m_ready { false };
    SDL_Window* m_window { nullptr };
    SDL_GLContext m_context { nullptr };
    std::unique_ptr<Rend> m_rend;
    std::unique_ptr<Core> m_core;
};

GLBench& Gl()
{
    static GLBench bench;
    return bench;
}

void BM_LogTabThroughRenderer(benchmark::State& state)
{
    if (!Gl().Ready()) {
        state.SkipWithError("no OpenGL context (run under xvfb-run with the Mesa override)");
        return;
    }
    auto window = LoggedWindow(state.range(0));
    VarnelLobbyView view(window.get());
    // Atlases and buffers are built by the first frame, not measured.
    view.Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
    glFinish();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        view.Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
    }
    // The driver's own work is not the view's; it is finished outside the timing.
    state.PauseTiming();
    glFinish();
    state.ResumeTiming();
    state.counters["regions"] = static_cast<double>(view.clickRegions.size());
}
BENCHMARK(BM_LogTabThroughRenderer)->Arg(10000)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace
