// The lobby view's records of one frame's painting: the clickable areas with
// their action codes, the scroll bar of a scroll area and a selectable text
// line. Coordinates are NDC doubles, rectangles (x0, top, x1, bottom).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lobbyview {

// Action codes carried by click regions (the view's mouse handling turns each
// into a window operation or an inline action).
enum LobbyAction : int32_t {
    kActionTab = 1,
    kActionConnect = 2,
    kActionLogin = 3,
    kActionRegister = 4,
    kActionConfirmAgreement = 5,
    kActionLogout = 6,
    kActionServerPreset = 7,
    kActionRescanContent = 8,
    kActionJoinBattle = 9,
    kActionLeaveBattle = 10,
    kActionReady = 11,
    kActionSpectate = 12,
    kActionSyncBattle = 13,
    kActionLaunchBattle = 14,
    kActionStartBattle = 15,
    kActionCloseModal = 18,
    kActionAcceptModal = 19,
    kActionToggleAutoLaunch = 20,
    kActionToggleUnreadyOnGameEnd = 21,
    kActionRapidSource = 22,
    kActionHostBattle = 23,
    kActionSendChat = 24,
    kActionBattleRow = 25,
    kActionOpenChannel = 26,
    kActionToggleChannelList = 27,
    kActionFocusField = 28,
    kActionOpenLink = 29,
    kActionTeamDropDown = 30,
    kActionAllyDropDown = 31,
    kActionSetTeam = 32,
    kActionSetAlly = 33,
    kActionSideDropDown = 34,
    kActionSetSide = 35,
    kActionColorDropDown = 36,
    kActionSetColor = 37,
    kActionToggleReady = 38,
    kActionPlayerOrSpectator = 40,
    kActionRateDown = 41,
    kActionRateUp = 42,
    kActionRefreshMapIndex = 43,
    kActionCleanRapidCache = 44,
    kActionDownloadSelectedMaps = 45,
    kActionDownloadBattleMap = 46,
    kActionDownloadBattleEngine = 47,
    kActionToggleMissingOnly = 48,
    kActionMapRow = 49,
    kActionEngineRow = 50,
    kActionSearchBattleMap = 51,
    kActionCopySelection = 52,
    kActionCopyLink = 53,
    kActionToggleSyncedOnly = 54,
    kActionToggleJoinableOnly = 55,
    kActionNextSortMode = 56,
    kActionVoteYes = 57,
    kActionVoteNo = 58,
};

// One clickable area, valid until the next frame empties the list. A point is
// inside when x0 <= x <= x1 and bottom <= y <= top.
struct ClickRegion {
    double x0 { 0.0 };
    double top { 0.0 };
    double x1 { 0.0 };
    double bottom { 0.0 };
    int32_t action { 0 };
    int32_t param { 0 };
    // A channel name or "pm:" + user, or a link's URL; empty otherwise.
    std::string text;

    bool Contains(double x, double y) const { return x0 <= x && x <= x1 && bottom <= y && y <= top; }
};

using ClickRegions = std::vector<ClickRegion>;

// The topmost region under the point: regions are searched from the last
// appended to the first, so one painted later wins. Null when none.
const ClickRegion* FindRegionAt(const ClickRegions& regions, double x, double y);

// The scroll bar of one scroll area; painters write the geometry and the
// maximum every frame, the mouse handling moves the offset.
struct ViewScrollBar {
    double barX0 { 0.0 };
    double barX1 { 0.0 };
    double trackTop { 0.0 };
    double trackBottom { 0.0 };
    double thumbTop { 0.0 };
    double thumbBottom { 0.0 };
    bool dragging { false };
    double grabOffset { 0.0 };
    int32_t offset { 0 };
    int32_t maximum { 0 };
};

// One selectable line of chat or log text as drawn this frame.
struct TextLineRecord {
    int32_t lineIndex { 0 };
    double x0 { 0.0 };
    double top { 0.0 };
    double x1 { 0.0 };
    double bottom { 0.0 };
    double textX { 0.0 };
    std::string text;
};

// A position in the chat selection: a line index of this frame's text lines
// and a character index into that line's text.
struct TextPos {
    int32_t line { -1 };
    int32_t column { 0 };
};

// -1 when a comes before b, 1 when after, 0 when equal (line first, then column).
int CompareTextPos(const TextPos& a, const TextPos& b);

} // namespace lobbyview
