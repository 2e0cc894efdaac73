// The Battles tab painted through the recording canvas: its buttons and sort
// label, the filters and the five sort orders as tables over the row regions,
// the player text, the cell texts and colours, the column fractions and the
// table geometry it publishes, a body too short for rows, the empty-list
// notes, and that the kept row order paints what a fresh view paints.
#include "lobbyview/ViewTabFixture.h"

#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyViewPrimitives.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace lobbyview;
using ombrixtest::SameColor;
using varnellobby::BattleInfo;

namespace {

const GLColor kSelectedRowColor { 0.075f, 0.155f, 0.105f, 1.0f };
const GLColor kEvenRowColor { 0.018f, 0.03f, 0.04f, 1.0f };
const GLColor kOddRowColor { 0.012f, 0.022f, 0.032f, 1.0f };

// The body: x from -0.9 to 0.5, y from 0.9 down to -0.9. The scroll bar
// takes the right edge (14 pixels and a gap of 6): the columns share 1.375.
// Buttons and rows are as high as a line of text needs (0.06 of glyphs and a
// pixel either side); the summary has a line of its own under the buttons, so
// the header strip starts 0.02 below its glyphs. The body ends at -0.886, so
// 24 rows fit.
constexpr double kX0 = -0.9;
constexpr double kY0 = 0.9;
constexpr double kX1 = 0.5;
constexpr double kYb = -0.9;
constexpr double kWidth = kX1 - 0.025 - kX0;
constexpr double kRow = 0.06 + 4.0 / 900;
constexpr double kHeaderTop = kY0 - kRow - 0.006 - 0.06 - 0.02;
constexpr double kHeaderBottom = kHeaderTop - kRow;
constexpr std::array<double, 7> kDefaultColumns { 0.045, 0.16, 0.22, 0.24, 0.145, 0.095, 0.095 };

BattleInfo Battle(const std::string& founder, int32_t players, int32_t maxPlayers, int32_t sync)
{
    BattleInfo battle;
    battle.founder = founder;
    battle.map = "map of " + founder;
    battle.game = "game";
    battle.engineVersion = "105";
    battle.playerCount = players;
    battle.maxPlayers = maxPlayers;
    battle.syncState = sync;
    return battle;
}

class BattlesTab : public ombrixtest::ViewTabTest {
protected:
    void SetUp() override
    {
        ViewTabTest::SetUp();
        window->activeTab = kTabBattles;
    }
    void Paint(double yb = kYb)
    {
        StartFrame();
        view->DrawBattlesTab(kX0, kY0, kX1, yb);
    }
    // The battle indices of the drawn rows, top to bottom.
    std::vector<int32_t> RowOrder() const
    {
        std::vector<int32_t> order;
        for (const ClickRegion& region : RegionsOf(kActionBattleRow))
            order.push_back(region.param);
        return order;
    }
    // The cell texts of a column (with the default fractions) below the
    // header strip, top to bottom.
    std::vector<DrawnItem> CellTexts(size_t column) const
    {
        std::vector<DrawnItem> cells;
        for (const DrawnItem& item : TextsAt(CellX(column)))
            if (item.y0 < kHeaderBottom)
                cells.push_back(item);
        return cells;
    }
    // Left edge of a column's text with the default fractions.
    static double CellX(size_t column)
    {
        double start = 0.0;
        for (size_t i = 0; i < column; ++i)
            start += kDefaultColumns[i];
        return kX0 + kWidth * start + 0.008;
    }
};

TEST_F(BattlesTab, ButtonsAndSortLabel)
{
    struct Button {
        const char* label;
        int32_t action;
        double from;
        double to;
    };
    // Each control at the layout's place or after the one before it (with
    // the layout's gap), as wide as the layout says or its label needs: a
    // button its characters and 0.006 either side, a toggle 0.054 more for
    // its box (a toggle under 0.034 / 0.22 wide has a box of 0.22 of its
    // width, so "Synced" needs (its characters + 0.020) / 0.78); the sort
    // button fits "Sort: players", the longest of its labels.
    const double synced = (6 * 0.015 + 0.020) / 0.78;
    const double joinable = 0.417 + synced + 0.01;
    const double sort = joinable + 8 * 0.015 + 0.054 + 0.01;
    const Button buttons[] {
        { "Join", kActionJoinBattle, 0.0, 0.085 },
        { "Sync Missing", kActionSyncBattle, 0.094, 0.094 + 12 * 0.015 + 0.012 },
        { "Launch", kActionLaunchBattle, 0.295, 0.295 + 6 * 0.015 + 0.012 },
        { "Synced", kActionToggleSyncedOnly, 0.417, 0.417 + synced },
        { "Joinable", kActionToggleJoinableOnly, joinable, joinable + 8 * 0.015 + 0.054 },
        { "Sort: host", kActionNextSortMode, sort, sort + 13 * 0.015 + 0.012 },
    };
    view->battlesJoinableOnly = true;
    Paint();
    for (const Button& button : buttons) {
        SCOPED_TRACE(button.label);
        const std::vector<ClickRegion> regions = RegionsOf(button.action);
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_NEAR(regions[0].x0, kX0 + button.from, 1e-9);
        EXPECT_NEAR(regions[0].x1, kX0 + button.to, 1e-9);
        EXPECT_NEAR(regions[0].top, kY0, 1e-9);
        EXPECT_NEAR(regions[0].bottom, kY0 - kRow, 1e-9);
        EXPECT_EQ(canvas.TextItems(button.label).size(), 1u);
    }
    // The toggles show the filters.
    EXPECT_EQ(RectsIn(kToggleOffColor).size(), 1u);
    EXPECT_EQ(RectsIn(kToggleOnColor).size(), 1u);
    EXPECT_NEAR(RectsIn(kToggleOnColor)[0].x0, kX0 + joinable, 1e-6);

    const std::pair<int32_t, const char*> labels[] { { 1, "Sort: players" }, { 2, "Sort: map" }, { 3, "Sort: game" },
        { 4, "Sort: sync" }, { 9, "Sort: sync" }, { -3, "Sort: host" } };
    for (const auto& [mode, label] : labels) {
        SCOPED_TRACE(mode);
        view->battlesSortMode = mode;
        Paint();
        EXPECT_EQ(canvas.TextItems(label).size(), 1u);
    }
}

TEST_F(BattlesTab, FiltersKeepReadyAndJoinableBattles)
{
    BattleInfo locked = Battle("c-locked", 2, 8, 1);
    locked.locked = true;
    BattleInfo passworded = Battle("d-passworded", 2, 8, 1);
    passworded.passworded = true;
    window->shownBattles = { Battle("a-ready", 2, 8, 1), Battle("b-partial", 2, 8, 5), locked, passworded,
        Battle("e-full", 8, 8, 1), Battle("f-no-limit", 5, 0, 0) };
    struct Case {
        bool synced;
        bool joinable;
        std::vector<int32_t> rows;
    };
    const Case cases[] {
        { false, false, { 0, 1, 2, 3, 4, 5 } },
        { true, false, { 0, 2, 3, 4 } },
        { false, true, { 0, 1, 5 } },
        { true, true, { 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.synced) + std::to_string(c.joinable));
        view->battlesSyncedOnly = c.synced;
        view->battlesJoinableOnly = c.joinable;
        Paint();
        EXPECT_EQ(RowOrder(), c.rows);
        const std::string summary = "Open battles: 6  Showing: " + std::to_string(c.rows.size());
        ASSERT_EQ(canvas.TextItems(summary).size(), 1u);
        // The row of buttons has no room for a summary of five-digit counts,
        // so it has a line of its own under them, ending at the right edge.
        EXPECT_NEAR(canvas.TextItems(summary)[0].x0, std::min(kX1 - 0.26, kX1 - summary.size() * 0.015), 1e-6);
        EXPECT_LT(canvas.TextItems(summary)[0].y0, kY0 - kRow);
    }
}

TEST_F(BattlesTab, SortModesOrderTheRowsStably)
{
    BattleInfo dave = Battle("dave", 4, 16, 3);
    dave.map = "beta";
    dave.game = "Zulu";
    BattleInfo carol = Battle("Carol", 10, 16, 1);
    carol.map = "Alpha";
    carol.game = "alpha";
    BattleInfo bob = Battle("bob", 9, 16, 0);
    bob.map = "alpha";
    bob.game = "Mike";
    BattleInfo bobUpper = Battle("Bob", 4, 16, 5);
    bobUpper.map = "Delta";
    bobUpper.game = "echo";
    BattleInfo amy = Battle("amy", 4, 16, 1);
    amy.map = "charlie";
    amy.game = "Alpha";
    window->shownBattles = { dave, carol, bob, bobUpper, amy };
    struct Case {
        int32_t mode;
        std::vector<int32_t> rows;
    };
    const Case cases[] {
        // Founders without regard to case; "bob" and "Bob" keep their order.
        { 0, { 4, 2, 3, 1, 0 } },
        // More players first; equal counts by founder, upper case first.
        { 1, { 1, 2, 3, 4, 0 } },
        { 2, { 1, 2, 0, 4, 3 } },
        { 3, { 1, 4, 3, 2, 0 } },
        // Ready, then not evaluated, missing map, partial.
        { 4, { 1, 4, 2, 0, 3 } },
        { 7, { 4, 2, 3, 1, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        view->battlesSortMode = c.mode;
        Paint();
        EXPECT_EQ(RowOrder(), c.rows);
    }
}

TEST_F(BattlesTab, PlayerText)
{
    struct Case {
        int32_t players;
        int32_t spectators;
        int32_t maximum;
        const char* text;
    };
    const Case cases[] {
        { 3, 2, 8, "3/8+2" },
        { 0, 1, 16, "?/16+1" },
        { 0, 0, 8, "0/8" },
        { 5, 0, 8, "5/8" },
        { -2, 0, -1, "0/0" },
        { 0, -1, 4, "?/4" },
    };
    window->shownBattles.clear();
    for (size_t i = 0; i < std::size(cases); ++i) {
        BattleInfo battle = Battle("p" + std::to_string(i), cases[i].players, cases[i].maximum, 1);
        battle.spectatorCount = cases[i].spectators;
        window->shownBattles.push_back(battle);
    }
    Paint();
    const std::vector<DrawnItem> texts = CellTexts(5);
    ASSERT_EQ(texts.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(texts[i].text, cases[i].text);
        EXPECT_TRUE(SameColor(texts[i].color, LobbyLimeColor));
    }
}

TEST_F(BattlesTab, CellsShowAbsentValuesAndMissingContentInRed)
{
    BattleInfo bare = Battle("bare", 1, 4, 3);
    bare.map.clear();
    bare.game.clear();
    bare.engineVersion.clear();
    BattleInfo local = Battle("local", 1, 4, 1);
    local.map = "Comet Catcher Remake With A Long Name";
    local.mapLocal = local.gameLocal = local.engineLocal = true;
    BattleInfo partly = Battle("partly", 1, 4, 5);
    partly.gameLocal = true;
    window->shownBattles = { bare, local, partly };
    window->selectedBattleRow = 1;
    Paint();

    struct Expect {
        std::array<const char*, 6> texts;
        std::array<const GLColor*, 6> colors;
        const GLColor* marker;
        const GLColor* fill;
    };
    // Rows sorted by host: bare, local (selected), partly. Cells are cut to
    // their column: 19 characters for the map, 7 for the sync state.
    const Expect rows[] {
        { { "bare", "(unknown)", "(unknown)", "(auto)", "1/4", "miss..." },
            { &LobbyLimeColor, &LobbyRedColor, &LobbyRedColor, &LobbyRedColor, &LobbyLimeColor, &LobbyYellowColor },
            &LobbyYellowColor, &kEvenRowColor },
        { { "local", "Comet Catcher Re...", "game", "105", "1/4", "ready" },
            { &LobbyLimeColor, &LobbyLimeColor, &LobbyLimeColor, &LobbyLimeColor, &LobbyLimeColor, &LobbyLimeColor },
            &LobbyLimeColor, &kSelectedRowColor },
        { { "partly", "map of partly", "game", "105", "1/4", "partial" },
            { &LobbyLimeColor, &LobbyRedColor, &LobbyLimeColor, &LobbyRedColor, &LobbyLimeColor, &LobbyYellowColor },
            &LobbyYellowColor, &kEvenRowColor },
    };
    const std::vector<ClickRegion> regions = RegionsOf(kActionBattleRow);
    ASSERT_EQ(regions.size(), 3u);
    for (size_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        const double top = kHeaderBottom - kRow * r;
        EXPECT_NEAR(regions[r].top, top, 1e-9);
        EXPECT_NEAR(regions[r].bottom, top - kRow, 1e-9);
        EXPECT_EQ(regions[r].x0, kX0);
        EXPECT_NEAR(regions[r].x1, kX0 + kWidth, 1e-9);
        for (size_t column = 1; column <= 6; ++column) {
            const std::vector<DrawnItem> texts = CellTexts(column);
            ASSERT_EQ(texts.size(), 3u);
            EXPECT_EQ(texts[r].text, rows[r].texts[column - 1]) << column;
            EXPECT_TRUE(SameColor(texts[r].color, *rows[r].colors[column - 1])) << column;
            EXPECT_NEAR(texts[r].y0, top - kRow / 2.0, 1e-6);
        }
        bool marker = false;
        bool filled = false;
        for (const DrawnItem& item : ItemsOf(DrawnItem::Kind::Rect)) {
            marker = marker
                || (std::abs(item.x0 - (kX0 + 0.01)) < 1e-6 && std::abs(item.y0 - (top - kRow / 2.0 + 0.007)) < 1e-6
                    && SameColor(item.color, *rows[r].marker));
            filled = filled
                || (item.x0 == static_cast<float>(kX0) && std::abs(item.y0 - top) < 1e-6
                    && SameColor(item.color, *rows[r].fill));
        }
        EXPECT_TRUE(marker);
        EXPECT_TRUE(filled);
    }
    // Parity counts drawn rows: the third row is even although the second
    // was drawn as selected.
    EXPECT_EQ(RectsIn(kOddRowColor).size(), 0u);
}

TEST_F(BattlesTab, ColumnFractionsAreNormalisedAndTheGeometryPublished)
{
    struct Case {
        const char* what;
        std::array<double, 7> fractions;
        std::array<double, 7> stored;
    };
    std::array<double, 7> doubled = kDefaultColumns;
    for (double& fraction : doubled)
        fraction *= 2.0;
    const std::array<double, 7> nearlyOne { 0.045, 0.16, 0.22, 0.24, 0.145, 0.095, 0.09509 };
    std::array<double, 7> justOff = nearlyOne;
    justOff[6] = 0.0952;
    std::array<double, 7> justOffStored = justOff;
    for (double& fraction : justOffStored)
        fraction /= 1.0002;
    const Case cases[] {
        { "doubled", doubled, kDefaultColumns },
        { "within 0.0001 of 1", nearlyOne, nearlyOne },
        { "0.0002 over", justOff, justOffStored },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->battleColumns = c.fractions;
        Paint();
        for (size_t i = 0; i < 7; ++i)
            EXPECT_NEAR(view->battleColumns[i], c.stored[i], 1e-12);
        double edge = 0.0;
        for (size_t i = 0; i < 6; ++i) {
            edge += c.stored[i];
            EXPECT_NEAR(view->battleColumnBorders[i], kX0 + kWidth * edge, 1e-9);
        }
    }
    EXPECT_EQ(view->tableX0, kX0);
    EXPECT_NEAR(view->tableX1, kX0 + kWidth, 1e-12);
    EXPECT_NEAR(view->tableHeaderTop, kHeaderTop, 1e-12);
    EXPECT_NEAR(view->tableHeaderBottom, kHeaderBottom, 1e-12);
    EXPECT_NEAR(view->tableBodyTop, kHeaderTop, 1e-12);
    EXPECT_NEAR(view->tableBodyBottom, kYb + 0.014, 1e-12);
    // Titles are cut to their column: "Game/mod" fits, the narrow first
    // column has none.
    EXPECT_EQ(canvas.TextItems("Game/mod").size(), 1u);
    EXPECT_EQ(canvas.TextItems("Host").size(), 1u);
}

TEST_F(BattlesTab, RowsFillTheBodyAndNotesExplainAnEmptyTable)
{
    for (int i = 0; i < 50; ++i)
        window->shownBattles.push_back(Battle("host" + std::to_string(100 + i), 1, 8, i % 2 ? 1 : 5));
    struct Case {
        const char* what;
        double yb;
        bool syncedOnly;
        size_t rows;
        const char* note;
    };
    const Case cases[] {
        { "full body", kYb, false, 24, nullptr },
        { "too short for a row", kHeaderBottom - kRow - 0.014 + 0.001, false, 0, nullptr },
        { "one row", kHeaderBottom - kRow - 0.014 - 0.001, false, 1, nullptr },
        { "filtered, the list scrolls over the rest", kYb, true, 24, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->battlesSyncedOnly = c.syncedOnly;
        Paint(c.yb);
        EXPECT_EQ(RegionsOf(kActionBattleRow).size(), c.rows);
        EXPECT_EQ(canvas.TextItems("Open battles: 50  Showing: " + std::to_string(c.syncedOnly ? 25 : 50)).size(), 1u);
        EXPECT_FALSE(AnyTextContains("No battles"));
    }

    window->shownBattles.clear();
    Paint();
    ASSERT_EQ(canvas.TextItems("No battles received yet.").size(), 1u);
    // Centred on where the first row would be.
    EXPECT_NEAR(canvas.TextItems("No battles received yet.")[0].y0, kHeaderBottom - 0.01 - kRow / 2.0, 1e-6);
    window->shownBattles.push_back(Battle("x", 1, 8, 5));
    Paint();
    EXPECT_EQ(canvas.TextItems("No battles match the active filters.").size(), 1u);
    EXPECT_TRUE(RegionsOf(kActionBattleRow).empty());
}

TEST_F(BattlesTab, KeptRowOrderPaintsWhatAFreshViewPaints)
{
    for (int i = 0; i < 40; ++i) {
        BattleInfo battle = Battle(i % 3 ? "Host" + std::to_string(i) : "host" + std::to_string(i), i % 11, 10, i % 6);
        battle.locked = i % 7 == 0;
        window->shownBattles.push_back(battle);
    }
    view->battlesSortMode = 1;
    Paint();

    // Each step changes what filtering or sorting reads; the view that kept
    // its rows must paint exactly what a new view paints.
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] {
        { "unchanged", [] {} },
        { "player count", [&] { window->shownBattles[39].playerCount = 10; } },
        { "synced-only filter", [&] { view->battlesSyncedOnly = true; } },
        { "sync state", [&] { window->shownBattles[2].syncState = 1; } },
        { "sort mode", [&] { view->battlesSortMode = 4; } },
        { "joinable-only filter, lock", [&] {
             view->battlesJoinableOnly = true;
             window->shownBattles[1].locked = true;
         } },
        { "founder", [&] { window->shownBattles[5].founder = "Aaron"; } },
        { "battle added", [&] { window->shownBattles.push_back(Battle("Zed", 1, 10, 1)); } },
        { "battle removed", [&] { window->shownBattles.erase(window->shownBattles.begin()); } },
        { "map under map sort", [&] {
             view->battlesSortMode = 2;
             Paint();
             window->shownBattles[3].map = "aaa";
         } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        Paint();
        const std::vector<DrawnItem> kept = canvas.items;
        const ClickRegions keptRegions = view->clickRegions;

        VarnelLobbyView fresh(window);
        fresh.battlesSortMode = view->battlesSortMode;
        fresh.battlesSyncedOnly = view->battlesSyncedOnly;
        fresh.battlesJoinableOnly = view->battlesJoinableOnly;
        canvas.Clear();
        fresh.DrawBattlesTab(kX0, kY0, kX1, kYb);
        ombrixtest::ExpectSamePaint(kept, canvas.items);
        ombrixtest::ExpectSameRegions(keptRegions, fresh.clickRegions);
    }
}

} // namespace
