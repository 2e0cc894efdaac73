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
//   LobbyViewMouse.cpp     the mouse handling and the dispatch of a click
//   LobbyViewInlineActions.cpp  the actions the view carries out itself
//   LobbyViewSelection.cpp the chat text selection, copy menu and clipboard
//   LobbyViewLoginTab.cpp, LobbyViewChatTab.cpp, LobbyViewBattlesTab.cpp,
//   LobbyViewRoomTab.cpp, LobbyViewSyncTab.cpp, LobbyViewDownloadsTab.cpp,
//   LobbyViewSettingsTab.cpp, LobbyViewBattleDetails.cpp   the tab painters
//   and the battle side panel
//   LobbyViewRoomChat.cpp  the Room tab's battle chat
//   LobbyViewIcons.cpp     side and rank icons, the map preview entry points
// Main thread only; painting goes through the active LobbyCanvas.
#pragma once

#include "lobbyview/BattleChatCache.h"
#include "lobbyview/FactionIcons.h"
#include "lobbyview/LobbyClickRegion.h"
#include "lobbyview/LobbyViewListCaches.h"
#include "lobbyview/MapListFilter.h"
#include "lobbyview/MapPreview.h"
#include "widgets/GLChildWindow.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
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
    // The whole mouse handling of one frame: map preview camera, drags of the
    // column borders and scroll bars, the modal rule, the copy menu, text
    // selection and links, wheel scrolling, bar and border presses, the hand
    // cursor, the rate buttons' repeat and the dispatch of a click to the
    // region under the mouse (regions as the previous frame recorded them).
    // Nothing without an owner or a mouse state, or while the mouse is elsewhere.
    void MouseProcessing() override;

    // --- text selection over the chat lines (LobbyViewSelection.cpp) ---
    // Line index of the last recorded text line containing the point; -1 when none.
    int32_t HitTestTextLine(double x, double y) const;
    // Nearest character boundary of x in the first record of that line, within
    // 0..length of its text; 0 when no record has that index.
    int32_t HitTestTextColumn(int32_t line, double x) const;
    // Whether a selection exists and covers the line.
    bool IsLineSelected(int32_t line) const;
    // The selection highlight of one recorded line; chat painters call it for
    // every line they record.
    void DrawSelection(const lobbyview::TextLineRecord& record);
    // The open copy menu with its items; registers actions 52 and 53.
    void DrawCopyMenu();
    // The selected text, lines joined by line breaks, onto the clipboard
    // (the toolkit clipboard). False when the selection yields no text.
    bool CopySelectionToClipboard();

    // --- seams of the mouse handling; empty means the platform's ---
    // Opens an http or https address in the desktop's browser; false with an
    // error text when it cannot. The default passes the address as a single
    // argument to the desktop's opener, never through a shell.
    std::function<bool(const std::string& url, std::string& error)> linkOpener;
    // The held modifier keys as SDL's KMOD_* bits.
    std::function<uint32_t()> modifierState;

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

    // The Room tab's battle chat, in the left part below the controls row: the
    // caption at splitY, the wrapped lines of the room chat channel in a
    // scrollable box (the newest at the bottom), its scroll bar just left of
    // the right column (which starts at columnStart) and the input row with
    // its send button. `host` is the battle's founder, whose lines stand out.
    void DrawRoomBattleChat(double x1, double bottom, double columnStart, double splitY, const std::string& host);

    // What the lines of one battle chat box share: where their text starts,
    // the line's extent above and below its centre, and the own user name in
    // lower case (empty when unknown).
    struct ChatLineContext {
        double textX { 0.0 };
        double up { 0.0 };
        double down { 0.0 };
        std::string ownName;
    };
    // One wrapped battle chat line centred at y: time and separator in sky,
    // the sender in sky (red when it is the user), the text in yellow for the
    // host and the system and lime otherwise, with links and the own name
    // marked.
    void DrawChatLine(const ChatLineContext& context, const lobbyview::BattleChatLine& line, double y);

    // The map preview as the Room tab and the side panel use it: true when a
    // mesh for the battle's map is ready (the painters set mapPreview's
    // viewerRect and viewerHovered first); then DrawMapViewer draws it.
    bool EnsureMapViewer(const varnellobby::BattleInfo& battle);
    void DrawMapViewer(const varnellobby::BattleInfo& battle, double x1, double yTop, double x2, double yBottom);

    // A side's picture (or a lettered badge) and a rank picture in a
    // rectangle; the rank icon records the tooltip request while hovered.
    void DrawFactionIcon(const std::string& side, double x1, double yTop, double x2, double yBottom);
    void DrawRankIcon(int32_t rank, double x1, double yTop, double x2, double yBottom);
    // The cached picture of a side for the current battle's game (searched on
    // first use); never null, may be not ok. Valid until ClearFactionIcons.
    const varnellobby::ContentPicture* GetFactionIcon(const std::string& side);
    // Forgets the side pictures (after a content scan, so newly installed
    // games are searched again).
    void ClearFactionIcons();
    // What DrawMapViewer tells the 3D pass about the frame: the window size,
    // the opaque windows in front of the lobby window and whether the user is
    // working with the preview or its window.
    MapViewerFrame MapFrame() const;

    // The order of two battles of the owner's shownBattles (by index) under
    // the Battles sort mode; battles comparing equal keep their list order in
    // the stable sort that uses it.
    bool BattleListLess(int32_t a, int32_t b) const;

    VarnelLobbyWindow* Owner() const { return m_owner; }

    // This frame's clickable areas, emptied (not freed) at the start of Draw.
    lobbyview::ClickRegions clickRegions;

    // Frame-rate footer: the shown value is sampled at most every 200 ms.
    bool rateSampleValid { false };
    uint64_t rateSampleMs { 0 };
    uint64_t rateSampleFrames { 0 }; // frames drawn at the sample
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

    // The Room tab's battle chat wrapped into lines, kept between frames.
    lobbyview::BattleChatCache roomChatCache;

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

    // Side and rank pictures. The cache owns their textures; the three names
    // below are its maps and its flag under the view's own names.
    varnellobby::FactionIconCache iconCache;
    std::unordered_map<std::string, varnellobby::ContentPicture>& factionIcons { iconCache.factionIcons };
    std::unordered_map<int32_t, varnellobby::ContentPicture>& rankIcons { iconCache.rankIcons };
    bool& assetlinkIconsLogged { iconCache.assetlinkIconsLogged };

private:
    // The buttons of one frame of mouse handling.
    struct MouseFrame {
        double x { 0.0 };
        double y { 0.0 };
        bool leftDown { false };
        bool leftPressed { false };
        bool leftReleased { false };
        bool middleDown { false };
        bool middlePressed { false };
        bool middleReleased { false };
        bool rightPressed { false };
        bool wheelUp { false };
        bool wheelDown { false };
        double now { 0.0 }; // seconds
    };
    // Each returns true when it took the frame's input and the call ends.
    bool HandleMapPreviewInput(const MouseFrame& m);
    bool ContinueDrags(const MouseFrame& m);
    bool HandleModalPress(const MouseFrame& m);
    bool HandleTextAndLinks(const MouseFrame& m);
    bool HandleWheel(const MouseFrame& m);
    bool PressScrollBar(const MouseFrame& m);
    bool PressColumnBorder(const MouseFrame& m);
    bool RepeatRateButtons(const MouseFrame& m);
    void DispatchLeftPress(const lobbyview::ClickRegion& region);
    void StepSideBack();
    void OpenLink(const std::string& url);
    // The scroll area the chat selection works in on the active tab, or null.
    const ScrollArea* CopyArea() const;
    uint32_t Modifiers() const;

    // The inline actions (LobbyViewInlineActions.cpp).
    void LogOut();
    void ApplyServerPreset(int32_t preset);
    void LeaveBattleRoom();
    void StartBattle();
    void ToggleAutoLaunch();
    void ToggleUnreadyOnGameEnd();
    void ChooseRapidSource(int32_t source);
    void HostBattle();
    void SelectBattleRow(int32_t row, double now);
    void OpenChannel(const std::string& channel);
    void ToggleDropDown(const lobbyview::ClickRegion& region);
    void SetPlayerOrSpectator(int32_t param);
    void AskCleanRapidCache();
    // The battle the content actions work on: the room's, else the selected one;
    // only the selected one when selectedOnly.
    varnellobby::BattleInfo* ContentBattle(bool selectedOnly);
    void DownloadBattleMap();
    void DownloadBattleEngine(int32_t param);
    void SelectMapRows(int32_t row, double now);
    void SearchBattleMap();

    // Outer frame geometry of one frame.
    struct FrameRect {
        double left, top, right, bottom;
    };

    void DrawTabStrip(double contentLeft, double contentTop, double contentRight);
    void DrawLogTab(double left, double top, double right, double bottom);
    void DrawRateFooter(const FrameRect& inner);

    // Chat tab: the channel column, the message panel and the wrapped lines.
    double DrawChatColumn(double x0, double y0, double x1, double yb);
    void DrawChatMessages(double columnRight, double y0, double x1, double yb);
    const std::vector<lobbyview::WrappedLine>& WrappedChatLines(double wrapWidth);
    lobbyview::ChatWrapCache m_chatWrap;
    // Battles tab: the filtered and sorted rows of this frame.
    const std::vector<int32_t>& BattleRows();
    lobbyview::BattleRowCache m_battleRows;

    VarnelLobbyWindow* m_owner;

    // Downloads tab: the filtered map list shared by the painter and the row
    // selection.
    lobbyview::MapListCache m_mapList;
    void DrawMapList(double x0, double listTop, double x1, double yb);
    void DrawDownloadJob(double x0, double x1, double yb);
};

// The rank tooltip of a rank with its top-left corner near (x, y).
void DrawRankTooltip(VarnelLobbyView& view, int32_t rank, double x, double y);
