// The Room tab's layout: the table's columns from their titles and contents,
// the right column's width, the own status row placed and wrapped, and the
// vertical parts from the line height.
#include "lobbyview/RoomTabLayout.h"

#include "lobby/LobbyRecords.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/RoomTabText.h"

#include <algorithm>
#include <numeric>

namespace lobbyview {
namespace {

// The Part's share of the measured width at which each column starts.
constexpr std::array<double, kRoomColumnCount> kShares { 0.006, 0.13, 0.175, 0.218, 0.272, 0.37, 0.425, 0.482, 0.548,
    0.815, 0.905 };
// The columns whose contents give way (shortened with "...") when the table
// is narrow: the side label and the name.
constexpr bool IsElastic(size_t column)
{
    return column == kFaction || column == kNickname;
}

struct ColumnNeeds {
    std::array<double, kRoomColumnCount> least {};
    std::array<double, kRoomColumnCount> wanted {};
};

ColumnNeeds MeasureColumns(const RoomLayoutInput& input)
{
    const std::array<const char*, kRoomColumnCount>& titles = RoomColumnTitles();
    const double pad = 4.0 * PixelX();
    ColumnNeeds needs;
    for (size_t c = 0; c < kRoomColumnCount; ++c)
        needs.least[c] = TextWidth(titles[c], 20);
    double skill = 0.0;
    double bonus = 0.0;
    double side = TextWidth(input.ownSide.substr(0, 8), 12);
    for (const std::string& label : input.sideLabels)
        side = std::max(side, TextWidth(label.substr(0, 8), 12));
    double name = 0.0;
    if (input.users) {
        for (const varnellobby::RoomUser& user : *input.users) {
            skill = std::max(skill, TextWidth(NumberText2(user), 12));
            bonus = std::max(bonus, TextWidth(PercentText(user), 12));
            name = std::max(name, TextWidth(user.name.substr(0, 18), 20));
        }
    }
    const double number = std::max({ 0.014 + TextWidth("16", 12), 0.062, ButtonWidthFor("16") });
    needs.least[kStatus] = std::max({ needs.least[kStatus], TextWidth("ready", 12),
        std::max(0.112, ToggleWidthFor("Ready")) });
    needs.least[kIn] = std::max(needs.least[kIn], 0.022);
    needs.least[kSync] = std::max(needs.least[kSync], 0.004 + TextWidth("ENG", 12));
    needs.least[kColor] = std::max(needs.least[kColor], 0.036);
    needs.least[kRank] = std::max(needs.least[kRank], 0.036);
    needs.least[kSkill] = std::max(needs.least[kSkill], skill);
    needs.least[kBonus] = std::max(needs.least[kBonus], 0.004 + bonus);
    needs.least[kTeam] = std::max(needs.least[kTeam], number);
    needs.least[kAlly] = std::max(needs.least[kAlly], number);
    needs.wanted = needs.least;
    // The side button holds an icon and 8 characters; a name 18.
    needs.wanted[kFaction] = std::max({ needs.least[kFaction], 0.102, FactionLabelOffset(0.022) + side + 0.006 });
    needs.wanted[kNickname] = std::max(needs.least[kNickname], name);
    for (size_t c = 0; c < kRoomColumnCount; ++c) {
        needs.least[c] += pad;
        needs.wanted[c] += pad;
    }
    return needs;
}

// Columns at the Part's places, moved right only as far as the one before
// needs; when that overflows the width, columns as wide as they need with
// the side and name columns sharing what is left.
void PlaceColumns(RoomLayout& g, const ColumnNeeds& needs)
{
    const double end = g.left + g.measure;
    double x = g.left;
    bool fits = true;
    for (size_t c = 0; c < kRoomColumnCount; ++c) {
        x = c == 0 ? g.left + kShares[c] * g.measure : std::max(g.left + kShares[c] * g.measure, x);
        g.columnX[c] = x;
        x += needs.wanted[c];
    }
    fits = x <= end;
    if (!fits) {
        double fixed = 0.0;
        double elasticLeast = 0.0;
        double elasticMore = 0.0;
        for (size_t c = 0; c < kRoomColumnCount; ++c) {
            if (IsElastic(c)) {
                elasticLeast += needs.least[c];
                elasticMore += needs.wanted[c] - needs.least[c];
            } else {
                fixed += needs.wanted[c];
            }
        }
        const double spare = std::max(0.0, g.measure - fixed - elasticLeast);
        const double share = elasticMore > 0.0 ? std::min(1.0, spare / elasticMore) : 0.0;
        x = g.left;
        for (size_t c = 0; c < kRoomColumnCount; ++c) {
            g.columnX[c] = x;
            x += IsElastic(c) ? needs.least[c] + share * (needs.wanted[c] - needs.least[c]) : needs.wanted[c];
        }
    }
    for (size_t c = 0; c + 1 < kRoomColumnCount; ++c)
        g.columnEnd[c] = g.columnX[c + 1];
    g.columnEnd[kRoomColumnCount - 1] = std::max(end, g.columnX[kRoomColumnCount - 1] + needs.least.back());
}

// The own status row: each part at the Part's place or after the one before
// it, on a new row where the row has no room left.
void PlaceControls(RoomLayout& g, const RoomLayoutInput& input)
{
    struct Part {
        const char* label; // shown left of the control, or null
        double labelLeft;  // the Part's offsets from the left edge
        double left;
        double right;
        double needed;     // the control's width for its content
    };
    const double e = std::min(0.935, std::max(0.905, g.leftEnd - 0.128 - g.left));
    const double cell = std::max(0.045, ButtonWidthFor("16"));
    const std::array<Part, kRoomControlCount> parts { {
        { "Team", 0.0, 0.05, 0.095, cell },
        { "Ally", 0.108, 0.15, 0.195, cell },
        { "Side", 0.21, 0.255, 0.365,
            std::max(0.11, 0.001 + FactionLabelOffset(0.024) + TextWidth(input.ownSide.substr(0, 8), 12) + 0.006) },
        { nullptr, 0.385, 0.385, 0.565, SelectorWidthFor({ "Player", "Spec" }) },
        { nullptr, 0.58, 0.58, 0.72, ToggleWidthFor("Ready") },
        { nullptr, 0.735, 0.735, 0.825, ToggleWidthFor("Auto") },
        { nullptr, 0.835, 0.835, e, ButtonWidthFor("Start") },
        { nullptr, e + 0.01, e + 0.01, g.leftEnd - g.left, 0.016 + TextWidth("Allies " + input.allySizes, 20) },
    } };
    const double limit = g.leftEnd;
    int32_t row = 0;
    double rowEnd = g.left; // where the last part of the row ended
    double lastRight = 0.0; // the Part's right offset of that part
    for (size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        const double labelWidth = part.label ? TextWidth(part.label, 20) + 0.008 : 0.0;
        const double controlOffset = std::max(part.left - part.labelLeft, labelWidth);
        const double width = std::max(part.right - part.left, part.needed);
        double start = i == 0 ? g.left : std::max(g.left + part.labelLeft, rowEnd + (part.labelLeft - lastRight));
        if (i > 0 && start + controlOffset + width > limit + 1e-9) {
            ++row;
            start = g.left;
        }
        RoomControlPlace& place = g.controls[i];
        place.labelX = start;
        place.x0 = start + controlOffset;
        // The ally sizes' box reaches the left part's end.
        place.x1 = i == kAllySizes ? std::max(limit, place.x0 + width) : place.x0 + width;
        place.row = row;
        rowEnd = place.x1;
        lastRight = part.right;
    }
    g.controlRows = row + 1;
}

} // namespace

const std::array<const char*, kRoomColumnCount>& RoomColumnTitles()
{
    static const std::array<const char*, kRoomColumnCount> titles { "Status", "In", "Sync", "Color", "Faction", "Rank",
        "Skill", "Bonus", "Nickname", "Team", "Ally" };
    return titles;
}

double FactionLabelOffset(double iconWidth)
{
    return std::max(0.032, 0.004 + 0.34 * iconWidth + CharWidth(11) + 0.004);
}

double RoomColumnMinimumWidth()
{
    const double foot = ButtonWidthFor("Re-sync") + ButtonWidthFor("Leave") + ButtonWidthFor("Start") + 0.02;
    return 0.02
        + std::max({ foot, ButtonWidthFor("Download engine") + 0.006, TextWidth("Final Boss Spawn", 12) + 0.02,
            TextWidth("Downloading engine", 12) + 0.012, 2.0 * ButtonWidthFor("Vote Yes") + 0.02,
            SelectorWidthFor({ "Player", "Spec" }) });
}

RoomLayout MakeRoomLayout(double left, double top, double right, double bottom, const RoomLayoutInput& input)
{
    RoomLayout g;
    g.left = left;
    g.top = top;
    g.right = right;
    g.bottom = bottom;

    // The right column keeps the Part's width unless the table needs some of
    // it; it never gets narrower than its widest line.
    const ColumnNeeds needs = MeasureColumns(input);
    const double tableLeast = std::accumulate(needs.least.begin(), needs.least.end(), 0.0);
    const double partWidth = std::clamp(0.34 * (right - left), 0.46, 0.62);
    g.column = std::max(std::min(partWidth, (right - left) - 0.036 - tableLeast),
        std::min(partWidth, RoomColumnMinimumWidth()));
    g.start = right - g.column;
    g.leftEnd = g.start - 0.014;
    g.measure = (g.start - 0.036) - left;
    PlaceColumns(g, needs);
    PlaceControls(g, input);

    g.lineHeight = TextLineHeight(20);
    g.controlHeight = FitHeight(0.04);
    g.rowHeight = FitHeight(0.034);
    g.rowStep = std::max(0.036, g.rowHeight + 0.002);

    // Header: two lines, the content chips on the second, inside its box.
    g.headerTop = top - 0.004;
    g.headerLine1 = std::min(top - 0.026, g.headerTop - 0.004 - GlyphTop(0.0));
    g.headerLine2 = std::min(top - 0.066, g.headerLine1 - g.lineHeight - 0.008);
    g.headerBottom = std::min(top - 0.088, GlyphBottom(g.headerLine2) - 0.006);
    g.secondColumn = left + 0.485 * g.measure;

    g.stripTop = std::min(top - 0.1, g.headerBottom - 0.012);
    g.stripBottom = g.stripTop - FitHeight(0.042);
    g.rowsTop = std::min(top - 0.144, g.stripBottom - 0.002);

    // The input row at the bottom, the chat box above it, the controls above
    // the chat; the split line between the table and the controls follows
    // the Part's share of the height where the parts leave room for it.
    const RoomChatPlaces least = PlaceRoomChat(bottom, bottom);
    g.inputBottom = least.inputBottom;
    g.inputTop = least.inputTop;
    g.chatBottom = least.bottom;
    const double controlsHeight
        = g.controlRows * g.controlHeight + (g.controlRows - 1) * 0.008;
    const double chatLeast = (g.chatBottom - bottom) + 2.0 * (TextLineHeight(13) + 0.006) + 0.02
        + TextLineHeight(15) + 0.012;
    const double height = top - bottom;
    const double lower = bottom + std::max(0.284, chatLeast);
    const double upper = std::min(top - 0.185, g.rowsTop - 2.0 * g.rowStep - 0.034 - controlsHeight - 0.018);
    const double split = bottom + input.ratio * std::max(height, 0.001);
    g.split = upper < lower ? lower : std::clamp(split, lower, upper);
    g.controlsBottom = g.split + 0.018;
    g.controlsTop = g.controlsBottom + controlsHeight;
    g.tableBottom = g.controlsTop + 0.034;

    const RoomChatPlaces chat = PlaceRoomChat(g.split, bottom);
    g.chatCaption = chat.caption;
    g.chatTop = chat.top;
    return g;
}

RoomChatPlaces PlaceRoomChat(double split, double bottom)
{
    RoomChatPlaces places;
    places.inputBottom = bottom + 0.03;
    places.inputTop = places.inputBottom + std::max(0.044, FieldHeight());
    places.bottom = std::max(bottom + 0.141, places.inputTop + 0.067);
    // The caption's glyphs start below the controls, which end at split + 0.018.
    places.caption = std::min(split, split + 0.018 - 0.006 - GlyphTop(0.0, 15));
    places.top = std::min(split - 0.026, GlyphBottom(places.caption, 15) - 0.006);
    return places;
}

} // namespace lobbyview
