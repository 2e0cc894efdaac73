// CPU time to paint the lobby view's Downloads and Sync tabs through the
// recording canvas (no GL). The Downloads tab lists a map index of 2,000 to
// 100,000 entries against 2,000 local maps (so rows out of view must cost
// nothing), unfiltered, with a search text and with the missing-only filter;
// a separate case measures the one-off rebuild after a refreshed index. The
// Sync tab shows a selected battle with missing items and a table of engines.
#include "content/DownloadManager.h"
#include "lobby/SecretStore.h"
#include "lobbyview/LobbyCanvas.h"
#include "lobbyview/MapListFilter.h"
#include "lobbyview/VarnelLobbyView.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 900;
// The Downloads and Sync body of a 1600 × 900 window beside the side panel.
constexpr double kLeft = -0.944;
constexpr double kTop = 0.874;
constexpr double kRight = 0.372;
constexpr double kBottom = -0.944;

// Map-like names: two or three words and a version, e.g. "Crater Ridge v3".
std::string MapName(std::mt19937& random)
{
    static const char* const kWords[] { "Red", "Hill", "Glacier", "Pass", "Dune", "Sea", "Crater", "Ridge",
        "Frost", "Canyon", "Delta", "Isle", "Marsh", "Plateau", "Rift", "Valley", "Twin", "Rivers", "Ash",
        "Comet" };
    std::uniform_int_distribution<int> word(0, 19);
    std::uniform_int_distribution<int> count(2, 3);
    std::uniform_int_distribution<int> version(1, 40);
    std::string name;
    for (int n = count(random); n > 0; --n)
        name += std::string(kWords[word(random)]) + " ";
    return name + "v" + std::to_string(version(random));
}

// A window whose map index holds `entries` archives and whose content holds
// 2,000 local maps drawn from the same names, so a good share is local.
std::unique_ptr<VarnelLobbyWindow> MapWindow(int64_t entries)
{
    varnellobby::SetDefaultSecretStore(std::make_shared<varnellobby::MemorySecretStore>());
    auto window = std::make_unique<VarnelLobbyWindow>(1);
    std::mt19937 random(5);
    std::vector<varnellobby::MapIndexEntry> index;
    for (int64_t i = 0; i < entries; ++i) {
        const std::string name = MapName(random) + "_" + std::to_string(i) + ".vd7";
        index.push_back({ name, "http://127.0.0.1/maps/" + name });
    }
    for (int i = 0; i < 2000; ++i) {
        const std::string stem = MapName(random) + "_" + std::to_string(i * 7);
        window->sync.content.maps.push_back({ stem, stem + ".vd7", "0123456789abcdef", {} });
    }
    window->sync.downloads.FinishIndexRefresh(std::move(index), { 4, "map mirror refresh complete", false });
    window->sync.downloads.AddJob("Map download", "Crater Ridge v3.vd7");
    for (int i = 0; i < 500; ++i)
        window->sync.downloads.PushStatus({ 1, "map download Crater Ridge v3: " + std::to_string(i / 5) + "%", false });
    window->sync.selectedMapRows = { 3, 4, 5 };
    window->sync.syncStatusText = "map download Crater Ridge v3: 99%";
    return window;
}

struct SeamCanvas {
    SeamCanvas()
    {
        canvas.width = kWidth;
        canvas.height = kHeight;
    }
    lobbyview::RecordingCanvas canvas;
    lobbyview::ScopedCanvas installed { canvas };
};

// Filter: 0 none, 1 the search text "ridge", 2 missing only.
void BM_DownloadsTab(benchmark::State& state)
{
    auto window = MapWindow(state.range(0));
    if (state.range(1) == 1)
        window->sync.mapSearch = "ridge";
    VarnelLobbyView view(window.get());
    view.downloadsMissingOnly = state.range(1) == 2;
    view.downloadsMapArea.bar.offset = 500;
    SeamCanvas seam;
    view.DrawDownloadsTab(kLeft, kTop, kRight, kBottom);
    for (auto _ : state) {
        seam.canvas.Clear();
        view.clickRegions.clear();
        view.DrawDownloadsTab(kLeft, kTop, kRight, kBottom);
        benchmark::DoNotOptimize(seam.canvas.items.data());
    }
    state.counters["kept"] = static_cast<double>(view.MapListRows().size());
    state.counters["items"] = static_cast<double>(seam.canvas.items.size());
}
BENCHMARK(BM_DownloadsTab)
    ->ArgsProduct({ { 2000, 20000, 100000 }, { 0, 1, 2 } })
    ->ArgNames({ "entries", "filter" })
    ->Unit(benchmark::kMicrosecond);

// The first paint after a refreshed index: copy, normalise and match the
// whole index against the local maps once.
void BM_DownloadsTabAfterIndexRefresh(benchmark::State& state)
{
    auto window = MapWindow(state.range(0));
    const std::vector<varnellobby::MapIndexEntry> index = window->sync.downloads.GetMapIndex();
    VarnelLobbyView view(window.get());
    SeamCanvas seam;
    for (auto _ : state) {
        state.PauseTiming();
        window->sync.downloads.FinishIndexRefresh(index, { 4, "map mirror refresh complete", false });
        seam.canvas.Clear();
        view.clickRegions.clear();
        state.ResumeTiming();
        view.DrawDownloadsTab(kLeft, kTop, kRight, kBottom);
    }
}
BENCHMARK(BM_DownloadsTabAfterIndexRefresh)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_SyncTab(benchmark::State& state)
{
    varnellobby::SetDefaultSecretStore(std::make_shared<varnellobby::MemorySecretStore>());
    auto window = std::make_unique<VarnelLobbyWindow>(1);
    for (int i = 0; i < 2000; ++i)
        window->sync.content.maps.push_back({ "map" + std::to_string(i), "map" + std::to_string(i) + ".vd7", "", {} });
    for (int i = 0; i < state.range(0); ++i)
        window->sync.content.engines.push_back({ "105." + std::to_string(i),
            "/opt/varnel/engine/torvik_105." + std::to_string(i) + "/torvik", i % 3 == 0 ? 0 : 2 });
    window->settings.engine_executable = "/opt/varnel/engine/torvik_105.1/torvik";
    varnellobby::BattleInfo battle;
    battle.syncState = varnellobby::ContentStatusPartial;
    battle.engineVersion = "106.0";
    battle.missing = { "engine: 106.0", "map: Crater Ridge v3", "game: Quandor 1.3" };
    window->shownBattles = { battle };
    window->selectedBattleRow = 0;
    window->sync.syncStatusText = "engine download 106.0: 45%";
    VarnelLobbyView view(window.get());
    SeamCanvas seam;
    for (auto _ : state) {
        seam.canvas.Clear();
        view.clickRegions.clear();
        view.DrawSyncTab(kLeft, kTop, kRight, kBottom);
        benchmark::DoNotOptimize(seam.canvas.items.data());
    }
    state.counters["items"] = static_cast<double>(seam.canvas.items.size());
}
BENCHMARK(BM_SyncTab)->Arg(4)->Arg(40)->Arg(400)->ArgName("engines")->Unit(benchmark::kMicrosecond);

} // namespace
