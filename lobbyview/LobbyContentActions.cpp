// VarnelLobbyWindow: actions on downloads and local content: battle sync, the
// default engine, the map index and map downloads, the package-cache clean-up
// and the two boxes that report sync problems.
#include "lobbyview/VarnelLobbyWindow.h"

#include "content/BattleSync.h"
#include "content/EngineInstallations.h"
#include "content/EngineLaunch.h"
#include "core/TextUtil.h"

using namespace varnellobby;

namespace {

// Carries out the user's content requests by handing work to sync.downloads or the cache cleaner
// and reporting the outcome in the log, the sync status and, for some, a modal box. The queue
// calls share one convention: they return a result code and fill a message, where 1 starts the
// progress values and 3 is shown as a failure. Progress, selected rows and scanned content live in
// sync, while the box lives in the single modal state, so a new box replaces the one before it.
constexpr uint64_t kSyncFailureMs = 8000;

} // namespace

// The active tab decides which battle is meant when both a current and a selected one exist: tab 4
// prefers the current battle, other tabs prefer the selected one. Each falls back to the other
// before the request is refused.
void VarnelLobbyWindow::SyncSelectedBattle()
{
    // Runs before a battle is picked, because the engineLocal, gameLocal and mapLocal flags read
    // below must reflect the latest scanned content.
    ReevaluateBattles();
    BattleInfo* battle = nullptr;
    if (activeTab == 4) {
        battle = CurrentBattle();
        if (battle == nullptr)
            battle = SelectedBattle();
    } else {
        battle = SelectedBattle();
        if (battle == nullptr) {
            battle = CurrentBattle();
            if (battle != nullptr && battle->id == room.roomBattleId)
                AppendLog("sync using current room battle; select a battle row to sync a battle-list item");
        }
    }
    if (battle == nullptr) {
        ReportRefusal("sync blocked: no current or selected battle");
        return;
    }

    std::string message;
    // A battle that names no engine version has no engine to fetch first, so it takes the full
    // path together with battles whose engine is local.
    if (battle->engineLocal || battle->engineVersion.empty()) {
        const int result = sync.downloads.QueueMissingContent(*battle, settings, message);
        AppendLog(message);
        SetSyncStatus(message, result == 3);
        if (result == 1) {
            // A part that is already local gets -1 and a part still to come starts at 0: with only
            // the map missing the three values become -1, -1 and 0.
            sync.engineProgress = battle->engineLocal ? -1 : 0;
            sync.gameProgress = battle->gameLocal ? -1 : 0;
            sync.mapProgress = battle->mapLocal ? -1 : 0;
            AppendLog("sync progress will appear here; content will rescan automatically when complete");
        } else if (result == 4) {
            sync.engineProgress = battle->engineLocal ? -1 : 100;
            sync.gameProgress = battle->gameLocal ? -1 : 100;
            sync.mapProgress = battle->mapLocal ? -1 : 0;
            AppendLog("sync complete: required content already appears local");
        } else if (result == 3) {
            sync.engineProgress = sync.gameProgress = sync.mapProgress = -1;
            AppendLog("sync did not start because the previous sync failed or is still being reported");
        }
    } else {
        // The engine first, alone: the game and map checks need its content library.
        BattleInfo engineOnly = *battle;
        // Marking map and game as local on the copy leaves the engine as the one missing item to
        // queue. The entry in the battle list keeps its real flags.
        engineOnly.mapLocal = true;
        engineOnly.gameLocal = true;
        engineOnly.missing = { "engine: " + battle->engineVersion };
        const int result = sync.downloads.QueueMissingContent(engineOnly, settings, message);
        AppendLog("Engine Needed first");
        AppendLog(message);
        SetSyncStatus(result == 3 ? message : std::string("Engine Needed first"), result == 3);
        sync.engineProgress = 0;
        sync.gameProgress = -1;
        sync.mapProgress = -1;
        if (result == 1)
            AppendLog("engine sync queued for " + battle->engineVersion
                + "; press Re-Sync again after engine install is verified");
    }
    // Uses the list entry and not the engine-only copy, so a missing game or map is still
    // described after an engine-first sync.
    for (const std::string& line : DescribeMissingContentCommands(*battle))
        AppendLog(line);
}

void VarnelLobbyWindow::SelectEngineRow(int32_t row)
{
    // The row refers to the engines of the latest scan. The negative test comes before the cast,
    // which would turn -1 into a huge index.
    if (row < 0 || static_cast<size_t>(row) >= sync.content.engines.size()) {
        AppendLog("engine selection blocked: invalid engine row");
        return;
    }
    settings.engine_executable = sync.content.engines[static_cast<size_t>(row)].executable.string();
    settings.Save();
    AppendLog("default engine executable set to " + settings.engine_executable);
}

void VarnelLobbyWindow::RefreshMapIndex()
{
    std::string message;
    const int result = sync.downloads.QueueMapIndexRefresh(settings, message);
    AppendLog(message);
    SetSyncStatus(message, result == 3);
    if (result == 1)
        AppendLog("downloads: fetching Marloe map index");
}

void VarnelLobbyWindow::DownloadSelectedMaps()
{
    // One local copy serves both lookups below, so all rows are resolved against the same list.
    const std::vector<MapIndexEntry> index = sync.downloads.GetMapIndex();
    std::vector<std::string> names;
    // Rows beyond the index are skipped without a message: with 3 entries, the rows 1 and 7 give
    // one name.
    for (int32_t row : sync.selectedMapRows) {
        if (row >= 0 && static_cast<size_t>(row) < index.size())
            names.push_back(index[static_cast<size_t>(row)].name);
    }
    // The single selected row counts only when the multiple selection gave no usable name.
    if (names.empty() && sync.mapSelectedRow >= 0 && static_cast<size_t>(sync.mapSelectedRow) < index.size())
        names.push_back(index[static_cast<size_t>(sync.mapSelectedRow)].name);
    if (names.empty()) {
        ReportRefusal("map download blocked: select a map in Downloads first");
        return;
    }
    std::string message;
    const int result = sync.downloads.QueueMapDownloads(settings, names, message);
    AppendLog(message);
    SetSyncStatus(message, result == 3);
    if (result == 1)
        sync.mapProgress = 0;
}

void VarnelLobbyWindow::CleanRapidCache()
{
    const PackageCacheCleanup result = CleanPackageCache(DefaultEngineDataDir());
    const std::string total = std::to_string(result.removed);
    AppendLog("rapid/pool/cache cleanup removed " + total + " filesystem entries");
    // Shown after failures too, with a different title. Clearing the confirm and cleanup flags
    // makes this a plain report and not a question left over from an earlier box.
    modal.modalOpen = true;
    modal.modalConfirm = false;
    modal.modalCleanupPending = false;
    modal.modalTitle = result.failed ? "Cleanup completed with errors" : "Cleanup complete";
    modal.modalText = result.report;
    SetSyncStatus("rapid/pool/cache cleanup removed " + total + " entries", result.failed);
    // Queued after the removal so that the content list catches up with what is gone. If a scan is
    // already running, the request is noted as a follow-up to it.
    QueueLocalContentScan();
}

// Shows the same text in the modal box and in a notification. An empty text is replaced first, so
// neither appears without a reason.
void VarnelLobbyWindow::ShowSyncFailure(const std::string& text)
{
    const std::string shown = text.empty() ? std::string("Unable to sync missing content.") : text;
    modal.modalOpen = true;
    modal.modalConfirm = false;
    modal.modalCleanupPending = false;
    modal.modalTitle = "Sync failed";
    modal.modalText = shown;
    PostNotification(kNotifyFailure, "Sync failed", shown, kSyncFailureMs);
}

void VarnelLobbyWindow::ShowMapNotFound(const std::string& mapName)
{
    std::string text = "Map not found on server, cannot download.";
    // Without a name the "Map:" paragraph is left out and the general advice still follows.
    if (!mapName.empty())
        text += "\n\nMap: " + ShownText(mapName);
    text += "\n\nRefresh the map index or check whether the server uses a different map version/name.";
    ShowSyncFailure(text);
}
