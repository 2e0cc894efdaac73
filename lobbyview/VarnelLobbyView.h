// VarnelLobbyView: the one widget of the lobby window, covering its client
// area. It keeps no copy of the lobby state: every frame it repaints the frame,
// the tab strip, the active tab, the frame-rate footer and the modal box from
// the owning window's members, and records each clickable area as a
// ClickRegion for the mouse handling of the next frame. Typed characters go
// into the window's focused text field.
//
// The member functions are spread over source files by concern:
//   VarnelLobbyView.cpp    construction, character input, text fields
//   LobbyViewFrame.cpp     the frame, tab strip, frame-rate footer, modal box
//   LobbyViewLogTab.cpp    the Log tab
//   LobbyViewMouse.cpp     the mouse handling
//   LobbyViewLoginTab.cpp, LobbyViewChatTab.cpp, LobbyViewBattlesTab.cpp,
//   LobbyViewRoomTab.cpp, LobbyViewSyncTab.cpp, LobbyViewDownloadsTab.cpp,
//   LobbyViewSettingsTab.cpp, LobbyViewBattleDetails.cpp   the tab painters
//   and the battle side panel
//   LobbyViewIcons.cpp     side and rank icons, the map preview entry points
// Main thread only; painting goes through the active LobbyCanvas.
#pragma once

#include "lobbyview/LobbyClickRegion.h"
#include "lobbyview/MapListFilter.h"
#include "lobbyview/MapPreview.h"
#include "widgets/GLChildWindow.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class VarnelLobbyWindow;

class VarnelLobbyView : public GLChildWindow {
public:
    // Id 52000, the whole client area, neither resizable nor movable; the
    // owner is both the parent window and the user data.
    explicit VarnelLobbyView(VarnelLobbyWindow* owner);
    ~VarnelLobbyView() override;

    // Stores the rectangle, empties the click regions and paints the frame.
    void Draw(double x1, double y1, double x2, double y2, double offsetX, double offsetY) override;
    // One byte of typed text into the owner's focused field. True when a field
    // took it or one of its rules dropped it; false without an owner or a
    // focused field, and for control bytes (below 32).
    bool OnChar(char c) override;
    // A left press on a tab of the strip shows that tab (hit-tested against
    // the regions of the previous frame); nothing without an owner or a mouse
    // state, or while the mouse is elsewhere or the modal box is open.
    void MouseProcessing() override;

    // The dimmed modal box over the rectangle, with its buttons.
    void DrawModalDialog(double x0, double top, double x1, double bottom);
    // A labelled one-line input field bound to the owner's focus and caret.
    void DrawTextField(const std::string& label, const std::string& value, bool masked, int32_t fieldId, double x,
        double top, double x1);

    // The tab painters and the battle side panel, each painting into the
    // rectangle (x0, top, x1, bottom) and recording its click regions.
    void DrawLoginTab(double x0, double top, double x1, double bottom);
    void DrawChatTab(double x0, double top, double x1, double bottom);
    void DrawBattlesTab(double x0, double top, double x1, double bottom);
    void DrawRoomTab(double x0, double top, double x1, double bottom);
    void DrawSyncTab(double x0, double top, double x1, double bottom);
    void DrawDownloadsTab(double x0, double top, double x1, double bottom);
    void DrawSettingsTab(double x0, double top, double x1, double bottom);
    void DrawBattleDetails(double x0, double top, double x1, double bottom);

    // The map preview as the Room tab and the side panel use it: true when a
    // mesh for the battle's map is ready (the painters set mapPreview's
    // viewerRect and viewerHovered first); then DrawMapViewer draws it.
    bool EnsureMapViewer(const varnellobby::BattleInfo& battle);
    void DrawMapViewer(const varnellobby::BattleInfo& battle, double x1, double yTop, double x2, double yBottom);

    // A side's picture (or a lettered badge) and a rank picture in a
    // rectangle; the rank icon records the tooltip request while hovered.
    void DrawFactionIcon(const std::string& side, double x1, double yTop, double x2, double yBottom);
    void DrawRankIcon(int32_t rank, double x1, double yTop, double x2, double yBottom);

    VarnelLobbyWindow* Owner() const { return m_owner; }

    // This frame's clickable areas, emptied (not freed) at the start of Draw.
    lobbyview::ClickRegions clickRegions;

    // Frame-rate footer: the shown value is sampled at most every 200 ms.
    bool rateSampleValid { false };
    uint64_t rateSampleMs { 0 };
    double rateShown { 0.0 };

    // The Room tab's drop-down list: open flag, the action code that opened it
    // (30 team, 31 ally, 34 side, 36 colour; 2 when none did) and its anchor.
    bool dropDownOpen { false };
    int32_t dropDownKind { 2 };
    double dropDownLeft { 0.0 };
    double dropDownTop { 0.0 };
    double dropDownRight { 0.0 };

    // Double-click memory of the Battles and Downloads lists (times in s).
    int32_t lastBattleRowClicked { -1 };
    double lastBattleRowTime { 0.0 };
    int32_t lastMapRowClicked { -1 };
    double lastMapRowTime { 0.0 };

    // The Battles table: column fractions (sum 1), the six inner column
    // borders as drawn, the column drag and the table geometry of the frame.
    std::array<double, 7> battleColumns { 0.045, 0.16, 0.22, 0.24, 0.145, 0.095, 0.095 };
    std::array<double, 6> battleColumnBorders {};
    bool columnDragging { false };
    int32_t columnDragIndex { -1 };
    double tableX0 { 0.0 };
    double tableX1 { 0.0 };
    double tableBodyTop { 0.0 };
    double tableBodyBottom { 0.0 };
    double tableHeaderTop { 0.0 };
    double tableHeaderBottom { 0.0 };

    // Auto-repeat of the frame-rate buttons: the action held (0 = none) and
    // when it steps next (seconds).
    int32_t repeatingAction { 0 };
    double nextRepeatTime { 0.0 };

    // Share of the Room tab's left column given to the players table.
    double roomSplit { 0.48 };

    // One scrollable list: its rectangle as painted this frame and its bar.
    struct ScrollArea {
        double x0 { 0.0 };
        double top { 0.0 };
        double x1 { 0.0 };
        double bottom { 0.0 };
        lobbyview::ViewScrollBar bar;
    };
    ScrollArea roomChatArea;      // offset counted from the newest line
    ScrollArea roomPlayersArea;   // from the first row
    ScrollArea downloadsMapArea;  // from the first row
    ScrollArea chatMessagesArea;  // from the newest line
    ScrollArea chatChannelArea;   // from the first row

    // List filters and the Battles sort mode (0..4).
    bool downloadsMissingOnly { false };
    bool battlesSyncedOnly { false };
    bool battlesJoinableOnly { false };
    int32_t battlesSortMode { 0 };
    bool channelListCollapsed { true };

    // Text selection over the chat lines drawn this frame, and the copy menu.
    std::vector<lobbyview::TextLineRecord> textLines;
    int32_t textLineCounter { 0 };
    int32_t selectionStartLine { -1 };
    int32_t selectionEndLine { -1 };
    int32_t selectionStartColumn { 0 };
    int32_t selectionEndColumn { 0 };
    bool selecting { false };
    bool copyMenuOpen { false };
    double copyMenuX { 0.0 };
    double copyMenuY { 0.0 };
    std::string copyMenuLink;

    // The 3D map preview of the Room tab and the side panel.
    MapPreview mapPreview;

    // The Downloads map list: the index rows kept by the search text and the
    // missing-only filter, in index order, as the list shows them. Rebuilt
    // only when the index, the local maps or a filter changed.
    const std::vector<int32_t>& MapListRows();

    // Rank tooltip request of this frame, drawn after the player rows.
    bool rankTooltipVisible { false };
    int32_t rankTooltipRank { -1 };
    double rankTooltipX { 0.0 };
    double rankTooltipY { 0.0 };

private:
    // Outer frame geometry of one frame.
    struct FrameRect {
        double left, top, right, bottom;
    };

    void DrawTabStrip(double contentLeft, double contentTop, double contentRight);
    void DrawLogTab(double left, double top, double right, double bottom);
    void DrawRateFooter(const FrameRect& inner);

    VarnelLobbyWindow* m_owner;

    // Downloads tab: the filtered map list shared by the painter and the row
    // selection.
    lobbyview::MapListCache m_mapList;
    void DrawMapList(double x0, double listTop, double x1, double yb);
    void DrawDownloadJob(double x0, double x1, double yb);
};

// The rank tooltip of a rank with its top-left corner near (x, y).
void DrawRankTooltip(VarnelLobbyView& view, int32_t rank, double x, double y);
