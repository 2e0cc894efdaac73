// CPU time of the main thread for one hostile server input of a given size:
// each case is 100 KiB and 1 MiB of protocol lines (or one line) aimed at a
// lookup the lobby repeats per word or per line, given to the dispatcher alone
// and as the frame pump applies them (the masked line into the lobby log and
// the program log, then the dispatcher); and the text layout of one chat line
// full of links and of one long word. Linear code shows a tenfold time for
// the tenfold input.
#include "lobby/LobbyProtocol.h"
#include "lobbyview/LobbyTextLayout.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int64_t kKiB = 1024;

// Lines made by `make` (given a running number) until they hold `bytes`.
template<typename Make>
std::vector<std::string> LinesOf(int64_t bytes, Make make)
{
    std::vector<std::string> lines;
    int64_t total = 0;
    for (int64_t i = 0; total < bytes; ++i) {
        lines.push_back(make(i));
        total += static_cast<int64_t>(lines.back().size()) + 1;
    }
    return lines;
}

// One line: the command, then words made by `make` until the line holds `bytes`.
template<typename Make>
std::string LineOf(const std::string& command, int64_t bytes, Make make)
{
    std::string line = command;
    for (int64_t i = 0; static_cast<int64_t>(line.size()) < bytes; ++i) {
        line += ' ';
        line += make(i);
    }
    return line;
}

std::string Name(const char* stem, int64_t i)
{
    std::string name(stem);
    name += std::to_string(i);
    return name;
}

// Half the bytes announce users, the other half remove them, oldest first.
std::vector<std::string> AddThenRemoveUsers(int64_t bytes)
{
    std::vector<std::string> lines = LinesOf(bytes / 2, [](int64_t i) { return "ADDUSER " + Name("u", i); });
    const size_t added = lines.size();
    for (size_t i = 0; i < added; ++i)
        lines.push_back("REMOVEUSER " + Name("u", static_cast<int64_t>(i)));
    return lines;
}

// Half the bytes give users a room status, the other half their ranks.
std::vector<std::string> StatusThenUserInfo(int64_t bytes)
{
    std::vector<std::string> lines
        = LinesOf(bytes / 2, [](int64_t i) { return "CLIENTBATTLESTATUS " + Name("u", i) + " 4194 0"; });
    const size_t users = lines.size();
    for (size_t i = 0; i < users; ++i)
        lines.push_back("USERINFO " + Name("u", static_cast<int64_t>(i)) + " 0 0 3");
    return lines;
}

// Half the bytes give users a room status, then one line sets a skill for each.
std::vector<std::string> StatusThenSkillTags(int64_t bytes)
{
    std::vector<std::string> lines
        = LinesOf(bytes / 2, [](int64_t i) { return "CLIENTBATTLESTATUS " + Name("u", i) + " 4194 0"; });
    lines.push_back(
        LineOf("SETSCRIPTTAGS", bytes / 2, [](int64_t i) { return "game/players/" + Name("u", i) + "/skill=12.5"; }));
    return lines;
}

// Half the bytes join users to one channel, the other half make them leave,
// oldest first.
std::vector<std::string> JoinThenLeave(int64_t bytes)
{
    std::vector<std::string> lines = LinesOf(bytes / 2, [](int64_t i) { return "JOINED main " + Name("u", i); });
    const size_t joined = lines.size();
    for (size_t i = 0; i < joined; ++i)
        lines.push_back("LEFT main " + Name("u", static_cast<int64_t>(i)));
    return lines;
}

// Half the bytes open battles, the other half close them, oldest first.
std::vector<std::string> OpenThenCloseBattles(int64_t bytes)
{
    std::vector<std::string> lines = LinesOf(bytes / 2, [](int64_t i) {
        return "BATTLEOPENED " + std::to_string(i) + " 0 0 " + Name("h", i)
            + " 10.1.2.3 8452 16 0 0 1 torvik\t105.1\tRed Canyon\tgame\tQuandor";
    });
    const size_t opened = lines.size();
    for (size_t i = 0; i < opened; ++i)
        lines.push_back("BATTLECLOSED " + std::to_string(i));
    return lines;
}

std::vector<std::string> HostileLines(int64_t kind, int64_t bytes)
{
    switch (kind) {
    case 0:
        return { LineOf("CHANNELS", bytes, [](int64_t i) { return Name("c", i); }) };
    case 1:
        return LinesOf(bytes, [](int64_t i) { return "SAID " + Name("c", i) + " bob hello"; });
    case 2:
        return LinesOf(bytes, [](int64_t i) { return "JOINED main " + Name("u", i); });
    case 3:
        return AddThenRemoveUsers(bytes);
    case 4:
        return StatusThenUserInfo(bytes);
    case 5:
        return StatusThenSkillTags(bytes);
    case 6:
        return JoinThenLeave(bytes);
    default:
        return OpenThenCloseBattles(bytes);
    }
}

const char* const kKindNames[] = { "CHANNELS", "SAID_new_channels", "JOINED_one_channel", "REMOVEUSER_after_ADDUSER",
    "USERINFO", "SETSCRIPTTAGS_skills", "LEFT_after_JOINED", "BATTLECLOSED_after_BATTLEOPENED" };

} // namespace

// The dispatcher alone, or (logged) as the frame pump applies a received line:
// its masked text into the lobby log and the program log first.
static void RunHostileServerInput(benchmark::State& state, bool logged)
{
    const int64_t kind = state.range(0);
    const std::vector<std::string> lines = HostileLines(kind, state.range(1) * kKiB);
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<VarnelLobbyWindow>(1);
        window->settings.username = "me";
        window->lobby.ownName = "me";
        window->room.roomBattleId = 7;
        state.ResumeTiming();
        for (const std::string& line : lines) {
            if (logged)
                window->AppendLog(varnellobby::MaskReceivedLine(line), true);
            window->HandleServerMessage(line);
        }
        benchmark::DoNotOptimize(window->lobby.channels.data());
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.SetLabel(kKindNames[kind]);
    state.SetBytesProcessed(state.iterations() * state.range(1) * kKiB);
}

// Args: the kind of input (see kKindNames) and its size in KiB.
static void BM_HostileServerInput(benchmark::State& state)
{
    RunHostileServerInput(state, false);
}
BENCHMARK(BM_HostileServerInput)
    ->ArgsProduct({ { 0, 1, 2, 3, 4, 5, 6, 7 }, { 100, 1024 } })
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

static void BM_HostileServerInputLogged(benchmark::State& state)
{
    RunHostileServerInput(state, true);
}
BENCHMARK(BM_HostileServerInputLogged)
    ->ArgsProduct({ { 0, 1, 2, 3, 4, 5, 6, 7 }, { 100, 1024 } })
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// One chat line of `size` KiB made of links, wrapped for the chat view and cut
// into link runs for drawing.
static void BM_ChatLineOfLinks(benchmark::State& state)
{
    const std::string text
        = LineOf("see", state.range(0) * kKiB, [](int64_t i) { return "http://l.invalid/" + std::to_string(i); });
    for (auto _ : state) {
        const std::vector<lobbyview::WrappedLine> wrapped = lobbyview::WrapText("[main] bob: ", text, 1.2);
        const std::vector<lobbyview::TextRunPiece> runs = lobbyview::SplitLinkRuns(text);
        benchmark::DoNotOptimize(wrapped.data());
        benchmark::DoNotOptimize(runs.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * kKiB);
}
BENCHMARK(BM_ChatLineOfLinks)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// One word of `size` KiB (a link, so that every piece names the whole
// address), wrapped for the chat view and laid out into as many lines as it needs.
static void BM_OneLongWord(benchmark::State& state)
{
    const std::string word = "https://" + std::string(static_cast<size_t>(state.range(0) * kKiB), 'w');
    for (auto _ : state) {
        const std::vector<lobbyview::WrappedLine> wrapped = lobbyview::WrapText("[main] bob: ", word, 1.2);
        const std::vector<std::string> laid = lobbyview::LayoutWrappedText(word, 13, 1 << 30, 1.2);
        benchmark::DoNotOptimize(wrapped.data());
        benchmark::DoNotOptimize(laid.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * kKiB);
}
BENCHMARK(BM_OneLongWord)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
