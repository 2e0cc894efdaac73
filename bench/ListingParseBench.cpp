// Parsing speed of outside listings that may be long: a map mirror listing of
// N archive links and a side data file of N side names. Both grow linearly;
// the ratio of the two sizes shows it (ten times the input, about ten times
// the time).
#include "content/LocalContentScan.h"
#include "content/MapMirrorIndex.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void BM_MapMirrorListing(benchmark::State& state)
{
    std::string page = "<html><body>\n";
    for (int64_t i = 0; i < state.range(0); ++i)
        page += "<a href=\"map_" + std::to_string(i) + ".vd7\">map_" + std::to_string(i) + ".vd7</a>\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(varnellobby::ParseMapMirrorListing(page));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MapMirrorListing)->Arg(5200)->Arg(52000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_GameSideNames(benchmark::State& state)
{
    char pattern[] = "/tmp/ombrix-sides-bench-XXXXXX";
    const fs::path game = mkdtemp(pattern);
    fs::create_directories(game / "gamedata");
    {
        std::ofstream out(game / "gamedata" / "sidedata.tdf");
        for (int64_t i = 0; i < state.range(0); ++i)
            out << "name = 'Side " << i << "';\n";
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(varnellobby::ReadGameSideNames(game, "Bench"));
    state.SetComplexityN(state.range(0));
    fs::remove_all(game);
}
BENCHMARK(BM_GameSideNames)->Arg(8000)->Arg(80000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
