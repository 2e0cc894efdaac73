// What a hostile server's long inputs leave behind: a flood of names in one
// line, floods of lines aimed at a lookup the lobby repeats per word or per
// line, and chat text of many links or one endless word. Each test checks
// the result; how the cost grows with the input is the benchmark's business.
#include "lobbyview/CanvasFixture.h"

#include "lobbyview/LobbyTextLayout.h"
#include "support/LobbyWindowHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace varnellobby;
using ombrixtest::LobbyWindowHarness;

namespace {

std::string Name(const char* stem, int i)
{
    std::string name(stem);
    name += std::to_string(i);
    return name;
}

// A harness whose user sits in battle room 7, with `people` others in it who
// each reported a status.
void FillRoom(LobbyWindowHarness& h, int people)
{
    h.Feed({ "BATTLEOPENED 7 0 0 host 10.0.0.1 8452 16 0 0 1 torvik\t105.1\tRed Canyon\ttitle\tQuandor",
        "JOINBATTLE 7" });
    for (int i = 0; i < people; ++i)
        h.Feed({ "JOINEDBATTLE 7 " + Name("p", i), "CLIENTBATTLESTATUS " + Name("p", i) + " 4194 0" });
}

} // namespace

TEST(HostileInput, OneChannelsLineOfThousandsOfNames)
{
    LobbyWindowHarness h;
    std::string line = "CHANNELS";
    for (int i = 0; i < 4000; ++i)
        line += " " + Name("c", i) + " " + Name("c", i / 2);
    h.Feed({ line });
    const std::vector<ChannelInfo>& channels = h.window.lobby.channels;
    ASSERT_EQ(channels.size(), 4000u);
    for (int i : { 0, 1, 2, 1999, 3999 })
        EXPECT_EQ(channels[static_cast<size_t>(i)].name, Name("c", i));
}

TEST(HostileInput, SaidToAThousandsNewChannels)
{
    LobbyWindowHarness h;
    for (int i = 0; i < 4000; ++i)
        h.Feed({ "SAID " + Name("c", i) + " bob hello " + std::to_string(i) });
    ASSERT_EQ(h.window.lobby.channels.size(), 4000u);
    const ChannelInfo& last = h.window.lobby.channels.back();
    EXPECT_EQ(last.name, "c3999");
    ASSERT_EQ(last.messages.size(), 1u);
    EXPECT_EQ(last.messages[0].text, "hello 3999");
    EXPECT_EQ(last.unread, 1);
    EXPECT_EQ(h.window.chatLines.size(), 4000u);
}

TEST(HostileInput, JoinedAndLeftByTensOfThousandsInOneChannel)
{
    LobbyWindowHarness h;
    for (int i = 0; i < 20000; ++i)
        h.Feed({ "JOINED main " + Name("u", i), "JOINED main " + Name("u", i / 2) });
    ASSERT_EQ(h.window.lobby.channels.size(), 1u);
    const std::vector<std::string>& users = h.window.lobby.channels[0].users;
    ASSERT_EQ(users.size(), 20000u);
    EXPECT_EQ(users.front(), "u0");
    EXPECT_EQ(users.back(), "u19999");

    // They leave oldest first; the odd ones stay.
    for (int i = 0; i < 20000; i += 2)
        h.Feed({ "LEFT main " + Name("u", i) });
    ASSERT_EQ(users.size(), 10000u);
    std::vector<std::string> left(users.begin(), users.end());
    std::sort(left.begin(), left.end());
    EXPECT_TRUE(std::binary_search(left.begin(), left.end(), "u19999"));
    EXPECT_FALSE(std::binary_search(left.begin(), left.end(), "u19998"));
    // The index follows the moved names: each can still leave.
    for (int i = 1; i < 20000; i += 2)
        h.Feed({ "LEFT main " + Name("u", i) });
    EXPECT_TRUE(users.empty());
}

TEST(HostileInput, RemoveUserAfterAddUserForTensOfThousands)
{
    LobbyWindowHarness h;
    for (int i = 0; i < 20000; ++i)
        h.Feed({ "ADDUSER " + Name("u", i) + " XX 0 1", "JOINED main " + Name("u", i), "JOINED side " + Name("u", i) });
    ASSERT_EQ(h.window.lobby.users.size(), 20000u);
    for (int i = 0; i < 20000; ++i) {
        if (i != 12345)
            h.Feed({ "REMOVEUSER " + Name("u", i) });
    }
    ASSERT_EQ(h.window.lobby.users.size(), 1u);
    EXPECT_EQ(h.window.lobby.users[0].name, "u12345");
    for (const ChannelInfo& channel : h.window.lobby.channels)
        EXPECT_EQ(channel.users, std::vector<std::string> { "u12345" }) << channel.name;
    // The index still finds the survivor after every move.
    h.Feed({ "CLIENTSTATUS u12345 1" });
    EXPECT_TRUE(h.window.lobby.users[0].inGame);
    h.Feed({ "REMOVEUSER u12345" });
    EXPECT_TRUE(h.window.lobby.users.empty());
}

TEST(HostileInput, UserInfoForEveryoneInABigRoom)
{
    LobbyWindowHarness h;
    FillRoom(h, 900);
    for (int i = 0; i < 900; ++i)
        h.Feed({ "USERINFO " + Name("P", i) + " 0 0 " + std::to_string(i % 8) });
    ASSERT_EQ(h.window.lobby.roomUsers.size(), 901u);
    for (const RoomUser& user : h.window.lobby.roomUsers) {
        if (user.name == "me")
            continue;
        const int i = std::stoi(user.name.substr(1));
        EXPECT_EQ(user.rank, i % 8) << user.name;
        EXPECT_EQ(h.window.indexes.roomUserStatus().at(user.name).rank, i % 8) << user.name;
    }
    // Statuses of people outside the room are found by name too.
    h.Feed({ "CLIENTBATTLESTATUS stranger 0 0", "USERINFO STRANGER 0 0 5" });
    EXPECT_EQ(h.window.indexes.roomUserStatus().at("stranger").rank, 5);
}

TEST(HostileInput, OneScriptTagsLineSettingEveryonesSkill)
{
    LobbyWindowHarness h;
    FillRoom(h, 900);
    std::string line = "SETSCRIPTTAGS";
    for (int i = 0; i < 900; ++i)
        line += " game/players/" + Name("P", i) + "/skill=[" + std::to_string(i) + ".5]";
    // A skill value of nothing but brackets reads no number.
    line += " game/players/P1/skill=" + std::string(100000, '(');
    h.Feed({ line });
    for (const RoomUser& user : h.window.lobby.roomUsers) {
        if (user.name == "me")
            continue;
        const double skill = std::stoi(user.name.substr(1)) + 0.5;
        EXPECT_DOUBLE_EQ(user.skill, skill) << user.name;
        EXPECT_DOUBLE_EQ(h.window.indexes.roomUserStatus().at(user.name).skill, skill) << user.name;
    }
    EXPECT_EQ(h.window.lobby.battles[0].scriptTags.size(), 900u);
}

TEST(HostileInput, JoinedBattleAndStatusesForThousandsKeepTheCounts)
{
    LobbyWindowHarness h;
    h.Feed({ "BATTLEOPENED 9 0 0 host 10.0.0.1 8452 16 0 0 1 torvik\t105.1\tRed Canyon\ttitle\tQuandor" });
    for (int i = 0; i < 20000; ++i) {
        h.Feed({ "JOINEDBATTLE 9 " + Name("u", i) });
        if (i % 4 == 0)
            h.Feed({ "CLIENTBATTLESTATUS " + Name("u", i) + " 0 0" }); // spectator: bit 10 clear
    }
    for (int i = 0; i < 20000; i += 8)
        h.Feed({ "LEFTBATTLE 9 " + Name("u", i) });
    // Outside the room the server's count names the spectators; everyone in
    // the battle, the founder too, counts.
    h.Feed({ "UPDATEBATTLEINFO 9 2500 0 1 Red Canyon" });
    const BattleInfo& battle = h.window.lobby.battles[0];
    EXPECT_EQ(battle.playerCount + battle.spectatorCount, 20000 - 2500 + 1);
    EXPECT_EQ(battle.spectatorCount, 2500);
}

TEST(HostileInput, BattlesClosedOldestFirstAfterThousandsOpened)
{
    LobbyWindowHarness h;
    for (int i = 0; i < 4000; ++i)
        h.Feed({ "BATTLEOPENED " + std::to_string(i) + " 0 0 " + Name("h", i)
            + " 10.0.0.1 8452 16 0 0 1 torvik\t105.1\tRed Canyon\ttitle\tQuandor" });
    for (int i = 0; i < 4000; ++i) {
        if (i % 1000 != 7)
            h.Feed({ "BATTLECLOSED " + std::to_string(i) });
    }
    std::vector<int32_t> ids;
    for (const BattleInfo& battle : h.window.lobby.battles)
        ids.push_back(battle.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int32_t> { 7, 1007, 2007, 3007 }));
    // A reopened host replaces its own battle wherever it moved.
    h.Feed({ "BATTLEOPENED 5000 0 0 h2007 10.0.0.1 8452 16 0 0 1 torvik\t105.1\tRed Canyon\ttitle\tQuandor" });
    EXPECT_EQ(h.window.lobby.battles.size(), 4u);
    EXPECT_EQ(h.window.indexes.FindBattleIndex(2007), -1);
    EXPECT_GE(h.window.indexes.FindBattleIndex(5000), 0);
}

class HostileText : public ombrixtest::CanvasTest { };

TEST_F(HostileText, AChatLineOfTensOfThousandsOfLinks)
{
    std::string text;
    for (int i = 0; i < 30000; ++i)
        text += (i % 2 ? " https://s.invalid/" : " http://p.invalid/") + std::to_string(i) + ").";
    const std::vector<lobbyview::TextRunPiece> runs = lobbyview::SplitLinkRuns(text);
    ASSERT_EQ(runs.size(), 60001u);
    for (size_t k = 0; k + 1 < runs.size(); k += 2) {
        EXPECT_EQ(runs[k].text, k == 0 ? " " : "). ");
        EXPECT_FALSE(runs[k].link);
        EXPECT_TRUE(runs[k + 1].link);
    }
    EXPECT_EQ(runs[59999].text, "https://s.invalid/29999");
    EXPECT_EQ(runs[59998].text, "). ");
    EXPECT_EQ(runs[1].text, "http://p.invalid/0");
    EXPECT_EQ(runs.back().text, ").");
}

TEST_F(HostileText, OneWordOfAMebibyte)
{
    const std::string word = "https://" + std::string(1 << 20, 'w');
    const double width = 80 * ombrixtest::kCharWidth;
    const std::vector<std::string> lines = lobbyview::LayoutWrappedText(word, 13, 1 << 30, width);
    std::string joined;
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 80u);
        joined += line;
    }
    EXPECT_EQ(joined, word);

    // Wrapped for the chat, the endless link is plain text: no piece carries
    // a copy of it. A link of an address's length still does.
    const std::vector<lobbyview::WrappedLine> wrapped = lobbyview::WrapText("> ", word, width);
    joined.clear();
    for (const lobbyview::WrappedLine& line : wrapped) {
        EXPECT_TRUE(line.link.empty());
        joined += line.text.substr(2);
    }
    EXPECT_EQ(joined, word);
    const std::string link = "https://" + std::string(2040, 'a');
    const std::vector<lobbyview::WrappedLine> pieces = lobbyview::WrapText("> ", link, width);
    ASSERT_EQ(pieces.size(), 27u);
    for (const lobbyview::WrappedLine& line : pieces)
        EXPECT_EQ(line.link, link);
}
