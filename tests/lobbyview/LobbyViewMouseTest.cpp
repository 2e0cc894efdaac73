// The lobby view's mouse handling: a painted frame (plus fixture regions for
// painters that record them) is clicked with press, hold and release frames,
// and the window's state and the lines queued for the server are checked.
#include "lobbyview/LobbyViewMouseFixture.h"

#include "lobby/LobbyProtocol.h"
#include "lobby/LobbyServerPresets.h"

#include <functional>

using namespace lobbyview;
using ombrixtest::LobbyViewMouseTest;

TEST_F(LobbyViewMouseTest, ATabOfThePaintedStripShowsThatTab)
{
    Paint();
    const std::vector<ClickRegion> tabs = RegionsOf(kActionTab);
    ASSERT_GE(tabs.size(), 5u);
    Click(Centre(tabs[4]));
    EXPECT_EQ(window->activeTab, tabs[4].param);
}

TEST_F(LobbyViewMouseTest, ALeftPressDispatchesTheRegionUnderTheMouseOnce)
{
    struct Case {
        const char* name;
        int32_t action;
        int32_t param;
        std::function<void(VarnelLobbyWindow&)> prepare;
        std::function<void(VarnelLobbyWindow&, VarnelLobbyView&)> check;
        std::vector<std::string> lines;
    };
    // Connected and greeted, not yet logged in.
    const auto handshaken = [](VarnelLobbyWindow& w) {
        w.lobby.loggedIn = false;
        w.settings.password = "pw";
        w.agreementCode = "1234";
    };
    const Case cases[] = {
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
            [](VarnelLobbyWindow& w, VarnelLobbyView&) { EXPECT_TRUE(w.launchOnStart); }, { "SAYBATTLE !start" } },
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
                EXPECT_EQ(w.roomBattleId, -1);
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
        Sent();
        Paint();
        const ClickRegion region = AddRegion(c.action, c.param);
        Press(Centre(region));
        Hold(Centre(region));
        Release(Centre(region));
        // Each expected line is the start of the line sent in its place.
        const std::vector<std::string> sent = Sent();
        ASSERT_EQ(sent.size(), c.lines.size());
        for (size_t i = 0; i < sent.size(); ++i)
            EXPECT_EQ(sent[i].rfind(c.lines[i], 0), 0u) << sent[i];
        if (c.check)
            c.check(*window, *view);
    }
}

TEST_F(LobbyViewMouseTest, WhileTheModalIsOpenOnlyItsButtonsTakeALeftPress)
{
    window->modalOpen = true;
    window->modalConfirm = true;
    window->modalTitle = "Delete?";
    Paint();
    const std::vector<ClickRegion> no = RegionsOf(kActionCloseModal);
    const std::vector<ClickRegion> yes = RegionsOf(kActionAcceptModal);
    ASSERT_EQ(no.size(), 1u);
    ASSERT_EQ(yes.size(), 1u);

    // A tab and a sort button under the dimmed box react to nothing.
    const int32_t tab = window->activeTab;
    Click(Centre(RegionsOf(kActionTab).back()));
    const ClickRegion sort = AddRegion(kActionNextSortMode, 0, {}, 0.9, -0.9, 0.95, -0.95);
    Click(Centre(sort));
    EXPECT_EQ(window->activeTab, tab);
    EXPECT_EQ(view->battlesSortMode, 0);
    EXPECT_TRUE(window->modalOpen);

    Click(Centre(no.front()));
    EXPECT_FALSE(window->modalOpen);
}

TEST_F(LobbyViewMouseTest, TheModalAcceptButtonRunsTheAcceptedAction)
{
    window->modalOpen = true;
    window->modalConfirm = true;
    window->modalCleanupPending = true;
    Paint();
    Click(Centre(RegionsOf(kActionAcceptModal).front()));
    EXPECT_TRUE(Logged("rapid/pool/cache cleanup removed"));
}
