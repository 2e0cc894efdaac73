// Cost of one frame of the desktop's top panel with 20 windows: sampling the
// CPU and memory status files, the layout and the drawing, finished on the
// GL side. The sampling clock advances 1/60 s per frame, so the counters
// show how often the status files are read (never more often than every
// 180 ms for the CPU and 300 ms for memory). Needs a display (run under
// xvfb-run with the Mesa 4.6 override).
#include "BenchRenderCore.h"

#include "desktop/Tavrin.h"
#include "desktop/TopPanel.h"

#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

BenchRenderCore& Context()
{
    static BenchRenderCore context(kWidth, kHeight, "ombrix-top-panel-bench");
    return context;
}

// rows: panel rows; the system's own status files are read.
void BM_TopPanelFrame(benchmark::State& state)
{
    if (!Context().Ready()) {
        state.SkipWithError("no GL context");
        return;
    }
    Tavrin shell;
    shell.topPanelRows = static_cast<uint32_t>(state.range(0));
    uint64_t nowUs = 1'000'000'000;
    shell.statusClock = [&nowUs] { return nowUs / 1000; };
    for (int id = 1; id <= 20; ++id) {
        auto window = std::make_unique<GLWindow>(id);
        window->Init();
        window->title = "Window title " + std::to_string(id);
        window->visible = id % 3 != 0;
        shell.InsertWindow(std::move(window));
    }
    shell.startMenuOpen = state.range(1) != 0;

    uint64_t frames = 0, cpuReads = 0, memoryReads = 0;
    for (auto _ : state) {
        const uint64_t cpuBefore = shell.lastCpuSampleTime, memoryBefore = shell.lastMemorySampleTime;
        shell.DrawStatusBar();
        glFinish();
        cpuReads += shell.lastCpuSampleTime != cpuBefore;
        memoryReads += shell.lastMemorySampleTime != memoryBefore;
        ++frames;
        nowUs += 16'667;
    }
    state.counters["cpu_reads_per_s"] = benchmark::Counter(cpuReads * 60.0 / frames);
    state.counters["mem_reads_per_s"] = benchmark::Counter(memoryReads * 60.0 / frames);
    for (auto& [id, window] : shell.windows)
        window->Deinit();
}

// The panel's own share of a frame, without the renderer: sampling and the
// layout that the drawing and the mouse handling build.
void BM_TopPanelSampleAndLayout(benchmark::State& state)
{
    if (!Context().Ready()) {
        state.SkipWithError("no GL context");
        return;
    }
    Tavrin shell;
    uint64_t nowUs = 1'000'000'000;
    shell.statusClock = [&nowUs] { return nowUs / 1000; };
    for (int id = 1; id <= 20; ++id) {
        auto window = std::make_unique<GLWindow>(id);
        window->Init();
        window->title = "Window title " + std::to_string(id);
        shell.InsertWindow(std::move(window));
    }
    for (auto _ : state) {
        shell.SampleCpu();
        shell.SampleMemory();
        benchmark::DoNotOptimize(shell.BuildTopPanel(false));
        nowUs += 16'667;
    }
    for (auto& [id, window] : shell.windows)
        window->Deinit();
}

} // namespace

BENCHMARK(BM_TopPanelSampleAndLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TopPanelFrame)->ArgsProduct({ { 1, 3 }, { 0, 1 } })->Unit(benchmark::kMicrosecond);
