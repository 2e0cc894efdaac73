// VarnelLobbyWindow: the lobby's controller, window 1 of the desktop. It owns
// every piece of lobby state for the whole run and its one widget, the lobby
// view. The state that one concern changes sits in that concern's record
// (LobbyWindowRecords.h): the room, the chat input, the modal box, the
// reconnect chain, content and downloads, the launch and the vote prompt; the
// dispatcher's indexes are a record whose fields change only through its
// operations (LobbyIndexes.h). What belongs to the window as a whole
// (settings, server connection, state model, tabs and focus, the seams) stays
// loose. Relies on the lobby library (records, protocol, client, settings), the
// content library (scan, evaluation, download manager) and the desktop shell.
//
// The member functions are spread over source files by concern:
//   VarnelLobbyWindow.cpp    construction, Init, Deinit, tabs and focus, the
//                            modal box, battle lookup, log, status text, guards
//   LobbyPump.cpp            the per-frame pump (Draw) and OnDisconnected
//   LobbyDispatcher.cpp      HandleServerMessage
//   LobbyRoomHelpers.cpp     the room helpers of the dispatcher and the actions
//   LobbyIndexes.cpp         the dispatcher's index record: name and battle
//                            indexes and the bounds on users, battles and chat
//   LobbyContentScan.cpp     the content scan task, its start and re-evaluation
//   LobbyActions.cpp         user actions, keyboard, side names, frame-rate step
//   LobbyContentActions.cpp  sync, downloads, map index, clean-up, sync boxes
//   LobbyLaunch.cpp          engine launch and start script
//   LobbyChat.cpp            chat input, autohost, votes, rings, private messages
#pragma once

#include "lobby/LobbyClient.h"
#include "lobby/LobbyRecords.h"
#include "lobby/LobbySettings.h"
#include "lobbyview/LobbyIndexes.h"
#include "lobbyview/LobbyWindowRecords.h"
#include "lobbyview/PrivateMessageSound.h"
#include "widgets/GLWindow.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

class VarnelLobbyView;

// Id of the lobby view widget inside the lobby window.
inline constexpr int kLobbyViewId = 52000;

// Tabs of the lobby view, in strip order.
enum LobbyTab : int32_t {
    kTabLogin = 0,
    kTabLog = 1,
    kTabChat = 2,
    kTabBattles = 3,
    kTabRoom = 4,
    kTabSync = 5,
    kTabDownloads = 6,
    kTabSettings = 7,
};

// Text fields that receive keys and characters (focusedField).
enum LobbyField : int32_t {
    kFieldNone = 0,
    kFieldServerAddress = 1,
    kFieldServerHost = 2,
    kFieldServerPort = 3,
    kFieldUserName = 4,
    kFieldPassword = 5,
    kFieldEmail = 6,
    kFieldVerificationCode = 7,
    kFieldTabLabels = 8,
    kFieldChatInput = 9,
    kFieldMapSearch = 10,
};

// Character limits of the text fields.
inline constexpr size_t kServerAddressLimit = 180;
inline constexpr size_t kServerHostLimit = 128;
inline constexpr size_t kServerPortDigits = 5;
inline constexpr size_t kUserNameLimit = 64;
inline constexpr size_t kPasswordLimit = 256;
inline constexpr size_t kEmailLimit = 160;
inline constexpr size_t kVerificationCodeLimit = 64;
inline constexpr size_t kTabLabelsLimit = 320;
inline constexpr size_t kChatInputLimit = 480;
inline constexpr size_t kMapSearchLimit = 128;

// The 16 battle colours 0xRRGGBB offered to the user, index 0..15.
inline constexpr std::array<int32_t, 16> kBattleColorPalette { 0xe53935, 0xfb8c00, 0xfdd835, 0x43a047, 0x00acc1,
    0x1e88e5, 0x3949ab, 0x8e24aa, 0xd81b60, 0x6d4c41, 0x546e7a, 0xffffff, 0x8bc34a, 0xff7043, 0x7e57c2, 0x26a69a };

// Notification kinds the lobby posts.
inline constexpr int32_t kNotifyInformation = 0;
inline constexpr int32_t kNotifyFailure = 3;

// Phrases of the autohost about its team balancing (tested on the normalised text).
bool IsAutobalanceOnPhrase(const std::string& text);
bool IsAutobalanceOffPhrase(const std::string& text);

class VarnelLobbyWindow : public GLWindow {
public:
    // Window id 1 for the desktop; members start at their defaults and the
    // client gets its keep-alive times. No input or output, no thread.
    explicit VarnelLobbyWindow(int64_t windowId);
    // Runs Deinit (a no-op when it ran), then releases the members; the
    // download manager ends a running job and waits for its worker.
    ~VarnelLobbyWindow() override;

    // Loads the settings, creates the view, starts the content scan, refreshes
    // the map index when a mirror is set and connects with stored credentials.
    bool Init() override;
    // Once per Init: disconnects, waits for and drops a running scan, forgets
    // the view and de-initialises the window.
    void Deinit() override;
    // The frame pump, then the window and its view.
    void Draw(double offsetX, double offsetY) override;
    // Keyboard of the lobby: modal box, paste/copy, text fields, tab and action keys.
    bool OnKey(int key, bool shift, bool ctrl, bool alt) override;

    // --- state and lifecycle services ---
    void SetActiveTab(int32_t index);
    void SetFocusedField(int32_t field);
    void CloseModal();
    void AcceptModal();
    // Marks the drawn battle list for renewal and clamps the selected row. The
    // copy into shownBattles is made once per frame by FlushBattleListView, so
    // that a burst of battle lines does not copy the list per line.
    void RefreshBattleListView();
    // Renews shownBattles from the model when RefreshBattleListView asked for it.
    void FlushBattleListView();
    varnellobby::BattleInfo* SelectedBattle();
    varnellobby::BattleInfo* CurrentBattle();
    bool IsCurrentBattleInGame();
    bool IsLocalUserInGame() const;
    // One lobby log line (the server's when fromServer), also written to the
    // program log as "[Ombrix] <text>".
    void AppendLog(const std::string& text, bool fromServer = false);
    std::string ConnectionStatusText() const;
    // True when connected and logged in; else reports "<action> blocked: <status>".
    bool RequireLoggedIn(const std::string& action);
    std::string ServerAddressText() const;
    // What the Lobby field shows: the text being edited while it has focus,
    // else host:port.
    std::string ServerAddressFieldText() const;
    // Reads the Lobby field's text into host and port. A text that does not
    // read leaves the stored address as it was and says why on the Login tab.
    bool ApplyServerAddressDraft();

    // --- failures shown where the user acts ---
    // Logs the text and shows it on the Login tab until the next attempt.
    void NoteLoginFailure(const std::string& text);
    // Logs the text and shows it where the user acts: the Login, Room, Sync
    // or Downloads tab when one of those is shown; else only the log has it.
    void ReportRefusal(const std::string& text);
    // The status line of syncs, downloads and clean-ups, red when it tells of
    // a failure.
    void SetSyncStatus(const std::string& text, bool failed);
    // Forgets what the server told on the connection that ended by a logout:
    // users, battles, the room, channel members. Chat history stays.
    void ClearConnectionLists();
    // The model's ownName, or the setting username when that is empty.
    std::string OwnName() const;
    // Posts a desktop notification; nothing without a core or shell.
    void PostNotification(int32_t kind, const std::string& title, const std::string& text, uint64_t durationMs);
    // Lobby time: SDL's millisecond ticks (or the injected tick source) / 1000.
    double Now() const;

    static void EraseLastChar(std::string& text);
    static void AppendClipped(std::string& text, const std::string& addition, size_t limit);
    // Typed or pasted text for the user-name field: refused, with a message in
    // the log and a notification, when it holds a blank or a control
    // character, which no protocol line can carry inside the name.
    bool AcceptUserNameText(const std::string& addition);
    static void AppendCharWithin(char character, std::string& text, size_t limit);

    // --- frame pump ---
    // The ten steps of one frame without drawing: scan take-over, engine
    // process, download events, connection events (within their budget),
    // watchdog, waiting map download, automatic reconnect, authorisation
    // time-out, vote timers, status text.
    void PumpFrame();
    void OnDisconnected(const std::string& reason);

    // --- server message dispatcher and room helpers ---
    void HandleServerMessage(const std::string& line);
    void RecountRoomUsers(int32_t battleId);
    void RebuildRoomUsers();
    void AssignFreeSlot(bool force);
    void ForceTeam(int32_t team);
    void ApplyServerBattleStatus();
    void ApplyServerSide(const std::string& sideName);

    // --- connection and account actions ---
    // Starts the client on the stored host and port; refused (false, with the
    // reason on the Login tab) while the host is empty or a placeholder.
    bool ConnectToServer();
    void Connect();
    void SetServerAddress(const std::string& text);
    void Login();
    void Register();
    void ConfirmAgreement();

    // --- battle room actions ---
    void JoinSelectedBattle();
    void SetLocalBattleStatus(bool ready, bool spectator);
    void SetBattleColor(int32_t colour);
    void SetTeam(int32_t team);
    void SetAlly(int32_t ally);
    bool IsTeamOrAllyTaken(int32_t value, bool byTeam) const;
    void SetLocalSide(int32_t index);
    std::string LocalSideName();
    std::vector<std::string> FactionNames();

    // --- keyboard ---
    void HandleFieldKey(int key, bool shift);
    bool PasteClipboard();
    void StepChatHistory(int step);
    // The core's frame rate plus delta within 1..1000; logs "rate set to <n>".
    void AdjustRateLimit(float delta);

    // --- content and downloads ---
    void QueueLocalContentScan();
    // Runs on the scan's own thread with its own settings copy.
    static varnellobby::LocalContentDatabase ScanLocalContentTask(varnellobby::Settings settings);
    void ReevaluateBattles();
    void SyncSelectedBattle();
    void SelectEngineRow(int32_t row);
    void RefreshMapIndex();
    void DownloadSelectedMaps();
    void CleanRapidCache();
    void ShowSyncFailure(const std::string& text);
    void ShowMapNotFound(const std::string& mapName);

    // --- engine launch ---
    void LaunchBattle();

    // --- battle chat, autohost and private messages ---
    void SendChatInput();
    void RequestGameReconnect(bool spectator);
    void Vote(bool yes);
    void ReactToBattleChat(const varnellobby::ChatMessage& message);
    void DetectRing(const varnellobby::ChatMessage& message);
    void ObserveOptionCommand(const std::string& text);
    void PreviewSplitCommand(const std::string& text);
    void AddPrivateMessage(const varnellobby::ChatMessage& message, bool incoming);
    void PlayPrivateMessageSound();

    // --- the window's state: loose members and the records by concern ---
    varnellobby::Settings settings;
    varnellobby::LobbyClient client;
    varnellobby::LobbyStateModel lobby;
    int32_t selectedBattleRow { -1 };
    std::vector<varnellobby::BattleInfo> shownBattles;
    // Every chat line, oldest first; add through indexes.AppendChatLine.
    std::deque<varnellobby::ChatMessage> chatLines;
    // Local content, its scan, the downloads and the Sync tab's selections.
    LobbyContentSync sync;
    // Owned by the window's widget map, not by this pointer.
    VarnelLobbyView* view { nullptr };
    int32_t activeTab { kTabLogin };
    // The battle room and the own battle status in it.
    LobbyRoomState room;
    // The engine process and the authorisation of a game reconnect.
    LobbyLaunchState launch;
    bool handshakeReceived { false };
    bool showRateFooter { false };
    bool registrationPending { false };
    bool confirmationPending { false };
    int32_t focusedField { kFieldNone };
    // The chat input line and its history.
    LobbyChatInput chat;
    std::string agreementCode;
    std::string topButtonsText;
    double lastStatusTextTime { 0.0 };
    double privateMessageFlashUntil { 0.0 };
    double lastRingTime { 0.0 };
    bool loginPending { false };
    LobbyModalBox modal;
    LobbyVotePrompt vote;
    std::unordered_set<std::string> userInfoRequested;
    bool noRanks { false };
    bool deinitialised { false };
    // The automatic reconnect with back-off.
    LobbyReconnectChain reconnect;

    // --- what the user is told where they act ---
    // The Login tab's last refusal or failure in words; empty once the user
    // tries again. (The Room tab's is room.roomNotice, the status line of
    // syncs and downloads sync.syncStatusText.)
    std::string loginNotice;
    // The Lobby field's text while it has focus (field 1); the stored host
    // and port change only when it is read on Enter or on leaving the field.
    std::string serverAddressDraft;
    // A registration was accepted on this connection: the server's agreement
    // then asks for the e-mail code.
    bool registrationAccepted { false };

    // --- seams ---
    // Milliseconds of the lobby's clock; empty means SDL's tick counter.
    std::function<uint64_t()> tickSource;
    // The clipboard text a paste reads; empty means SDL's clipboard.
    std::function<std::string()> clipboardSource;
    // The clock the pump's budget for server events runs on; empty means the
    // steady clock.
    std::function<std::chrono::steady_clock::time_point()> budgetClock;

    // The one audio device of the private-message sound; closed by Deinit.
    PrivateMessageSound privateMessageSound;

    // --- server events applied within a budget per frame ---
    // A login to a big lobby brings tens of thousands of lines at once. Each
    // frame applies them in order until this much time has passed (the event
    // that crosses it is the frame's last); the rest wait for the next frames.
    std::chrono::nanoseconds connectionEventBudget { std::chrono::milliseconds(4) };
    // Events taken from the client and not applied yet, oldest first. The
    // client's queue is taken again only when these are done, so its limit
    // still holds the server back while a burst is applied.
    std::deque<varnellobby::LobbyEvent> pendingConnectionEvents;

    // --- indexes the dispatcher keeps, so that a line costs time in
    // proportion to its length whatever the lobby already holds, and the
    // bounds on what one connection may make the window keep ---
    // Who is in which battle, the users' battle status, the user and battle
    // lookups and the bounds; works on lobby and chatLines above.
    LobbyDispatcherIndexes indexes { *this };

private:
    // Forgets what the room waits for: the saved status restore, a team or
    // ally edit and a game reconnect authorisation.
    void DropRoomRequests();
    // Removes map unpacking folders of ended runs, on a worker when the job
    // system runs, else here.
    void RemoveStaleMapUnpacking();
    void TakeOverContentScan();
    void ReapEngineProcess();
    void ApplyDownloadEvents();
    void ApplyConnectionEvents();
    void ContinueWaitingMapDownload();
    void RunReconnectTimer();
    void UpdateStatusText();

    // Dispatcher sections; each returns true when it handled the command.
    bool HandleLoginCommand(const std::string& command, const std::vector<std::string>& words, const std::string& line);
    bool HandleUserCommand(const std::string& command, const std::vector<std::string>& words, const std::string& line);
    bool HandleChatCommand(const std::string& command, const std::vector<std::string>& words, const std::string& line);
    bool HandleBattleListCommand(const std::string& command, const std::vector<std::string>& words, const std::string& line);
    bool HandleRoomCommand(const std::string& command, const std::vector<std::string>& words, const std::string& line);
    void OnBattleOpened(const std::string& line);
    void ApplyScriptTags(const std::vector<std::string>& words);
    varnellobby::RoomUser OwnRoomUserFromStatus(const std::string& name);
    varnellobby::RoomUser* OwnRoomRow();

    bool m_battleListDirty { false };
};
