// VarnelLobbyWindow: the lookups the dispatcher repeats for every line, kept
// in hash indexes so that a login burst of thousands of users and battles, or
// a hostile server's flood of lines, costs time in proportion to its length.
// The user and battle indexes check themselves against the model's lists and
// are rebuilt when those changed behind their back; removals move the last
// entry into the hole, so that no removal shifts the whole list. The battle
// membership index and the member counts follow userBattle and
// roomUserStatus, which are changed only through the functions below. Also
// the bounds on the users, battles, chat lines and per-user maps one
// connection may make the window keep.
#include "lobbyview/VarnelLobbyWindow.h"

#include "lobby/LobbyText.h"

#include <algorithm>

using namespace varnellobby;

namespace {

// Past a bound the oldest entries go down to half of it: dropping from the
// front of a list moves the rest, and rebuilds its index, so it is done
// rarely and in bulk. Only a hostile server gets there.
size_t Slack(size_t bound)
{
    return bound / 2;
}

// Takes the user out of the battle's member set; an emptied set goes.
void LeaveMembers(std::unordered_map<int32_t, std::unordered_set<std::string>>& battleUsers, int32_t battleId,
    const std::string& user)
{
    auto members = battleUsers.find(battleId);
    if (members == battleUsers.end())
        return;
    members->second.erase(user);
    if (members->second.empty())
        battleUsers.erase(members);
}

} // namespace

void VarnelLobbyWindow::CountMember(int32_t battleId, const std::string& user, int32_t step)
{
    auto status = roomUserStatus.find(user);
    MemberCounts& counts = m_memberCounts[battleId];
    if (status != roomUserStatus.end() && status->second.spectator)
        counts.spectators += step;
    else
        counts.players += step;
    if (counts.players <= 0 && counts.spectators <= 0)
        m_memberCounts.erase(battleId);
}

void VarnelLobbyWindow::RecountMembers()
{
    m_memberCounts.clear();
    for (const auto& [battleId, members] : battleUsers) {
        for (const std::string& user : members)
            CountMember(battleId, user, 1);
    }
}

VarnelLobbyWindow::MemberCounts VarnelLobbyWindow::BattleMemberCounts(int32_t battleId) const
{
    auto counts = m_memberCounts.find(battleId);
    return counts == m_memberCounts.end() ? MemberCounts {} : counts->second;
}

void VarnelLobbyWindow::SetUserBattle(const std::string& user, int32_t battleId)
{
    auto [entry, added] = userBattle.try_emplace(user, battleId);
    if (!added) {
        if (entry->second == battleId)
            return;
        CountMember(entry->second, user, -1);
        LeaveMembers(battleUsers, entry->second, user);
        entry->second = battleId;
    }
    battleUsers[battleId].insert(user);
    CountMember(battleId, user, 1);
    if (added && userBattle.size() > lobby.limits.users)
        TrimUserMaps();
}

void VarnelLobbyWindow::EraseUserBattle(const std::string& user)
{
    auto entry = userBattle.find(user);
    if (entry == userBattle.end())
        return;
    CountMember(entry->second, user, -1);
    LeaveMembers(battleUsers, entry->second, user);
    userBattle.erase(entry);
}

void VarnelLobbyWindow::ForgetBattleUsers(int32_t battleId)
{
    auto members = battleUsers.find(battleId);
    if (members == battleUsers.end())
        return;
    for (const std::string& user : members->second)
        userBattle.erase(user);
    battleUsers.erase(members);
    m_memberCounts.erase(battleId);
}

void VarnelLobbyWindow::ClearUserBattles()
{
    userBattle.clear();
    battleUsers.clear();
    m_memberCounts.clear();
}

void VarnelLobbyWindow::SetRoomUserStatus(const std::string& user, const RoomUser& status)
{
    if (m_statusIndexed != roomUserStatus.size())
        RebuildStatusIndex();
    auto battle = userBattle.find(user);
    auto entry = roomUserStatus.find(user);
    if (entry != roomUserStatus.end()) {
        const bool changedKind = entry->second.spectator != status.spectator;
        if (battle != userBattle.end() && changedKind)
            CountMember(battle->second, user, -1);
        entry->second = status;
        if (battle != userBattle.end() && changedKind)
            CountMember(battle->second, user, 1);
        return;
    }
    // Without an entry the user counted as a player.
    if (battle != userBattle.end())
        CountMember(battle->second, user, -1);
    roomUserStatus.emplace(user, status);
    if (battle != userBattle.end())
        CountMember(battle->second, user, 1);
    m_statusNames[NormalizeName(user)].push_back(user);
    ++m_statusIndexed;
    if (roomUserStatus.size() > lobby.limits.users)
        TrimUserMaps();
}

void VarnelLobbyWindow::ClearRoomUserStatus()
{
    roomUserStatus.clear();
    RebuildStatusIndex();
    RecountMembers();
}

void VarnelLobbyWindow::RebuildStatusIndex()
{
    m_statusNames.clear();
    for (const auto& entry : roomUserStatus)
        m_statusNames[NormalizeName(entry.first)].push_back(entry.first);
    m_statusIndexed = roomUserStatus.size();
}

void VarnelLobbyWindow::ForEachStatusNormalised(const std::string& normalisedName,
    const std::function<void(RoomUser&)>& fn)
{
    if (m_statusIndexed != roomUserStatus.size())
        RebuildStatusIndex();
    auto names = m_statusNames.find(normalisedName);
    if (names == m_statusNames.end())
        return;
    for (const std::string& name : names->second) {
        auto status = roomUserStatus.find(name);
        if (status != roomUserStatus.end())
            fn(status->second);
    }
}

// The per-user maps follow what the server says about users in battles; a
// server that names ever new users would grow them without end. Past the
// user bound they keep the room's people and, when that is not enough, an
// arbitrary share of the rest.
void VarnelLobbyWindow::TrimUserMaps()
{
    lobby.ReportBound(LobbyStore::Users);
    const size_t keep = Slack(lobby.limits.users);
    const std::string own = OwnName();
    auto inRoom = [&](const std::string& user) {
        return user == own || lobby.FindRoomUser(user) != nullptr;
    };
    if (userBattle.size() > keep) {
        for (auto it = userBattle.begin(); it != userBattle.end() && userBattle.size() > keep;) {
            if (inRoom(it->first)) {
                ++it;
                continue;
            }
            LeaveMembers(battleUsers, it->second, it->first);
            it = userBattle.erase(it);
        }
    }
    if (roomUserStatus.size() > keep) {
        for (auto it = roomUserStatus.begin(); it != roomUserStatus.end() && roomUserStatus.size() > keep;) {
            if (inRoom(it->first)) {
                ++it;
                continue;
            }
            it = roomUserStatus.erase(it);
        }
        RebuildStatusIndex();
    }
    RecountMembers();
}

void VarnelLobbyWindow::RebuildUserIndex()
{
    ++m_userIndexRebuilds;
    m_userIndex.clear();
    m_userBytes = 0;
    for (size_t i = 0; i < lobby.users.size(); ++i) {
        m_userIndex.try_emplace(NormalizeName(lobby.users[i].name), i);
        m_userBytes += RecordBytes(lobby.users[i]);
    }
    m_userIndexSize = lobby.users.size();
    m_userIndexValid = true;
}

int32_t VarnelLobbyWindow::FindUserIndex(const std::string& normalisedName)
{
    if (!m_userIndexValid || m_userIndexSize != lobby.users.size())
        RebuildUserIndex();
    auto found = m_userIndex.find(normalisedName);
    if (found != m_userIndex.end() && found->second < lobby.users.size()
        && NormalizeName(lobby.users[found->second].name) == normalisedName)
        return static_cast<int32_t>(found->second);
    if (found == m_userIndex.end())
        return -1;
    // The list was changed in place: look again with a fresh index.
    RebuildUserIndex();
    found = m_userIndex.find(normalisedName);
    return found == m_userIndex.end() ? -1 : static_cast<int32_t>(found->second);
}

void VarnelLobbyWindow::UpsertUser(const LobbyUser& user)
{
    const std::string key = NormalizeName(user.name);
    const int32_t index = FindUserIndex(key);
    if (index < 0) {
        lobby.users.push_back(user);
        m_userIndex.try_emplace(key, lobby.users.size() - 1);
        m_userIndexSize = lobby.users.size();
        m_userBytes += RecordBytes(user);
        TrimUsers();
        return;
    }
    LobbyUser& stored = lobby.users[static_cast<size_t>(index)];
    m_userBytes -= std::min(m_userBytes, RecordBytes(stored));
    MergeLobbyUser(stored, user);
    m_userBytes += RecordBytes(stored);
    TrimUsers();
}

void VarnelLobbyWindow::RemoveUser(const std::string& name)
{
    for (;;) {
        const std::string key = NormalizeName(name);
        const int32_t index = FindUserIndex(key);
        if (index < 0)
            return;
        const size_t position = static_cast<size_t>(index);
        if (lobby.users[position].name != name) {
            // Only a list filled behind the index can hold the exact name
            // after another one of the same normalised form.
            std::erase_if(lobby.users, [&](const LobbyUser& user) { return user.name == name; });
            m_userIndexValid = false;
            return;
        }
        m_userBytes -= std::min(m_userBytes, RecordBytes(lobby.users[position]));
        m_userIndex.erase(key);
        if (position + 1 != lobby.users.size()) {
            lobby.users[position] = std::move(lobby.users.back());
            m_userIndex[NormalizeName(lobby.users[position].name)] = position;
        }
        lobby.users.pop_back();
        m_userIndexSize = lobby.users.size();
    }
}

void VarnelLobbyWindow::TrimUsers()
{
    const LobbyStoreLimits& limits = lobby.limits;
    if (lobby.users.size() <= limits.users && m_userBytes <= limits.userBytes)
        return;
    lobby.ReportBound(LobbyStore::Users);
    // The earliest listed go; the newest one stays whatever its size.
    size_t drop = 0;
    size_t count = lobby.users.size();
    size_t bytes = m_userBytes;
    while (drop + 1 < lobby.users.size() && (count > Slack(limits.users) || bytes > Slack(limits.userBytes))) {
        bytes -= std::min(bytes, RecordBytes(lobby.users[drop]));
        --count;
        ++drop;
    }
    lobby.users.erase(lobby.users.begin(), lobby.users.begin() + static_cast<std::ptrdiff_t>(drop));
    RebuildUserIndex();
}

int32_t VarnelLobbyWindow::IndexedUserRank(const std::string& name)
{
    const int32_t index = FindUserIndex(NormalizeName(name));
    return index < 0 ? -1 : lobby.users[static_cast<size_t>(index)].rank;
}

void VarnelLobbyWindow::RebuildBattleIndex()
{
    m_battleIndex.clear();
    m_founderPositions.clear();
    m_battleBytes = 0;
    for (size_t i = 0; i < lobby.battles.size(); ++i) {
        m_battleIndex.try_emplace(lobby.battles[i].id, i);
        m_founderPositions[lobby.battles[i].founder].push_back(i);
        m_battleBytes += RecordBytes(lobby.battles[i]);
    }
    m_battleIndexSize = lobby.battles.size();
    m_battleIndexValid = true;
}

bool VarnelLobbyWindow::BattleIndexCurrent()
{
    if (!m_battleIndexValid || m_battleIndexSize != lobby.battles.size())
        RebuildBattleIndex();
    return true;
}

int32_t VarnelLobbyWindow::FindBattleIndex(int32_t battleId)
{
    BattleIndexCurrent();
    auto found = m_battleIndex.find(battleId);
    if (found == m_battleIndex.end())
        return -1;
    if (found->second < lobby.battles.size() && lobby.battles[found->second].id == battleId)
        return static_cast<int32_t>(found->second);
    RebuildBattleIndex();
    found = m_battleIndex.find(battleId);
    return found == m_battleIndex.end() ? -1 : static_cast<int32_t>(found->second);
}

std::vector<size_t> VarnelLobbyWindow::BattlesOfFounder(const std::string& founder)
{
    BattleIndexCurrent();
    auto found = m_founderPositions.find(founder);
    if (found == m_founderPositions.end())
        return {};
    for (size_t position : found->second) {
        if (position >= lobby.battles.size() || lobby.battles[position].founder != founder) {
            RebuildBattleIndex();
            found = m_founderPositions.find(founder);
            return found == m_founderPositions.end() ? std::vector<size_t> {} : found->second;
        }
    }
    return found->second;
}

bool VarnelLobbyWindow::HasBattleOfFounder(const std::string& founder)
{
    return !BattlesOfFounder(founder).empty();
}

void VarnelLobbyWindow::AppendBattle(BattleInfo battle)
{
    BattleIndexCurrent();
    const size_t position = lobby.battles.size();
    m_battleIndex.try_emplace(battle.id, position);
    m_founderPositions[battle.founder].push_back(position);
    m_battleBytes += RecordBytes(battle);
    lobby.battles.push_back(std::move(battle));
    m_battleIndexSize = lobby.battles.size();
    TrimBattles();
}

void VarnelLobbyWindow::RemoveBattleAt(size_t position)
{
    BattleIndexCurrent();
    if (position >= lobby.battles.size())
        return;
    auto forget = [&](size_t at) {
        const BattleInfo& battle = lobby.battles[at];
        auto id = m_battleIndex.find(battle.id);
        if (id != m_battleIndex.end() && id->second == at)
            m_battleIndex.erase(id);
        auto founder = m_founderPositions.find(battle.founder);
        if (founder != m_founderPositions.end()) {
            std::erase(founder->second, at);
            if (founder->second.empty())
                m_founderPositions.erase(founder);
        }
    };
    const size_t last = lobby.battles.size() - 1;
    m_battleBytes -= std::min(m_battleBytes, RecordBytes(lobby.battles[position]));
    forget(position);
    if (position != last) {
        forget(last);
        lobby.battles[position] = std::move(lobby.battles[last]);
        m_battleIndex[lobby.battles[position].id] = position;
        m_founderPositions[lobby.battles[position].founder].push_back(position);
    }
    lobby.battles.pop_back();
    m_battleIndexSize = lobby.battles.size();
    // Another battle of the same id (only negative ids repeat) is found again
    // by a fresh index.
    if (m_battleIndex.size() != lobby.battles.size())
        m_battleIndexValid = false;
}

void VarnelLobbyWindow::ReplaceBattleAt(size_t position, BattleInfo battle)
{
    BattleIndexCurrent();
    BattleInfo& stored = lobby.battles[position];
    m_battleBytes -= std::min(m_battleBytes, RecordBytes(stored));
    m_battleBytes += RecordBytes(battle);
    const bool sameKeys = stored.id == battle.id && stored.founder == battle.founder;
    stored = std::move(battle);
    if (!sameKeys)
        m_battleIndexValid = false;
    TrimBattles();
}

void VarnelLobbyWindow::SetBattleScriptTag(size_t position, const std::string& key, const std::string& value)
{
    BattleIndexCurrent();
    const int32_t id = lobby.battles[position].id;
    std::map<std::string, std::string>& tags = lobby.battles[position].scriptTags;
    auto [entry, added] = tags.try_emplace(key, value);
    if (added) {
        m_battleBytes += ScriptTagBytes(key, value);
    } else {
        m_battleBytes -= std::min(m_battleBytes, entry->second.size());
        m_battleBytes += value.size();
        entry->second = value;
    }
    if (m_battleBytes <= lobby.limits.battleBytes)
        return;
    TrimBattles();
    if (m_battleBytes <= lobby.limits.battleBytes)
        return;
    // The battle's own tags are what takes the bound: the tag just set goes
    // again, and the battle keeps what it had.
    const int32_t now = FindBattleIndex(id);
    if (now < 0)
        return;
    std::map<std::string, std::string>& kept = lobby.battles[static_cast<size_t>(now)].scriptTags;
    auto tag = kept.find(key);
    if (tag != kept.end()) {
        m_battleBytes -= std::min(m_battleBytes, ScriptTagBytes(key, tag->second));
        kept.erase(tag);
    }
}

void VarnelLobbyWindow::TrimBattles()
{
    const LobbyStoreLimits& limits = lobby.limits;
    if (lobby.battles.size() <= limits.battles && m_battleBytes <= limits.battleBytes)
        return;
    lobby.ReportBound(LobbyStore::Battles);
    // The earliest listed go, but not the room's battle nor the newest one.
    size_t count = lobby.battles.size();
    size_t bytes = m_battleBytes;
    std::vector<bool> dropped(lobby.battles.size(), false);
    for (size_t i = 0; i + 1 < lobby.battles.size()
         && (count > Slack(limits.battles) || bytes > Slack(limits.battleBytes));
         ++i) {
        const BattleInfo& battle = lobby.battles[i];
        if (roomBattleId >= 0 && battle.id == roomBattleId)
            continue;
        bytes -= std::min(bytes, RecordBytes(battle));
        --count;
        dropped[i] = true;
        ForgetBattleUsers(battle.id);
    }
    if (count == lobby.battles.size())
        return;
    size_t position = 0;
    std::erase_if(lobby.battles, [&](const BattleInfo&) { return dropped[position++]; });
    RebuildBattleIndex();
    RefreshBattleListView();
}

void VarnelLobbyWindow::InvalidateIndexes()
{
    m_userIndexValid = false;
    m_battleIndexValid = false;
}

void VarnelLobbyWindow::AppendChatLine(const ChatMessage& message)
{
    if (m_chatCounted != chatLines.size()) {
        // Changed behind the count's back: count again.
        m_chatBytes = 0;
        for (const ChatMessage& line : chatLines)
            m_chatBytes += RecordBytes(line);
    }
    chatLines.push_back(message);
    m_chatBytes += RecordBytes(message);
    const LobbyStoreLimits& limits = lobby.limits;
    if (chatLines.size() > limits.chatLines || m_chatBytes > limits.chatBytes) {
        lobby.ReportBound(LobbyStore::Chat);
        while (chatLines.size() > 1 && (chatLines.size() > limits.chatLines || m_chatBytes > limits.chatBytes)) {
            m_chatBytes -= std::min(m_chatBytes, RecordBytes(chatLines.front()));
            chatLines.pop_front();
        }
    }
    m_chatCounted = chatLines.size();
}
