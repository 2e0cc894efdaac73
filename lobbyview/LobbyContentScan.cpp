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
    std::lock_guard lock(scanMutex);
    if (scanInFlight) {
        scanFollowUp = true;
        AppendLog("local scan already queued");
        return;
    }
    scanInFlight = true;
    scanFollowUp = false;
    AppendLog("local scan queued");
    scanResult = std::async(std::launch::async, &VarnelLobbyWindow::ScanLocalContentTask, settings);
}

LocalContentDatabase VarnelLobbyWindow::ScanLocalContentTask(Settings settingsCopy)
{
    std::vector<std::filesystem::path> roots = DefaultContentRoots();
    roots.insert(roots.end(), settingsCopy.content_paths.begin(), settingsCopy.content_paths.end());
    return ScanContentRoots(roots);
}

void VarnelLobbyWindow::ReevaluateBattles()
{
    for (BattleInfo& battle : lobby.battles)
        battle = EvaluateBattleContent(std::move(battle), content);
    RefreshBattleListView();
}
