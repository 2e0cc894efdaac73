// LobbyDispatcherIndexes: the lookups the lobby window's dispatcher repeats
// for every server line, kept in hash indexes so that a login burst of
// thousands of users and battles, or a hostile server's flood of lines, costs
// time in proportion to its length; and the bounds on the users, battles,
// chat lines and per-user maps one connection may make the window keep. The
// indexes and counts must change together with what they index, so the
// fields are private and change only through the operations here. The record
// works on its window's model and chat lines.
#pragma once

#include "lobby/LobbyRecords.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class VarnelLobbyWindow;

class LobbyDispatcherIndexes {
public:
    explicit LobbyDispatcherIndexes(VarnelLobbyWindow& window);
    LobbyDispatcherIndexes(const LobbyDispatcherIndexes&) = delete;
    LobbyDispatcherIndexes& operator=(const LobbyDispatcherIndexes&) = delete;

    // --- who is in which battle ---
    // User name -> battle id.
    const std::unordered_map<std::string, int32_t>& userBattle() const { return m_userBattle; }
    // Battle id -> users that userBattle puts in it.
    const std::unordered_map<int32_t, std::unordered_set<std::string>>& battleUsers() const { return m_battleUsers; }
    void SetUserBattle(const std::string& user, int32_t battleId);
    void EraseUserBattle(const std::string& user);
    // Erases every userBattle entry that points to the battle.
    void ForgetBattleUsers(int32_t battleId);
    void ClearUserBattles();
    // Players and spectators that userBattle puts in the battle: a user whose
    // roomUserStatus says spectator counts as one, everyone else as a player.
    struct MemberCounts {
        int32_t players { 0 };
        int32_t spectators { 0 };
    };
    MemberCounts BattleMemberCounts(int32_t battleId) const;

    // --- the battle status the server last told of each user ---
    const std::unordered_map<std::string, varnellobby::RoomUser>& roomUserStatus() const { return m_roomUserStatus; }
    void SetRoomUserStatus(const std::string& user, const varnellobby::RoomUser& status);
    void ClearRoomUserStatus();
    // Sets the rank of the user's entry, when there is one.
    void SetStatusRank(const std::string& user, int32_t rank);
    // Raises every entry's rank to at least floor.
    void RaiseStatusRanks(int32_t floor);
    // Runs fn on every roomUserStatus entry whose name normalises to the key.
    void ForEachStatusNormalised(const std::string& normalisedName,
        const std::function<void(varnellobby::RoomUser&)>& fn);

    // --- users and battles of the model ---
    // The position in lobby.users of the first user with that normalised name,
    // or -1. Rebuilt whenever lobby.users changed behind the index's back.
    int32_t FindUserIndex(const std::string& normalisedName);
    // UpsertLobbyUser of the model, through the index and within the bounds.
    void UpsertUser(const varnellobby::LobbyUser& user);
    // Removes every user of exactly that name; the last user takes its place.
    void RemoveUser(const std::string& name);
    // The model's UserRank through the index.
    int32_t IndexedUserRank(const std::string& name);
    // Position in lobby.battles of the first battle with that id, or -1.
    int32_t FindBattleIndex(int32_t battleId);
    // Whether some listed battle has exactly that founder.
    bool HasBattleOfFounder(const std::string& founder);
    // Positions of the battles with exactly that founder.
    std::vector<size_t> BattlesOfFounder(const std::string& founder);
    // Appends a battle, within the bounds.
    void AppendBattle(varnellobby::BattleInfo battle);
    // Removes the battle at the position; the last battle takes its place.
    void RemoveBattleAt(size_t position);
    // Replaces the battle at the position, keeping the indexes in step.
    void ReplaceBattleAt(size_t position, varnellobby::BattleInfo battle);
    // Runs change on the battle at the position, whose id and founder it must
    // keep, and keeps the byte count and the bounds in step.
    void UpdateBattleAt(size_t position, const std::function<void(varnellobby::BattleInfo&)>& change);
    // Sets one script tag of the battle at the position.
    void SetBattleScriptTag(size_t position, const std::string& key, const std::string& value);
    // Drops the user and battle indexes; the next lookup rebuilds them.
    void InvalidateIndexes();
    // Appends to the window's chatLines, within the bounds.
    void AppendChatLine(const varnellobby::ChatMessage& message);
    // How often the user index was built from the whole user list: a login
    // burst must not rebuild it per line. Read by tests.
    uint64_t UserIndexRebuilds() const { return m_userIndexRebuilds; }

private:
    void RebuildUserIndex();
    void RebuildBattleIndex();
    bool BattleIndexCurrent();
    void CountMember(int32_t battleId, const std::string& user, int32_t step);
    void RecountMembers();
    void TrimUsers();
    void TrimBattles();
    void TrimUserMaps();
    void RebuildStatusIndex();

    VarnelLobbyWindow& m_window;
    // The window's model, whose users and battles the indexes cover.
    varnellobby::LobbyStateModel& m_lobby;
    std::unordered_map<std::string, int32_t> m_userBattle;
    std::unordered_map<int32_t, std::unordered_set<std::string>> m_battleUsers;
    std::unordered_map<std::string, varnellobby::RoomUser> m_roomUserStatus;
    std::unordered_map<std::string, size_t> m_userIndex;
    size_t m_userIndexSize { 0 };
    bool m_userIndexValid { false };
    size_t m_userBytes { 0 };
    uint64_t m_userIndexRebuilds { 0 };
    std::unordered_map<int32_t, size_t> m_battleIndex;
    std::unordered_map<std::string, std::vector<size_t>> m_founderPositions;
    size_t m_battleIndexSize { 0 };
    bool m_battleIndexValid { false };
    size_t m_battleBytes { 0 };
    std::unordered_map<int32_t, MemberCounts> m_memberCounts;
    // Normalised name -> the roomUserStatus names that normalise to it.
    std::unordered_map<std::string, std::vector<std::string>> m_statusNames;
    size_t m_statusIndexed { 0 };
    size_t m_chatBytes { 0 };
    size_t m_chatCounted { 0 };
};
