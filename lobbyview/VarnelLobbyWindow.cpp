// VarnelLobbyWindow: construction, Init, Deinit and destruction, and the small
// services the other lobby files share: tabs and focus, the modal box, battle
// lookup, the lobby log, the connection status text and the logged-in guard.
#include "lobbyview/VarnelLobbyWindow.h"

#include "content/MapArchive.h"
#include "core/Core.h"
#include "core/JobSystem.h"
#include "core/TextUtil.h"
#include "desktop/Tavrin.h"
#include "lobby/LobbyFieldText.h"
#include "lobby/LobbyText.h"
#include "lobbyview/VarnelLobbyView.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

using namespace varnellobby;

namespace {

// Passed to PostNotification as the duration in milliseconds, so the refused user name message is
// posted for 6 seconds.
constexpr uint64_t kUserNameRefusalMs = 6000;

} // namespace

VarnelLobbyWindow::VarnelLobbyWindow(int64_t windowId)
    : GLWindow(windowId)
{
    // Set in the constructor, so the times are in place before Init can call client.Connect.
    client.pingInterval = std::chrono::seconds(20);
    client.pongTimeout = std::chrono::seconds(45);
    client.idleTimeout = std::chrono::seconds(75);
    lobby.serverPort = kDefaultLobbyServerPort;
    // The callback captures this window by pointer, so the window must stay at one address for as
    // long as the model may log through it.
    lobby.logLine = [this](const std::string& text) { AppendLog(text); };
}

VarnelLobbyWindow::~VarnelLobbyWindow()
{
    // A virtual call in a destructor resolves to this class's own Deinit. The flag starts as
    // false, so a window that never ran Init goes through the teardown here too.
    Deinit();
}

bool VarnelLobbyWindow::Init()
{
    // Re-arms Deinit: without this reset, a window initialised again after a Deinit would skip its
    // second teardown.
    deinitialised = false;
    GLWindow::Init();

    title = "Ombrix";
    statusBarShown = true;
    width = 860.0;
    height = 560.0;

    // Must come before the copies below and the mirror and login checks further down, which all
    // read the loaded values.
    settings.Load();
    topButtonsText = JoinWithCommas(settings.lobby_top_buttons);
    lobby.serverHost = settings.server_host;
    lobby.serverPort = settings.server_port;
    lobby.ownName = settings.username;
    launch.autoLaunchOnStart = settings.auto_launch_on_start;
    room.localReady = settings.last_ready;
    room.localSpectator = settings.last_spectator;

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
    // A placeholder address counts as no mirror: nothing is fetched from it,
    // and the Downloads and Sync tabs say what to set.
    if (MapMirrorConfigured(settings)) {
        sync.startupIndexRefresh = true;
        RefreshMapIndex();
    } else if (!settings.map_mirror_url.empty()) {
        AppendLog("map index not fetched: " + MirrorSetupHint(settings, true, false));
    }
    // Needs both a user name and a password; with either one empty the window starts disconnected
    // and says nothing.
    if (!settings.username.empty() && !settings.password.empty()) {
        if (!IsPlaceholderAddress(settings.server_host)) {
            // Set before the client starts, so that ConnectionStatusText reports the login
            // handshake as awaited from the moment the connection stands.
            loginPending = true;
            AppendLog("auto connecting as " + settings.username);
            client.Connect(settings.server_host, settings.server_port);
        } else {
            NoteLoginFailure("auto connect skipped: no lobby server set; type one into Lobby or Host, or set "
                             "VARNEL_LOBBY_HOST");
        }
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
        // The future is moved out under the lock but waited for after its release, so whatever
        // needs scanMutex in the meantime can still get it.
        std::lock_guard lock(sync.scanMutex);
        running = std::move(sync.scanResult);
        sync.scanInFlight = false;
        sync.scanFollowUp = false;
    }
    // A future without a scan behind it is not valid, and waiting on it would be undefined. wait
    // is used rather than get, so an exception stored by the scan is not rethrown during teardown.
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
    // The conditions are tested left to right: no job system, one that is not running, or a Submit
    // that returns 0 leads to the clean-up on the calling thread. The job captures nothing, so it
    // does not depend on this window's lifetime.
    if (jobs == nullptr || !jobs->IsRunning() || jobs->Submit([] { RemoveStaleMapStaging(); }, "ombrix map cache cleanup") == 0)
        RemoveStaleMapStaging();
}

void VarnelLobbyWindow::DropRoomRequests()
{
    room.restoreBattleStatus = false;
    room.teamAllyEditPending = false;
    launch.reconnectAuthPending = false;
    launch.reconnectAsSpectator = false;
    launch.reconnectAuthorised = false;
    launch.reconnectAuthDeadline = 0.0;
}

void VarnelLobbyWindow::SetActiveTab(int32_t index)
{
    // Out-of-range values land on the nearest end of the strip: -3 gives the Login tab (0) and 12
    // the Settings tab (7).
    activeTab = std::clamp(index, static_cast<int32_t>(kTabLogin), static_cast<int32_t>(kTabSettings));
}

void VarnelLobbyWindow::SetFocusedField(int32_t field)
{
    // Kept because both address checks compare the old field with the new one. The result of
    // ApplyServerAddressDraft is ignored: focus moves on even when the text does not read.
    const int32_t previous = focusedField;
    // Leaving the Lobby field reads what was typed into it; entering it
    // starts from the stored address.
    if (previous == kFieldServerAddress && field != kFieldServerAddress)
        ApplyServerAddressDraft();
    // Focusing the address field again while it already has focus keeps the text being edited.
    if (field == kFieldServerAddress && previous != kFieldServerAddress)
        serverAddressDraft = ServerAddressText();
    focusedField = field;
    // The tab follows the field: tab labels belong to Settings, while the chat input, the map
    // search and no field at all leave the tab as it is. Each remaining field brings up the Login
    // tab.
    if (field == kFieldTabLabels) {
        activeTab = kTabSettings;
    } else if (field == kFieldChatInput) {
        chat.chatCaret = std::clamp(chat.chatCaret, 0, static_cast<int32_t>(chat.chatInput.size()));
    } else if (field != kFieldNone && field != kFieldMapSearch) {
        activeTab = kTabLogin;
    }
}

// Clears the flags along with the texts, so a clean-up waiting for consent does not survive a
// dismissed box.
void VarnelLobbyWindow::CloseModal()
{
    modal.modalOpen = false;
    modal.modalConfirm = false;
    modal.modalCleanupPending = false;
    modal.modalTitle.clear();
    modal.modalText.clear();
}

void VarnelLobbyWindow::AcceptModal()
{
    // Read first, because CloseModal resets the flag. The box is closed before the clean-up
    // starts, so a box opened by the clean-up would stay open.
    const bool cleanup = modal.modalCleanupPending;
    CloseModal();
    if (cleanup)
        CleanRapidCache();
}

void VarnelLobbyWindow::RefreshBattleListView()
{
    m_battleListDirty = true;
    const int32_t count = static_cast<int32_t>(lobby.battles.size());
    // The row number is kept, not the battle it pointed at. With 3 battles, row 5 becomes 2 and
    // row -1 becomes 0; an empty list gives -1.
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
    // The bounds come from the model's list, not from shownBattles, which may lag behind it until
    // the next flush. The returned pointer refers into lobby.battles, so do not hold it across a
    // change to that list.
    if (selectedBattleRow < 0 || selectedBattleRow >= static_cast<int32_t>(lobby.battles.size()))
        return nullptr;
    return &lobby.battles[static_cast<size_t>(selectedBattleRow)];
}

BattleInfo* VarnelLobbyWindow::CurrentBattle()
{
    // The joined room takes precedence over the selected row. The selection is used when there is
    // no room (a negative id) or when the index no longer finds the room's battle.
    if (room.roomBattleId >= 0) {
        const int32_t index = indexes.FindBattleIndex(room.roomBattleId);
        if (index >= 0)
            return &lobby.battles[static_cast<size_t>(index)];
    }
    return SelectedBattle();
}

bool VarnelLobbyWindow::IsCurrentBattleInGame()
{
    const BattleInfo* battle = CurrentBattle();
    // A battle counts as in game when its founder's name flag is set; without a current battle the
    // answer is false.
    return battle && lobby.LookupNameFlag(battle->founder);
}

bool VarnelLobbyWindow::IsLocalUserInGame() const
{
    const std::string own = OwnName();
    return !own.empty() && lobby.LookupNameFlag(own);
}

void VarnelLobbyWindow::AppendLog(const std::string& text, bool fromServer)
{
    // Every lobby log line passes here, and most carry text from the server
    // or a tool. Both logs and the Log tab get it without the user and
    // password of any address in it (protocol lines arrive already masked),
    // then escaped and shortened.
    const std::string shown = ShownText(WithoutAddressCredentials(text));
    lobby.AppendLobbyLog(shown, fromServer);
    // The text goes in as an argument and not as the format, so percent signs from the server are
    // printed as they are.
    Core::Printf("[Ombrix] %s\n", shown.c_str());
}

std::string VarnelLobbyWindow::ConnectionStatusText() const
{
    // A reconnectAt of 0 means no reconnect is scheduled. Time left is rounded up and never shown
    // below zero: 2.3 seconds reads as 3s, and an overdue timer as 0s.
    if (reconnect.reconnectAt > 0.0 && !lobby.connected) {
        const double left = std::max(0.0, std::ceil(reconnect.reconnectAt - Now()));
        std::string text = "reconnecting in " + std::to_string(static_cast<long long>(left)) + "s";
        if (room.rejoinBattleId >= 0)
            text += " | will rejoin room " + std::to_string(room.rejoinBattleId);
        return text;
    }
    if (!lobby.connected)
        return "disconnected";
    if (lobby.loggedIn) {
        std::string text = "connected | logged in";
        // The order matters: a pending rejoin is named even if a room id is already set, and a
        // rejoin id without the pending flag counts as joining only while there is no room.
        if (room.rejoinPending && room.rejoinBattleId >= 0)
            text += " | restoring room " + std::to_string(room.rejoinBattleId);
        else if (room.roomBattleId >= 0)
            text += " | room " + std::to_string(room.roomBattleId);
        else if (room.rejoinBattleId >= 0)
            text += " | joining room " + std::to_string(room.rejoinBattleId);
        return text;
    }
    return loginPending ? "connected | waiting for login handshake" : "connected | not logged in";
}

bool VarnelLobbyWindow::RequireLoggedIn(const std::string& action)
{
    if (lobby.connected && lobby.loggedIn)
        return true;
    // The status text supplies the reason, for example "join blocked: disconnected".
    ReportRefusal(action + " blocked: " + ConnectionStatusText());
    return false;
}

std::string VarnelLobbyWindow::ServerAddressText() const
{
    return settings.server_host + ":" + std::to_string(settings.server_port);
}

std::string VarnelLobbyWindow::ServerAddressFieldText() const
{
    return focusedField == kFieldServerAddress ? serverAddressDraft : ServerAddressText();
}

bool VarnelLobbyWindow::ApplyServerAddressDraft()
{
    std::string problem;
    const std::optional<ServerAddress> address = ReadServerAddressField(serverAddressDraft, settings.server_port, problem);
    if (!address) {
        NoteLoginFailure("server address not changed: " + problem);
        return false;
    }
    // An unchanged address counts as success but returns before loginNotice is cleared, so merely
    // leaving the field does not wipe an earlier failure message.
    if (address->host == settings.server_host && address->port == settings.server_port)
        return true;
    // Settings and model each hold the address and must change together. Nothing here saves the
    // settings or touches the client, so a running connection goes on as before.
    settings.server_host = address->host;
    settings.server_port = address->port;
    lobby.serverHost = address->host;
    lobby.serverPort = address->port;
    loginNotice.clear();
    return true;
}

void VarnelLobbyWindow::NoteLoginFailure(const std::string& text)
{
    AppendLog(text);
    // Server and system words in it are shown escaped and shortened.
    loginNotice = ShownText(text);
}

void VarnelLobbyWindow::ReportRefusal(const std::string& text)
{
    switch (activeTab) {
    case kTabLogin:
        // NoteLoginFailure logs by itself, hence the return: falling through to the AppendLog at
        // the end would log the text twice.
        NoteLoginFailure(text);
        return;
    case kTabRoom:
        room.roomNotice = ShownText(text);
        break;
    case kTabSync:
    case kTabDownloads:
        SetSyncStatus(text, true);
        break;
    default:
        break;
    }
    AppendLog(text);
}

// Changes the status line only and logs nothing; a caller that wants a log line adds it, as
// ReportRefusal does.
void VarnelLobbyWindow::SetSyncStatus(const std::string& text, bool failed)
{
    // Tools and mirrors put names and output into these texts.
    sync.syncStatusText = ShownText(text);
    sync.syncStatusFailed = failed;
}

void VarnelLobbyWindow::ClearConnectionLists()
{
    lobby.users.clear();
    lobby.battles.clear();
    lobby.roomUsers.clear();
    // The channels themselves stay and lose only their members.
    for (ChannelInfo& channel : lobby.channels)
        channel.users.clear();
    indexes.ClearUserBattles();
    indexes.ClearRoomUserStatus();
    userInfoRequested.clear();
    room.startRects.clear();
    indexes.InvalidateIndexes();
    selectedBattleRow = -1;
    // The flush follows at once, so shownBattles does not keep the ended connection's battles
    // until the next frame.
    RefreshBattleListView();
    FlushBattleListView();
    room.autobalance = false;
    room.teamAllyEditPending = false;
    room.sideChangePending = false;
    launch.launchOnStart = false;
    vote.votePromptOpen = false;
    vote.votePromptExpiry = 0.0;
    room.roomNotice.clear();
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
    // Times compared with Now, such as reconnectAt, must come from this same clock. 1500 ticks
    // give 1.5 seconds.
    const uint64_t ticks = tickSource ? tickSource() : SDL_GetTicks64();
    return static_cast<double>(ticks) / 1000.0;
}

void VarnelLobbyWindow::EraseLastChar(std::string& text)
{
    // pop_back on an empty string is undefined, so a backspace in an empty field has to stop here.
    if (!text.empty())
        text.pop_back();
}

void VarnelLobbyWindow::AppendClipped(std::string& text, const std::string& addition, size_t limit)
{
    // Also protects the subtraction below, which is unsigned and would wrap for a text already
    // over the limit. With 478 of 480 characters used, adding "hello" appends "he".
    if (text.size() >= limit)
        return;
    text.append(addition, 0, limit - text.size());
}

bool VarnelLobbyWindow::AcceptUserNameText(const std::string& addition)
{
    // The whole addition is accepted or refused; nothing is stripped from it. This method only
    // judges the text, and inserting it is left to the caller.
    if (!HoldsBlankOrControl(addition))
        return true;
    const std::string message = "user name refused: it cannot hold a blank or a control character";
    AppendLog(message);
    PostNotification(kNotifyFailure, "User name", message, kUserNameRefusalMs);
    return false;
}

void VarnelLobbyWindow::AppendCharWithin(char character, std::string& text, size_t limit)
{
    // At the limit the character is dropped silently.
    if (text.size() < limit)
        text.push_back(character);
}
