// The Room tab painted through the recording canvas for a fixture room of
// three players on ally team 0, one on ally team 1 and two spectators, with
// "carol" as the user: the header, the own row against the other rows, a team
// or ally change awaiting the host, the network state, the drop-down lists,
// the content state, the option summary, the votes and the table's scrolling.
#include "lobbyview/CanvasFixture.h"

#include "lobby/LobbyClient.h"
#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/RoomTabLayout.h"
#include "lobbyview/RoomTabText.h"
#include "lobbyview/VarnelLobbyView.h"
#include "lobbyview/VarnelLobbyWindow.h"
#include "support/LobbyWindowHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace lobbyview;
using ombrixtest::CanvasTest;
using ombrixtest::SameColor;
using varnellobby::RoomUser;

namespace {

const GLColor kOwnRowFill { 0.06f, 0.18f, 0.2f, 1.0f };
const GLColor kStripeFill { 0.02f, 0.03f, 0.038f, 1.0f };
const GLColor kLockedCellFill { 0.035f, 0.045f, 0.055f, 1.0f };
const GLColor kListEntryFill { 0.024f, 0.044f, 0.056f, 1.0f };

// The body rectangle the tests paint into, and where its parts land: the
// right column is 0.62 wide and starts at S = 0.33, the header and table
// measure their columns in W = 1.244. A table row is as high as a line of
// text needs (0.06 of glyphs and a pixel either side).
constexpr double kLeft = -0.95;
constexpr double kTop = 0.9;
constexpr double kRight = 0.95;
constexpr double kBottom = -0.9;
constexpr double kStart = 0.33;
constexpr double kMeasure = 1.244;
constexpr double kRowHeight = 0.06 + 4.0 / 900;

RoomUser User(const std::string& name, int32_t team, int32_t ally, bool spectator = false)
{
    RoomUser user;
    user.name = name;
    user.team = team;
    user.ally = ally;
    user.spectator = spectator;
    return user;
}

class RoomTab : public CanvasTest {
protected:
    void SetUp() override
    {
        window = &harness.window;
        view = std::make_unique<VarnelLobbyView>(window);
        window->settings.username = "carol";
        window->lobby.ownName = "carol";
        window->activeTab = kTabRoom;

        varnellobby::BattleInfo battle;
        battle.id = 12;
        battle.founder = "alice";
        battle.title = "Evening skirmish";
        battle.map = "Red Canyon 1.0";
        battle.game = "Quandor 1.2";
        battle.engineVersion = "105.0";
        battle.maxPlayers = 8;
        battle.syncState = varnellobby::ContentStatusMissingMap;
        battle.engineLocal = true;
        window->lobby.battles.push_back(battle);
        window->indexes.InvalidateIndexes();
        window->room.roomBattleId = 12;
        window->sync.factionCacheGame = battle.game;
        window->sync.factionCacheNames = { "Arm", "Core", "Legion" };
        window->sync.factionCacheValid = true;

        RoomUser alice = User("alice", 0, 0);
        alice.ready = true;
        alice.sync = 1;
        alice.colour = 0xff0000;
        alice.side = 4;
        alice.skill = 1234.5;
        alice.handicap = 12;
        RoomUser carol = User("carol", 1, 0);
        carol.side = 1;
        RoomUser bob = User("bob", 2, 0);
        bob.sync = 2;
        window->lobby.roomUsers = { alice, carol, bob, User("dave", 3, 1), User("eve", -1, -1, true),
            User("frank", -1, -1, true) };
        // The own numbers come from the window, not from the own row.
        window->room.localTeam = 5;
        window->room.localAlly = 0;
        window->room.localSide = 1;
        window->room.localReady = true;
    }

    varnellobby::BattleInfo& Battle() { return window->lobby.battles.front(); }
    // Where the last frame put the parts of the tab.
    const RoomLayout& Layout() const { return view->roomLayout; }
    double ColumnX(RoomColumn column) const { return Layout().columnX[column]; }
    // The top of the table row whose texts stand at y.
    static double RowTop(double y) { return y + kRowHeight / 2.0; }

    void Paint(double bottom = kBottom)
    {
        canvas.Clear();
        view->clickRegions.clear();
        view->DrawRoomTab(kLeft, kTop, kRight, bottom);
    }

    // The drop-down state as the mouse handling leaves it after a click on
    // the control of `kind`.
    void OpenDropDown(int32_t kind, double left, double top, double right)
    {
        view->dropDownOpen = true;
        view->dropDownKind = kind;
        view->dropDownLeft = left;
        view->dropDownTop = top;
        view->dropDownRight = right;
    }

    std::vector<ClickRegion> RegionsOf(int32_t action) const
    {
        std::vector<ClickRegion> found;
        for (const ClickRegion& region : view->clickRegions)
            if (region.action == action)
                found.push_back(region);
        return found;
    }
    // The regions whose vertical extent holds y.
    std::vector<int32_t> ActionsOnRow(double y) const
    {
        std::vector<int32_t> actions;
        for (const ClickRegion& region : view->clickRegions)
            if (region.bottom <= y && y <= region.top)
                actions.push_back(region.action);
        std::sort(actions.begin(), actions.end());
        return actions;
    }
    DrawnItem OnlyText(const std::string& text) const
    {
        const std::vector<DrawnItem> items = canvas.TextItems(text);
        EXPECT_EQ(items.size(), 1u) << text;
        return items.empty() ? DrawnItem {} : items.front();
    }
    // The texts drawn at the height y whose left edge is at x.
    std::vector<DrawnItem> TextsAt(double x, double y) const
    {
        std::vector<DrawnItem> found;
        for (const DrawnItem& item : ItemsOf(DrawnItem::Kind::Text))
            if (std::abs(item.x0 - x) < 1e-5 && std::abs(item.y0 - y) < 1e-5)
                found.push_back(item);
        return found;
    }
    // The fill of a rectangle with exactly these left and top edges.
    std::vector<GLColor> FillsAt(double x0, double top) const
    {
        std::vector<GLColor> found;
        for (const DrawnItem& item : ItemsOf(DrawnItem::Kind::Rect))
            if (std::abs(item.x0 - x0) < 1e-5 && std::abs(item.y0 - top) < 1e-5)
                found.push_back(item.color);
        return found;
    }

    ombrixtest::LobbyWindowHarness harness;
    VarnelLobbyWindow* window { nullptr };
    std::unique_ptr<VarnelLobbyView> view;
};

TEST_F(RoomTab, HeaderCountsPlayersSpectatorsAndAllyTeams)
{
    Paint();
    // The second column at 0.485 of the measure; "Players 4/8" is wider than
    // the 0.155 the layout gives it, so "Specs 2" follows 0.012 after it.
    const double C = kLeft + 0.485 * kMeasure;
    EXPECT_NEAR(OnlyText("Players 4/8").x0, C, 1e-5);
    EXPECT_NEAR(OnlyText("Specs 2").x0, C + 11 * 0.015 + 0.012, 1e-5);
    EXPECT_NEAR(Layout().secondColumn, C, 1e-9);
    // The header and the controls row both show the ally sizes.
    EXPECT_EQ(canvas.TextItems("Allies 3v1").size(), 2u);
    EXPECT_TRUE(Drew("Evening skirmish"));
    EXPECT_TRUE(Drew("Host alice"));
    EXPECT_TRUE(SameColor(OnlyText("Idle").color, LobbyGreenColor));

    // The host in game makes the battle run; missing values are shown as such.
    window->lobby.users.push_back({ "alice", "", true, false, 0 });
    Paint();
    EXPECT_TRUE(SameColor(OnlyText("Running").color, LobbyLimeColor));
    Battle().title.clear();
    Battle().maxPlayers = -1;
    Battle().founder = "a_founder_with_a_long_user_name";
    Paint();
    EXPECT_TRUE(Drew("(untitled battle)"));
    EXPECT_TRUE(Drew("Players 4/0"));
    EXPECT_TRUE(Drew("Host a_founder_with_a_long_u"));
    Battle().title = std::string(50, 't');
    Paint();
    EXPECT_TRUE(Drew(std::string(36, 't')));
}

TEST_F(RoomTab, ContentChipsTellPresentMissingAndUnknown)
{
    Battle().game = " \t";
    Paint();
    EXPECT_TRUE(SameColor(OnlyText("Eng OK").color, LobbyLimeColor));
    EXPECT_TRUE(SameColor(OnlyText("Mod ?").color, LobbyGreenColor));
    EXPECT_TRUE(SameColor(OnlyText("Map NO").color, LobbyRedColor));
}

TEST_F(RoomTab, OwnRowIsEditableAndOtherRowsOnlyShowTheirStatus)
{
    Paint();
    const double ownY = OnlyText("carol").y0;
    EXPECT_TRUE(SameColor(OnlyText("carol").color, LobbyRedColor));
    EXPECT_EQ(ActionsOnRow(ownY), (std::vector<int32_t> { kActionTeamDropDown, kActionAllyDropDown,
                                      kActionSideDropDown, kActionColorDropDown, kActionToggleReady }));
    // The own row's own fill, the stripes of the even rows.
    EXPECT_TRUE(SameColor(FillsAt(kLeft, RowTop(ownY)).at(0), kOwnRowFill));
    EXPECT_TRUE(SameColor(FillsAt(kLeft, RowTop(OnlyText("alice").y0)).at(0), kStripeFill));
    EXPECT_TRUE(SameColor(FillsAt(kLeft, RowTop(OnlyText("bob").y0)).at(0), kStripeFill));
    EXPECT_TRUE(FillsAt(kLeft, RowTop(OnlyText("dave").y0)).empty());

    // Team 6 and ally 1 from the window's own numbers; the row says team 2.
    const ClickRegion team = RegionsOf(kActionTeamDropDown).at(0);
    EXPECT_NEAR(team.x0, ColumnX(kTeam), 1e-9);
    EXPECT_EQ(TextsAt(team.x0 + 0.006, TextCentreY(team.top, team.bottom, 14)).at(0).text, "6");
    EXPECT_NEAR(RegionsOf(kActionAllyDropDown).at(0).x0, ColumnX(kAlly), 1e-9);
    EXPECT_TRUE(Drew("Core"));

    struct Case {
        const char* name;
        const char* status;
        const GLColor* statusColor;
        const char* sync;
        const char* side;
        const char* team;
    };
    // alice's side 4 wraps to the second of three names; spectators have none.
    const Case cases[] {
        { "alice", "ready", &LobbyLimeColor, "OK", "Core", "1" },
        { "bob", "wait", &LobbyRedColor, "NO", "-", "3" },
        { "eve", "spec", &LobbyYellowColor, "?", "-", "0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DrawnItem name = OnlyText(c.name);
        EXPECT_TRUE(SameColor(name.color, LobbyLimeColor));
        EXPECT_TRUE(ActionsOnRow(name.y0).empty());
        const std::vector<DrawnItem> status = TextsAt(ColumnX(kStatus), name.y0);
        ASSERT_EQ(status.size(), 1u);
        EXPECT_EQ(status[0].text, c.status);
        EXPECT_TRUE(SameColor(status[0].color, *c.statusColor));
        EXPECT_EQ(TextsAt(ColumnX(kSync) + 0.004, name.y0).at(0).text, c.sync);
        EXPECT_EQ(TextsAt(ColumnX(kFaction) + FactionLabelOffset(0.022), name.y0).at(0).text, c.side);
        EXPECT_EQ(TextsAt(ColumnX(kTeam) + 0.014, name.y0).at(0).text, c.team);
    }
    EXPECT_TRUE(Drew("1234.50"));
    EXPECT_TRUE(Drew("12%"));
    // The own sync cell shows the battle's state: a missing map.
    EXPECT_TRUE(SameColor(TextsAt(ColumnX(kSync) + 0.004, ownY).at(0).color, LobbyRedColor));
    EXPECT_EQ(TextsAt(ColumnX(kSync) + 0.004, ownY).at(0).text, "MAP");

    // As a spectator the own status is a plain "spec" without the toggle.
    window->room.localSpectator = true;
    Paint();
    EXPECT_EQ(TextsAt(ColumnX(kStatus), ownY).at(0).text, "spec");
    EXPECT_EQ(ActionsOnRow(ownY), (std::vector<int32_t> { kActionTeamDropDown, kActionAllyDropDown,
                                      kActionSideDropDown, kActionColorDropDown }));
}

TEST_F(RoomTab, PendingTeamOrAllyEditLocksBothCellsAndHidesTheirLists)
{
    OpenDropDown(kActionTeamDropDown, 0.0, 0.5, 0.06);
    Paint();
    ASSERT_EQ(RegionsOf(kActionTeamDropDown).size(), 2u); // own row and controls row
    ASSERT_EQ(RegionsOf(kActionAllyDropDown).size(), 2u);
    EXPECT_EQ(RegionsOf(kActionSetTeam).size(), 16u);

    window->room.teamAllyEditPending = true;
    Paint();
    EXPECT_TRUE(RegionsOf(kActionTeamDropDown).empty());
    EXPECT_TRUE(RegionsOf(kActionAllyDropDown).empty());
    EXPECT_TRUE(RegionsOf(kActionSetTeam).empty());
    const double ownY = OnlyText("carol").y0;
    for (RoomColumn column : { kTeam, kAlly }) {
        const double x = ColumnX(column);
        EXPECT_TRUE(SameColor(FillsAt(x, RowTop(ownY)).at(0), kLockedCellFill));
    }
    const std::vector<DrawnItem> team = TextsAt(ColumnX(kTeam) + 0.006, ownY);
    ASSERT_EQ(team.size(), 1u);
    EXPECT_EQ(team[0].text, "6");
    EXPECT_TRUE(SameColor(team[0].color, LobbyGreenColor));
    // The controls row locks its cells too, numbers at size 14.
    const RoomControlPlace& cell = Layout().controls[kTeamCell];
    const double cellTop = Layout().ControlTop(cell.row);
    const std::vector<DrawnItem> controlTeam
        = TextsAt(cell.x0 + 0.008, TextCentreY(cellTop, cellTop - Layout().controlHeight, 14));
    ASSERT_EQ(controlTeam.size(), 1u);
    EXPECT_EQ(controlTeam[0].text, "6");

    // The side and colour lists still open.
    view->dropDownKind = kActionColorDropDown;
    Paint();
    EXPECT_EQ(RegionsOf(kActionSetColor).size(), 16u);
}

TEST_F(RoomTab, NetworkStateFollowsTheReceiveAge)
{
    struct Case {
        bool connected;
        int64_t ageMs; // below 0: nothing received yet
        const char* text;
        const GLColor* color;
    };
    const Case cases[] {
        { true, 0, "Net RX 0s", &LobbyLimeColor },
        { true, 35000, "Net RX 35s", &LobbyLimeColor },
        { true, 35500, "Net RX 35s", &LobbyYellowColor },
        { true, 120000, "Net RX 120s", &LobbyYellowColor },
        { true, -1, "Net RX ?", &LobbyRedColor },
        { false, 1000, "Net down", &LobbyRedColor },
        { false, -1, "Net down", &LobbyRedColor },
    };
    const int64_t now = 10'000'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const NetworkState state = RoomNetworkState(c.connected, c.ageMs < 0 ? 0 : now - c.ageMs, now);
        EXPECT_EQ(state.text, c.text);
        EXPECT_TRUE(SameColor(*state.color, *c.color));
    }
    // A receive time ahead of the clock counts as 0 s.
    EXPECT_EQ(RoomNetworkState(true, now + 2000, now).text, "Net RX 0s");

    // The painter reads the model's connection and the client's receive
    // time; the state ends the header's first line.
    const auto lastOfFirstLine = [&] {
        DrawnItem last;
        for (const DrawnItem& item : ItemsOf(DrawnItem::Kind::Text))
            if (std::abs(item.y0 - Layout().headerLine1) < 1e-5 && item.x0 > last.x0)
                last = item;
        return last;
    };
    Paint();
    EXPECT_EQ(lastOfFirstLine().text, "Net down");
    window->lobby.connected = true;
    Paint();
    EXPECT_EQ(lastOfFirstLine().text, "Net RX ?");
    window->client.lastReceiveMs = varnellobby::SteadyMilliseconds() - 5000;
    Paint();
    EXPECT_TRUE(SameColor(lastOfFirstLine().color, LobbyLimeColor));
    EXPECT_EQ(lastOfFirstLine().text.rfind("Net RX ", 0), 0u);

    // A pending rejoin shows "Restoring" and the stale banner.
    window->room.rejoinPending = true;
    Paint();
    EXPECT_TRUE(SameColor(OnlyText("Restoring").color, LobbyRedColor));
    EXPECT_TRUE(Drew("Room state stale - reconnecting and restoring membership"));
    EXPECT_FALSE(Drew("Nickname"));
}

TEST_F(RoomTab, TeamListMarksTheOwnTeam)
{
    OpenDropDown(kActionAllyDropDown, 0.1, 0.5, 0.14);
    window->room.localAlly = 3;
    Paint();
    const std::vector<ClickRegion> entries = RegionsOf(kActionSetAlly);
    ASSERT_EQ(entries.size(), 16u);
    for (int32_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const ClickRegion& entry = entries[static_cast<size_t>(i)];
        // Entries as high as their number needs.
        EXPECT_EQ(entry.param, i);
        EXPECT_NEAR(entry.top, 0.5 - kRowHeight * i, 1e-9);
        EXPECT_NEAR(entry.bottom, entry.top - kRowHeight, 1e-9);
        // The list is at least 0.072 wide.
        EXPECT_NEAR(entry.x1, 0.172, 1e-9);
        const std::vector<DrawnItem> label = TextsAt(0.114, TextCentreY(entry.top, entry.bottom));
        ASSERT_EQ(label.size(), 1u);
        EXPECT_EQ(label[0].text, std::to_string(i + 1));
        EXPECT_TRUE(SameColor(label[0].color, i == 3 ? LobbyYellowColor : LobbyLimeColor));
        EXPECT_TRUE(SameColor(FillsAt(0.1, entry.top).back(), i == 3 ? kOwnRowFill : kListEntryFill));
    }
    EXPECT_TRUE(RegionsOf(kActionSetTeam).empty());

    // Opened low, the list moves up to end inside the view.
    OpenDropDown(kActionAllyDropDown, 0.1, -0.5, 0.14);
    Paint();
    EXPECT_NEAR(RegionsOf(kActionSetAlly).back().bottom, -0.99, 1e-9);
}

TEST_F(RoomTab, SideListOffersTheGamesSidesWithTheirIcons)
{
    OpenDropDown(kActionSideDropDown, 0.1, 0.5, 0.232);
    Paint();
    const std::vector<ClickRegion> entries = RegionsOf(kActionSetSide);
    ASSERT_EQ(entries.size(), 3u);
    const char* names[] { "Arm", "Core", "Legion" };
    for (int32_t i = 0; i < 3; ++i) {
        const ClickRegion& entry = entries[static_cast<size_t>(i)];
        EXPECT_EQ(entry.param, i);
        EXPECT_NEAR(entry.top - entry.bottom, kRowHeight, 1e-9);
        EXPECT_NEAR(entry.x1, 0.1 + 0.17, 1e-9);
        const std::vector<DrawnItem> label = TextsAt(0.15, TextCentreY(entry.top, entry.bottom));
        ASSERT_EQ(label.size(), 1u);
        EXPECT_EQ(label[0].text, names[i]);
        EXPECT_TRUE(SameColor(label[0].color, i == 1 ? LobbyYellowColor : LobbyLimeColor));
    }
}

TEST_F(RoomTab, ColourListIsAFourByFourPaletteMarkingTheOwnColour)
{
    OpenDropDown(kActionColorDropDown, 0.1, 0.5, 0.26);
    window->room.localColour = kBattleColorPalette[5];
    Paint();
    const std::vector<ClickRegion> cells = RegionsOf(kActionSetColor);
    ASSERT_EQ(cells.size(), 16u);
    for (int32_t i = 0; i < 16; ++i) {
        const ClickRegion& cell = cells[static_cast<size_t>(i)];
        EXPECT_EQ(cell.param, i);
        EXPECT_NEAR(cell.x0, 0.1 + 0.04 * (i % 4), 1e-9);
        EXPECT_NEAR(cell.top, 0.5 - 0.04 * (i / 4), 1e-9);
        const int32_t rgb = kBattleColorPalette[static_cast<size_t>(i)];
        const GLColor swatch(((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f, 1.0f);
        ASSERT_FALSE(FillsAt(cell.x0 + 0.006, cell.top - 0.006).empty());
        EXPECT_TRUE(SameColor(FillsAt(cell.x0 + 0.006, cell.top - 0.006).back(), swatch));
    }
    // One yellow marker line, over cell 5: second row, second column.
    std::vector<DrawnItem> markers;
    for (const DrawnItem& line : ItemsOf(DrawnItem::Kind::Line))
        if (line.width == 1.5f && SameColor(line.color, LobbyYellowColor))
            markers.push_back(line);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_NEAR(markers[0].x0, 0.1 + 0.04 + 0.004, 1e-5);
    EXPECT_NEAR(markers[0].y0, 0.5 - 0.04 - 0.004, 1e-5);
}

TEST_F(RoomTab, ContentRowsDownloadsAndMissingContentWithTheirButtons)
{
    window->sync.mapProgress = 142;
    Battle().missing = { "engine: 106.0", "map: Red Canyon 1.0", "game/mod: Quandor 1.3", "replay: nothing" };
    Paint();
    EXPECT_TRUE(Drew("Downloading map"));
    EXPECT_TRUE(Drew("100%"));
    EXPECT_FALSE(Drew("Downloading engine"));
    EXPECT_TRUE(Drew("Missing content"));
    struct Case {
        const char* item;
        std::vector<int32_t> actions;
    };
    const Case cases[] {
        { "engine: 106.0", { kActionDownloadBattleEngine } },
        { "map: Red Canyon 1.0", { kActionDownloadBattleMap, kActionSearchBattleMap } },
        { "game/mod: Quandor 1.3", { kActionSyncBattle } },
        { "replay: nothing", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const DrawnItem item = OnlyText(c.item);
        EXPECT_TRUE(SameColor(item.color, LobbyRedColor));
        // The item's buttons lie on its line, or on the line under it where
        // the item leaves them no room: "map: Red Canyon 1.0" (0.285 wide) and
        // "game/mod: Quandor 1.3" (0.315) run past where the map's buttons
        // would start, 0.273 into the column; "engine: 106.0" (0.195) does not.
        const bool below = c.item[0] != 'e';
        std::vector<int32_t> actions;
        for (const ClickRegion& region : view->clickRegions) {
            if (region.x0 <= kStart)
                continue;
            const double middle = (region.top + region.bottom) / 2.0;
            const double line = below ? item.y0 - 0.06 - 0.006 - kRowHeight / 2.0 + 0.03 : item.y0;
            if (std::abs(middle - line) < 0.02)
                actions.push_back(region.action);
        }
        EXPECT_EQ(actions, c.actions);
    }
    // The content rows: an empty engine version is unknown; its value stands
    // after the widest label, at 0.2 of the column.
    Battle().engineVersion.clear();
    Paint();
    const double listTop = view->mapPreview.viewerRect[3] - 0.012;
    const std::vector<DrawnItem> engine = TextsAt(kStart + 0.2 * 0.62, TextCentreY(listTop, listTop - 0.06));
    ASSERT_EQ(engine.size(), 1u);
    EXPECT_EQ(engine[0].text, "(unknown)");
    EXPECT_TRUE(SameColor(engine[0].color, LobbyLimeColor));
    EXPECT_TRUE(SameColor(canvas.TextItems("Red Canyon 1.0").back().color, LobbyRedColor));
}

TEST_F(RoomTab, TheLastFailureStandsInRedUnderTheContentRows)
{
    struct Case {
        const char* roomNotice;
        const char* syncStatus;
        bool syncFailed;
        const char* shown; // nullptr: no notice
    };
    const Case cases[] {
        { "join battle failed: Battle is locked", "", false, "join battle failed: Battle is locked" },
        { "", "battle sync failed: engine 106.0 not found", true, "battle sync failed: engine 106.0 not found" },
        // A room failure wins over a failed sync.
        { "join battle failed: Battle is full", "battle sync failed: x", true, "join battle failed: Battle is full" },
        { "", "battle sync finished", false, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roomNotice + std::string(" / ") + c.syncStatus);
        window->room.roomNotice = c.roomNotice;
        window->sync.syncStatusText = c.syncStatus;
        window->sync.syncStatusFailed = c.syncFailed;
        Paint();
        if (!c.shown) {
            EXPECT_FALSE(AnyTextContains("failed"));
            EXPECT_FALSE(Drew(c.syncStatus));
            continue;
        }
        // Whole, on one line or wrapped onto two.
        ASSERT_TRUE(DrewWrapped(c.shown));
        std::optional<DrawnItem> first;
        for (const DrawnItem& item : ItemsOf(DrawnItem::Kind::Text))
            if (!first && item.text.size() > 10 && std::string(c.shown).rfind(item.text, 0) == 0)
                first = item;
        ASSERT_TRUE(first);
        const DrawnItem notice = *first;
        EXPECT_TRUE(SameColor(notice.color, LobbyRedColor));
        // Under the map's content row, in the room column.
        EXPECT_GE(notice.x0, kStart);
        EXPECT_LT(notice.y0, OnlyText("Map").y0);
    }
}

TEST_F(RoomTab, ColumnListScrollsWhenTheColumnCannotHoldIt)
{
    for (int32_t i = 0; i < 10; ++i)
        Battle().missing.push_back("map: item " + std::to_string(i));
    window->vote.votePromptOpen = true;
    // A body 1.232 high: the preview keeps a third of it, and of the content
    // rows, the missing items and the option summary only some fit above the
    // votes; the rest scroll into view.
    const double bottom = kTop - 1.232;
    Paint(bottom);
    const ViewScrollBar& bar = view->roomColumnArea.bar;
    ASSERT_GT(bar.maximum, 0);
    EXPECT_NEAR(view->mapPreview.viewerRect[1] - view->mapPreview.viewerRect[3], 0.3 * 1.232, 1e-9);
    EXPECT_TRUE(Drew("map: item 0"));
    EXPECT_FALSE(Drew("Final Boss Spawn"));
    const auto listBottom = view->roomColumnArea.bottom;
    const auto clearOfTheVotes = [&] {
        // Nothing of the list reaches the vote buttons' row.
        const double votes = RegionsOf(kActionVoteYes).at(0).top;
        EXPECT_GE(listBottom, votes);
        for (const ClickRegion& region : RegionsOf(kActionSearchBattleMap))
            EXPECT_GE(region.bottom, listBottom - 1e-9);
        for (const DrawnItem& item : ItemsOf(DrawnItem::Kind::Text)) {
            if (item.x0 > kStart && item.y0 > votes) {
                EXPECT_GE(GlyphBottom(item.y0), listBottom - 1e-9) << item.text;
            }
        }
    };
    clearOfTheVotes();

    // Scrolled to its end the list shows its last entries, the option rows.
    view->roomColumnArea.bar.offset = 1000;
    Paint(bottom);
    EXPECT_EQ(bar.offset, bar.maximum);
    EXPECT_TRUE(Drew("Final Boss Spawn"));
    EXPECT_FALSE(Drew("map: item 0"));
    clearOfTheVotes();
    // Its bar: a yellow thumb at the foot of the track, right of the column.
    EXPECT_NEAR(bar.thumbBottom, bar.trackBottom, 1e-9);
    EXPECT_NEAR(bar.barX1, kRight - 0.002, 1e-9);
}

TEST_F(RoomTab, OptionSummaryRows)
{
    varnellobby::BattleInfo battle;
    battle.scriptTags = { { "game/MapOptions/Size", "20x20" }, { "game/modoptions/maxunits", "2000" } };
    const std::vector<RoomOptionRow> plain = RoomOptionRows(battle, false);
    const std::vector<std::pair<std::string, std::string>> expected { { "Size", "20x20" }, { "Windspeed", "11-19" },
        { "Metal Extraction", "4.7" }, { "Gravity", "150" }, { "Max Units", "2000" }, { "Start Energy", "" },
        { "Start Metal", "" }, { "Final Boss Spawn", "" } };
    ASSERT_EQ(plain.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(plain[i].label, expected[i].first);
        EXPECT_EQ(plain[i].value, expected[i].second);
    }
    // A water plane in the preview adds the water row as row 4 with "0"; a
    // water tag adds it with its value.
    const std::vector<RoomOptionRow> withPlane = RoomOptionRows(battle, true);
    ASSERT_EQ(withPlane.size(), 9u);
    EXPECT_EQ(withPlane[4].label, "Water Level");
    EXPECT_EQ(withPlane[4].value, "0");
    EXPECT_EQ(withPlane[5].label, "Max Units");
    battle.scriptTags["game/options/waterlevel"] = "35";
    EXPECT_EQ(RoomOptionRows(battle, false).at(4).value, "35");

    // Painted: values in lime, the unknown ones as "(unknown)" in green.
    Battle().scriptTags = battle.scriptTags;
    Paint();
    EXPECT_TRUE(SameColor(OnlyText("20x20").color, LobbyLimeColor));
    EXPECT_EQ(canvas.TextItems("(unknown)").size(), 3u);
    // A line apart.
    const double yWater = OnlyText("Water Level").y0;
    EXPECT_NEAR(OnlyText("Max Units").y0, yWater - 0.06, 1e-5);
}

TEST_F(RoomTab, VoteButtonsWhileThePromptIsOpenAndNotExpired)
{
    struct Case {
        bool open;
        double expiry;
        bool shown;
    };
    // The lobby clock stands at 100 s.
    const Case cases[] { { true, 0.0, true }, { true, 130.0, true }, { true, 99.0, false }, { false, 0.0, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expiry);
        window->vote.votePromptOpen = c.open;
        window->vote.votePromptExpiry = c.expiry;
        Paint();
        EXPECT_EQ(RegionsOf(kActionVoteYes).size(), c.shown ? 1u : 0u);
        EXPECT_EQ(RegionsOf(kActionVoteNo).size(), c.shown ? 1u : 0u);
    }
}

TEST_F(RoomTab, RoomButtonsAndControlsRowRegisterTheirActions)
{
    Paint();
    for (int32_t action : { kActionSyncBattle, kActionLeaveBattle })
        EXPECT_EQ(RegionsOf(action).size(), 1u) << action;
    // Controls row and room buttons: two Start buttons and two selectors.
    EXPECT_EQ(RegionsOf(kActionStartBattle).size(), 2u);
    const std::vector<ClickRegion> selectors = RegionsOf(kActionPlayerOrSpectator);
    ASSERT_EQ(selectors.size(), 4u);
    EXPECT_EQ(selectors[0].param, 0);
    EXPECT_EQ(selectors[1].param, 1);
    EXPECT_EQ(RegionsOf(kActionToggleAutoLaunch).size(), 1u);
    // Ready in the own row and in the controls row.
    EXPECT_EQ(RegionsOf(kActionToggleReady).size(), 2u);
    // "Re-sync" is wider than its 0.095 for its label: "Leave" keeps the gap
    // of 0.01 after it. The row is as high as a label needs.
    const ClickRegion leave = RegionsOf(kActionLeaveBattle).at(0);
    EXPECT_NEAR(leave.x0, kStart + 7 * 0.015 + 0.012 + 0.01, 1e-9);
    EXPECT_NEAR(leave.top, kBottom + 0.03 + kRowHeight, 1e-9);
}

TEST_F(RoomTab, TableScrollsOverTheRoomWithTheOffsetClamped)
{
    std::vector<RoomUser> users;
    for (int32_t i = 0; i < 20; ++i)
        users.push_back(User("user" + std::to_string(i), i, i % 2));
    window->lobby.roomUsers = users;
    view->roomPlayersArea.bar.offset = 100;
    // A body 1.06 high has room for a few rows.
    const double bottom = kTop - 1.06;
    Paint(bottom);
    const int32_t visible
        = static_cast<int32_t>(std::floor((Layout().rowsTop - Layout().tableBottom) / Layout().rowStep + 1e-9));
    ASSERT_GE(visible, 2);
    ASSERT_LT(visible, 10);
    const VarnelLobbyView::ScrollArea& area = view->roomPlayersArea;
    EXPECT_EQ(area.bar.maximum, 20 - visible);
    EXPECT_EQ(area.bar.offset, 20 - visible);
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_EQ(Drew("user" + std::to_string(i)), i >= 20 - visible) << i;

    const double h = area.bar.trackTop - area.bar.trackBottom;
    EXPECT_NEAR(area.bar.thumbTop - area.bar.thumbBottom, std::max(visible / 20.0 * h, 0.05), 1e-9);
    EXPECT_NEAR(area.bar.thumbBottom, area.bar.trackBottom, 1e-9); // scrolled to the end
    EXPECT_NEAR(area.top, Layout().stripTop, 1e-9);
    EXPECT_NEAR(area.bottom, area.bar.trackBottom, 1e-9);

    // A room that fits has nothing to scroll: the green thumb fills the track.
    window->lobby.roomUsers.resize(1);
    Paint(bottom);
    EXPECT_EQ(area.bar.maximum, 0);
    EXPECT_EQ(area.bar.offset, 0);
    EXPECT_NEAR(area.bar.thumbTop, area.bar.trackTop, 1e-9);
}

TEST_F(RoomTab, RankTooltipRequestIsClearedBeforeTheRows)
{
    view->rankTooltipVisible = true;
    Paint();
    EXPECT_FALSE(view->rankTooltipVisible);
}

TEST_F(RoomTab, MapPreviewAreaIsPublishedAndShowsThePlaceholder)
{
    canvas.mouseX = 0.6;
    canvas.mouseY = 0.5;
    Paint();
    const double vb = kTop - 0.006 - 0.9;
    const double* rect = view->mapPreview.viewerRect;
    EXPECT_NEAR(rect[0], kStart, 1e-9);
    EXPECT_NEAR(rect[1], kTop - 0.006, 1e-9);
    EXPECT_NEAR(rect[2], kRight, 1e-9);
    EXPECT_NEAR(rect[3], vb, 1e-9);
    EXPECT_TRUE(view->mapPreview.viewerHovered);
    // No local map: the map's name and the note in red.
    EXPECT_TRUE(SameColor(canvas.TextItems("missing local map").back().color, LobbyRedColor));
    EXPECT_TRUE(SameColor(canvas.TextItems("Red Canyon 1.0").front().color, LobbyRedColor));

    Battle().mapLocal = true;
    canvas.mouseX = 999.0;
    Paint();
    EXPECT_FALSE(view->mapPreview.viewerHovered);
    EXPECT_TRUE(SameColor(OnlyText("local map detected").color, LobbyGreenColor));
}

TEST_F(RoomTab, WithoutABattleOnlyTheHintIsShown)
{
    window->room.roomBattleId = -1;
    window->selectedBattleRow = -1;
    view->mapPreview.viewerRect[0] = 0.5;
    view->mapPreview.viewerHovered = true;
    Paint();
    EXPECT_EQ(Texts(), (std::vector<std::string> { "Join or select a battle in the Battles tab." }));
    EXPECT_TRUE(view->clickRegions.empty());
    EXPECT_EQ(view->mapPreview.viewerRect[0], 0.0);
    EXPECT_FALSE(view->mapPreview.viewerHovered);
}

TEST(RoomTabText, TeamSizesAndSkill)
{
    struct Case {
        std::vector<RoomUser> users;
        const char* sizes;
    };
    const Case cases[] {
        { { User("a", 0, 0), User("b", 1, 0), User("c", 2, 1), User("d", 3, 1) }, "2v2" },
        { { User("a", 0, 2), User("b", 1, 0), User("c", 2, 2), User("d", 3, 1), User("e", 4, 2) }, "1v1v3" },
        { { User("a", 0, 0, true), User("b", -1, -1) }, "0" },
        { {}, "0" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TeamSizeString(c.users), c.sizes);

    RoomUser user;
    for (const auto& [skill, text] : std::vector<std::pair<double, std::string>> {
             { 1234.5, "1234.50" }, { 0.0, "0.00" }, { -0.5, "-" } }) {
        user.skill = skill;
        EXPECT_EQ(NumberText2(user), text) << skill;
    }
}

} // namespace
