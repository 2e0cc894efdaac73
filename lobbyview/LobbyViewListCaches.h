// What the Chat and Battles tabs keep between frames so that a frame costs the
// same however long the message list or the battle list is: the wrapped
// message lines and the filtered, sorted battle rows, each with the key it
// was built for. A key that differs from the data of the frame rebuilds the
// list (or, for messages that were only appended, wraps just the new ones),
// so the painted result is the same as without the cache. Main thread only.
#pragma once

#include "lobby/LobbyRecords.h"
#include "lobbyview/LobbyTextLayout.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lobbyview {

// The wrapped lines of the Chat tab's shown messages, in message order.
struct ChatWrapCache {
    bool valid { false };
    // The list the lines came from: the current channel's messages (by its
    // name) or, when no channel carries that name, the window's chat lines.
    bool fromChatLines { false };
    std::string channel;
    // Private conversations wrap behind "[PM] " instead of the channel name.
    bool privateConversation { false };
    // Wrap width and the width of one character at the wrap's text size.
    double wrapWidth { 0.0 };
    double charWidth { 0.0 };
    // How many messages were wrapped, and copies of the first and the last of
    // them: a list that was replaced rather than appended to fails the match.
    size_t messageCount { 0 };
    varnellobby::ChatMessage first;
    varnellobby::ChatMessage last;
    std::vector<WrappedLine> lines;
};

// What filtering and sorting read of one battle.
struct BattleRowKey {
    std::string founder;
    std::string map;
    std::string game;
    int32_t playerCount { 0 };
    int32_t maxPlayers { 0 };
    int32_t syncState { 0 };
    bool locked { false };
    bool passworded { false };

    bool operator==(const BattleRowKey&) const = default;
};

// The Battles tab's rows: indices into the shown battles that passed the
// filters, in sorted order, for the battles, filters and sort mode of `keys`.
struct BattleRowCache {
    bool valid { false };
    bool syncedOnly { false };
    bool joinableOnly { false };
    int32_t sortMode { 0 };
    std::vector<BattleRowKey> keys;
    std::vector<int32_t> rows;
};

} // namespace lobbyview
