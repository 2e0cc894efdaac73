// The battle chat's wrap cache.
#include "lobbyview/BattleChatCache.h"

#include "lobby/LobbyRecords.h"
#include "lobby/LobbyText.h"
#include "lobbyview/LobbyTextLayout.h"

#include <cmath>

namespace lobbyview {

const varnellobby::ChannelInfo* FindRoomChatChannel(const std::vector<varnellobby::ChannelInfo>& channels)
{
    for (const varnellobby::ChannelInfo& channel : channels)
        if (channel.name == "battle")
            return &channel;
    return nullptr;
}

bool RefreshBattleChatCache(BattleChatCache& cache, const varnellobby::ChannelInfo* channel,
    const std::string& host, double width)
{
    BattleChatKey key;
    key.messageCount = channel ? channel->messages.size() : 0;
    key.unread = channel ? channel->unread : 0;
    key.widthKey = std::llround(width * 1000.0);
    key.host = host;
    if (key == cache.key)
        return false;

    cache.key = std::move(key);
    cache.lines.clear();
    ++cache.rebuilds;
    if (!channel)
        return true;

    // Messages without a time of their own show the time of this rebuild.
    std::string rebuildTime;
    for (const varnellobby::ChatMessage& message : channel->messages) {
        std::string time = message.time;
        if (time.empty()) {
            if (rebuildTime.empty())
                rebuildTime = varnellobby::FormatClockTime();
            time = rebuildTime;
        }
        std::string name = message.user.substr(0, kBattleChatNameLength);
        std::string prefix = "[" + time + "] " + name + ": ";
        const bool fromHost = !host.empty() && host == message.user;
        const bool system = message.system || message.user == "system";
        for (WrappedLine& wrapped : WrapText(prefix, message.text, width)) {
            BattleChatLine& line = cache.lines.emplace_back();
            line.prefix = prefix;
            line.time = time;
            line.name = name;
            line.line = std::move(wrapped.text);
            line.link = std::move(wrapped.link);
            line.host = fromHost;
            line.system = system;
        }
    }
    return true;
}

} // namespace lobbyview
