// The bounds on what one server connection can make the lobby keep: chat of
// 1 MiB lines through the real pump, and each store past its entries or
// bytes, the oldest going first with one log line per store.
#include "core/TextUtil.h"
#include "support/LobbyWindowHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

using namespace varnellobby;
using ombrixtest::LobbyWindowHarness;

namespace {

// Adds up what RecordBytes says for each entry, to be compared with the byte limits. The size_t
// start value matters: std::accumulate sums in the type of its start value, so a plain 0 would add
// megabytes up in an int.
template<typename List>
size_t BytesOf(const List& list)
{
    return std::accumulate(list.begin(), list.end(), size_t { 0 },
        [](size_t sum, const auto& entry) { return sum + RecordBytes(entry); });
}

// Counts the lines of the lobby log that report the bound for one store. Searching backwards from
// position 0 can only match at the very start, so this is a prefix test, and each match adds 1.
int BoundLines(const LobbyWindowHarness& h, const std::string& store)
{
    int count = 0;
    for (const std::string& text : h.LogTexts())
        count += text.rfind(store + " reached the bound of what one server connection may keep", 0) == 0;
    return count;
}

std::string Name(const char* stem, int i)
{
    std::string name(stem);
    name += std::to_string(i);
    return name;
}

// A complete BATTLEOPENED line. From the engine on, the fields are separated by tabs, so that a
// map name with a blank in it, such as Red Canyon, stays one field.
std::string Opened(int id, const std::string& founder)
{
    return "BATTLEOPENED " + std::to_string(id) + " 0 0 " + founder
        + " 10.0.0.1 8452 16 0 0 1 torvik\t105.1\tRed Canyon\ttitle\tQuandor";
}

} // namespace

TEST(LobbyBounds, ChatLinesOfAMebibyteStayWithinTheBytes)
{
    LobbyWindowHarness h;
    VarnelLobbyWindow& w = h.window;
    // Each line fed below is a little longer than 1 MiB, so a fourth one no longer fits in 4 MiB
    // and a sixth no longer fits in 6 MiB. The chat must end with 3 lines and the channel with 5.
    // The two limits differ so that each store shows its own.
    w.lobby.limits.chatBytes = 4u << 20;
    w.lobby.limits.messageBytes = 6u << 20;
    w.client.PushEvent(LobbyEventConnected, "127.0.0.1:8200");
    for (int i = 0; i < 12; ++i) {
        // The number at the front tells which lines survived. The escape sequence at the end
        // proves that the tail of a huge line is kept too, with its control byte spelled out as
        // four visible characters.
        const std::string text = "#" + std::to_string(i) + " " + std::string(1 << 20, 'z') + "\x1b[2J";
        w.client.PushEvent(LobbyEventLineReceived, "SAID main bob " + text);
        w.PumpFrame();
    }

    EXPECT_LE(BytesOf(w.chatLines), w.lobby.limits.chatBytes);
    EXPECT_EQ(w.chatLines.size(), 3u);
    // The chat keeps each line whole, with its controls shown escaped.
    EXPECT_EQ(w.chatLines.back().text, "#11 " + std::string(1 << 20, 'z') + "\\x1b[2J");
    // Lines #0 to #11 were sent and three are left, so the oldest one kept is #9. The channel
    // below keeps five and so begins at #7.
    EXPECT_EQ(w.chatLines.front().text.substr(0, 4), "#9 z");

    const ChannelInfo& main = w.lobby.channels.at(0);
    EXPECT_LE(BytesOf(main.messages), w.lobby.limits.messageBytes);
    EXPECT_EQ(main.messages.size(), 5u);
    EXPECT_EQ(main.messages.front().text.substr(0, 4), "#7 z");
    // Unread counts arrivals and not what is still held: the seven messages dropped from the
    // channel do not lower it.
    EXPECT_EQ(main.unread, 12);

    // The lobby log holds each line shortened.
    for (const ChatMessage& line : w.lobby.lobbyLog)
        EXPECT_LE(line.text.size(), kShownTextMaxBytes);
    // Nine chat lines and seven channel messages were dropped by now, yet each store reports its
    // bound a single time per connection.
    EXPECT_EQ(BoundLines(h, "chat lines"), 1);
    EXPECT_EQ(BoundLines(h, "channel messages"), 1);

    // A new connection may report the bound once more.
    w.client.PushEvent(LobbyEventConnected, "127.0.0.1:8200");
    // One line alone is far below 4 MiB. The bound is met again because the three lines of the
    // earlier connection are still held and this one is the fourth.
    w.client.PushEvent(LobbyEventLineReceived, "SAID main bob " + std::string(1 << 20, 'y'));
    w.PumpFrame();
    EXPECT_EQ(BoundLines(h, "chat lines"), 2);
}

// Runs each table row on a window of its own: set one small limit, feed more than it allows, check
// what is left, then check that exactly one line reported the bound. A store name may occur in
// several rows, once for its number of entries and once for its bytes, for example.
TEST(LobbyBounds, EachStoreDropsItsOldestEntriesPastItsBound)
{
    // The store text is what the reported line must begin with. The callbacks run in the order
    // limit, feed, check; a limit set after the feed would be tested against a store that was
    // already full.
    struct Case {
        const char* store;
        std::function<void(LobbyStoreLimits&)> limit;
        std::function<void(LobbyWindowHarness&)> feed;
        std::function<void(VarnelLobbyWindow&)> check;
    };
    const Case cases[] = {
        { "lobby log", [](LobbyStoreLimits& l) { l.logLines = 50; },
            [](LobbyWindowHarness& h) {
                for (int i = 0; i < 200; ++i)
                    h.window.AppendLog(Name("line ", i));
            },
            [](VarnelLobbyWindow& w) {
                // An ASSERT in these callbacks leaves only the callback, so the common checks
                // after it still run for the row.
                ASSERT_EQ(w.lobby.lobbyLog.size(), 50u);
                EXPECT_EQ(w.lobby.lobbyLog.back().text, "line 199");
            } },
        { "users", [](LobbyStoreLimits& l) { l.users = 100; },
            [](LobbyWindowHarness& h) {
                for (int i = 0; i < 300; ++i)
                    h.Feed({ "ADDUSER " + Name("u", i) + " XX" });
            },
            [](VarnelLobbyWindow& w) {
                EXPECT_LE(w.lobby.users.size(), 100u);
                EXPECT_EQ(w.lobby.users.back().name, "u299");
                // Dropping the oldest users shifts the rows of those that stay, so the name index
                // has to follow: a dropped name gives a negative row, a kept one a valid row.
                EXPECT_LT(w.indexes.FindUserIndex("u0"), 0);
                EXPECT_GE(w.indexes.FindUserIndex("u299"), 0);
            } },
        { "users", [](LobbyStoreLimits& l) { l.userBytes = 64u << 10; },
            [](LobbyWindowHarness& h) {
                // Sixteen of these 4096-byte extras alone fill 64 KiB, so the bytes run out long
                // before a hundred users are in.
                for (int i = 0; i < 100; ++i)
                    h.Feed({ "ADDUSER " + Name("u", i) + " " + std::string(4096, 'x') });
            },
            [](VarnelLobbyWindow& w) {
                EXPECT_LE(BytesOf(w.lobby.users), size_t { 64u << 10 });
                EXPECT_EQ(w.lobby.users.back().name, "u99");
            } },
        { "battles", [](LobbyStoreLimits& l) { l.battles = 100; },
            [](LobbyWindowHarness& h) {
                h.Feed({ Opened(0, "host0"), "JOINBATTLE 0" });
                for (int i = 1; i < 300; ++i)
                    h.Feed({ Opened(i, Name("host", i)) });
            },
            [](VarnelLobbyWindow& w) {
                EXPECT_LE(w.lobby.battles.size(), 100u);
                // The room's battle stays although it is the oldest.
                EXPECT_GE(w.indexes.FindBattleIndex(0), 0);
                // Battle 1 is the oldest one that is not the room's, so it has to go in place of
                // battle 0.
                EXPECT_LT(w.indexes.FindBattleIndex(1), 0);
                EXPECT_GE(w.indexes.FindBattleIndex(299), 0);
            } },
        { "battles", [](LobbyStoreLimits& l) { l.battleBytes = 256u << 10; },
            [](LobbyWindowHarness& h) {
                h.Feed({ Opened(0, "host0"), "JOINBATTLE 0", Opened(1, "host1") });
                std::string line = "SETSCRIPTTAGS";
                // The values alone take 20000 * 40 = 800000 bytes, far over 256 KiB, and all of
                // them belong to the room's battle. As that battle may not be dropped, it has to
                // give up tags instead.
                for (int i = 0; i < 20000; ++i)
                    line += " game/modoptions/" + Name("o", i) + "=" + std::string(40, 'v');
                h.Feed({ line });
            },
            [](VarnelLobbyWindow& w) {
                EXPECT_LE(BytesOf(w.lobby.battles), size_t { 256u << 10 });
                // A negative row cast to size_t would index far outside the list, so the test
                // stops here first.
                ASSERT_GE(w.indexes.FindBattleIndex(0), 0);
                EXPECT_GT(w.lobby.battles[static_cast<size_t>(w.indexes.FindBattleIndex(0))].scriptTags.size(), 1000u);
            } },
        { "channels", [](LobbyStoreLimits& l) { l.channels = 100; },
            [](LobbyWindowHarness& h) {
                std::string line = "CHANNELS";
                for (int i = 0; i < 300; ++i)
                    line += " " + Name("c", i);
                h.Feed({ line });
            },
            [](VarnelLobbyWindow& w) {
                EXPECT_LE(w.lobby.channels.size(), 100u);
                EXPECT_EQ(w.lobby.channels.back().name, "c299");
                EXPECT_NE(w.lobby.channels.front().name, "c0");
            } },
        { "channels", [](LobbyStoreLimits& l) { l.channelBytes = 256u << 10; },
            [](LobbyWindowHarness& h) {
                h.Feed({ "JOIN side", "JOINED side bob" });
                for (int i = 0; i < 2000; ++i)
                    h.Feed({ "JOINED main " + Name("u", i) + std::string(200, 'n') });
            },
            [](VarnelLobbyWindow& w) {
                // Counted by hand from the channel records, their names and their users. Messages
                // are left out because messageBytes bounds them separately.
                size_t bytes = 0;
                for (const ChannelInfo& channel : w.lobby.channels) {
                    bytes += sizeof(ChannelInfo) + channel.name.size();
                    for (const std::string& user : channel.users)
                        bytes += sizeof(std::string) + user.size();
                }
                EXPECT_LE(bytes, size_t { 256u << 10 });
                // The crowded channel gave up its oldest users, not the others.
                ASSERT_EQ(w.lobby.channels.size(), 2u);
                // The channel "side" is the older of the two, so going by the age of channels
                // would have hit it first.
                EXPECT_EQ(w.lobby.channels[0].users, std::vector<std::string> { "bob" });
                EXPECT_EQ(w.lobby.channels[1].users.back(), "u1999" + std::string(200, 'n'));
                EXPECT_NE(w.lobby.channels[1].users.front(), "u0" + std::string(200, 'n'));
            } },
        { "channel messages", [](LobbyStoreLimits& l) { l.messageLines = 100; },
            [](LobbyWindowHarness& h) {
                for (int i = 0; i < 300; ++i)
                    h.Feed({ "SAID " + Name("c", i % 3) + " bob " + Name("m", i) });
            },
            [](VarnelLobbyWindow& w) {
                size_t kept = 0;
                for (const ChannelInfo& channel : w.lobby.channels) {
                    kept += channel.messages.size();
                    ASSERT_FALSE(channel.messages.empty());
                    // The limit holds for all channels together, and the oldest message goes first
                    // wherever it is. Of m0 to m299 the last hundred stay, so no channel may begin
                    // with a number below 200.
                    EXPECT_GE(std::stoi(channel.messages.front().text.substr(1)), 200);
                }
                EXPECT_EQ(kept, 100u);
            } },
        { "chat lines", [](LobbyStoreLimits& l) { l.chatLines = 100; },
            [](LobbyWindowHarness& h) {
                for (int i = 0; i < 300; ++i)
                    h.Feed({ "SAIDBATTLE bob " + Name("m", i) });
            },
            [](VarnelLobbyWindow& w) {
                ASSERT_EQ(w.chatLines.size(), 100u);
                EXPECT_EQ(w.chatLines.front().text, "m200");
            } },
        { "battle room", [](LobbyStoreLimits& l) { l.roomUsers = 10; },
            [](LobbyWindowHarness& h) {
                h.Feed({ Opened(7, "host"), "JOINBATTLE 7" });
                for (int i = 0; i < 50; ++i)
                    h.Feed({ "JOINEDBATTLE 7 " + Name("p", i) });
            },
            [](VarnelLobbyWindow& w) {
                EXPECT_EQ(w.lobby.roomUsers.size(), 10u);
                // The own row was there before the fifty others, but it must not be dropped as the
                // oldest.
                EXPECT_NE(w.lobby.FindRoomUser("me"), nullptr);
            } },
        { "users", [](LobbyStoreLimits& l) { l.users = 100; },
            [](LobbyWindowHarness& h) {
                // None of these names was announced with ADDUSER and battle 5 was never opened, so
                // only the index maps grow. They obey the limit for users as well.
                for (int i = 0; i < 300; ++i)
                    h.Feed({ "CLIENTBATTLESTATUS " + Name("s", i) + " 0 0", "JOINEDBATTLE 5 " + Name("s", i) });
            },
            [](VarnelLobbyWindow& w) {
                EXPECT_LE(w.indexes.roomUserStatus().size(), 100u);
                EXPECT_LE(w.indexes.userBattle().size(), 100u);
                size_t members = 0;
                for (const auto& [id, users] : w.indexes.battleUsers())
                    members += users.size();
                // Both maps tell the same fact from two sides, user to battle and battle to users.
                // A user dropped from one must leave the other, or the totals differ.
                EXPECT_EQ(members, w.indexes.userBattle().size());
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.store);
        LobbyWindowHarness h;
        c.limit(h.window.lobby.limits);
        // The bound lines as they go to the window's log (a trimmed lobby log
        // may have dropped them again by the end).
        std::vector<std::string> bounds;
        // A copy is needed: the replacement below calls it, and a reference would make the new
        // function call itself without end.
        const auto log = h.window.lobby.logLine;
        h.window.lobby.logLine = [&](const std::string& text) {
            bounds.push_back(text);
            log(text);
        };
        c.feed(h);
        c.check(h.window);
        // This one stands in the test body, so a failure ends the test and the remaining rows are
        // not run.
        ASSERT_EQ(bounds.size(), 1u);
        EXPECT_EQ(bounds[0].rfind(std::string(c.store) + " reached the bound", 0), 0u) << bounds[0];
    }
}
