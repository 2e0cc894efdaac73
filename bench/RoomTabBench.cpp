// CPU time to paint one frame of the lobby view on the Room tab through the
// recording canvas (no GL): a battle of 16 players and 2 spectators whose room
// chat holds 5,000 messages of mixed length (some from the host, some with
// links), mentioning the user now and then. Also the battle chat alone, once
// with its wrap cache kept (the steady state) and once rewrapped every frame
// (what a frame costs when a message arrives).
#include "lobby/SecretStore.h"
#include "lobbyview/LobbyCanvas.h"
#include "lobbyview/VarnelLobbyView.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 900;
constexpr int kMessages = 5000;

// A lobby window in the room of a 16-player battle (8 v 8) with 2 spectators
// and a room chat of kMessages messages.
std::unique_ptr<VarnelLobbyWindow> RoomWindow()
{
    varnellobby::SetDefaultSecretStore(std::make_shared<varnellobby::MemorySecretStore>());
    auto window = std::make_unique<VarnelLobbyWindow>(1);
    window->activeTab = kTabRoom;
    window->settings.username = "carol";
    window->lobby.ownName = "carol";
    window->lobby.connected = true;

    varnellobby::BattleInfo battle;
    battle.id = 7;
    battle.founder = "hostbot";
    battle.title = "Sixteen player team battle, everyone welcome";
    battle.engineVersion = "105.0";
    battle.game = "Quandor 1.2";
    battle.map = "Red Canyon 1.0";
    battle.maxPlayers = 16;
    battle.syncState = varnellobby::ContentStatusReady;
    battle.engineLocal = battle.gameLocal = battle.mapLocal = true;
    battle.scriptTags["game/mapoptions/size"] = "16x16";
    window->lobby.battles.push_back(battle);
    window->selectedBattleRow = 0;
    window->room.roomBattleId = battle.id;

    for (int i = 0; i < 18; ++i) {
        varnellobby::RoomUser user;
        user.name = i == 0 ? "carol" : "player" + std::to_string(i);
        user.spectator = i >= 16;
        user.team = user.spectator ? -1 : i;
        user.ally = user.spectator ? -1 : i % 2;
        user.side = i % 3;
        user.rank = i % 7;
        user.skill = 1000.0 + 37.5 * i;
        user.colour = (0x102030 * (i + 1)) & 0xffffff;
        user.ready = i % 3 != 0;
        user.sync = 1;
        window->lobby.roomUsers.push_back(user);
    }

    std::mt19937 random(11);
    std::uniform_int_distribution<int> length(4, 220);
    std::uniform_int_distribution<int> word(1, 10);
    for (int i = 0; i < kMessages; ++i) {
        varnellobby::ChatMessage message;
        message.channel = "battle";
        message.user = i % 5 == 0 ? battle.founder : "player" + std::to_string(i % 16);
        message.time = "12:" + std::to_string(10 + i / 600 % 50) + ":" + std::to_string(10 + i % 50);
        const int target = length(random);
        while (static_cast<int>(message.text.size()) < target) {
            if (!message.text.empty())
                message.text += ' ';
            if (i % 23 == 0 && message.text.size() < 10)
                message.text += "https://maps.ombrix.invalid/red_canyon_" + std::to_string(i) + ".7z";
            else if (i % 17 == 0 && message.text.size() < 10)
                message.text += "Carol";
            else
                message.text.append(static_cast<size_t>(word(random)), static_cast<char>('a' + i % 26));
        }
        window->lobby.AppendChannelMessage(message);
    }
    return window;
}

struct SeamSetup {
    SeamSetup()
    {
        canvas.width = kWidth;
        canvas.height = kHeight;
        canvas.keep = false;
    }
    lobbyview::RecordingCanvas canvas;
};

void BM_RoomTabThroughSeam(benchmark::State& state)
{
    auto window = RoomWindow();
    VarnelLobbyView view(window.get());
    SeamSetup seam;
    lobbyview::ScopedCanvas installed(seam.canvas);
    // The first frame wraps the chat; the frames measured find it cached.
    view.Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
    for (auto _ : state) {
        view.Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
        benchmark::DoNotOptimize(view.clickRegions.data());
    }
    state.counters["regions"] = static_cast<double>(view.clickRegions.size());
    state.counters["textLines"] = static_cast<double>(view.textLines.size());
    state.counters["chatLines"] = static_cast<double>(view.roomChatCache.lines.size());
}
BENCHMARK(BM_RoomTabThroughSeam)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The Room tab's geometry for the whole 1600 × 900 view: the body's left and
// bottom, the right column's start and the split line.
struct ChatGeometry {
    double left, bottom, column, split;
};
ChatGeometry RoomChatGeometry()
{
    const double bodyLeft = -1.0 + 0.014 + 0.01 + 0.02;
    const double bodyRight = 1.0 - 0.014 - 0.01 - 0.02;
    const double bodyTop = 1.0 - 0.014 - 0.012 - 0.075;
    const double bodyBottom = -1.0 + 0.014 + 0.012 + 0.018;
    const double columnWidth = std::clamp(0.34 * (bodyRight - bodyLeft), 0.46, 0.62);
    const double split = bodyBottom + 0.48 * (bodyTop - bodyBottom);
    return { bodyLeft, bodyBottom, bodyRight - columnWidth, split };
}

void BM_RoomChatOnly(benchmark::State& state)
{
    const bool rewrap = state.range(0) != 0;
    auto window = RoomWindow();
    VarnelLobbyView view(window.get());
    SeamSetup seam;
    lobbyview::ScopedCanvas installed(seam.canvas);
    const ChatGeometry g = RoomChatGeometry();
    varnellobby::ChannelInfo& channel = window->lobby.FindOrAddChannel("battle");
    view.DrawRoomBattleChat(g.left, g.bottom, g.column, g.split, "hostbot");
    for (auto _ : state) {
        if (rewrap)
            ++channel.unread;
        view.textLines.clear();
        view.textLineCounter = 0;
        view.clickRegions.clear();
        view.DrawRoomBattleChat(g.left, g.bottom, g.column, g.split, "hostbot");
        benchmark::DoNotOptimize(view.textLines.data());
    }
    state.counters["chatLines"] = static_cast<double>(view.roomChatCache.lines.size());
    state.counters["shown"] = static_cast<double>(view.textLines.size());
}
BENCHMARK(BM_RoomChatOnly)
    ->ArgName("rewrap")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
