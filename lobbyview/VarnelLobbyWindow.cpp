// VarnelLobbyWindow: construction, Init, Deinit and destruction, and the small
// services the other lobby files share: tabs and focus, the modal box, battle
// lookup, the lobby log, the connection status text and the logged-in guard.
#include "lobbyview/VarnelLobbyWindow.h"

#include "content/MapArchive.h"
#include "core/Core.h"
#include "core/JobSystem.h"
#include "desktop/Tavrin.h"
#include "lobby/LobbyText.h"
#include "lobbyview/VarnelLobbyView.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace varnellobby;

namespace {

constexpr uint64_t kUserNameRefusalMs = 6000;

} // namespace

VarnelLobbyWindow::VarnelLobbyWindow(int64_t windowId)
    : GLWindow(windowId)
{
    client.pingInterval = std::chrono::seconds(20);
    client.pongTimeout = std::chrono::seconds(45);
    client.idleTimeout = std::chrono::seconds(75);
    lobby.serverPort = kDefaultLobbyServerPort;
}

VarnelLobbyWindow::~VarnelLobbyWindow()
{
    Deinit();
}

bool VarnelLobbyWindow::Init()
{
    deinitialised = false;
    GLWindow::Init();

    title = "Ombrix";
    statusBarShown = true;
    width = 860.0;
    height = 560.0;

    settings.Load();
    topButtonsText = JoinWithCommas(settings.lobby_top_buttons);
    lobby.serverHost = settings.server_host;
    lobby.serverPort = settings.server_port;
    lobby.ownName = settings.username;
    autoLaunchOnStart = settings.auto_launch_on_start;
    localReady = settings.last_ready;
    localSpectator = settings.last_spectator;

    SetStatusText("Ombrix: connect, login, scan local content, inspect battles, join/launch when synced.");

    // The view is the window's only widget: AddChild replaces a widget under
    // its id, sets the parent and runs its Init; the view covers the whole
    // client area and is neither resizable nor movable.
    view = static_cast<VarnelLobbyView*>(AddChild(kLobbyViewId, std::make_unique<VarnelLobbyView>(this)));
    view->sx1 = 0.0;
    view->sy1 = 0.0;
    view->sx2 = 1.0;
    view->sy2 = 1.0;
    view->resizable = false;
    view->movable = false;

    QueueLocalContentScan();
    RemoveStaleMapUnpacking();
    if (!settings.map_mirror_url.empty())
        RefreshMapIndex();
    if (!settings.username.empty() && !settings.password.empty()) {
        loginPending = true;
        AppendLog("auto connecting as " + settings.username);
        client.Connect(settings.server_host, settings.server_port);
    }
    return true;
}

void VarnelLobbyWindow::Deinit()
{
    if (deinitialised)
        return;
    deinitialised = true;
    client.Disconnect();
    privateMessageSound.Close();
    std::future<LocalContentDatabase> running;
    {
        std::lock_guard lock(scanMutex);
        running = std::move(scanResult);
        scanInFlight = false;
        scanFollowUp = false;
    }
    if (running.valid())
        running.wait();
    view = nullptr;
    GLWindow::Deinit();
}

void VarnelLobbyWindow::RemoveStaleMapUnpacking()
{
    // A run that crashed or was killed while unpacking a map left its staging
    // folder in the map cache; removing it may take a while, so a worker does it.
    JobSystem* jobs = g_core != nullptr ? g_core->jobs : nullptr;
    if (jobs == nullptr || !jobs->IsRunning() || jobs->Submit([] { RemoveStaleMapStaging(); }, "ombrix map cache cleanup") == 0)
        RemoveStaleMapStaging();
}

void VarnelLobbyWindow::DropRoomRequests()
{
    restoreBattleStatus = false;
    teamAllyEditPending = false;
    reconnectAuthPending = false;
    reconnectAsSpectator = false;
    reconnectAuthorised = false;
    reconnectAuthDeadline = 0.0;
}

void VarnelLobbyWindow::SetActiveTab(int32_t index)
{
    activeTab = std::clamp(index, static_cast<int32_t>(kTabLogin), static_cast<int32_t>(kTabSettings));
}

void VarnelLobbyWindow::SetFocusedField(int32_t field)
{
    focusedField = field;
    if (field == kFieldTabLabels) {
        activeTab = kTabSettings;
    } else if (field == kFieldChatInput) {
        chatCaret = std::clamp(chatCaret, 0, static_cast<int32_t>(chatInput.size()));
    } else if (field != kFieldNone && field != kFieldMapSearch) {
        activeTab = kTabLogin;
    }
}

void VarnelLobbyWindow::CloseModal()
{
    modalOpen = false;
    modalConfirm = false;
    modalCleanupPending = false;
    modalTitle.clear();
    modalText.clear();
}

void VarnelLobbyWindow::AcceptModal()
{
    const bool cleanup = modalCleanupPending;
    CloseModal();
    if (cleanup)
        CleanRapidCache();
}

void VarnelLobbyWindow::RefreshBattleListView()
{
    m_battleListDirty = true;
    const int32_t count = static_cast<int32_t>(lobby.battles.size());
    selectedBattleRow = count == 0 ? -1 : std::clamp(selectedBattleRow, 0, count - 1);
}

void VarnelLobbyWindow::FlushBattleListView()
{
    if (!m_battleListDirty)
        return;
    m_battleListDirty = false;
    shownBattles = lobby.battles;
}

BattleInfo* VarnelLobbyWindow::SelectedBattle()
{
    if (selectedBattleRow < 0 || selectedBattleRow >= static_cast<int32_t>(lobby.battles.size()))
        return nullptr;
    return &lobby.battles[static_cast<size_t>(selectedBattleRow)];
}

BattleInfo* VarnelLobbyWindow::CurrentBattle()
{
    if (roomBattleId >= 0) {
        const int32_t index = FindBattleIndex(roomBattleId);
        if (index >= 0)
            return &lobby.battles[static_cast<size_t>(index)];
    }
    return SelectedBattle();
}

bool VarnelLobbyWindow::IsCurrentBattleInGame()
{
    const BattleInfo* battle = CurrentBattle();
    return battle && lobby.LookupNameFlag(battle->founder);
}

bool VarnelLobbyWindow::IsLocalUserInGame() const
{
    const std::string own = OwnName();
    return !own.empty() && lobby.LookupNameFlag(own);
}

void VarnelLobbyWindow::AppendLog(const std::string& text, bool fromServer)
{
    // Both logs and the Log tab get the line without the user and password
    // of any address in it; protocol lines arrive here already masked.
    const std::string shown = WithoutAddressCredentials(text);
    lobby.AppendLobbyLog(shown, fromServer);
    Core::Printf("[Ombrix] %s\n", shown.c_str());
}

std::string VarnelLobbyWindow::ConnectionStatusText() const
{
    if (reconnectAt > 0.0 && !lobby.connected) {
        const double left = std::max(0.0, std::ceil(reconnectAt - Now()));
        std::string text = "reconnecting in " + std::to_string(static_cast<long long>(left)) + "s";
        if (rejoinBattleId >= 0)
            text += " | will rejoin room " + std::to_string(rejoinBattleId);
        return text;
    }
    if (!lobby.connected)
        return "disconnected";
    if (lobby.loggedIn) {
        std::string text = "connected | logged in";
        if (rejoinPending && rejoinBattleId >= 0)
            text += " | restoring room " + std::to_string(rejoinBattleId);
        else if (roomBattleId >= 0)
            text += " | room " + std::to_string(roomBattleId);
        else if (rejoinBattleId >= 0)
            text += " | joining room " + std::to_string(rejoinBattleId);
        return text;
    }
    return loginPending ? "connected | waiting for login handshake" : "connected | not logged in";
}

bool VarnelLobbyWindow::RequireLoggedIn(const std::string& action)
{
    if (lobby.connected && lobby.loggedIn)
        return true;
    AppendLog(action + " blocked: " + ConnectionStatusText());
    return false;
}

std::string VarnelLobbyWindow::ServerAddressText() const
{
    return settings.server_host + ":" + std::to_string(settings.server_port);
}

std::string VarnelLobbyWindow::OwnName() const
{
    return lobby.ownName.empty() ? settings.username : lobby.ownName;
}

void VarnelLobbyWindow::PostNotification(int32_t kind, const std::string& title, const std::string& text,
    uint64_t durationMs)
{
    if (g_core && g_core->shell)
        g_core->shell->AddNotification(kind, title, text, durationMs);
}

double VarnelLobbyWindow::Now() const
{
    const uint64_t ticks = tickSource ? tickSource() : SDL_GetTicks64();
    return static_cast<double>(ticks) / 1000.0;
}

void VarnelLobbyWindow::EraseLastChar(std::string& text)
{
    if (!text.empty())
        text.pop_back();
}

void VarnelLobbyWindow::AppendClipped(std::string& text, const std::string& addition, size_t limit)
{
    if (text.size() >= limit)
        return;
    text.append(addition, 0, limit - text.size());
}

bool VarnelLobbyWindow::AcceptUserNameText(const std::string& addition)
{
    if (!HoldsBlankOrControl(addition))
        return true;
    const std::string message = "user name refused: it cannot hold a blank or a control character";
    AppendLog(message);
    PostNotification(kNotifyFailure, "User name", message, kUserNameRefusalMs);
    return false;
}

void VarnelLobbyWindow::AppendCharWithin(char character, std::string& text, size_t limit)
{
    if (text.size() < limit)
        text.push_back(character);
}
