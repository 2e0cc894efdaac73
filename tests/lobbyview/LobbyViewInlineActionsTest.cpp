// The actions the lobby view carries out itself, reached by clicking their
// regions: row selections and double clicks, hosting, saved toggles, the
// rapid source, drop-downs, leaving and starting, and the battle's content.
#include "lobbyview/LobbyViewMouseFixture.h"

#include "content/EngineInstallations.h"
#include "core/InputClock.h"
#include "lobby/LobbySettings.h"
#include "support/LogProbe.h"

#include <SDL.h>

#include <algorithm>
#include <set>

using namespace lobbyview;
using ombrixtest::LobbyViewMouseTest;

namespace {

// Each test paints a frame, lays a region for the action under test and clicks its centre, so the
// handlers are reached through the view's own mouse handling instead of being called directly.
class InlineActions : public LobbyViewMouseTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first, since the lines after it already use the view and the
        // window.
        LobbyViewMouseTest::SetUp();
        // The lambda reads the member at the time of the call, so a test changes the held keys by
        // assigning modifiers before a click; the real keyboard plays no part.
        view->modifierState = [this] { return modifiers; };
        // A mirror that is set (the built-in one is a placeholder).
        window->settings.map_mirror_url = "http://127.0.0.1:1/maps";
        Paint();
    }
    // A click at time ms (lobby clock) on a fresh region of the action.
    void ClickAction(int32_t action, int32_t param = 0, const std::string& text = {}, uint64_t ms = 0)
    {
        // Zero means "leave the clock alone", so tests that do not care about double clicks can
        // omit the time.
        if (ms)
            Clock() = ms;
        // The region is added to the frame just painted and clicked before another paint takes
        // place.
        Paint();
        Click(Centre(AddRegion(action, param, text)));
    }
    // Replaces the whole index. A name's position in the list is the row number that the map row
    // actions and the selection use.
    void SetMapIndex(std::vector<std::string> names)
    {
        std::lock_guard lock(window->sync.downloads.mutex);
        window->sync.downloads.mapIndex.clear();
        for (const std::string& name : names)
            window->sync.downloads.mapIndex.push_back({ name, "http://127.0.0.1:1/" + name });
        // Raised under the same lock as the list itself, so a new list never appears with the old
        // generation, even when it has as many entries as the previous one.
        ++window->sync.downloads.mapIndexGeneration;
    }
    // No job can start: the manager reports itself busy.
    void Busy()
    {
        std::lock_guard lock(window->sync.downloads.mutex);
        window->sync.downloads.busy = true;
    }
    // The inner braces release the mutex before the base TearDown runs; otherwise the base would
    // tear down with the lock still held.
    void TearDown() override
    {
        {
            std::lock_guard lock(window->sync.downloads.mutex);
            window->sync.downloads.busy = false;
        }
        LobbyViewMouseTest::TearDown();
    }

    // SDL modifier bits as the view will see them. Left and right keys have separate bits, and the
    // map row test uses both Ctrl keys.
    uint32_t modifiers { KMOD_NONE };
};

} // namespace

TEST_F(InlineActions, ABattleRowSelectsAndASecondClickWithinTheDoubleClickTimeJoins)
{
    LogIn();
    AddBattle(12);
    AddBattle(13);
    // Row numbers refer to the shown list, so the added battles must be in it before the first
    // click: row 0 is battle 12, row 1 is battle 13.
    window->FlushBattleListView();
    // Starts on another tab so that the check for the battles tab proves the click switched to it.
    window->activeTab = kTabLogin;
    ClickAction(kActionBattleRow, 1, {}, 100000);
    EXPECT_EQ(window->activeTab, kTabBattles);
    EXPECT_EQ(window->selectedBattleRow, 1);
    EXPECT_TRUE(Sent().empty());

    // 100400 - 100000 is exactly 400 ms, and the limit is inclusive, so this click joins.
    ClickAction(kActionBattleRow, 1, {}, 100400);
    const std::vector<std::string> joined = Sent();
    ASSERT_EQ(joined.size(), 1u);
    // A search limited to position 0 is a prefix test; whatever follows the battle id is left
    // open.
    EXPECT_EQ(joined[0].rfind("JOINBATTLE 13", 0), 0u);

    // Too late, or another row: no join.
    ClickAction(kActionBattleRow, 1, {}, 100801);
    // The click before came 401 ms after the joining one, just past the limit. This one follows
    // only 99 ms later, but on another row, so time alone is not enough to join.
    ClickAction(kActionBattleRow, 0, {}, 100900);
    EXPECT_TRUE(Sent().empty());
    // Beyond the list the last row, a negative row none.
    ClickAction(kActionBattleRow, 9, {}, 200000);
    EXPECT_EQ(window->selectedBattleRow, 1);
    ClickAction(kActionBattleRow, -1, {}, 300000);
    EXPECT_EQ(window->selectedBattleRow, -1);
}

TEST_F(InlineActions, DoubleClicksAreTimedByThePressesOwnEventTimesNotByTheFrames)
{
    // Each press: when it happened (its SDL stamp) and when a frame handled it,
    // in milliseconds of the lobby clock.
    struct Press {
        // SDL event stamps are 32-bit milliseconds while the lobby clock is 64-bit, hence the
        // narrowing cast where the two are handed over together.
        uint32_t event;
        uint64_t handled;
    };
    struct Case {
        const char* name;
        Press first;
        Press second;
        bool joins;
    };
    // The cases lie about ten seconds apart, so the last press of one can never pair with the
    // first press of the next. In the first, the handling times differ by 740 ms but the stamps by
    // 120, so it joins; in the fourth, handling differs by 100 ms but the stamps by 500, so it
    // does not.
    const Case cases[] = {
        { "120 ms apart, handled 740 ms apart by slow frames", { 10000, 10010 }, { 10120, 10750 }, true },
        { "120 ms apart, both in one frame", { 20000, 20300 }, { 20120, 20300 }, true },
        { "500 ms apart, handled in consecutive fast frames", { 30000, 30000 }, { 30500, 30500 }, false },
        { "500 ms apart, handled 100 ms apart", { 40000, 40400 }, { 40500, 40500 }, false },
        { "exactly the limit", { 50000, 50000 }, { 50400, 50900 }, true },
    };
    LogIn();
    AddBattle(12);
    window->FlushBattleListView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Press& press : { c.first, c.second }) {
            // The clock shows the handling time, as it would in a late frame; the press's own time
            // reaches the view only through the scoped event below.
            Clock() = press.handled;
            Paint();
            // Must stay in scope during the click. Click is called directly, not through
            // ClickAction, so that the painting is done before the event begins.
            const inputclock::ScopedEvent event(press.event, static_cast<uint32_t>(press.handled));
            Click(Centre(AddRegion(kActionBattleRow, 0)));
        }
        // Sent hands out the lines since its last call, so each case sees just what its own two
        // presses caused.
        const std::vector<std::string> sent = Sent();
        EXPECT_EQ(!sent.empty() && sent.back().rfind("JOINBATTLE 12", 0) == 0, c.joins);
    }
}

TEST_F(InlineActions, MapRowsSelectWithShiftAndCtrlAndADoubleClickDownloads)
{
    SetMapIndex({ "a.sd7", "b.sd7", "c.sd7", "d.sd7", "e.sd7", "f.sd7" });
    // With the manager busy, a download request shows up as a log line and a status text and
    // starts no job, which makes it easy to observe here.
    Busy();
    struct Step {
        uint32_t modifiers;
        int32_t row;
        std::set<int32_t> selected;
        int32_t current;
        int32_t anchor;
    };
    // The steps build on each other, so their order matters. After rows 1 and 4 are selected,
    // Shift on row 2 adds the range 2 to 4 to the selection and keeps row 1, while the anchor
    // stays at 4. Ctrl on row 3 then takes it out, yet still makes it the current row and the
    // anchor.
    const Step steps[] = {
        { KMOD_NONE, 1, { 1 }, 1, 1 },
        { KMOD_LCTRL, 4, { 1, 4 }, 4, 4 },
        { KMOD_LSHIFT, 2, { 1, 2, 3, 4 }, 2, 4 }, // the range runs from the Ctrl-clicked row
        { KMOD_RCTRL, 3, { 1, 2, 4 }, 3, 3 },     // Ctrl on a selected row removes it
        { KMOD_NONE, 9, { 5 }, 5, 5 },            // clamped to the last row
        { KMOD_NONE, -1, {}, -1, -1 },
    };
    uint64_t ms = 100000;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.row);
        modifiers = s.modifiers;
        // A full second between clicks keeps every step outside the double click time, so only the
        // selection rules are at work.
        ClickAction(kActionMapRow, s.row, {}, ms += 1000);
        EXPECT_EQ(window->sync.selectedMapRows, s.selected);
        EXPECT_EQ(window->sync.mapSelectedRow, s.current);
        EXPECT_EQ(window->sync.mapAnchorRow, s.anchor);
    }
    EXPECT_FALSE(Logged("download manager busy"));

    // A second plain click on the same row within 0.4 s asks for the download;
    // with Shift held it does not.
    modifiers = KMOD_LSHIFT;
    // Two clicks on one row 100 ms apart would count as a double click if Shift were not held.
    ClickAction(kActionMapRow, 2, {}, ms += 1000);
    ClickAction(kActionMapRow, 2, {}, ms += 100);
    EXPECT_FALSE(Logged("download manager busy"));
    modifiers = KMOD_NONE;
    ClickAction(kActionMapRow, 2, {}, ms += 1000);
    // 300 ms after the previous plain click on the same row, so within the limit.
    ClickAction(kActionMapRow, 2, {}, ms += 300);
    EXPECT_TRUE(Logged("download manager busy"));
    EXPECT_EQ(window->sync.syncStatusText, "download manager busy");
}

TEST_F(InlineActions, ShiftRangeCoversOnlyTheRowsTheListShows)
{
    SetMapIndex({ "red_a.sd7", "blue.sd7", "red_b.sd7", "green.sd7", "red_c.sd7" });
    // The search ignores case: "Red" shows rows 0, 2 and 4. Rows keep their index positions under
    // a filter and are not renumbered.
    window->sync.mapSearch = "Red";
    uint64_t ms = 100000;
    ClickAction(kActionMapRow, 0, {}, ms += 1000);
    modifiers = KMOD_LSHIFT;
    ClickAction(kActionMapRow, 4, {}, ms += 1000);
    // The range from anchor 0 to row 4 spans five rows; 1 (blue) and 3 (green) are hidden by the
    // search and left out.
    EXPECT_EQ(window->sync.selectedMapRows, (std::set<int32_t> { 0, 2, 4 }));
    EXPECT_EQ(window->sync.mapSelectedRow, 4);
    EXPECT_EQ(window->sync.mapAnchorRow, 0);

    // A local map hidden by the missing-only filter stays out of the range too.
    window->sync.content.maps = { { "red_b", "red_b.sd7", "", {} } };
    // The search is still active, so with red_b present locally only rows 0 and 4 remain visible.
    view->downloadsMissingOnly = true;
    modifiers = KMOD_NONE;
    // A plain click first replaces the old selection. Without it row 2 would still be selected
    // from before, as a Shift range adds to what is there.
    ClickAction(kActionMapRow, 4, {}, ms += 1000);
    modifiers = KMOD_LSHIFT;
    // This range runs upwards, from anchor 4 to row 0; the direction makes no difference.
    ClickAction(kActionMapRow, 0, {}, ms += 1000);
    EXPECT_EQ(window->sync.selectedMapRows, (std::set<int32_t> { 0, 4 }));

    // Without a filter the whole range is taken.
    window->sync.mapSearch.clear();
    // Both filters have to be off here, since either one alone can hide rows from the range.
    view->downloadsMissingOnly = false;
    modifiers = KMOD_NONE;
    ClickAction(kActionMapRow, 0, {}, ms += 1000);
    modifiers = KMOD_LSHIFT;
    ClickAction(kActionMapRow, 4, {}, ms += 1000);
    EXPECT_EQ(window->sync.selectedMapRows, (std::set<int32_t> { 0, 1, 2, 3, 4 }));
}

TEST_F(InlineActions, HostingSendsTheFirstLocalContentOrTheMissingNames)
{
    LogIn();
    ClickAction(kActionHostBattle);
    EXPECT_EQ(Sent(), (std::vector<std::string> {
        "OPENBATTLE 0 0 * 8452 8 1 0 0 torvik\tMissingEngine\tMissingMap\tTavrin hosted battle\tMissingGame" }));

    window->sync.content.engines.push_back({ "105.0", "/x/torvik", 2 });
    // A second engine shows that the first entry of the list is the one offered, not the last.
    window->sync.content.engines.push_back({ "104.0", "/y/torvik", 2 });
    varnellobby::LocalMapEntry map;
    // A tab separates the fields of the message, so one inside a name is sent as a space; left as
    // it is, it would push the game name out of its place.
    map.stem = "Red\tCanyon";
    window->sync.content.maps.push_back(map);
    varnellobby::LocalGameEntry game;
    game.name = "Quandor 1.2";
    window->sync.content.games.push_back(game);
    ClickAction(kActionHostBattle);
    EXPECT_EQ(Sent(), (std::vector<std::string> {
        "OPENBATTLE 0 0 * 8452 8 1 0 0 torvik\t105.0\tRed Canyon\tTavrin hosted battle\tQuandor 1.2" }));

    // Not logged in: refused and logged.
    window->lobby.loggedIn = false;
    // Only the login flag was cleared, so it is this flag that stops the message.
    ClickAction(kActionHostBattle);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Logged("host battle blocked"));
}

TEST_F(InlineActions, TheRapidSourceKeepsOrSetsOrEmptiesTheMasterAddress)
{
    struct Case {
        int32_t param;
        std::string master;
        std::string source;
        std::string expectedMaster;
        std::string logged;
    };
    // Parameter 1 fills in the known index address only when none is set and keeps an address of
    // the user's own. Other values, 7 as well as 0, select the default source and empty the
    // address.
    const Case cases[] = {
        { 1, "", "wendrick", varnellobby::kQuandorRepositoryIndexUrl, "rapid repo source set to Wendrick" },
        { 1, "http://127.0.0.1:9/repos.gz", "wendrick", "http://127.0.0.1:9/repos.gz", "rapid repo source set to Wendrick" },
        { 0, "http://127.0.0.1:9/repos.gz", "varnelrts", "", "rapid repo source set to VarnelRTS default" },
        { 7, "", "varnelrts", "", "rapid repo source set to VarnelRTS default" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        Restart();
        // Set before the click because the handler decides from the present address whether to
        // keep it or fill it in.
        window->settings.rapid_repo_master_url = c.master;
        ClickAction(kActionRapidSource, c.param);
        EXPECT_EQ(window->settings.rapid_repo_source, c.source);
        EXPECT_EQ(window->settings.rapid_repo_master_url, c.expectedMaster);
        EXPECT_TRUE(Logged(c.logged));
        // Saved at once.
        varnellobby::Settings saved;
        // A second settings object reads the stored values, so this holds only if the click wrote
        // them and did not just change the window's copy.
        saved.Load();
        EXPECT_EQ(saved.rapid_repo_source, c.source);
    }
}

TEST_F(InlineActions, SavedTogglesFlipTheirSettingAndLogTheNewState)
{
    ClickAction(kActionToggleAutoLaunch);
    // The switch is held twice, as launch state and as a saved setting, and one click must change
    // both.
    EXPECT_TRUE(window->launch.autoLaunchOnStart);
    EXPECT_TRUE(window->settings.auto_launch_on_start);
    EXPECT_TRUE(Logged("auto-launch on KOVAS start enabled"));
    ClickAction(kActionToggleUnreadyOnGameEnd);
    // The second click undoes the first. The final value alone would not show that anything
    // happened, so both log lines are checked as well.
    ClickAction(kActionToggleUnreadyOnGameEnd);
    EXPECT_FALSE(window->settings.unready_on_game_end);
    EXPECT_TRUE(Logged("unready on game end enabled"));
    EXPECT_TRUE(Logged("unready on game end disabled"));
    varnellobby::Settings saved;
    saved.Load();
    EXPECT_TRUE(saved.auto_launch_on_start);
    EXPECT_FALSE(saved.unready_on_game_end);

    // The view's own filters.
    view->downloadsMapArea.bar.offset = 7;
    // The filter changes which rows the list has, so the offset of 7 set just before goes back to
    // the top.
    ClickAction(kActionToggleMissingOnly);
    EXPECT_TRUE(view->downloadsMissingOnly);
    EXPECT_EQ(view->downloadsMapArea.bar.offset, 0);
    ClickAction(kActionToggleJoinableOnly);
    EXPECT_TRUE(view->battlesJoinableOnly);
    // Five clicks lead back to mode 0: the mode wraps around and does not grow with each click.
    for (int i = 0; i < 5; ++i)
        ClickAction(kActionNextSortMode);
    EXPECT_EQ(view->battlesSortMode, 0);
}

TEST_F(InlineActions, DropDownsToggleByKindAndWaitForAPendingTeamEdit)
{
    // The region is only 0.02 wide, from 0.1 to 0.12, but the list gets a width of 0.06 and ends
    // at 0.16. The side list below takes over its region's width of 0.2, and the colour list is
    // 0.16 wide although its region measures 0.4.
    Click(Centre(AddRegion(kActionTeamDropDown, 0, {}, 0.1, 0.2, 0.12, 0.15)));
    EXPECT_TRUE(view->dropDownOpen);
    EXPECT_EQ(view->dropDownKind, kActionTeamDropDown);
    EXPECT_DOUBLE_EQ(view->dropDownLeft, 0.1);
    EXPECT_DOUBLE_EQ(view->dropDownTop, 0.202);
    EXPECT_DOUBLE_EQ(view->dropDownRight, 0.16);

    // Another kind replaces it; the same kind again closes it.
    Click(Centre(AddRegion(kActionSideDropDown, 0, {}, 0.1, 0.2, 0.3, 0.15)));
    EXPECT_EQ(view->dropDownKind, kActionSideDropDown);
    EXPECT_DOUBLE_EQ(view->dropDownRight, 0.3);
    Click(Centre(AddRegion(kActionSideDropDown, 0, {}, 0.1, 0.2, 0.3, 0.15)));
    EXPECT_FALSE(view->dropDownOpen);
    Click(Centre(AddRegion(kActionColorDropDown, 0, {}, 0.1, 0.2, 0.5, 0.15)));
    EXPECT_DOUBLE_EQ(view->dropDownRight, 0.26);

    window->room.teamAllyEditPending = true;
    // The colour list is still open at this point, so the check covers two things: a pending edit
    // keeps the new list from opening, and the old one is closed.
    Click(Centre(AddRegion(kActionAllyDropDown, 0, {}, 0.1, 0.2, 0.12, 0.15)));
    EXPECT_FALSE(view->dropDownOpen);

    // Choosing a value closes the list; an out-of-range colour is ignored.
    LogIn();
    AddBattle();
    EnterRoom();
    window->room.teamAllyEditPending = false;
    const int32_t colour = window->room.localColour;
    // Opened by hand, so that the next check shows the choice closing it even though the colour
    // itself is refused.
    view->dropDownOpen = true;
    ClickAction(kActionSetColor, 16);
    EXPECT_FALSE(view->dropDownOpen);
    EXPECT_EQ(window->room.localColour, colour);
    ClickAction(kActionSetColor, 3);
    // The room stores the palette's colour value, not the index that was clicked.
    EXPECT_EQ(window->room.localColour, kBattleColorPalette[3]);
}

TEST_F(InlineActions, PlayerOrSpectatorSendsOnlyAChange)
{
    LogIn();
    AddBattle();
    EnterRoom();
    // Discards what logging in and entering the room sent, so the checks below see only the
    // clicks.
    Sent();
    ClickAction(kActionPlayerOrSpectator, 0);
    EXPECT_TRUE(Sent().empty());
    // The saved preference now disagrees with the role in the room. Choosing player again corrects
    // the preference, but as the role does not change, the server is told nothing.
    window->settings.last_spectator = true;
    ClickAction(kActionPlayerOrSpectator, 0);
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(window->settings.last_spectator);

    ClickAction(kActionPlayerOrSpectator, 1);
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("MYBATTLESTATUS ", 0), 0u);
    EXPECT_TRUE(window->room.localSpectator);
}

TEST_F(InlineActions, LeavingResetsTheRoomAndShowsTheBattles)
{
    // Outside a room the click is refused with a log line.
    ClickAction(kActionLeaveBattle);
    EXPECT_TRUE(Logged("leave battle blocked"));
    LogIn();
    AddBattle();
    EnterRoom();
    // These values are set by hand so that the checks after the click cannot pass merely because
    // the fields were never filled.
    window->room.rejoinBattleId = 12;
    window->room.teamAllyEditPending = true;
    window->sync.pendingMapName = "Red Canyon";
    Sent();
    ClickAction(kActionLeaveBattle);
    EXPECT_EQ(Sent(), std::vector<std::string> { "LEAVEBATTLE" });
    EXPECT_EQ(window->room.roomBattleId, -1);
    EXPECT_EQ(window->room.rejoinBattleId, -1);
    EXPECT_FALSE(window->room.teamAllyEditPending);
    EXPECT_TRUE(window->sync.pendingMapName.empty());
    EXPECT_TRUE(window->lobby.roomUsers.empty());
    EXPECT_EQ(window->activeTab, kTabBattles);
}

TEST_F(InlineActions, LoggingOutDisconnectsAndStopsTheReconnect)
{
    LogIn();
    // Any value other than zero is a planned reconnect; logging out has to put it back to zero, or
    // the client could connect again by itself.
    window->reconnect.reconnectAt = 5.0;
    window->room.roomBattleId = 12;
    window->sync.pendingMapName = "x";
    ClickAction(kActionLogout);
    EXPECT_FALSE(window->lobby.connected);
    EXPECT_FALSE(window->lobby.loggedIn);
    EXPECT_FALSE(window->client.connected);
    EXPECT_EQ(window->reconnect.reconnectAt, 0.0);
    EXPECT_EQ(window->room.roomBattleId, -1);
    EXPECT_TRUE(window->sync.pendingMapName.empty());
    EXPECT_TRUE(Logged("logged out"));
}

TEST_F(InlineActions, LoggingOutForgetsWhatTheConnectionListed)
{
    LogIn();
    AddBattle(12);
    AddBattle(13);
    EnterRoom(12);
    // Alice joins the battle the own user is not in, so the index from users to battles has an
    // entry outside the current room too.
    window->HandleServerMessage("ADDUSER alice XX 0");
    window->HandleServerMessage("JOINEDBATTLE 13 alice");
    window->HandleServerMessage("CLIENTS main alice bob");
    window->chatLines.push_back({ "main", "bob", "hello", false, "" });
    window->FlushBattleListView();
    // Asserted before the logout, because the emptiness checks below would mean nothing if the
    // lists had been empty all along.
    ASSERT_FALSE(window->shownBattles.empty());
    ASSERT_NE(window->SelectedBattle(), nullptr);

    ClickAction(kActionLogout);
    // One frame runs before the checks, so that lists derived from the battles, such as the shown
    // rows, can follow the logout.
    window->PumpFrame();
    EXPECT_TRUE(window->lobby.battles.empty());
    EXPECT_TRUE(window->shownBattles.empty());
    EXPECT_EQ(window->selectedBattleRow, -1);
    EXPECT_EQ(window->SelectedBattle(), nullptr);
    EXPECT_EQ(window->CurrentBattle(), nullptr);
    EXPECT_TRUE(window->lobby.users.empty());
    EXPECT_TRUE(window->lobby.roomUsers.empty());
    EXPECT_TRUE(window->indexes.userBattle().empty());
    // Channels may outlive the connection, but none may keep its users.
    for (const varnellobby::ChannelInfo& channel : window->lobby.channels)
        EXPECT_TRUE(channel.users.empty()) << channel.name;
    // What was said stays readable.
    EXPECT_EQ(window->chatLines.size(), 1u);
}

TEST_F(InlineActions, StartingAsksTheHostInARoomAndLaunchesOutsideOne)
{
    LogIn();
    AddBattle(12, false);
    Sent();
    // Outside a room with no battle in game the window launches (and refuses
    // here, the battle's map being missing).
    ClickAction(kActionStartBattle);
    EXPECT_TRUE(Logged("launch blocked: battle is "));
    EXPECT_TRUE(Sent().empty());

    // In the room of a battle whose host is in game: authorisation first.
    EnterRoom();
    window->lobby.users.push_back({ "alice", "", true, false, 0 });
    // The user was added straight to the list, past the message handling, so the lookup indexes
    // must be marked stale or they could answer without her.
    window->indexes.InvalidateIndexes();
    ClickAction(kActionStartBattle);
    EXPECT_TRUE(Logged("battle already running; requesting KOVAS authorization before local launch"));
    EXPECT_FALSE(window->launch.launchOnStart);

    // The own user already in game: skipped.
    window->lobby.users.push_back({ "carol", "", true, false, 0 });
    window->indexes.InvalidateIndexes();
    // Discards whatever the previous click sent, so the empty check below speaks only for the
    // skipped launch.
    Sent();
    ClickAction(kActionStartBattle);
    EXPECT_TRUE(Logged("launch skipped: local game already marked running"));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(InlineActions, AChannelOpensButNotAConversationWithOneself)
{
    window->lobby.ownName = "carol";
    // The "pm:" prefix marks a private conversation. One with the own name is refused, as is an
    // empty name, and the current channel stays as it was.
    ClickAction(kActionOpenChannel, 0, "pm:carol");
    EXPECT_EQ(window->lobby.currentChannel, "main");
    ClickAction(kActionOpenChannel, 0, "");
    EXPECT_EQ(window->lobby.currentChannel, "main");
    ClickAction(kActionOpenChannel, 0, "pm:dave");
    EXPECT_EQ(window->lobby.currentChannel, "pm:dave");
    EXPECT_EQ(window->activeTab, kTabChat);
    EXPECT_NE(window->lobby.FindOrAddChannel("pm:dave").name, "");
}

TEST_F(InlineActions, TheRapidCacheQuestionNamesTheFoldersItWouldDelete)
{
    // The click opens a question and marks the cleanup as pending; the deletion waits for the
    // answer.
    ClickAction(kActionCleanRapidCache);
    EXPECT_TRUE(window->modal.modalOpen);
    EXPECT_TRUE(window->modal.modalConfirm);
    EXPECT_TRUE(window->modal.modalCleanupPending);
    EXPECT_EQ(window->modal.modalTitle, "Delete rapid/pool/cache?");
    // The folder is taken from the same function at run time, so the expected text holds wherever
    // the data folder lies.
    const std::string d = varnellobby::DefaultEngineDataDir().string();
    EXPECT_EQ(window->modal.modalText,
        "Warning! This will delete your Varnel RTS rapid data files under " + d
            + ".\nUse only if you need to resynchronize game/mod files, for example after hash mismatch when "
              "switching repos.\nFolders affected:\n"
            + d + "/rapid\n" + d + "/pool\n" + d + "/cache");
}

TEST_F(InlineActions, TheBattlesMapIsRefreshedForMatchedOrReportedMissing)
{
    Busy();
    ClickAction(kActionDownloadBattleMap);
    EXPECT_TRUE(Logged("map download blocked: no selected battle map"));

    AddBattle();
    // With an empty index no match can be made yet, so the wanted name is kept and the download is
    // marked to follow the refresh.
    ClickAction(kActionDownloadBattleMap);
    EXPECT_TRUE(window->sync.mapDownloadAfterRefresh);
    EXPECT_EQ(window->sync.pendingMapName, "Red Canyon 1.0");
    EXPECT_TRUE(Logged("map download queued: refreshing the Marloe index first"));

    // Matching looks past case, underscores and the file ending, so "Red Canyon 1.0" finds the
    // file in row 1.
    SetMapIndex({ "other.sd7", "red_canyon_1.0.sd7" });
    ClickAction(kActionDownloadBattleMap);
    EXPECT_TRUE(Logged("map download matched: Red Canyon 1.0 -> red_canyon_1.0.sd7"));
    EXPECT_EQ(window->sync.selectedMapRows, std::set<int32_t> { 1 });
    EXPECT_EQ(window->sync.mapAnchorRow, 1);

    // The index is filled but has no similar name, so a refresh would not be the answer; the user
    // gets a dialog instead.
    SetMapIndex({ "other.sd7" });
    ClickAction(kActionDownloadBattleMap);
    EXPECT_TRUE(Logged("map download blocked: Marloe index has no close match for Red Canyon 1.0"));
    EXPECT_TRUE(window->modal.modalOpen);
    EXPECT_EQ(window->sync.mapProgress, 0);

    // Without a mirror nothing waits for a refresh that cannot start; the
    // Downloads tab says what to set.
    window->CloseModal();
    // An empty index would normally lead to a refresh, as in the second step. The flag that step
    // raised is cleared next, or the check below would see the old value.
    SetMapIndex({});
    window->sync.mapDownloadAfterRefresh = false;
    // The built-in address counts as no mirror at all, which is why the fixture sets one of its
    // own.
    window->settings.map_mirror_url = varnellobby::kDefaultMapMirrorUrl;
    window->activeTab = kTabDownloads;
    ClickAction(kActionDownloadBattleMap);
    EXPECT_FALSE(window->sync.mapDownloadAfterRefresh);
    EXPECT_TRUE(window->sync.syncStatusFailed);
    EXPECT_EQ(window->sync.syncStatusText,
        "map download blocked: No map mirror set: set VARNEL_MAP_MIRROR_URL, or map_mirror_url in "
            + varnellobby::SettingsFileDisplayPath());
}

TEST_F(InlineActions, TheEngineDownloadOfTheSyncTabUsesTheSelectedBattleOnly)
{
    // Being busy separates the outcomes: a request that finds an engine gets as far as "sync
    // already running", one without an engine stops earlier.
    Busy();
    AddBattle(12);                      // selected, with an engine version
    window->lobby.battles.push_back({}); // the room's battle knows no engine
    window->lobby.battles.back().id = 40;
    // Needed because the battle was added and given its id directly, so a lookup by id 40 could
    // otherwise miss it.
    window->indexes.InvalidateIndexes();
    window->room.roomBattleId = 40;

    // From the room or side panel the room's battle counts, and it has no engine.
    ClickAction(kActionDownloadBattleEngine, 0);
    EXPECT_TRUE(Logged("engine download blocked: no selected battle engine"));
    EXPECT_FALSE(Logged("sync already running"));
    // From the Sync tab the selected battle counts.
    ClickAction(kActionDownloadBattleEngine, 1);
    // This message proves that the selected battle's engine was found, although the room's battle
    // is a different one.
    EXPECT_TRUE(Logged("sync already running"));
    EXPECT_EQ(window->sync.syncStatusText, "sync already running");
    EXPECT_FALSE(Logged("engine sync queued for"));
}

TEST_F(InlineActions, TheMapSearchLogsAtMostFiveCloseMatches)
{
    ClickAction(kActionSearchBattleMap);
    EXPECT_TRUE(Logged("map search blocked: no selected battle map"));
    // The short name lets the test have more matches than the limit allows.
    AddBattle().map = "Canyon";
    ClickAction(kActionSearchBattleMap);
    EXPECT_EQ(window->sync.mapSearch, "Canyon");
    EXPECT_EQ(window->activeTab, kTabDownloads);
    // The search text and the tab are set even with an empty index; only the list of matches has
    // to wait.
    EXPECT_TRUE(Logged("map search: refresh the Marloe index to find Canyon"));

    // "___.sd7" has a stem without letters or digits, which matches nothing.
    SetMapIndex({ "___.sd7", "canyon_a.sd7", "desert.sd7", "canyon_b.sd7", "Red-Canyon.sd7", "can.sd7", "canyon_c.sd7",
        "canyon_d.sd7", "canyon_e.sd7" });
    // Matching works both ways: "can" is found because it is part of "canyon", "Red-Canyon"
    // because it contains it. That makes seven matches, and the first five in index order are
    // logged, without canyon_d and canyon_e.
    ClickAction(kActionSearchBattleMap);
    EXPECT_TRUE(Logged("map search close matches for Canyon:"));
    std::vector<std::string> log;
    for (const auto& line : window->lobby.lobbyLog)
        log.push_back(line.text);
    const auto header = std::find(log.begin(), log.end(), "map search close matches for Canyon:");
    ASSERT_NE(header, log.end());
    // Comparing everything from the header to the end of the log also shows that no sixth line
    // follows.
    EXPECT_EQ(std::vector<std::string>(header + 1, log.end()),
        (std::vector<std::string> { "  canyon_a.sd7", "  canyon_b.sd7", "  Red-Canyon.sd7", "  can.sd7",
            "  canyon_c.sd7" }));

    SetMapIndex({ "desert.sd7" });
    ClickAction(kActionSearchBattleMap);
    EXPECT_TRUE(Logged("map search: no close Marloe matches for Canyon"));
}
