// The records of the lobby window's state, one per concern that changes it:
// the battle room, the chat input, the modal box, the automatic reconnect
// chain, local content and downloads, the engine launch and the vote prompt.
// Each record is plain state; the window's operations of that concern keep it.
// The dispatcher's indexes, whose fields must change together, are a class of
// their own (LobbyIndexes.h).
#pragma once

#include "content/ContentRecords.h"
#include "content/DownloadManager.h"
#include "lobby/LobbyRecords.h"

#include <cstdint>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The battle room the user is in and the own battle status in it.
struct LobbyRoomState {
    int32_t roomBattleId { -1 };
    // The battle last asked to join; joined again after a reconnect.
    int32_t rejoinBattleId { -1 };
    bool rejoinPending { false };
    int32_t localTeam { 0 };
    int32_t localAlly { 0 };
    int32_t localSide { 0 };
    int32_t localColour { -1 };
    bool localReady { false };
    bool localSpectator { false };
    // A side change sent and not yet confirmed by the server.
    bool sideChangePending { false };
    int32_t pendingSideIndex { -1 };
    std::string pendingSideName;
    // The own status is restored once the room's users are known.
    bool restoreBattleStatus { false };
    // A team or ally edit waiting for the server; previousTeam and
    // previousAlly are restored when it is refused.
    bool teamAllyEditPending { false };
    int32_t previousTeam { 0 };
    int32_t previousAlly { 0 };
    // Whether the autohost balances the teams itself.
    bool autobalance { false };
    std::vector<varnellobby::StartRect> startRects;
    // The Room tab's last refusal or failure.
    std::string roomNotice;
};

// The chat input line: its text, caret and the history of sent lines.
struct LobbyChatInput {
    std::string chatInput;
    int32_t chatCaret { 0 };
    std::vector<std::string> chatHistory;
    // The unsent line, kept while the user steps through the history.
    std::string chatStash;
    int32_t chatHistoryIndex { -1 };
};

// The one modal message box of the lobby.
struct LobbyModalBox {
    bool modalOpen { false };
    // A confirm box (OK and Cancel) rather than a message.
    bool modalConfirm { false };
    // Accepting the box runs the clean-up of the download cache.
    bool modalCleanupPending { false };
    std::string modalTitle;
    std::string modalText;
};

// The automatic reconnect with back-off after a lost connection.
struct LobbyReconnectChain {
    // Lobby time of the next attempt; 0 when none is due.
    double reconnectAt { 0.0 };
    // Seconds until the next automatic reconnect after a failed one: 2, then
    // doubled up to 30. Back to 2 once a login is accepted.
    double reconnectDelay { 2.0 };
    // A chain runs for this server until a login is accepted, the user logs
    // out or the server setting changes.
    bool autoReconnectActive { false };
    std::string autoReconnectHost;
    int32_t autoReconnectPort { 0 };
};

// Local content, its scan, the downloads and the Sync tab's selections.
struct LobbyContentSync {
    varnellobby::DownloadManager downloads;
    varnellobby::LocalContentDatabase content;
    // The factions of the game factionCacheGame, read once per game.
    std::string factionCacheGame;
    std::vector<std::string> factionCacheNames;
    bool factionCacheValid { false };
    std::future<varnellobby::LocalContentDatabase> scanResult;
    std::mutex scanMutex;
    bool scanInFlight { false };
    // Another scan was asked for while one ran.
    bool scanFollowUp { false };
    std::string syncStatusText;
    // syncStatusText tells of a failure (red on the Sync, Downloads and Room tabs).
    bool syncStatusFailed { false };
    int32_t engineProgress { -1 };
    int32_t gameProgress { -1 };
    int32_t mapProgress { -1 };
    // The map pendingMapName is fetched once the map index is refreshed.
    bool mapDownloadAfterRefresh { false };
    std::string pendingMapName;
    std::string mapSearch;
    int32_t mapSelectedRow { -1 };
    int32_t mapAnchorRow { -1 };
    std::set<int32_t> selectedMapRows;
    // The map index refresh that Init starts: a failure of it is shown in the
    // tabs' status lines, not in a box over the first screen.
    bool startupIndexRefresh { false };
};

// The engine process and the authorisation of a game reconnect.
struct LobbyLaunchState {
    int32_t enginePid { -1 };
    bool launchOnStart { false };
    bool autoLaunchOnStart { false };
    bool reconnectAuthPending { false };
    bool reconnectAsSpectator { false };
    bool reconnectAuthorised { false };
    double reconnectAuthDeadline { 0.0 };
};

// The autohost's vote prompt in the room.
struct LobbyVotePrompt {
    bool votePromptOpen { false };
    double votePromptExpiry { 0.0 };
    double voteHoldOffUntil { 0.0 };
};
