// The server message dispatcher: line scripts fed to HandleServerMessage, with
// the lobby state and the lines queued for the server checked afterwards.
#include "core/Core.h"
#include "desktop/Tavrin.h"
#include "lobby/LobbyDigest.h"
#include "support/LobbyWindowHarness.h"

#include <gtest/gtest.h>

#include <regex>
#include <unordered_set>

using ombrixtest::LobbyWindowHarness;
using varnellobby::PasswordDigest;

namespace {

// The whole login line for the harness's user "me" with the password "secret", tabs included, so a
// change to any field of the line fails the tests that compare with it.
const std::string kLogin = "LOGIN me " + PasswordDigest("secret") + " 0 * Ombrix 0.1\t0\tu sp";

// Finds a room row by its exact spelling, or gives null. The pointer goes into the window's own
// list, so it must be looked up again after a Feed that can change the room.
const varnellobby::RoomUser* RoomRow(const VarnelLobbyWindow& window, const std::string& name)
{
    for (const auto& row : window.lobby.roomUsers) {
        if (row.name == name)
            return &row;
    }
    return nullptr;
}

// An opened battle for at most 8 players. The title carries the id, so battle 2 is "Title 2", and
// the tabs keep names with blanks in one field.
std::string Opened(int id, const std::string& founder, const std::string& game = "Quandor 1.2")
{
    return "BATTLEOPENED " + std::to_string(id) + " 0 0 " + founder + " 10.0.0.5 8452 8 0 0 4242 torvik\t105.0\tRed Canyon\tTitle "
        + std::to_string(id) + "\t" + game;
}

using ombrixtest::ShellCore;

} // namespace

// Only one request goes out per greeting, even when several are pending. In the first row all
// three are set and just REGISTER is sent, so the login has to stay pending; in the third row the
// login itself is sent and its flag is cleared.
TEST(LobbyDispatcher, GreetingSendsThePendingRequestFirstRegistrationThenConfirmationThenLogin)
{
    struct Case {
        bool registration;
        bool confirmation;
        bool login;
        std::string sent; // empty: nothing
    };
    const Case cases[] {
        { true, true, true, "REGISTER me " + PasswordDigest("secret") + " me@example.invalid" },
        { false, true, true, "CONFIRMAGREEMENT 123456" },
        { false, false, true, kLogin },
        { false, false, false, "" },
    };
    for (const Case& c : cases) {
        LobbyWindowHarness h;
        h.window.lobby.connected = true;
        h.window.settings.registration_email = "me@example.invalid";
        h.window.agreementCode = "123456";
        h.window.registrationPending = c.registration;
        h.window.confirmationPending = c.confirmation;
        h.window.loginPending = c.login;
        h.Feed({ "TASSERVER 0.38 * 8201 0" });
        EXPECT_TRUE(h.window.handshakeReceived);
        const std::vector<std::string> sent = h.TakeSent();
        // With nothing pending the greeting is still noted as received, but no line may be queued.
        if (c.sent.empty()) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u) << c.sent;
            EXPECT_EQ(sent[0], c.sent);
        }
        // A login is only given up when it is the request that went out.
        EXPECT_EQ(h.window.loginPending, c.login && (c.registration || c.confirmation));
    }
}

TEST(LobbyDispatcher, AcceptedStartsTheSessionAndForgetsTheEarlierConnectionsPeople)
{
    LobbyWindowHarness h;
    h.window.lobby.connected = true;
    h.window.handshakeReceived = true;
    // Left over from an earlier connection.
    h.Feed({ "ADDUSER ghost XX", Opened(3, "ghost"), "JOINEDBATTLE 3 ghost", "CLIENTBATTLESTATUS ghost 1024 0" });
    // ADDUSER queues a GETUSERINFO for the new name. Taking it out here leaves only the answer to
    // ACCEPTED for the comparison below.
    h.TakeSent();

    h.Feed({ "ACCEPTED Me_Renamed" });
    EXPECT_TRUE(h.window.lobby.loggedIn);
    EXPECT_EQ(h.window.lobby.ownName, "Me_Renamed");
    EXPECT_EQ(h.window.settings.username, "Me_Renamed");
    // The order counts as well: the own status first, then the main channel, then the request for
    // the channel list.
    EXPECT_EQ(h.TakeSent(), (std::vector<std::string> { "MYSTATUS 0", "JOIN main", "CHANNELS" }));
    EXPECT_TRUE(h.window.lobby.battles.empty());
    EXPECT_TRUE(h.window.lobby.users.empty());
    EXPECT_TRUE(h.window.indexes.userBattle().empty());
    EXPECT_TRUE(h.window.indexes.roomUserStatus().empty());
    EXPECT_EQ(h.window.selectedBattleRow, -1);
    EXPECT_EQ(h.window.activeTab, kTabLogin);

    // The settings were saved with the accepted name.
    varnellobby::Settings stored;
    // A second Settings object reads back what was stored, which shows that the name was saved and
    // not merely changed in memory.
    stored.Load();
    EXPECT_EQ(stored.username, "Me_Renamed");

    // Without a name the setting stays the own name.
    LobbyWindowHarness bare;
    bare.Feed({ "ACCEPTED" });
    EXPECT_EQ(bare.window.lobby.ownName, "me");
}

// The stored script password is used again only if it belongs to the battle being rejoined and is
// not empty. In the second row it belongs to battle 11 while 12 is rejoined, and in the third it
// is empty, so both need a new one of eight hex digits.
TEST(LobbyDispatcher, AcceptedRejoinsTheRoomWithTheStoredOrAFreshScriptPassword)
{
    struct Case {
        int32_t storedBattle;
        std::string storedPassword;
        bool keepsStored;
    };
    const Case cases[] { { 12, "cafe0123", true }, { 11, "cafe0123", false }, { 12, "", false } };
    for (const Case& c : cases) {
        LobbyWindowHarness h;
        h.window.room.rejoinBattleId = 12;
        h.window.settings.last_battle_id = c.storedBattle;
        h.window.settings.last_script_password = c.storedPassword;
        h.window.settings.last_ready = true;
        h.Feed({ "ACCEPTED me" });
        const std::vector<std::string> sent = h.TakeSent();
        // The three lines of every accepted login come first, so the join request is the fourth,
        // at index 3.
        ASSERT_EQ(sent.size(), 4u);
        const std::string password = h.window.settings.last_script_password;
        if (c.keepsStored)
            EXPECT_EQ(password, "cafe0123");
        else
            EXPECT_TRUE(std::regex_match(password, std::regex("[0-9a-f]{8}"))) << password;
        // The battle id is stored along with the password, so that a later rejoin finds a pair
        // that fits.
        EXPECT_EQ(h.window.settings.last_battle_id, 12);
        EXPECT_EQ(sent[3], "JOINBATTLE 12 * " + password);
        EXPECT_TRUE(h.window.room.restoreBattleStatus);
        EXPECT_TRUE(h.window.room.localReady);
        EXPECT_EQ(h.window.activeTab, kTabRoom);
        EXPECT_EQ(h.window.focusedField, kFieldChatInput);
        // The id stays set because the join has only been requested. It is cleared once the server
        // confirms with JOINBATTLE.
        EXPECT_EQ(h.window.room.rejoinBattleId, 12);
    }
}

// Every kind of refusal is fed twice, with a reason and without one, since a bare line has to fall
// back to a fixed text. Both clear the pending request they answer.
TEST(LobbyDispatcher, DenialsAndRegistrationAnswersAreLoggedWithTheServersReason)
{
    ShellCore shell;
    LobbyWindowHarness h;
    h.window.lobby.connected = true;
    h.window.handshakeReceived = true;
    h.window.lobby.loggedIn = true;
    h.window.confirmationPending = true;
    h.Feed({ "DENIED Bad username/password", "DENIED" });
    EXPECT_FALSE(h.window.lobby.loggedIn);
    EXPECT_FALSE(h.window.confirmationPending);
    EXPECT_TRUE(h.Logged("login/confirmation denied: Bad username/password"));
    EXPECT_TRUE(h.Logged("login/confirmation denied: server denied request"));

    h.window.registrationPending = true;
    h.Feed({ "REGISTRATIONDENIED An email address is required to register", "REGISTRATIONDENIED" });
    EXPECT_FALSE(h.window.registrationPending);
    EXPECT_TRUE(h.Logged("registration denied: An email address is required to register"));
    EXPECT_TRUE(h.Logged("registration denied: server refused registration"));
    // Two refusals came in, but only the one about the missing e-mail address shows a toast; the
    // bare one is just logged.
    ASSERT_EQ(shell.core.shell->toasts.size(), 1u);
    EXPECT_EQ(shell.core.shell->toasts[0].kind, kNotifyFailure);
    EXPECT_EQ(shell.core.shell->toasts[0].title, "Email required");
    EXPECT_EQ(shell.core.shell->toasts[0].text, "This lobby server requires an email address to register.");

    // An accepted registration logs in on the live connection.
    h.window.registrationPending = true;
    h.Feed({ "REGISTRATIONACCEPTED" });
    EXPECT_FALSE(h.window.registrationPending);
    EXPECT_TRUE(h.Logged(
        "registration accepted: check your email for the verification code, then enter it and press Confirm Code"));
    // The greeting of this connection was received before, so the login does not wait for another
    // one.
    EXPECT_EQ(h.TakeSent(), std::vector<std::string> { kLogin });
}

// The notice is state of its own beside the log: a refusal or a request for the code sets it, an
// accepted login leaves it empty, and Login() clears it. The wording for an agreement depends on
// whether REGISTRATIONACCEPTED came before it.
TEST(LobbyDispatcher, TheLoginTabShowsTheLastRefusalUntilTheNextAttempt)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string notice;
    };
    const Case cases[] = {
        { "a refused login", { "DENIED Bad username/password" }, "login denied: Bad username/password" },
        { "a refused registration", { "REGISTRATIONDENIED Username already exists" },
            "registration denied: Username already exists" },
        { "an accepted registration asks for the code",
            { "REGISTRATIONACCEPTED", "AGREEMENT terms", "AGREEMENTEND" },
            "registration accepted: enter the code from the e-mail, then Confirm Code" },
        { "an agreement on its own asks for the code", { "AGREEMENT terms", "AGREEMENTEND" },
            "the server asks for the code from the e-mail: enter it, then Confirm Code" },
        { "an accepted login says nothing", { "ACCEPTED me" }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LobbyWindowHarness h;
        h.window.lobby.connected = true;
        h.window.client.connected = true;
        h.window.handshakeReceived = true;
        for (const std::string& line : c.lines)
            h.Feed({ line });
        EXPECT_EQ(h.window.loginNotice, c.notice);
        // The next attempt starts without it; the log keeps every line.
        h.window.lobby.loggedIn = false;
        h.window.Login();
        EXPECT_EQ(h.window.loginNotice, "");
    }
}

TEST(LobbyDispatcher, UsersAreAskedOnceAndTheirStatusAndRankFollowTheServer)
{
    LobbyWindowHarness h;
    // Four lines give three users. The second line renames Alice to alice but has no extra text,
    // so the earlier "DE 0 1" stays. The name "..." is listed like the others although it
    // normalises to nothing.
    h.Feed({ "ADDUSER Alice DE 0 1", "ADDUSER alice", "ADDUSER Bob", "ADDUSER ..." });
    // Names that normalise alike are one user; the empty normalised name is never asked.
    EXPECT_EQ(h.TakeSent(), (std::vector<std::string> { "GETUSERINFO Alice", "GETUSERINFO Bob" }));
    ASSERT_EQ(h.window.lobby.users.size(), 3u);
    EXPECT_EQ(h.window.lobby.users[0].name, "alice");
    EXPECT_EQ(h.window.lobby.users[0].extra, "DE 0 1");
    // -1 stands for a rank that is not known yet. A status or USERINFO line replaces it.
    EXPECT_EQ(h.window.lobby.users[0].rank, -1);

    // in game (bit 0), away (bit 1), rank 5 (bits 2-4)
    h.Feed({ "CLIENTSTATUS alice 23", "CLIENTSTATUS Bob x" });
    // 23 is 10111 in binary: bit 0 and bit 1 are set, and bits 2-4 hold 101, which is 5. The "x"
    // sent for Bob does not convert and acts like status 0, which turns his unknown rank into 0.
    const varnellobby::LobbyUser& alice = h.window.lobby.users[0];
    EXPECT_TRUE(alice.inGame);
    EXPECT_TRUE(alice.away);
    EXPECT_EQ(alice.rank, 5);
    EXPECT_EQ(alice.extra, "DE 0 1");
    EXPECT_FALSE(h.window.lobby.users[1].inGame);
    EXPECT_EQ(h.window.lobby.users[1].rank, 0);

    // USERINFO changes only the rank; short or rankless lines change nothing.
    h.Feed({ "USERINFO ALICE 0 0 7", "USERINFO alice 0 0", "USERINFO alice 0 0 -1" });
    // The first line is found by its normalised name and also brings its spelling along. The two
    // after it, one without a rank and one with a negative rank, do not even change the name back
    // to "alice".
    EXPECT_EQ(h.window.lobby.users[0].name, "ALICE");
    EXPECT_TRUE(h.window.lobby.users[0].inGame);
    EXPECT_TRUE(h.window.lobby.users[0].away);
    EXPECT_EQ(h.window.lobby.users[0].rank, 7);

    // Removal goes by the exact spelling, so "alice" does not remove the user now called ALICE.
    // Bob goes, and the last user takes his row.
    h.Feed({ "REMOVEUSER alice", "REMOVEUSER Bob" });
    ASSERT_EQ(h.window.lobby.users.size(), 2u);
    EXPECT_EQ(h.window.lobby.users[0].name, "ALICE");
    EXPECT_EQ(h.window.lobby.users[1].name, "...");

    // A new connection asks again.
    h.window.client.PushEvent(varnellobby::LobbyEventConnected, "127.0.0.1:8200");
    h.window.client.connected = true;
    h.window.PumpFrame();
    h.Feed({ "ADDUSER Bob" });
    // Bob was asked for on the earlier connection already, so the record of who has been asked
    // must be emptied when a new connection begins.
    EXPECT_EQ(h.TakeSent(), std::vector<std::string> { "GETUSERINFO Bob" });
}

TEST(LobbyDispatcher, ServerWithoutRanksShowsRankZero)
{
    LobbyWindowHarness h;
    // Setting the room directly is enough for the JOINEDBATTLE line to put carol into it.
    h.window.room.roomBattleId = 5;
    h.Feed({ "ADDUSER carol", "JOINEDBATTLE 5 carol", "CLIENTBATTLESTATUS carol 1024 0",
        "FAILED GETUSERINFO command unsupported by Strandel", "ADDUSER dave" });
    // The refusal works both ways: carol's unknown rank becomes 0 in the user list, in the room
    // row and in the status index, and dave, who is announced only afterwards, starts at 0.
    EXPECT_TRUE(h.window.noRanks);
    EXPECT_EQ(h.window.lobby.users[0].rank, 0);
    EXPECT_EQ(h.window.lobby.users[1].rank, 0);
    EXPECT_EQ(RoomRow(h.window, "carol")->rank, 0);
    EXPECT_EQ(h.window.indexes.roomUserStatus().at("carol").rank, 0);
    EXPECT_TRUE(h.Logged("Strandel does not expose user ranks; showing its default rank 0"));
    h.Feed({ "FAILED something else" });
    // A FAILED line about something else must not bring the message about ranks again.
    EXPECT_EQ(h.CountLogged("Strandel does not expose user ranks; showing its default rank 0"), 1);
}

TEST(LobbyDispatcher, ChannelsAndChatLines)
{
    LobbyWindowHarness h;
    // With no current channel, the JOIN line has to choose one.
    h.window.lobby.currentChannel.clear();
    h.Feed({ "JOIN main", "CHANNELS main dev help", "CLIENTS dev ann bob ann carol", "JOINED dev dave", "LEFT dev bob",
        "LEFT nosuch bob", "SAID dev ann  two  blanks", "SAIDEX dev ann waves", "SAID __battle__7 bob gl hf",
        "SAIDBATTLE carol ready?", "SAIDBATTLEEX carol shrugs" });
    EXPECT_EQ(h.window.lobby.currentChannel, "main");
    std::vector<std::string> names;
    for (const auto& channel : h.window.lobby.channels)
        names.push_back(channel.name);
    // Channels stand in the order in which they were first named, and talk in an unlisted channel
    // creates it. Leaving an unknown channel does not, so "nosuch" is missing.
    EXPECT_EQ(names, (std::vector<std::string> { "main", "dev", "help", "__battle__7", "battle" }));
    // A user who leaves gives the place to the channel's last user.
    EXPECT_EQ(h.window.lobby.channels[1].users, (std::vector<std::string> { "ann", "dave", "carol" }));

    ASSERT_EQ(h.window.chatLines.size(), 5u);
    // Exactly one blank after the sender's name is a separator. The second one belongs to the
    // text, as do the two between the words.
    EXPECT_EQ(h.window.chatLines[0].text, " two  blanks");
    EXPECT_EQ(h.window.chatLines[1].text, "* waves");
    EXPECT_EQ(h.window.chatLines[3].channel, "battle");
    EXPECT_EQ(h.window.chatLines[4].text, "* shrugs");
    // A battle channel's line also reaches the room chat, once.
    const auto& room = h.window.lobby.channels[4];
    // The room holds the line from __battle__7 and the two SAIDBATTLE lines. The first of them is
    // in the room's messages as well as in its own channel, but only once in chatLines, which is
    // why there are five and not six.
    ASSERT_EQ(room.messages.size(), 3u);
    EXPECT_EQ(room.messages[0].text, "gl hf");
    EXPECT_EQ(room.messages[0].user, "bob");
}

TEST(LobbyDispatcher, RingIsThrottledAndIgnoresTheOwnName)
{
    ShellCore shell;
    LobbyWindowHarness h;
    // bob and carol ring at the same moment and both count, so the throttle works per sender.
    // Carol's second ring, 2000 ms later, is still held back, and that leaves two toasts.
    h.Feed({ "RING me", "RING bob", "RING carol" });
    h.nowMs += 2000;
    h.Feed({ "RING carol" });
    EXPECT_EQ(h.CountLogged("ring notification from bob"), 1);
    EXPECT_EQ(h.CountLogged("ring notification from carol"), 1);
    ASSERT_EQ(shell.core.shell->toasts.size(), 2u);
    EXPECT_EQ(shell.core.shell->toasts[0].title, "Ring");
    EXPECT_EQ(shell.core.shell->toasts[0].text, "bob rang you");
}

TEST(LobbyDispatcher, BattleListFollowsOpenUpdateAndClose)
{
    LobbyWindowHarness h;
    // The three updates for battle 2 build on each other. The second cannot convert "x" and so
    // keeps the 3 spectators of the first, but it does take over the lock, the hash and the map.
    // The third has no map and is dropped whole, so the hash stays 778.
    h.Feed({ Opened(1, "alice"), Opened(2, "bob"), "UPDATEBATTLEINFO 2 3 1 777 Dry   Lake  v2",
        "UPDATEBATTLEINFO 2 x 0 778 Dry", "UPDATEBATTLEINFO 2 1 0 779" });
    ASSERT_EQ(h.window.lobby.battles.size(), 2u);
    const varnellobby::BattleInfo& bob = h.window.lobby.battles[1];
    EXPECT_EQ(bob.founder, "bob");
    EXPECT_EQ(bob.hostIp, "10.0.0.5");
    EXPECT_EQ(bob.game, "Quandor 1.2");
    // The spectator count stays when it does not convert; a short line is ignored.
    EXPECT_EQ(bob.spectatorCount, 3);
    EXPECT_FALSE(bob.locked);
    EXPECT_EQ(bob.mapHash, "778");
    EXPECT_EQ(bob.map, "Dry");
    // Evaluated against the (empty) local content.
    EXPECT_EQ(bob.syncState, varnellobby::ContentStatusPartial);
    // The first battle of an empty list is selected without the user doing anything.
    EXPECT_EQ(h.window.selectedBattleRow, 0);

    // The drawn list is renewed once per frame.
    EXPECT_TRUE(h.window.shownBattles.empty());
    h.window.PumpFrame();
    ASSERT_EQ(h.window.shownBattles.size(), 2u);

    // The same id again moves the battle to the end.
    h.Feed({ Opened(1, "alice") });
    EXPECT_EQ(h.window.lobby.battles[0].id, 2);
    EXPECT_EQ(h.window.lobby.battles[1].id, 1);

    // Both commands remove a battle, and an unknown id is ignored. With the last battle gone the
    // selection must return to -1, as no row is left to point to.
    h.Feed({ "BATTLECLOSED 2", "REMOVEOPENBATTLE 9", "REMOVEOPENBATTLE 1" });
    EXPECT_TRUE(h.window.lobby.battles.empty());
    EXPECT_EQ(h.window.selectedBattleRow, -1);
}

// When the founder of the room's battle opens another one, the window treats it as the same room
// moving on: the old battle is removed, the room gets the new id, and the user and the founder are
// placed there without any JOINEDBATTLE line. The founder's name must match exactly for this.
TEST(LobbyDispatcher, RehostFromTheSameFounderMovesTheRoomButALookAlikeDoesNot)
{
    LobbyWindowHarness h;
    h.Feed({ Opened(7, "Alice"), Opened(8, "bob"), "JOINBATTLE 7", "JOINEDBATTLE 7 Alice", "JOINEDBATTLE 7 carol" });
    ASSERT_EQ(h.window.room.roomBattleId, 7);
    // Another tab is put in front so that the switch back to the room can be seen.
    h.window.activeTab = kTabChat;

    // A founder whose name only normalises alike is someone else.
    h.Feed({ Opened(9, "alice") });
    EXPECT_EQ(h.window.room.roomBattleId, 7);
    EXPECT_EQ(h.window.lobby.battles.size(), 3u);

    h.Feed({ Opened(11, "Alice") });
    EXPECT_EQ(h.window.room.roomBattleId, 11);
    EXPECT_EQ(h.window.activeTab, kTabRoom);
    EXPECT_EQ(h.window.indexes.userBattle().at("me"), 11);
    EXPECT_EQ(h.window.indexes.userBattle().at("Alice"), 11);
    // Users of the closed battle are no longer placed anywhere.
    EXPECT_EQ(h.window.indexes.userBattle().count("carol"), 0u);
    std::vector<int32_t> ids;
    for (const auto& battle : h.window.lobby.battles)
        ids.push_back(battle.id);
    // The closed battle's place went to the last one; the new one is appended.
    EXPECT_EQ(ids, (std::vector<int32_t> { 9, 8, 11 }));
    EXPECT_TRUE(h.Logged("battle rehost detected for Alice: switched room to battle 11"));
    ASSERT_FALSE(h.window.chatLines.empty());
    EXPECT_EQ(h.window.chatLines.back().text, "battle rehosted by Alice");
    EXPECT_TRUE(h.window.chatLines.back().system);
    EXPECT_NE(RoomRow(h.window, "Alice"), nullptr);
    EXPECT_NE(RoomRow(h.window, "me"), nullptr);
}

// Follows one room from the join to a refusal. The confirmed join ends the pending rejoin, clears
// what an earlier room left behind, and brings back the saved password and choices because the
// stored battle id is the same.
TEST(LobbyDispatcher, JoiningARoomUsesTheStoredScriptPasswordAndFailureLeavesNoRoom)
{
    LobbyWindowHarness h;
    h.window.settings.last_battle_id = 12;
    h.window.settings.last_script_password = "cafe0123";
    h.window.settings.last_spectator = true;
    h.window.room.rejoinBattleId = 12;
    h.window.room.rejoinPending = true;
    // Autobalance and start boxes of an earlier room, which must not carry over into the new one.
    h.window.room.autobalance = true;
    h.window.room.startRects.push_back({ 0, 0, 0, 10, 10 });
    h.Feed({ Opened(12, "alice"), "JOINBATTLE 12 998877" });
    EXPECT_EQ(h.window.room.roomBattleId, 12);
    EXPECT_EQ(h.window.room.rejoinBattleId, -1);
    EXPECT_FALSE(h.window.room.rejoinPending);
    EXPECT_FALSE(h.window.room.autobalance);
    EXPECT_TRUE(h.window.room.startRects.empty());
    EXPECT_TRUE(h.window.room.restoreBattleStatus);
    EXPECT_TRUE(h.window.room.localSpectator);
    EXPECT_EQ(h.window.activeTab, kTabRoom);
    EXPECT_EQ(h.window.lobby.battles[0].hashCode, "998877");
    EXPECT_EQ(h.window.lobby.battles[0].scriptPassword, "cafe0123");
    EXPECT_NE(RoomRow(h.window, "me"), nullptr);
    EXPECT_TRUE(h.Logged("joined battle room 12"));

    // The server confirms another script password.
    h.Feed({ "JOINEDBATTLE 12 me beef4567" });
    EXPECT_EQ(h.window.settings.last_script_password, "beef4567");
    EXPECT_EQ(h.window.lobby.battles[0].scriptPassword, "beef4567");
    EXPECT_TRUE(h.Logged("server-confirmed script password received for battle 12"));

    h.window.launch.reconnectAuthPending = true;
    // A refused join has to undo everything a join had set up, including the pending reconnect and
    // the restore of the saved status, or they would act on a room that does not exist.
    h.Feed({ "JOINBATTLEFAILED Battle is locked" });
    EXPECT_EQ(h.window.room.roomBattleId, -1);
    EXPECT_TRUE(h.window.lobby.roomUsers.empty());
    EXPECT_FALSE(h.window.launch.reconnectAuthPending);
    EXPECT_FALSE(h.window.room.restoreBattleStatus);
    EXPECT_TRUE(h.Logged("join battle failed: Battle is locked"));
}

// Without statuses from inside the battle, the players are the members and the founder, counted
// once, less the spectators the server reports, and never below zero. Eight who joined and the
// host are 9 people; one spectator leaves 8. One founder and five spectators give 0, not -4.
TEST(LobbyDispatcher, OutsideTheRoomThePlayerCountIsWhoIsInTheBattleLessTheServersSpectators)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines; // after the battle of "host" (id 7, 8 players at most) opened
        int32_t players;
        int32_t spectators;
    };
    std::vector<std::string> eight;
    for (int i = 1; i <= 8; ++i)
        eight.push_back("JOINEDBATTLE 7 p" + std::to_string(i));
    // Takes the lines by value, so the shared list of eight joins stays as it is for the next row.
    auto with = [](std::vector<std::string> lines, std::initializer_list<std::string> more) {
        lines.insert(lines.end(), more);
        return lines;
    };
    const Case cases[] = {
        { "the founder alone", {}, 1, 0 },
        { "eight joined and the hosting founder is the one spectator", with(eight, { "UPDATEBATTLEINFO 7 1 0 1 Map" }),
            8, 1 },
        { "a server that names the founder as joined too counts them once",
            with(eight, { "JOINEDBATTLE 7 host", "UPDATEBATTLEINFO 7 1 0 1 Map" }), 8, 1 },
        { "the spectator count comes after the joins or before them",
            { "UPDATEBATTLEINFO 7 2 0 1 Map", "JOINEDBATTLE 7 a", "JOINEDBATTLE 7 b", "JOINEDBATTLE 7 c" }, 2, 2 },
        { "more spectators than people gives no players", { "UPDATEBATTLEINFO 7 5 0 1 Map" }, 0, 5 },
        { "someone leaving", { "JOINEDBATTLE 7 a", "JOINEDBATTLE 7 b", "LEFTBATTLE 7 a" }, 2, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LobbyWindowHarness h;
        h.Feed({ Opened(7, "host") });
        for (const std::string& line : c.lines)
            h.Feed({ line });
        ASSERT_EQ(h.window.lobby.battles.size(), 1u);
        EXPECT_EQ(h.window.lobby.battles[0].playerCount, c.players);
        EXPECT_EQ(h.window.lobby.battles[0].spectatorCount, c.spectators);
        // Counting the spectator among the players would show 9 in a battle for 8.
        EXPECT_LE(h.window.lobby.battles[0].playerCount, h.window.lobby.battles[0].maxPlayers);
    }
}

TEST(LobbyDispatcher, RoomPeopleTheirStatusesAndTheBattlesCounts)
{
    LobbyWindowHarness h;
    h.Feed({ "ADDUSER bob", "USERINFO bob 0 0 4", Opened(5, "alice"), Opened(6, "zed"), "JOINEDBATTLE 5 me",
        "JOINEDBATTLE 5 alice", "JOINEDBATTLE 5 bob", "JOINEDBATTLE 6 eve",
        // ready, team 3, ally 1, player, sync 1, side 2; colour red
        "CLIENTBATTLESTATUS bob 37749838 16711680", "CLIENTBATTLESTATUS alice 0", "CLIENTBATTLESTATUS eve 1024" });
    EXPECT_EQ(h.window.room.roomBattleId, 5);
    EXPECT_EQ(h.window.activeTab, kTabRoom);
    // Bob's status 37749838 is the sum 2 + 12 + 64 + 1024 + 4194304 + 33554432: ready, team 3 from
    // bit 2, ally 1 from bit 6, the player bit, sync 1 from bit 22 and side 2 from bit 24. Teams
    // and allies count from 0 here.
    const varnellobby::RoomUser* bob = RoomRow(h.window, "bob");
    ASSERT_NE(bob, nullptr);
    EXPECT_TRUE(bob->ready);
    EXPECT_EQ(bob->team, 3);
    EXPECT_EQ(bob->ally, 1);
    EXPECT_FALSE(bob->spectator);
    EXPECT_EQ(bob->side, 2);
    EXPECT_EQ(bob->sync, 1);
    EXPECT_EQ(bob->colour, 0xff0000);
    // The rank is not part of the battle status. It comes from the USERINFO line that was received
    // before bob entered the room.
    EXPECT_EQ(bob->rank, 4);
    // Status 0 is a spectator in team 0.
    EXPECT_TRUE(RoomRow(h.window, "alice")->spectator);
    // Someone in another battle is not in the room but is counted there,
    // with that battle's founder.
    EXPECT_EQ(RoomRow(h.window, "eve"), nullptr);
    // In the room the statuses decide: "me" and bob play, and alice, the founder, is the one
    // spectator although no UPDATEBATTLEINFO said so. Battle 6 has its founder zed and eve.
    EXPECT_EQ(h.window.lobby.battles[0].playerCount, 2);
    EXPECT_EQ(h.window.lobby.battles[0].spectatorCount, 1);
    EXPECT_EQ(h.window.lobby.battles[1].playerCount, 2);

    // A later status without a colour keeps the colour.
    h.Feed({ "CLIENTBATTLESTATUS bob 1024" });
    EXPECT_EQ(RoomRow(h.window, "bob")->colour, 0xff0000);

    h.Feed({ "LEFTBATTLE 5 bob" });
    EXPECT_EQ(RoomRow(h.window, "bob"), nullptr);
    EXPECT_EQ(h.window.indexes.userBattle().count("bob"), 0u);
    EXPECT_EQ(h.window.chatLines.back().text, "bob left the room");
    EXPECT_EQ(h.window.lobby.battles[0].playerCount, 1);

    // When the name is the own one, the line means leaving the room: its users are cleared and the
    // battle list is shown again.
    h.Feed({ "LEFTBATTLE 5 me" });
    EXPECT_EQ(h.window.room.roomBattleId, -1);
    EXPECT_TRUE(h.window.lobby.roomUsers.empty());
    EXPECT_EQ(h.window.activeTab, kTabBattles);
}

// After a join with saved choices, the server may still report an older ready state. While the
// restore is on, the saved one is kept; the first status that agrees ends the restore, and from
// then on the server decides.
TEST(LobbyDispatcher, OwnStatusFromTheServerAndTheSavedChoiceOnRejoin)
{
    LobbyWindowHarness h;
    h.window.settings.last_ready = true;
    h.Feed({ Opened(5, "alice"), "JOINBATTLE 5" });
    ASSERT_TRUE(h.window.room.restoreBattleStatus);
    ASSERT_TRUE(h.window.room.localReady);

    // The server still says "not ready": the saved choice wins for now.
    h.Feed({ "CLIENTBATTLESTATUS me 1028 255" });
    // 1028 is the player bit, 1024, plus team 1 at bit 2, without the ready bit of value 2. Team
    // and colour are taken over at once; only ready is held back.
    EXPECT_TRUE(h.window.room.localReady);
    EXPECT_TRUE(h.window.room.restoreBattleStatus);
    EXPECT_EQ(h.window.room.localTeam, 1);
    EXPECT_EQ(h.window.room.localColour, 255);

    // Once it agrees, the restore is over and the server's values count.
    h.Feed({ "CLIENTBATTLESTATUS me 1030 255" });
    // 1030 is the same status with the ready bit set, so it matches the saved choice. The 1028
    // sent after it is then obeyed.
    EXPECT_FALSE(h.window.room.restoreBattleStatus);
    h.Feed({ "CLIENTBATTLESTATUS me 1028 255" });
    EXPECT_FALSE(h.window.room.localReady);
    // The side's name is the game's, whatever the side list holds.
    const std::vector<std::string> log = h.LogTexts();
    // Logged numbers are one higher than the stored ones: team 1 reads 2 and ally 0 reads 1. The
    // ending " wait player" has 12 characters, and the size test keeps the subtraction from
    // wrapping around on shorter lines.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& text) {
        return text.rfind("local battle status: team=2 ally=1 side=", 0) == 0
            && text.size() > 12 && text.compare(text.size() - 12, 12, " wait player") == 0;
    })) << log.back();
}

TEST(LobbyDispatcher, StatusRequestTakesAFreeSlotAndForcedTeamsAreClamped)
{
    LobbyWindowHarness h;
    h.window.room.localColour = 0x123456;
    h.Feed({ Opened(5, "alice"), "JOINBATTLE 5", "JOINEDBATTLE 5 alice", "JOINEDBATTLE 5 bob",
        // alice: player team 0 ally 0; bob: player team 1 ally 1
        "CLIENTBATTLESTATUS alice 1024", "CLIENTBATTLESTATUS bob 1092" });
    // Joining queues lines of its own; only the answer to the request is to be compared.
    h.TakeSent();
    h.Feed({ "REQUESTBATTLESTATUS" });
    // Slots 0 and 1 are taken by alice and bob, so the first free one is 2, which the log shows as
    // 3.
    EXPECT_EQ(h.window.room.localTeam, 2);
    EXPECT_EQ(h.window.room.localAlly, 2);
    EXPECT_TRUE(h.Logged("assigned free player slot: team=3 ally=3"));
    // team 2 at bits 2-5, ally 2 at bits 6-9, player, sync bit 22
    EXPECT_EQ(h.TakeSent(), std::vector<std::string> { "MYBATTLESTATUS " + std::to_string(8 + 128 + 1024 + 4194304)
                                + " " + std::to_string(0x123456) });

    struct Case {
        std::string line;
        int32_t team;
        int32_t ally;
        bool sends;
    };
    // The rows share one window and build on each other, so the expected team and ally carry over
    // from row to row. The own name may stand before the number or be left out. A number above 15
    // is cut to 15, whereas a negative, unreadable or missing one is ignored.
    const Case cases[] {
        { "FORCETEAMNO 20", 15, 2, true },
        { "FORCETEAMNO me 3", 3, 2, true },
        { "FORCETEAMNO x", 3, 2, false },
        { "FORCETEAMNO -1", 3, 2, false },
        { "FORCEALLYNO 4", 3, 4, true },
        { "FORCEALLYNO me 99", 3, 15, true },
        { "FORCEALLYNO me", 3, 15, false },
    };
    for (const Case& c : cases) {
        h.window.room.teamAllyEditPending = true;
        h.Feed({ c.line });
        EXPECT_EQ(h.window.room.localTeam, c.team) << c.line;
        EXPECT_EQ(h.window.room.localAlly, c.ally) << c.line;
        EXPECT_EQ(h.TakeSent().size(), c.sends ? 1u : 0u) << c.line;
        // A forced value overrides an edit the user has not sent yet and is reported back to the
        // server. An ignored line must leave the edit pending and send nothing.
        EXPECT_EQ(h.window.room.teamAllyEditPending, !c.sends) << c.line;
    }
    // Again one higher than stored: the largest team, 15, is logged as 16.
    EXPECT_TRUE(h.Logged("local team forced to 16"));
    EXPECT_TRUE(h.Logged("local ally team forced to 16"));
    EXPECT_EQ(RoomRow(h.window, "me")->team, 3);
    EXPECT_EQ(RoomRow(h.window, "me")->ally, 15);
}

TEST(LobbyDispatcher, StartBoxesAreClampedAndReplacedPerAlly)
{
    LobbyWindowHarness h;
    h.Feed({ "ADDSTARTRECT 1 -5 10 300 150", "ADDSTARTRECT 0 0 0 50 50", "ADDSTARTRECT 1 1 2 3 4",
        "ADDSTARTRECT 2 1 2 x 4", "ADDSTARTRECT 2 1 2 3" });
    // Five lines leave two boxes. The second box for ally 1 replaces the first, and the lines with
    // an "x" or without the last number add none. Ally 0 comes first in the list although ally 1
    // was sent earlier.
    ASSERT_EQ(h.window.room.startRects.size(), 2u);
    EXPECT_EQ(h.window.room.startRects[0].ally, 0);
    const varnellobby::StartRect& one = h.window.room.startRects[1];
    EXPECT_EQ(one.ally, 1);
    EXPECT_EQ(std::vector<int32_t>({ one.left, one.top, one.right, one.bottom }), std::vector<int32_t>({ 1, 2, 3, 4 }));

    LobbyWindowHarness clamp;
    clamp.Feed({ "ADDSTARTRECT 1 -5 10 300 150" });
    const varnellobby::StartRect& r = clamp.window.room.startRects.at(0);
    // Box coordinates run from 0 to 200, so -5 becomes 0 and 300 becomes 200, while 10 and 150 lie
    // inside and stay.
    EXPECT_EQ(std::vector<int32_t>({ r.left, r.top, r.right, r.bottom }), std::vector<int32_t>({ 0, 10, 200, 150 }));

    h.Feed({ "REMOVESTARTRECT 0", "REMOVESTARTRECT x" });
    ASSERT_EQ(h.window.room.startRects.size(), 1u);
    EXPECT_EQ(h.window.room.startRects[0].ally, 1);
}

TEST(LobbyDispatcher, ScriptTagsSetOptionsAutobalanceSkillAndTheOwnSide)
{
    LobbyWindowHarness h;
    varnellobby::LocalGameEntry game;
    // The name must equal the game of the opened battle, as the side names are looked up in that
    // entry. "legion" is then found at index 2 regardless of case.
    game.name = "Quandor 1.2";
    game.fileNameOrTag = "quandor-1.2";
    game.displayName = "Quandor";
    game.sideNames = { "Arm", "Core", "Legion" };
    h.window.sync.content.games.push_back(game);
    h.Feed({ Opened(5, "alice"), "JOINBATTLE 5", "JOINEDBATTLE 5 bob", "CLIENTBATTLESTATUS bob 1024",
        "SETSCRIPTTAGS game/modoptions/maxunits=500 noequals game/hosts/AutoBalance=On",
        "SETSCRIPTTAGS game/players/Bob/skill=[25.3] game/players/me/skill=(abc)",
        "SETSCRIPTTAGS game/players/ME/side=legion" });
    const auto& tags = h.window.lobby.battles[0].scriptTags;
    EXPECT_EQ(tags.at("game/modoptions/maxunits"), "500");
    // A word without an equals sign is skipped, and the tags around it on the same line still
    // count.
    EXPECT_EQ(tags.count("noequals"), 0u);
    EXPECT_TRUE(h.window.room.autobalance);
    // The brackets around the number are stripped and "Bob" finds bob. The value goes into the
    // room row and the status index alike, while "(abc)" holds no number and gives -1.
    EXPECT_DOUBLE_EQ(RoomRow(h.window, "bob")->skill, 25.3);
    EXPECT_DOUBLE_EQ(h.window.indexes.roomUserStatus().at("bob").skill, 25.3);
    EXPECT_DOUBLE_EQ(RoomRow(h.window, "me")->skill, -1.0);
    EXPECT_EQ(h.window.room.localSide, 2);
    EXPECT_EQ(RoomRow(h.window, "me")->side, 2);
    EXPECT_TRUE(h.Logged("local side/faction updated to Legion"));

    struct Case {
        const char* value;
        bool autobalance;
    };
    // The rows run in order on one window that starts with autobalance on. The last one follows
    // "YES", so it shows that an unrecognised word switches the option off and does not just leave
    // it alone.
    const Case cases[] { { "0", false }, { "maybe", false }, { "YES", true }, { "dis-abled", false } };
    for (const Case& c : cases) {
        h.Feed({ std::string("SETSCRIPTTAGS game/autobalance=") + c.value });
        EXPECT_EQ(h.window.room.autobalance, c.autobalance) << c.value;
    }
}

TEST(LobbyDispatcher, ShortAndUnknownLinesChangeNothing)
{
    LobbyWindowHarness h;
    // Each of these lacks a field, is unknown or is empty. The lower-case "accepted" is there
    // because commands are matched with their case, so it must not log in. None of them may leave
    // a log line either.
    h.Feed({ "", "   ", "PING", "NOSUCH 1 2", "ADDUSER", "CLIENTSTATUS bob", "JOINEDBATTLE 5", "LEFTBATTLE 5",
        "CLIENTBATTLESTATUS bob", "UPDATEBATTLEINFO 1 2 3 4", "SAID main bob", "SAIDPRIVATE bob", "accepted" });
    EXPECT_TRUE(h.window.lobby.users.empty());
    EXPECT_TRUE(h.window.indexes.userBattle().empty());
    EXPECT_TRUE(h.window.indexes.roomUserStatus().empty());
    EXPECT_TRUE(h.window.chatLines.empty());
    EXPECT_FALSE(h.window.lobby.loggedIn);
    EXPECT_TRUE(h.TakeSent().empty());
    EXPECT_TRUE(h.window.lobby.lobbyLog.empty());
}

// A user who turns up in another battle without a LEFTBATTLE is no longer
// counted in the one before.
TEST(LobbyDispatcher, AUserMovingToAnotherBattleLeavesTheOldOnesMembers)
{
    LobbyWindowHarness h;
    // bob is reported in battle 2 while battle 1 still lists him, with no LEFTBATTLE between. The
    // later line wins, and the old battle's member set must lose him.
    h.Feed({ Opened(1, "alice"), Opened(2, "dave"), "JOINEDBATTLE 1 bob", "JOINEDBATTLE 2 bob", "JOINEDBATTLE 1 carol" });
    EXPECT_EQ(h.window.indexes.userBattle().at("bob"), 2);
    // The sets hold only those who were reported as joined. The founders are not in them and are
    // added when the players are counted.
    EXPECT_EQ(h.window.indexes.battleUsers().at(1), (std::unordered_set<std::string> { "carol" }));
    EXPECT_EQ(h.window.indexes.battleUsers().at(2), (std::unordered_set<std::string> { "bob" }));
    // Each founder counts once beside the members: alice and carol, dave and bob.
    EXPECT_EQ(h.window.lobby.battles[0].playerCount, 2);
    EXPECT_EQ(h.window.lobby.battles[1].playerCount, 2);
}

// The user index answers every lookup of a login burst from one build: it is
// never built again from the whole list per line.
TEST(LobbyDispatcher, ALoginBurstBuildsTheUserIndexOnce)
{
    LobbyWindowHarness h;
    // Each round adds a user and looks the same one up at once. An index that became stale with
    // every addition would be built 400 times here.
    for (int i = 0; i < 400; ++i) {
        const std::string name = "user" + std::to_string(i);
        h.Feed({ "ADDUSER " + name + " DE 0 1", "CLIENTSTATUS " + name + " 4" });
    }
    h.Feed({ "LOGININFOEND" });
    ASSERT_EQ(h.window.lobby.users.size(), 400u);
    // Status 4 has only bit 2 set, the lowest bit of the rank, so the last user's own status did
    // reach the right row.
    EXPECT_EQ(h.window.lobby.users[399].rank, 1);
    // At most one build is allowed, so an added user has to be entered into the existing index.
    EXPECT_LE(h.window.indexes.UserIndexRebuilds(), 1u);
}
