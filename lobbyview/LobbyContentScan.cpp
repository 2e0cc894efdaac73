// VarnelLobbyWindow: the local content scan on a thread of its own, the
// coalescing of scan requests, and the re-evaluation of every battle against
// the scanned content.
#include "lobbyview/VarnelLobbyWindow.h"

#include "content/BattleContent.h"
#include "content/EngineInstallations.h"
#include "content/LocalContentScan.h"

using namespace varnellobby;

void VarnelLobbyWindow::QueueLocalContentScan()
{
    std::lock_guard lock(sync.scanMutex);
    if (sync.scanInFlight) {
        sync.scanFollowUp = true;
        AppendLog("local scan already queued");
        return;
    }
    sync.scanInFlight = true;
    sync.scanFollowUp = false;
    AppendLog("local scan queued");
    sync.scanResult = std::async(std::launch::async, &VarnelLobbyWindow::ScanLocalContentTask, settings);
}

LocalContentDatabase VarnelLobbyWindow::ScanLocalContentTask(Settings settingsCopy)
{
    std::vector<std::filesystem::path> roots = DefaultContentRoots();
    roots.insert(roots.end(), settingsCopy.content_paths.begin(), settingsCopy.content_paths.end());
    // Known hashes live beside the lobby's other files (the state folder
    // unless the user chose a working folder).
    const std::filesystem::path cacheFile = settingsCopy.working_directory.empty()
        ? std::filesystem::path()
        : settingsCopy.working_directory / kContentHashCacheFileName;
    return ScanContentRootsWithKnownHashes(roots, cacheFile);
}

void VarnelLobbyWindow::ReevaluateBattles()
{
    for (BattleInfo& battle : lobby.battles)
        battle = EvaluateBattleContent(std::move(battle), sync.content);
    RefreshBattleListView();
}
