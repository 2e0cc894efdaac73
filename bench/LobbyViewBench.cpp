// CPU time to paint one frame of the lobby view's Log tab with a long lobby
// log of mixed line lengths: through the recording canvas (no GL), for logs of
// 1,000 to 100,000 lines to show that lines out of view cost nothing, and
// through the real renderer and text renderer. The GL case needs a display
// (run under xvfb-run with the Mesa 4.6 override); it is skipped without one.
#include "BenchRenderCore.h"
#include "core/TTF.h"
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

BenchRenderCore& Gl()
{
    static BenchRenderCore bench(kWidth, kHeight, "ombrix-lobbyview-bench");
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
