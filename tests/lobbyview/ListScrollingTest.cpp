// The Battles list and the Log tab scroll like the view's other lists, driven
// through the mouse handling over what the view painted: wheel steps, a press
// on the track, a drag of the thumb; the battle list keeps the selected row in
// view when the keyboard or the sort order moves it, and the Log tab follows
// the newest line at the bottom and stays put while scrolled up.
#include "lobbyview/LobbyViewMouseFixture.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace lobbyview;

namespace {

class ListScrolling : public ombrixtest::LobbyViewMouseTest {
protected:
    // 500 battles founded by host000 .. host499, listed in that order.
    void FillBattles()
    {
        for (int32_t i = 0; i < 500; ++i) {
            varnellobby::BattleInfo battle;
            battle.id = i;
            char founder[16];
            std::snprintf(founder, sizeof founder, "host%03d", i);
            battle.founder = founder;
            battle.map = "Map " + std::to_string(i);
            battle.maxPlayers = 8;
            // Most players in the last battle, so sorting by players moves it first.
            battle.playerCount = i == 499 ? 8 : i % 7;
            window->lobby.battles.push_back(battle);
        }
        window->RefreshBattleListView();
        window->FlushBattleListView();
        window->indexes.InvalidateIndexes();
        window->activeTab = kTabBattles;
    }
    // The battle indices of the rows painted, top to bottom.
    std::vector<int32_t> Rows() const
    {
        std::vector<int32_t> rows;
        for (const ClickRegion& region : RegionsOf(kActionBattleRow))
            rows.push_back(region.param);
        return rows;
    }
    // The texts of the log lines painted, top to bottom.
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        for (const std::string& text : canvas.Texts())
            if (text.rfind("entry ", 0) == 0)
                lines.push_back(text);
        return lines;
    }
    void AppendLog(int32_t from, int32_t to)
    {
        for (int32_t i = from; i < to; ++i)
            window->lobby.AppendLobbyLog("entry " + std::to_string(i), i % 2 == 0);
    }
    Point BarPoint(const ViewScrollBar& bar, double y) const { return { (bar.barX0 + bar.barX1) / 2.0, y }; }
    static Point AreaCentre(const VarnelLobbyView::ScrollArea& area)
    {
        return { (area.x0 + area.x1) / 2.0, (area.top + area.bottom) / 2.0 };
    }
};

TEST_F(ListScrolling, TheBattleListScrollsByWheelBarAndDrag)
{
    FillBattles();
    Paint();
    const int32_t shown = static_cast<int32_t>(Rows().size());
    ASSERT_GT(shown, 5);
    const VarnelLobbyView::ScrollArea& area = view->battleListArea;
    const ViewScrollBar& bar = area.bar;
    EXPECT_EQ(bar.maximum, 500 - shown);
    EXPECT_EQ(Rows().front(), 0);

    // Each step of the table: what the mouse does, the offset after it.
    struct Step {
        const char* name;
        std::function<void()> act;
        int32_t offset;
        int32_t tolerance { 0 }; // a drag lands within a row of its mark
    };
    const Step steps[] {
        { "a wheel step down moves three rows", [&] { Wheel(AreaCentre(area), false); }, 3 },
        { "and another", [&] { Wheel(AreaCentre(area), false); }, 6 },
        { "up goes back toward the first row", [&] { Wheel(AreaCentre(area), true); }, 3 },
        { "never above the first row",
            [&] {
                Wheel(AreaCentre(area), true);
                Paint();
                Wheel(AreaCentre(area), true);
            },
            0 },
        { "a press at the track's foot jumps to the last rows", [&] { Click(BarPoint(bar, bar.trackBottom + 0.001)); },
            500 - shown },
        { "a press at its head to the first",
            [&] {
                Paint();
                Click(BarPoint(bar, bar.trackTop - 0.001));
            },
            0 },
        { "the thumb dragged a quarter of the way down the track",
            [&] {
                Paint();
                const double grab = bar.thumbTop - 0.002;
                const double travel = (bar.trackTop - bar.trackBottom) - (bar.thumbTop - bar.thumbBottom);
                Press(BarPoint(bar, grab));
                // Off the bar the drag still follows the mouse.
                Hold({ 0.0, grab - travel / 4.0 });
                Release({ 0.0, grab - travel / 4.0 });
            },
            static_cast<int32_t>(std::lround((500 - shown) / 4.0)), 1 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_NEAR(bar.offset, step.offset, step.tolerance);
        Paint();
        // The painted rows follow the offset: row k shows battle offset + k.
        ASSERT_FALSE(Rows().empty());
        EXPECT_EQ(Rows().front(), bar.offset);
        EXPECT_EQ(Rows().back(), bar.offset + shown - 1);
    }
}

TEST_F(ListScrolling, TheSelectedBattleStaysInViewWhenKeysOrTheSortMoveIt)
{
    FillBattles();
    window->selectedBattleRow = -1;
    Paint();
    const int32_t shown = static_cast<int32_t>(Rows().size());
    const auto selectedShown = [&] {
        const std::vector<int32_t> rows = Rows();
        return std::find(rows.begin(), rows.end(), window->selectedBattleRow) != rows.end();
    };
    struct Case {
        const char* name;
        std::function<void()> act;
        int32_t selected;
    };
    const Case cases[] {
        { "Down with nothing selected picks the first row", [&] { window->OnKey(SDLK_DOWN, false, false, false); },
            0 },
        { "End goes to the last battle", [&] { window->OnKey(SDLK_END, false, false, false); }, 499 },
        { "Up moves one row back", [&] { window->OnKey(SDLK_UP, false, false, false); }, 498 },
        { "Page Up a page less one row", [&] { window->OnKey(SDLK_PAGEUP, false, false, false); }, 498 - (shown - 1) },
        { "Home goes to the first", [&] { window->OnKey(SDLK_HOME, false, false, false); }, 0 },
        { "Page Down a page less one row", [&] { window->OnKey(SDLK_PAGEDOWN, false, false, false); }, shown - 1 },
        { "Down past the page scrolls by one", [&] { window->OnKey(SDLK_DOWN, false, false, false); }, shown },
        { "the wheel scrolls the selection away, the sort brings it back",
            [&] {
                window->selectedBattleRow = 499;
                Paint();
                for (int i = 0; i < 3; ++i)
                    Wheel(AreaCentre(view->battleListArea), true);
                Paint();
                EXPECT_FALSE(selectedShown());
                // By players: battle 499 (8 players) comes first.
                view->battlesSortMode = 1;
            },
            499 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(window->selectedBattleRow, c.selected);
        Paint();
        EXPECT_TRUE(selectedShown());
    }
    EXPECT_EQ(Rows().front(), 499);
    // Keys on another tab leave the selection alone.
    window->activeTab = kTabLog;
    EXPECT_FALSE(window->OnKey(SDLK_DOWN, false, false, false));
    EXPECT_EQ(window->selectedBattleRow, 499);
}

TEST_F(ListScrolling, TheLogFollowsTheNewestLineAndStaysPutWhileScrolledUp)
{
    window->activeTab = kTabLog;
    AppendLog(0, 300);
    Paint();
    const VarnelLobbyView::ScrollArea& area = view->logArea;
    const ViewScrollBar& bar = area.bar;
    const int32_t shown = static_cast<int32_t>(LogLines().size());
    ASSERT_GT(shown, 5);
    EXPECT_EQ(bar.maximum, 300 - shown);

    struct Step {
        const char* name;
        std::function<void()> act;
        int32_t offset;
        std::string newest; // the lowest line shown
    };
    const Step steps[] {
        { "at the bottom the newest line shows", [] {}, 0, "entry 299" },
        { "new lines at the bottom are followed", [&] { AppendLog(300, 305); }, 0, "entry 304" },
        { "a wheel step up shows three older lines", [&] { Wheel(AreaCentre(area), true); }, 3, "entry 301" },
        { "new lines leave the view where it is", [&] { AppendLog(305, 315); }, 13, "entry 301" },
        { "so does the oldest dropping out",
            [&] {
                auto& log = window->lobby.lobbyLog;
                log.erase(log.begin(), log.begin() + 20);
                AppendLog(315, 320);
            },
            18, "entry 301" },
        { "a press at the track's head shows the oldest lines", [&] { Click(BarPoint(bar, bar.trackTop - 0.001)); },
            300 - shown, "entry " + std::to_string(20 + shown - 1) },
        { "dragging the thumb to the foot returns to the newest",
            [&] {
                Paint();
                const double grab = bar.thumbTop - 0.002;
                Press(BarPoint(bar, grab));
                Hold({ 0.0, -1.0 });
                Release({ 0.0, -1.0 });
            },
            0, "entry 319" },
        { "and follows again", [&] { AppendLog(320, 322); }, 0, "entry 321" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        Paint();
        EXPECT_EQ(bar.offset, step.offset);
        ASSERT_FALSE(LogLines().empty());
        EXPECT_EQ(LogLines().back(), step.newest);
        EXPECT_EQ(static_cast<int32_t>(LogLines().size()), shown);
    }
}

} // namespace
