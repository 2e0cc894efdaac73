// The lobby window states of LayoutStates.h. Names and texts are as long as a
// real lobby has them: autohost founders with tags, titles of sixty
// characters, engine versions with build hashes, links of a hundred.
#include "support/LayoutStates.h"

#include "content/DownloadManager.h"
#include "lobbyview/LobbyClickRegion.h"
#include "lobbyview/VarnelLobbyView.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <algorithm>
#include <mutex>

namespace ombrixtest {
namespace {

using varnellobby::BattleInfo;
using varnellobby::ChatMessage;
using varnellobby::RoomUser;

// Supplies the lobby window states that layout tests paint, filled with long names, texts and
// lists. LayoutStates returns a table of descriptions whose build functions do nothing until
// BuildLayoutScene runs one on a fresh harness and view. Many of them start from BigLobby, or from
// FullRoom, which calls BigLobby itself, and then adjust a few fields. PaintLayoutScene then draws
// the scene on a recording canvas, several times where a state needs it, because some steps depend
// on click regions from an earlier paint. The data is derived from loop counters, so repeated
// builds fill in the same values.
constexpr int32_t kBattles = 500;
constexpr int32_t kUsers = 5000;
// Serves as an index into the battles and as a list row. It also equals that battle's id, because
// MakeBattle sets id to the index and BigLobby appends in order from 0.
constexpr int32_t kRoomBattle = 7;

// MakeBattle indexes these tables with literal divisors (6 maps, 3 games, 3 engines, 5 titles), so
// changing a table's length means changing its divisor too. The Downloads state also uses 6 for
// the maps.
const char* const kMaps[] { "Red Canyon 1.0", "Crater Ridge Extended v3.2", "Glacier Pass 1.4", "Dune Sea",
    "Twin Rivers Delta Remake v12", "Ash Plateau" };
const char* const kGames[] { "Quandor 1.2", "Quandor Balanced Annihilation 13.1.4", "Wendrick Legacy 2.0" };
const char* const kEngines[] { "105.0", "105.1.1-2511-g747f18b", "106.0" };
const char* const kTitles[] { "Evening skirmish", "Team FFA | all welcome | no rush 10 min | balanced by skill",
    "1v1 ranked", "Newbies welcome, ask anything in chat", "8v8 Crater Ridge, experienced players please!!" };
const char* const kLongLink
    = "https://maps.ombrix.invalid/archive/community/uploads/2024/crater_ridge_extended_v3.2_final_release.vd7";

std::string Founder(int32_t i)
{
    return i % 3 == 0 ? "[AUTOHOST]Quandor_Host_" + std::to_string(i) : "host" + std::to_string(i);
}

// Derives each field from i with a different divisor, so the flags fall in many combinations.
// Battle 7 gets title 2 ("1v1 ranked"), map 1, game 1, 16 places, 7 players and 3 spectators, and
// is neither locked nor passworded.
BattleInfo MakeBattle(int32_t i)
{
    BattleInfo battle;
    battle.id = i;
    battle.founder = Founder(i);
    battle.title = kTitles[i % 5];
    battle.map = kMaps[i % 6];
    battle.game = kGames[i % 3];
    battle.engineName = "torvik";
    battle.engineVersion = kEngines[i % 3];
    // Gives even sizes from 2 to 16, repeating after eight battles.
    battle.maxPlayers = 2 + (i % 8) * 2;
    // The divisor is one more than the capacity, so the count covers empty to full and cannot
    // exceed it. Battle 0 has 0 of 2 players, battle 8 has 2 of 2.
    battle.playerCount = i % (battle.maxPlayers + 1);
    battle.spectatorCount = i % 4;
    battle.locked = i % 11 == 0;
    battle.passworded = i % 13 == 0;
    // Cycles through 0 to 5 independently of the three local flags below, so the two need not
    // agree. A state that depends on both sets them itself, as FullRoom does.
    battle.syncState = i % 6;
    battle.engineLocal = i % 2 == 0;
    battle.mapLocal = i % 3 == 0;
    battle.gameLocal = i % 4 == 0;
    return battle;
}

// Logged in to a lobby of 500 battles and 5,000 users, with channels, private
// conversations and a chat of long lines and links.
void BigLobby(LobbyWindowHarness& harness)
{
    VarnelLobbyWindow& window = harness.window;
    window.settings.username = "carol_the_commander";
    harness.LogIn();
    // Set by hand after LogIn so that it holds whatever the log-in leaves there. FullRoom reads it
    // to place the local player in the room.
    window.lobby.ownName = "carol_the_commander";
    for (int32_t i = 0; i < kUsers; ++i) {
        varnellobby::LobbyUser user;
        // User 7 becomes "[CLAN]player_with_long_name_7", the name that a quarter of the chat
        // lines below use as their sender.
        user.name = i % 7 == 0 ? "[CLAN]player_with_long_name_" + std::to_string(i) : "player" + std::to_string(i);
        user.inGame = i % 5 == 0;
        user.away = i % 9 == 0;
        user.rank = i % 8;
        window.lobby.users.push_back(user);
    }
    for (int32_t i = 0; i < kBattles; ++i)
        window.lobby.battles.push_back(MakeBattle(i));
    // The battles were pushed straight into the vector, so the list view and the indexes have to
    // be brought up to date here. Repeat these three calls after a later direct edit, as FullRoom
    // does.
    window.RefreshBattleListView();
    window.FlushBattleListView();
    window.indexes.InvalidateIndexes();

    const char* const channels[] { "main", "newbies", "quandor", "ombrix-development-and-testing", "ranked" };
    for (const char* name : channels) {
        varnellobby::ChannelInfo& channel = window.lobby.FindOrAddChannel(name);
        for (int32_t u = 0; u < 40; ++u)
            channel.users.push_back("player" + std::to_string(u));
    }
    for (int32_t i = 0; i < 9; ++i)
        window.lobby.FindOrAddChannel("pm:friend_number_" + std::to_string(i) + "_with_a_long_name");
    window.lobby.currentChannel = "main";
    for (int32_t i = 0; i < 200; ++i) {
        ChatMessage message;
        message.channel = "main";
        message.user = i % 4 == 0 ? "[CLAN]player_with_long_name_7" : "player" + std::to_string(i % 30);
        // One digit fills both gaps, which keeps the text at eight characters. Message 37 reads
        // "20:17:07". The times repeat after ten messages and do not rise steadily.
        message.time = "20:1" + std::to_string(i % 10) + ":0" + std::to_string(i % 10);
        // Every fifth line carries the long link and the user's own name, and the rest are short,
        // so wrapped and single-line messages alternate.
        message.text = i % 5 == 0 ? std::string("get the map at ") + kLongLink + " and join, carol_the_commander"
                                  : "message number " + std::to_string(i) + " about the next game on Crater Ridge";
        window.lobby.AppendChannelMessage(message);
    }
    // Comes after the appends, so the open channel shows no unread count whatever they added to
    // it.
    window.lobby.FindOrAddChannel("main").unread = 0;
}

// Builds one room member, with i serving both as team number and as the seed for the other fields.
// Member 3 as a player gets team 3, ally 1, side 0, rank 3 and skill 7.25, and is not ready.
// Spectators get -1 for team, ally and side.
RoomUser RoomMember(const std::string& name, int32_t i, bool spectator)
{
    RoomUser user;
    user.name = name;
    user.spectator = spectator;
    user.team = spectator ? -1 : i;
    user.ally = spectator ? -1 : i % 2;
    user.side = spectator ? -1 : i % 3;
    user.rank = i % 8;
    // Mixes widths and signs, from 7.25 to 1234.5 and -1.0, so the skill column meets short, wide
    // and negative values.
    const double skills[] { 18.0, 25.5, 1234.5, 7.25, -1.0, 31.0 };
    user.skill = skills[i % 6];
    user.handicap = i % 5 == 0 ? 100 : 0;
    // Every fourth member gets -1 instead of a colour. The others multiply a base value and keep
    // the low 24 bits: member 1 gets 0x2a4a6a, and member 15 overflows to 0x1525350 and is cut to
    // 0x525350.
    user.colour = i % 4 == 0 ? -1 : (0x152535 * (i + 1)) & 0xffffff;
    user.ready = i % 3 != 0;
    user.sync = i % 4 == 0 ? 2 : 1;
    return user;
}

// In the room of battle 7: 16 players and 3 spectators, a team change waiting
// for the host, all three contents missing and downloading, a vote, every
// option row and a chat of 200 lines with long links.
void FullRoom(LobbyWindowHarness& harness)
{
    VarnelLobbyWindow& window = harness.window;
    // Has to come first, since the next line takes a reference to a battle that BigLobby creates.
    BigLobby(harness);
    // This reference is used down to the chat loop, so nothing in between may add or remove
    // battles, which could move the elements and leave it dangling.
    BattleInfo& battle = window.lobby.battles[kRoomBattle];
    battle.title = "8v8 Crater Ridge, experienced players please!! No rush 15 minutes, balanced by skill";
    battle.founder = "[AUTOHOST]Quandor_Host_Europe_7";
    battle.map = "Crater Ridge Extended v3.2";
    battle.game = "Quandor Balanced Annihilation 13.1.4";
    battle.engineVersion = "105.1.1-2511-g747f18b";
    battle.maxPlayers = 16;
    // The status, the three local flags and the missing list describe the same situation and must
    // be changed together. MakeBattle alone would give battle 7 a sync state of 1.
    battle.syncState = varnellobby::ContentStatusMissingEngine;
    battle.engineLocal = battle.mapLocal = battle.gameLocal = false;
    battle.missing = { "engine:105.1.1-2511-g747f18b", "map:Crater Ridge Extended v3.2",
        "game/mod:Quandor Balanced Annihilation 13.1.4" };
    // The path inside the key tells map options from mod options: four of the former and five of
    // the latter, added in mixed order. One key is much longer than the rest to strain the label
    // column.
    battle.scriptTags["game/mapoptions/size"] = "16x16";
    battle.scriptTags["game/mapoptions/windspeed"] = "5-20";
    battle.scriptTags["game/modoptions/metalextraction"] = "4.7";
    battle.scriptTags["game/mapoptions/gravity"] = "130";
    battle.scriptTags["game/mapoptions/waterlevel"] = "-20";
    battle.scriptTags["game/modoptions/maxunits"] = "2000";
    battle.scriptTags["game/modoptions/startenergy"] = "1000";
    battle.scriptTags["game/modoptions/startmetal"] = "1000";
    battle.scriptTags["game/modoptions/mo_final_boss_spawn_minutes"] = "45";
    // Battle 7 was edited after BigLobby had already refreshed the list, so the list and indexes
    // are renewed once more.
    window.RefreshBattleListView();
    window.FlushBattleListView();
    window.indexes.InvalidateIndexes();
    window.room.roomBattleId = battle.id;
    window.selectedBattleRow = kRoomBattle;
    // Fills the faction cache by hand, keyed to the battle's game. It has to follow the assignment
    // of battle.game above, or the key would name the game that MakeBattle chose.
    window.sync.factionCacheGame = battle.game;
    window.sync.factionCacheNames = { "Arm", "Core", "Legion" };
    window.sync.factionCacheValid = true;

    const std::string own = window.lobby.ownName;
    // Members 0 to 15 are players and 16 to 18 spectators, which matches the maxPlayers of 16 set
    // above.
    for (int32_t i = 0; i < 19; ++i) {
        // The test for 3 picks the local player. Members 0, 5, 10 and 15 get the long clan name
        // and the rest a short one.
        const std::string name = i == 3 ? own
            : i % 5 == 0               ? "[CLAN]veteran_commander_" + std::to_string(i)
                                       : "player" + std::to_string(i);
        window.lobby.roomUsers.push_back(RoomMember(name, i, i >= 16));
    }
    // The local choices are stored apart from the room list. Team 3 and ally 1 repeat what
    // RoomMember(name, 3, false) produced, so moving the local player to another index means
    // changing these as well.
    window.room.localTeam = 3;
    window.room.localAlly = 1;
    window.room.localSide = 1;
    window.room.localColour = 0x1e88e5;
    window.room.localReady = true;
    window.room.teamAllyEditPending = true;
    window.launch.autoLaunchOnStart = true;
    // Two unfinished values and one at 100 let the progress displays appear partly filled and full
    // side by side.
    window.sync.engineProgress = 35;
    window.sync.gameProgress = 60;
    window.sync.mapProgress = 100;
    window.vote.votePromptOpen = true;
    window.vote.votePromptExpiry = 0.0;

    for (int32_t i = 0; i < 200; ++i) {
        ChatMessage message;
        message.channel = "battle";
        message.user = i % 6 == 0 ? battle.founder : "player" + std::to_string(i % 16);
        message.time = "21:0" + std::to_string(i % 10) + ":1" + std::to_string(i % 10);
        message.text = i % 4 == 0 ? std::string("map mirror: ") + kLongLink
                                  : "line " + std::to_string(i) + " of the room chat, carol_the_commander ready?";
        window.lobby.AppendChannelMessage(message);
    }
}

// The first region with the action, or null.
const lobbyview::ClickRegion* RegionOf(VarnelLobbyView& view, int32_t action)
{
    // The result points into view.clickRegions, so it may be used only until that container
    // changes. PaintLayoutScene reads the coordinates before it paints again.
    for (const lobbyview::ClickRegion& region : view.clickRegions)
        if (region.action == action)
            return &region;
    return nullptr;
}

} // namespace

// All four sizes have the ratio 16:9, so they vary the scale of the layout but not its
// proportions.
std::vector<WindowSize> LayoutWindowSizes()
{
    return { { 1280, 720 }, { 1600, 900 }, { 1920, 1080 }, { 2560, 1440 } };
}

// Lists the states in the order they are returned. Each entry holds a group, a name and a build
// function, optionally followed by a settle step and an action to hover over. The build functions
// capture nothing and receive a fresh harness, so no state inherits data from another.
std::vector<LayoutState> LayoutStates()
{
    using Harness = LobbyWindowHarness;
    std::vector<LayoutState> states;
    states.push_back({ "Login", "logged out", [](Harness& harness, VarnelLobbyView&) {
                          VarnelLobbyWindow& window = harness.window;
                          window.activeTab = kTabLogin;
                          window.settings.server_host = "lobby.community-server.example.org";
                          window.settings.username = "carol_the_commander";
                          window.settings.registration_email = "carol.the.commander@mail.example.org";
                          window.agreementCode = "7F3K9Q";
                          window.focusedField = kFieldServerAddress;
                      } });
    states.push_back({ "Login", "connect failed", [](Harness& harness, VarnelLobbyView&) {
                          VarnelLobbyWindow& window = harness.window;
                          window.activeTab = kTabLogin;
                          window.settings.server_host = "lobby.community-server.example.org";
                          window.settings.username = "carol_the_commander";
                          window.loginNotice = "could not connect to lobby.community-server.example.org:8200: "
                                               "Temporary failure in name resolution (check the host and your network)";
                      } });
    states.push_back({ "Login", "logged in", [](Harness& harness, VarnelLobbyView&) {
                          BigLobby(harness);
                          harness.window.activeTab = kTabLogin;
                          harness.window.focusedField = kFieldPassword;
                      } });
    states.push_back({ "Log", "long log", [](Harness& harness, VarnelLobbyView&) {
                          VarnelLobbyWindow& window = harness.window;
                          window.activeTab = kTabLog;
                          // The length depends on i % 3 and the flag on i % 2, so six consecutive
                          // lines cover long and short texts with either flag value.
                          for (int32_t i = 0; i < 400; ++i)
                              window.lobby.AppendLobbyLog(i % 3 == 0
                                      ? "refused to join battle " + std::to_string(i)
                                          + ": the battle is locked by its host, ask in the room chat or pick another "
                                            "battle from the list"
                                      : "line " + std::to_string(i),
                                  i % 2 == 0);
                      } });
    states.push_back({ "Chat", "big lobby", [](Harness& harness, VarnelLobbyView& view) {
                          BigLobby(harness);
                          harness.window.activeTab = kTabChat;
                          // Collapsing is a property of the view and not of the window, which is
                          // why this build function needs its second argument.
                          view.channelListCollapsed = false;
                      } });
    states.push_back({ "Battles", "logged out", [](Harness& harness, VarnelLobbyView&) {
                          harness.window.activeTab = kTabBattles;
                      } });
    states.push_back({ "Battles", "big lobby, battle selected", [](Harness& harness, VarnelLobbyView&) {
                          VarnelLobbyWindow& window = harness.window;
                          BigLobby(harness);
                          window.activeTab = kTabBattles;
                          window.selectedBattleRow = 1;
                          // Lengthens the title after BigLobby has built the list, so the view
                          // must be refreshed and flushed again to show it.
                          window.lobby.battles[1].title
                              = "Team FFA | all welcome | no rush 10 min | balanced by skill | map vote after each game";
                          window.RefreshBattleListView();
                          window.FlushBattleListView();
                          window.sync.mapProgress = 42;
                      } });
    states.push_back({ "Battles", "in a room", [](Harness& harness, VarnelLobbyView&) {
                          FullRoom(harness);
                          // The tab is chosen after FullRoom, so whatever the log-in inside it
                          // does to the tab cannot decide what is painted.
                          harness.window.activeTab = kTabBattles;
                      } });
    states.push_back({ "Room", "full room", [](Harness& harness, VarnelLobbyView&) {
                          FullRoom(harness);
                          harness.window.activeTab = kTabRoom;
                      } });
    states.push_back({ "Room", "a refused action", [](Harness& harness, VarnelLobbyView&) {
                          FullRoom(harness);
                          harness.window.activeTab = kTabRoom;
                          harness.window.room.roomNotice = "join battle failed: the battle is locked by its host, "
                                                      "ask in the room chat or pick another battle from the list";
                      } });
    LayoutState sideList { "Room", "side list open", [](Harness& harness, VarnelLobbyView&) {
                              FullRoom(harness);
                              harness.window.activeTab = kTabRoom;
                              // FullRoom leaves a team change pending. It is cleared here so that
                              // the open list is shown without that wait.
                              harness.window.room.teamAllyEditPending = false;
                          } };
    // As a click on the side button of the controls row leaves it.
    sideList.settle = [](VarnelLobbyWindow&, VarnelLobbyView& view) {
        // Keeps the last region with the action, unlike RegionOf, which returns the first.
        const lobbyview::ClickRegion* side = nullptr;
        for (const lobbyview::ClickRegion& region : view.clickRegions)
            if (region.action == lobbyview::kActionSideDropDown)
                side = &region;
        // If the button was not drawn, the list stays closed and the state is painted without it,
        // with no error raised.
        if (!side)
            return;
        view.dropDownOpen = true;
        view.dropDownKind = lobbyview::kActionSideDropDown;
        view.dropDownLeft = side->x0;
        view.dropDownTop = side->top + 0.002;
        // The list is at least 0.132 wide and grows with a wider button. From x0 = -0.5, a button
        // ending at -0.45 gives a right edge of -0.368, while one ending at -0.3 gives -0.3.
        view.dropDownRight = std::max(side->x0 + 0.132, side->x1);
    };
    // push_back stores a copy, so settle has to be assigned before this point.
    states.push_back(sideList);
    states.push_back({ "Room", "stale room", [](Harness& harness, VarnelLobbyView&) {
                          VarnelLobbyWindow& window = harness.window;
                          FullRoom(harness);
                          window.activeTab = kTabRoom;
                          window.room.rejoinPending = true;
                          // The connection is dropped after FullRoom has filled the room, so
                          // users, chat and battle remain as stale content. The vote prompt that
                          // FullRoom opened is closed again.
                          window.lobby.connected = false;
                          window.vote.votePromptOpen = false;
                      } });
    // The empty fourth value means no settle step, and the fifth is the action whose region the
    // mouse is placed over for the last paint.
    states.push_back({ "Sync", "battle selected",
        [](Harness& harness, VarnelLobbyView&) {
            VarnelLobbyWindow& window = harness.window;
            FullRoom(harness);
            window.activeTab = kTabSync;
            window.sync.syncStatusText = "battle sync failed: engine 105.1.1-2511-g747f18b not found on the release host "
                                    "(HTTP 404), map download still running";
            for (int32_t i = 0; i < 6; ++i) {
                varnellobby::EngineEntry engine;
                engine.versionLabel = i % 2 ? "105.1.1-2511-g747f18b" : "105.0";
                // The six paths differ only in their last digit, so a display that cuts off the
                // end would make the rows look alike.
                engine.executable = "/home/carol/.local/share/varnel/engines/torvik-105.1.1-2511/build/linux64/"
                                    "torvik-dedicated-"
                    + std::to_string(i);
                engine.kind = i == 5 ? 0 : 2;
                window.sync.content.engines.push_back(engine);
            }
            // Matches the path of the second engine exactly, so the setting refers to an entry in
            // the list. Index 1 exists because the loop has just added six.
            window.settings.engine_executable = window.sync.content.engines[1].executable.string();
        },
        {}, lobbyview::kActionCleanRapidCache });
    states.push_back({ "Sync", "no engines", [](Harness& harness, VarnelLobbyView&) {
                          harness.window.activeTab = kTabSync;
                      } });
    states.push_back({ "Downloads", "job and its log", [](Harness& harness, VarnelLobbyView&) {
                          VarnelLobbyWindow& window = harness.window;
                          BigLobby(harness);
                          window.activeTab = kTabDownloads;
                          window.sync.mapSearch = "remake";
                          window.sync.syncStatusText = "map download started 3/3: Crater_Ridge_Extended_v3.2.vd7, "
                                                  "Twin_Rivers_Delta_Remake_v12.vd7, Dune_Sea.vd7";
                          varnellobby::DownloadManager& downloads = window.sync.downloads;
                          // Held to the end of the build function, covering the index and the
                          // jobs. Painting starts only after it is released, so drawing code may
                          // take the same mutex.
                          std::lock_guard lock(downloads.mutex);
                          // Each of the 300 names contains "remake", the text placed in mapSearch
                          // above. The running number keeps names distinct although the six maps
                          // repeat.
                          for (int32_t i = 0; i < 300; ++i)
                              downloads.mapIndex.push_back({ std::string(kMaps[i % 6]) + "_" + std::to_string(i)
                                      + "_community_remake_with_a_long_archive_name.vd7",
                                  "http://127.0.0.1/maps/" + std::to_string(i) + ".vd7" });
                          // The index was filled directly, so the counter is raised here to show
                          // that its contents changed.
                          ++downloads.mapIndexGeneration;
                          varnellobby::DownloadJob job;
                          job.id = 14;
                          job.kind = "Map batch";
                          job.label = "Crater_Ridge_Extended_v3.2.vd7, Twin_Rivers_Delta_Remake_v12.vd7, Dune_Sea.vd7";
                          job.state = 3;
                          job.status = "failed: curl exited with status 22 (the requested URL returned error: 404 "
                                       "Not Found) while fetching Twin_Rivers_Delta_Remake_v12.vd7";
                          // Produces twelve lines running from 0% with 40 s left to 88% with 29 s
                          // left, each with the long link in the middle.
                          for (int32_t i = 0; i < 12; ++i)
                              job.logLines.push_back("[curl] " + std::to_string(i * 8) + "% of " + kLongLink
                                  + " received, 1.4 MiB/s, " + std::to_string(40 - i) + " s left");
                          downloads.jobs.push_back(job);
                          window.sync.selectedMapRows = { 1, 2, 3 };
                      } });
    states.push_back({ "Settings", "long paths", [](Harness& harness, VarnelLobbyView&) {
                          VarnelLobbyWindow& window = harness.window;
                          window.activeTab = kTabSettings;
                          window.settings.server_host = "lobby.community-server.example.org";
                          window.settings.username = "carol_the_commander";
                          window.settings.engine_executable = "/home/carol/.local/share/varnel/engines/"
                                                              "torvik-105.1.1-2511-g747f18b/build/linux64/torvik";
                          window.settings.script_directory = "/home/carol/.config/tavrin/scripts";
                          window.settings.map_mirror_url = "https://maps.ombrix.invalid/archive/community/uploads/";
                          window.settings.engine_mirror_url = "https://engines.ombrix.invalid/releases/torvik/";
                          window.settings.rapid_repo_source = "wendrick";
                      } });
    states.push_back({ "Modal", "sync failed", [](Harness& harness, VarnelLobbyView&) {
                          VarnelLobbyWindow& window = harness.window;
                          FullRoom(harness);
                          window.activeTab = kTabRoom;
                          window.modal.modalOpen = true;
                          window.modal.modalConfirm = false;
                          // The line breaks are part of the test: a long first paragraph that
                          // needs wrapping, a blank line, two more entries and a trailing break.
                          window.modal.modalText = "engine 105.1.1-2511-g747f18b: no release archive on the release host "
                                             "(HTTP 404 from https://engines.ombrix.invalid/releases/torvik/"
                                             "105.1.1-2511-g747f18b/torvik_105.1.1-2511-g747f18b_linux64.7z)\n\n"
                                             "map Crater Ridge Extended v3.2: not in the mirror index\n"
                                             "game Quandor Balanced Annihilation 13.1.4: pakfetch exited with "
                                             "status 3\n";
                      } });
    states.push_back({ "Modal", "confirm", [](Harness& harness, VarnelLobbyView&) {
                          VarnelLobbyWindow& window = harness.window;
                          window.activeTab = kTabSync;
                          window.modal.modalOpen = true;
                          window.modal.modalConfirm = true;
                          window.modal.modalText = "Delete /home/carol/.varnel/rapid, /home/carol/.varnel/pool and "
                                             "/home/carol/.varnel/cache?";
                      } });
    return states;
}

// Creates a scene, attaches a view to its window and applies the state. Nothing is painted yet, so
// click regions and other results of drawing are not available to a build function.
std::unique_ptr<LayoutScene> BuildLayoutScene(const LayoutState& state)
{
    auto scene = std::make_unique<LayoutScene>();
    // The view keeps a pointer to the harness window inside the same scene. The scene lives on the
    // heap, so returning the unique_ptr leaves that address unchanged.
    scene->view = std::make_unique<VarnelLobbyView>(&scene->harness.window);
    // The application shows the frame-rate footer.
    scene->harness.window.showRateFooter = true;
    // Runs last, so a state can override the footer setting or anything else prepared above.
    state.build(scene->harness, *scene->view);
    return scene;
}

// Paints twice for the frame rate, once more after a settle step and once more for a hover, so two
// to four times in all. Each paint clears the canvas first, and the caller finds only the last one
// recorded.
void PaintLayoutScene(LayoutScene& scene, const LayoutState& state, lobbyview::RecordingCanvas& canvas)
{
    VarnelLobbyView& view = *scene.view;
    const auto paint = [&] {
        canvas.Clear();
        view.Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
    };
    // The view is drawn between -1 and 1, so 999 puts the mouse far outside it and the first
    // paints show nothing hovered.
    canvas.mouseX = canvas.mouseY = 999.0;
    // The footer measures the frame rate between two paints: the first starts
    // the sample, the rest show 60 frames drawn in one second.
    canvas.ticksMs = 0;
    canvas.framesDrawn = 0;
    paint();
    canvas.ticksMs = 1000;
    canvas.framesDrawn = 60;
    paint();
    // Waits for the paints above because a settle step looks up click regions, which drawing
    // provides. The extra paint then shows what it changed.
    if (state.settle) {
        state.settle(scene.harness.window, view);
        paint();
    }
    if (state.hoverAction != 0) {
        // Looked up after any settle step, so the position belongs to the latest layout. If the
        // action has no region, the mouse stays outside and the previous paint stands.
        if (const lobbyview::ClickRegion* region = RegionOf(view, state.hoverAction)) {
            // Aims at the middle of the region: edges at 0.2 and 0.6 put the mouse at 0.4. The
            // hover look appears only with the paint that follows.
            canvas.mouseX = (region->x0 + region->x1) / 2.0;
            canvas.mouseY = (region->top + region->bottom) / 2.0;
            paint();
        }
    }
}

} // namespace ombrixtest
