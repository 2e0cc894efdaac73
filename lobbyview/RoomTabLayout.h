// Where the Room tab puts its parts in one frame: the right column's width,
// the header's two lines, the players table's columns and rows, the row of
// own status controls (wrapping onto a second row where it has no room), the
// battle chat and its input row. Widths and heights follow the text they hold
// (the font's glyph cells and line height), never going below the tab's own
// layout numbers, so that a large window looks as those numbers say and a
// small one still shows every label whole. Main thread only, during the
// view's draw.
#pragma once

#include "lobby/LobbyRecords.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lobbyview {

// The players table's columns, left to right.
enum RoomColumn { kStatus, kIn, kSync, kColor, kFaction, kRank, kSkill, kBonus, kNickname, kTeam, kAlly };
constexpr size_t kRoomColumnCount = 11;

// The column titles, in order.
const std::array<const char*, kRoomColumnCount>& RoomColumnTitles();

// One control of the own status row as placed this frame.
struct RoomControlPlace {
    double labelX { 0.0 }; // where its label stands (Team, Ally, Side)
    double x0 { 0.0 };
    double x1 { 0.0 };
    int32_t row { 0 };
};

// The parts of the own status row, in order.
enum RoomControl { kTeamCell, kAllyCell, kSideButton, kRoleSelector, kReadyToggle, kAutoToggle, kStartButton,
    kAllySizes, kRoomControlCount };

struct RoomLayout {
    double left { 0.0 };   // x1 of the body
    double top { 0.0 };    // T
    double right { 0.0 };  // x2
    double bottom { 0.0 }; // B
    double column { 0.0 }; // R, the right column's width
    double start { 0.0 };  // S, where the right column starts
    double leftEnd { 0.0 };// L, where the boxes of the left part end
    double measure { 0.0 };// W, the width the header and table columns share
    double split { 0.0 };  // sy, between the table and the controls and chat

    // Heights of a line of text, of a control and of a table row.
    double lineHeight { 0.0 };
    double controlHeight { 0.0 };
    double rowHeight { 0.0 };
    double rowStep { 0.0 };

    // Header: its box and the centres of its two lines; x of its second
    // column (C) and of the parts after it.
    double headerTop { 0.0 };
    double headerBottom { 0.0 };
    double headerLine1 { 0.0 };
    double headerLine2 { 0.0 };
    double secondColumn { 0.0 };

    // The players table: its title strip, the first row's top, the line
    // closing it, and the columns' left edges.
    double stripTop { 0.0 };
    double stripBottom { 0.0 };
    double rowsTop { 0.0 };
    double tableBottom { 0.0 };
    std::array<double, kRoomColumnCount> columnX {};
    // The right edge a column's content may reach.
    std::array<double, kRoomColumnCount> columnEnd {};

    // The own status row: each control's place and the rows' tops.
    std::array<RoomControlPlace, kRoomControlCount> controls {};
    int32_t controlRows { 1 };
    double controlsTop { 0.0 };
    double controlsBottom { 0.0 };

    // The battle chat: its caption, its box and the input row.
    double chatCaption { 0.0 };
    double chatTop { 0.0 };
    double chatBottom { 0.0 };
    double inputTop { 0.0 };
    double inputBottom { 0.0 };

    // The top of row r of the own status controls.
    double ControlTop(int32_t r) const { return controlsTop - r * (controlHeight + 0.008); }
};

// What the layout needs to know of the room: texts whose widths decide the
// table's columns and the own status row.
struct RoomLayoutInput {
    const std::vector<varnellobby::RoomUser>* users { nullptr };
    // The side labels the rows show, the own one among them.
    std::vector<std::string> sideLabels;
    std::string ownSide;
    std::string allySizes;
    double ratio { 0.48 };
};

RoomLayout MakeRoomLayout(double left, double top, double right, double bottom, const RoomLayoutInput& input);

// The battle chat's parts from the split line and the body's bottom: its
// caption's centre, its box and the input row.
struct RoomChatPlaces {
    double caption { 0.0 };
    double top { 0.0 };
    double bottom { 0.0 };
    double inputTop { 0.0 };
    double inputBottom { 0.0 };
};
RoomChatPlaces PlaceRoomChat(double split, double bottom);

// Where a side's label starts after its icon of that width (placed 0.004
// right of a cell's left edge): 0.028 after the icon's left edge at least, and
// after the letter a badge without a picture shows.
double FactionLabelOffset(double iconWidth);

// The width the right column needs at least for its widest line.
double RoomColumnMinimumWidth();

} // namespace lobbyview
