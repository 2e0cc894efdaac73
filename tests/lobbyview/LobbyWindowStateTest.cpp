// The lobby window's small services: tab and focus changes, the modal box,
// battle lookup, the logged-in guard and the text-field helpers.
#include "support/LobbyWindowHarness.h"

#include <gtest/gtest.h>

using ombrixtest::LobbyWindowHarness;

// Tab numbers outside the range go to the nearest end, -3 to the first tab and 12 to the last,
// instead of being ignored.
TEST(LobbyWindowState, TabsAreClampedAndFieldsPickTheirTab)
{
    LobbyWindowHarness h;
    VarnelLobbyWindow& w = h.window;
    const std::pair<int32_t, int32_t> tabs[] { { -3, kTabLogin }, { 12, kTabSettings }, { kTabRoom, kTabRoom } };
    for (const auto& [asked, shown] : tabs) {
        w.SetActiveTab(asked);
        EXPECT_EQ(w.activeTab, shown) << asked;
    }

    struct Case {
        int32_t field;
        int32_t tab;
    };
    // Fields that belong to a tab switch to it. No field and the map search leave the current tab
    // alone, while an unknown number such as 42 leads to the login tab.
    const Case fields[] {
        { kFieldPassword, kTabLogin },
        { kFieldChatInput, kTabChat },
        { kFieldTabLabels, kTabSettings },
        { kFieldNone, kTabChat },
        { kFieldMapSearch, kTabChat },
        { 42, kTabLogin },
    };
    for (const Case& c : fields) {
        // Reset for every row, so a result of kTabChat cannot be left over from the row before.
        w.activeTab = kTabChat;
        w.SetFocusedField(c.field);
        EXPECT_EQ(w.focusedField, c.field);
        EXPECT_EQ(w.activeTab, c.tab) << c.field;
    }
    w.chat.chatInput = "abc";
    // A caret beyond the text is pulled back to its end when the field gets the focus, here from 9
    // to 3.
    w.chat.chatCaret = 9;
    w.SetFocusedField(kFieldChatInput);
    EXPECT_EQ(w.chat.chatCaret, 3);
}

// The test sets no action for the box, so closing it and clearing its title, text and confirm flag
// is all that can be observed.
TEST(LobbyWindowState, AcceptOnAnOkBoxOnlyClosesIt)
{
    LobbyWindowHarness h;
    VarnelLobbyWindow& w = h.window;
    w.modal.modalOpen = true;
    w.modal.modalConfirm = true;
    w.modal.modalTitle = "Title";
    w.modal.modalText = "Text";
    w.AcceptModal();
    EXPECT_FALSE(w.modal.modalOpen);
    EXPECT_FALSE(w.modal.modalConfirm);
    EXPECT_TRUE(w.modal.modalTitle.empty());
    EXPECT_TRUE(w.modal.modalText.empty());
}

TEST(LobbyWindowState, SelectedAndCurrentBattle)
{
    LobbyWindowHarness h;
    VarnelLobbyWindow& w = h.window;
    EXPECT_EQ(w.SelectedBattle(), nullptr);
    EXPECT_EQ(w.CurrentBattle(), nullptr);
    EXPECT_FALSE(w.IsCurrentBattleInGame());
    // Only alice has status 1, so battle 3 counts as in game and bob's battle 4 does not. The
    // first listed battle is selected without the test choosing a row.
    h.Feed({ "ADDUSER alice", "CLIENTSTATUS alice 1",
        "BATTLEOPENED 3 0 0 alice 10.0.0.5 8452 8 0 0 1 torvik\t105.0\tMap\tA\tGame",
        "BATTLEOPENED 4 0 0 bob 10.0.0.5 8452 8 0 0 1 torvik\t105.0\tMap\tB\tGame" });
    ASSERT_NE(w.SelectedBattle(), nullptr);
    EXPECT_EQ(w.SelectedBattle()->id, 3);
    w.selectedBattleRow = 1;
    EXPECT_EQ(w.CurrentBattle()->id, 4);
    EXPECT_FALSE(w.IsCurrentBattleInGame());
    // The room takes precedence over the selected row, which still points at battle 4.
    w.room.roomBattleId = 3;
    EXPECT_EQ(w.CurrentBattle()->id, 3);
    EXPECT_TRUE(w.IsCurrentBattleInGame());
    // A room that is not listed falls back to the selection.
    w.room.roomBattleId = 99;
    EXPECT_EQ(w.CurrentBattle()->id, 4);

    EXPECT_FALSE(w.IsLocalUserInGame());
    h.Feed({ "ADDUSER me", "CLIENTSTATUS me 1" });
    EXPECT_TRUE(w.IsLocalUserInGame());
}

// Each blocked call adds one log line with the action's name and the connection state. The call
// that passes adds none, so the log stays at two lines.
TEST(LobbyWindowState, GuardExplainsWhyAnActionIsBlocked)
{
    LobbyWindowHarness h;
    VarnelLobbyWindow& w = h.window;
    EXPECT_FALSE(w.RequireLoggedIn("join battle"));
    w.lobby.connected = true;
    EXPECT_FALSE(w.RequireLoggedIn("join battle"));
    EXPECT_EQ(h.LogTexts(), (std::vector<std::string> { "join battle blocked: disconnected",
                                "join battle blocked: connected | not logged in" }));
    w.lobby.loggedIn = true;
    EXPECT_TRUE(w.RequireLoggedIn("join battle"));
    EXPECT_EQ(w.lobby.lobbyLog.size(), 2u);
    EXPECT_EQ(w.ServerAddressText(), "127.0.0.1:8200");
}

// Erasing from an empty text does nothing.
TEST(LobbyWindowState, TextFieldHelpersKeepTheLimit)
{
    std::string text = "ab";
    VarnelLobbyWindow::EraseLastChar(text);
    EXPECT_EQ(text, "a");
    text.clear();
    VarnelLobbyWindow::EraseLastChar(text);
    EXPECT_EQ(text, "");

    struct Case {
        std::string text;
        std::string addition;
        size_t limit;
        std::string result;
    };
    // The limit is the total length, not the length of the addition: "ab" has room for two more
    // characters. A text already over the limit is neither extended nor cut; an unchecked 4 - 5 in
    // size_t would wrap to a huge room.
    const Case cases[] { { "ab", "cdef", 4, "abcd" }, { "abcd", "e", 4, "abcd" }, { "abcde", "f", 4, "abcde" },
        { "", "xyz", 8, "xyz" } };
    for (const Case& c : cases) {
        std::string value = c.text;
        VarnelLobbyWindow::AppendClipped(value, c.addition, c.limit);
        EXPECT_EQ(value, c.result) << c.text << "+" << c.addition;
    }
    std::string field = "abc";
    VarnelLobbyWindow::AppendCharWithin('d', field, 4);
    // The text reached its limit of 4 with the previous character, so this one is dropped.
    VarnelLobbyWindow::AppendCharWithin('e', field, 4);
    EXPECT_EQ(field, "abcd");
}
