// Record operations of the lobby state model, the indexes it keeps for its
// channels and the room's people, and the bounds on what it keeps. Names
// compare through NormalizeName where the records say so.
#include "lobby/LobbyRecords.h"

#include "core/Core.h"
#include "lobby/LobbyText.h"

#include <algorithm>
#include <cstdint>

namespace varnellobby {

namespace {

// Past a bound the oldest entries go down to half of it: dropping from the
// front of a list moves the rest, and rebuilds its index, so it is done
// rarely and in bulk. Only a hostile server gets there.
size_t Slack(size_t bound)
{
    // The halving leaves room before the next trim: with a bound of 5000 channels, the 5001st
    // brings the list down to 2500, so about 2500 more can arrive before the count triggers
    // another pass.
    return bound / 2;
}

const char* StoreText(LobbyStore store)
{
    switch (store) {
    case LobbyStore::Log: return "lobby log";
    case LobbyStore::Chat: return "chat lines";
    case LobbyStore::Messages: return "channel messages";
    case LobbyStore::Channels: return "channels";
    case LobbyStore::Users: return "users";
    case LobbyStore::Battles: return "battles";
    case LobbyStore::Room: return "battle room";
    }
    return "lobby";
}

// Adding, rebuilding and dropping a channel must charge this same amount, or m_channelBytes drifts
// away from the list it measures. The channel's messages are not part of it; they count in
// m_messageBytes.
size_t ChannelEntryBytes(const std::string& name)
{
    return name.size() + sizeof(ChannelInfo);
}

size_t ChannelUserBytes(const std::string& user)
{
    return user.size() + sizeof(std::string);
}

} // namespace

// A message is charged with this when it is stored and credited with it again when it is dropped,
// so a stored message's texts must stay unchanged in between for the totals to hold.
size_t RecordBytes(const ChatMessage& message)
{
    return sizeof(ChatMessage) + message.channel.size() + message.user.size() + message.text.size()
        + message.time.size();
}

size_t RecordBytes(const LobbyUser& user)
{
    return sizeof(LobbyUser) + user.name.size() + user.extra.size();
}

size_t RecordBytes(const BattleInfo& battle, bool withScriptTags)
{
    size_t bytes = sizeof(BattleInfo) + battle.founder.size() + battle.title.size() + battle.engineName.size()
        + battle.map.size() + battle.game.size() + battle.engineVersion.size() + battle.hostIp.size()
        + battle.mapHash.size() + battle.scriptPassword.size() + battle.hashCode.size();
    for (const std::string& line : battle.missing)
        bytes += sizeof(std::string) + line.size();
    // Passing false leaves the tags out of the sum; otherwise each adds what ScriptTagBytes gives.
    if (withScriptTags) {
        for (const auto& [key, value] : battle.scriptTags)
            bytes += ScriptTagBytes(key, value);
    }
    return bytes;
}

// An estimate, not an exact allocation size. With 32-byte strings and 8-byte pointers, a 10-byte
// key and a 5-byte value count 64 + 32 + 15 = 111 bytes.
size_t ScriptTagBytes(const std::string& key, const std::string& value)
{
    // A map node holds the two strings and its links.
    return 2 * sizeof(std::string) + 4 * sizeof(void*) + key.size() + value.size();
}

void LobbyStateModel::ReportBound(LobbyStore store)
{
    // The store is marked before its line goes out. Should logLine append to the lobby log and so
    // trim it again, the nested report finds the mark and returns instead of recursing.
    if (!m_reported.insert(static_cast<int>(store)).second)
        return;
    const std::string text = std::string(StoreText(store))
        + (store == LobbyStore::Room
                ? " reached the bound of what one server connection may keep; further people are not listed"
                : " reached the bound of what one server connection may keep; the oldest entries are dropped from now on");
    if (logLine)
        logLine(text);
    else
        Core::Printf("[Ombrix] %s\n", text.c_str());
}

void LobbyStateModel::ResetBoundReports()
{
    m_reported.clear();
}

void LobbyStateModel::AppendLobbyLog(const std::string& text, bool fromServer)
{
    ChatMessage message;
    message.channel = "server";
    message.user = fromServer ? "server" : "client";
    message.text = text;
    message.system = fromServer;
    message.time = FormatClockTime();
    // lobbyLog is a public member, so its size is compared with the size at the last count. A
    // difference means that lines came or went elsewhere and m_logBytes no longer fits them.
    if (m_logCounted != lobbyLog.size()) {
        // The log was changed behind the count's back: count it again.
        m_logBytes = 0;
        for (const ChatMessage& line : lobbyLog)
            m_logBytes += RecordBytes(line);
    }
    // The bytes are taken before the move below, which may leave the message's strings empty and
    // would make the sum too small.
    m_logBytes += RecordBytes(message);
    lobbyLog.push_back(std::move(message));
    TrimLog();
    // TrimLog sets this count only when it trims; within the bounds it returns early, so the new
    // size is recorded here. Without it the next append would count the whole log again.
    m_logCounted = lobbyLog.size();
}

void LobbyStateModel::TrimLog()
{
    if (lobbyLog.size() <= limits.logLines && m_logBytes <= limits.logBytes)
        return;
    // The newest line stays, whatever its size.
    while (lobbyLog.size() > 1 && (lobbyLog.size() > limits.logLines || m_logBytes > limits.logBytes)) {
        // The subtraction is capped at the total itself, since an unsigned total that went below
        // zero would wrap to a huge value and make the loop drop nearly the whole log.
        m_logBytes -= std::min(m_logBytes, RecordBytes(lobbyLog.front()));
        lobbyLog.pop_front();
    }
    // Recorded before the report, because logLine may append to this very log; the nested append
    // then finds a count that matches and need not sum all lines again.
    m_logCounted = lobbyLog.size();
    ReportBound(LobbyStore::Log);
}

void LobbyStateModel::UpsertLobbyUser(const LobbyUser& user)
{
    // The key is computed once, while every stored name is normalised anew during the search. The
    // first match is merged and ends the search; without a match the user is appended as given.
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
    // The result is built in a copy and then replaces the stored record whole, so the name's
    // spelling and the inGame and away flags come from the update even when rank and extra are
    // kept.
    LobbyUser merged = update;
    if (merged.rank < 0)
        merged.rank = stored.rank;
    if (merged.extra.empty())
        merged.extra = stored.extra;
    stored = std::move(merged);
}

// Counts m_channelBytes afresh along with the positions, so a rebuild also corrects the byte total
// after the list was changed from outside.
void LobbyStateModel::RebuildChannelIndex()
{
    m_channelIndex.clear();
    m_channelIndex.reserve(channels.size());
    m_channelBytes = 0;
    for (size_t i = 0; i < channels.size(); ++i) {
        // try_emplace leaves an existing entry alone, so if a name is listed twice the index
        // points to the first channel.
        m_channelIndex.try_emplace(channels[i].name, i);
        m_channelBytes += ChannelEntryBytes(channels[i].name);
        for (const std::string& user : channels[i].users)
            m_channelBytes += ChannelUserBytes(user);
    }
    m_channelIndexSize = channels.size();
    m_channelIndexValid = true;
}

int64_t LobbyStateModel::FindChannelIndex(const std::string& name)
{
    // A differing size shows that the list was changed from outside. A change that keeps the size
    // is caught further down, when the channel at the indexed position turns out to bear another
    // name.
    if (!m_channelIndexValid || m_channelIndexSize != channels.size())
        RebuildChannelIndex();
    auto found = m_channelIndex.find(name);
    if (found != m_channelIndex.end() && found->second < channels.size() && channels[found->second].name == name)
        return static_cast<int64_t>(found->second);
    if (found == m_channelIndex.end())
        return -1;
    // The list was changed in place: look again with a fresh index.
    RebuildChannelIndex();
    found = m_channelIndex.find(name);
    return found == m_channelIndex.end() ? -1 : static_cast<int64_t>(found->second);
}

ChannelInfo& LobbyStateModel::FindOrAddChannel(const std::string& name)
{
    const int64_t index = FindChannelIndex(name);
    if (index >= 0)
        return channels[static_cast<size_t>(index)];
    ChannelInfo channel;
    channel.name = name;
    channels.push_back(std::move(channel));
    // The position is taken after the push, so it is that of the new last channel. Entering it and
    // the new size by hand spares a rebuild for each added channel.
    m_channelIndex.try_emplace(name, channels.size() - 1);
    m_channelIndexSize = channels.size();
    m_channelBytes += ChannelEntryBytes(name);
    TrimChannels(name);
    // Trimming may have erased older channels and shifted this one, so its position is looked up
    // again. The changed channel itself is not dropped, so the lookup succeeds. The reference
    // holds only until the channel list changes again.
    return channels[static_cast<size_t>(FindChannelIndex(name))];
}

LobbyStateModel::Positions& LobbyStateModel::ChannelUserPositions(const ChannelInfo& channel)
{
    // The first use of a channel creates an empty map here, which the size check then finds stale
    // if the channel already has users. References to values of an unordered_map survive later
    // insertions, so callers may hold on to the result while they add users.
    Positions& positions = m_channelUsers[channel.name];
    bool stale = positions.size() != channel.users.size();
    if (!stale && !channel.users.empty()) {
        // A cheap check that the list was not rearranged behind the index.
        auto last = positions.find(channel.users.back());
        stale = last == positions.end() || last->second != channel.users.size() - 1;
    }
    if (stale) {
        positions.clear();
        for (size_t i = 0; i < channel.users.size(); ++i) {
            positions.try_emplace(channel.users[i], i);
            m_userChannels[channel.users[i]].insert(channel.name);
        }
    }
    return positions;
}

void LobbyStateModel::AddChannelUser(const std::string& channelName, const std::string& user)
{
    ChannelInfo& channel = FindOrAddChannel(channelName);
    Positions& positions = ChannelUserPositions(channel);
    // The insertion is also the duplicate test: it fails if the user is already listed. The
    // position given is the current size, which is where the push below puts the name.
    if (!positions.try_emplace(user, channel.users.size()).second)
        return;
    channel.users.push_back(user);
    m_userChannels[user].insert(channel.name);
    m_channelBytes += ChannelUserBytes(user);
    // Trimming comes last because it may erase channels and index entries; channel and positions
    // must not be used after it.
    TrimChannels(channelName);
}

// Removes in constant time by filling the gap with the last user. Removing position 1 from a, b,
// c, d gives a, d, c, and the index entry of d changes from 3 to 1. List, positions, byte total
// and m_userChannels must all change together here.
void LobbyStateModel::RemoveChannelUserAt(ChannelInfo& channel, Positions& positions, size_t position)
{
    // A copy, since the slot is overwritten or popped below while the name is still needed for the
    // bytes and for m_userChannels.
    const std::string user = channel.users[position];
    positions.erase(user);
    if (position + 1 != channel.users.size()) {
        channel.users[position] = std::move(channel.users.back());
        positions[channel.users[position]] = position;
    }
    channel.users.pop_back();
    m_channelBytes -= std::min(m_channelBytes, ChannelUserBytes(user));
    auto listed = m_userChannels.find(user);
    if (listed != m_userChannels.end()) {
        listed->second.erase(channel.name);
        // A user who is left in no channel loses the entry, so the map does not grow with everyone
        // who ever passed through.
        if (listed->second.empty())
            m_userChannels.erase(listed);
    }
}

void LobbyStateModel::RemoveChannelUser(const std::string& channelName, const std::string& user)
{
    const int64_t index = FindChannelIndex(channelName);
    if (index < 0)
        return;
    ChannelInfo& channel = channels[static_cast<size_t>(index)];
    Positions& positions = ChannelUserPositions(channel);
    auto found = positions.find(user);
    if (found != positions.end())
        RemoveChannelUserAt(channel, positions, found->second);
}

void LobbyStateModel::SetChannelUsers(const std::string& channelName, const std::vector<std::string>& names)
{
    ChannelInfo& channel = FindOrAddChannel(channelName);
    Positions& positions = ChannelUserPositions(channel);
    // Removing from the back makes each step a plain pop with no user moved, and going through
    // RemoveChannelUserAt takes the old users out of m_userChannels and the byte total as well.
    while (!channel.users.empty())
        RemoveChannelUserAt(channel, positions, channel.users.size() - 1);
    for (const std::string& user : names) {
        // A repeated name is skipped, so its first occurrence decides its place: a, b, a is stored
        // as a, b.
        if (!positions.try_emplace(user, channel.users.size()).second)
            continue;
        channel.users.push_back(user);
        m_userChannels[user].insert(channel.name);
        m_channelBytes += ChannelUserBytes(user);
    }
    // One trim after the whole list is cheaper than one per name, and it keeps channel and
    // positions valid throughout the loop.
    TrimChannels(channelName);
}

void LobbyStateModel::RemoveUserFromChannels(const std::string& user)
{
    auto listed = m_userChannels.find(user);
    if (listed == m_userChannels.end())
        return;
    // The names are copied because each removal erases from this very set, and the last one
    // destroys it.
    const std::vector<std::string> names(listed->second.begin(), listed->second.end());
    for (const std::string& name : names)
        RemoveChannelUser(name, user);
    // Clears whatever is left when a listed channel no longer exists or no longer holds the user,
    // since RemoveChannelUser returns without touching the entry then.
    m_userChannels.erase(user);
}

// Takes a channel out of the totals and the user indexes but leaves it in the list; the caller
// must erase it and rebuild the channel index. Its entries in m_messageOrder stay behind and are
// skipped or cleared out by TrimMessages.
void LobbyStateModel::DropChannelBytes(const ChannelInfo& channel)
{
    size_t bytes = ChannelEntryBytes(channel.name);
    for (const std::string& user : channel.users) {
        bytes += ChannelUserBytes(user);
        auto listed = m_userChannels.find(user);
        if (listed != m_userChannels.end()) {
            listed->second.erase(channel.name);
            if (listed->second.empty())
                m_userChannels.erase(listed);
        }
    }
    m_channelBytes -= std::min(m_channelBytes, bytes);
    for (const ChatMessage& message : channel.messages) {
        m_messageBytes -= std::min(m_messageBytes, RecordBytes(message));
        m_messageCount -= std::min<size_t>(m_messageCount, 1);
    }
    m_channelUsers.erase(channel.name);
}

void LobbyStateModel::TrimChannels(const std::string& changed)
{
    // Exceeding either bound starts a trim, which then aims at half of both, not just of the one
    // exceeded.
    if (channels.size() <= limits.channels && m_channelBytes <= limits.channelBytes)
        return;
    ReportBound(LobbyStore::Channels);
    const size_t keepCount = Slack(limits.channels);
    const size_t keepBytes = Slack(limits.channelBytes);
    // A channel that alone takes more than half of the bytes gives up its
    // oldest users first, so that one crowded channel does not empty the list.
    const int64_t index = FindChannelIndex(changed);
    if (index >= 0) {
        ChannelInfo& channel = channels[static_cast<size_t>(index)];
        size_t bytes = ChannelEntryBytes(channel.name);
        for (const std::string& user : channel.users)
            bytes += ChannelUserBytes(user);
        // Counts how many users must go from the front until the channel's name, record and
        // remaining users fit in half of keepBytes. With the default bound of 16 MiB, keepBytes is
        // 8 MiB and the changed channel is cut to at most 4 MiB, unless its name and record alone
        // exceed that.
        size_t drop = 0;
        while (drop < channel.users.size() && bytes > keepBytes / 2)
            bytes -= ChannelUserBytes(channel.users[drop++]);
        if (drop > 0) {
            Positions& positions = ChannelUserPositions(channel);
            // Dropped from the back of a reversed front, so that each removal
            // is a pop and the kept users keep their order.
            std::vector<std::string> kept(channel.users.begin() + static_cast<std::ptrdiff_t>(drop), channel.users.end());
            while (!channel.users.empty())
                RemoveChannelUserAt(channel, positions, channel.users.size() - 1);
            // The list is empty at this point, so every kept user gets a new position from 0
            // upwards, and bytes and channel membership are charged again. The move into the list
            // comes last because the name is read by the steps before it.
            for (std::string& user : kept) {
                positions.try_emplace(user, channel.users.size());
                m_userChannels[user].insert(channel.name);
                m_channelBytes += ChannelUserBytes(user);
                channel.users.push_back(std::move(user));
            }
        }
    }
    if (channels.size() <= keepCount && m_channelBytes <= keepBytes)
        return;
    // Then the oldest channels go, all but the one just changed, down to the slack.
    size_t count = channels.size();
    // Channels are only marked in the loop and erased together afterwards, so positions stay valid
    // while it runs and the remaining channels are shifted once.
    std::vector<bool> dropped(channels.size(), false);
    for (size_t i = 0; i < channels.size() && (count > keepCount || m_channelBytes > keepBytes); ++i) {
        if (channels[i].name == changed)
            continue;
        DropChannelBytes(channels[i]);
        dropped[i] = true;
        --count;
    }
    size_t position = 0;
    // The counter is captured by reference, so it keeps running even if the algorithm copies the
    // predicate, and each channel is matched with its own mark.
    std::erase_if(channels, [&](const ChannelInfo&) { return dropped[position++]; });
    RebuildChannelIndex();
}

void LobbyStateModel::AppendChannelMessage(const ChatMessage& message)
{
    ChannelInfo& channel = FindOrAddChannel(message.channel);
    channel.messages.push_back(message);
    channel.unread += 1;
    // Every stored message needs exactly one entry here, added in the same order, since
    // TrimMessages finds the oldest message of all channels through this list.
    m_messageOrder.push_back(message.channel);
    m_messageCount += 1;
    m_messageBytes += RecordBytes(message);
    TrimMessages();
}

void LobbyStateModel::TrimMessages()
{
    // Unlike the channels, messages are trimmed just to the bound and not to half of it: both
    // queues are deques, so taking from the front moves nothing.
    if (m_messageCount > limits.messageLines || m_messageBytes > limits.messageBytes) {
        ReportBound(LobbyStore::Messages);
        // The newest message stays, whatever its size.
        while (m_messageOrder.size() > 1 && (m_messageCount > limits.messageLines || m_messageBytes > limits.messageBytes)) {
            const std::string name = std::move(m_messageOrder.front());
            m_messageOrder.pop_front();
            const int64_t index = FindChannelIndex(name);
            // The order entry is already consumed, but its channel is gone and DropChannelBytes
            // has settled the totals, so nothing more is subtracted.
            if (index < 0)
                continue;
            std::deque<ChatMessage>& messages = channels[static_cast<size_t>(index)].messages;
            if (messages.empty())
                continue;
            m_messageBytes -= std::min(m_messageBytes, RecordBytes(messages.front()));
            m_messageCount -= std::min<size_t>(m_messageCount, 1);
            messages.pop_front();
        }
    }
    // Entries of channels that went away are dropped once they outnumber the
    // messages, so the order list stays in proportion to what is kept.
    if (m_messageOrder.size() > 2 * m_messageCount + 1024) {
        // Holds how many messages each channel still has, and so how many of its entries may stay.
        // For the order a, b, a, b with one message each, the walk from the newest end keeps the
        // last b and the last a; push_front restores the order a, b.
        std::unordered_map<std::string, size_t> left;
        for (const ChannelInfo& channel : channels)
            left[channel.name] = channel.messages.size();
        std::deque<std::string> kept;
        // The newest entries of each channel are its messages.
        for (auto it = m_messageOrder.rbegin(); it != m_messageOrder.rend(); ++it) {
            auto count = left.find(*it);
            if (count == left.end() || count->second == 0)
                continue;
            --count->second;
            kept.push_front(std::move(*it));
        }
        m_messageOrder = std::move(kept);
        m_messageCount = m_messageOrder.size();
    }
}

void LobbyStateModel::SyncRoomIndex()
{
    // The index counts as current if the size matches and the last person sits at the last
    // position. The check for an empty room comes first because back() must not be called on an
    // empty list.
    if (m_roomIndexSize == roomUsers.size()
        && (roomUsers.empty() || [&] {
               auto last = m_roomPositions.find(roomUsers.back().name);
               return last != m_roomPositions.end() && last->second == roomUsers.size() - 1;
           }()))
        return;
    m_roomPositions.clear();
    m_roomNormalised.clear();
    for (size_t i = 0; i < roomUsers.size(); ++i)
        IndexRoomUser(i);
    m_roomIndexSize = roomUsers.size();
}

void LobbyStateModel::IndexRoomUser(size_t position)
{
    const std::string& name = roomUsers[position].name;
    // The normalised map stores exact names rather than positions, so moving a person within the
    // list needs no change there. A name listed twice is indexed once, at its first position.
    if (m_roomPositions.try_emplace(name, position).second)
        m_roomNormalised[NormalizeName(name)].push_back(name);
}

RoomUser* LobbyStateModel::FindRoomUser(const std::string& name)
{
    SyncRoomIndex();
    auto found = m_roomPositions.find(name);
    if (found == m_roomPositions.end())
        return nullptr;
    if (found->second >= roomUsers.size() || roomUsers[found->second].name != name) {
        // The list was rearranged in place: look again with a fresh index.
        m_roomIndexSize = SIZE_MAX;
        // The impossible size set above makes the check in SyncRoomIndex fail, which forces the
        // rebuild.
        SyncRoomIndex();
        found = m_roomPositions.find(name);
        if (found == m_roomPositions.end())
            return nullptr;
    }
    // The pointer leads into the vector, so it must not be kept across adding or removing people.
    return &roomUsers[found->second];
}

void LobbyStateModel::ForEachRoomUserNormalised(const std::string& normalisedName,
    const std::function<void(RoomUser&)>& fn)
{
    // The key must already be normalised. fn may change a person's values but must not add, remove
    // or rename anyone, because the loop below walks a list that those changes, or the index
    // rebuild they cause, would alter.
    SyncRoomIndex();
    auto names = m_roomNormalised.find(normalisedName);
    if (names == m_roomNormalised.end())
        return;
    for (const std::string& name : names->second) {
        if (RoomUser* user = FindRoomUser(name))
            fn(*user);
    }
}

void LobbyStateModel::UpsertRoomUser(const RoomUser& roomUser)
{
    if (RoomUser* existing = FindRoomUser(roomUser.name)) {
        // Team, ally and side start at -1 in a fresh record, so a value of 0 or more shows that a
        // status was given; being ready counts as one too.
        bool hasStatus = roomUser.team >= 0 || roomUser.ally >= 0 || roomUser.side >= 0 || roomUser.ready;
        if (!hasStatus)
            return;
        // Rank, skill, handicap and colour below 0 keep the stored value. The other fields, such
        // as spectator, sync and ready, are taken from the new record as they are.
        RoomUser merged = roomUser;
        if (merged.rank < 0)
            merged.rank = existing->rank;
        if (merged.skill < 0)
            merged.skill = existing->skill;
        if (merged.handicap < 0)
            merged.handicap = existing->handicap;
        if (merged.colour < 0)
            merged.colour = existing->colour;
        *existing = std::move(merged);
        return;
    }
    // Tested after the lookup, so people already listed are still updated when the room is full.
    if (roomUsers.size() >= limits.roomUsers) {
        ReportBound(LobbyStore::Room);
        return;
    }
    roomUsers.push_back(roomUser);
    // An append moves nobody, so the index is extended by one entry and the size recorded, instead
    // of being rebuilt for every newcomer.
    IndexRoomUser(roomUsers.size() - 1);
    m_roomIndexSize = roomUsers.size();
}

void LobbyStateModel::RemoveBattleUser(const std::string& name)
{
    SyncRoomIndex();
    // The index holds each exact name once, so fewer entries than people means that a name is
    // listed more than once, and removing a single position would not be enough.
    if (m_roomPositions.size() != roomUsers.size()) {
        // Someone listed a name twice behind the index: remove every entry.
        std::erase_if(roomUsers, [&](const RoomUser& user) { return user.name == name; });
        m_roomIndexSize = SIZE_MAX;
        return;
    }
    // FindRoomUser also brings the index up to date before the position is read. After one pass
    // the name is gone from the index, so the next lookup returns null and ends the loop.
    while (FindRoomUser(name) != nullptr) {
        const size_t position = m_roomPositions[name];
        m_roomPositions.erase(name);
        auto same = m_roomNormalised.find(NormalizeName(name));
        if (same != m_roomNormalised.end()) {
            std::erase(same->second, name);
            if (same->second.empty())
                m_roomNormalised.erase(same);
        }
        // For the last person there is no gap to fill, and the pop below is enough. Otherwise the
        // last person moves into the gap and gets that position in the index.
        if (position + 1 != roomUsers.size()) {
            roomUsers[position] = std::move(roomUsers.back());
            m_roomPositions[roomUsers[position].name] = position;
        }
        roomUsers.pop_back();
        m_roomIndexSize = roomUsers.size();
    }
}

// An unknown name gives -1, the same as a known user whose rank is not set, so callers cannot tell
// the two apart.
int32_t LobbyStateModel::UserRank(const std::string& name) const
{
    const std::string key = NormalizeName(name);
    for (const LobbyUser& user : users) {
        if (NormalizeName(user.name) == key)
            return user.rank;
    }
    return -1;
}

// Returns the user's inGame flag. Unlike UserRank it compares the exact spelling, and an unknown
// name gives false.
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
    // rfind with start position 0 can match only at the beginning, which makes it a prefix test:
    // "__battle__12" passes, while "battles" and "my__battle__" do not.
    return channel == "battle" || channel.rfind("__battle__", 0) == 0;
}

// Takes a plain int, so values outside the enumeration are accepted and give "unknown", just as
// ContentStatusUnknown does.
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
