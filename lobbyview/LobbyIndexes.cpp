// VarnelLobbyWindow: the lookups the dispatcher repeats for every line, kept
// in hash indexes so that a login burst of thousands of users and battles
// costs time in proportion to its length. The user and battle indexes check
// themselves against the model's lists and are rebuilt when those changed
// behind their back; the battle membership index follows userBattle, which is
// changed only through the functions below.
#include "lobbyview/VarnelLobbyWindow.h"

#include "lobby/LobbyText.h"

using namespace varnellobby;

namespace {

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

void VarnelLobbyWindow::SetUserBattle(const std::string& user, int32_t battleId)
{
    auto [entry, added] = userBattle.try_emplace(user, battleId);
    if (!added) {
        if (entry->second == battleId)
            return;
        LeaveMembers(battleUsers, entry->second, user);
        entry->second = battleId;
    }
    battleUsers[battleId].insert(user);
}

void VarnelLobbyWindow::EraseUserBattle(const std::string& user)
{
    auto entry = userBattle.find(user);
    if (entry == userBattle.end())
        return;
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
}

void VarnelLobbyWindow::ClearUserBattles()
{
    userBattle.clear();
    battleUsers.clear();
}

void VarnelLobbyWindow::RebuildUserIndex()
{
    ++m_userIndexRebuilds;
    m_userIndex.clear();
    for (size_t i = 0; i < lobby.users.size(); ++i)
        m_userIndex.try_emplace(NormalizeName(lobby.users[i].name), i);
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
        return;
    }
    MergeLobbyUser(lobby.users[static_cast<size_t>(index)], user);
}

int32_t VarnelLobbyWindow::IndexedUserRank(const std::string& name)
{
    const int32_t index = FindUserIndex(NormalizeName(name));
    return index < 0 ? -1 : lobby.users[static_cast<size_t>(index)].rank;
}

void VarnelLobbyWindow::RebuildBattleIndex()
{
    m_battleIndex.clear();
    m_founderCount.clear();
    for (size_t i = 0; i < lobby.battles.size(); ++i) {
        m_battleIndex.try_emplace(lobby.battles[i].id, i);
        ++m_founderCount[lobby.battles[i].founder];
    }
    m_battleIndexSize = lobby.battles.size();
    m_battleIndexValid = true;
}

int32_t VarnelLobbyWindow::FindBattleIndex(int32_t battleId)
{
    if (!m_battleIndexValid || m_battleIndexSize != lobby.battles.size())
        RebuildBattleIndex();
    auto found = m_battleIndex.find(battleId);
    if (found == m_battleIndex.end())
        return -1;
    if (found->second < lobby.battles.size() && lobby.battles[found->second].id == battleId)
        return static_cast<int32_t>(found->second);
    RebuildBattleIndex();
    found = m_battleIndex.find(battleId);
    return found == m_battleIndex.end() ? -1 : static_cast<int32_t>(found->second);
}

bool VarnelLobbyWindow::HasBattleOfFounder(const std::string& founder)
{
    if (!m_battleIndexValid || m_battleIndexSize != lobby.battles.size())
        RebuildBattleIndex();
    auto found = m_founderCount.find(founder);
    return found != m_founderCount.end() && found->second > 0;
}

void VarnelLobbyWindow::InvalidateIndexes()
{
    m_userIndexValid = false;
    m_battleIndexValid = false;
}
