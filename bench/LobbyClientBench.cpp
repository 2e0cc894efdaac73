// Lobby throughput: lines per second through the client from the scripted
// lobby server, and the cost of reading and composing protocol lines.
#include "lobby/LobbyClient.h"
#include "lobby/LobbyDigest.h"
#include "lobby/LobbyProtocol.h"
#include "support/ScriptedLobbyServer.h"

#include <benchmark/benchmark.h>

#include <thread>

using namespace varnellobby;

namespace {

// Both the number of lines sent in each pass and the number of line events the receive loop waits
// for, so each burst line has to arrive as one event.
constexpr size_t kBurstLines = 200000;

// The text is built once, on the first call, and later calls return a reference to it. Tabs
// separate the trailing fields because values such as the map name contain spaces.
const std::string& BattleOpenedLine()
{
    static const std::string line
        = "BATTLEOPENED 4711 0 0 somefounder 192.168.10.20 8452 16 0 0 -1286395533 torvik\t105.1.1-2511-g747f18b\t"
          "Red Canyon 1.0\tTeam game, all welcome\tQuandor test-27812-9a4f0c1";
    return line;
}

} // namespace

// 200,000 lines of 60 bytes from the server to the owner's event queue.
static void BM_ClientReceivesBurst(benchmark::State& state)
{
    // Declared before the client, so the client is destroyed first, while the server still exists.
    ombrixtest::ScriptedLobbyServer server;
    server.Greeting("");
    server.Scripted(false);
    LobbyClient client;
    // One-hour periods keep pings and timeouts out of a run that lasts far less.
    client.pingInterval = std::chrono::hours(1);
    client.pongTimeout = std::chrono::hours(1);
    client.idleTimeout = std::chrono::hours(1);
    client.Connect(server.Host(), server.Port());
    if (!server.WaitForClient()) {
        state.SkipWithError("no connection");
        return;
    }
    // The burst is joined before the timed loop so that formatting the lines is not measured.
    std::string burst;
    for (size_t i = 0; i < kBurstLines; ++i)
        burst += ombrixtest::ScriptedLobbyServer::BurstLine(i) + "\n";

    for (auto _ : state) {
        server.SendRaw(burst);
        size_t received = 0;
        // Polls without sleeping and counts line events only. The next burst is sent once this one
        // is counted, so passes don't pile up.
        while (received < kBurstLines) {
            for (const LobbyEvent& event : client.TakeEvents()) {
                if (event.kind == LobbyEventLineReceived)
                    ++received;
            }
            // Without this check a dropped connection would leave the loop waiting forever for the
            // remaining lines.
            if (!client.connected) {
                state.SkipWithError("connection lost");
                return;
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBurstLines));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * burst.size()));
}
// Wall clock time makes the rates cover the whole wait from sending to the last line taken, not
// just this thread's CPU time.
BENCHMARK(BM_ClientReceivesBurst)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_SplitWords(benchmark::State& state)
{
    const std::string line = ombrixtest::ScriptedLobbyServer::BurstLine(123456);
    for (auto _ : state)
        benchmark::DoNotOptimize(SplitWords(line));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SplitWords);

static void BM_ParseBattleOpened(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseBattleOpened(BattleOpenedLine()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseBattleOpened);

static void BM_ComposeMyBattleStatus(benchmark::State& state)
{
    // Masked with 15 below, so the team runs from 0 to 15 and the seventeenth call passes 0 again.
    int team = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ComposeMyBattleStatus(true, false, team++ & 15, 1, 2, 0x00ff00));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComposeMyBattleStatus);

static void BM_ComposeJoinBattle(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ComposeJoinBattle(4711, "", "1a2b3c4d"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComposeJoinBattle);

static void BM_ComposeLogin(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ComposeLogin("somebody", "a reasonably long password"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComposeLogin);
