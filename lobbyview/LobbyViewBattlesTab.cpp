// VarnelLobbyView: the Battles tab. A row of buttons (join, sync, launch, the
// two filters and the sort mode) over a table of seven resizable columns that
// lists the shown battles passing the filters in the chosen order, one row
// each. The list scrolls with the wheel and its scroll bar and keeps the
// selected row in view when the keyboard or the sort order moves it.
//
// The filtered and sorted row order is kept between frames (BattleRowCache)
// together with what it was computed from; it is computed again only when a
// battle, a filter or the sort mode changed.
#include "lobbyview/VarnelLobbyView.h"

#include "lobby/LobbyRecords.h"
#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

using namespace lobbyview;
using varnellobby::BattleInfo;

namespace {

const GLColor kTableColor { 0.012f, 0.02f, 0.03f, 0.92f };
const GLColor kHeaderColor { 0.035f, 0.052f, 0.066f, 1.0f };
const GLColor kTableBottomColor { 0.06f, 0.18f, 0.22f, 1.0f };
const GLColor kSeparatorColor { 0.045f, 0.095f, 0.12f, 1.0f };
const GLColor kHandleColor { 1.0f, 0.95f, 0.05f, 0.11f };
const GLColor kSelectedRowColor { 0.075f, 0.155f, 0.105f, 1.0f };
const GLColor kEvenRowColor { 0.018f, 0.03f, 0.04f, 1.0f };
const GLColor kOddRowColor { 0.012f, 0.022f, 0.032f, 1.0f };
const GLColor kRowLineColor { 0.03f, 0.065f, 0.085f, 1.0f };
const GLColor kTrackFill { 0.018f, 0.032f, 0.042f, 1.0f };

constexpr double kCellPadding = 0.008;
constexpr double kRowHeight = 0.05;

const std::array<const char*, 7> kColumnTitles { "", "Host", "Map", "Game/mod", "Engine", "Players", "Sync" };
const std::array<const char*, 5> kSortLabels { "Sort: host", "Sort: players", "Sort: map", "Sort: game",
    "Sort: sync" };

unsigned char LowerByte(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

// a < b after both are lower-cased (ASCII letters only), byte by byte as
// unsigned values, a prefix before the longer text.
bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = LowerByte(a[i]);
        const unsigned char cb = LowerByte(b[i]);
        if (ca != cb)
            return ca < cb;
    }
    return a.size() < b.size();
}

// Ready first, then not evaluated, missing engine, map, game, partial.
int32_t SyncSortKey(int32_t state)
{
    return state == varnellobby::ContentStatusReady ? 0 : state + 1;
}

bool PassesFilters(const BattleInfo& battle, bool syncedOnly, bool joinableOnly)
{
    if (syncedOnly && battle.syncState != varnellobby::ContentStatusReady)
        return false;
    if (joinableOnly
        && (battle.locked || battle.passworded || (battle.maxPlayers > 0 && battle.playerCount >= battle.maxPlayers)))
        return false;
    return true;
}

BattleRowKey RowKeyOf(const BattleInfo& battle)
{
    return { battle.founder, battle.map, battle.game, battle.playerCount, battle.maxPlayers, battle.syncState,
        battle.locked, battle.passworded };
}

bool SameRowKey(const BattleRowKey& key, const BattleInfo& battle)
{
    return key.playerCount == battle.playerCount && key.maxPlayers == battle.maxPlayers
        && key.syncState == battle.syncState && key.locked == battle.locked && key.passworded == battle.passworded
        && key.founder == battle.founder && key.map == battle.map && key.game == battle.game;
}

// "players/max", "?/max" when no players are counted but spectators are, and
// "+spectators" when there are any.
std::string BattlePlayerText(const BattleInfo& battle)
{
    const std::string maximum = std::to_string(std::max(battle.maxPlayers, 0));
    std::string text = battle.playerCount <= 0 && battle.spectatorCount != 0
        ? "?/" + maximum
        : std::to_string(std::max(battle.playerCount, 0)) + "/" + maximum;
    if (battle.spectatorCount > 0)
        text += "+" + std::to_string(battle.spectatorCount);
    return text;
}

} // namespace

bool VarnelLobbyView::BattleListLess(int32_t a, int32_t b) const
{
    const BattleInfo& x = m_owner->shownBattles[static_cast<size_t>(a)];
    const BattleInfo& y = m_owner->shownBattles[static_cast<size_t>(b)];
    switch (battlesSortMode) {
    case 1:
        if (x.playerCount != y.playerCount)
            return x.playerCount > y.playerCount;
        return x.founder < y.founder;
    case 2:
        return LessIgnoringCase(x.map, y.map);
    case 3:
        return LessIgnoringCase(x.game, y.game);
    case 4: {
        const int32_t kx = SyncSortKey(x.syncState);
        const int32_t ky = SyncSortKey(y.syncState);
        if (kx != ky)
            return kx < ky;
        return x.founder < y.founder;
    }
    default:
        return LessIgnoringCase(x.founder, y.founder);
    }
}

// The indices of the shown battles that pass the filters, sorted; recomputed
// only when what filtering and sorting read has changed.
const std::vector<int32_t>& VarnelLobbyView::BattleRows()
{
    const std::vector<BattleInfo>& battles = m_owner->shownBattles;
    BattleRowCache& cache = m_battleRows;
    bool same = cache.valid && cache.syncedOnly == battlesSyncedOnly && cache.joinableOnly == battlesJoinableOnly
        && cache.sortMode == battlesSortMode && cache.keys.size() == battles.size();
    for (size_t i = 0; same && i < battles.size(); ++i)
        same = SameRowKey(cache.keys[i], battles[i]);
    if (same)
        return cache.rows;

    cache.valid = true;
    cache.syncedOnly = battlesSyncedOnly;
    cache.joinableOnly = battlesJoinableOnly;
    cache.sortMode = battlesSortMode;
    cache.keys.clear();
    cache.rows.clear();
    for (size_t i = 0; i < battles.size(); ++i) {
        cache.keys.push_back(RowKeyOf(battles[i]));
        if (PassesFilters(battles[i], battlesSyncedOnly, battlesJoinableOnly))
            cache.rows.push_back(static_cast<int32_t>(i));
    }
    std::stable_sort(
        cache.rows.begin(), cache.rows.end(), [this](int32_t a, int32_t b) { return BattleListLess(a, b); });
    return cache.rows;
}

void VarnelLobbyView::DrawBattlesTab(double x0, double y0, double x1, double yb)
{
    if (!m_owner)
        return;
    const std::vector<BattleInfo>& battles = m_owner->shownBattles;
    const double p = PixelX();

    // Buttons, each as wide as its label needs; the sort button fits the
    // longest of its labels so that the row stays put as the mode changes.
    double sortWidth = 0.0;
    for (const char* label : kSortLabels)
        sortWidth = std::max(sortWidth, ButtonWidthFor(label));
    const std::vector<Span> spans = PlaceRow(x0,
        { { 0.0, 0.085, ButtonWidthFor("Join") }, { 0.094, 0.245, ButtonWidthFor("Sync Missing") },
            { 0.254, 0.35, ButtonWidthFor("Launch") }, { 0.37, 0.475, ToggleWidthFor("Synced") },
            { 0.485, 0.61, ToggleWidthFor("Joinable") }, { 0.62, 0.76, sortWidth } });
    const double buttonBottom = y0 - FitHeight(0.04, 14);
    DrawButton(clickRegions, "Join", kActionJoinBattle, 0, spans[0].x0, y0, spans[0].x1, buttonBottom);
    DrawButton(clickRegions, "Sync Missing", kActionSyncBattle, 0, spans[1].x0, y0, spans[1].x1, buttonBottom);
    DrawButton(clickRegions, "Launch", kActionLaunchBattle, 0, spans[2].x0, y0, spans[2].x1, buttonBottom);
    DrawToggleButton(clickRegions, "Synced", battlesSyncedOnly, kActionToggleSyncedOnly, spans[3].x0, y0, spans[3].x1,
        buttonBottom);
    DrawToggleButton(clickRegions, "Joinable", battlesJoinableOnly, kActionToggleJoinableOnly, spans[4].x0, y0,
        spans[4].x1, buttonBottom);
    DrawButton(clickRegions, kSortLabels[static_cast<size_t>(std::clamp(battlesSortMode, 0, 4))], kActionNextSortMode,
        0, spans[5].x0, y0, spans[5].x1, buttonBottom);

    // The summary ends at the body's right edge on the buttons' row, or gets
    // a line of its own under them where the row has no room for it (for
    // counts of five digits, so that it does not move as battles come).
    const std::vector<int32_t>& rows = BattleRows();
    const std::string summary
        = "Open battles: " + std::to_string(battles.size()) + "  Showing: " + std::to_string(rows.size());
    const double summaryX = std::min(x1 - 0.26, x1 - TextWidth(summary, 14));
    const double widest = TextWidth("Open battles: 99999  Showing: 99999", 14);
    double above = buttonBottom;
    if (x1 - widest >= spans.back().x1 + 0.02) {
        DrawTextPx(summary, 14, LobbyYellowColor, summaryX, TextCentreY(y0, buttonBottom, 14));
    } else {
        const double summaryY = LineBelow(buttonBottom, 0.006, 14);
        DrawTextPx(summary, 14, LobbyYellowColor, std::max(x0, summaryX), summaryY);
        above = GlyphBottom(summaryY, 14);
    }

    // Table geometry; the scroll bar takes the right edge and the columns
    // share the rest. Fractions that no longer sum to 1 are normalised and
    // kept that way.
    const double sx = x1 - 14.0 * p;
    const double cr = sx - 6.0 * p;
    const double w = std::max(cr - x0, 0.001);
    const double ht = std::min(y0 - 0.06, above - 0.02);
    const double hb = ht - FitHeight(0.046);
    const double tb = yb + 0.014;
    const double rowHeight = FitHeight(kRowHeight);
    const double sum = std::max(std::accumulate(battleColumns.begin(), battleColumns.end(), 0.0), 0.001);
    if (std::abs(sum - 1.0) > 0.0001)
        for (double& fraction : battleColumns)
            fraction /= sum;
    std::array<double, 8> edges {};
    for (size_t i = 0; i < battleColumns.size(); ++i)
        edges[i + 1] = edges[i] + battleColumns[i];
    auto columnLeft = [&](size_t i) { return x0 + w * edges[i]; };
    auto columnRight = [&](size_t i) { return x0 + w * edges[i + 1]; };
    tableX0 = x0;
    tableX1 = cr;
    tableBodyTop = ht;
    tableBodyBottom = tb;
    tableHeaderTop = ht;
    tableHeaderBottom = hb;
    for (size_t i = 0; i < battleColumnBorders.size(); ++i)
        battleColumnBorders[i] = columnRight(i);

    // Frame, header and column separators.
    DrawFilledRect(kTableColor, x0, ht, x1, tb);
    DrawFilledRect(kHeaderColor, x0, ht, x1, hb);
    DrawBorderLine(x0, ht, x1, ht, 1.0);
    DrawBorderLine(x0, hb, x1, hb, 1.0);
    DrawThinLine(kTableBottomColor, x0, tb, x1, tb);
    const double headerY = TextCentreY(ht, hb);
    for (size_t i = 0; i < kColumnTitles.size(); ++i) {
        const double left = columnLeft(i);
        DrawThinLine(kSeparatorColor, left, ht, left, tb);
        if (*kColumnTitles[i] != '\0') {
            const LayoutBox box("column", left, ht, columnRight(i), hb);
            DrawTextDefault(EllipsizeText(kColumnTitles[i], std::max(columnRight(i) - left - 0.016, 0.001)),
                LobbyGreenColor, left + 0.008, headerY);
        }
    }
    DrawThinLine(kSeparatorColor, cr, ht, cr, tb);
    for (double border : battleColumnBorders) {
        DrawFilledRect(kHandleColor, border - 0.003, ht, border + 0.003, hb);
        DrawThinLine(LobbyYellowColor, border, ht, border, hb);
    }

    // The rows in view: the list scrolls, and a selected row that the
    // keyboard or the sort order moved is brought into view.
    const double fit = std::floor((hb - tb) / rowHeight);
    const int32_t visible = fit > 0.0 ? static_cast<int32_t>(fit) : 0;
    const int32_t count = static_cast<int32_t>(rows.size());
    ViewScrollBar& bar = battleListArea.bar;
    bar.maximum = std::max(0, count - visible);
    const int32_t selected = m_owner->selectedBattleRow;
    const auto found = std::find(rows.begin(), rows.end(), selected);
    const int32_t position = found == rows.end() ? -1 : static_cast<int32_t>(found - rows.begin());
    if (position >= 0 && visible > 0 && (selected != m_battleSelectionShown || position != m_battlePositionShown)) {
        if (position < bar.offset)
            bar.offset = position;
        else if (position >= bar.offset + visible)
            bar.offset = position - visible + 1;
    }
    m_battleSelectionShown = selected;
    m_battlePositionShown = position;
    m_battleRowsVisible = visible;
    bar.offset = std::clamp(bar.offset, 0, bar.maximum);
    battleListArea.x0 = x0;
    battleListArea.top = hb;
    battleListArea.x1 = x1;
    battleListArea.bottom = tb;

    for (int32_t k = 0; k < visible && bar.offset + k < count; ++k) {
        const int32_t index = rows[static_cast<size_t>(bar.offset + k)];
        const double y = hb - static_cast<double>(k) * rowHeight;
        const double r = y - rowHeight;
        const BattleInfo& battle = battles[static_cast<size_t>(index)];
        const bool ready = battle.syncState == varnellobby::ContentStatusReady;
        DrawFilledRect(index == selected ? kSelectedRowColor
                : (bar.offset + k) % 2 == 0 ? kEvenRowColor
                                            : kOddRowColor,
            x0, y, cr, r);
        DrawThinLine(kRowLineColor, x0, r, cr, r);
        const double middle = (y + r) / 2.0;
        DrawFilledRect(ready ? LobbyLimeColor : LobbyYellowColor, x0 + 0.01, middle + 0.007, x0 + 0.024,
            middle - 0.007);

        const std::array<std::string, 7> cells { std::string(), battle.founder,
            battle.map.empty() ? "(unknown)" : battle.map, battle.game.empty() ? "(unknown)" : battle.game,
            battle.engineVersion.empty() ? "(auto)" : battle.engineVersion, BattlePlayerText(battle),
            varnellobby::ContentStatusName(battle.syncState) };
        const std::array<const GLColor*, 7> colors { nullptr, &LobbyLimeColor,
            battle.mapLocal ? &LobbyLimeColor : &LobbyRedColor, battle.gameLocal ? &LobbyLimeColor : &LobbyRedColor,
            battle.engineLocal ? &LobbyLimeColor : &LobbyRedColor, &LobbyLimeColor,
            ready ? &LobbyLimeColor : &LobbyYellowColor };
        const double textY = TextCentreY(y, r);
        for (size_t i = 1; i < cells.size(); ++i) {
            const double left = columnLeft(i);
            // A value wider than its column ends in "...": the column can be
            // widened, and the side panel shows the selected battle whole.
            const LayoutBox box("table cell", left, y, columnRight(i), r);
            DrawTextDefault(EllipsizeText(cells[i], std::max(columnRight(i) - left - 2 * kCellPadding, 0.001)),
                *colors[i], left + kCellPadding, textY);
        }
        clickRegions.push_back({ x0, y, cr, r, kActionBattleRow, index, {} });
    }

    // The scroll bar, as the other lists of the view draw theirs.
    bar.barX0 = sx;
    bar.barX1 = x1;
    bar.trackTop = hb;
    bar.trackBottom = tb;
    DrawScrollBar(bar, kTrackFill, visible, count, 0.04, false);

    const double noteY = TextCentreY(hb - 0.01, hb - 0.01 - rowHeight, 14);
    if (battles.empty())
        DrawTextPx("No battles received yet.", 14, LobbyGreenColor, x0 + 0.018, noteY);
    else if (rows.empty())
        DrawTextPx("No battles match the active filters.", 14, LobbyGreenColor, x0 + 0.018, noteY);
}

void VarnelLobbyView::StepBattleSelection(int32_t step)
{
    if (!m_owner)
        return;
    const std::vector<int32_t>& rows = BattleRows();
    if (rows.empty())
        return;
    const int32_t last = static_cast<int32_t>(rows.size()) - 1;
    const auto found = std::find(rows.begin(), rows.end(), m_owner->selectedBattleRow);
    int32_t position = 0;
    if (found != rows.end()) {
        const int64_t moved = static_cast<int64_t>(found - rows.begin()) + step;
        position = static_cast<int32_t>(std::clamp<int64_t>(moved, 0, last));
    } else if (step < 0) {
        position = last;
    }
    m_owner->selectedBattleRow = rows[static_cast<size_t>(position)];
}
