// VarnelLobbyWindow: the frame pump. Everything other threads produce (the
// content scan, the engine process, download events, the server connection's
// events) reaches the lobby state here, once per frame on the main thread,
// before the window and its view are drawn. Also the reaction to a lost
// connection and the automatic reconnect with its back-off. Protocol lines
// reach the log only masked (MaskSentLine, MaskReceivedLine).
#include "lobbyview/VarnelLobbyWindow.h"

#include "content/ContentNames.h"
#include "core/TextUtil.h"
#include "lobby/LobbyProtocol.h"
#include "lobby/LobbyText.h"
#include "lobbyview/VarnelLobbyView.h"

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

using namespace varnellobby;

namespace {

// Draw calls PumpFrame, which applies finished work first and judges timers afterwards. Results
// shared with other threads are taken under their mutex and processed after it is released.
// Connection events that exceed the frame's time budget stay in pendingConnectionEvents, and the
// watchdog and reconnect timer hold back until that queue is empty. A lost connection passes
// through OnDisconnected, which sets reconnectAt; RunReconnectTimer later connects, or lengthens
// the delay when an attempt came to nothing.
constexpr double kFirstReconnectDelay = 2.0;
// Caps the doubling, in seconds: 2, 4, 8, 16, then 30 instead of 32.
constexpr double kLongestReconnectDelay = 30.0;

// The search may match only at position 0, so this is a prefix test that never scans the rest of
// the text.
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// "could not connect to HOST:PORT: REASON" from the client's error text: the
// resolver's or the system's own words.
std::string ConnectFailureText(const std::string& address, const std::string& error)
{
    // Both prefixes must match the client's error texts exactly, or the text passes through whole.
    // For example, "connect failed: Connection refused" for host:8200 becomes "could not connect
    // to host:8200: Connection refused".
    const std::string resolver = "getaddrinfo failed: ";
    const std::string connect = "connect failed: ";
    std::string reason = error;
    if (StartsWith(error, resolver.c_str()))
        reason = "name not resolved: " + error.substr(resolver.size());
    else if (StartsWith(error, connect.c_str()))
        reason = error.substr(connect.size());
    return "could not connect to " + address + ": " + reason;
}

} // namespace

void VarnelLobbyWindow::Draw(double offsetX, double offsetY)
{
    PumpFrame();
    GLWindow::Draw(offsetX, offsetY);
}

// The scan comes first so that battles re-evaluated for download events are judged against the new
// content. The status text and battle list come last, so they show what the earlier steps changed.
void VarnelLobbyWindow::PumpFrame()
{
    TakeOverContentScan();
    ReapEngineProcess();
    ApplyDownloadEvents();
    ApplyConnectionEvents();
    // The watchdog and the reconnect judge the connection by the events
    // applied so far; while some still wait, the client is ahead of them.
    const bool eventsWaiting = !pendingConnectionEvents.empty();
    // Catches a closed socket for which no event is waiting; without it the lobby would go on
    // believing it is connected.
    if (!eventsWaiting && lobby.connected && !client.connected.load())
        OnDisconnected("socket watchdog noticed closed connection");
    ContinueWaitingMapDownload();
    if (!eventsWaiting)
        RunReconnectTimer();

    // Deadlines are judged after the connection events, so a server line applied in this frame can
    // still settle a wait that is just due.
    const double now = Now();
    if (launch.reconnectAuthPending && launch.reconnectAuthDeadline <= now) {
        // With both the pending and the authorised flag down, the next LaunchBattle for a running
        // battle asks for authorization again.
        launch.reconnectAuthPending = false;
        launch.reconnectAsSpectator = false;
        launch.reconnectAuthorised = false;
        AppendLog("reconnect launch cancelled: no KOVAS authorization response received");
    }
    // An expiry of 0 means the prompt has no time limit.
    if (vote.votePromptOpen && vote.votePromptExpiry > 0.0 && vote.votePromptExpiry <= now) {
        vote.votePromptOpen = false;
        vote.votePromptExpiry = 0.0;
    }
    if (vote.voteHoldOffUntil > 0.0 && vote.voteHoldOffUntil <= now)
        vote.voteHoldOffUntil = 0.0;
    UpdateStatusText();
    FlushBattleListView();
}

// Polls with a zero wait, so a running scan never stalls the frame.
void VarnelLobbyWindow::TakeOverContentScan()
{
    std::future<LocalContentDatabase> finished;
    {
        std::lock_guard lock(sync.scanMutex);
        // valid() must be tested first, because waiting on a future without a shared state is
        // undefined.
        if (!sync.scanResult.valid()
            || sync.scanResult.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        // Moving the future out lets get() and the re-evaluation below run without holding
        // scanMutex.
        finished = std::move(sync.scanResult);
        sync.scanInFlight = false;
    }
    try {
        // get() rethrows whatever exception the scan ended with, before anything is assigned.
        sync.content = finished.get();
        // The cached factions came from the replaced database, so they are dropped with it.
        sync.factionCacheGame.clear();
        sync.factionCacheNames.clear();
        sync.factionCacheValid = false;
        ReevaluateBattles();
        // Newly installed games may hold side pictures, and a map whose
        // preview failed may have been replaced: both are looked up again.
        if (view != nullptr) {
            view->ClearFactionIcons();
            view->mapPreview.ForgetFailedPreview();
        }
        AppendLog("local scan: engines=" + std::to_string(sync.content.engines.size())
            + " maps=" + std::to_string(sync.content.maps.size()) + " games="
            + std::to_string(sync.content.games.size()));
    } catch (const std::exception& error) {
        // The previous database stays.
        AppendLog(std::string("local scan failed: ") + error.what());
    }
    // Reached after a failed scan too, so a requested follow-up is not lost. The flag is read and
    // cleared under one lock, and the new scan is queued once that lock is released.
    bool followUp = false;
    {
        std::lock_guard lock(sync.scanMutex);
        followUp = sync.scanFollowUp;
        sync.scanFollowUp = false;
    }
    if (followUp) {
        AppendLog("local scan follow-up queued");
        QueueLocalContentScan();
    }
}

void VarnelLobbyWindow::ReapEngineProcess()
{
    // This guard is more than a shortcut: waitpid with 0 or -1 waits for other children and could
    // swallow the exit status of one that is not the engine.
    if (launch.enginePid <= 0)
        return;
    int status = 0;
    const pid_t result = waitpid(launch.enginePid, &status, WNOHANG);
    if (result == 0)
        return;
    // An interrupted call is simply repeated next frame. Any other error gives up the pid, since
    // LaunchBattle refuses to start an engine while enginePid is positive.
    if (result < 0) {
        if (errno == EINTR)
            return;
        AppendLog("engine process tracking ended: waitpid failed for pid " + std::to_string(launch.enginePid));
        launch.enginePid = -1;
        return;
    }
    std::string text = "engine process " + std::to_string(launch.enginePid) + " exited";
    if (WIFEXITED(status))
        text += " code " + std::to_string(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        text += " signal " + std::to_string(WTERMSIG(status));
    AppendLog(text);
    launch.enginePid = -1;
    // Only an observed exit gets here, not a failed waitpid. The spectator choice is passed on
    // unchanged.
    if (settings.unready_on_game_end && room.roomBattleId >= 0 && room.localReady) {
        AppendLog("game ended; setting local state to unready");
        SetLocalBattleStatus(false, room.localSpectator);
    }
}

void VarnelLobbyWindow::ApplyDownloadEvents()
{
    std::deque<DownloadEvent> taken;
    {
        // Swapping the whole queue out keeps the lock short, so download threads need not wait for
        // the processing below.
        std::lock_guard lock(sync.downloads.mutex);
        taken.swap(sync.downloads.events);
    }
    struct Kind {
        const char* prefix;
        int32_t* progress;
    };
    const Kind kinds[] { { "engine download ", &sync.engineProgress }, { "game download ", &sync.gameProgress },
        { "map download ", &sync.mapProgress } };
    for (const DownloadEvent& event : taken) {
        // Tools and mirrors put names and output into these texts.
        const std::string shown = ShownText(event.text);
        AppendLog(shown);
        SetSyncStatus(event.text, event.kind == 3);
        bool mentioned[3] { false, false, false };
        for (size_t k = 0; k < 3; ++k) {
            mentioned[k] = event.text.find(kinds[k].prefix) != std::string::npos;
            const int percent = ParsePercentSuffix(event.text, kinds[k].prefix);
            // A negative percentage means the text carried none. The progress then keeps its
            // value, say 40, and only a negative one is lifted to 0.
            if (percent >= 0)
                *kinds[k].progress = percent;
            else if (mentioned[k])
                *kinds[k].progress = std::max(*kinds[k].progress, 0);
        }
        if (event.kind == 4) {
            for (size_t k = 0; k < 3; ++k) {
                if (mentioned[k])
                    *kinds[k].progress = 100;
            }
            // Rows of the old index name other maps in the new one.
            if (StartsWith(event.text, "map mirror refresh complete")) {
                sync.selectedMapRows.clear();
                sync.mapSelectedRow = -1;
                sync.mapAnchorRow = -1;
            }
            if (StartsWith(event.text, "map mirror refresh complete") && sync.mapDownloadAfterRefresh) {
                // The wait is cleared before the lookup, so whatever the outcome,
                // ContinueWaitingMapDownload does not start another refresh for this name.
                const std::string name = sync.pendingMapName;
                sync.pendingMapName.clear();
                sync.mapDownloadAfterRefresh = false;
                if (!name.empty()) {
                    const std::vector<MapIndexEntry> index = sync.downloads.GetMapIndex();
                    // An empty index and a missing match both give -1; they are told apart below
                    // only for the log text.
                    const int row = index.empty() ? -1 : FindEntryIndexByName(name, index);
                    if (index.empty()) {
                        AppendLog("map download blocked: Marloe index is still empty after refresh");
                        ShowMapNotFound(name);
                        sync.mapProgress = 0;
                    } else if (row >= 0) {
                        const MapIndexEntry& entry = index[static_cast<size_t>(row)];
                        AppendLog("map download matched: " + name + " -> " + entry.name);
                        sync.mapSelectedRow = row;
                        sync.mapAnchorRow = row;
                        sync.selectedMapRows = { row };
                        std::string message;
                        const int result = sync.downloads.QueueMapDownload(settings, entry.name, message);
                        AppendLog(message);
                        // Result 3 is shown as a failure and result 1 restarts the progress at 0;
                        // other results leave the progress alone.
                        SetSyncStatus(message, result == 3);
                        if (result == 1)
                            sync.mapProgress = 0;
                    } else {
                        AppendLog("map download blocked: Marloe index has no close match for " + name);
                        ShowMapNotFound(name);
                        sync.mapProgress = 0;
                    }
                }
            }
        } else if (event.kind == 3) {
            for (size_t k = 0; k < 3; ++k) {
                if (mentioned[k])
                    *kinds[k].progress = 0;
            }
            const bool refresh = StartsWith(event.text, "map mirror refresh failed");
            if (refresh) {
                // A failed refresh must end the wait; otherwise ContinueWaitingMapDownload would
                // start a new one whenever the state is back at 0 with an empty index, and fail
                // again and again.
                sync.mapDownloadAfterRefresh = false;
                sync.pendingMapName.clear();
            }
            // The refresh that Init started is nobody's action: its failure
            // stays in the tabs' status lines instead of a box over the first
            // screen.
            if (!(refresh && sync.startupIndexRefresh))
                ShowSyncFailure(shown);
        }
        // Has to follow the failure branch, which still reads the flag. Events of kind 1 leave it
        // set; any other kind clears it, so a later refresh that fails does show its box.
        if (event.kind != 1 && StartsWith(event.text, "map mirror refresh"))
            sync.startupIndexRefresh = false;
        ReevaluateBattles();
        if (event.rescan)
            QueueLocalContentScan();
    }
}

void VarnelLobbyWindow::ApplyConnectionEvents()
{
    // New events are fetched only when the previous batch is used up, which keeps them in their
    // order of arrival.
    if (pendingConnectionEvents.empty())
        pendingConnectionEvents = client.TakeEvents();
    const auto now = [this] { return budgetClock ? budgetClock() : std::chrono::steady_clock::now(); };
    const auto start = now();
    while (!pendingConnectionEvents.empty()) {
        // The event leaves the queue before its handler runs, so a handler that touches the queue
        // cannot invalidate it.
        const LobbyEvent event = std::move(pendingConnectionEvents.front());
        pendingConnectionEvents.pop_front();
        switch (event.kind) {
        case LobbyEventConnected:
            lobby.connected = true;
            handshakeReceived = false;
            // A new connection asks every user's details again, and may
            // reach each bound on what it makes the lobby keep once more.
            userInfoRequested.clear();
            lobby.ResetBoundReports();
            AppendLog("CONNECTED " + event.text, true);
            break;
        case LobbyEventDisconnected:
            OnDisconnected(event.text);
            break;
        case LobbyEventLineReceived:
            // Logged before it is handled, so the line stands above the log entries it causes. The
            // handler gets the unmasked text.
            AppendLog(MaskReceivedLine(event.text), true);
            HandleServerMessage(event.text);
            break;
        case LobbyEventLineSent:
            AppendLog(MaskSentLine(event.text, settings.username, settings.registration_email));
            break;
        default:
            AppendLog("ERROR " + event.text, true);
            // A connection that never came up: the Login tab says why.
            if (!lobby.connected)
                loginNotice = ShownText(ConnectFailureText(client.Address(), event.text));
            break;
        }
        // Tested after each event, so at least one is applied per frame even with a budget of
        // zero. With a budget of 5 ms and events of 2 ms, the loop stops after the third, at 6 ms.
        if (now() - start >= connectionEventBudget)
            break;
    }
}

void VarnelLobbyWindow::OnDisconnected(const std::string& reason)
{
    const bool haveCredentials = !settings.username.empty() && !settings.password.empty();
    // Must be read before loggedIn is cleared below, since it decides whether a reconnect is due
    // and which delay it gets.
    const bool wasLoggedIn = lobby.loggedIn;
    // A reconnect chain that has not logged in again goes on after a
    // connection that closed before the login was accepted.
    const bool chainGoesOn = reconnect.autoReconnectActive && settings.server_host == reconnect.autoReconnectHost
        && settings.server_port == reconnect.autoReconnectPort;
    const bool reconnectDue = haveCredentials && (wasLoggedIn || chainGoesOn);
    // Outside a room, an earlier rejoin target stays as it is, so it survives several failed
    // connections in a row.
    if (room.roomBattleId >= 0) {
        room.rejoinBattleId = room.roomBattleId;
        room.rejoinPending = true;
    }
    lobby.connected = false;
    lobby.loggedIn = false;
    handshakeReceived = false;
    DropRoomRequests();
    AppendLog("DISCONNECTED " + reason, true);
    if (room.rejoinPending && room.rejoinBattleId >= 0)
        AppendLog("room state is stale; will rejoin room " + std::to_string(room.rejoinBattleId) + " after relogin");
    // An attempt already scheduled keeps its time, so a second report of the same loss neither
    // postpones it nor doubles the delay.
    if (reconnectDue && reconnect.reconnectAt <= 0.0) {
        if (chainGoesOn && !wasLoggedIn) {
            // The chain got a connection but no login, so it backs off: 2 seconds become 4. A loss
            // after a login takes the other branch and starts at 2 again.
            reconnect.reconnectDelay = std::min(reconnect.reconnectDelay * 2.0, kLongestReconnectDelay);
        } else {
            reconnect.reconnectDelay = kFirstReconnectDelay;
            reconnect.autoReconnectActive = true;
            reconnect.autoReconnectHost = settings.server_host;
            reconnect.autoReconnectPort = settings.server_port;
        }
        // Without this, RunReconnectTimer would take the unconnected state for a logout and end
        // the chain.
        loginPending = true;
        reconnect.reconnectAt = Now() + reconnect.reconnectDelay;
    }
}

void VarnelLobbyWindow::ContinueWaitingMapDownload()
{
    if (!sync.mapDownloadAfterRefresh)
        return;
    // Without a mirror no refresh can start; asking every frame would only
    // repeat the refusal.
    if (!MapMirrorConfigured(settings)) {
        sync.mapDownloadAfterRefresh = false;
        sync.pendingMapName.clear();
        return;
    }
    int32_t state = 0;
    bool indexEmpty = true;
    {
        // State and index are read together under the lock, which is released before
        // RefreshMapIndex is called.
        std::lock_guard lock(sync.downloads.mutex);
        state = sync.downloads.state;
        indexEmpty = sync.downloads.mapIndex.empty();
    }
    // With a non-zero state or a filled index nothing is started here; the wait then ends in
    // ApplyDownloadEvents.
    if (indexEmpty && state == 0) {
        AppendLog("map download pending: refreshing the Marloe index");
        RefreshMapIndex();
    }
}

void VarnelLobbyWindow::RunReconnectTimer()
{
    const double now = Now();
    if (reconnect.autoReconnectActive) {
        const bool sameServer
            = settings.server_host == reconnect.autoReconnectHost
            && settings.server_port == reconnect.autoReconnectPort;
        if (!sameServer || (!lobby.connected && !loginPending)) {
            // Another server was chosen, or the user logged out: the chain ends.
            reconnect.autoReconnectActive = false;
            reconnect.reconnectDelay = kFirstReconnectDelay;
        } else if (reconnect.reconnectAt <= 0.0 && !lobby.connected && !client.running.load()) {
            // The last attempt ended without a connection: try again later.
            reconnect.reconnectDelay = std::min(reconnect.reconnectDelay * 2.0, kLongestReconnectDelay);
            // reconnectAt was 0 because an attempt had been started; setting it again keeps this
            // branch from doubling the delay on every frame. After a 16 second delay, the next
            // attempt comes 30 seconds from now.
            reconnect.reconnectAt = now + reconnect.reconnectDelay;
            AppendLog("auto reconnect failed; retrying in "
                + std::to_string(static_cast<int>(reconnect.reconnectDelay)) + "s");
        }
    }
    if (reconnect.reconnectAt > 0.0 && reconnect.reconnectAt <= now && !lobby.connected) {
        loginPending = true;
        // Zero marks the attempt as started. Left as it was, the due time would trigger another
        // Connect on every frame until the connection is up.
        reconnect.reconnectAt = 0.0;
        handshakeReceived = false;
        if (room.rejoinBattleId >= 0)
            AppendLog("auto reconnecting to rejoin battle " + std::to_string(room.rejoinBattleId));
        else
            AppendLog("auto reconnecting to lobby server");
        client.Connect(settings.server_host, settings.server_port);
    }
}

void VarnelLobbyWindow::UpdateStatusText()
{
    const double now = Now();
    // Limits rebuilding the text to about twice a second, so the counts shown may lag slightly:
    // after an update at 10.0 the next one comes on the first frame past 10.5.
    if (now - lastStatusTextTime <= 0.5)
        return;
    lastStatusTextTime = now;
    SetStatusText(ConnectionStatusText() + " | battles " + std::to_string(lobby.battles.size()) + " | engines "
        + std::to_string(sync.content.engines.size()) + " maps " + std::to_string(sync.content.maps.size()) + " games "
        + std::to_string(sync.content.games.size()));
}
