// The lobby state model's record operations.
#include "lobby/LobbyRecords.h"

#include <gtest/gtest.h>

using namespace varnellobby;

TEST(LobbyRecords, FreshRecordsHoldUnsetMarkers)
{
    BattleInfo battle;
    EXPECT_EQ(battle.id, -1);
    EXPECT_EQ(battle.syncState, 0);
    RoomUser user;
    EXPECT_EQ(user.team, -1);
    EXPECT_EQ(user.colour, -1);
    EXPECT_EQ(user.skill, -1.0);
    EXPECT_EQ(LobbyStateModel().currentChannel, "main");
}

TEST(LobbyRecords, UpsertLobbyUserMatchesNormalisedNamesAndKeepsRankAndExtra)
{
    LobbyStateModel model;
    model.UpsertLobbyUser({ "Bob_1", "XX 0", false, false, 5 });
    model.UpsertLobbyUser({ "bob-1", "", true, false, -1 });
    ASSERT_EQ(model.users.size(), 1u);
    EXPECT_EQ(model.users[0].name, "bob-1");
    EXPECT_EQ(model.users[0].extra, "XX 0");
    EXPECT_EQ(model.users[0].rank, 5);
    EXPECT_TRUE(model.users[0].inGame);
    model.UpsertLobbyUser({ "carol", "", false, false, 2 });
    EXPECT_EQ(model.users.size(), 2u);
    EXPECT_EQ(model.UserRank("CAROL"), 2);
    EXPECT_EQ(model.UserRank("dave"), -1);
    EXPECT_TRUE(model.LookupNameFlag("bob-1"));
    EXPECT_FALSE(model.LookupNameFlag("Bob_1"));
}

TEST(LobbyRecords, ChannelsUsersAndMessages)
{
    LobbyStateModel model;
    model.AddChannelUser("main", "alice");
    model.AddChannelUser("main", "alice");
    model.AddChannelUser("main", "bob");
    ASSERT_EQ(model.channels.size(), 1u);
    EXPECT_EQ(model.channels[0].users, (std::vector<std::string> { "alice", "bob" }));

    model.RemoveChannelUser("nowhere", "alice");
    EXPECT_EQ(model.channels.size(), 1u);
    model.RemoveChannelUser("main", "alice");
    EXPECT_EQ(model.channels[0].users, (std::vector<std::string> { "bob" }));

    model.AppendChannelMessage({ "pm:carol", "carol", "hi", false, "10:00:00" });
    model.AppendChannelMessage({ "pm:carol", "carol", "again", false, "10:00:01" });
    ChannelInfo& pm = model.FindOrAddChannel("pm:carol");
    EXPECT_EQ(pm.unread, 2);
    EXPECT_EQ(pm.messages.back().text, "again");
    EXPECT_EQ(model.channels.size(), 2u);
}

TEST(LobbyRecords, UpsertRoomUserNeedsABattleStatusToReplace)
{
    LobbyStateModel model;
    RoomUser first;
    first.name = "alice";
    first.team = 1;
    first.colour = 0xff0000;
    first.rank = 4;
    first.skill = 20.5;
    model.UpsertRoomUser(first);

    RoomUser fresh;
    fresh.name = "alice";
    model.UpsertRoomUser(fresh);
    ASSERT_EQ(model.roomUsers.size(), 1u);
    EXPECT_EQ(model.roomUsers[0].team, 1);

    RoomUser status;
    status.name = "alice";
    status.team = 3;
    status.spectator = true;
    model.UpsertRoomUser(status);
    EXPECT_EQ(model.roomUsers[0].team, 3);
    EXPECT_TRUE(model.roomUsers[0].spectator);
    EXPECT_EQ(model.roomUsers[0].ally, -1);
    EXPECT_EQ(model.roomUsers[0].colour, 0xff0000);
    EXPECT_EQ(model.roomUsers[0].rank, 4);
    EXPECT_EQ(model.roomUsers[0].skill, 20.5);

    RoomUser readyOnly;
    readyOnly.name = "alice";
    readyOnly.ready = true;
    model.UpsertRoomUser(readyOnly);
    EXPECT_TRUE(model.roomUsers[0].ready);
    EXPECT_EQ(model.roomUsers[0].team, -1);

    model.RemoveBattleUser("Alice");
    EXPECT_EQ(model.roomUsers.size(), 1u);
    model.RemoveBattleUser("alice");
    EXPECT_TRUE(model.roomUsers.empty());
}

TEST(LobbyRecords, LobbyLogAndNames)
{
    LobbyStateModel model;
    model.AppendLobbyLog("hello", true);
    model.AppendLobbyLog("sent", false);
    ASSERT_EQ(model.lobbyLog.size(), 2u);
    EXPECT_EQ(model.lobbyLog[0].user, "server");
    EXPECT_TRUE(model.lobbyLog[0].system);
    EXPECT_EQ(model.lobbyLog[1].user, "client");
    EXPECT_FALSE(model.lobbyLog[1].system);
    EXPECT_EQ(model.lobbyLog[1].channel, "server");
    EXPECT_EQ(model.lobbyLog[1].time.size(), 8u);

    EXPECT_TRUE(IsBattleChannelName("battle"));
    EXPECT_TRUE(IsBattleChannelName("__battle__12"));
    EXPECT_FALSE(IsBattleChannelName("battles"));
    const std::pair<int, const char*> names[] = { { 1, "ready" }, { 2, "missing engine" }, { 3, "missing map" },
        { 4, "missing game/mod" }, { 5, "partial" }, { 0, "unknown" }, { 6, "unknown" }, { -1, "unknown" } };
    for (auto [value, name] : names)
        EXPECT_EQ(ContentStatusName(value), name) << value;
}
