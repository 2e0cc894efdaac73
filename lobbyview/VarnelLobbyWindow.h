// VarnelLobbyWindow: the lobby's controller, window 1 of the desktop. It owns
// every piece of lobby state for the whole run (settings, server connection,
// state model, downloads, local content and its scan, the own battle status,
// text-field buffers, timers, the modal box) and its one widget, the lobby
// view. Relies on the lobby library (records, protocol, client, settings), the
// content library (scan, evaluation, download manager) and the desktop shell.
//
// The member functions are spread over source files by concern:
//   VarnelLobbyWindow.cpp    construction, Init, Deinit, tabs and focus, the
//                            modal box, battle lookup, log, status text, guards
//   LobbyPump.cpp            the per-frame pump (Draw) and OnDisconnected
//   LobbyDispatcher.cpp      HandleServerMessage and the room helpers
//   LobbyIndexes.cpp         the name and battle indexes the dispatcher uses
//   LobbyContentScan.cpp     the content scan task, its start and re-evaluation
//   LobbyActions.cpp         user actions, keyboard, side names, frame-rate step
//   LobbyContentActions.cpp  sync, downloads, map index, clean-up, sync boxes
//   LobbyLaunch.cpp          engine launch and start script
//   LobbyChat.cpp            chat input, autohost, votes, rings, private messages
#pragma once

#include "content/ContentRecords.h"
#include "content/DownloadManager.h"
#include "lobby/LobbyClient.h"
#include "lobby/LobbyRecords.h"
#include "lobby/LobbySettings.h"
#include "lobbyview/PrivateMessageSound.h"
#include "widgets/GLWindow.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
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
    // True when connected and logged in; else logs "<action> blocked: <status>".
    bool RequireLoggedIn(const std::string& action);
    std::string ServerAddressText() const;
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

    // --- members, in this order ---
    varnellobby::Settings settings;
    varnellobby::LobbyClient client;
    varnellobby::LobbyStateModel lobby;
    int32_t selectedBattleRow { -1 };
    std::vector<varnellobby::BattleInfo> shownBattles;
    std::vector<varnellobby::ChatMessage> chatLines;
    varnellobby::DownloadManager downloads;
    varnellobby::LocalContentDatabase content;
    std::string factionCacheGame;
    std::vector<std::string> factionCacheNames;
    bool factionCacheValid { false };
    std::future<varnellobby::LocalContentDatabase> scanResult;
    std::mutex scanMutex;
    bool scanInFlight { false };
    bool scanFollowUp { false };
    // Owned by the window's widget map, not by this pointer.
    VarnelLobbyView* view { nullptr };
    int32_t activeTab { kTabLogin };
    int32_t roomBattleId { -1 };
    int32_t rejoinBattleId { -1 };
    int32_t localTeam { 0 };
    int32_t localAlly { 0 };
    int32_t localSide { 0 };
    int32_t localColour { -1 };
    bool sideChangePending { false };
    int32_t pendingSideIndex { -1 };
    std::string pendingSideName;
    bool handshakeReceived { false };
    bool localReady { false };
    bool localSpectator { false };
    bool restoreBattleStatus { false };
    bool rejoinPending { false };
    bool showRateFooter { false };
    bool autobalance { false };
    bool teamAllyEditPending { false };
    int32_t previousTeam { 0 };
    int32_t previousAlly { 0 };
    bool autoLaunchOnStart { false };
    int32_t enginePid { -1 };
    bool launchOnStart { false };
    bool reconnectAuthPending { false };
    bool reconnectAsSpectator { false };
    bool reconnectAuthorised { false };
    bool registrationPending { false };
    bool confirmationPending { false };
    double reconnectAuthDeadline { 0.0 };
    int32_t focusedField { kFieldNone };
    std::string chatInput;
    int32_t chatCaret { 0 };
    std::vector<std::string> chatHistory;
    std::string chatStash;
    int32_t chatHistoryIndex { -1 };
    std::string mapSearch;
    std::string agreementCode;
    std::string topButtonsText;
    int32_t mapSelectedRow { -1 };
    int32_t mapAnchorRow { -1 };
    std::set<int32_t> selectedMapRows;
    double lastStatusTextTime { 0.0 };
    double reconnectAt { 0.0 };
    double privateMessageFlashUntil { 0.0 };
    double lastRingTime { 0.0 };
    bool loginPending { false };
    bool modalOpen { false };
    bool modalConfirm { false };
    bool modalCleanupPending { false };
    std::string modalTitle;
    std::string modalText;
    std::string syncStatusText;
    int32_t engineProgress { -1 };
    int32_t gameProgress { -1 };
    int32_t mapProgress { -1 };
    bool mapDownloadAfterRefresh { false };
    std::string pendingMapName;
    bool votePromptOpen { false };
    double votePromptExpiry { 0.0 };
    double voteHoldOffUntil { 0.0 };
    std::vector<varnellobby::StartRect> startRects;
    // User name -> battle id. Change it only through SetUserBattle,
    // EraseUserBattle and ForgetBattleUsers, which keep battleUsers in step.
    std::unordered_map<std::string, int32_t> userBattle;
    std::unordered_map<std::string, varnellobby::RoomUser> roomUserStatus;
    std::unordered_set<std::string> userInfoRequested;
    bool noRanks { false };
    bool deinitialised { false };

    // --- automatic reconnect with back-off ---
    // Seconds until the next automatic reconnect after a failed one: 2, then
    // doubled up to 30. Back to 2 once a login is accepted.
    double reconnectDelay { 2.0 };
    // An automatic reconnect chain runs for this server until a login is
    // accepted, the user logs out or the server setting changes.
    bool autoReconnectActive { false };
    std::string autoReconnectHost;
    int32_t autoReconnectPort { 0 };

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

    // --- indexes the dispatcher keeps for a linear login burst ---
    // Battle id -> users that userBattle puts in it.
    std::unordered_map<int32_t, std::unordered_set<std::string>> battleUsers;
    void SetUserBattle(const std::string& user, int32_t battleId);
    void EraseUserBattle(const std::string& user);
    // Erases every userBattle entry that points to the battle.
    void ForgetBattleUsers(int32_t battleId);
    void ClearUserBattles();
    // The position in lobby.users of the first user with that normalised name,
    // or -1. Rebuilt whenever lobby.users changed behind the index's back.
    int32_t FindUserIndex(const std::string& normalisedName);
    // UpsertLobbyUser of the model, through the index.
    void UpsertUser(const varnellobby::LobbyUser& user);
    // The model's UserRank through the index.
    int32_t IndexedUserRank(const std::string& name);
    // Position in lobby.battles of the first battle with that id, or -1.
    int32_t FindBattleIndex(int32_t battleId);
    // Whether some listed battle has exactly that founder.
    bool HasBattleOfFounder(const std::string& founder);
    // Drops both indexes; the next lookup rebuilds them.
    void InvalidateIndexes();
    // How often the user index was built from the whole user list: a login
    // burst must not rebuild it per line. Read by tests.
    uint64_t UserIndexRebuilds() const { return m_userIndexRebuilds; }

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

    void RebuildUserIndex();
    void RebuildBattleIndex();

    bool m_battleListDirty { false };
    std::unordered_map<std::string, size_t> m_userIndex;
    size_t m_userIndexSize { 0 };
    bool m_userIndexValid { false };
    uint64_t m_userIndexRebuilds { 0 };
    std::unordered_map<int32_t, size_t> m_battleIndex;
    std::unordered_map<std::string, size_t> m_founderCount;
    size_t m_battleIndexSize { 0 };
    bool m_battleIndexValid { false };
};
