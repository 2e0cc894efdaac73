// Battle chat and the host: only the founder's phrases count, the start
// request and its confirmation or refusal, votes with their hold-off, rings,
// private messages and their one sound device.
#include "lobbyview/LobbyWindowFixture.h"

#include <SDL.h>

#include <functional>

using namespace varnellobby;
using ombrixtest::LobbyWindowTest;

namespace {

// Builds a battle chat line that is not marked as a system line, for handing straight to
// ReactToBattleChat without a server line.
ChatMessage RoomLine(const std::string& user, const std::string& text)
{
    ChatMessage message;
    message.channel = "battle";
    message.user = user;
    message.text = text;
    return message;
}

} // namespace

// Each phrase is tried with three other senders and then with the founder, alice. The last step is
// needed: without it a phrase that is no longer recognised at all would pass every refusal.
TEST_F(LobbyWindowTest, OnlyTheFoundersPhrasesAreActedOn)
{
    // acted looks for the trace that the phrase leaves in the window's state when it is obeyed.
    struct Case {
        const char* text;
        std::function<bool(VarnelLobbyWindow&)> acted;
    };
    const Case cases[] = {
        { "Game is starting now",
            [](VarnelLobbyWindow& w) {
                for (const ChatMessage& line : w.lobby.lobbyLog) {
                    if (line.text.find("auto-launch trigger") != std::string::npos)
                        return true;
                }
                return false;
            } },
        { "Autobalance is ON", [](VarnelLobbyWindow& w) { return w.room.autobalance; } },
        { "Vote in progress, you can vote with !vote y", [](VarnelLobbyWindow& w) { return w.vote.votePromptOpen; } },
        { "!split c 30", [](VarnelLobbyWindow& w) { return w.room.startRects.size() == 4; } },
        { "* startmetal 750", [](VarnelLobbyWindow& w) {
             return w.lobby.battles[0].scriptTags.count("game/modoptions/startmetal") == 1; } },
    };
    for (const Case& c : cases) {
        // Two of the names differ from the founder's only by a capital letter or a trailing blank,
        // so the comparison has to be exact and not by normalised name.
        for (const char* sender : { "mallory", "Alice", "alice " }) {
            // A new window for every sender, because state left by an earlier phrase would look as
            // if this one had been acted on.
            NewWindow();
            LogIn();
            AddBattle();
            EnterRoom();
            // The start phrase leaves its log line only with automatic launching on. It is on for
            // the refused senders too, so that they are not refused merely because of the setting.
            window->launch.autoLaunchOnStart = true;
            window->ReactToBattleChat(RoomLine(sender, c.text));
            EXPECT_FALSE(c.acted(*window)) << c.text << " from " << sender;
        }
        NewWindow();
        LogIn();
        AddBattle();
        EnterRoom();
        window->launch.autoLaunchOnStart = true;
        window->ReactToBattleChat(RoomLine("alice", c.text));
        EXPECT_TRUE(c.acted(*window)) << c.text << " from the founder";
    }
}

// Sending !start only arms launchOnStart. The host's next answer disarms it either way: a refusal
// logs the reason, a confirmation goes on to the launch. The request is therefore sent anew before
// the second answer.
TEST_F(LobbyWindowTest, AStartRequestWaitsForTheHostsAnswer)
{
    LogIn();
    AddBattle();
    EnterRoom();
    window->activeTab = kTabRoom;
    window->chat.chatInput = "!start";
    window->SendChatInput();
    EXPECT_TRUE(window->launch.launchOnStart);
    EXPECT_TRUE(Logged("start command sent; waiting for KOVAS start confirmation before launching"));

    window->ReactToBattleChat(RoomLine("alice", "Cannot start, not enough players"));
    EXPECT_TRUE(Logged("KOVAS did not start the game: Cannot start, not enough players"));
    EXPECT_FALSE(window->launch.launchOnStart);

    window->chat.chatInput = "!start";
    window->SendChatInput();
    window->ReactToBattleChat(RoomLine("alice", "Game is starting now"));
    EXPECT_TRUE(Logged("KOVAS start confirmed: Game is starting now"));
    EXPECT_FALSE(window->launch.launchOnStart);
    // Without an engine the launch itself stops with its own line.
    EXPECT_TRUE(Logged("no matching engine executable configured/found"));
}

TEST_F(LobbyWindowTest, VotePromptsHoldOffAfterVoting)
{
    LogIn();
    AddBattle();
    EnterRoom();
    const ChatMessage prompt = RoomLine("alice", "Vote in progress, you can vote with !vote y");
    window->ReactToBattleChat(prompt);
    EXPECT_TRUE(window->vote.votePromptOpen);
    // The prompt stays open for 120 seconds by the window's own clock, which the test moves by
    // hand.
    EXPECT_DOUBLE_EQ(window->vote.votePromptExpiry, window->Now() + 120.0);
    window->Vote(true);
    EXPECT_EQ(Sent(), (std::vector<std::string> { "SAYBATTLE !vote y" }));
    // The hold-off that began with the vote is still running at this point, so the repeated prompt
    // stays closed. The result of the vote then sets it back to 0, and the same prompt opens at
    // once.
    Clock() += 5000;
    window->ReactToBattleChat(prompt);
    EXPECT_FALSE(window->vote.votePromptOpen);
    window->ReactToBattleChat(RoomLine("alice", "Vote passed."));
    EXPECT_EQ(window->vote.voteHoldOffUntil, 0.0);
    window->ReactToBattleChat(prompt);
    EXPECT_TRUE(window->vote.votePromptOpen);
}

TEST_F(LobbyWindowTest, RingsAreThrottledAndPrivateMessagesShareOneDevice)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    LogIn();
    ChatMessage ring = RoomLine("bob", "hey carol ring from bob");
    // The second call comes at the same moment and is swallowed; the one 2500 later on the clock
    // counts again, which makes two.
    window->DetectRing(ring);
    window->DetectRing(ring);
    Clock() += 2500;
    window->DetectRing(ring);
    int rings = 0;
    for (const ChatMessage& line : window->lobby.lobbyLog)
        rings += line.text.rfind("ring notification from bob: ", 0) == 0;
    EXPECT_EQ(rings, 2);

    // Incoming messages for a conversation that is not shown blink and sound.
    for (int i = 0; i < 20; ++i) {
        ChatMessage message;
        message.channel = "pm:dave";
        message.user = "dave";
        message.text = "message " + std::to_string(i);
        window->AddPrivateMessage(message, true);
    }
    EXPECT_GT(window->privateMessageFlashUntil, window->Now());
    // The message must not pull the user away from the tab that is shown. One opening for twenty
    // messages means that the device is kept and used again.
    EXPECT_EQ(window->activeTab, kTabLogin);
    EXPECT_EQ(window->privateMessageSound.OpenCount(), 1);
    EXPECT_TRUE(window->privateMessageSound.IsOpen());
    // Closes the device while SDL's audio is still up; the subsystem may only be shut down after
    // that.
    window->Deinit();
    EXPECT_FALSE(window->privateMessageSound.IsOpen());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST_F(LobbyWindowTest, AnOpenConversationShowsTheMessageWithoutSound)
{
    // The conversation counts as shown because the chat tab is active and its channel is the
    // current one. The call is otherwise like the one in the test before, so only this makes the
    // difference.
    window->activeTab = kTabChat;
    window->lobby.currentChannel = "pm:dave";
    ChatMessage message;
    message.channel = "pm:dave";
    message.user = "dave";
    message.text = "hi";
    window->AddPrivateMessage(message, true);
    EXPECT_EQ(window->chatLines.size(), 1u);
    EXPECT_EQ(window->privateMessageFlashUntil, 0.0);
    EXPECT_EQ(window->privateMessageSound.OpenCount(), 0);
}
