// VarnelLobbyView: the Room tab. A header with the battle's title, host, head
// counts, network and content state; the players and spectators table with
// the user's own row editable in place; the row of own status controls; the
// battle chat; and a right column with the map preview, the content rows,
// download bars, missing content, the option summary, votes and the room
// buttons. The team, ally, side and colour drop-down lists go on top.
#include "lobbyview/VarnelLobbyView.h"

#include "lobby/LobbyClient.h"
#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyTextLayout.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/RoomTabText.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace lobbyview;
using varnellobby::BattleInfo;
using varnellobby::RoomUser;

namespace {

const GLColor kHeaderFill { 0.018f, 0.036f, 0.046f, 0.96f };
const GLColor kTableHeaderFill { 0.035f, 0.048f, 0.06f, 1.0f };
const GLColor kStaleBannerFill { 0.17f, 0.03f, 0.025f, 0.94f };
const GLColor kOwnRowFill { 0.06f, 0.18f, 0.2f, 1.0f };
const GLColor kStripeFill { 0.02f, 0.03f, 0.038f, 1.0f };
const GLColor kInBoxFill { 0.01f, 0.018f, 0.024f, 1.0f };
const GLColor kColourlessFill { 0.03f, 0.04f, 0.048f, 1.0f };
const GLColor kEditableCellFill { 0.028f, 0.052f, 0.066f, 1.0f };
const GLColor kLockedCellFill { 0.035f, 0.045f, 0.055f, 1.0f };
const GLColor kAllySizesFill { 0.018f, 0.035f, 0.046f, 1.0f };
const GLColor kScrollTrackFill { 0.018f, 0.032f, 0.042f, 1.0f };
const GLColor kPreviewFill { 0.025f, 0.03f, 0.034f, 1.0f };
const GLColor kPreviewPlaceholderFill { 0.045f, 0.032f, 0.026f, 0.92f };
const GLColor kDownloadTrackFill { 0.012f, 0.02f, 0.028f, 1.0f };
const GLColor kDownloadBarFill { 1.0f, 0.02f, 0.02f, 1.0f };
const GLColor kChipOkFill { 0.02f, 0.1f, 0.05f, 1.0f };
const GLColor kChipMissingFill { 0.13f, 0.026f, 0.022f, 1.0f };
const GLColor kChipUnknownFill { 0.045f, 0.052f, 0.06f, 1.0f };
const GLColor kTeamListShadow { 0.006f, 0.012f, 0.016f, 0.98f };
const GLColor kSideListShadow { 0.004f, 0.01f, 0.014f, 1.0f };
const GLColor kListFill { 0.018f, 0.03f, 0.04f, 1.0f };
const GLColor kListEntryFill { 0.024f, 0.044f, 0.056f, 1.0f };
const GLColor kListSeparator { 0.045f, 0.085f, 0.105f, 1.0f };

// Height of one player row and of the list entries.
constexpr double kRowStep = 0.036;
constexpr double kTeamEntryHeight = 0.03;
constexpr double kSideEntryHeight = 0.04;
constexpr double kColourCell = 0.04;
constexpr int32_t kTeamEntries = 16;

// The table's columns: title and share of the measured width.
struct Column {
    const char* title;
    double share;
};
constexpr std::array<Column, 11> kColumns { { { "Status", 0.006 }, { "In", 0.13 }, { "Sync", 0.175 },
    { "Color", 0.218 }, { "Faction", 0.272 }, { "Rank", 0.37 }, { "Skill", 0.425 }, { "Bonus", 0.482 },
    { "Nickname", 0.548 }, { "Team", 0.815 }, { "Ally", 0.905 } } };
enum ColumnIndex { kStatus, kIn, kSync, kColor, kFaction, kRank, kSkill, kBonus, kNickname, kTeam, kAlly };

// Where everything of one frame goes.
struct RoomLayout {
    double left;      // x1 of the body
    double top;       // T
    double right;     // x2
    double bottom;    // B
    double column;    // R, the right column's width
    double start;     // S, where the right column starts
    double leftEnd;   // L, where the boxes of the left part end
    double measure;   // W, the width the header and table columns share
    double split;     // sy, between the table and the controls and chat
};

RoomLayout MakeLayout(double left, double top, double right, double bottom, double ratio)
{
    RoomLayout g {};
    g.left = left;
    g.top = top;
    g.right = right;
    g.bottom = bottom;
    g.column = std::clamp(0.34 * (right - left), 0.46, 0.62);
    g.start = right - g.column;
    g.leftEnd = g.start - 0.014;
    g.measure = (g.start - 0.036) - left;
    const double height = top - bottom;
    const double lower = bottom + 0.284;
    const double upper = top - 0.185;
    const double split = bottom + ratio * std::max(height, 0.001);
    g.split = upper < lower ? lower : std::clamp(split, lower, upper);
    return g;
}

double ColumnX(const RoomLayout& g, ColumnIndex column)
{
    return g.left + kColumns[column].share * g.measure;
}

std::string Head(const std::string& text, size_t length)
{
    return text.substr(0, std::min(length, text.size()));
}

// The four edges of a rectangle in the steel frame colour.
void DrawFrame(double x0, double top, double x1, double bottom, double width)
{
    DrawBorderLine(x0, top, x1, top, width);
    DrawBorderLine(x0, bottom, x1, bottom, width);
    DrawBorderLine(x0, top, x0, bottom, width);
    DrawBorderLine(x1, top, x1, bottom, width);
}

// A content chip of the header: the name and "OK", "NO" or "?".
void DrawContentChip(const std::string& name, const std::string& value, bool present, double x, double y)
{
    const bool named = value.find_first_not_of(" \t\n\v\f\r") != std::string::npos;
    const GLColor& fill = present ? kChipOkFill : named ? kChipMissingFill : kChipUnknownFill;
    const GLColor& text = present ? LobbyLimeColor : named ? LobbyRedColor : LobbyGreenColor;
    const char* state = present ? "OK" : named ? "NO" : "?";
    const double top = y + 0.011;
    const double bottom = y - 0.011;
    DrawFilledRect(fill, x, top, x + 0.086, bottom);
    DrawThinLine(text, x, top, x + 0.086, top);
    DrawThinLine(text, x, bottom, x + 0.086, bottom);
    DrawTextPx(name + " " + state, 10, text, x + 0.006, y + 0.004);
}

// Where the content rows of the right column put label and value, and how
// much of the value fits.
struct ContentRowLayout {
    double labelX;
    double valueX;
    size_t length;
};

void DrawContentRow(const ContentRowLayout& row, const std::string& label, const std::string& value, bool present,
    double y)
{
    DrawTextDefault(label, LobbyYellowColor, row.labelX, y);
    DrawTextDefault(value.empty() ? std::string("(unknown)") : Head(value, row.length),
        present ? LobbyLimeColor : LobbyRedColor, row.valueX, y);
}

// Where the option summary puts its rows.
struct OptionRowLayout {
    double baseY;
    double labelX;
    double valueX;
};

void DrawTextOptionRow(const OptionRowLayout& rows, const std::string& label, const std::string& value, int32_t row)
{
    const double y = rows.baseY - 0.032 * row;
    DrawTextPx(label, 12, LobbyYellowColor, rows.labelX, y);
    if (value.empty())
        DrawTextPx("(unknown)", 12, LobbyGreenColor, rows.valueX, y);
    else
        DrawTextPx(Head(value, 24), 12, LobbyLimeColor, rows.valueX, y);
}

// The own team or ally number: a locked box while the host has to confirm a
// change, else a button that opens the list of numbers.
void DrawOwnNumberCell(ClickRegions& regions, bool locked, int32_t value, int32_t action, double x0, double top,
    double x1, double bottom, int32_t textSize, double textX, double textY)
{
    const std::string text = std::to_string(value + 1);
    if (locked) {
        DrawFilledRect(kLockedCellFill, x0, top, x1, bottom);
        DrawBorderLine(x0, top, x1, top, 1.0);
        DrawBorderLine(x0, bottom, x1, bottom, 1.0);
        DrawTextPx(text, textSize, LobbyGreenColor, textX, textY);
        return;
    }
    DrawFilledRect(kEditableCellFill, x0, top, x1, bottom);
    DrawButton(regions, text, action, 0, x0, top, x1, bottom);
}

const char* OwnSyncText(int32_t state)
{
    switch (state) {
    case varnellobby::ContentStatusReady:
        return "OK";
    case varnellobby::ContentStatusMissingEngine:
        return "ENG";
    case varnellobby::ContentStatusMissingMap:
        return "MAP";
    case varnellobby::ContentStatusMissingGame:
        return "MOD";
    case varnellobby::ContentStatusPartial:
        return "NO";
    default:
        return "?";
    }
}

GLColor BattleColour(int32_t rgb)
{
    return GLColor(static_cast<float>((rgb >> 16) & 0xff) / 255.0f, static_cast<float>((rgb >> 8) & 0xff) / 255.0f,
        static_cast<float>(rgb & 0xff) / 255.0f, 1.0f);
}

// A side label of another user: "-" without a side, else the game's side name
// (the side wrapped into the list) or "Side <n>".
std::string SideLabel(int32_t side, const std::vector<std::string>& names)
{
    if (side < 0)
        return "-";
    if (!names.empty())
        return names[static_cast<size_t>(side) % names.size()];
    return "Side " + std::to_string(side);
}

// Shadow, background and edges of a drop-down list.
void DrawListBox(const GLColor& shadow, double x0, double top, double x1, double bottom, bool edges)
{
    DrawFilledRect(shadow, x0 - 0.004, top + 0.004, x1 + 0.004, bottom - 0.004);
    DrawFilledRect(kListFill, x0, top, x1, bottom);
    if (!edges)
        return;
    DrawBorderLine(x0, top, x1, top, 1.3);
    DrawBorderLine(x0, bottom, x1, bottom, 1.3);
    DrawBorderLine(x0, top, x0, bottom, 1.0);
    DrawBorderLine(x1, top, x1, bottom, 1.0);
}

class RoomPainter {
public:
    RoomPainter(VarnelLobbyView& view, VarnelLobbyWindow& window, const BattleInfo& battle, const RoomLayout& g)
        : m_view(view)
        , m_window(window)
        , m_battle(battle)
        , m_g(g)
        , m_users(window.lobby.roomUsers)
        , m_sideNames(window.FactionNames())
        , m_ownSide(window.LocalSideName())
    {
    }

    void Header();
    void Players();
    void Controls();
    void RightColumn();
    void DropDown();

private:
    bool IsOwnRow(const RoomUser& user) const
    {
        if (user.name.empty())
            return false;
        return user.name == m_window.lobby.ownName || user.name == m_window.settings.username;
    }
    void Row(const RoomUser& user, size_t index, double y);
    void ScrollBar(int32_t visible, int32_t count);
    double Preview();
    // The room's last failure in red; returns the y below it.
    double Notice(double y);
    double Downloads(double y);
    double Missing(double y);
    void Options(double y);

    VarnelLobbyView& m_view;
    VarnelLobbyWindow& m_window;
    const BattleInfo& m_battle;
    const RoomLayout& m_g;
    const std::vector<RoomUser>& m_users;
    const std::vector<std::string> m_sideNames;
    const std::string m_ownSide;
};

void RoomPainter::Header()
{
    const RoomLayout& g = m_g;
    const double T = g.top;
    DrawFilledRect(kHeaderFill, g.left, T - 0.004, g.leftEnd, T - 0.088);
    DrawBorderLine(g.left, T - 0.004, g.leftEnd, T - 0.004, 1.0);
    DrawBorderLine(g.left, T - 0.088, g.leftEnd, T - 0.088, 1.0);
    const double C = g.left + 0.485 * g.measure;

    DrawTextPx(m_battle.title.empty() ? std::string("(untitled battle)") : Head(m_battle.title, 36), 14,
        LobbyYellowColor, g.left + 0.01, T - 0.026);
    DrawTextPx(Head("Host " + m_battle.founder, 28), 12, LobbyLimeColor, g.left + 0.01, T - 0.066);

    int32_t players = 0;
    int32_t spectators = 0;
    for (const RoomUser& user : m_users)
        (user.spectator ? spectators : players) += 1;
    DrawTextPx("Players " + std::to_string(players) + "/" + std::to_string(std::max(0, m_battle.maxPlayers)), 12,
        LobbyLimeColor, C, T - 0.026);
    DrawTextPx("Specs " + std::to_string(spectators), 12, LobbyGreenColor, C + 0.155, T - 0.026);
    DrawTextPx("Allies " + TeamSizeString(m_users), 12, LobbyYellowColor, C + 0.27, T - 0.026);
    const bool running = m_window.IsCurrentBattleInGame();
    DrawTextPx(running ? "Running" : "Idle", 12, running ? LobbyLimeColor : LobbyGreenColor, C, T - 0.068);

    const NetworkState net = RoomNetworkState(m_window.lobby.connected, m_window.client.lastReceiveMs.load(),
        varnellobby::SteadyMilliseconds());
    DrawTextPx(net.text, 12, *net.color, C + 0.392, T - 0.026);
    if (m_window.rejoinPending)
        DrawTextPx("Restoring", 12, LobbyRedColor, C + 0.392, T - 0.068);

    const double chipY = T - 0.065;
    DrawContentChip("Eng", m_battle.engineVersion, m_battle.engineLocal, C + 0.11, chipY);
    DrawContentChip("Mod", m_battle.game, m_battle.gameLocal, C + 0.204, chipY);
    DrawContentChip("Map", m_battle.map, m_battle.mapLocal, C + 0.298, chipY);
}

void RoomPainter::Players()
{
    const RoomLayout& g = m_g;
    const double T = g.top;
    const double y0 = T - 0.162;
    const int32_t visible = std::max(1, static_cast<int32_t>(std::floor((y0 - (g.split + 0.118)) / kRowStep)) + 1);
    const int32_t count = static_cast<int32_t>(m_users.size());
    VarnelLobbyView::ScrollArea& area = m_view.roomPlayersArea;
    area.bar.maximum = std::max(0, count - visible);
    area.bar.offset = std::clamp(area.bar.offset, 0, area.bar.maximum);
    area.x0 = g.left;
    area.top = T - 0.1;
    area.x1 = g.leftEnd;
    area.bottom = g.split + 0.092;

    DrawFilledRect(kTableHeaderFill, g.left, T - 0.1, g.leftEnd, T - 0.142);
    if (m_window.rejoinPending) {
        DrawFilledRect(kStaleBannerFill, g.left, T - 0.098, g.leftEnd, T - 0.144);
        DrawTextDefault("Room state stale - reconnecting and restoring membership", LobbyYellowColor, g.left + 0.012,
            T - 0.122);
    } else {
        for (size_t c = 0; c < kColumns.size(); ++c)
            DrawTextDefault(kColumns[c].title, LobbyGreenColor, ColumnX(g, static_cast<ColumnIndex>(c)), T - 0.122);
    }

    m_view.rankTooltipVisible = false;
    const int32_t end = std::min(area.bar.offset + visible, count);
    for (int32_t i = area.bar.offset; i < end; ++i)
        Row(m_users[static_cast<size_t>(i)], static_cast<size_t>(i), y0 - kRowStep * (i - area.bar.offset));
    if (m_view.rankTooltipVisible)
        DrawRankTooltip(m_view, m_view.rankTooltipRank, m_view.rankTooltipX, m_view.rankTooltipY);

    ScrollBar(visible, count);
    DrawBorderLine(g.left, g.split + 0.092, g.leftEnd, g.split + 0.092, 1.0);
}

void RoomPainter::Row(const RoomUser& user, size_t index, double y)
{
    const RoomLayout& g = m_g;
    ClickRegions& regions = m_view.clickRegions;
    const bool own = IsOwnRow(user);
    if (own)
        DrawFilledRect(kOwnRowFill, g.left, y + 0.018, g.start - 0.036, y - 0.016);
    else if (index % 2 == 0)
        DrawFilledRect(kStripeFill, g.left, y + 0.018, g.start - 0.036, y - 0.016);

    double X = ColumnX(g, kStatus);
    if (own && m_window.localSpectator)
        DrawTextPx("spec", 12, LobbyYellowColor, X, y);
    else if (own)
        DrawToggleButton(regions, "Ready", m_window.localReady, kActionToggleReady, X, y + 0.017, X + 0.112, y - 0.017);
    else if (user.spectator)
        DrawTextPx("spec", 12, LobbyYellowColor, X, y);
    else
        DrawTextPx(user.ready ? "ready" : "wait", 12, user.ready ? LobbyLimeColor : LobbyRedColor, X, y);

    X = ColumnX(g, kIn);
    DrawFilledRect(kInBoxFill, X, y + 0.012, X + 0.022, y - 0.01);
    DrawFrame(X, y + 0.012, X + 0.022, y - 0.01, 1.0);
    if (m_window.lobby.LookupNameFlag(user.name))
        DrawTextPx("X", 11, LobbyLimeColor, X + 0.006, y);

    X = ColumnX(g, kSync);
    if (own) {
        const int32_t state = m_battle.syncState;
        const GLColor& colour = state == 0 ? LobbyGreenColor : state == 1 ? LobbyLimeColor : LobbyRedColor;
        DrawTextPx(OwnSyncText(state), 12, colour, X + 0.004, y);
    } else if (user.sync == 1) {
        DrawTextPx("OK", 12, LobbyLimeColor, X + 0.004, y);
    } else if (user.sync == 2) {
        DrawTextPx("NO", 12, LobbyRedColor, X + 0.004, y);
    } else {
        DrawTextPx("?", 12, LobbyGreenColor, X + 0.004, y);
    }

    X = ColumnX(g, kColor);
    if (own)
        DrawButton(regions, "", kActionColorDropDown, 0, X, y + 0.017, X + 0.036, y - 0.017);
    DrawFilledRect(user.colour < 0 ? kColourlessFill : BattleColour(user.colour), X + 0.006, y + 0.012, X + 0.03,
        y - 0.012);
    DrawFrame(X + 0.006, y + 0.012, X + 0.03, y - 0.012, 1.0);

    X = ColumnX(g, kFaction);
    if (own) {
        DrawButton(regions, "", kActionSideDropDown, 0, X, y + 0.017, X + 0.102, y - 0.017);
        m_view.DrawFactionIcon(m_ownSide, X + 0.004, y + 0.013, X + 0.026, y - 0.013);
        DrawTextPx(Head(m_ownSide, 8), 12, LobbyLimeColor, X + 0.032, y);
    } else {
        const std::string label = SideLabel(user.side, m_sideNames);
        if (label != "-")
            m_view.DrawFactionIcon(label, X + 0.004, y + 0.013, X + 0.026, y - 0.013);
        DrawTextPx(Head(label, 8), 12, user.spectator ? LobbyGreenColor : LobbyLimeColor, X + 0.032, y);
    }

    X = ColumnX(g, kRank);
    m_view.DrawRankIcon(user.rank, X + 0.01, y + 0.014, X + 0.036, y - 0.012);

    X = ColumnX(g, kSkill);
    DrawTextPx(NumberText2(user), 12, user.skill < 0.0 ? LobbyGreenColor : LobbyLimeColor, X, y);

    X = ColumnX(g, kBonus);
    DrawTextPx(PercentText(user), 12, LobbyGreenColor, X + 0.004, y);

    X = ColumnX(g, kNickname);
    DrawTextDefault(Head(user.name, 18), own ? LobbyRedColor : LobbyLimeColor, X, y);

    // Team and ally: the own numbers come from the window's own status, which
    // leads the row while a change is on its way.
    struct NumberCell {
        ColumnIndex column;
        int32_t own;
        int32_t row;
        int32_t action;
    };
    const NumberCell cells[] { { kTeam, m_window.localTeam, user.team, kActionTeamDropDown },
        { kAlly, m_window.localAlly, user.ally, kActionAllyDropDown } };
    for (const NumberCell& cell : cells) {
        X = ColumnX(g, cell.column);
        if (own)
            DrawOwnNumberCell(regions, m_window.teamAllyEditPending, cell.own, cell.action, X, y + 0.017, X + 0.062,
                y - 0.017, 12, X + 0.006, y);
        else
            DrawTextPx(std::to_string(cell.row + 1), 12, LobbyGreenColor, X + 0.014, y);
    }
}

void RoomPainter::ScrollBar(int32_t visible, int32_t count)
{
    const RoomLayout& g = m_g;
    lobbyview::ViewScrollBar& bar = m_view.roomPlayersArea.bar;
    bar.barX0 = g.start - 0.03;
    bar.barX1 = g.start - 0.016;
    bar.trackTop = g.top - 0.146;
    bar.trackBottom = g.split + 0.092;
    DrawFilledRect(kScrollTrackFill, bar.barX0, bar.trackTop, bar.barX1, bar.trackBottom);
    if (bar.maximum > 0) {
        const double h = std::max(bar.trackTop - bar.trackBottom, 0.001);
        const double t = std::max(visible * h / std::max(count, visible), 0.05);
        const double r = std::max(h - t, 0.001);
        const double p = std::clamp(static_cast<double>(bar.offset) / bar.maximum, 0.0, 1.0);
        bar.thumbTop = bar.trackTop - p * r;
        bar.thumbBottom = bar.thumbTop - t;
    } else {
        bar.thumbTop = bar.trackTop;
        bar.thumbBottom = bar.trackBottom;
    }
    DrawFilledRect(bar.maximum > 0 ? LobbyYellowColor : LobbyGreenColor, g.start - 0.028, bar.thumbTop,
        g.start - 0.018, bar.thumbBottom);
}

void RoomPainter::Controls()
{
    const RoomLayout& g = m_g;
    ClickRegions& regions = m_view.clickRegions;
    const double x1 = g.left;
    const double top = g.split + 0.058;
    const double bottom = g.split + 0.018;
    const double ym = g.split + 0.038;
    const double labelY = g.split + 0.032;
    const bool locked = m_window.teamAllyEditPending;

    DrawTextDefault("Team", LobbyGreenColor, x1, labelY);
    DrawOwnNumberCell(regions, locked, m_window.localTeam, kActionTeamDropDown, x1 + 0.05, top, x1 + 0.095, bottom,
        14, x1 + 0.058, ym + 0.006);
    DrawTextDefault("Ally", LobbyGreenColor, x1 + 0.108, labelY);
    DrawOwnNumberCell(regions, locked, m_window.localAlly, kActionAllyDropDown, x1 + 0.15, top, x1 + 0.195, bottom,
        14, x1 + 0.158, ym + 0.006);

    DrawTextDefault("Side", LobbyGreenColor, x1 + 0.21, labelY);
    DrawButton(regions, "", kActionSideDropDown, 0, x1 + 0.255, top, x1 + 0.365, bottom);
    m_view.DrawFactionIcon(m_ownSide, x1 + 0.26, g.split + 0.052, x1 + 0.284, g.split + 0.024);
    DrawTextPx(Head(m_ownSide, 8), 12, LobbyLimeColor, x1 + 0.292, ym + 0.006);

    DrawSelectorButton(regions, { "Player", "Spec" }, m_window.localSpectator ? 1 : 0, kActionPlayerOrSpectator,
        x1 + 0.385, top, x1 + 0.565, bottom);
    DrawToggleButton(regions, "Ready", m_window.localReady, kActionToggleReady, x1 + 0.58, top, x1 + 0.72, bottom);
    DrawToggleButton(regions, "Auto", m_window.autoLaunchOnStart, kActionToggleAutoLaunch, x1 + 0.735, top,
        x1 + 0.825, bottom);
    const double e = std::min(x1 + 0.935, std::max(x1 + 0.905, g.leftEnd - 0.128));
    DrawButton(regions, "Start", kActionStartBattle, 0, x1 + 0.835, top, e, bottom);

    DrawFilledRect(kAllySizesFill, e + 0.01, top, g.leftEnd, bottom);
    DrawBorderLine(e + 0.01, top, g.leftEnd, top, 1.0);
    DrawBorderLine(e + 0.01, bottom, g.leftEnd, bottom, 1.0);
    DrawTextDefault("Allies " + TeamSizeString(m_users), LobbyYellowColor, e + 0.018, labelY);
}

void RoomPainter::RightColumn()
{
    const RoomLayout& g = m_g;
    DrawBorderLine(g.start - 0.007, g.top, g.start - 0.007, g.bottom + 0.022, 1.0);
    const double vb = Preview();

    const double R = g.column;
    const double valueX = g.start + 0.2 * R;
    const ContentRowLayout content { g.start, valueX,
        static_cast<size_t>(std::clamp((g.right - valueX) / 0.0105, 18.0, 58.0)) };
    const double y0 = vb - 0.036;
    DrawContentRow(content, "Engine", m_battle.engineVersion, m_battle.engineLocal, y0);
    DrawContentRow(content, "Mod", m_battle.game, m_battle.gameLocal, y0 - 0.032);
    DrawContentRow(content, "Map", m_battle.map, m_battle.mapLocal, y0 - 0.064);

    double y = Notice(y0 - 0.1);
    y = Downloads(y);
    y = Missing(y);
    Options(y);

    ClickRegions& regions = m_view.clickRegions;
    const double now = m_window.Now();
    if (m_window.votePromptOpen && (m_window.votePromptExpiry <= 0.0 || m_window.votePromptExpiry > now)) {
        DrawButton(regions, "Vote Yes", kActionVoteYes, 0, g.start, g.bottom + 0.126, g.start + 0.48 * R,
            g.bottom + 0.086);
        DrawButton(regions, "Vote No", kActionVoteNo, 0, g.start + 0.52 * R, g.bottom + 0.126, g.right,
            g.bottom + 0.086);
    }

    const double top = g.bottom + 0.074;
    const double bottom = g.bottom + 0.03;
    DrawButton(regions, "Re-sync", kActionSyncBattle, 0, g.start, top, g.start + 0.095, bottom);
    DrawButton(regions, "Leave", kActionLeaveBattle, 0, g.start + 0.105, top, g.start + 0.185, bottom);
    DrawButton(regions, "Start", kActionStartBattle, 0, g.start + 0.195, top, g.start + 0.275, bottom);
    DrawSelectorButton(regions, { "Player", "Spec" }, m_window.localSpectator ? 1 : 0, kActionPlayerOrSpectator,
        g.right - 0.22, top, g.right, bottom);
}

double RoomPainter::Preview()
{
    const RoomLayout& g = m_g;
    const double S = g.start;
    const double T = g.top;
    const double vb = T - 0.006 - std::max(0.5 * (g.top - g.bottom), 0.24);
    MapPreview& preview = m_view.mapPreview;
    DrawFilledRect(kPreviewFill, S, T - 0.006, g.right, vb);
    preview.viewerRect[0] = S;
    preview.viewerRect[1] = T - 0.006;
    preview.viewerRect[2] = g.right;
    preview.viewerRect[3] = vb;
    preview.viewerHovered = IsHovered(S, T - 0.006, g.right, vb);

    if (m_view.EnsureMapViewer(m_battle)) {
        m_view.DrawMapViewer(m_battle, S, T - 0.006, g.right, vb);
        if (preview.viewerHovered)
            DrawTextPx("Drag to orbit. Middle-drag to pan. Wheel to zoom.", 12, LobbyLimeColor, S + 0.01, vb + 0.02);
    } else {
        const bool local = m_battle.mapLocal;
        DrawFilledRect(kPreviewPlaceholderFill, S + 0.02, T - 0.036, g.right - 0.02, vb + 0.03);
        const double x = S + 0.025;
        const double width = std::max(g.right - S - 0.05, 0.05);
        const std::string status = !preview.mapStatus.empty() ? preview.mapStatus
            : local                                            ? "map viewer unavailable"
                                                               : "missing local map";
        double y = DrawWrappedText(status, 12, local ? LobbyYellowColor : LobbyRedColor, 2, x, T - 0.066, width);
        y = DrawWrappedText(m_battle.map, 14, local ? LobbyLimeColor : LobbyRedColor, 2, x, y - 0.012, width);
        DrawWrappedText(local ? "local map detected" : "missing local map", 12,
            local ? LobbyGreenColor : LobbyRedColor, 1, x, std::max(y - 0.012, vb + 0.04), width);
    }

    const GLColor& frame = preview.viewerHovered ? LobbyYellowColor : LobbySteelColor;
    DrawLine(frame, S, T - 0.006, g.right, T - 0.006, 1.1);
    DrawLine(frame, S, vb, g.right, vb, 1.1);
    DrawLine(frame, S, T - 0.006, S, vb, 1.1);
    DrawLine(frame, g.right, T - 0.006, g.right, vb, 1.1);
    return vb;
}

double RoomPainter::Notice(double y)
{
    // The last room action that failed, else a sync that failed.
    const std::string& text = !m_window.roomNotice.empty() ? m_window.roomNotice
        : m_window.syncStatusFailed                        ? m_window.syncStatusText
                                                           : m_window.roomNotice;
    if (text.empty())
        return y;
    return DrawWrappedText(text, 12, LobbyRedColor, 2, m_g.start, y - 0.012, m_g.right - m_g.start) - 0.012;
}

double RoomPainter::Downloads(double y)
{
    const RoomLayout& g = m_g;
    struct Bar {
        int32_t progress;
        const char* label;
    };
    const Bar bars[] { { m_window.engineProgress, "Downloading engine" }, { m_window.gameProgress, "Downloading mod" },
        { m_window.mapProgress, "Downloading map" } };
    bool any = false;
    for (const Bar& bar : bars) {
        if (bar.progress < 0)
            continue;
        const int32_t p = std::clamp(bar.progress, 0, 100);
        DrawFilledRect(kDownloadTrackFill, g.start, y, g.right, y - 0.026);
        DrawFilledRect(kDownloadBarFill, g.start, y, g.start + p / 100.0 * (g.right - g.start), y - 0.026);
        DrawBorderLine(g.start, y, g.right, y, 1.0);
        DrawBorderLine(g.start, y - 0.026, g.right, y - 0.026, 1.0);
        DrawTextPx(bar.label, 12, LobbyYellowColor, g.start + 0.006, y - 0.018);
        DrawTextPx(std::to_string(p) + "%", 12, LobbyYellowColor, g.right - 0.06, y - 0.018);
        y -= 0.054;
        any = true;
    }
    return any ? y - 0.008 : y;
}

double RoomPainter::Missing(double y)
{
    const RoomLayout& g = m_g;
    if (m_battle.missing.empty())
        return y;
    ClickRegions& regions = m_view.clickRegions;
    const double S = g.start;
    const double R = g.column;
    DrawTextDefault("Missing content", LobbyGreenColor, S, y);
    y -= 0.032;
    for (const std::string& item : m_battle.missing) {
        DrawTextPx(Head(item, 36), 12, LobbyRedColor, S + 0.006, y);
        const double top = y + 0.02;
        const double bottom = y - 0.008;
        if (item.rfind("engine:", 0) == 0) {
            DrawButton(regions, "Download engine", kActionDownloadBattleEngine, 0, S + 0.52 * R, top, g.right, bottom);
        } else if (item.rfind("map:", 0) == 0) {
            DrawButton(regions, "Download map", kActionDownloadBattleMap, 0, S + 0.52 * R, top, S + 0.76 * R, bottom);
            DrawButton(regions, "Find", kActionSearchBattleMap, 0, S + 0.78 * R, top, g.right, bottom);
        } else if (item.rfind("game/mod:", 0) == 0) {
            DrawButton(regions, "Sync game", kActionSyncBattle, 0, S + 0.52 * R, top, g.right, bottom);
        }
        y -= 0.048;
        if (y < g.bottom + 0.274)
            break;
    }
    return y - 0.012;
}

void RoomPainter::Options(double y)
{
    const RoomLayout& g = m_g;
    const MapViewerState& state = m_view.mapPreview.state;
    const bool waterPlane = state.HasMesh() && state.mapData.hasWaterPlane;
    const OptionRowLayout rows { y - 0.03, g.start, g.start + 0.5 * g.column };
    const std::vector<RoomOptionRow> options = RoomOptionRows(m_battle, waterPlane);
    for (size_t r = 0; r < options.size(); ++r)
        DrawTextOptionRow(rows, options[r].label, options[r].value, static_cast<int32_t>(r));
}

void RoomPainter::DropDown()
{
    if (!m_view.dropDownOpen)
        return;
    ClickRegions& regions = m_view.clickRegions;
    const double ax0 = m_view.dropDownLeft;
    const double ay = m_view.dropDownTop;
    const double ax1 = m_view.dropDownRight;
    const int32_t kind = m_view.dropDownKind;

    if (kind == kActionTeamDropDown || kind == kActionAllyDropDown) {
        if (m_window.teamAllyEditPending)
            return;
        const bool team = kind == kActionTeamDropDown;
        const int32_t selected = team ? m_window.localTeam : m_window.localAlly;
        const double xr = ax0 + std::max(ax1 - ax0, 0.072);
        DrawListBox(kTeamListShadow, ax0, ay, xr, ay - kTeamEntryHeight * kTeamEntries, true);
        for (int32_t i = 0; i < kTeamEntries; ++i) {
            const double ti = ay - kTeamEntryHeight * i;
            const double bi = ti - kTeamEntryHeight;
            const bool chosen = i == selected;
            DrawFilledRect(chosen ? kOwnRowFill : kListEntryFill, ax0, ti, xr, bi);
            DrawThinLine(kListSeparator, ax0, bi, xr, bi);
            DrawTextDefault(std::to_string(i + 1), chosen ? LobbyYellowColor : LobbyLimeColor, ax0 + 0.014, ti - 0.01);
            regions.push_back({ ax0, ti, xr, bi, team ? kActionSetTeam : kActionSetAlly, i, {} });
        }
    } else if (kind == kActionSideDropDown) {
        const int32_t entries = std::max<int32_t>(1, static_cast<int32_t>(m_sideNames.size()));
        const double xr = ax0 + std::max(ax1 - ax0, 0.17);
        DrawListBox(kSideListShadow, ax0, ay, xr, ay - kSideEntryHeight * entries, true);
        for (int32_t i = 0; i < entries; ++i) {
            const double ti = ay - kSideEntryHeight * i;
            const double bi = ti - kSideEntryHeight;
            const bool chosen = i == m_window.localSide;
            const std::string label
                = m_sideNames.empty() ? "Side " + std::to_string(i) : m_sideNames[static_cast<size_t>(i)];
            DrawFilledRect(chosen ? kOwnRowFill : kListEntryFill, ax0, ti, xr, bi);
            DrawThinLine(kListSeparator, ax0, bi, xr, bi);
            m_view.DrawFactionIcon(label, ax0 + 0.007, ti - 0.005, ax0 + 0.039, ti - 0.035);
            DrawTextDefault(Head(label, 18), chosen ? LobbyYellowColor : LobbyLimeColor, ax0 + 0.05, ti - 0.014);
            regions.push_back({ ax0, ti, xr, bi, kActionSetSide, i, {} });
        }
    } else if (kind == kActionColorDropDown) {
        DrawListBox(kSideListShadow, ax0, ay, ax0 + 4 * kColourCell, ay - 4 * kColourCell, false);
        for (int32_t i = 0; i < static_cast<int32_t>(kBattleColorPalette.size()); ++i) {
            const double cx = ax0 + kColourCell * (i % 4);
            const double cy = ay - kColourCell * (i / 4);
            const int32_t rgb = kBattleColorPalette[static_cast<size_t>(i)];
            DrawFilledRect(BattleColour(rgb), cx + 0.006, cy - 0.006, cx + 0.034, cy - 0.034);
            if (rgb == m_window.localColour)
                DrawLine(LobbyYellowColor, cx + 0.004, cy - 0.004, cx + 0.036, cy - 0.004, 1.5);
            regions.push_back({ cx, cy, cx + kColourCell, cy - kColourCell, kActionSetColor, i, {} });
        }
    }
}

} // namespace

void VarnelLobbyView::DrawRoomTab(double left, double top, double right, double bottom)
{
    textLines.clear();
    textLineCounter = 0;
    const BattleInfo* battle = m_owner ? m_owner->CurrentBattle() : nullptr;
    if (battle == nullptr) {
        mapPreview.viewerHovered = false;
        std::fill(std::begin(mapPreview.viewerRect), std::end(mapPreview.viewerRect), 0.0);
        DrawTextPx("Join or select a battle in the Battles tab.", 16, LobbyGreenColor, left, top);
        return;
    }
    const RoomLayout layout = MakeLayout(left, top, right, bottom, roomSplit);
    RoomPainter painter(*this, *m_owner, *battle, layout);
    painter.Header();
    painter.Players();
    painter.Controls();
    DrawRoomBattleChat(left, bottom, layout.start, layout.split, battle->founder);
    painter.RightColumn();
    painter.DropDown();
}
