// CPU time to paint the lobby view's Chat and Battles tabs through the
// recording canvas (no GL) in a 1600 × 900 window, with 5,000 users online:
// the Chat tab on a channel of 2,000 to 200,000 messages of mixed lengths with
// links, and the Battles tab with 500 and 5,000 battles, to show that lines
// and rows out of view cost nothing. Two more cases measure what a change of
// the data costs: a message arriving every frame, and a battle whose player
// count changes every frame (the rows are filtered and sorted again).
#include "RandomWords.h"
#include "lobby/SecretStore.h"
#include "lobbyview/LobbyCanvas.h"
#include "lobbyview/VarnelLobbyView.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 900;
constexpr int kUsers = 5000;

// The body rectangle the view's frame gives a tab other than the Room tab in
// a window of that size.
constexpr double kBodyLeft = -0.956;
constexpr double kBodyTop = 0.899;
constexpr double kBodyRight = 0.516;
constexpr double kBodyBottom = -0.956;

std::unique_ptr<VarnelLobbyWindow> LobbyWithUsers()
{
    varnellobby::SetDefaultSecretStore(std::make_shared<varnellobby::MemorySecretStore>());
    auto window = std::make_unique<VarnelLobbyWindow>(1);
    window->settings.username = "me";
    for (int i = 0; i < kUsers; ++i)
        window->lobby.users.push_back({ "player" + std::to_string(i), "", i % 5 == 0, i % 7 == 0, i % 8 });
    return window;
}

// A message of 5 to 160 characters in words of 1 to 12 letters; every tenth
// carries a link, every fiftieth a link too long for one line.
std::string MessageText(std::mt19937& random, int64_t i)
{
    std::string text = RandomWords(random, 5, 160, static_cast<char>('a' + i % 26));
    if (i % 10 == 0)
        text += " see https://forum.ombrix.invalid/t/" + std::to_string(i);
    if (i % 50 == 0)
        text += " https://maps.ombrix.invalid/archive/" + std::string(120, 'q');
    return text;
}

// The Chat tab on channel "main" with `messages` messages, a few private
// conversations and 40 other channels, the channel list open.
std::unique_ptr<VarnelLobbyWindow> ChattingLobby(int64_t messages)
{
    auto window = LobbyWithUsers();
    window->activeTab = kTabChat;
    for (int i = 0; i < 4; ++i)
        window->lobby.FindOrAddChannel("pm:player" + std::to_string(i));
    for (int i = 0; i < 40; ++i)
        window->lobby.FindOrAddChannel("channel" + std::to_string(i)).users.push_back("player1");
    varnellobby::ChannelInfo& main = window->lobby.FindOrAddChannel("main");
    for (int i = 0; i < 300; ++i)
        main.users.push_back("player" + std::to_string(i));
    std::mt19937 random(11);
    for (int64_t i = 0; i < messages; ++i)
        window->lobby.AppendChannelMessage({ "main", "player" + std::to_string(i % 300), MessageText(random, i), false,
            "" });
    window->lobby.currentChannel = "main";
    return window;
}

// 1 in 6 battles in each sync state, some locked, passworded or full.
std::unique_ptr<VarnelLobbyWindow> BattleLobby(int64_t battles)
{
    auto window = LobbyWithUsers();
    window->activeTab = kTabBattles;
    std::mt19937 random(5);
    std::uniform_int_distribution<int> players(0, 16);
    for (int64_t i = 0; i < battles; ++i) {
        varnellobby::BattleInfo battle;
        battle.id = static_cast<int32_t>(i);
        battle.founder = (i % 3 ? "Host" : "host") + std::to_string(i * 7919 % battles);
        battle.map = "Map Number " + std::to_string(i % 97) + " Remastered";
        battle.game = "Varnel Game " + std::to_string(i % 13);
        battle.engineVersion = i % 4 ? "105.1." + std::to_string(i % 9) : "";
        battle.playerCount = players(random);
        battle.spectatorCount = static_cast<int32_t>(i % 3);
        battle.maxPlayers = 16;
        battle.locked = i % 17 == 0;
        battle.passworded = i % 23 == 0;
        battle.syncState = static_cast<int32_t>(i % 6);
        battle.mapLocal = i % 2 == 0;
        battle.gameLocal = i % 3 == 0;
        battle.engineLocal = i % 5 != 0;
        window->shownBattles.push_back(battle);
    }
    window->selectedBattleRow = 3;
    return window;
}

class Seam {
public:
    Seam()
    {
        canvas.width = kWidth;
        canvas.height = kHeight;
    }
    lobbyview::RecordingCanvas canvas;

private:
    lobbyview::ScopedCanvas m_installed { canvas };
};

void PaintChat(VarnelLobbyView& view, lobbyview::RecordingCanvas& canvas)
{
    canvas.Clear();
    view.clickRegions.clear();
    view.DrawChatTab(kBodyLeft, kBodyTop, kBodyRight, kBodyBottom);
}

void PaintBattles(VarnelLobbyView& view, lobbyview::RecordingCanvas& canvas)
{
    canvas.Clear();
    view.clickRegions.clear();
    view.DrawBattlesTab(kBodyLeft, kBodyTop, kBodyRight, kBodyBottom);
}

void BM_ChatTab(benchmark::State& state)
{
    Seam seam;
    auto window = ChattingLobby(state.range(0));
    VarnelLobbyView view(window.get());
    view.channelListCollapsed = false;
    // The first frame wraps the channel; the steady state is measured.
    PaintChat(view, seam.canvas);
    for (auto _ : state) {
        PaintChat(view, seam.canvas);
        benchmark::DoNotOptimize(seam.canvas.items.data());
    }
    state.counters["items"] = static_cast<double>(seam.canvas.items.size());
    state.counters["regions"] = static_cast<double>(view.clickRegions.size());
}
BENCHMARK(BM_ChatTab)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMicrosecond);

// A message arrives before every frame and is wrapped on that frame.
void BM_ChatTabMessageEveryFrame(benchmark::State& state)
{
    Seam seam;
    auto window = ChattingLobby(state.range(0));
    VarnelLobbyView view(window.get());
    PaintChat(view, seam.canvas);
    std::mt19937 random(3);
    int64_t i = 0;
    for (auto _ : state) {
        window->lobby.AppendChannelMessage({ "main", "player7", MessageText(random, i++), false, "" });
        PaintChat(view, seam.canvas);
        benchmark::DoNotOptimize(seam.canvas.items.data());
    }
}
BENCHMARK(BM_ChatTabMessageEveryFrame)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_BattlesTab(benchmark::State& state)
{
    Seam seam;
    auto window = BattleLobby(state.range(0));
    VarnelLobbyView view(window.get());
    view.battlesSortMode = 1;
    PaintBattles(view, seam.canvas);
    for (auto _ : state) {
        PaintBattles(view, seam.canvas);
        benchmark::DoNotOptimize(seam.canvas.items.data());
    }
    state.counters["items"] = static_cast<double>(seam.canvas.items.size());
    state.counters["regions"] = static_cast<double>(view.clickRegions.size());
}
BENCHMARK(BM_BattlesTab)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

// A player count changes before every frame, so the rows are filtered and
// sorted again on every frame.
void BM_BattlesTabChangeEveryFrame(benchmark::State& state)
{
    Seam seam;
    auto window = BattleLobby(state.range(0));
    VarnelLobbyView view(window.get());
    view.battlesSortMode = 1;
    view.battlesJoinableOnly = true;
    int32_t step = 0;
    for (auto _ : state) {
        window->shownBattles[static_cast<size_t>(step) % window->shownBattles.size()].playerCount = step % 16;
        ++step;
        PaintBattles(view, seam.canvas);
        benchmark::DoNotOptimize(seam.canvas.items.data());
    }
}
BENCHMARK(BM_BattlesTabChangeEveryFrame)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace
