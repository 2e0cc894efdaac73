// VarnelLobbyWindow: actions on downloads and local content: battle sync,
// default engine, map index refresh, map downloads, the package cache
// clean-up and the two boxes that report sync problems.
//
// Placeholder until the content actions land: the map index refresh and the
// two sync boxes work; sync, engine choice, map downloads and the clean-up do
// nothing yet.
#include "lobbyview/VarnelLobbyWindow.h"

using namespace varnellobby;

void VarnelLobbyWindow::SyncSelectedBattle()
{
}

void VarnelLobbyWindow::SelectEngineRow(int32_t)
{
}

void VarnelLobbyWindow::RefreshMapIndex()
{
    std::string message;
    const int result = downloads.QueueMapIndexRefresh(settings, message);
    AppendLog(message);
    syncStatusText = message;
    if (result == 1)
        AppendLog("downloads: fetching Marloe map index");
}

void VarnelLobbyWindow::DownloadSelectedMaps()
{
}

void VarnelLobbyWindow::CleanRapidCache()
{
}

void VarnelLobbyWindow::ShowSyncFailure(const std::string& text)
{
    const std::string shown = text.empty() ? std::string("Unable to sync missing content.") : text;
    modalOpen = true;
    modalConfirm = false;
    modalCleanupPending = false;
    modalTitle = "Sync failed";
    modalText = shown;
    PostNotification(kNotifyFailure, "Sync failed", shown, 8000);
}

void VarnelLobbyWindow::ShowMapNotFound(const std::string& mapName)
{
    std::string text = "Map not found on server, cannot download.";
    if (!mapName.empty())
        text += "\n\nMap: " + mapName;
    text += "\n\nRefresh the map index or check whether the server uses a different map version/name.";
    ShowSyncFailure(text);
}
