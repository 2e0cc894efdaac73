// Record operations of the lobby state model; names compare through NormalizeName.
#include "lobby/LobbyRecords.h"

#include "lobby/LobbyText.h"

#include <algorithm>

namespace varnellobby {

void LobbyStateModel::AppendLobbyLog(const std::string& text, bool fromServer)
{
    ChatMessage message;
    message.channel = "server";
    message.user = fromServer ? "server" : "client";
    message.text = text;
    message.system = fromServer;
    message.time = FormatClockTime();
    lobbyLog.push_back(std::move(message));
}

void LobbyStateModel::UpsertLobbyUser(const LobbyUser& user)
{
    const std::string key = NormalizeName(user.name);
    for (LobbyUser& existing : users) {
        if (NormalizeName(existing.name) != key)
            continue;
        MergeLobbyUser(existing, user);
        return;
    }
    users.push_back(user);
}

void MergeLobbyUser(LobbyUser& stored, const LobbyUser& update)
{
    LobbyUser merged = update;
    if (merged.rank < 0)
        merged.rank = stored.rank;
    if (merged.extra.empty())
        merged.extra = stored.extra;
    stored = std::move(merged);
}

ChannelInfo& LobbyStateModel::FindOrAddChannel(const std::string& name)
{
    for (ChannelInfo& channel : channels) {
        if (channel.name == name)
            return channel;
    }
    ChannelInfo channel;
    channel.name = name;
    channels.push_back(std::move(channel));
    return channels.back();
}

void LobbyStateModel::AddChannelUser(const std::string& channelName, const std::string& user)
{
    ChannelInfo& channel = FindOrAddChannel(channelName);
    if (std::find(channel.users.begin(), channel.users.end(), user) == channel.users.end())
        channel.users.push_back(user);
}

void LobbyStateModel::RemoveChannelUser(const std::string& channelName, const std::string& user)
{
    for (ChannelInfo& channel : channels) {
        if (channel.name != channelName)
            continue;
        std::erase(channel.users, user);
        return;
    }
}

void LobbyStateModel::AppendChannelMessage(const ChatMessage& message)
{
    ChannelInfo& channel = FindOrAddChannel(message.channel);
    channel.messages.push_back(message);
    channel.unread += 1;
}

void LobbyStateModel::UpsertRoomUser(const RoomUser& roomUser)
{
    for (RoomUser& existing : roomUsers) {
        if (existing.name != roomUser.name)
            continue;
        bool hasStatus = roomUser.team >= 0 || roomUser.ally >= 0 || roomUser.side >= 0 || roomUser.ready;
        if (!hasStatus)
            return;
        RoomUser merged = roomUser;
        if (merged.rank < 0)
            merged.rank = existing.rank;
        if (merged.skill < 0)
            merged.skill = existing.skill;
        if (merged.handicap < 0)
            merged.handicap = existing.handicap;
        if (merged.colour < 0)
            merged.colour = existing.colour;
        existing = std::move(merged);
        return;
    }
    roomUsers.push_back(roomUser);
}

void LobbyStateModel::RemoveBattleUser(const std::string& name)
{
    std::erase_if(roomUsers, [&](const RoomUser& user) { return user.name == name; });
}

int32_t LobbyStateModel::UserRank(const std::string& name) const
{
    const std::string key = NormalizeName(name);
    for (const LobbyUser& user : users) {
        if (NormalizeName(user.name) == key)
            return user.rank;
    }
    return -1;
}

bool LobbyStateModel::LookupNameFlag(const std::string& name) const
{
    for (const LobbyUser& user : users) {
        if (user.name == name)
            return user.inGame;
    }
    return false;
}

bool IsBattleChannelName(const std::string& channel)
{
    return channel == "battle" || channel.rfind("__battle__", 0) == 0;
}

std::string ContentStatusName(int value)
{
    switch (value) {
    case ContentStatusReady: return "ready";
    case ContentStatusMissingEngine: return "missing engine";
    case ContentStatusMissingMap: return "missing map";
    case ContentStatusMissingGame: return "missing game/mod";
    case ContentStatusPartial: return "partial";
    default: return "unknown";
    }
}

} // namespace varnellobby
