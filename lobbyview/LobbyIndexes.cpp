// LobbyDispatcherIndexes: the lookups the dispatcher repeats for every line, kept
// in hash indexes so that a login burst of thousands of users and battles, or
// a hostile server's flood of lines, costs time in proportion to its length.
// The user and battle indexes check themselves against the model's lists and
// are rebuilt when those changed behind their back; removals move the last
// entry into the hole, so that no removal shifts the whole list. The battle
// membership index and the member counts follow userBattle and
// roomUserStatus, which are changed only through the functions below. Also
// the bounds on the users, battles, chat lines and per-user maps one
// connection may make the window keep.
#include "lobbyview/LobbyIndexes.h"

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
    // Integer division: a bound of 1000 trims to 500, so hundreds of additions fit before the next
    // trim. A bound of 1 gives 0.
    return bound / 2;
}

// Takes the user out of the battle's member set; an emptied set goes.
void LeaveMembers(std::unordered_map<int32_t, std::unordered_set<std::string>>& battleUsers, int32_t battleId,
    const std::string& user)
{
    auto members = battleUsers.find(battleId);
    if (members == battleUsers.end())
        return;
    // Erasing a name the set does not hold does nothing, so a repeated leave is harmless.
    members->second.erase(user);
    if (members->second.empty())
        battleUsers.erase(members);
}

} // namespace

LobbyDispatcherIndexes::LobbyDispatcherIndexes(VarnelLobbyWindow& window)
    : m_window(window)
    , m_lobby(window.lobby)
{
}

// Adds the user to the battle's counts (step 1) or takes them out (step -1), as spectator or
// player by the status stored at this moment. A user without a stored status counts as a player. A
// removal must therefore run before that status changes, or it is taken from the wrong column.
void LobbyDispatcherIndexes::CountMember(int32_t battleId, const std::string& user, int32_t step)
{
    auto status = m_roomUserStatus.find(user);
    // Creates a zero entry for a battle seen for the first time; the check at the end drops it
    // again once nobody is left.
    MemberCounts& counts = m_memberCounts[battleId];
    if (status != m_roomUserStatus.end() && status->second.spectator)
        counts.spectators += step;
    else
        counts.players += step;
    if (counts.players <= 0 && counts.spectators <= 0)
        m_memberCounts.erase(battleId);
}

// Builds the counts anew from the member sets. Needed after bulk changes to the statuses or sets
// that did not go through CountMember for each user.
void LobbyDispatcherIndexes::RecountMembers()
{
    m_memberCounts.clear();
    for (const auto& [battleId, members] : m_battleUsers) {
        for (const std::string& user : members)
            CountMember(battleId, user, 1);
    }
}

LobbyDispatcherIndexes::MemberCounts LobbyDispatcherIndexes::BattleMemberCounts(int32_t battleId) const
{
    // Uses find rather than the index operator, so that asking about an empty battle adds no
    // entry; it simply reads as zero players and zero spectators.
    auto counts = m_memberCounts.find(battleId);
    return counts == m_memberCounts.end() ? MemberCounts {} : counts->second;
}

// Keeps three structures in step: the user's battle, the battle's member set and its counts. A
// user moving from battle 5 to 7 is counted out of 5, leaves its set, is pointed at 7, joins that
// set and is counted in there.
void LobbyDispatcherIndexes::SetUserBattle(const std::string& user, int32_t battleId)
{
    auto [entry, added] = m_userBattle.try_emplace(user, battleId);
    if (!added) {
        // Without this return a repeated join would count the user twice over, because the set
        // ignores the second insert but the counts would not.
        if (entry->second == battleId)
            return;
        CountMember(entry->second, user, -1);
        LeaveMembers(m_battleUsers, entry->second, user);
        entry->second = battleId;
    }
    m_battleUsers[battleId].insert(user);
    CountMember(battleId, user, 1);
    // Only a new entry makes the map grow; a move between battles cannot pass the bound. The trim
    // may drop the user just added when they are not in the room.
    if (added && m_userBattle.size() > m_lobby.limits.users)
        TrimUserMaps();
}

void LobbyDispatcherIndexes::EraseUserBattle(const std::string& user)
{
    auto entry = m_userBattle.find(user);
    if (entry == m_userBattle.end())
        return;
    // The entry goes last, because both calls before it still read the battle id from it.
    CountMember(entry->second, user, -1);
    LeaveMembers(m_battleUsers, entry->second, user);
    m_userBattle.erase(entry);
}

// Drops a battle's members in one go, without counting each out, since the whole count entry goes
// too. The users' statuses stay.
void LobbyDispatcherIndexes::ForgetBattleUsers(int32_t battleId)
{
    auto members = m_battleUsers.find(battleId);
    if (members == m_battleUsers.end())
        return;
    for (const std::string& user : members->second)
        m_userBattle.erase(user);
    // Only now, as the loop above walks this very set.
    m_battleUsers.erase(members);
    m_memberCounts.erase(battleId);
}

// The three go together, since each is derived from or mirrors the others. Statuses are kept and
// apply again when a user next joins a battle.
void LobbyDispatcherIndexes::ClearUserBattles()
{
    m_userBattle.clear();
    m_battleUsers.clear();
    m_memberCounts.clear();
}

// Stores the status and moves the user between the player and spectator counts of their battle.
// When a player in a battle with 3 players and 1 spectator turns spectator, the counts go to 2 and
// 1, then to 2 and 2.
void LobbyDispatcherIndexes::SetRoomUserStatus(const std::string& user, const RoomUser& status)
{
    if (m_statusIndexed != m_roomUserStatus.size())
        RebuildStatusIndex();
    auto battle = m_userBattle.find(user);
    auto entry = m_roomUserStatus.find(user);
    if (entry != m_roomUserStatus.end()) {
        // Only the spectator flag affects the counts; for other changes the status is simply
        // overwritten.
        const bool changedKind = entry->second.spectator != status.spectator;
        // Counted out under the old flag, which CountMember reads from the stored status, so this
        // must come before the assignment.
        if (battle != m_userBattle.end() && changedKind)
            CountMember(battle->second, user, -1);
        entry->second = status;
        if (battle != m_userBattle.end() && changedKind)
            CountMember(battle->second, user, 1);
        return;
    }
    // Without an entry the user counted as a player.
    if (battle != m_userBattle.end())
        CountMember(battle->second, user, -1);
    // Stored between the two counts: the one before finds no status and takes away a player, the
    // one after finds the new flag.
    m_roomUserStatus.emplace(user, status);
    if (battle != m_userBattle.end())
        CountMember(battle->second, user, 1);
    // Several exact names can share one normalised form, so each form keeps a list of names.
    m_statusNames[NormalizeName(user)].push_back(user);
    ++m_statusIndexed;
    if (m_roomUserStatus.size() > m_lobby.limits.users)
        TrimUserMaps();
}

// With no statuses left everyone in a battle counts as a player, hence the recount: 2 players and
// 1 spectator become 3 players.
void LobbyDispatcherIndexes::ClearRoomUserStatus()
{
    m_roomUserStatus.clear();
    RebuildStatusIndex();
    RecountMembers();
}

// Rank plays no part in the member counts, so no recount is needed. An unknown user gets no entry.
void LobbyDispatcherIndexes::SetStatusRank(const std::string& user, int32_t rank)
{
    auto status = m_roomUserStatus.find(user);
    if (status != m_roomUserStatus.end())
        status->second.rank = rank;
}

// Ranks only go up here: with a floor of 3, a rank of 1 becomes 3 and a rank of 5 stays.
void LobbyDispatcherIndexes::RaiseStatusRanks(int32_t floor)
{
    for (auto& entry : m_roomUserStatus)
        entry.second.rank = std::max(entry.second.rank, floor);
}

void LobbyDispatcherIndexes::RebuildStatusIndex()
{
    m_statusNames.clear();
    for (const auto& entry : m_roomUserStatus)
        m_statusNames[NormalizeName(entry.first)].push_back(entry.first);
    m_statusIndexed = m_roomUserStatus.size();
}

// Calls fn for each stored status whose name has this normalised form. fn must leave the spectator
// flag alone, as the member counts would not follow, and must not add statuses, as that could
// change the list being walked.
void LobbyDispatcherIndexes::ForEachStatusNormalised(const std::string& normalisedName,
    const std::function<void(RoomUser&)>& fn)
{
    if (m_statusIndexed != m_roomUserStatus.size())
        RebuildStatusIndex();
    auto names = m_statusNames.find(normalisedName);
    if (names == m_statusNames.end())
        return;
    for (const std::string& name : names->second) {
        auto status = m_roomUserStatus.find(name);
        if (status != m_roomUserStatus.end())
            fn(status->second);
    }
}

// The per-user maps follow what the server says about users in battles; a
// server that names ever new users would grow them without end. Past the
// user bound they keep the room's people and, when that is not enough, an
// arbitrary share of the rest.
void LobbyDispatcherIndexes::TrimUserMaps()
{
    m_lobby.ReportBound(LobbyStore::Users);
    const size_t keep = Slack(m_lobby.limits.users);
    const std::string own = m_window.OwnName();
    // These users are never dropped, so in a crowded room a map may stay above the target size.
    auto inRoom = [&](const std::string& user) {
        return user == own || m_lobby.FindRoomUser(user) != nullptr;
    };
    // Each map is cut to half the bound whichever of them went over it.
    if (m_userBattle.size() > keep) {
        for (auto it = m_userBattle.begin(); it != m_userBattle.end() && m_userBattle.size() > keep;) {
            if (inRoom(it->first)) {
                ++it;
                continue;
            }
            // Only the member set is updated here; the counts are left stale until the recount at
            // the end. It must precede the erase, which destroys the name and battle id it reads.
            LeaveMembers(m_battleUsers, it->second, it->first);
            it = m_userBattle.erase(it);
        }
    }
    if (m_roomUserStatus.size() > keep) {
        for (auto it = m_roomUserStatus.begin(); it != m_roomUserStatus.end() && m_roomUserStatus.size() > keep;) {
            if (inRoom(it->first)) {
                ++it;
                continue;
            }
            it = m_roomUserStatus.erase(it);
        }
        RebuildStatusIndex();
    }
    // Covers both trims: users dropped from battles leave the counts, and members whose spectator
    // status was dropped now count as players.
    RecountMembers();
}

// Refills the index and the byte total from the list. Of several users with the same normalised
// name the first listed wins, but the bytes of all are counted.
void LobbyDispatcherIndexes::RebuildUserIndex()
{
    ++m_userIndexRebuilds;
    m_userIndex.clear();
    m_userBytes = 0;
    for (size_t i = 0; i < m_lobby.users.size(); ++i) {
        m_userIndex.try_emplace(NormalizeName(m_lobby.users[i].name), i);
        m_userBytes += RecordBytes(m_lobby.users[i]);
    }
    m_userIndexSize = m_lobby.users.size();
    m_userIndexValid = true;
}

// Returns the position in the user list, or -1. A hit is checked against the record it points to,
// and a stale one causes a rebuild. A miss does not, since otherwise each unknown name would cost
// a walk over the whole list.
int32_t LobbyDispatcherIndexes::FindUserIndex(const std::string& normalisedName)
{
    if (!m_userIndexValid || m_userIndexSize != m_lobby.users.size())
        RebuildUserIndex();
    auto found = m_userIndex.find(normalisedName);
    if (found != m_userIndex.end() && found->second < m_lobby.users.size()
        && NormalizeName(m_lobby.users[found->second].name) == normalisedName)
        return static_cast<int32_t>(found->second);
    if (found == m_userIndex.end())
        return -1;
    // The list was changed in place: look again with a fresh index.
    RebuildUserIndex();
    found = m_userIndex.find(normalisedName);
    return found == m_userIndex.end() ? -1 : static_cast<int32_t>(found->second);
}

// Names with the same normalised form share one record: the first call appends it, later ones
// merge into it.
void LobbyDispatcherIndexes::UpsertUser(const LobbyUser& user)
{
    const std::string key = NormalizeName(user.name);
    const int32_t index = FindUserIndex(key);
    if (index < 0) {
        m_lobby.users.push_back(user);
        m_userIndex.try_emplace(key, m_lobby.users.size() - 1);
        // Must follow each change of length made here, or the next lookup would take the list for
        // changed elsewhere and rebuild.
        m_userIndexSize = m_lobby.users.size();
        m_userBytes += RecordBytes(user);
        TrimUsers();
        return;
    }
    LobbyUser& stored = m_lobby.users[static_cast<size_t>(index)];
    // Charged out before the merge and in again after it, because merging can change the record's
    // size. The min keeps the total from going below zero.
    m_userBytes -= std::min(m_userBytes, RecordBytes(stored));
    MergeLobbyUser(stored, user);
    m_userBytes += RecordBytes(stored);
    // A merge can grow a record past the byte bound. The trim may move or drop records, so the
    // stored reference must not be used after it.
    TrimUsers();
}

// Removes the record only when its exact name matches, not just the normalised form. The caller's
// name must not be the string inside the record itself: the loop reads it again after that record
// is gone.
void LobbyDispatcherIndexes::RemoveUser(const std::string& name)
{
    for (;;) {
        const std::string key = NormalizeName(name);
        const int32_t index = FindUserIndex(key);
        if (index < 0)
            return;
        const size_t position = static_cast<size_t>(index);
        if (m_lobby.users[position].name != name) {
            // Only a list filled behind the index can hold the exact name
            // after another one of the same normalised form.
            std::erase_if(m_lobby.users, [&](const LobbyUser& user) { return user.name == name; });
            // The erase may have shifted positions and did not adjust the byte total; the next
            // lookup rebuilds both.
            m_userIndexValid = false;
            return;
        }
        m_userBytes -= std::min(m_userBytes, RecordBytes(m_lobby.users[position]));
        m_userIndex.erase(key);
        // Of five users, removing position 1 moves the one at 4 into it and points that name at 1.
        // When the removed user is the last, there is nothing to move.
        if (position + 1 != m_lobby.users.size()) {
            m_lobby.users[position] = std::move(m_lobby.users.back());
            m_userIndex[NormalizeName(m_lobby.users[position].name)] = position;
        }
        m_lobby.users.pop_back();
        m_userIndexSize = m_lobby.users.size();
    }
}

void LobbyDispatcherIndexes::TrimUsers()
{
    const LobbyStoreLimits& limits = m_lobby.limits;
    if (m_lobby.users.size() <= limits.users && m_userBytes <= limits.userBytes)
        return;
    m_lobby.ReportBound(LobbyStore::Users);
    // The earliest listed go; the newest one stays whatever its size.
    size_t drop = 0;
    size_t count = m_lobby.users.size();
    size_t bytes = m_userBytes;
    // Both count and bytes must reach half their bound, whichever went over. With a bound of 1000,
    // the 1001st user makes 501 go and 500 stay.
    while (drop + 1 < m_lobby.users.size() && (count > Slack(limits.users) || bytes > Slack(limits.userBytes))) {
        bytes -= std::min(bytes, RecordBytes(m_lobby.users[drop]));
        --count;
        ++drop;
    }
    m_lobby.users.erase(m_lobby.users.begin(), m_lobby.users.begin() + static_cast<std::ptrdiff_t>(drop));
    // Every remaining record has moved forward, so no stored position holds any more.
    RebuildUserIndex();
}

int32_t LobbyDispatcherIndexes::IndexedUserRank(const std::string& name)
{
    const int32_t index = FindUserIndex(NormalizeName(name));
    return index < 0 ? -1 : m_lobby.users[static_cast<size_t>(index)].rank;
}

// The id index keeps the first battle of a repeated id, while the founder index lists all
// positions of each founder. The byte total is counted afresh as well.
void LobbyDispatcherIndexes::RebuildBattleIndex()
{
    m_battleIndex.clear();
    m_founderPositions.clear();
    m_battleBytes = 0;
    for (size_t i = 0; i < m_lobby.battles.size(); ++i) {
        m_battleIndex.try_emplace(m_lobby.battles[i].id, i);
        m_founderPositions[m_lobby.battles[i].founder].push_back(i);
        m_battleBytes += RecordBytes(m_lobby.battles[i]);
    }
    m_battleIndexSize = m_lobby.battles.size();
    m_battleIndexValid = true;
}

// Called for its effect: rebuilds when the index is marked invalid or the list's length differs
// from the recorded one. The result is true either way.
bool LobbyDispatcherIndexes::BattleIndexCurrent()
{
    if (!m_battleIndexValid || m_battleIndexSize != m_lobby.battles.size())
        RebuildBattleIndex();
    return true;
}

int32_t LobbyDispatcherIndexes::FindBattleIndex(int32_t battleId)
{
    BattleIndexCurrent();
    auto found = m_battleIndex.find(battleId);
    if (found == m_battleIndex.end())
        return -1;
    // Catches a list changed in place at the same length, which the length check cannot see.
    if (found->second < m_lobby.battles.size() && m_lobby.battles[found->second].id == battleId)
        return static_cast<int32_t>(found->second);
    RebuildBattleIndex();
    found = m_battleIndex.find(battleId);
    return found == m_battleIndex.end() ? -1 : static_cast<int32_t>(found->second);
}

// Returns a copy of the positions, empty when there are none. They hold only until the list next
// changes, because a removal moves the last battle and a trim shifts the rest.
std::vector<size_t> LobbyDispatcherIndexes::BattlesOfFounder(const std::string& founder)
{
    BattleIndexCurrent();
    auto found = m_founderPositions.find(founder);
    if (found == m_founderPositions.end())
        return {};
    for (size_t position : found->second) {
        // One stale position is enough to distrust the whole index; the answer is then taken from
        // a fresh one.
        if (position >= m_lobby.battles.size() || m_lobby.battles[position].founder != founder) {
            RebuildBattleIndex();
            found = m_founderPositions.find(founder);
            return found == m_founderPositions.end() ? std::vector<size_t> {} : found->second;
        }
    }
    return found->second;
}

bool LobbyDispatcherIndexes::HasBattleOfFounder(const std::string& founder)
{
    return !BattlesOfFounder(founder).empty();
}

void LobbyDispatcherIndexes::AppendBattle(BattleInfo battle)
{
    BattleIndexCurrent();
    const size_t position = m_lobby.battles.size();
    // For a repeated id the earlier battle keeps the entry, leaving the index with fewer entries
    // than the list has battles. RemoveBattleAt relies on that difference to notice repeats.
    m_battleIndex.try_emplace(battle.id, position);
    m_founderPositions[battle.founder].push_back(position);
    m_battleBytes += RecordBytes(battle);
    // Comes after the id, founder and size have been read, since the move may leave them empty.
    m_lobby.battles.push_back(std::move(battle));
    m_battleIndexSize = m_lobby.battles.size();
    TrimBattles();
}

// Takes the battle out of the list and its indexes, but leaves its members recorded;
// ForgetBattleUsers is what drops those. A position past the end is ignored.
void LobbyDispatcherIndexes::RemoveBattleAt(size_t position)
{
    BattleIndexCurrent();
    if (position >= m_lobby.battles.size())
        return;
    auto forget = [&](size_t at) {
        const BattleInfo& battle = m_lobby.battles[at];
        auto id = m_battleIndex.find(battle.id);
        // With a repeated id the entry may belong to another battle, so it goes only when it
        // points at this position.
        if (id != m_battleIndex.end() && id->second == at)
            m_battleIndex.erase(id);
        auto founder = m_founderPositions.find(battle.founder);
        if (founder != m_founderPositions.end()) {
            std::erase(founder->second, at);
            if (founder->second.empty())
                m_founderPositions.erase(founder);
        }
    };
    const size_t last = m_lobby.battles.size() - 1;
    m_battleBytes -= std::min(m_battleBytes, RecordBytes(m_lobby.battles[position]));
    forget(position);
    if (position != last) {
        // Reads the id and founder of the last battle, so it must run before that record is moved.
        // With 4 battles and position 1 removed, position 3 is forgotten here and re-entered as 1
        // below.
        forget(last);
        m_lobby.battles[position] = std::move(m_lobby.battles[last]);
        m_battleIndex[m_lobby.battles[position].id] = position;
        m_founderPositions[m_lobby.battles[position].founder].push_back(position);
    }
    m_lobby.battles.pop_back();
    m_battleIndexSize = m_lobby.battles.size();
    // Another battle of the same id (only negative ids repeat) is found again
    // by a fresh index.
    if (m_battleIndex.size() != m_lobby.battles.size())
        m_battleIndexValid = false;
}

// The position must be within the list; it is not checked. It may no longer fit the same battle
// afterwards, as the trim can shift the list.
void LobbyDispatcherIndexes::ReplaceBattleAt(size_t position, BattleInfo battle)
{
    BattleIndexCurrent();
    BattleInfo& stored = m_lobby.battles[position];
    m_battleBytes -= std::min(m_battleBytes, RecordBytes(stored));
    m_battleBytes += RecordBytes(battle);
    // Compared before the old record is overwritten. With id and founder unchanged the index still
    // fits; otherwise the next lookup rebuilds it.
    const bool sameKeys = stored.id == battle.id && stored.founder == battle.founder;
    stored = std::move(battle);
    if (!sameKeys)
        m_battleIndexValid = false;
    TrimBattles();
}

// Lets change edit the record in place and charges the difference in size: 300 bytes before and
// 340 after add 40. The indexes are not touched, so change should leave id and founder alone, and
// it must not add or remove battles while it holds the reference.
void LobbyDispatcherIndexes::UpdateBattleAt(size_t position, const std::function<void(BattleInfo&)>& change)
{
    BattleInfo& battle = m_lobby.battles[position];
    const size_t before = RecordBytes(battle, false);
    change(battle);
    m_battleBytes = m_battleBytes - std::min(m_battleBytes, before) + RecordBytes(battle, false);
    TrimBattles();
}

void LobbyDispatcherIndexes::SetBattleScriptTag(size_t position, const std::string& key, const std::string& value)
{
    BattleIndexCurrent();
    // Copied because a trim below can shift the list, after which only the id finds the battle
    // again.
    const int32_t id = m_lobby.battles[position].id;
    std::map<std::string, std::string>& tags = m_lobby.battles[position].scriptTags;
    auto [entry, added] = tags.try_emplace(key, value);
    if (added) {
        m_battleBytes += ScriptTagBytes(key, value);
    } else {
        // The key was charged when the tag was added, so only the value's length changes:
        // replacing "10" with "1000" takes off 2 and adds 4.
        m_battleBytes -= std::min(m_battleBytes, entry->second.size());
        m_battleBytes += value.size();
        entry->second = value;
    }
    if (m_battleBytes <= m_lobby.limits.battleBytes)
        return;
    // First try to make room by dropping older battles; only if that is not enough does the new
    // tag have to go.
    TrimBattles();
    if (m_battleBytes <= m_lobby.limits.battleBytes)
        return;
    // The battle's own tags are what takes the bound: the tag just set goes
    // again, and the battle keeps what it had.
    const int32_t now = FindBattleIndex(id);
    // The trim dropped this battle itself, and its tags with it.
    if (now < 0)
        return;
    std::map<std::string, std::string>& kept = m_lobby.battles[static_cast<size_t>(now)].scriptTags;
    auto tag = kept.find(key);
    if (tag != kept.end()) {
        m_battleBytes -= std::min(m_battleBytes, ScriptTagBytes(key, tag->second));
        kept.erase(tag);
    }
}

void LobbyDispatcherIndexes::TrimBattles()
{
    const LobbyStoreLimits& limits = m_lobby.limits;
    if (m_lobby.battles.size() <= limits.battles && m_battleBytes <= limits.battleBytes)
        return;
    m_lobby.ReportBound(LobbyStore::Battles);
    // The earliest listed go, but not the room's battle nor the newest one.
    size_t count = m_lobby.battles.size();
    // Running totals for the loop; m_battleBytes itself is set by the rebuild at the end.
    size_t bytes = m_battleBytes;
    // Battles are only marked at first, so that positions stay fixed during the walk and the list
    // is compacted once. With a bound of 100, 101 battles and the room's battle at 0, positions 1
    // to 51 are marked and 50 battles stay.
    std::vector<bool> dropped(m_lobby.battles.size(), false);
    for (size_t i = 0; i + 1 < m_lobby.battles.size()
         && (count > Slack(limits.battles) || bytes > Slack(limits.battleBytes));
         ++i) {
        const BattleInfo& battle = m_lobby.battles[i];
        // A negative room id means no battle is protected; without this test, battles with the
        // same negative id would be spared.
        if (m_window.room.roomBattleId >= 0 && battle.id == m_window.room.roomBattleId)
            continue;
        bytes -= std::min(bytes, RecordBytes(battle));
        --count;
        dropped[i] = true;
        // Otherwise users would stay recorded in a battle that is no longer listed.
        ForgetBattleUsers(battle.id);
    }
    // Nothing could be dropped, as when only the room's battle and the newest are left. The bytes
    // may then still exceed the bound, which SetBattleScriptTag checks for.
    if (count == m_lobby.battles.size())
        return;
    size_t position = 0;
    // position is captured by reference and steps through the marks alongside the battles, front
    // to back.
    std::erase_if(m_lobby.battles, [&](const BattleInfo&) { return dropped[position++]; });
    RebuildBattleIndex();
    // Last, so that the view is refreshed from a list and index that agree again.
    m_window.RefreshBattleListView();
}

// Needed after edits in place that keep a list's length, which the length checks miss. Nothing is
// rebuilt until the next lookup.
void LobbyDispatcherIndexes::InvalidateIndexes()
{
    m_userIndexValid = false;
    m_battleIndexValid = false;
}

void LobbyDispatcherIndexes::AppendChatLine(const ChatMessage& message)
{
    std::deque<ChatMessage>& chatLines = m_window.chatLines;
    if (m_chatCounted != chatLines.size()) {
        // Changed behind the count's back: count again.
        m_chatBytes = 0;
        for (const ChatMessage& line : chatLines)
            m_chatBytes += RecordBytes(line);
    }
    chatLines.push_back(message);
    m_chatBytes += RecordBytes(message);
    const LobbyStoreLimits& limits = m_lobby.limits;
    if (chatLines.size() > limits.chatLines || m_chatBytes > limits.chatBytes) {
        m_lobby.ReportBound(LobbyStore::Chat);
        // Unlike the other trims this stops right at the bound, as taking from the front of a
        // deque does not move the rest. The newest line stays even if it alone exceeds the byte
        // bound.
        while (chatLines.size() > 1 && (chatLines.size() > limits.chatLines || m_chatBytes > limits.chatBytes)) {
            m_chatBytes -= std::min(m_chatBytes, RecordBytes(chatLines.front()));
            chatLines.pop_front();
        }
    }
    // Recorded after the trim, so that the next call counts again only if the lines were changed
    // elsewhere.
    m_chatCounted = chatLines.size();
}
