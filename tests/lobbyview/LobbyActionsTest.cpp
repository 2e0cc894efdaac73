// The lobby window's user actions and keyboard: the lines each action queues
// on the client, refusals, Tab order, Backspace, paste and chat history.
#include "lobbyview/LobbyWindowFixture.h"

#include "lobby/LobbyProtocol.h"
#include "lobbyview/VarnelLobbyView.h"
#include "support/ScriptedLobbyServer.h"

#include <SDL.h>

#include <functional>
#include <regex>

using namespace varnellobby;
using ombrixtest::LobbyWindowTest;

namespace {

// Expected status lines are built by the same composer the rows name their values for, so the
// tests check which values an action sends, not how the line encodes them.
std::string Status(bool ready, bool spectator, int team, int ally, int side, int colour)
{
    return ComposeMyBattleStatus(ready, spectator, team, ally, side, colour);
}

} // namespace

// Each row starts from a new window that is logged in and inside a room, then compares the whole
// list of queued lines. An extra line, a missing one or a changed order therefore fails the row,
// and an empty list means the action must be refused.
TEST_F(LobbyWindowTest, EachActionQueuesItsLines)
{
    // A null prepare means the row needs no setup beyond the shared one. The lines are listed in
    // the order they must be queued.
    struct Case {
        const char* name;
        std::function<void(VarnelLobbyWindow&)> prepare;
        std::function<void(VarnelLobbyWindow&)> act;
        std::vector<std::string> lines;
    };
    // Teams, allies and sides count from zero, so a request for team 20 is clamped to 15, the 16th
    // team. Side -1 wraps round from side 0 to the last one, index 1 in this game, and its script
    // tag goes out before the status line.
    const Case cases[] = {
        { "ready as player", nullptr, [](VarnelLobbyWindow& w) { w.SetLocalBattleStatus(true, false); },
            { Status(true, false, 0, 0, 0, 0x112233) } },
        { "colour", nullptr, [](VarnelLobbyWindow& w) { w.SetBattleColor(0x445566); },
            { Status(false, false, 0, 0, 0, 0x445566) } },
        { "team clamped to 16th", nullptr, [](VarnelLobbyWindow& w) { w.SetTeam(20); },
            { Status(false, false, 15, 0, 0, 0x112233) } },
        { "team held by another player",
            [](VarnelLobbyWindow& w) {
                // Another room user already holds team 3, so the later SetTeam(3) must queue
                // nothing.
                RoomUser dave;
                dave.name = "dave";
                dave.team = 3;
                w.lobby.roomUsers.push_back(dave);
            },
            [](VarnelLobbyWindow& w) { w.SetTeam(3); }, {} },
        { "second team edit waits for the host", nullptr,
            [](VarnelLobbyWindow& w) {
                // The first edit is sent and stays unanswered, so the second is dropped rather
                // than queued: the one expected line carries team 2, not 4.
                w.SetTeam(2);
                w.SetTeam(4);
            },
            { Status(false, false, 2, 0, 0, 0x112233) } },
        { "ally", nullptr, [](VarnelLobbyWindow& w) { w.SetAlly(1); }, { Status(false, false, 0, 1, 0, 0x112233) } },
        { "last side", nullptr, [](VarnelLobbyWindow& w) { w.SetLocalSide(-1); },
            { "SETSCRIPTTAGS game/players/carol/side=Corvask", Status(false, false, 0, 0, 1, 0x112233) } },
        { "vote", nullptr, [](VarnelLobbyWindow& w) { w.Vote(false); }, { "SAYBATTLE !vote n" } },
        { "channel chat",
            [](VarnelLobbyWindow& w) {
                w.activeTab = kTabChat;
                w.lobby.currentChannel = "main";
                // The trailing blank and tab are trimmed before sending, while the blank between
                // the words stays.
                w.chat.chatInput = "hello all \t";
            },
            [](VarnelLobbyWindow& w) { w.SendChatInput(); }, { "SAY main hello all" } },
        { "private chat",
            [](VarnelLobbyWindow& w) {
                w.activeTab = kTabChat;
                // The "pm:" prefix turns the message into SAYPRIVATE, with the rest of the channel
                // name as the recipient.
                w.lobby.currentChannel = "pm:dave";
                w.chat.chatInput = "hi dave";
            },
            [](VarnelLobbyWindow& w) { w.SendChatInput(); }, { "SAYPRIVATE dave hi dave" } },
        { "room chat", [](VarnelLobbyWindow& w) { w.chat.chatInput = "gl hf"; },
            [](VarnelLobbyWindow& w) {
                // The active tab chooses where the text goes: the same SendChatInput queues
                // SAYBATTLE here and SAY or SAYPRIVATE on the Chat tab.
                w.activeTab = kTabRoom;
                w.SendChatInput();
            },
            { "SAYBATTLE gl hf" } },
        { "reconnect to a running game as player",
            [](VarnelLobbyWindow& w) {
                // The user list is changed directly, so the indexes must be invalidated before a
                // lookup can find the new entry. The row then expects the player status ahead of
                // the !joinAs request.
                w.lobby.users.push_back({ "alice", "", true, false, 0 });
                w.indexes.InvalidateIndexes();
            },
            [](VarnelLobbyWindow& w) { w.RequestGameReconnect(false); },
            { Status(false, false, 0, 0, 0, 0x112233), "SAYBATTLE !joinAs #1" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window per row keeps state such as an unanswered team edit from blocking the next
        // row's action.
        NewWindow();
        LogIn();
        // The game must be set before the room is entered, as the side names depend on it: this
        // one yields "Corvask", while the side name test below uses another game with other names.
        AddBattle().game = "Quandor 1.2";
        EnterRoom();
        // Every status line repeats all the values, so the colour is fixed here to make the lines
        // predictable even for actions that do not touch it.
        window->room.localColour = 0x112233;
        // Calling an empty std::function throws, hence the test before the call.
        if (c.prepare)
            c.prepare(*window);
        c.act(*window);
        EXPECT_EQ(Sent(), c.lines);
    }
}

// Follows a switch from battle 7 to battle 12: the old room is left and its state cleared, and one
// new password must turn up in the sent line, the settings and the battle entry.
TEST_F(LobbyWindowTest, JoiningLeavesTheOldRoomAndSendsAFreshScriptPassword)
{
    LogIn();
    AddBattle(7);
    AddBattle(12);
    EnterRoom(7);
    // A start rectangle left over from room 7 shows whether leaving clears the old room's data.
    window->room.startRects.push_back({ 0, 0, 0, 10, 10 });
    window->JoinSelectedBattle();
    const std::vector<std::string> lines = Sent();
    ASSERT_EQ(lines.size(), 2u);
    // The leave must be queued ahead of the join.
    EXPECT_EQ(lines[0], "LEAVEBATTLE");
    std::smatch match;
    // The password is eight lower-case hex digits that differ from run to run, so the pattern
    // captures it and the checks below compare the copies with the capture.
    ASSERT_TRUE(std::regex_match(lines[1], match, std::regex(R"(JOINBATTLE 12 \* ([0-9a-f]{8}))"))) << lines[1];
    EXPECT_EQ(window->settings.last_script_password, match[1].str());
    EXPECT_EQ(window->settings.last_battle_id, 12);
    // Index 1 is the second battle added, the one with id 12.
    EXPECT_EQ(window->lobby.battles[1].scriptPassword, match[1].str());
    // Queuing the join does not yet put the user in the room: the room id is already reset to -1
    // although the Room tab is shown.
    EXPECT_EQ(window->room.roomBattleId, -1);
    EXPECT_TRUE(window->room.startRects.empty());
    EXPECT_EQ(window->activeTab, kTabRoom);

    // Joining the same battle again keeps its password.
    window->JoinSelectedBattle();
    // Sent() returns what was queued since its previous call. No LEAVEBATTLE precedes this join
    // because the first one already left the room.
    EXPECT_EQ(Sent(), (std::vector<std::string> { "JOINBATTLE 12 * " + match[1].str() }));
}

// Runs in two stages: first without a connection, then logged in but outside any room, where the
// room chat has its own refusal.
TEST_F(LobbyWindowTest, RefusalsAreLoggedAndSendNothing)
{
    AddBattle();
    window->JoinSelectedBattle();
    EXPECT_TRUE(Logged("join battle blocked: disconnected"));
    window->SetTeam(3);
    EXPECT_TRUE(Logged("team edit blocked: disconnected"));
    // The colour changes locally even when it cannot be sent.
    window->SetBattleColor(0xabcdef);
    EXPECT_EQ(window->room.localColour, 0xabcdef);
    window->chat.chatInput = "hello";
    window->SendChatInput();
    EXPECT_TRUE(Logged("chat blocked: lobby is reconnecting"));
    // A refused message stays in the input, so the user can send it later without typing it again.
    EXPECT_EQ(window->chat.chatInput, "hello");
    // One check covers all four actions above, since nothing has read the queue in between.
    EXPECT_TRUE(Sent().empty());

    LogIn();
    // With the login done, the missing room is what blocks the message. The text is still the
    // "hello" kept from the first refusal.
    window->activeTab = kTabRoom;
    window->SendChatInput();
    EXPECT_TRUE(Logged("room chat blocked: not joined to a battle room yet"));
    EXPECT_EQ(window->chat.chatInput, "hello");
    EXPECT_TRUE(Sent().empty());
}

// A blank in the user name would shift the password digest into the words the
// logs show, and no protocol line can carry it: such a name is refused where
// it is entered, and one from the settings file or the environment is never sent.
TEST_F(LobbyWindowTest, AUserNameWithABlankOrAControlCharacterIsRefusedAndNeverSent)
{
    std::string clipboard = "ca rol";
    window->clipboardSource = [&clipboard] { return clipboard; };
    window->focusedField = kFieldUserName;
    // The second argument of OnKey is Shift and the third is Ctrl, so this is Ctrl+V. The key
    // counts as used even though the paste is refused.
    EXPECT_TRUE(window->OnKey(SDLK_v, false, true, false));
    // The paste is refused as a whole. Dropping just the blank would have given "carolcarol".
    EXPECT_EQ(window->settings.username, "carol");
    EXPECT_TRUE(Logged("user name refused: it cannot hold a blank or a control character"));
    clipboard = "ine";
    // A clean paste is added at the end of the name: "carol" and "ine" give "caroline".
    EXPECT_TRUE(window->OnKey(SDLK_v, false, true, false));
    EXPECT_EQ(window->settings.username, "caroline");

    window->settings.password = "secret";
    // The connection flags are set by hand, so the refusals below come from the name and not from
    // a missing connection.
    window->handshakeReceived = true;
    window->lobby.connected = true;
    window->client.connected = true;
    // The names are written straight into the settings, which bypasses the check made on entry.
    // The three cover a blank, a tab and the DEL byte; the escape \x7f ends before the "o" because
    // that is not a hex digit.
    for (const std::string name : { "ca rol", "carol\t", "car\x7fol" }) {
        SCOPED_TRACE(name);
        window->settings.username = name;
        window->Login();
        EXPECT_TRUE(Logged("login blocked: the user name holds a blank or a control character"));
        window->Register();
        EXPECT_TRUE(Logged("registration blocked: the user name holds a blank or a control character"));
        EXPECT_TRUE(Sent().empty());
    }
}

TEST_F(LobbyWindowTest, SideNamesThatWouldBreakAScriptTagAreNotSent)
{
    LogIn();
    AddBattle().game = "Stonefall 3";
    EnterRoom();
    window->room.localColour = 0;
    window->SetLocalSide(0); // "Granite Guild" holds a blank
    // Just the script tag is held back: the status line with side index 0 still goes out.
    EXPECT_EQ(Sent(), (std::vector<std::string> { Status(false, false, 0, 0, 0, 0) }));
    EXPECT_TRUE(Logged("side not sent as a script tag"));
    // The side is chosen locally all the same, blank included.
    EXPECT_EQ(window->LocalSideName(), "Granite Guild");
    window->SetLocalSide(2);
    // A name without a blank is sent as a tag again, ahead of the status with side 2.
    EXPECT_EQ(Sent(), (std::vector<std::string> { "SETSCRIPTTAGS game/players/carol/side=Drift",
                          Status(false, false, 0, 0, 2, 0) }));
}

TEST_F(LobbyWindowTest, TabAndBackspaceEditTheFields)
{
    struct TabCase {
        int field;
        bool shift;
        int next;
    };
    // Tab wraps from 7 to 2 and passes over 1, while Shift+Tab does reach 1 from 2 and wraps from
    // there to 7. Field 9 is the chat input, outside the Login tab's cycle, so Tab starts at 2.
    for (const TabCase& c : { TabCase { 7, false, 2 }, TabCase { 2, true, 1 }, TabCase { 1, true, 7 },
             TabCase { 9, false, 2 } }) {
        window->focusedField = c.field;
        // Starting on the Chat tab proves that Tab itself switches to the Login tab.
        window->activeTab = kTabChat;
        EXPECT_TRUE(window->OnKey(SDLK_TAB, c.shift, false, false));
        EXPECT_EQ(window->focusedField, c.next) << c.field;
        EXPECT_EQ(window->activeTab, kTabLogin);
    }

    // The read function joins related values into one string, such as text@caret or the settings
    // port and the lobby's copy, so a single comparison checks both.
    struct BackspaceCase {
        const char* name;
        int field;
        int key;
        std::function<void(VarnelLobbyWindow&)> prepare;
        std::function<std::string(VarnelLobbyWindow&)> read;
        std::string expected;
    };
    // The port is edited as a number: Backspace turns 8200 into 820, and 8 into 0 rather than an
    // empty field. Port and user name must change in the settings and in the lobby's copy
    // together.
    const BackspaceCase cases[] = {
        { "port 8200", 3, SDLK_BACKSPACE, [](VarnelLobbyWindow& w) { w.settings.server_port = 8200; },
            [](VarnelLobbyWindow& w) { return std::to_string(w.settings.server_port) + "/" + std::to_string(w.lobby.serverPort); },
            "820/820" },
        { "port 8", 3, SDLK_BACKSPACE, [](VarnelLobbyWindow& w) { w.settings.server_port = 8; },
            [](VarnelLobbyWindow& w) { return std::to_string(w.settings.server_port); }, "0" },
        { "user name mirrored", 4, SDLK_BACKSPACE, [](VarnelLobbyWindow& w) { w.settings.username = "bob"; },
            [](VarnelLobbyWindow& w) { return w.settings.username + "/" + w.lobby.ownName; }, "bo/bo" },
        { "chat before the caret", 9, SDLK_BACKSPACE,
            [](VarnelLobbyWindow& w) {
                // With the caret at 2 in "abcd", Backspace removes the "b" and moves the caret to
                // 1. Delete in the next row removes the "c" and leaves the caret at 2.
                w.chat.chatInput = "abcd";
                w.chat.chatCaret = 2;
            },
            [](VarnelLobbyWindow& w) { return w.chat.chatInput + "@" + std::to_string(w.chat.chatCaret); }, "acd@1" },
        { "chat delete at the caret", 9, SDLK_DELETE,
            [](VarnelLobbyWindow& w) {
                w.chat.chatInput = "abcd";
                w.chat.chatCaret = 2;
            },
            [](VarnelLobbyWindow& w) { return w.chat.chatInput + "@" + std::to_string(w.chat.chatCaret); }, "abd@2" },
        { "chat caret beyond the end", 9, SDLK_BACKSPACE,
            [](VarnelLobbyWindow& w) {
                // A caret of 40 is first pulled back to the end of the text, position 2, and then
                // Backspace removes the "b", leaving the caret at 1.
                w.chat.chatInput = "ab";
                w.chat.chatCaret = 40;
            },
            [](VarnelLobbyWindow& w) { return w.chat.chatInput + "@" + std::to_string(w.chat.chatCaret); }, "a@1" },
        { "empty code stays empty", 7, SDLK_BACKSPACE, nullptr, [](VarnelLobbyWindow& w) { return w.agreementCode; },
            "" },
    };
    // All rows share one window, so each must set the values it reads. The last has no setup
    // because nothing before it touches the agreement code.
    for (const BackspaceCase& c : cases) {
        if (c.prepare)
            c.prepare(*window);
        window->focusedField = c.field;
        // Backspace counts as used even when there is nothing to delete, as in the last row.
        EXPECT_TRUE(window->OnKey(c.key, false, false, false));
        EXPECT_EQ(c.read(*window), c.expected) << c.name;
    }
}

TEST_F(LobbyWindowTest, PasteIsCleanedAndClippedPerField)
{
    std::string clipboard;
    window->clipboardSource = [&clipboard] { return clipboard; };
    struct Case {
        const char* name;
        int field;
        std::string pasted;
        std::function<void(VarnelLobbyWindow&)> prepare;
        std::function<std::string(VarnelLobbyWindow&)> read;
        std::string expected;
    };
    // The cleaning depends on the field. A run of line breaks and tabs becomes one blank in chat,
    // "80x80" loses its letter in the port, and the name "ab" takes 62 of the 100 characters to
    // reach 64. The control byte's literal is split in two because \x01 would otherwise take in
    // the digits after it.
    const Case cases[] = {
        { "chat gets one blank for the break", 9, "a\r\n\tb",
            [](VarnelLobbyWindow& w) {
                // The caret stands between the brackets, so the three characters "a b" go in there
                // and move it from 1 to 4.
                w.chat.chatInput = "[]";
                w.chat.chatCaret = 1;
            },
            [](VarnelLobbyWindow& w) { return w.chat.chatInput + "@" + std::to_string(w.chat.chatCaret); }, "[a b]@4" },
        { "port keeps digits only", 3, "80x80", [](VarnelLobbyWindow& w) { w.settings.server_port = 0; },
            [](VarnelLobbyWindow& w) { return std::to_string(w.settings.server_port) + "/" + std::to_string(w.lobby.serverPort); },
            "8080/8080" },
        { "user name clipped to 64", 4, std::string(100, 'x'), [](VarnelLobbyWindow& w) { w.settings.username = "ab"; },
            [](VarnelLobbyWindow& w) { return std::to_string(w.settings.username.size()) + w.lobby.ownName.substr(0, 3); },
            "64abx" },
        { "control bytes dropped", 7, std::string("12\x01" "34", 5), nullptr,
            [](VarnelLobbyWindow& w) { return w.agreementCode; }, "1234" },
    };
    for (const Case& c : cases) {
        if (c.prepare)
            c.prepare(*window);
        // The source lambda holds a reference to this string, so assigning it changes what the
        // next Ctrl+V reads.
        clipboard = c.pasted;
        window->focusedField = c.field;
        EXPECT_TRUE(window->OnKey(SDLK_v, false, true, false)) << c.name;
        EXPECT_EQ(c.read(*window), c.expected) << c.name;
    }
    // Without a focused field the window does not use Ctrl+V.
    window->focusedField = kFieldNone;
    EXPECT_FALSE(window->OnKey(SDLK_v, false, true, false));
}

// While the address field has focus it edits a text of its own, and the stored host and port
// change when Enter, Escape, Tab or a move to another field reads that text. Text that cannot be
// read leaves the old address in place and puts a notice on the Login tab.
TEST_F(LobbyWindowTest, TheLobbyFieldEditsItsOwnTextAndReadsItOnEnterOrLeaving)
{
    std::string clipboard;
    window->clipboardSource = [&clipboard] { return clipboard; };
    // One step of what the user does while the field has focus.
    struct Step {
        // The first three kinds edit the text and the other four make the window read it, so a row
        // ends with one of those four.
        enum Kind { Type, Backspace, Paste, Enter, Tab, Escape, ClickUser } kind;
        std::string text;
        // "lobby.example:8200" has 18 characters, so 30 Backspaces also press on in the empty
        // field, and 4 remove just the port digits and leave the colon.
        int repeat { 1 };
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // Compared before the last step because that step reads the field.
        std::string fieldBeforeLast; // the field's text before the last step
        std::string stored;          // host:port afterwards
        int32_t focus;               // focused field afterwards
        std::string notice;          // the Login tab's notice (a part of it), or ""
    };
    // The port is picked at run time, so the typed text and the expected address are built from
    // the same number.
    const std::string unused = std::to_string(ombrixtest::ScriptedLobbyServer::UnusedPort());
    // After a bad address, Enter keeps the focus in the field but Tab still moves on. A host
    // without a colon takes the stored port 8200, while a colon with nothing after it is an error.
    // The pasted line break shows as a trailing blank in the field and is gone from the stored
    // address.
    const Case cases[] = {
        { "Backspace empties the field and never adds a colon",
            { { Step::Backspace, "", 30 }, { Step::Tab } }, "", "lobby.example:8200", kFieldServerHost,
            "server address not changed: enter the lobby server as host:port" },
        { "typed after emptying, read on Enter",
            { { Step::Backspace, "", 30 }, { Step::Type, "127.0.0.1:" + unused }, { Step::Enter } },
            "127.0.0.1:" + unused, "127.0.0.1:" + unused, kFieldNone, "" },
        { "typed at the end is kept as typed until read",
            { { Step::Backspace, "", 4 }, { Step::Type, "9000" }, { Step::Escape } }, "lobby.example:9000",
            "lobby.example:9000", kFieldNone, "" },
        { "pasted into an emptied field",
            { { Step::Backspace, "", 30 }, { Step::Paste, "other.example:9000\n" }, { Step::ClickUser } },
            "other.example:9000 ", "other.example:9000", kFieldUserName, "" },
        { "a host alone keeps the port", { { Step::Backspace, "", 30 }, { Step::Type, "solo.example" }, { Step::Tab } },
            "solo.example", "solo.example:8200", kFieldServerHost, "" },
        { "a bad port keeps the stored address and the field open",
            { { Step::Backspace, "", 4 }, { Step::Type, "99999" }, { Step::Enter } }, "lobby.example:99999",
            "lobby.example:8200", kFieldServerAddress, "the port \"99999\" is not a number from 1 to 65535" },
        { "a colon without a port", { { Step::Backspace, "", 4 }, { Step::Tab } }, "lobby.example:",
            "lobby.example:8200", kFieldServerHost, "the port after \":\" is missing" },
        { "letters for a port", { { Step::Type, "x" }, { Step::Tab } }, "lobby.example:8200x", "lobby.example:8200",
            kFieldServerHost, "is not a number from 1 to 65535" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewWindow();
        // The clipboard source belongs to the window, so it must be set again after NewWindow().
        window->clipboardSource = [&clipboard] { return clipboard; };
        // Settings and lobby each hold a copy of the address; both start equal, and both are
        // compared at the end.
        window->settings.server_host = window->lobby.serverHost = "lobby.example";
        window->settings.server_port = window->lobby.serverPort = 8200;
        // Typed characters reach the field through the view.
        VarnelLobbyView typing(window);
        // Taking the focus fills the field with the stored address as host:port, the text the
        // steps then edit.
        window->SetFocusedField(kFieldServerAddress);
        EXPECT_EQ(window->ServerAddressFieldText(), "lobby.example:8200");
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            if (i + 1 == c.steps.size()) {
                EXPECT_EQ(window->ServerAddressFieldText(), c.fieldBeforeLast);
            }
            for (int n = 0; n < step.repeat; ++n) {
                switch (step.kind) {
                case Step::Type:
                    for (char ch : step.text)
                        EXPECT_TRUE(typing.OnChar(ch));
                    break;
                case Step::Backspace:
                    EXPECT_TRUE(window->OnKey(SDLK_BACKSPACE, false, false, false));
                    break;
                case Step::Paste:
                    clipboard = step.text;
                    EXPECT_TRUE(window->OnKey(SDLK_v, false, true, false));
                    break;
                case Step::Enter:
                    EXPECT_TRUE(window->OnKey(SDLK_RETURN, false, false, false));
                    break;
                case Step::Tab:
                    EXPECT_TRUE(window->OnKey(SDLK_TAB, false, false, false));
                    break;
                case Step::Escape:
                    EXPECT_TRUE(window->OnKey(SDLK_ESCAPE, false, false, false));
                    break;
                case Step::ClickUser:
                    // The click is reduced to its effect, a change of focus, which must read the
                    // field just as Tab does.
                    window->SetFocusedField(kFieldUserName);
                    break;
                }
            }
            // The stored address never changes while the field is edited.
            if (i + 1 < c.steps.size()) {
                // Left out after the last step, since that is the one allowed to change the
                // address.
                EXPECT_EQ(window->ServerAddressText(), "lobby.example:8200");
            }
        }
        EXPECT_EQ(window->ServerAddressText(), c.stored);
        EXPECT_EQ(window->lobby.serverHost + ":" + std::to_string(window->lobby.serverPort), c.stored);
        EXPECT_EQ(window->focusedField, c.focus);
        // No notice means exactly empty; otherwise a part of the text is enough, and the full
        // notice is printed on failure.
        if (c.notice.empty())
            EXPECT_EQ(window->loginNotice, "");
        else
            EXPECT_NE(window->loginNotice.find(c.notice), std::string::npos) << window->loginNotice;
    }
}

TEST_F(LobbyWindowTest, ModalKeysCloseWithoutRunningTheCleanup)
{
    // This file in the pool folder is the witness: it must still be there after the key press.
    ombrixtest::WriteFile(HomeFolder() / ".varnel" / "pool" / "keep", "x");
    window->modal.modalOpen = true;
    window->modal.modalConfirm = true;
    window->modal.modalCleanupPending = true;
    // Return closes the box and also drops the pending cleanup, so no later step can find it still
    // waiting.
    EXPECT_TRUE(window->OnKey(SDLK_RETURN, false, false, false));
    EXPECT_FALSE(window->modal.modalOpen);
    EXPECT_FALSE(window->modal.modalCleanupPending);
    EXPECT_TRUE(std::filesystem::exists(HomeFolder() / ".varnel" / "pool" / "keep"));
    // Every key is used while a box is open.
    window->modal.modalOpen = true;
    EXPECT_TRUE(window->OnKey(SDLK_x, false, false, false));
    // Unlike Return, an ordinary key is swallowed without closing the box.
    EXPECT_TRUE(window->modal.modalOpen);
}

TEST_F(LobbyWindowTest, ChatHistoryBrowsesAndRestoresTheInput)
{
    LogIn();
    window->activeTab = kTabChat;
    // "two" is sent twice in a row but must be stored once.
    for (const char* text : { "one", "two", "two" }) {
        window->chat.chatInput = text;
        window->SendChatInput();
    }
    EXPECT_EQ(window->chat.chatHistory, (std::vector<std::string> { "one", "two" }));
    window->focusedField = kFieldChatInput;
    window->chat.chatInput = "draft";
    // Down does nothing while the history is not being browsed, so the draft stays.
    window->OnKey(SDLK_DOWN, false, false, false);
    EXPECT_EQ(window->chat.chatInput, "draft");
    // The first Up puts the draft aside and shows the newest entry.
    window->OnKey(SDLK_UP, false, false, false);
    EXPECT_EQ(window->chat.chatInput, "two");
    window->OnKey(SDLK_UP, false, false, false);
    // With two entries this third Up is already past the oldest, so the input stays at "one", with
    // the caret at its end, 3.
    window->OnKey(SDLK_UP, false, false, false);
    EXPECT_EQ(window->chat.chatInput, "one");
    EXPECT_EQ(window->chat.chatCaret, 3);
    window->OnKey(SDLK_DOWN, false, false, false);
    // The first Down returns to "two" and this one steps past the newest entry, which brings the
    // draft back and resets the index to -1, meaning not browsing.
    window->OnKey(SDLK_DOWN, false, false, false);
    EXPECT_EQ(window->chat.chatInput, "draft");
    EXPECT_EQ(window->chat.chatHistoryIndex, -1);
}
