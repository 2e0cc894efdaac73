// CPU time to paint one frame of the lobby view's Log tab with a long lobby
// log of mixed line lengths: through the recording canvas (no GL), for logs of
// 1,000 to 100,000 lines to show that lines out of view cost nothing, and
// through the real renderer and text renderer. The GL case needs a display
// (run under xvfb-run with the Mesa 4.6 override); it is skipped without one.
#include "core/Core.h"
#include "core/CoreSDL.h"
#include "core/Rend.h"
#include "core/TTF.h"
#include "HiddenGLWindow.h"
#include "RandomWords.h"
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
    for (int64_t i = 0; i < lines; ++i)
        window->lobby.AppendLobbyLog(RandomWords(random, 10, 300, static_cast<char>('a' + i % 26)), i % 3 == 0);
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
        if (!CreateHiddenGLWindow(kWidth, kHeight, m_window, m_context))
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
    // The core would delete the renderer it points at; the renderer releases
    // its GL objects while the context exists.
    ~GLBench()
    {
        g_core = nullptr;
        if (m_core)
            m_core->rend = nullptr;
        if (m_rend)
            m_rend->Destroy();
        m_rend.reset();
        m_core.reset();
        if (m_context)
            SDL_GL_DeleteContext(m_context);
        if (m_window)
            SDL_DestroyWindow(m_window);
    }
    GLBench(const GLBench&) = delete;
    GLBench& operator=(const GLBench&) = delete;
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
    // Each frame is finished before the next, as the loop's buffer swap would;
    // CPU time is the painting thread's (the view and the GL submission), the
    // real time also holds the software driver's rasterising.
    for (auto _ : state) {
        view.Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
        glFinish();
    }
    state.counters["regions"] = static_cast<double>(view.clickRegions.size());
}
BENCHMARK(BM_LogTabThroughRenderer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
