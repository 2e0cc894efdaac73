// VarnelLobbyView: the Room tab. A header with the battle's title, host, head
// counts, network and content state; the players and spectators table with
// the user's own row editable in place; the row of own status controls; the
// battle chat; and a right column (LobbyViewRoomColumn.cpp) with the map
// preview, the battle's content, downloads, options, votes and the room
// buttons. The team, ally, side and colour drop-down lists go on top. Where
// everything goes comes from RoomTabLayout.
#include "lobbyview/VarnelLobbyView.h"

#include "lobby/LobbyClient.h"
#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyTextLayout.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/RoomTabLayout.h"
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
const GLColor kTeamListShadow { 0.006f, 0.012f, 0.016f, 0.98f };
const GLColor kSideListShadow { 0.004f, 0.01f, 0.014f, 1.0f };
const GLColor kListFill { 0.018f, 0.03f, 0.04f, 1.0f };
const GLColor kListEntryFill { 0.024f, 0.044f, 0.056f, 1.0f };
const GLColor kListSeparator { 0.045f, 0.085f, 0.105f, 1.0f };

// Height of the list entries.
constexpr double kTeamEntryHeight = 0.03;
constexpr double kSideEntryHeight = 0.04;
constexpr double kColourCell = 0.04;
// The lists hand out the zero-based values 0 to 15 and label them 1 to 16.
constexpr int32_t kTeamEntries = 16;
// Least space between the end of one header text and the start of the next, used when a text is
// too wide for its planned offset.
constexpr double kHeaderGap = 0.012;

// The three chip fills follow the same choice as the chip's word: present, named but not present,
// and no name known.
const GLColor kChipOkFill { 0.02f, 0.1f, 0.05f, 1.0f };
const GLColor kChipMissingFill { 0.13f, 0.026f, 0.022f, 1.0f };
const GLColor kChipUnknownFill { 0.045f, 0.052f, 0.06f, 1.0f };

// Cuts by count of chars and adds no "...". Where the width matters too, callers pass the result
// on to EllipsizeText, so a text can be shortened twice.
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

// A content chip of the header: the name and "OK", "NO" or "?", in a box as
// wide and as tall as that text needs.
std::string ChipText(const std::string& name, const std::string& value, bool present)
{
    // A value of nothing but white space counts as no name. With present false, "Eng" and the
    // value "  " give "Eng ?", while a real version string gives "Eng NO". When present is true
    // the value does not matter.
    const bool named = value.find_first_not_of(" \t\n\v\f\r") != std::string::npos;
    return name + " " + (present ? "OK" : named ? "NO" : "?");
}

// The 0.012 is the 0.006 margin on both sides of the label, which DrawContentChip applies as its
// text offset. Header measures with this same function, so the space it plans is the width that is
// drawn.
double ChipWidth(const std::string& text)
{
    return std::max(0.086, TextWidth(text, 10) + 0.012);
}

void DrawContentChip(const std::string& name, const std::string& value, bool present, double x, double y)
{
    // This test has to stay the same as the one in ChipText, or a chip's colours would contradict
    // its word.
    const bool named = value.find_first_not_of(" \t\n\v\f\r") != std::string::npos;
    const GLColor& fill = present ? kChipOkFill : named ? kChipMissingFill : kChipUnknownFill;
    const GLColor& text = present ? LobbyLimeColor : named ? LobbyRedColor : LobbyGreenColor;
    const std::string label = ChipText(name, value, present);
    const double half = FitHeight(0.022, 10) / 2.0;
    // The y passed in is where the text is drawn. The box is centred on y plus GlyphLift(10)
    // instead, so a caller can give chips and plain texts of one header line the same y.
    const double middle = y + GlyphLift(10);
    const double right = x + ChipWidth(label);
    DrawFilledRect(fill, x, middle + half, right, middle - half);
    DrawThinLine(text, x, middle + half, right, middle + half);
    DrawThinLine(text, x, middle - half, right, middle - half);
    const LayoutBox box("chip", x, middle + half, right, middle - half);
    DrawTextPx(label, 10, text, x + 0.006, y);
}

// The own team or ally number: a locked box while the host has to confirm a
// change, else a button that opens the list of numbers.
void DrawOwnNumberCell(ClickRegions& regions, bool locked, int32_t value, int32_t action, double x0, double top,
    double x1, double bottom, int32_t textSize, double textX)
{
    // Team and ally numbers are kept from zero and shown from one: the value 4 reads "5".
    const std::string text = std::to_string(value + 1);
    // The locked branch leaves regions untouched, so the box gives a click nothing to open. The
    // text size and textX count here alone; in the other branch DrawButton gets the label without
    // them.
    if (locked) {
        DrawFilledRect(kLockedCellFill, x0, top, x1, bottom);
        DrawBorderLine(x0, top, x1, top, 1.0);
        DrawBorderLine(x0, bottom, x1, bottom, 1.0);
        const LayoutBox box("locked cell", x0, top, x1, bottom);
        DrawTextPx(text, textSize, LobbyGreenColor, textX, TextCentreY(top, bottom, textSize));
        return;
    }
    DrawFilledRect(kEditableCellFill, x0, top, x1, bottom);
    DrawButton(regions, text, action, 0, x0, top, x1, bottom);
}

// Short word for the own content status, used in the Sync column of the own row. A status without
// a case of its own falls to "?".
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

// Reads the colour as 0xRRGGBB and ignores higher bits: 0xFF8000 gives red 1.0, green 128/255 =
// about 0.5 and blue 0. A negative value would still give some colour, so Row tests for "no
// colour" before it calls this.
GLColor BattleColour(int32_t rgb)
{
    return GLColor(static_cast<float>((rgb >> 16) & 0xff) / 255.0f, static_cast<float>((rgb >> 8) & 0xff) / 255.0f,
        static_cast<float>(rgb & 0xff) / 255.0f, 1.0f);
}

// A side label of another user: "-" without a side, else the game's side name
// (the side wrapped into the list) or "Side <n>".
std::string SideLabel(int32_t side, const std::vector<std::string>& names)
{
    // This test comes first because the cast to size_t below would turn -1 into a huge index and
    // name some side at random.
    if (side < 0)
        return "-";
    // The check for an empty list also keeps the modulo from dividing by zero. With three names,
    // side 5 becomes 5 % 3 = 2, the last name.
    if (!names.empty())
        return names[static_cast<size_t>(side) % names.size()];
    return "Side " + std::to_string(side);
}

// Shadow, background and edges of a drop-down list.
void DrawListBox(const GLColor& shadow, double x0, double top, double x1, double bottom, bool edges)
{
    // The shadow reaches 0.004 past the list on each side and is painted first, so a thin rim of
    // it stays visible around the fill.
    DrawFilledRect(shadow, x0 - 0.004, top + 0.004, x1 + 0.004, bottom - 0.004);
    DrawFilledRect(kListFill, x0, top, x1, bottom);
    if (!edges)
        return;
    DrawBorderLine(x0, top, x1, top, 1.3);
    DrawBorderLine(x0, bottom, x1, bottom, 1.3);
    DrawBorderLine(x0, top, x0, bottom, 1.0);
    DrawBorderLine(x1, top, x1, bottom, 1.0);
}

// A list of `height` below `top` moved up as far as it takes to end inside
// the view.
double ListTop(double top, double height)
{
    // Heights grow upwards and the view ends at -1.0. A list 0.48 high that wants its top at -0.8
    // would end at -1.28; the result is max(-0.8, -0.51) = -0.51, so it ends at -0.99. A list that
    // already fits keeps its top.
    return std::max(top, -1.0 + 0.01 + height);
}

// One text of a header line: where the layout wants it (offset from the
// second column) and what it says.
struct HeaderText {
    std::string text;
    int32_t size;
    // Null for chips, which get their colours in DrawContentChip. Header dereferences it for the
    // other texts, so an entry without the chip flag must set it.
    const GLColor* color;
    double offset;
    // Selects ChipWidth instead of TextWidth when measuring, and DrawContentChip instead of plain
    // text when drawing.
    bool chip { false };
};

// Paints the left part of the tab and the drop-down lists for a single DrawRoomTab call. It keeps
// references and copies nothing, so the battle, the layout, the side names and the own side must
// outlive it. The lasting state, such as scroll offsets, click regions and the open list, stays in
// the view and the window.
class RoomPainter {
public:
    RoomPainter(VarnelLobbyView& view, VarnelLobbyWindow& window, const BattleInfo& battle, const RoomLayout& g,
        const std::vector<std::string>& sideNames, const std::string& ownSide)
        : m_view(view)
        , m_window(window)
        , m_battle(battle)
        , m_g(g)
        , m_users(window.lobby.roomUsers)
        , m_sideNames(sideNames)
        , m_ownSide(ownSide)
    {
    }

    void Header();
    void Players();
    void Controls();
    void DropDown();

private:
    bool IsOwnRow(const RoomUser& user) const
    {
        // Without this test a user with an empty name would count as the own row whenever the own
        // name or the settings' user name is still empty.
        if (user.name.empty())
            return false;
        // Either name is enough, so the own row is also found by the user name from the settings
        // when the lobby's own name differs from it.
        return user.name == m_window.lobby.ownName || user.name == m_window.settings.username;
    }
    void Row(const RoomUser& user, size_t index, double top);
    void ScrollBar(int32_t visible, int32_t count);

    VarnelLobbyView& m_view;
    VarnelLobbyWindow& m_window;
    const BattleInfo& m_battle;
    const RoomLayout& m_g;
    const std::vector<RoomUser>& m_users;
    const std::vector<std::string>& m_sideNames;
    const std::string& m_ownSide;
};

void RoomPainter::Header()
{
    const RoomLayout& g = m_g;
    DrawFilledRect(kHeaderFill, g.left, g.headerTop, g.leftEnd, g.headerBottom);
    DrawBorderLine(g.left, g.headerTop, g.leftEnd, g.headerTop, 1.0);
    DrawBorderLine(g.left, g.headerBottom, g.leftEnd, g.headerBottom, 1.0);

    // Heads are counted from the user list on each draw, so the two numbers always add up to the
    // number of users in that list.
    int32_t players = 0;
    int32_t spectators = 0;
    for (const RoomUser& user : m_users)
        (user.spectator ? spectators : players) += 1;
    const bool running = m_window.IsCurrentBattleInGame();
    // The state is worked out from the connected flag, the time of the last receipt and the
    // present time, so it can change between draws without a new message.
    const NetworkState net = RoomNetworkState(m_window.lobby.connected, m_window.client.lastReceiveMs.load(),
        varnellobby::SteadyMilliseconds());
    // The last number of each entry is its offset from the second column, not a position in the
    // view. A negative player limit is shown as 0.
    std::vector<HeaderText> first { { "Players " + std::to_string(players) + "/"
                                            + std::to_string(std::max(0, m_battle.maxPlayers)),
                                        12, &LobbyLimeColor, 0.0 },
        { "Specs " + std::to_string(spectators), 12, &LobbyGreenColor, 0.155 },
        { "Allies " + TeamSizeString(m_users), 12, &LobbyYellowColor, 0.27 },
        { net.text, 12, net.color, 0.392 } };
    std::vector<HeaderText> second { { running ? "Running" : "Idle", 12, running ? &LobbyLimeColor : &LobbyGreenColor,
                                         0.0 },
        { ChipText("Eng", m_battle.engineVersion, m_battle.engineLocal), 10, nullptr, 0.11, true },
        { ChipText("Mod", m_battle.game, m_battle.gameLocal), 10, nullptr, 0.204, true },
        { ChipText("Map", m_battle.map, m_battle.mapLocal), 10, nullptr, 0.298, true } };
    // Shares the offset 0.392 with the network text of the first line, so the two stand under each
    // other as long as nothing before them pushes them right.
    if (m_window.room.rejoinPending)
        second.push_back({ "Restoring", 12, &LobbyRedColor, 0.392 });

    // Each text at its place after the second column or after the text
    // before it; the second column moves left as far as both lines need to
    // end inside the header, and the title and the host give way ("..."; the
    // side panel shows them whole).
    const auto widthOf = [](const HeaderText& t) { return t.chip ? ChipWidth(t.text) : TextWidth(t.text, t.size); };
    // Returns the start of each text and the end of the line for a second column at c. With c = 0,
    // a first text 0.16 wide ends at 0.16, so the next one starts at max(0.155, 0.172) = 0.172 and
    // not at its own offset. It draws nothing, so it serves both for measuring and, with the final
    // c, for drawing.
    const auto place = [&](const std::vector<HeaderText>& line, double c) {
        std::vector<double> xs;
        double end = c;
        for (size_t i = 0; i < line.size(); ++i) {
            const double x = i == 0 ? c : std::max(c + line[i].offset, end + kHeaderGap);
            xs.push_back(x);
            end = x + widthOf(line[i]);
        }
        return std::make_pair(xs, end);
    };
    const double limit = g.leftEnd - 0.01;
    const double titleLeast = g.left + 0.01 + TextWidth(12, 20);
    double c = g.secondColumn;
    // Each position in a line is c plus something that does not depend on c, so moving c left by
    // the overflow moves the line's end by just as much. One correction is therefore enough and no
    // loop is needed.
    const double overflow = std::max(place(first, c).second, place(second, c).second) - limit;
    // The extra 1e-6 keeps rounding from leaving the end a hair past the limit. The lower bound on
    // c can stop the move early; the plain texts that then run over are shortened in draw.
    if (overflow > 0.0)
        c = std::max(c - overflow - 1e-6, titleLeast + kHeaderGap);

    const std::string title = m_battle.title.empty() ? std::string("(untitled battle)") : Head(m_battle.title, 36);
    // Must be computed after c has its final value, since the title and the host end one gap
    // before the second column.
    const double titleRoom = c - kHeaderGap - (g.left + 0.01);
    DrawTextPx(EllipsizeText(title, titleRoom), 14, LobbyYellowColor, g.left + 0.01, g.headerLine1);
    // The cut counts the word "Host " too, so 28 leaves 23 for the founder's name before the width
    // is even looked at.
    DrawTextPx(EllipsizeText(Head("Host " + m_battle.founder, 28), titleRoom), 12, LobbyLimeColor, g.left + 0.01,
        g.headerLine2);
    const auto draw = [&](const std::vector<HeaderText>& line, double y) {
        const std::vector<double> xs = place(line, c).first;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i].chip) {
                // The chip is recognised by the first three letters of its text, so a chip name
                // must be exactly three letters long, and a name other than "Eng" or "Mod" is
                // taken for the map. The value and the flag are read from the battle again because
                // the entry holds just the finished text.
                const std::string name = line[i].text.substr(0, 3);
                const std::string& value = name == "Eng" ? m_battle.engineVersion
                    : name == "Mod"                     ? m_battle.game
                                                        : m_battle.map;
                const bool present = name == "Eng" ? m_battle.engineLocal
                    : name == "Mod"                ? m_battle.gameLocal
                                                   : m_battle.mapLocal;
                DrawContentChip(name, value, present, xs[i], y);
            } else {
                // A text that still finds no room ends in "..."; the controls
                // row repeats the ally sizes.
                DrawTextPx(EllipsizeText(line[i].text, std::max(limit - xs[i], 0.0)), line[i].size, *line[i].color,
                    xs[i], y);
            }
        }
    };
    draw(first, g.headerLine1);
    draw(second, g.headerLine2);
}

void RoomPainter::Players()
{
    const RoomLayout& g = m_g;
    // The 1e-9 rescues quotients that rounding leaves just below a whole number: 0.3 / 0.1 comes
    // out slightly under 3 and would lose a row. The minimum of 1 keeps the visible count positive
    // in a table too low for a row.
    const int32_t visible
        = std::max(1, static_cast<int32_t>(std::floor((g.rowsTop - g.tableBottom) / g.rowStep + 1e-9)));
    const int32_t count = static_cast<int32_t>(m_users.size());
    VarnelLobbyView::ScrollArea& area = m_view.roomPlayersArea;
    // The offset outlives the draw, so it is clamped again each time, after the new maximum is
    // known. With 20 users and 12 visible rows the maximum is 8; if the list shrinks to 14 users
    // it drops to 2, and an offset of 8 is pulled back to 2 instead of leaving the table's end
    // blank.
    area.bar.maximum = std::max(0, count - visible);
    area.bar.offset = std::clamp(area.bar.offset, 0, area.bar.maximum);
    area.x0 = g.left;
    area.top = g.stripTop;
    area.x1 = g.leftEnd;
    area.bottom = g.tableBottom;

    DrawFilledRect(kTableHeaderFill, g.left, g.stripTop, g.leftEnd, g.stripBottom);
    const double titleY = TextCentreY(g.stripTop, g.stripBottom);
    // The banner takes the place of the column titles while membership is being restored. The rows
    // below are still drawn from the user list as it stands.
    if (m_window.room.rejoinPending) {
        DrawFilledRect(kStaleBannerFill, g.left, g.stripTop + 0.002, g.leftEnd, g.stripBottom - 0.002);
        DrawTextDefault(EllipsizeText("Room state stale - reconnecting and restoring membership",
                            g.leftEnd - g.left - 0.024),
            LobbyYellowColor, g.left + 0.012, titleY);
    } else {
        const std::array<const char*, kRoomColumnCount>& titles = RoomColumnTitles();
        for (size_t c = 0; c < kRoomColumnCount; ++c) {
            const LayoutBox box("column", g.columnX[c], g.stripTop, g.columnEnd[c], g.stripBottom);
            DrawTextDefault(titles[c], LobbyGreenColor, g.columnX[c], titleY);
        }
    }

    // Cleared before the rows and read after them, so a tooltip from an earlier draw does not
    // linger. It is drawn after the loop, because the rows that follow would otherwise paint over
    // it.
    m_view.rankTooltipVisible = false;
    const int32_t end = std::min(area.bar.offset + visible, count);
    // The index in the full list picks the user and the stripe, and the index less the offset
    // picks the place. A user's stripe therefore moves along with the row when the table scrolls.
    for (int32_t i = area.bar.offset; i < end; ++i)
        Row(m_users[static_cast<size_t>(i)], static_cast<size_t>(i), g.rowsTop - g.rowStep * (i - area.bar.offset));
    if (m_view.rankTooltipVisible)
        DrawRankTooltip(m_view, m_view.rankTooltipRank, m_view.rankTooltipX, m_view.rankTooltipY);

    // Relies on the maximum and the offset set above.
    ScrollBar(visible, count);
    DrawBorderLine(g.left, g.tableBottom, g.leftEnd, g.tableBottom, 1.0);
}

void RoomPainter::Row(const RoomUser& user, size_t index, double top)
{
    const RoomLayout& g = m_g;
    ClickRegions& regions = m_view.clickRegions;
    // Rows are placed rowStep apart but are rowHeight high, so the two must not be swapped here.
    // The row fills end at start - 0.036, which is 0.006 short of the scroll bar.
    const double bottom = top - g.rowHeight;
    const double m = (top + bottom) / 2.0;
    const double y = TextCentreY(top, bottom, 12);
    const bool own = IsOwnRow(user);
    if (own)
        DrawFilledRect(kOwnRowFill, g.left, top, g.start - 0.036, bottom);
    else if (index % 2 == 0)
        DrawFilledRect(kStripeFill, g.left, top, g.start - 0.036, bottom);

    // Each cell's text stays inside its column.
    const auto cell = [&](RoomColumn column) {
        return LayoutBox("table cell", g.columnX[column], top, g.columnEnd[column], bottom);
    };
    double X = g.columnX[kStatus];
    {
        const LayoutBox box = cell(kStatus);
        // The own cell follows the window's local state and not the user's row. The spectator test
        // comes first, so an own spectator gets the word "spec" and no Ready button in the table.
        if (own && m_window.room.localSpectator)
            DrawTextPx("spec", 12, LobbyYellowColor, X, y);
        else if (own)
            DrawToggleButton(regions, "Ready", m_window.room.localReady, kActionToggleReady, X, top,
                X + std::max(0.112, ToggleWidthFor("Ready")), bottom);
        else if (user.spectator)
            DrawTextPx("spec", 12, LobbyYellowColor, X, y);
        else
            DrawTextPx(user.ready ? "ready" : "wait", 12, user.ready ? LobbyLimeColor : LobbyRedColor, X, y);
    }

    X = g.columnX[kIn];
    DrawFilledRect(kInBoxFill, X, m + 0.012, X + 0.022, m - 0.01);
    DrawFrame(X, m + 0.012, X + 0.022, m - 0.01, 1.0);
    // The little box is drawn for each user; the flag adds just the "X" in it.
    if (m_window.lobby.LookupNameFlag(user.name)) {
        const LayoutBox box = cell(kIn);
        DrawTextPx("X", 11, LobbyLimeColor, X + 0.006, y);
    }

    X = g.columnX[kSync];
    {
        const LayoutBox box = cell(kSync);
        if (own) {
            // The own state comes from the battle, not from user.sync. Its colour goes by number:
            // 0 is green, 1 is lime and anything else, negative values included, is red. Other
            // users' values are read differently below: 1 is "OK", 2 is "NO" and the rest "?".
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
    }

    X = g.columnX[kColor];
    if (own)
        DrawButton(regions, "", kActionColorDropDown, 0, X, top, X + 0.036, bottom);
    // Drawn after the own row's button, which has an empty label, so the swatch lies on top of it.
    // A negative colour means none and gets a neutral fill.
    DrawFilledRect(user.colour < 0 ? kColourlessFill : BattleColour(user.colour), X + 0.006, m + 0.012, X + 0.03,
        m - 0.012);
    DrawFrame(X + 0.006, m + 0.012, X + 0.03, m - 0.012, 1.0);

    // The side label gives way to its column ("..."; the side list names the
    // sides whole); it starts after the icon and after a badge's letter.
    X = g.columnX[kFaction];
    const double factionEnd = g.columnEnd[kFaction] - 4.0 * PixelX();
    // The 0.022 is the width of the icon drawn below, from X + 0.004 to X + 0.026. The two have to
    // change together.
    const double labelX = X + FactionLabelOffset(0.022);
    if (own) {
        // The button grows with the label but is at least 0.102 wide, and it stops at factionEnd
        // even when the label would need more. It is drawn before the icon and the label, which
        // lie on it.
        const double labelWidth = TextWidth(Head(m_ownSide, 8), 12);
        DrawButton(regions, "", kActionSideDropDown, 0, X, top,
            std::min(factionEnd, std::max(X + 0.102, labelX + labelWidth + 0.006)), bottom);
        m_view.DrawFactionIcon(m_ownSide, X + 0.004, m + 0.013, X + 0.026, m - 0.013);
        const LayoutBox box = cell(kFaction);
        DrawTextPx(EllipsizeText(Head(m_ownSide, 8), factionEnd - labelX), 12, LobbyLimeColor, labelX, y);
    } else {
        const std::string label = SideLabel(user.side, m_sideNames);
        // A user without a side gets the "-" alone, with no icon looked up for it.
        if (label != "-")
            m_view.DrawFactionIcon(label, X + 0.004, m + 0.013, X + 0.026, m - 0.013);
        const LayoutBox box = cell(kFaction);
        DrawTextPx(EllipsizeText(Head(label, 8), factionEnd - labelX), 12,
            user.spectator ? LobbyGreenColor : LobbyLimeColor, labelX, y);
    }

    X = g.columnX[kRank];
    m_view.DrawRankIcon(user.rank, X + 0.01, m + 0.014, X + 0.036, m - 0.012);

    X = g.columnX[kSkill];
    {
        const LayoutBox box = cell(kSkill);
        DrawTextPx(NumberText2(user), 12, user.skill < 0.0 ? LobbyGreenColor : LobbyLimeColor, X, y);
    }
    X = g.columnX[kBonus];
    {
        const LayoutBox box = cell(kBonus);
        DrawTextPx(PercentText(user), 12, LobbyGreenColor, X + 0.004, y);
    }

    // A name wider than its column ends in "..."; the side panel's room list
    // and the battle chat show it too.
    X = g.columnX[kNickname];
    {
        // The name is cut twice: to 18 chars, then to the column's width less a few pixels.
        const LayoutBox box = cell(kNickname);
        DrawTextDefault(EllipsizeText(Head(user.name, 18), g.columnEnd[kNickname] - X - 4.0 * PixelX()),
            own ? LobbyRedColor : LobbyLimeColor, X, TextCentreY(top, bottom));
    }

    // Team and ally: the own numbers come from the window's own status, which
    // leads the row while a change is on its way.
    struct NumberCell {
        // Both numbers count from zero. The own row shows the first of them, other rows the
        // second, and action is what the own cell's button sends to open its list.
        RoomColumn column;
        int32_t own;
        int32_t row;
        int32_t action;
    };
    const NumberCell cells[] { { kTeam, m_window.room.localTeam, user.team, kActionTeamDropDown },
        { kAlly, m_window.room.localAlly, user.ally, kActionAllyDropDown } };
    // The own cell is at least as wide as a button labelled "16", the highest number the list
    // offers, so its width does not jump when the number changes.
    for (const NumberCell& number : cells) {
        X = g.columnX[number.column];
        const LayoutBox box = cell(number.column);
        if (own)
            DrawOwnNumberCell(regions, m_window.room.teamAllyEditPending, number.own, number.action, X, top,
                X + std::max(0.062, ButtonWidthFor("16")), bottom, 12, X + 0.006);
        else
            DrawTextPx(std::to_string(number.row + 1), 12, LobbyGreenColor, X + 0.014, y);
    }
}

// Players must have set the maximum and the offset before this runs. The geometry is stored in the
// view's bar, so it outlasts the drawing.
void RoomPainter::ScrollBar(int32_t visible, int32_t count)
{
    const RoomLayout& g = m_g;
    lobbyview::ViewScrollBar& bar = m_view.roomPlayersArea.bar;
    bar.barX0 = g.start - 0.03;
    bar.barX1 = g.start - 0.016;
    bar.trackTop = g.stripBottom - 0.004;
    bar.trackBottom = g.tableBottom;
    DrawFilledRect(kScrollTrackFill, bar.barX0, bar.trackTop, bar.barX1, bar.trackBottom);
    // With nothing to scroll, the thumb fills the whole track and turns green instead of yellow,
    // and PlaceScrollThumb is not called.
    if (bar.maximum > 0) {
        PlaceScrollThumb(bar, visible, count, 0.05, false);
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
    // The same flag locks the own numbers in the table and keeps the team and ally lists shut in
    // DropDown, so the three places agree while a change is pending.
    const bool locked = m_window.room.teamAllyEditPending;
    // A control's height in the view depends on the row the layout gave it, so controls that were
    // wrapped to another row need no special case here.
    const auto top = [&](RoomControl c) { return g.ControlTop(g.controls[c].row); };
    const auto bottom = [&](RoomControl c) { return top(c) - g.controlHeight; };
    const auto labelY = [&](RoomControl c) { return TextCentreY(top(c), bottom(c)); };
    const auto& place = g.controls;

    DrawTextDefault("Team", LobbyGreenColor, place[kTeamCell].labelX, labelY(kTeamCell));
    // Sends the same action as the own team cell in the table, so both places open the same list.
    // The size 14 affects the locked box alone.
    DrawOwnNumberCell(regions, locked, m_window.room.localTeam, kActionTeamDropDown, place[kTeamCell].x0, top(kTeamCell),
        place[kTeamCell].x1, bottom(kTeamCell), 14, place[kTeamCell].x0 + 0.008);
    DrawTextDefault("Ally", LobbyGreenColor, place[kAllyCell].labelX, labelY(kAllyCell));
    DrawOwnNumberCell(regions, locked, m_window.room.localAlly, kActionAllyDropDown, place[kAllyCell].x0, top(kAllyCell),
        place[kAllyCell].x1, bottom(kAllyCell), 14, place[kAllyCell].x0 + 0.008);

    DrawTextDefault("Side", LobbyGreenColor, place[kSideButton].labelX, labelY(kSideButton));
    const double sideX = place[kSideButton].x0;
    const double sideMiddle = (top(kSideButton) + bottom(kSideButton)) / 2.0;
    DrawButton(regions, "", kActionSideDropDown, 0, sideX, top(kSideButton), place[kSideButton].x1,
        bottom(kSideButton));
    // The button above has an empty label; the icon and the side name are drawn over it, so it has
    // to come first.
    m_view.DrawFactionIcon(m_ownSide, sideX + 0.005, sideMiddle + 0.014, sideX + 0.029, sideMiddle - 0.014);
    {
        const LayoutBox box("button", sideX, top(kSideButton), place[kSideButton].x1, bottom(kSideButton));
        // The 0.024 is the icon's width here, from sideX + 0.005 to sideX + 0.029; the extra 0.001
        // is how much further right this icon starts than the one in the table.
        DrawTextPx(Head(m_ownSide, 8), 12, LobbyLimeColor, sideX + 0.001 + FactionLabelOffset(0.024),
            TextCentreY(top(kSideButton), bottom(kSideButton), 12));
    }

    DrawSelectorButton(regions, { "Player", "Spec" }, m_window.room.localSpectator ? 1 : 0, kActionPlayerOrSpectator,
        place[kRoleSelector].x0, top(kRoleSelector), place[kRoleSelector].x1, bottom(kRoleSelector));
    DrawToggleButton(regions, "Ready", m_window.room.localReady, kActionToggleReady, place[kReadyToggle].x0,
        top(kReadyToggle), place[kReadyToggle].x1, bottom(kReadyToggle));
    DrawToggleButton(regions, "Auto", m_window.launch.autoLaunchOnStart, kActionToggleAutoLaunch, place[kAutoToggle].x0,
        top(kAutoToggle), place[kAutoToggle].x1, bottom(kAutoToggle));
    DrawButton(regions, "Start", kActionStartBattle, 0, place[kStartButton].x0, top(kStartButton),
        place[kStartButton].x1, bottom(kStartButton));

    const double ax0 = place[kAllySizes].x0;
    const double ax1 = place[kAllySizes].x1;
    DrawFilledRect(kAllySizesFill, ax0, top(kAllySizes), ax1, bottom(kAllySizes));
    DrawBorderLine(ax0, top(kAllySizes), ax1, top(kAllySizes), 1.0);
    DrawBorderLine(ax0, bottom(kAllySizes), ax1, bottom(kAllySizes), 1.0);
    const LayoutBox box("ally sizes", ax0, top(kAllySizes), ax1, bottom(kAllySizes));
    DrawTextDefault(EllipsizeText("Allies " + TeamSizeString(m_users), ax1 - ax0 - 0.012), LobbyYellowColor,
        ax0 + 0.008, labelY(kAllySizes));
}

// Draws the list that is open, if one is, from the kind and position kept in the view. A choice is
// not applied here: each entry adds a click region with the action and the value to set.
void RoomPainter::DropDown()
{
    if (!m_view.dropDownOpen)
        return;
    // Lives until the method returns, so it spans the drawing of the whole list.
    const OverlayLayer layer("drop-down list");
    ClickRegions& regions = m_view.clickRegions;
    const double ax0 = m_view.dropDownLeft;
    const double ax1 = m_view.dropDownRight;
    const int32_t kind = m_view.dropDownKind;

    if (kind == kActionTeamDropDown || kind == kActionAllyDropDown) {
        // The list is hidden but dropDownOpen is left as it is, so it can show again once the
        // pending edit is over, unless something else closes it.
        if (m_window.room.teamAllyEditPending)
            return;
        const bool team = kind == kActionTeamDropDown;
        const int32_t selected = team ? m_window.room.localTeam : m_window.room.localAlly;
        // At least as wide as the span the view recorded for it. The 0.028 is twice the 0.014 by
        // which the number is set in from the left edge.
        const double xr = ax0 + std::max({ ax1 - ax0, 0.072, 0.028 + TextWidth("16", 20) });
        // FitHeight may change the entry's height, so the box, the entries and ListTop all work
        // with this value and not with the constant.
        const double entry = FitHeight(kTeamEntryHeight);
        const double ay = ListTop(m_view.dropDownTop, entry * kTeamEntries);
        DrawListBox(kTeamListShadow, ax0, ay, xr, ay - entry * kTeamEntries, true);
        for (int32_t i = 0; i < kTeamEntries; ++i) {
            const double ti = ay - entry * i;
            const double bi = ti - entry;
            const bool chosen = i == selected;
            DrawFilledRect(chosen ? kOwnRowFill : kListEntryFill, ax0, ti, xr, bi);
            DrawThinLine(kListSeparator, ax0, bi, xr, bi);
            const LayoutBox box("list entry", ax0, ti, xr, bi);
            DrawTextDefault(std::to_string(i + 1), chosen ? LobbyYellowColor : LobbyLimeColor, ax0 + 0.014,
                TextCentreY(ti, bi));
            // The region carries the zero-based number: a click on "5" sends 4.
            regions.push_back({ ax0, ti, xr, bi, team ? kActionSetTeam : kActionSetAlly, i, {} });
        }
    } else if (kind == kActionSideDropDown) {
        // Without side names there is a single entry, "Side 0", so the list is not empty. With
        // names, the count equals their number, which keeps the indexing below in range.
        const int32_t entries = std::max<int32_t>(1, static_cast<int32_t>(m_sideNames.size()));
        double longest = 0.0;
        for (int32_t i = 0; i < entries; ++i)
            longest = std::max(longest,
                TextWidth(Head(m_sideNames.empty() ? "Side " + std::to_string(i) : m_sideNames[static_cast<size_t>(i)],
                              18),
                    20));
        // The 0.05 is where the label starts, to the right of the icon, and 0.01 is the margin
        // after it. The longest label is measured with the same cut to 18 chars that is drawn.
        const double xr = ax0 + std::max({ ax1 - ax0, 0.17, 0.05 + longest + 0.01 });
        const double entry = FitHeight(kSideEntryHeight);
        const double ay = ListTop(m_view.dropDownTop, entry * entries);
        DrawListBox(kSideListShadow, ax0, ay, xr, ay - entry * entries, true);
        for (int32_t i = 0; i < entries; ++i) {
            const double ti = ay - entry * i;
            const double bi = ti - entry;
            const double middle = (ti + bi) / 2.0;
            // Compares the plain index, without the wrapping that SideLabel does, so a local side
            // outside the list highlights no entry.
            const bool chosen = i == m_window.room.localSide;
            const std::string label
                = m_sideNames.empty() ? "Side " + std::to_string(i) : m_sideNames[static_cast<size_t>(i)];
            DrawFilledRect(chosen ? kOwnRowFill : kListEntryFill, ax0, ti, xr, bi);
            DrawThinLine(kListSeparator, ax0, bi, xr, bi);
            m_view.DrawFactionIcon(label, ax0 + 0.007, middle + 0.015, ax0 + 0.039, middle - 0.015);
            const LayoutBox box("list entry", ax0, ti, xr, bi);
            DrawTextDefault(Head(label, 18), chosen ? LobbyYellowColor : LobbyLimeColor, ax0 + 0.05,
                TextCentreY(ti, bi));
            regions.push_back({ ax0, ti, xr, bi, kActionSetSide, i, {} });
        }
    } else if (kind == kActionColorDropDown) {
        // The box is a fixed grid of four by four cells, 0.16 each way, whatever the palette's
        // size. More than 16 colours would run out below it.
        const double ay = ListTop(m_view.dropDownTop, 4 * kColourCell);
        DrawListBox(kSideListShadow, ax0, ay, ax0 + 4 * kColourCell, ay - 4 * kColourCell, false);
        for (int32_t i = 0; i < static_cast<int32_t>(kBattleColorPalette.size()); ++i) {
            // Fills the grid row by row: i = 6 gives column 2 and row 1, so the cell starts 0.08
            // right of and 0.04 below the box's corner.
            const double cx = ax0 + kColourCell * (i % 4);
            const double cy = ay - kColourCell * (i / 4);
            const int32_t rgb = kBattleColorPalette[static_cast<size_t>(i)];
            DrawFilledRect(BattleColour(rgb), cx + 0.006, cy - 0.006, cx + 0.034, cy - 0.034);
            // The own colour is found by its value, not by an index, so a colour that is not in
            // the palette marks no cell.
            if (rgb == m_window.room.localColour)
                DrawLine(LobbyYellowColor, cx + 0.004, cy - 0.004, cx + 0.036, cy - 0.004, 1.5);
            // The click area is the full cell, including the gap around the swatch, and the value
            // sent is the index into the palette, not the colour itself.
            regions.push_back({ cx, cy, cx + kColourCell, cy - kColourCell, kActionSetColor, i, {} });
        }
    }
}

} // namespace

// Lays out and paints the whole tab. The order matters: the layout comes first because the other
// steps read it, and the drop-down list comes last so that it covers the chat area and the right
// column.
void VarnelLobbyView::DrawRoomTab(double left, double top, double right, double bottom)
{
    // Reset before the early return below, so the text lines of an earlier draw are gone even when
    // no battle is open.
    textLines.clear();
    textLineCounter = 0;
    // A missing owner gives a null battle as well, so the code after the check can use m_owner
    // without testing it again.
    const BattleInfo* battle = m_owner ? m_owner->CurrentBattle() : nullptr;
    if (battle == nullptr) {
        // DrawRoomPreview, which normally sets these, does not run without a battle. Without the
        // reset the last preview's rectangle and hover state would stay in force.
        mapPreview.viewerHovered = false;
        std::fill(std::begin(mapPreview.viewerRect), std::end(mapPreview.viewerRect), 0.0);
        DrawWrappedText("Join or select a battle in the Battles tab.", 16, LobbyGreenColor, 2, left,
            std::min(top, top - GlyphTop(0.0, 16)), right - left);
        return;
    }
    // Both are held in locals because the painter keeps references to them until its last call.
    const std::vector<std::string> sideNames = m_owner->FactionNames();
    const std::string ownSide = m_owner->LocalSideName();
    RoomLayoutInput input;
    input.users = &m_owner->lobby.roomUsers;
    input.ownSide = ownSide;
    // One label per user, in the order of the user list, made by the same function that Row uses,
    // so the layout measures the texts that will be shown.
    for (const RoomUser& user : m_owner->lobby.roomUsers)
        input.sideLabels.push_back(SideLabel(user.side, sideNames));
    input.allySizes = TeamSizeString(m_owner->lobby.roomUsers);
    input.ratio = roomSplit;
    // Kept in a member, so the layout is still there after the draw. The painter and the right
    // column read this same object, so it must not be rebuilt between their calls.
    roomLayout = MakeRoomLayout(left, top, right, bottom, input);
    const RoomLayout& layout = roomLayout;
    RoomPainter painter(*this, *m_owner, *battle, layout, sideNames, ownSide);
    painter.Header();
    painter.Players();
    painter.Controls();
    DrawRoomBattleChat(left, bottom, layout.start, layout.split, battle->founder);
    DrawRoomColumn(layout, *battle);
    painter.DropDown();
}
