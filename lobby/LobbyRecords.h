// Plain value records of what the lobby server has told the client (battles,
// users, channels, chat, the battle room) and the LobbyStateModel holding them,
// with the bounds on what one connection may make it keep. Main thread only.
// Channels, their users and the room's people are found through indexes the
// model keeps beside its lists; the other lookups are linear searches.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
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
    // No duplicates. Changed only through the model's channel operations,
    // which keep their index in step; a removal moves the last user into the
    // removed one's place.
    std::vector<std::string> users;
    std::deque<ChatMessage> messages;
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

// How much the lobby keeps of what a server sends, in entries and in bytes
// (the bytes of an entry's texts plus the size of its record). Past a bound
// the oldest entries go first, and one log line says so. The defaults leave
// room for the biggest real lobbies many times over.
struct LobbyStoreLimits {
    size_t logLines { 50000 };
    size_t logBytes { 8u << 20 };
    // The window's list of every chat line.
    size_t chatLines { 10000 };
    size_t chatBytes { 8u << 20 };
    // The messages of all channels together.
    size_t messageLines { 20000 };
    size_t messageBytes { 8u << 20 };
    // Channels with their names and user lists.
    size_t channels { 5000 };
    size_t channelBytes { 16u << 20 };
    size_t users { 50000 };
    size_t userBytes { 16u << 20 };
    size_t battles { 5000 };
    size_t battleBytes { 32u << 20 };
    // The people of the battle room: newcomers beyond it are not listed.
    size_t roomUsers { 1000 };
};

// The stores that the limits bound, for their one log line each.
enum class LobbyStore { Log, Chat, Messages, Channels, Users, Battles, Room };

// Bytes an entry counts for against its bound.
size_t RecordBytes(const ChatMessage& message);
size_t RecordBytes(const LobbyUser& user);
size_t RecordBytes(const BattleInfo& battle, bool withScriptTags = true);
// One script tag of a battle.
size_t ScriptTagBytes(const std::string& key, const std::string& value);

class LobbyStateModel {
public:
    void AppendLobbyLog(const std::string& text, bool fromServer);
    // Matches users by normalised name; a new rank below 0 or an empty extra
    // keeps the stored value.
    void UpsertLobbyUser(const LobbyUser& user);
    ChannelInfo& FindOrAddChannel(const std::string& name);
    void AddChannelUser(const std::string& channel, const std::string& user);
    void RemoveChannelUser(const std::string& channel, const std::string& user);
    // Replaces the channel's users with the names, in order, without duplicates.
    void SetChannelUsers(const std::string& channel, const std::vector<std::string>& users);
    // RemoveChannelUser for every channel the user is in.
    void RemoveUserFromChannels(const std::string& user);
    void AppendChannelMessage(const ChatMessage& message);
    // A record without battle status never overwrites an existing row; a new
    // person is not listed once the room holds limits.roomUsers.
    void UpsertRoomUser(const RoomUser& roomUser);
    // Moves the last person into the removed one's place.
    void RemoveBattleUser(const std::string& name);
    // Runs fn on every person of the room whose name normalises to the key.
    void ForEachRoomUserNormalised(const std::string& normalisedName, const std::function<void(RoomUser&)>& fn);
    // The room's person of exactly that name, or null.
    RoomUser* FindRoomUser(const std::string& name);
    int32_t UserRank(const std::string& name) const;
    bool LookupNameFlag(const std::string& name) const;

    // Logs the bound's line, once per store until ResetBoundReports.
    void ReportBound(LobbyStore store);
    // A new connection: each bound may be reported again.
    void ResetBoundReports();

    LobbyStoreLimits limits;
    // Where the bound lines go (the window's log); Core::Printf when empty.
    std::function<void(const std::string&)> logLine;

    bool connected { false };
    bool loggedIn { false };
    std::string serverHost;
    int32_t serverPort { 0 };
    std::string ownName;
    std::string currentChannel { "main" };
    std::vector<LobbyUser> users;
    std::vector<ChannelInfo> channels;
    std::vector<BattleInfo> battles;
    std::deque<ChatMessage> lobbyLog;
    std::vector<RoomUser> roomUsers;

private:
    using Positions = std::unordered_map<std::string, size_t>;

    // Index of the channel named so, or -1; rebuilds the index when the list
    // changed behind its back.
    int64_t FindChannelIndex(const std::string& name);
    void RebuildChannelIndex();
    // The channel's user positions, rebuilt when they no longer match its list.
    Positions& ChannelUserPositions(const ChannelInfo& channel);
    void RemoveChannelUserAt(ChannelInfo& channel, Positions& positions, size_t position);
    // Drops the oldest channels (or, when the changed one alone is too big,
    // its oldest users) until the channels fit their bounds again.
    void TrimChannels(const std::string& changed);
    void DropChannelBytes(const ChannelInfo& channel);
    void TrimMessages();
    void TrimLog();
    void SyncRoomIndex();
    void IndexRoomUser(size_t position);

    std::unordered_map<std::string, size_t> m_channelIndex;
    size_t m_channelIndexSize { 0 };
    bool m_channelIndexValid { false };
    // Channel name -> user -> position in its users.
    std::unordered_map<std::string, Positions> m_channelUsers;
    // User -> the channels that list the user.
    std::unordered_map<std::string, std::unordered_set<std::string>> m_userChannels;
    size_t m_channelBytes { 0 };
    // The channel of every kept message, oldest first: which channel gives up
    // its first message when the messages are over their bound. Entries of
    // channels that are gone are skipped.
    std::deque<std::string> m_messageOrder;
    size_t m_messageCount { 0 };
    size_t m_messageBytes { 0 };
    size_t m_logBytes { 0 };
    size_t m_logCounted { 0 };
    // Exact name -> position, and normalised name -> exact names, of roomUsers.
    Positions m_roomPositions;
    std::unordered_map<std::string, std::vector<std::string>> m_roomNormalised;
    size_t m_roomIndexSize { 0 };
    std::unordered_set<int> m_reported;
};

// The update replaces the stored user, except that an unset rank (below 0)
// or an empty extra keeps the stored one.
void MergeLobbyUser(LobbyUser& stored, const LobbyUser& update);
bool IsBattleChannelName(const std::string& channel);
std::string ContentStatusName(int value);

} // namespace varnellobby
