// The battle room's chat wrapped into screen lines. Wrapping every message of
// a long chat each frame would cost far more than drawing the few visible
// lines, so the wrapped lines are kept together with the key they were built
// for (message count, unread counter, width, host) and rebuilt only when that
// key changes. Main thread only.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace varnellobby {
struct ChannelInfo;
}

namespace lobbyview {

// One wrapped line of the battle chat.
struct BattleChatLine {
    // "[" + time + "] " + name + ": ", repeated at the start of every line of
    // a message.
    std::string prefix;
    // The message's time, or the local time of the rebuild when it had none.
    std::string time;
    // The sender's first 16 characters.
    std::string name;
    // The prefix followed by this line's piece of the message.
    std::string line;
    // The whole address when this line is a piece of a split link.
    std::string link;
    // The sender is the battle's host.
    bool host { false };
    // The message's system flag is set or its sender is "system".
    bool system { false };
};

// What the cached lines were built for. The defaults match no channel, so the
// first refresh always builds.
struct BattleChatKey {
    uint64_t messageCount { std::numeric_limits<uint64_t>::max() };
    int64_t unread { -1 };
    int64_t widthKey { 0 };
    std::string host;

    bool operator==(const BattleChatKey&) const = default;
};

struct BattleChatCache {
    BattleChatKey key;
    std::vector<BattleChatLine> lines;
    // How often the lines were built, for diagnostics and tests.
    uint64_t rebuilds { 0 };
};

// Senders are shown with at most this many characters.
constexpr size_t kBattleChatNameLength = 16;

// The room chat channel: the first channel named "battle", or null.
const varnellobby::ChannelInfo* FindRoomChatChannel(const std::vector<varnellobby::ChannelInfo>& channels);

// Rewraps the channel's messages into `width` when the key (message count,
// unread counter, llround(width × 1000), host) differs from the cached one;
// true when it did. Without a channel the key holds 0 messages and the list
// is empty.
bool RefreshBattleChatCache(BattleChatCache& cache, const varnellobby::ChannelInfo* channel,
    const std::string& host, double width);

} // namespace lobbyview
