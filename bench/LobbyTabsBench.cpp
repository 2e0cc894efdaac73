// CPU time to paint one whole frame of the lobby view (frame, tab strip, the
// tab, the side panel, footer, modal box) through the recording canvas (no
// GL), for every tab and state of the layout check (a big lobby of 500
// battles and 5,000 users, a full room with a 200-line chat, the Downloads
// tab with a job...) at 1280x720, 1600x900, 1920x1080 and 2560x1440, with the
// program's own font measuring the text. The goal is under 1 ms a frame.
#include "lobbyview/LobbyCanvas.h"
#include "lobbyview/VarnelLobbyView.h"
#include "support/LayoutStates.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

void BM_TabThroughSeam(benchmark::State& state)
{
    const ombrixtest::LayoutState layout = ombrixtest::LayoutStates()[static_cast<size_t>(state.range(0))];
    const ombrixtest::WindowSize size = ombrixtest::LayoutWindowSizes()[static_cast<size_t>(state.range(1))];
    state.SetLabel(layout.tab + ", " + layout.state + ", " + std::to_string(size.width) + "x"
        + std::to_string(size.height));
    lobbyview::RecordingCanvas canvas;
    canvas.width = size.width;
    canvas.height = size.height;
    canvas.fontPath = OMBRIX_SOURCE_DIR "/assets/JetBrainsMono-Medium.ttf";
    const lobbyview::ScopedCanvas installed(canvas);
    const std::unique_ptr<ombrixtest::LayoutScene> scene = ombrixtest::BuildLayoutScene(layout);
    // The first frames settle the view (wrap caches, hover, drop-downs).
    ombrixtest::PaintLayoutScene(*scene, layout, canvas);
    canvas.keep = false;
    for (auto _ : state) {
        scene->view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
        benchmark::DoNotOptimize(scene->view->clickRegions.data());
    }
    state.counters["regions"] = static_cast<double>(scene->view->clickRegions.size());
}

void AllTabs(benchmark::internal::Benchmark* benchmark)
{
    const int64_t states = static_cast<int64_t>(ombrixtest::LayoutStates().size());
    const int64_t sizes = static_cast<int64_t>(ombrixtest::LayoutWindowSizes().size());
    for (int64_t s = 0; s < states; ++s)
        for (int64_t z = 0; z < sizes; ++z)
            benchmark->Args({ s, z });
}
BENCHMARK(BM_TabThroughSeam)->Apply(AllTabs)->Unit(benchmark::kMicrosecond);

} // namespace
