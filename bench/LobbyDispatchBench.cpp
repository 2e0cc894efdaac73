// The lobby window's server message dispatcher under a login burst from a big
// lobby: 5,000 ADDUSER, 5,000 CLIENTSTATUS, 500 BATTLEOPENED, 4,000
// JOINEDBATTLE and 500 UPDATEBATTLEINFO lines at scale 1, and 4 and 16 times
// as many, to show that the cost grows with the burst's length only.
#include "lobbyview/VarnelLobbyWindow.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Lines come in dependency order: users are announced before their statuses, and battles are
// opened before anyone joins or updates them.
std::vector<std::string> LoginBurst(int scale)
{
    const int users = 5000 * scale;
    const int battles = 500 * scale;
    const int members = 4000 * scale;
    std::vector<std::string> lines;
    // At scale 1 this is 10,000 + 1,000 + 4,000 = 15,000 lines.
    lines.reserve(static_cast<size_t>(users * 2 + battles * 2 + members));
    for (int i = 0; i < users; ++i)
        lines.push_back("ADDUSER Player_" + std::to_string(i) + " DE 0 " + std::to_string(100000 + i));
    for (int i = 0; i < users; ++i)
        lines.push_back("CLIENTSTATUS Player_" + std::to_string(i) + " " + std::to_string((i % 8) << 2));
    for (int b = 0; b < battles; ++b) {
        lines.push_back("BATTLEOPENED " + std::to_string(b) + " 0 0 Player_" + std::to_string(b)
            + " 10.1.2.3 8452 16 0 0 -1286395533 torvik\t105.1.1-2511-g747f18b\tRed Canyon 1.0\tTeam game "
            + std::to_string(b) + "\tQuandor test-27812-9a4f0c1");
    }
    // The remainder deals members out evenly, eight to a battle. Names start after the founders,
    // so at scale 1 member 501 is Player_1001 in battle 1, and the last is Player_4499, still an
    // announced user.
    for (int m = 0; m < members; ++m) {
        const int battle = m % battles;
        lines.push_back("JOINEDBATTLE " + std::to_string(battle) + " Player_" + std::to_string(battles + m));
    }
    for (int b = 0; b < battles; ++b)
        lines.push_back("UPDATEBATTLEINFO " + std::to_string(b) + " 2 0 -1286395533 Red Canyon 1.0");
    return lines;
}

} // namespace

static void BM_DispatchLoginBurst(benchmark::State& state)
{
    const std::vector<std::string> burst = LoginBurst(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Each pass needs a fresh window, since users and battles of the previous burst would
        // otherwise still be there. Creating it is not timed.
        state.PauseTiming();
        auto window = std::make_unique<VarnelLobbyWindow>(1);
        state.ResumeTiming();
        for (const std::string& line : burst)
            window->HandleServerMessage(line);
        // Inside the timed part, so the cost of bringing shownBattles up to date is counted once
        // per burst.
        window->FlushBattleListView();
        benchmark::DoNotOptimize(window->shownBattles.data());
        state.PauseTiming();
        window.reset();
        // The timer must be running again when the loop ends a pass, because the next PauseTiming
        // expects that.
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(burst.size());
    // Total lines over all iterations divided by time, then inverted. The value is in seconds:
    // 15,000 lines in 15 ms give 0.000001.
    state.counters["ns_per_line"] = benchmark::Counter(static_cast<double>(burst.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DispatchLoginBurst)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
