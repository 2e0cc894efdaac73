// Cost of the front-to-back occlusion culling for a growing number of
// overlapping windows (the rectangle subtraction is quadratic in windows and
// pieces; the desktop runs it every frame).
#include "desktop/Culling.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<tavrincull::CullWindow> Cascade(int count)
{
    std::vector<tavrincull::CullWindow> windows;
    for (int i = 0; i < count; ++i) {
        const double d = 0.04 * i;
        windows.push_back({ { -0.8 + d, 0.8 - d, 0.2 + d, -0.2 - d }, i == 0, i % 2 == 0 });
    }
    return windows;
}

void BM_CullFrontToBack(benchmark::State& state)
{
    const auto windows = Cascade(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(tavrincull::CullFrontToBack(windows));
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_CullFrontToBack)->RangeMultiplier(2)->Range(2, 32)->Complexity();
