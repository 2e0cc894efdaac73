// The lobby view's mouse handling: a painted frame (plus fixture regions for
// painters that record them) is clicked with press, hold and release frames,
// and the window's state and the lines queued for the server are checked.
#include "lobbyview/LobbyViewMouseFixture.h"

#include "core/Core.h"
#include "lobby/LobbyProtocol.h"
#include "lobby/LobbyServerPresets.h"
#include "support/LogProbe.h"
#include "support/OpenerStandin.h"
#include "widgets/GLDesktop.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

using namespace lobbyview;
using ombrixtest::LobbyViewMouseTest;

// The fixture paints one frame, so the clicked regions are the ones the tab strip itself recorded.
// The expected tab is the region's own param, so the test does not depend on the order in which
// tabs are laid out.
TEST_F(LobbyViewMouseTest, ATabOfThePaintedStripShowsThatTab)
{
    Paint();
    const std::vector<ClickRegion> tabs = RegionsOf(kActionTab);
    // An assertion rather than an expectation, because tabs[4] is read next and would be out of
    // range with fewer than five tabs.
    ASSERT_GE(tabs.size(), 5u);
    Click(Centre(tabs[4]));
    EXPECT_EQ(window->activeTab, tabs[4].param);
}

// One table row per action. Each row starts from a logged-in window with one battle, lets prepare
// change that state, then runs a full press, hold and release on a region carrying the action.
TEST_F(LobbyViewMouseTest, ALeftPressDispatchesTheRegionUnderTheMouseOnce)
{
    struct Case {
        const char* name;
        int32_t action;
        int32_t param;
        // Runs after LogIn and AddBattle but before the sent lines are discarded, so whatever it
        // queues (EnterRoom, for example) does not count toward the expected lines. May be null.
        std::function<void(VarnelLobbyWindow&)> prepare;
        // Runs last, after the sent lines have been compared. It may be null when the lines say
        // enough.
        std::function<void(VarnelLobbyWindow&, VarnelLobbyView&)> check;
        // Expected starts of the lines sent, in order. The number of lines must match exactly, so
        // an empty list means that the click sends nothing.
        std::vector<std::string> lines;
    };
    // Connected and greeted, not yet logged in.
    const auto handshaken = [](VarnelLobbyWindow& w) {
        w.lobby.loggedIn = false;
        w.settings.password = "pw";
        w.agreementCode = "1234";
    };
    const Case cases[] = {
        { "connect", kActionConnect, 0,
            [](VarnelLobbyWindow& w) {
                w.lobby.loggedIn = false;
                w.settings.server_port = 1; // nothing listens there on loopback
            },
            [this](VarnelLobbyWindow&, VarnelLobbyView&) { EXPECT_TRUE(Logged("connecting to 127.0.0.1:1")); }, {} },
        { "login", kActionLogin, 0, handshaken, nullptr, { varnellobby::ComposeLogin("carol", "pw") } },
        { "register", kActionRegister, 0, handshaken, nullptr,
            { varnellobby::ComposeRegister("carol", "pw", "") } },
        { "confirm agreement", kActionConfirmAgreement, 0, handshaken, nullptr,
            { varnellobby::ComposeConfirmAgreement("1234") } },
        { "text field", kActionFocusField, kFieldPassword, nullptr,
            [](VarnelLobbyWindow& w, VarnelLobbyView& v) {
                EXPECT_EQ(w.focusedField, kFieldPassword);
                EXPECT_TRUE(v.focused);
            },
            {} },
        { "join", kActionJoinBattle, 0, nullptr, nullptr, { varnellobby::ComposeJoinBattle(12, "", "") } },
        { "ready", kActionReady, 0, [this](VarnelLobbyWindow&) { EnterRoom(); }, nullptr, { "MYBATTLESTATUS " } },
        { "start in a room", kActionStartBattle, 0, [this](VarnelLobbyWindow&) { EnterRoom(); },
            [](VarnelLobbyWindow& w, VarnelLobbyView&) { EXPECT_TRUE(w.launch.launchOnStart); }, { "SAYBATTLE !start" } },
        { "vote no", kActionVoteNo, 0, [this](VarnelLobbyWindow&) { EnterRoom(); }, nullptr, { "SAYBATTLE !vote n" } },
        { "sort mode", kActionNextSortMode, 0, nullptr,
            [](VarnelLobbyWindow&, VarnelLobbyView& v) { EXPECT_EQ(v.battlesSortMode, 1); }, {} },
        { "synced only", kActionToggleSyncedOnly, 0, nullptr,
            [](VarnelLobbyWindow&, VarnelLobbyView& v) { EXPECT_TRUE(v.battlesSyncedOnly); }, {} },
        { "channel list", kActionToggleChannelList, 0, nullptr,
            [](VarnelLobbyWindow&, VarnelLobbyView& v) { EXPECT_FALSE(v.channelListCollapsed); }, {} },
        { "host with no content", kActionHostBattle, 0, nullptr, nullptr,
            { "OPENBATTLE 0 0 * 8452 8 1 0 0 torvik\tMissingEngine\tMissingMap\tTavrin hosted battle\tMissingGame" } },
        { "server preset 1", kActionServerPreset, 1, nullptr,
            [](VarnelLobbyWindow& w, VarnelLobbyView&) {
                const auto& preset = varnellobby::LobbyServerPresetAt(1);
                EXPECT_EQ(w.settings.server_host, preset.host);
                EXPECT_EQ(w.settings.server_port, preset.port);
            },
            {} },
        { "log out", kActionLogout, 0, nullptr,
            [](VarnelLobbyWindow& w, VarnelLobbyView&) {
                EXPECT_FALSE(w.lobby.loggedIn);
                EXPECT_EQ(w.room.roomBattleId, -1);
            },
            {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        LogIn();
        AddBattle();
        if (c.prepare)
            c.prepare(*window);
        // The result is dropped on purpose: this empties the queue of lines from the login and
        // from prepare, so the next Sent() returns just what the click caused.
        Sent();
        Paint();
        // Added after Paint, so it is the last region recorded and lies on top of whatever the
        // frame painted at the same place.
        const ClickRegion region = AddRegion(c.action, c.param);
        // Three separate frames show that the action runs once per click. A second dispatch on
        // hold or release would send an extra line, move the sort mode past 1 or flip a toggle
        // back.
        Press(Centre(region));
        Hold(Centre(region));
        Release(Centre(region));
        // Each expected line is the start of the line sent in its place.
        const std::vector<std::string> sent = Sent();
        // Must stop on a mismatch, since the loop below indexes c.lines with the positions of
        // sent.
        ASSERT_EQ(sent.size(), c.lines.size());
        for (size_t i = 0; i < sent.size(); ++i)
            EXPECT_EQ(sent[i].rfind(c.lines[i], 0), 0u) << sent[i];
        if (c.check)
            c.check(*window, *view);
    }
}

// The tab strip keeps recording its regions while the modal is open, so it is the click handling
// that has to ignore them. The test first proves that other regions are dead, then that the
// closing button still works.
TEST_F(LobbyViewMouseTest, WhileTheModalIsOpenOnlyItsButtonsTakeALeftPress)
{
    window->modal.modalOpen = true;
    // With the confirm flag set the box paints two buttons, one that closes and one that accepts;
    // the two size checks below rely on it.
    window->modal.modalConfirm = true;
    window->modal.modalTitle = "Delete?";
    Paint();
    const std::vector<ClickRegion> no = RegionsOf(kActionCloseModal);
    const std::vector<ClickRegion> yes = RegionsOf(kActionAcceptModal);
    ASSERT_EQ(no.size(), 1u);
    ASSERT_EQ(yes.size(), 1u);

    // A tab and a sort button under the dimmed box react to nothing.
    const int32_t tab = window->activeTab;
    Click(Centre(RegionsOf(kActionTab).back()));
    // A small region at the lower right, recorded after the modal's buttons. It would win a plain
    // search from the last region, so an unchanged sort mode shows that the modal filters by
    // action.
    const ClickRegion sort = AddRegion(kActionNextSortMode, 0, {}, 0.9, -0.9, 0.95, -0.95);
    Click(Centre(sort));
    EXPECT_EQ(window->activeTab, tab);
    EXPECT_EQ(view->battlesSortMode, 0);
    EXPECT_TRUE(window->modal.modalOpen);

    Click(Centre(no.front()));
    EXPECT_FALSE(window->modal.modalOpen);
}

// The pending flag tells the accept button what was being confirmed. The log line of the finished
// cleanup is the evidence that the accepted action ran, not just that the box closed.
TEST_F(LobbyViewMouseTest, TheModalAcceptButtonRunsTheAcceptedAction)
{
    window->modal.modalOpen = true;
    window->modal.modalConfirm = true;
    window->modal.modalCleanupPending = true;
    Paint();
    Click(Centre(RegionsOf(kActionAcceptModal).front()));
    EXPECT_TRUE(Logged("rapid/pool/cache cleanup removed"));
}

namespace {

// A desktop that only records what the view asks of it.
class RecordingDesktop : public GLDesktop {
public:
    // The object publishes itself as the current desktop and withdraws in its destructor, so it
    // has to be a local that outlives every frame of the test using it.
    RecordingDesktop() { SetCurrentDesktop(this); }
    ~RecordingDesktop() override { SetCurrentDesktop(nullptr); }
    void ClearFocus() override {}
    bool RaiseWindow(int64_t) override { return false; }
    void SetCursor(int, bool) override {}
    // Keeps every request in order without merging repeats, so the size of the list tells how many
    // frames asked for a cursor.
    void RequestCursor(int kind) override { requested.push_back(kind); }
    // Reports the window as uncovered, so that the view is not kept from reacting to the mouse by
    // another window.
    bool IsWindowOccludedAtMouse(int64_t) const override { return false; }
    void WorkArea(double&, double&, double&, double&) const override {}
    std::vector<int> requested;
};

// A core for the frame-rate steps, published for the test's lifetime.
struct RateCore {
    RateCore() { g_core = &core; }
    // The destructor body runs before the core member is destroyed, so g_core is already null when
    // the core goes away.
    ~RateCore() { g_core = nullptr; }
    Core core;
};

} // namespace

// Each URL is clicked with a second region recorded on top of the link. The scheme is compared
// without regard to case, and a bare "http" or an empty address is refused along with the other
// schemes.
TEST_F(LobbyViewMouseTest, ALinkWinsOverTheRegionsAboveItAndOnlyWebAddressesOpen)
{
    struct Case {
        std::string url;
        bool opens;
    };
    const Case cases[] = {
        { "https://example.invalid/a b;c", true },
        { "HTTP://example.invalid/", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "ftp://example.invalid/x", false },
        { "http", false },
        { "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Restart();
        std::vector<std::string> opened;
        // Replaces the real opener, so nothing is started on the machine. Returning true reports
        // success, which leads to the "opened" log line.
        view->linkOpener = [&](const std::string& url, std::string&) {
            opened.push_back(url);
            return true;
        };
        window->activeTab = kTabChat;
        Paint();
        const ClickRegion link = AddRegion(kActionOpenLink, 0, c.url);
        // Painted later, so a plain click would reach it first.
        AddRegion(kActionNextSortMode);
        view->copyMenuOpen = true;
        // Counts are taken before and after because earlier cases log similar lines. With the
        // empty URL the searched text is even the start of the lines logged for the other
        // addresses, so a plain "is it there" check would prove nothing.
        const int openedBefore = ombrixtest::CountLogLines("[Ombrix] opened URL " + c.url);
        const int refusedBefore = ombrixtest::CountLogLines("[Ombrix] refused to open URL " + c.url);
        Click(Centre(link));
        // The region on top was not dispatched, no text selection began, and the open copy menu
        // was closed by the same press, whether or not the address was acceptable.
        EXPECT_EQ(view->battlesSortMode, 0);
        EXPECT_FALSE(view->selecting);
        EXPECT_FALSE(view->copyMenuOpen);
        EXPECT_EQ(opened, c.opens ? std::vector<std::string> { c.url } : std::vector<std::string> {});
        EXPECT_EQ(ombrixtest::CountLogLines("[Ombrix] opened URL " + c.url) - openedBefore, c.opens ? 1 : 0);
        EXPECT_EQ(ombrixtest::CountLogLines("[Ombrix] refused to open URL " + c.url) - refusedBefore, c.opens ? 0 : 1);
    }
}

// The opener reports failure by returning false and filling its second argument. That text must
// end up behind the address in the log line.
TEST_F(LobbyViewMouseTest, ALinkThatCannotBeOpenedIsLoggedWithTheReason)
{
    view->linkOpener = [](const std::string&, std::string& error) {
        error = "no opener found";
        return false;
    };
    Paint();
    Click(Centre(AddRegion(kActionOpenLink, 0, "https://fail.invalid/")));
    EXPECT_TRUE(ombrixtest::LogHas("[Ombrix] failed to open URL https://fail.invalid/: no opener found"));
}

// A link anyone in a channel can post: the desktop's opener gets the address
// as one argument, none of the lobby's secrets and no descriptor but 0, 1, 2.
TEST_F(LobbyViewMouseTest, TheDesktopOpenerGetsTheAddressAloneAndNoSecretOrDescriptor)
{
    ombrixtest::OpenerStandin opener(Root());
    // Put into this process's own environment, where a child started without filtering would
    // inherit it.
    ombrixtest::ScopedEnv password("VARNEL_LOBBY_PASSWORD", "hunter2-lobby");
    // Opened the way a library might: inheritable.
    const int leaked = ::open("/dev/null", O_RDONLY);
    // A descriptor of 0, 1 or 2 would be hidden among the standard ones expected below. It stays
    // open until after the click, so it exists at the moment the opener is started.
    ASSERT_GE(leaked, 3);

    // The space, semicolon, substitution and quotes would all be interpreted if the address passed
    // through a shell. No linkOpener is set here, so the click takes the view's default way of
    // opening.
    const std::string url = "https://example.invalid/a b;touch pwned$(id)'\"";
    Paint();
    Click(Centre(AddRegion(kActionOpenLink, 0, url)));
    ::close(leaked);

    // The opener is a separate process, so its recorded arguments, environment and descriptors can
    // be read only once it has started.
    ASSERT_TRUE(opener.WaitForStart());
    // A single bracketed line is expected. An address split at its space would give a different
    // text.
    EXPECT_EQ(opener.Arguments(), "[" + url + "]\n");
    EXPECT_EQ(opener.Environment().find("hunter2-lobby"), std::string::npos);
    EXPECT_EQ(opener.Descriptors(), (std::set<std::string> { "0", "1", "2" }));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));
    EXPECT_TRUE(ombrixtest::LogHas("[Ombrix] opened URL " + url));
}

TEST_F(LobbyViewMouseTest, TheViewTakesTheMouseAndShowsAHandOverALink)
{
    RecordingDesktop desktop;
    Paint();
    const ClickRegion link = AddRegion(kActionOpenLink, 0, "https://example.invalid/");
    // A frame with no button down: hovering alone makes the view claim the mouse and ask for the
    // cursor.
    Frame({}, Centre(link));
    EXPECT_TRUE(desktop.mouseConsumed);
    EXPECT_EQ(desktop.requested, std::vector<int> { 10 });

    // Not beside the link, and not while the modal is open.
    Frame({}, { 0.5, 0.5 });
    window->modal.modalOpen = true;
    Frame({}, Centre(link));
    // Still the one request from the first hover, so neither of the two later frames added
    // another.
    EXPECT_EQ(desktop.requested.size(), 1u);
}

TEST_F(LobbyViewMouseTest, AWheelStepMovesTheListUnderTheMouseByItsStep)
{
    using Area = VarnelLobbyView::ScrollArea VarnelLobbyView::*;
    struct Case {
        const char* name;
        int32_t tab;
        // A pointer to member, because Restart gives each case fresh state; it is applied to the
        // current view after that.
        Area area;
        bool up;
        int32_t start;
        int32_t expected;
    };
    // The steps are 3 for both room lists and the chat messages, 4 for the channel list and 5 for
    // the map list. Message lists count from the newest line, so up adds (5 + 3 = 8), while the
    // other lists count from the first row, so up subtracts (7 - 5 = 2). Results are held between
    // 0 and the maximum of 20: 19 + 3 gives 20 and 1 - 3 gives 0.
    const Case cases[] = {
        { "room chat up shows older lines", kTabRoom, &VarnelLobbyView::roomChatArea, true, 5, 8 },
        { "room chat down stops at the newest", kTabRoom, &VarnelLobbyView::roomChatArea, false, 1, 0 },
        { "room chat up stops at the maximum", kTabRoom, &VarnelLobbyView::roomChatArea, true, 19, 20 },
        { "room players up goes toward the first row", kTabRoom, &VarnelLobbyView::roomPlayersArea, true, 5, 2 },
        { "channel list down", kTabChat, &VarnelLobbyView::chatChannelArea, false, 0, 4 },
        { "chat messages up", kTabChat, &VarnelLobbyView::chatMessagesArea, true, 0, 3 },
        { "map list down", kTabDownloads, &VarnelLobbyView::downloadsMapArea, false, 0, 5 },
        { "map list up", kTabDownloads, &VarnelLobbyView::downloadsMapArea, true, 7, 2 },
        { "an area of another tab", kTabSettings, &VarnelLobbyView::downloadsMapArea, false, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        window->activeTab = c.tab;
        Paint();
        // Overwritten after Paint with a known box around the wheel position (0.1, 0.1), so the
        // case does not depend on the real layout.
        VarnelLobbyView::ScrollArea& area = (*view).*(c.area);
        area = { -0.5, 0.5, 0.5, -0.5, {} };
        area.bar.maximum = 20;
        area.bar.offset = c.start;
        view->dropDownOpen = true;
        // A region under the wheel is never clicked by it.
        AddRegion(kActionNextSortMode, 0, {}, -0.5, 0.5, 0.5, -0.5);
        Wheel({ 0.1, 0.1 }, c.up);
        EXPECT_EQ(area.bar.offset, c.expected);
        // A list that takes the wheel also closes an open drop-down. On the settings tab the map
        // list's area is not consulted, so the drop-down stays open.
        EXPECT_EQ(view->dropDownOpen, c.tab == kTabSettings);
        EXPECT_EQ(view->battlesSortMode, 0);
    }
}

TEST_F(LobbyViewMouseTest, TheMapListTakesTheWheelOverItsScrollBarAndTheFirstRoomAreaWins)
{
    window->activeTab = kTabDownloads;
    Paint();
    // The area ends at 0.4 but its bar reaches to 0.45. The wheel at 0.43 is therefore accepted (0
    // + 5 = 5), while at 0.47 it is past the bar and the offset stays at 5 instead of reaching the
    // maximum of 9.
    view->downloadsMapArea = { -0.5, 0.5, 0.4, -0.5, {} };
    view->downloadsMapArea.bar.barX1 = 0.45;
    view->downloadsMapArea.bar.maximum = 9;
    Wheel({ 0.43, 0.0 }, false);
    EXPECT_EQ(view->downloadsMapArea.bar.offset, 5);
    Wheel({ 0.47, 0.0 }, false);
    EXPECT_EQ(view->downloadsMapArea.bar.offset, 5);

    // Room chat and players overlapping: the chat takes it.
    window->activeTab = kTabRoom;
    view->roomChatArea = { -0.5, 0.5, 0.5, -0.5, {} };
    view->roomPlayersArea = view->roomChatArea;
    view->roomChatArea.bar.maximum = view->roomPlayersArea.bar.maximum = 10;
    view->roomPlayersArea.bar.offset = 4;
    Wheel({ 0.0, 0.0 }, true);
    // Up adds 3 to the chat. The players list would have gone from 4 to 1 if the same wheel step
    // had reached it too.
    EXPECT_EQ(view->roomChatArea.bar.offset, 3);
    EXPECT_EQ(view->roomPlayersArea.bar.offset, 4);
}

TEST_F(LobbyViewMouseTest, AScrollBarJumpsToAPressAndFollowsADragOfItsThumb)
{
    window->activeTab = kTabDownloads;
    Paint();
    lobbyview::ViewScrollBar& bar = view->downloadsMapArea.bar;
    // Track 0.5 .. -0.5, thumb 0.1 high: 0.9 of travel.
    bar = { 0.6, 0.62, 0.5, -0.5, 0.5, 0.4, false, 0.0, 0, 90 };
    view->dropDownOpen = true;

    // A press on the track centres the thumb there: its top at 0.05, half way.
    Click({ 0.61, 0.0 });
    // The press at 0.0 puts the thumb's top at 0.05, which is 0.45 below the track's top. Out of
    // 0.9 of travel that is half, so 45 of 90.
    EXPECT_EQ(bar.offset, 45);
    EXPECT_FALSE(bar.dragging);
    EXPECT_FALSE(view->dropDownOpen);

    // Grab the thumb 0.02 below its top and drag it to the bottom of the track.
    Press({ 0.61, 0.03 });
    // The distance of 0.02 between the grab and the thumb's top is kept during the drag. At -0.9
    // the top would be at -0.88, so it is held at -0.4 and the offset is 90; at 0.48 the top is
    // back at 0.5 and the offset is 0.
    EXPECT_TRUE(bar.dragging);
    Hold({ 0.0, -0.9 }); // the drag follows the mouse off the bar
    EXPECT_EQ(bar.offset, 90);
    // A modal opened meanwhile does not stop a running drag.
    window->modal.modalOpen = true;
    Hold({ 0.61, 0.48 });
    EXPECT_EQ(bar.offset, 0);
    Release({ 0.61, 0.48 });
    EXPECT_FALSE(bar.dragging);

    // Counted from the newest line, the top of the track is the oldest.
    window->modal.modalOpen = false;
    window->activeTab = kTabRoom;
    lobbyview::ViewScrollBar& chat = view->roomChatArea.bar;
    chat = { 0.6, 0.62, 0.5, -0.5, -0.4, -0.5, false, 0.0, 0, 30 };
    Click({ 0.61, 0.5 });
    // Centring the thumb on the press would put its top at 0.55, above the track, so it is held at
    // 0.5. The full travel from the bottom then means 30 lines back from the newest.
    EXPECT_EQ(chat.offset, 30);
    // Without anything to scroll the bar takes no press.
    chat.maximum = 0;
    chat.offset = 0;
    Click({ 0.61, 0.5 });
    EXPECT_EQ(chat.offset, 0);
}

TEST_F(LobbyViewMouseTest, AColumnBorderDragsFromTheHeaderAndKeepsThePairSum)
{
    window->activeTab = kTabBattles;
    Paint();
    // The table is 2.0 wide, so a column of fraction f covers 2f, and each border is the running
    // sum of the columns up to it. Set by hand so that the expected fractions below can be worked
    // out.
    view->tableX0 = -1.0;
    view->tableX1 = 1.0;
    view->tableHeaderTop = 0.8;
    view->tableHeaderBottom = 0.75;
    double x = -1.0;
    for (size_t k = 0; k < 6; ++k) {
        x += 2.0 * view->battleColumns[k];
        view->battleColumnBorders[k] = x;
    }
    const auto columns = view->battleColumns;
    const double border1 = view->battleColumnBorders[1];

    // The border's x in the body is not a grab.
    Press({ border1, 0.5 });
    Hold({ border1 - 0.2, 0.5 });
    Release({ border1 - 0.2, 0.5 });
    EXPECT_EQ(view->battleColumns, columns);

    // Slightly beside the border but within grabbing reach, and inside the header's height of 0.75
    // to 0.8.
    Press({ border1 + 0.009, 0.78 });
    EXPECT_TRUE(view->columnDragging);
    EXPECT_EQ(view->columnDragIndex, 1);
    // The border goes to the mouse itself, without keeping the 0.009 of the grab: (-0.6 + 1) / 2 =
    // 0.2 of the table, less column 0's 0.045, leaves 0.155. Column 2 takes up the difference, so
    // the pair's sum stays the same.
    Hold({ -0.6, 0.0 }); // fraction 1 = 0.2 - 0.045
    EXPECT_NEAR(view->battleColumns[1], 0.155, 1e-9);
    EXPECT_NEAR(view->battleColumns[1] + view->battleColumns[2], columns[1] + columns[2], 1e-9);
    Hold({ -1.0, 0.0 }); // never below the minimum
    EXPECT_NEAR(view->battleColumns[1], 0.045, 1e-9);
    Hold({ 1.0, 0.0 }); // nor leaving less for its neighbour
    EXPECT_NEAR(view->battleColumns[2], 0.045, 1e-9);
    Release({ 1.0, 0.0 });
    EXPECT_FALSE(view->columnDragging);
    EXPECT_EQ(view->columnDragIndex, -1);
}

TEST_F(LobbyViewMouseTest, HoldingARateButtonStepsAtThePressAfterTheDelayThenRepeatedly)
{
    // The rate buttons act on the core behind g_core, so it has to be published before the first
    // press.
    RateCore rate;
    Paint();
    const ClickRegion plus = AddRegion(kActionRateUp, 0, {}, 0.8, -0.9, 0.85, -0.95);
    const ClickRegion minus = AddRegion(kActionRateDown, 0, {}, 0.7, -0.9, 0.75, -0.95);
    const float start = rate.core.rate;
    // Sets the fixture's clock, holds the button for one frame and returns the total change since
    // the start. The expected values are therefore cumulative.
    const auto at = [&](uint64_t ms, ombrixtest::LobbyViewMouseTest::Point where) {
        Clock() = 100000 + ms;
        Hold(where);
        return rate.core.rate - start;
    };
    Clock() = 100000;
    Press(Centre(plus));
    // The press steps at once. The second step comes by 350 ms but not at 340; after it, 30 ms are
    // too short for the next one and 60 ms are enough.
    EXPECT_EQ(rate.core.rate - start, 1.0f);
    EXPECT_EQ(at(340, Centre(plus)), 1.0f);
    EXPECT_EQ(at(350, Centre(plus)), 2.0f);
    EXPECT_EQ(at(380, Centre(plus)), 2.0f);
    EXPECT_EQ(at(410, Centre(plus)), 3.0f);
    // Off the button the steps pause; back over it they resume without a press.
    EXPECT_EQ(at(600, { 0.0, 0.0 }), 3.0f);
    // One step, not several, although 200 ms have passed since the last one: time spent off the
    // button is not made up for.
    EXPECT_EQ(at(610, Centre(plus)), 4.0f);
    // The other button does not continue this repeat.
    EXPECT_EQ(at(700, Centre(minus)), 4.0f);
    Release(Centre(plus));
    EXPECT_EQ(view->repeatingAction, 0);

    Clock() = 200000;
    Press(Centre(minus));
    // The total was 4, and the new press on the other button takes one off at once.
    EXPECT_EQ(rate.core.rate - start, 3.0f);
    EXPECT_EQ(view->repeatingAction, kActionRateDown);
}

TEST_F(LobbyViewMouseTest, ARightPressOnTheSideButtonStepsToThePreviousSide)
{
    LogIn();
    AddBattle();
    EnterRoom();
    window->activeTab = kTabRoom;
    const int32_t n = static_cast<int32_t>(window->FactionNames().size());
    // With a single faction, stepping back from side 0 would wrap to side 0 again and look the
    // same as no step at all.
    ASSERT_GE(n, 2);
    Paint();
    view->dropDownOpen = true;
    const ClickRegion side = AddRegion(kActionSideDropDown);
    Click(Centre(side), 2);
    EXPECT_EQ(window->room.localSide, n - 1);
    EXPECT_FALSE(view->dropDownOpen);
    // A right press on any other region does nothing.
    Click(Centre(AddRegion(kActionNextSortMode)), 2);
    EXPECT_EQ(view->battlesSortMode, 0);
}

TEST_F(LobbyViewMouseTest, TheMapPreviewTakesItsInputFirstEvenUnderTheModal)
{
    window->activeTab = kTabRoom;
    Paint();
    // The preview as if its mesh were ready (the mesh itself is the preview's own test).
    view->mapPreview.state.mapData.valid = true;
    view->mapPreview.state.indexCount = 6;
    view->mapPreview.viewerRect[0] = -0.5;
    view->mapPreview.viewerRect[1] = 0.5;
    view->mapPreview.viewerRect[2] = 0.5;
    view->mapPreview.viewerRect[3] = -0.5;
    // The list covers the whole viewer and the region added below covers it exactly, so input that
    // slipped past the preview would show up as a changed offset or sort mode.
    view->roomPlayersArea = { -0.9, 0.9, 0.9, -0.9, {} };
    view->roomPlayersArea.bar.maximum = 10;
    const mappreview::MapCamera start = view->mapPreview.camera;
    AddRegion(kActionNextSortMode, 0, {}, -0.5, 0.5, 0.5, -0.5);
    window->modal.modalOpen = true;

    Wheel({ 0.0, 0.0 }, true);
    // One wheel step up brings the camera nearer by one zoomStep, even though the modal is open.
    EXPECT_DOUBLE_EQ(view->mapPreview.camera.distance, start.distance - start.zoomStep);
    EXPECT_EQ(view->roomPlayersArea.bar.offset, 0);

    window->modal.modalOpen = false;
    view->dropDownOpen = true;
    Press({ -0.1, -0.2 }); // 1600 × 900: pixel (-80, -90)
    EXPECT_TRUE(view->mapPreview.orbitDrag);
    EXPECT_FALSE(view->dropDownOpen);
    // Moving from x -0.1 to 0.0 is 80 pixels in a window 1600 wide, so the yaw grows by 80 * 0.28
    // = 22.4.
    Hold({ 0.0, -0.2 });
    EXPECT_DOUBLE_EQ(view->mapPreview.camera.yaw, start.yaw + 80 * 0.28);
    Release({ 0.0, -0.2 });
    EXPECT_FALSE(view->mapPreview.orbitDrag);
    EXPECT_EQ(view->battlesSortMode, 0);

    // Outside the viewer the wheel reaches the list.
    Wheel({ 0.7, 0.0 }, false);
    EXPECT_EQ(view->roomPlayersArea.bar.offset, 3);
}

TEST_F(LobbyViewMouseTest, NoPaintedTabOffersThePasswordForSelectionOrCopy)
{
    // Short enough to fit the field unclipped, so an unmasked field shows it whole.
    const std::string password = "hunt3r";
    window->settings.password = password;
    LogIn();
    AddBattle();
    EnterRoom();
    window->lobby.FindOrAddChannel("main");
    for (int32_t tab = kTabLogin; tab <= kTabSettings; ++tab) {
        SCOPED_TRACE(tab);
        window->activeTab = tab;
        // Emptied for each tab, so the check and the copy below see just the lines this tab
        // records.
        view->textLines.clear();
        Paint();
        for (const TextLineRecord& line : view->textLines)
            EXPECT_EQ(line.text.find(password), std::string::npos);
        // Everything recorded selected and copied.
        view->selectionStartLine = 0;
        view->selectionStartColumn = 0;
        // An end far beyond the recorded lines selects everything, so the copy has to cope with a
        // range past the last line and column.
        view->selectionEndLine = 1 << 20;
        view->selectionEndColumn = 1 << 20;
        // Without the reset, a tab that copies nothing would be judged by the previous tab's
        // clipboard.
        env.clipboard.reset();
        view->CopySelectionToClipboard();
        EXPECT_EQ(env.clipboard.value_or("").find(password), std::string::npos);
        // Nor is it drawn in the clear.
        for (const DrawnItem& item : canvas.items)
            EXPECT_EQ(item.text.find(password), std::string::npos);
    }
}
