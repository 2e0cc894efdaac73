// Typed characters into the lobby window's text fields through the view: each
// field's buffer, limit and mirror, the port's digit rules, the chat input's
// caret, and the bytes and states that are refused.
#include "lobbyview/VarnelLobbyView.h"
#include "lobbyview/VarnelLobbyWindow.h"
#include "support/LobbyWindowHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using Window = VarnelLobbyWindow;

// The harness owns the window, and both the raw pointer and the view only refer to it. The view is
// declared last, so it is destroyed first and never outlives the window it was built on.
class ViewInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp also runs again in the middle of a test, when a view already exists. Replacing the
        // harness destroys the old window, so the view that points to it has to go first.
        view.reset();
        harness = std::make_unique<ombrixtest::LobbyWindowHarness>();
        window = &harness->window;
        view = std::make_unique<VarnelLobbyView>(window);
    }
    // Types each byte and returns how many were reported as handled.
    int Type(const std::string& text)
    {
        // The count is of bytes, not characters, and the loop carries on after a byte that was not
        // handled.
        int handled = 0;
        for (char c : text)
            handled += view->OnChar(c) ? 1 : 0;
        return handled;
    }

    std::unique_ptr<ombrixtest::LobbyWindowHarness> harness;
    Window* window { nullptr };
    std::unique_ptr<VarnelLobbyView> view;
};

struct TextField {
    int32_t field;
    size_t limit;
    // An accessor rather than a stored reference, because the window is rebuilt for each row and a
    // reference would dangle.
    std::function<std::string&(Window&)> buffer;
    // The model copy that follows the buffer, when the field has one.
    std::function<std::string(const Window&)> mirror;
};

std::vector<TextField> TextFields()
{
    // The buffer lambdas spell out their reference return type; without it they would return a
    // copy and the tests could not write into the window. A nullptr mirror makes an empty
    // std::function, which the test checks before calling it.
    return {
        { kFieldServerHost, 128, [](Window& w) -> std::string& { return w.settings.server_host; },
            [](const Window& w) { return w.lobby.serverHost; } },
        { kFieldUserName, 64, [](Window& w) -> std::string& { return w.settings.username; },
            [](const Window& w) { return w.lobby.ownName; } },
        { kFieldPassword, 256, [](Window& w) -> std::string& { return w.settings.password; }, nullptr },
        { kFieldEmail, 160, [](Window& w) -> std::string& { return w.settings.registration_email; }, nullptr },
        { kFieldVerificationCode, 64, [](Window& w) -> std::string& { return w.agreementCode; }, nullptr },
        { kFieldTabLabels, 320, [](Window& w) -> std::string& { return w.topButtonsText; }, nullptr },
        { kFieldChatInput, 480, [](Window& w) -> std::string& { return w.chat.chatInput; }, nullptr },
        { kFieldMapSearch, 128, [](Window& w) -> std::string& { return w.sync.mapSearch; }, nullptr },
    };
}

TEST_F(ViewInput, EachTextFieldAppendsUpToItsLimitAndKeepsItsMirror)
{
    for (const TextField& f : TextFields()) {
        SCOPED_TRACE(f.field);
        SetUp();
        window->focusedField = f.field;
        f.buffer(*window) = "ab";
        // The chat input inserts at its caret, so the caret must stand at the end of "ab" for the
        // typed bytes to land there.
        window->chat.chatCaret = 2;
        EXPECT_EQ(Type("c\xC3\xA9"), 3); // UTF-8 arrives byte by byte
        EXPECT_EQ(f.buffer(*window), "abc\xC3\xA9");
        if (f.mirror) {
            EXPECT_EQ(f.mirror(*window), "abc\xC3\xA9");
        }

        // One short of the limit: the next byte is taken, the one after is
        // dropped and still reported as handled.
        f.buffer(*window) = std::string(f.limit - 1, 'x');
        window->chat.chatCaret = static_cast<int32_t>(f.limit - 1);
        // With a limit of 128, 127 bytes are present: 'y' makes 128 and 'z' finds no room.
        EXPECT_EQ(Type("yz"), 2);
        EXPECT_EQ(f.buffer(*window), std::string(f.limit - 1, 'x') + "y");
        if (f.mirror) {
            // The buffer was filled directly, so the mirror still held the earlier text. It can
            // match only if typing copies the whole buffer, not just the new byte.
            EXPECT_EQ(f.mirror(*window), f.buffer(*window));
        }
    }
}

TEST_F(ViewInput, TheUserNameFieldRefusesABlankWithAMessage)
{
    window->focusedField = kFieldUserName;
    window->settings.username = "ca";
    // Five bytes: a blank, DEL, then "rol". The first two are refused but still count as handled,
    // and each logs its own message.
    EXPECT_EQ(Type(" \x7frol"), 5);
    EXPECT_EQ(window->settings.username, "carol");
    EXPECT_EQ(window->lobby.ownName, "carol");
    EXPECT_EQ(harness->CountLogged("user name refused: it cannot hold a blank or a control character"), 2);
}

TEST_F(ViewInput, PortFieldTakesDigitsWithinFiveAndTheRange)
{
    struct Case {
        int32_t start;
        std::string typed;
        int32_t expected;
    };
    // A digit is appended as value * 10 + digit: 12 and '3' give 123, while 6553 and '9' would
    // give 65539 and is held at 65535. The ':' matters because it directly follows '9' in ASCII.
    const Case cases[] {
        { 0, "8200", 8200 },
        { 6553, "9", 65535 },
        { 65535, "1", 65535 },
        { 8200, "x-:", 8200 },
        { 0, "0", 0 },
        { 12, "a3", 123 },
    };
    window->focusedField = kFieldServerPort;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " + " + c.typed);
        window->settings.server_port = c.start;
        // Both copies start equal, so the rows whose input changes nothing can still expect the
        // same value in each.
        window->lobby.serverPort = c.start;
        EXPECT_EQ(Type(c.typed), static_cast<int>(c.typed.size()));
        EXPECT_EQ(window->settings.server_port, c.expected);
        EXPECT_EQ(window->lobby.serverPort, c.expected);
    }
}

TEST_F(ViewInput, ChatInputInsertsAtTheCaretAndLeavesHistoryBrowsing)
{
    window->focusedField = kFieldChatInput;
    window->chat.chatInput = "helo";
    window->chat.chatCaret = 3;
    // An index and a stash as if an older line were being browsed; typing must reset both.
    window->chat.chatHistoryIndex = 2;
    window->chat.chatStash = "draft";
    EXPECT_TRUE(view->OnChar('l'));
    EXPECT_EQ(window->chat.chatInput, "hello");
    EXPECT_EQ(window->chat.chatCaret, 4);
    EXPECT_EQ(window->chat.chatHistoryIndex, -1);
    EXPECT_TRUE(window->chat.chatStash.empty());

    // A caret beyond the end is pulled back before inserting.
    window->chat.chatCaret = 99;
    // The caret goes from 99 to 5, the length of "hello", and the insertion moves it to 6.
    EXPECT_TRUE(view->OnChar('!'));
    EXPECT_EQ(window->chat.chatInput, "hello!");
    EXPECT_EQ(window->chat.chatCaret, 6);
}

TEST_F(ViewInput, ControlBytesNoFocusAndNoOwnerAreNotHandled)
{
    // The loop relies on the field constants being consecutive between these two.
    for (int32_t field = kFieldServerAddress; field <= kFieldMapSearch; ++field) {
        SCOPED_TRACE(field);
        window->focusedField = field;
        // '\x1f' is the last control byte before the blank. The bytes are listed singly because a
        // string literal passed to Type would end at '\0'.
        for (char c : { '\n', '\t', '\x1f', '\0' })
            EXPECT_FALSE(view->OnChar(c));
    }
    EXPECT_EQ(window->chat.chatInput, "");
    EXPECT_EQ(window->sync.mapSearch, "");

    for (int32_t field : { 0, 11, -1 }) {
        window->focusedField = field;
        // 'a' is an ordinary character, so only the focus value can be the reason for the refusal.
        EXPECT_FALSE(view->OnChar('a')) << field;
    }

    VarnelLobbyView orphan(nullptr);
    EXPECT_FALSE(orphan.OnChar('a'));
}

} // namespace
