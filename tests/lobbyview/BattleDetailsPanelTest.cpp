// The battle side panel painted through the recording canvas with fixture
// battles: nothing selected, a selected battle outside and inside the user's
// room, the content state texts, a running map download, the map preview's
// placeholder and frame, and the room users list.
#include "lobbyview/CanvasFixture.h"

#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/VarnelLobbyView.h"
#include "lobbyview/VarnelLobbyWindow.h"
#include "support/LobbyWindowHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace lobbyview;
using ombrixtest::CanvasTest;
using ombrixtest::SameColor;

namespace {

constexpr double kLeft = 0.4;
constexpr double kTop = 0.9;
constexpr double kRight = 0.95;
constexpr double kBottom = -0.9;
constexpr double kTextX = kLeft + 0.012;

const GLColor kDownloadFill { 1.0f, 0.02f, 0.02f, 1.0f };

varnellobby::RoomUser Member(const std::string& name, int32_t ally, int32_t team, bool spectator, bool ready)
{
    varnellobby::RoomUser user;
    user.name = name;
    user.ally = ally;
    user.team = team;
    user.spectator = spectator;
    user.ready = ready;
    return user;
}

class BattleDetailsPanel : public CanvasTest {
protected:
    void SetUp() override
    {
        window = &harness.window;
        view = std::make_unique<VarnelLobbyView>(window);
    }

    // Battle `id` founded by alice, listed; selected when `select` is set.
    varnellobby::BattleInfo& AddBattle(int32_t id, bool select = true)
    {
        varnellobby::BattleInfo battle;
        battle.id = id;
        battle.founder = "alice";
        battle.title = "Friday Night";
        battle.engineVersion = "105.0";
        battle.game = "Quandor 1.2";
        battle.map = "Red Canyon 1.0";
        battle.syncState = varnellobby::ContentStatusMissingMap;
        battle.engineLocal = true;
        window->lobby.battles.push_back(battle);
        if (select)
            window->selectedBattleRow = static_cast<int32_t>(window->lobby.battles.size()) - 1;
        return window->lobby.battles.back();
    }
    // The user in the room of battle `id`: three players on ally team 0, one
    // on ally team 1 and two spectators.
    void EnterRoom(int32_t id)
    {
        window->room.roomBattleId = id;
        window->lobby.roomUsers = {
            Member("carol", 0, 0, false, false),
            Member("bob", 0, 2, false, true),
            Member("dave", 0, 1, false, false),
            Member("frank", 1, 3, false, true),
            Member("eve", -1, -1, true, false),
            Member("averyveryverylongspectatorname", -1, -1, true, true),
        };
    }

    void Paint()
    {
        canvas.Clear();
        view->clickRegions.clear();
        view->DrawBattleDetails(kLeft, kTop, kRight, kBottom);
    }

    std::vector<int32_t> Actions() const
    {
        std::vector<int32_t> actions;
        for (const ClickRegion& region : view->clickRegions)
            actions.push_back(region.action);
        return actions;
    }
    const ClickRegion& Region(int32_t action) const
    {
        for (const ClickRegion& region : view->clickRegions)
            if (region.action == action)
                return region;
        static const ClickRegion none;
        ADD_FAILURE() << "no region with action " << action;
        return none;
    }
    GLColor ColorOf(const std::string& text) const
    {
        const std::vector<DrawnItem> items = canvas.TextItems(text);
        EXPECT_FALSE(items.empty()) << text;
        return items.empty() ? GLColor(-1, -1, -1, -1) : items.front().color;
    }
    // The colour of the first text that starts with the prefix (a wrapped
    // note is drawn as several lines).
    GLColor ColorOfLineStarting(const std::string& prefix) const
    {
        for (const DrawnItem& item : canvas.items)
            if (item.kind == DrawnItem::Kind::Text && item.text.rfind(prefix, 0) == 0)
                return item.color;
        ADD_FAILURE() << "no line starts with " << prefix;
        return GLColor(-1, -1, -1, -1);
    }
    // The four 1.1-wide edges of the map preview.
    std::vector<DrawnItem> ViewerFrame() const
    {
        std::vector<DrawnItem> edges;
        for (const DrawnItem& line : ItemsOf(DrawnItem::Kind::Line))
            if (std::abs(line.width - 1.1f) < 1e-6f)
                edges.push_back(line);
        return edges;
    }

    ombrixtest::LobbyWindowHarness harness;
    VarnelLobbyWindow* window { nullptr };
    std::unique_ptr<VarnelLobbyView> view;
};

TEST_F(BattleDetailsPanel, WithoutASelectedBattleOnlyHostIsOffered)
{
    AddBattle(12, false);
    std::fill(std::begin(view->mapPreview.viewerRect), std::end(view->mapPreview.viewerRect), 0.5);
    view->mapPreview.viewerHovered = true;
    Paint();

    EXPECT_EQ(Actions(), std::vector<int32_t> { kActionHostBattle });
    // The caption's glyphs end 28 pixels (0.0622) below the top; the first
    // hint's glyphs start 0.006 lower (its centre half a glyph, 0.03, below
    // that), the second hint follows a line (0.06) lower, and the button
    // starts 0.02 below its glyphs, as high as its label needs.
    const ClickRegion& host = Region(kActionHostBattle);
    const double secondHint = kTop - 28 * 2.0 / 900 - 0.006 - 0.03 - 0.06;
    EXPECT_NEAR(host.x0, kTextX, 1e-9);
    EXPECT_NEAR(host.top, secondHint - 0.03 - 0.02, 1e-9);
    EXPECT_NEAR(host.x1, kLeft + 0.105, 1e-9);
    EXPECT_NEAR(host.top - host.bottom, 0.06 + 4.0 / 900, 1e-9);
    EXPECT_TRUE(SameColor(ColorOf("No battle selected."), LobbyGreenColor));
    EXPECT_TRUE(SameColor(ColorOf("Select a row in Battles."), LobbyGreenColor));
    EXPECT_TRUE(SameColor(ColorOf("Map / Battle Options"), LobbyYellowColor));
    EXPECT_FALSE(Drew("Friday Night"));
    for (double edge : view->mapPreview.viewerRect)
        EXPECT_EQ(edge, 0.0);
    EXPECT_FALSE(view->mapPreview.viewerHovered);
}

TEST_F(BattleDetailsPanel, SelectedBattleShowsItsDetailsButtonsAndPlaceholder)
{
    AddBattle(12);
    Paint();

    EXPECT_TRUE(SameColor(ColorOf("Friday Night"), LobbyYellowColor));
    EXPECT_TRUE(SameColor(ColorOf("Host: alice"), LobbyLimeColor));
    EXPECT_FALSE(AnyTextContains("Allies: "));
    EXPECT_TRUE(SameColor(ColorOf("Map"), LobbyGreenColor));
    // Game missing (red), engine present (lime), the map missing.
    EXPECT_TRUE(SameColor(ColorOf("Game: Quandor 1.2"), LobbyRedColor));
    EXPECT_TRUE(SameColor(ColorOf("Engine: 105.0"), LobbyLimeColor));
    EXPECT_TRUE(SameColor(ColorOf("Red Canyon 1.0"), LobbyRedColor));
    // The viewer's own reason heads the placeholder; the map line follows.
    EXPECT_TRUE(SameColor(ColorOfLineStarting("map viewer unavailable: "), LobbyRedColor));
    const std::vector<DrawnItem> missing = canvas.TextItems("missing local map");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_TRUE(SameColor(missing.front().color, LobbyRedColor));

    EXPECT_EQ(Actions(), (std::vector<int32_t> { kActionJoinBattle, kActionLeaveBattle, kActionLaunchBattle,
                             kActionReady, kActionSpectate, kActionSyncBattle }));
    const ClickRegion& join = Region(kActionJoinBattle);
    const ClickRegion& ready = Region(kActionReady);
    // The buttons are as high as their labels need (0.06 and a pixel either
    // side), the rows 0.012 apart; "Spectate" is wider than the layout's 0.11
    // for its label, and pushes "Sync" right by as much.
    const double height = 0.06 + 4.0 / 900;
    EXPECT_NEAR(join.x0, kTextX, 1e-9);
    EXPECT_NEAR(join.top - join.bottom, height, 1e-9);
    EXPECT_NEAR(join.top - ready.top, height + 0.012, 1e-9);
    EXPECT_NEAR(Region(kActionSpectate).x1 - Region(kActionSpectate).x0, 8 * 0.015 + 0.012, 1e-9);
    EXPECT_NEAR(Region(kActionSyncBattle).x1, kLeft + 0.3 + 0.024, 1e-9);
    for (const ClickRegion& region : view->clickRegions)
        EXPECT_EQ(region.param, 0);

    // The preview's rectangle is published and, not hovered, framed in steel
    // without the hint.
    const double* rect = view->mapPreview.viewerRect;
    EXPECT_NEAR(rect[0], kTextX, 1e-9);
    EXPECT_NEAR(rect[2], kRight - 0.012, 1e-9);
    // The preview takes three quarters of the height left above what goes
    // below it (at least 0.3, more where the lines below need it).
    EXPECT_GT(rect[1], rect[3]);
    EXPECT_LE(rect[1] - rect[3], 0.75 * (rect[1] - (kBottom + 0.3)) + 1e-9);
    EXPECT_GT(rect[1] - rect[3], 0.5);
    EXPECT_GT(rect[3], join.top);
    EXPECT_FALSE(view->mapPreview.viewerHovered);
    const std::vector<DrawnItem> frame = ViewerFrame();
    ASSERT_EQ(frame.size(), 4u);
    for (const DrawnItem& edge : frame)
        EXPECT_TRUE(SameColor(edge.color, LobbySteelColor));
    EXPECT_FALSE(AnyTextContains("Drag to orbit"));
}

TEST_F(BattleDetailsPanel, HoveredPreviewAndALocalMapShowTheirState)
{
    AddBattle(12).mapLocal = true;
    Paint();
    const double* rect = view->mapPreview.viewerRect;
    // The mouse on the preview's bottom-right corner hovers it.
    canvas.mouseX = rect[2];
    canvas.mouseY = rect[3];
    Paint();
    EXPECT_TRUE(view->mapPreview.viewerHovered);
    for (const DrawnItem& edge : ViewerFrame())
        EXPECT_TRUE(SameColor(edge.color, LobbyYellowColor));
    // The battle says its map is local but the scan found no archive: the
    // viewer's reason replaces the generic note, in the local colour.
    EXPECT_TRUE(SameColor(ColorOfLineStarting("map viewer unavailable: "), LobbyYellowColor));
    EXPECT_FALSE(Drew("map viewer unavailable"));
    EXPECT_TRUE(SameColor(ColorOf("Red Canyon 1.0"), LobbyLimeColor));
    EXPECT_TRUE(SameColor(ColorOf("local map detected"), LobbyGreenColor));
}

TEST_F(BattleDetailsPanel, OwnRoomAddsAllyTeamSizesAndRoomUsersAreListed)
{
    struct Case {
        const char* what;
        int32_t selected;
        bool allies;
    };
    // The room users are those of the user's room whichever battle is selected.
    for (const Case& c : { Case { "own room", 12, true }, Case { "another battle", 13, false } }) {
        SCOPED_TRACE(c.what);
        window->lobby.battles.clear();
        AddBattle(12, c.selected == 12);
        AddBattle(13, c.selected == 13);
        EnterRoom(12);
        Paint();
        EXPECT_EQ(Drew("Allies: 3v1"), c.allies);
        EXPECT_TRUE(SameColor(ColorOf("Room users"), LobbyGreenColor));
        struct Line {
            const char* text;
            GLColor color;
        };
        // The panel keeps room under its preview for the first four.
        const Line lines[] {
            { "carol team 1", LobbyYellowColor },
            { "bob team 3 ready", LobbyLimeColor },
            { "dave team 2", LobbyYellowColor },
            { "frank team 4 ready", LobbyLimeColor },
        };
        for (const Line& line : lines)
            EXPECT_TRUE(SameColor(ColorOf(line.text), line.color)) << line.text;
        const std::vector<DrawnItem> first = canvas.TextItems("carol team 1");
        const std::vector<DrawnItem> second = canvas.TextItems("bob team 3 ready");
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(second.empty());
        // A line advance apart.
        EXPECT_NEAR(first[0].y0 - second[0].y0, 0.06, 1e-6);
        EXPECT_NEAR(first[0].x0, kLeft + 0.018, 1e-6);
    }
}

TEST_F(BattleDetailsPanel, RoomUsersStopAtThePanelBottom)
{
    AddBattle(12);
    EnterRoom(12);
    for (int i = 0; i < 80; ++i)
        window->lobby.roomUsers.push_back(Member("user" + std::to_string(i), 0, 0, false, false));
    Paint();
    int listed = 0;
    for (const DrawnItem& item : ItemsOf(DrawnItem::Kind::Text)) {
        if (item.text.find(" team ") == std::string::npos && item.text.find(" spec") == std::string::npos)
            continue;
        ++listed;
        EXPECT_GE(GlyphBottom(item.y0, 12), kBottom + 0.02 - 1e-6);
    }
    EXPECT_GT(listed, 6);
    EXPECT_LT(listed, 86);
    // The next line's glyphs would have ended below the margin.
    double lowest = 1.0;
    for (const DrawnItem& item : ItemsOf(DrawnItem::Kind::Text))
        if (item.text.rfind("user", 0) == 0)
            lowest = std::min(lowest, static_cast<double>(item.y0));
    EXPECT_LT(GlyphBottom(lowest - 0.06, 12), kBottom + 0.02);
}

TEST_F(BattleDetailsPanel, SyncStateIsNamedAndColoured)
{
    struct Case {
        int32_t state;
        const char* text;
        GLColor color;
    };
    const Case cases[] {
        { varnellobby::ContentStatusMissingMap, "Sync: missing map", LobbyYellowColor },
        { varnellobby::ContentStatusReady, "Sync: ready", LobbyLimeColor },
        { varnellobby::ContentStatusUnknown, "Sync: unknown", LobbyYellowColor },
    };
    varnellobby::BattleInfo& battle = AddBattle(12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        battle.syncState = c.state;
        Paint();
        EXPECT_TRUE(SameColor(ColorOf(c.text), c.color));
    }
}

TEST_F(BattleDetailsPanel, MapDownloadBarIsCappedAndMovesTheButtonsDown)
{
    AddBattle(12);
    Paint();
    const double joinTop = Region(kActionJoinBattle).top;
    EXPECT_FALSE(Drew("Map download"));

    window->sync.mapProgress = 130;
    Paint();
    EXPECT_TRUE(SameColor(ColorOf("Map download"), LobbyGreenColor));
    EXPECT_TRUE(SameColor(ColorOf("130%"), LobbyYellowColor));
    // The percentage ends 0.012 short of the panel's right edge.
    EXPECT_NEAR(canvas.TextItems("130%")[0].x0, kRight - 0.012 - 4 * 0.015, 1e-6);
    // The buttons move down below the bar.
    const double barBottom = [&] {
        for (const DrawnItem& rect : ItemsOf(DrawnItem::Kind::Rect))
            if (SameColor(rect.color, kDownloadFill))
                return static_cast<double>(rect.y1);
        return 1.0;
    }();
    EXPECT_LT(Region(kActionJoinBattle).top, joinTop);
    EXPECT_NEAR(Region(kActionJoinBattle).top, barBottom - 0.044, 1e-6);
    bool filled = false;
    for (const DrawnItem& rect : ItemsOf(DrawnItem::Kind::Rect)) {
        if (!SameColor(rect.color, kDownloadFill))
            continue;
        filled = true;
        EXPECT_NEAR(rect.x0, kTextX, 1e-6);
        EXPECT_NEAR(rect.x1, kRight - 0.012, 1e-6);
        EXPECT_NEAR(rect.y0 - rect.y1, 0.026, 1e-6);
    }
    EXPECT_TRUE(filled);

    window->sync.mapProgress = 40;
    Paint();
    std::vector<DrawnItem> bars;
    for (const DrawnItem& rect : ItemsOf(DrawnItem::Kind::Rect))
        if (SameColor(rect.color, kDownloadFill))
            bars.push_back(rect);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_NEAR(bars[0].x0, kTextX, 1e-6);
    EXPECT_NEAR(bars[0].x1, kTextX + 0.4 * (kRight - 0.012 - kTextX), 1e-6);
}

} // namespace
