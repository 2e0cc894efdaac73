// Plain value records of what the lobby server has told the client (battles,
// users, channels, chat, the battle room) and the LobbyStateModel holding them.
// Main thread only; every lookup is a linear search.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace varnellobby {

// Content status of a battle as the content evaluation sets it.
enum ContentStatus : int {
    ContentStatusUnknown = 0,
    ContentStatusReady = 1,
    ContentStatusMissingEngine = 2,
    ContentStatusMissingMap = 3,
    ContentStatusMissingGame = 4,
    ContentStatusPartial = 5,
};

struct BattleInfo {
    int32_t id { -1 };
    std::string founder;
    std::string title;
    std::string engineName;
    std::string map;
    std::string game;
    std::string engineVersion;
    std::string hostIp;
    int32_t port { 0 };
    std::string mapHash;
    std::string scriptPassword;
    std::string hashCode;
    int32_t playerCount { 0 };
    int32_t spectatorCount { 0 };
    int32_t maxPlayers { 0 };
    int32_t rank { 0 };
    int32_t natType { 0 };
    bool locked { false };
    bool passworded { false };
    int32_t syncState { ContentStatusUnknown };
    bool engineLocal { false };
    bool mapLocal { false };
    bool gameLocal { false };
    std::vector<std::string> missing;
    std::map<std::string, std::string> scriptTags;
};

struct LobbyUser {
    std::string name;
    std::string extra;
    bool inGame { false };
    bool away { false };
    int32_t rank { -1 };
};

// A person in the battle room; -1 marks a value the server has not sent yet.
struct RoomUser {
    std::string name;
    bool spectator { false };
    int32_t team { -1 };
    int32_t ally { -1 };
    int32_t side { -1 };
    int32_t rank { -1 };
    double skill { -1.0 };
    int32_t handicap { 0 };
    int32_t sync { 0 };
    int32_t colour { -1 };
    bool ready { false };
};

struct ChatMessage {
    std::string channel;
    std::string user;
    std::string text;
    bool system { false };
    std::string time;
};

struct ChannelInfo {
    std::string name;
    std::vector<std::string> users;
    std::vector<ChatMessage> messages;
    int64_t unread { 0 };
};

// A start box of an ally team; coordinates 0..200 across the map.
struct StartRect {
    int32_t ally { 0 };
    int32_t left { 0 };
    int32_t top { 0 };
    int32_t right { 0 };
    int32_t bottom { 0 };
};

class LobbyStateModel {
public:
    void AppendLobbyLog(const std::string& text, bool fromServer);
    // Matches users by normalised name; a new rank below 0 or an empty extra
    // keeps the stored value.
    void UpsertLobbyUser(const LobbyUser& user);
    ChannelInfo& FindOrAddChannel(const std::string& name);
    void AddChannelUser(const std::string& channel, const std::string& user);
    void RemoveChannelUser(const std::string& channel, const std::string& user);
    void AppendChannelMessage(const ChatMessage& message);
    // A record without battle status never overwrites an existing row.
    void UpsertRoomUser(const RoomUser& roomUser);
    void RemoveBattleUser(const std::string& name);
    int32_t UserRank(const std::string& name) const;
    bool LookupNameFlag(const std::string& name) const;

    bool connected { false };
    bool loggedIn { false };
    std::string serverHost;
    int32_t serverPort { 0 };
    std::string ownName;
    std::string currentChannel { "main" };
    std::vector<LobbyUser> users;
    std::vector<ChannelInfo> channels;
    std::vector<BattleInfo> battles;
    std::vector<ChatMessage> lobbyLog;
    std::vector<RoomUser> roomUsers;
};

// The update replaces the stored user, except that an unset rank (below 0)
// or an empty extra keeps the stored one.
void MergeLobbyUser(LobbyUser& stored, const LobbyUser& update);
bool IsBattleChannelName(const std::string& channel);
std::string ContentStatusName(int value);

} // namespace varnellobby
