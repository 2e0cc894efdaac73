// The longest frame of a login to a big lobby: a scripted server with 20,000
// users and 2,000 battles of eight players answers the login; once its whole
// answer waits in the client's event queue (as it does when it arrives during
// one slow frame), frames are run until every line is applied. Each frame is
// the lobby window's pump, alone or followed by the lobby view painting the
// Battles tab through the recording canvas (the view's own work, no GL). The
// reported time is the longest frame; the counters give the number of frames,
// the time all of them took together and the longest frame in the thread's CPU
// time, which other processes on a busy machine do not stretch.
#include "core/Log.h"
#include "core/Paths.h"
#include "lobby/SecretStore.h"
#include "lobbyview/LobbyCanvas.h"
#include "lobbyview/VarnelLobbyView.h"
#include "lobbyview/VarnelLobbyWindow.h"
#include "support/ScriptedLobbyServer.h"

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int kUsers = 20000;
constexpr int kBattles = 2000;
constexpr int kPlayersPerBattle = 8;
constexpr int kMainChannelUsers = 2000;

using Clock = std::chrono::steady_clock;

double ThreadCpuSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

ombrixtest::ScriptedWorld BigWorld()
{
    ombrixtest::ScriptedWorld world;
    world.users.reserve(kUsers);
    for (int i = 0; i < kUsers; ++i)
        world.users.push_back({ "Player_" + std::to_string(i), (i % 8) << 2 });
    ombrixtest::ScriptedWorld::Channel main { "main", {} };
    for (int i = 0; i < kMainChannelUsers; ++i)
        main.users.push_back(world.users[static_cast<size_t>(i)].name);
    world.channels = { main };
    for (int b = 0; b < kBattles; ++b) {
        ombrixtest::ScriptedWorld::Battle battle;
        battle.id = b;
        battle.title = "Team game " + std::to_string(b);
        for (int p = 0; p < kPlayersPerBattle; ++p) {
            const std::string name = world.users[static_cast<size_t>((b * kPlayersPerBattle + p) % kUsers)].name;
            if (p == 0)
                battle.founder = name;
            battle.members.push_back({ name, 0, 0 });
        }
        world.battles.push_back(std::move(battle));
    }
    return world;
}

// HOME, the XDG folders and the program log in a temporary folder for the
// whole run: the window saves its settings there, and every applied line is
// written to the log file as in the program.
class BenchHome {
public:
    BenchHome()
    {
        m_root = std::filesystem::temp_directory_path() / ("ombrix-login-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_root / "logs");
        setenv("HOME", m_root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_root / ".config").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_root / ".local" / "share").c_str(), 1);
        Paths::State().logsDir = m_root / "logs";
        Paths::State().initialized = true;
        Log::Start();
        varnellobby::SetDefaultSecretStore(std::make_shared<varnellobby::MemorySecretStore>());
    }
    ~BenchHome()
    {
        varnellobby::SetDefaultSecretStore(nullptr);
        Log::Shutdown();
        Log::Clear();
        std::filesystem::remove_all(m_root);
    }

private:
    std::filesystem::path m_root;
};

const ombrixtest::ScriptedWorld& World()
{
    static const ombrixtest::ScriptedWorld world = BigWorld();
    return world;
}

// Whether lines of the connection still wait to be applied: in the client's
// queue or held back by the per-frame budget.
bool LinesWaiting(VarnelLobbyWindow& window)
{
    return window.client.QueuedEventCount() > 0 || !window.pendingConnectionEvents.empty();
}

// Waits until the client's event queue stops growing for a while.
void WaitForQueueToSettle(varnellobby::LobbyClient& client)
{
    size_t last = client.QueuedEventCount();
    for (int quiet = 0; quiet < 10;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const size_t now = client.QueuedEventCount();
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
}

void RunLoginFrames(benchmark::State& state, bool paint)
{
    static BenchHome home;
    double longestSum = 0.0;
    double longestCpuSum = 0.0;
    double totalSum = 0.0;
    double framesSum = 0.0;
    for (auto _ : state) {
        ombrixtest::ScriptedLobbyServer server;
        server.SetWorld(World());
        server.AddAccount("bencher", "secret");
        auto window = std::make_unique<VarnelLobbyWindow>(1);
        window->settings.server_host = server.Host();
        window->settings.server_port = server.Port();
        window->settings.username = "bencher";
        window->settings.password = "secret";
        window->activeTab = kTabBattles;
        VarnelLobbyView view(window.get());
        lobbyview::RecordingCanvas canvas;
        canvas.width = 1600;
        canvas.height = 900;
        lobbyview::ScopedCanvas installed(canvas);

        // Connect and send the login; then let the whole answer arrive.
        window->Connect();
        const Clock::time_point connectDeadline = Clock::now() + std::chrono::seconds(10);
        while (server.ReceivedCount() == 0 || !window->lobby.connected) {
            window->PumpFrame();
            if (Clock::now() > connectDeadline) {
                state.SkipWithError("no login");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!server.WaitForLine("LOGIN", std::chrono::seconds(10))) {
            state.SkipWithError("the login was not sent");
            return;
        }
        WaitForQueueToSettle(window->client);

        double longest = 0.0;
        double longestCpu = 0.0;
        double total = 0.0;
        int frames = 0;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(120);
        while (LinesWaiting(*window)) {
            const Clock::time_point start = Clock::now();
            const double cpuStart = ThreadCpuSeconds();
            window->PumpFrame();
            if (paint) {
                canvas.Clear();
                view.Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            longest = std::max(longest, seconds);
            longestCpu = std::max(longestCpu, ThreadCpuSeconds() - cpuStart);
            total += seconds;
            ++frames;
            if (Clock::now() > deadline) {
                state.SkipWithError("the login burst was not applied");
                return;
            }
        }
        if (window->lobby.battles.size() != kBattles || window->lobby.users.size() < kUsers) {
            state.SkipWithError("the lobby is incomplete after the login");
            return;
        }
        state.SetIterationTime(longest);
        longestSum += longest;
        longestCpuSum += longestCpu;
        totalSum += total;
        framesSum += frames;
        window->client.Disconnect();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["frames"] = framesSum / runs;
    state.counters["all_frames_ms"] = totalSum / runs * 1000.0;
    state.counters["longest_ms"] = longestSum / runs * 1000.0;
    state.counters["longest_cpu_ms"] = longestCpuSum / runs * 1000.0;
}

void BM_LoginBurstPumpFrames(benchmark::State& state)
{
    RunLoginFrames(state, false);
}
BENCHMARK(BM_LoginBurstPumpFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoginBurstPumpAndPaintFrames(benchmark::State& state)
{
    RunLoginFrames(state, true);
}
BENCHMARK(BM_LoginBurstPumpAndPaintFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
