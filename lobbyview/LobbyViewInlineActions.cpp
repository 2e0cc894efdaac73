// VarnelLobbyView: the actions the view carries out itself after a left press
// on their region: connection and room resets, saved toggles, hosting, the row
// selections with their double clicks, the Room tab's drop-downs, the rapid
// cache question and the battle's map and engine downloads and map search.
#include "lobbyview/VarnelLobbyView.h"

#include "content/ContentNames.h"
#include "content/EngineInstallations.h"
#include "core/TextUtil.h"
#include "lobby/LobbyServerPresets.h"
#include "lobby/LobbyText.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace lobbyview;
using varnellobby::BattleInfo;

namespace {

// Up to 0.4 s between the clicks; the slack absorbs rounding of the clock's seconds.
constexpr double kDoubleClickSeconds = 0.4 + 1e-9;
// Upper limit on the names SearchBattleMap writes to the log.
constexpr size_t kMapSearchMatches = 5;

const char* OnOff(bool on)
{
    return on ? "enabled" : "disabled";
}

// Row p clamped to the last of count rows; -1 for a negative p.
int32_t ClampRow(int32_t p, size_t count)
{
    // The result is either a valid index or -1. With 5 rows, p = 7 gives 4; with no rows, count -
    // 1 is already -1 and wins the minimum, so callers need to test only for a negative row.
    if (p < 0)
        return -1;
    return std::min(static_cast<int32_t>(count) - 1, p);
}

} // namespace

void VarnelLobbyView::LogOut()
{
    VarnelLobbyWindow& w = *m_owner;
    // Everything that still waits for an answer or a later moment is dropped before the client
    // stops, so that no pending login, registration or reconnect carries on after the user logged
    // out.
    w.loginPending = false;
    w.reconnect.reconnectAt = 0.0;
    w.reconnect.autoReconnectActive = false;
    w.registrationPending = false;
    w.confirmationPending = false;
    w.handshakeReceived = false;
    // -1 stands for no battle. The rejoin id goes too, so that the next login has no room to
    // return to.
    w.room.roomBattleId = -1;
    w.room.rejoinBattleId = -1;
    w.room.restoreBattleStatus = false;
    w.room.rejoinPending = false;
    // Drops a map download that DownloadBattleMap had put off until the index was refreshed.
    w.sync.mapDownloadAfterRefresh = false;
    w.sync.pendingMapName.clear();
    w.lobby.connected = false;
    w.lobby.loggedIn = false;
    // What the server told on this connection is not shown as if it were live.
    w.ClearConnectionLists();
    w.loginNotice.clear();
    // The network thread ends on its own; the frame does not wait for it.
    w.client.Stop();
    w.AppendLog("logged out");
}

void VarnelLobbyView::ApplyServerPreset(int32_t preset)
{
    VarnelLobbyWindow& w = *m_owner;
    w.SetServerAddress(varnellobby::LobbyServerPresetText(preset));
    w.settings.Save();
    // The address is read back from the window, so the log shows what is now in force rather than
    // the preset's number.
    w.AppendLog("lobby source set to " + w.ServerAddressText());
}

void VarnelLobbyView::LeaveBattleRoom()
{
    VarnelLobbyWindow& w = *m_owner;
    // Cleared before the login check, so an old notice disappears even when the request is
    // refused.
    w.room.roomNotice.clear();
    if (!w.RequireLoggedIn("leave battle"))
        return;
    // The local room state below is reset right after sending, without waiting for the server to
    // answer.
    w.client.Send("LEAVEBATTLE");
    w.room.roomBattleId = -1;
    w.room.rejoinBattleId = -1;
    w.room.restoreBattleStatus = false;
    w.room.rejoinPending = false;
    // A reconnect that is waiting for authorization, or already has it, belongs to the battle
    // being left and must not carry over to the next one.
    w.launch.reconnectAuthPending = false;
    w.launch.reconnectAsSpectator = false;
    w.launch.reconnectAuthorised = false;
    w.launch.reconnectAuthDeadline = 0.0;
    w.sync.mapDownloadAfterRefresh = false;
    w.sync.pendingMapName.clear();
    w.room.autobalance = false;
    // ToggleDropDown refuses the team and ally menus while this flag is set; left on, it would
    // block them in the next room.
    w.room.teamAllyEditPending = false;
    w.lobby.roomUsers.clear();
    w.activeTab = kTabBattles;
}

// Takes one of three ways: in a room whose game is not running it asks for the start, with a
// running game it asks to be let in, and otherwise it launches directly.
void VarnelLobbyView::StartBattle()
{
    VarnelLobbyWindow& w = *m_owner;
    w.room.roomNotice.clear();
    if (!w.RequireLoggedIn("start/launch"))
        return;
    const bool inGame = w.IsCurrentBattleInGame();
    // In a room the game is not launched from here. The chat command asks for the start, and
    // launchOnStart records that the launch is to follow once the start is confirmed.
    if (w.room.roomBattleId >= 0 && !inGame) {
        w.client.Send("SAYBATTLE !start");
        w.launch.launchOnStart = true;
        w.AppendLog("requested KOVAS !start; waiting for start confirmation before launching");
        return;
    }
    // Tested after the start request, so it guards only the two ways that lead to a local game.
    if (w.IsLocalUserInGame()) {
        w.AppendLog("launch skipped: local game already marked running");
        return;
    }
    if (inGame) {
        w.AppendLog("battle already running; requesting KOVAS authorization before local launch");
        w.RequestGameReconnect(w.room.localSpectator);
        return;
    }
    // Reached only without a room and with the current battle not running.
    w.LaunchBattle();
}

void VarnelLobbyView::ToggleAutoLaunch()
{
    VarnelLobbyWindow& w = *m_owner;
    // The choice is held twice, in the launch state and in the saved settings; both are set here
    // so that they agree.
    w.launch.autoLaunchOnStart = !w.launch.autoLaunchOnStart;
    w.settings.auto_launch_on_start = w.launch.autoLaunchOnStart;
    w.settings.Save();
    w.AppendLog(std::string("auto-launch on KOVAS start ") + OnOff(w.launch.autoLaunchOnStart));
}

void VarnelLobbyView::ToggleUnreadyOnGameEnd()
{
    VarnelLobbyWindow& w = *m_owner;
    w.settings.unready_on_game_end = !w.settings.unready_on_game_end;
    w.settings.Save();
    w.AppendLog(std::string("unready on game end ") + OnOff(w.settings.unready_on_game_end));
}

void VarnelLobbyView::ChooseRapidSource(int32_t source)
{
    VarnelLobbyWindow& w = *m_owner;
    // Only 1 selects the second source; other values fall back to the default one.
    const bool second = source == 1;
    w.settings.rapid_repo_source = second ? "wendrick" : "varnelrts";
    // The default source needs no address of its own, so the field is emptied. The second source
    // keeps an address that is already there and fills in the standard one only when the field is
    // empty. Switching from the second source to the default and back therefore ends with the
    // standard address, whatever was entered before.
    if (!second)
        w.settings.rapid_repo_master_url.clear();
    else if (w.settings.rapid_repo_master_url.empty())
        w.settings.rapid_repo_master_url = varnellobby::kQuandorRepositoryIndexUrl;
    w.settings.Save();
    w.AppendLog(std::string("rapid repo source set to ") + (second ? "Wendrick" : "VarnelRTS default"));
}

void VarnelLobbyView::HostBattle()
{
    VarnelLobbyWindow& w = *m_owner;
    if (!w.RequireLoggedIn("host battle"))
        return;
    // A local record that only supplies the fields of the command; it is not added to the battle
    // list here.
    BattleInfo battle;
    battle.founder = w.settings.username;
    battle.title = "Tavrin hosted battle";
    // Map, game and engine are each the first entry of the local content list. An empty list gives
    // a placeholder name instead of a read past the end, and the command is still sent.
    battle.map = w.sync.content.maps.empty() ? "MissingMap" : w.sync.content.maps.front().stem;
    battle.game = w.sync.content.games.empty() ? "MissingGame" : w.sync.content.games.front().name;
    battle.engineVersion
        = w.sync.content.engines.empty() ? "MissingEngine" : w.sync.content.engines.front().versionLabel;
    battle.engineName = "torvik";
    battle.maxPlayers = 8;

    const int32_t maxPlayers = battle.maxPlayers > 0 ? battle.maxPlayers : 8;
    // The numeric fields and the engine name are separated by spaces. The remaining texts are
    // separated by tabs because they may contain spaces themselves, as the title does.
    w.client.Send("OPENBATTLE 0 0 * 8452 " + std::to_string(maxPlayers) + " 1 0 0 "
        + varnellobby::DisplayText(battle.engineName, "torvik") + "\t"
        + varnellobby::DisplayText(battle.engineVersion, "unknown") + "\t"
        + varnellobby::DisplayText(battle.map, "UnknownMap") + "\t"
        + varnellobby::DisplayText(battle.title, "Ombrix hosted battle") + "\t"
        + varnellobby::DisplayText(battle.game, "UnknownGame"));
}

void VarnelLobbyView::SelectBattleRow(int32_t row, double now)
{
    VarnelLobbyWindow& w = *m_owner;
    // Worked out before the stored row and time are overwritten below. It compares the row as
    // clicked, not the clamped one. A click on row 4 at 10.0 s and another at 10.3 s make a double
    // click; with the second at 10.5 s they do not.
    const bool doubleClick = row == lastBattleRowClicked && now - lastBattleRowTime <= kDoubleClickSeconds;
    w.activeTab = kTabBattles;
    w.selectedBattleRow = ClampRow(row, w.lobby.battles.size());
    lastBattleRowClicked = row;
    lastBattleRowTime = now;
    // Comes after the selection is set, since joining takes no row and works on the selected
    // battle.
    if (doubleClick)
        w.JoinSelectedBattle();
}

void VarnelLobbyView::OpenChannel(const std::string& channel)
{
    VarnelLobbyWindow& w = *m_owner;
    if (channel.empty())
        return;
    const std::string prefix = "pm:";
    // A private conversation with oneself is not opened. The search from position 0 matches the
    // prefix only at the start of the name.
    if (channel.rfind(prefix, 0) == 0 && channel.substr(prefix.size()) == w.OwnName())
        return;
    w.lobby.currentChannel = channel;
    w.lobby.FindOrAddChannel(channel);
    w.activeTab = kTabChat;
}

void VarnelLobbyView::ToggleDropDown(const ClickRegion& region)
{
    const int32_t kind = region.action;
    // While a team or ally change is pending, a press on either of these menus opens nothing and
    // closes whichever menu is open. The colour and side menus still work.
    if ((kind == kActionTeamDropDown || kind == kActionAllyDropDown) && m_owner->room.teamAllyEditPending) {
        dropDownOpen = false;
        return;
    }
    // A second press on the same control closes its menu; a press on another control falls through
    // and replaces the open menu directly.
    if (dropDownOpen && dropDownKind == kind) {
        dropDownOpen = false;
        return;
    }
    dropDownOpen = true;
    dropDownKind = kind;
    dropDownLeft = region.x0;
    dropDownTop = region.top + 0.002;
    // The colour menu has a fixed width. The others are as wide as their control but not narrower
    // than a minimum: a side control from 0.10 to 0.20 gets a menu up to 0.232, one reaching 0.30
    // a menu up to 0.30.
    if (kind == kActionColorDropDown)
        dropDownRight = region.x0 + 0.16;
    else if (kind == kActionSideDropDown)
        dropDownRight = std::max(region.x0 + 0.132, region.x1);
    else
        dropDownRight = std::max(region.x0 + 0.06, region.x1);
}

void VarnelLobbyView::SetPlayerOrSpectator(int32_t param)
{
    VarnelLobbyWindow& w = *m_owner;
    const bool spectator = param != 0;
    // Already in the wanted role, so no status is set. Only the remembered preference is brought
    // into line, and the settings are written only if it differs.
    if (spectator == w.room.localSpectator) {
        if (spectator != w.settings.last_spectator) {
            w.settings.last_spectator = spectator;
            w.settings.Save();
        }
        return;
    }
    // The ready state is passed on unchanged, so that switching roles does not alter it here.
    w.SetLocalBattleStatus(w.room.localReady, spectator);
}

// Only puts the question; nothing is deleted here. modalCleanupPending marks the open dialog as
// the one about the cache, so that a confirmation can be told from that of other dialogs.
void VarnelLobbyView::AskCleanRapidCache()
{
    VarnelLobbyWindow& w = *m_owner;
    const std::filesystem::path d = varnellobby::DefaultEngineDataDir();
    w.modal.modalOpen = true;
    w.modal.modalConfirm = true;
    w.modal.modalCleanupPending = true;
    w.modal.modalTitle = "Delete rapid/pool/cache?";
    w.modal.modalText = "Warning! This will delete your Varnel RTS rapid data files under " + d.string() + ".\n"
        + "Use only if you need to resynchronize game/mod files, for example after hash mismatch when switching repos.\n"
        + "Folders affected:\n" + (d / "rapid").string() + "\n" + (d / "pool").string() + "\n" + (d / "cache").string();
}

// Prefers the battle the user is in over the row selected in the list, unless the caller wants the
// selection only. The result may be null and points to the window's own record, so callers copy
// what they need before they make further calls on the window.
BattleInfo* VarnelLobbyView::ContentBattle(bool selectedOnly)
{
    if (selectedOnly)
        return m_owner->SelectedBattle();
    if (BattleInfo* current = m_owner->CurrentBattle())
        return current;
    return m_owner->SelectedBattle();
}

void VarnelLobbyView::DownloadBattleMap()
{
    VarnelLobbyWindow& w = *m_owner;
    const BattleInfo* battle = ContentBattle(false);
    if (!battle || battle->map.empty()) {
        w.ReportRefusal("map download blocked: no selected battle map");
        return;
    }
    if (!varnellobby::MapMirrorConfigured(w.settings)) {
        w.ReportRefusal("map download blocked: " + varnellobby::MirrorSetupHint(w.settings, true, false));
        return;
    }
    const std::string map = battle->map;
    const std::vector<varnellobby::MapIndexEntry> index = w.sync.downloads.GetMapIndex();
    // Without an index the name cannot be matched yet. The wish is stored first and the refresh
    // started after it, so the request is already in place whenever the refresh finishes. LogOut
    // and LeaveBattleRoom withdraw it.
    if (index.empty()) {
        w.sync.mapDownloadAfterRefresh = true;
        w.sync.pendingMapName = map;
        w.AppendLog("map download queued: refreshing the Marloe index first");
        w.RefreshMapIndex();
        return;
    }
    const int k = varnellobby::FindEntryIndexByName(map, index);
    // A negative result means that no entry comes close. It has to be caught before k is used as
    // an index below.
    if (k < 0) {
        w.ReportRefusal("map download blocked: Marloe index has no close match for " + map);
        w.ShowMapNotFound(map);
        w.sync.mapProgress = 0;
        return;
    }
    // The download is queued under the index's own name, which may differ from the name the battle
    // gives.
    const std::string name = index[static_cast<size_t>(k)].name;
    w.AppendLog("map download matched: " + map + " -> " + name);
    // Selects the matched row just as a plain click in SelectMapRows would, so the Downloads tab
    // shows what is being fetched and a later shift click extends from it.
    w.sync.mapSelectedRow = k;
    w.sync.mapAnchorRow = k;
    w.sync.selectedMapRows = { k };
    std::string message;
    const int result = w.sync.downloads.QueueMapDownload(w.settings, name, message);
    w.AppendLog(message);
    // The message is reported whatever the result; only result 1 also resets the progress.
    w.SetSyncStatus(message, result == 3);
    if (result == 1)
        w.sync.mapProgress = 0;
}

void VarnelLobbyView::DownloadBattleEngine(int32_t param)
{
    VarnelLobbyWindow& w = *m_owner;
    // Param 1 comes from the Sync tab, which works on the selected battle only.
    const BattleInfo* battle = ContentBattle(param == 1);
    if (!battle || battle->engineVersion.empty()) {
        w.ReportRefusal("engine download blocked: no selected battle engine");
        return;
    }
    // The downloader queues what a battle record lists as missing. This copy is altered so that
    // the engine is the only such item: map and game are marked as present and the missing list is
    // replaced. The battle shown in the lobby keeps its real state.
    BattleInfo engineOnly = *battle;
    engineOnly.engineLocal = false;
    engineOnly.mapLocal = true;
    engineOnly.gameLocal = true;
    engineOnly.syncState = varnellobby::ContentStatusMissingEngine;
    engineOnly.missing = { "engine: " + engineOnly.engineVersion };
    std::string message;
    const int result = w.sync.downloads.QueueMissingContent(engineOnly, w.settings, message);
    w.AppendLog(message);
    w.SetSyncStatus(message, result == 3);
    if (result == 1)
        w.AppendLog("engine sync queued for " + engineOnly.engineVersion);
}

void VarnelLobbyView::SelectMapRows(int32_t row, double now)
{
    VarnelLobbyWindow& w = *m_owner;
    // Same test as in SelectBattleRow, with a row and time of its own, so clicks in one list do
    // not count towards the other.
    const bool doubleClick = row == lastMapRowClicked && now - lastMapRowTime <= kDoubleClickSeconds;
    const uint32_t mods = Modifiers();
    const bool shift = (mods & KMOD_SHIFT) != 0;
    const bool ctrl = (mods & KMOD_CTRL) != 0;
    // The list as the Downloads tab shows it; also gives the index size
    // without copying the index.
    const std::vector<int32_t>& shown = MapListRows();
    // Rows are positions in the whole index, not in the filtered list, so the limit is the index
    // size. It is read after MapListRows has been called.
    const int32_t r = ClampRow(row, m_mapList.IndexSize());
    // A negative row or an empty index clears the whole selection.
    if (r < 0) {
        w.sync.mapSelectedRow = -1;
        w.sync.mapAnchorRow = -1;
        w.sync.selectedMapRows.clear();
    } else if (shift) {
        // The range starts at the anchor, failing that at the selected row, failing that at the
        // clicked row itself, which then selects just that one.
        const int32_t anchor
            = w.sync.mapAnchorRow >= 0 ? w.sync.mapAnchorRow : (w.sync.mapSelectedRow >= 0 ? w.sync.mapSelectedRow : r);
        // Only the rows between the two ends that the search text and the
        // missing-only filter leave in the list; hidden rows stay unselected.
        const auto first = std::lower_bound(shown.begin(), shown.end(), std::min(anchor, r));
        // Both searches need the shown rows in ascending order. With 2, 5, 9 and 12 shown, an
        // anchor of 5 and a click on 12, the range is 5, 9 and 12. The rows are added to the
        // existing selection, and the anchor stays put so that the next shift click measures from
        // the same place.
        const auto last = std::upper_bound(shown.begin(), shown.end(), std::max(anchor, r));
        w.sync.selectedMapRows.insert(first, last);
        w.sync.mapSelectedRow = r;
    } else if (ctrl) {
        // erase returns how many entries it removed. Zero means the row was not selected, so it is
        // added; otherwise the click has just taken it out.
        if (!w.sync.selectedMapRows.erase(r))
            w.sync.selectedMapRows.insert(r);
        w.sync.mapAnchorRow = r;
        w.sync.mapSelectedRow = r;
    } else {
        w.sync.selectedMapRows = { r };
        w.sync.mapAnchorRow = r;
        w.sync.mapSelectedRow = r;
    }
    lastMapRowClicked = row;
    lastMapRowTime = now;
    // Clicks with shift or ctrl only change the selection, however quickly they follow each other.
    // A plain click has already reduced the selection to its own row, so a double click on a map
    // downloads that one.
    if (!shift && !ctrl && doubleClick)
        w.DownloadSelectedMaps();
}

void VarnelLobbyView::SearchBattleMap()
{
    VarnelLobbyWindow& w = *m_owner;
    const BattleInfo* battle = ContentBattle(false);
    if (!battle || battle->map.empty()) {
        w.AppendLog("map search blocked: no selected battle map");
        return;
    }
    const std::string map = battle->map;
    // Search text and tab are set before the index is looked at, so the user lands on the prepared
    // Downloads tab even when the index is still empty.
    w.sync.mapSearch = map;
    w.activeTab = kTabDownloads;
    const std::vector<varnellobby::MapIndexEntry> index = w.sync.downloads.GetMapIndex();
    if (index.empty()) {
        w.AppendLog("map search: refresh the Marloe index to find " + map);
        return;
    }
    const std::string wanted = varnellobby::NormalizeName(map);
    std::vector<std::string> matches;
    for (const varnellobby::MapIndexEntry& entry : index) {
        // An empty search name would be found in every entry, so it ends the loop before the first
        // comparison.
        if (wanted.empty() || matches.size() >= kMapSearchMatches)
            break;
        // stem() removes the last extension, so that an entry whose bare name is only part of the
        // battle's map name can be found too; names are compared in both directions.
        const std::string stem = std::filesystem::path(entry.name).stem().string();
        const std::string normalisedStem = varnellobby::NormalizeName(stem);
        // A stem with no letters or digits would be "contained" in every name.
        if (varnellobby::NormalizeName(entry.name).find(wanted) != std::string::npos
            || (!normalisedStem.empty() && wanted.find(normalisedStem) != std::string::npos))
            matches.push_back(entry.name);
    }
    // The matches stand in index order and are not ranked by closeness. They are only logged; no
    // row is selected and no download is started.
    if (matches.empty()) {
        w.AppendLog("map search: no close Marloe matches for " + map);
        return;
    }
    w.AppendLog("map search close matches for " + map + ":");
    for (const std::string& name : matches)
        w.AppendLog("  " + name);
}
