// Recognition of the battle host's chat phrases and of the room commands the
// lobby previews: autobalance, edit rejections, votes, start confirmations and
// refusals, reconnect answers, split start boxes, game options and rings.
// Pure functions on the text; the lobby window decides whose lines it acts on.
#pragma once

#include "lobby/LobbyRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varnellobby {

bool IsAutobalanceOnPhrase(const std::string& text);
bool IsAutobalanceOffPhrase(const std::string& text);

// Phrase tests on a text already passed through NormalizeName.
bool IsTeamAllyRejection(const std::string& normalized);
bool IsVoteEndPhrase(const std::string& normalized);
bool IsVotePromptPhrase(const std::string& normalized);
bool IsStartRefusalPhrase(const std::string& normalized);
bool IsGameStartPhrase(const std::string& normalized);

// A chat text that asks the host to start the game ("!start", "!forcestart").
bool IsStartRequest(const std::string& text);

enum class ReconnectAnswer {
    None,
    AlreadyInGame, // the host says a spectator is already in the game
    Authorised,
    Rejected,
};
// What a host line answers to a pending request to join a running game;
// ownName is the user's own name as the host knows it.
ReconnectAnswer ClassifyReconnectAnswer(const std::string& normalized, const std::string& ownName, bool asSpectator);

// The start boxes a split command makes ("!split c 30").
struct SplitPreview {
    std::string direction;
    int percentage { 20 };
    std::vector<StartRect> boxes;
};
// Nothing when the text is no split command or names no known direction.
std::optional<SplitPreview> PreviewSplit(const std::string& text);

// The script tags ("game/modoptions/...", value) that a room command sets, in
// the order they apply; later pairs win over earlier ones for the same key.
std::vector<std::pair<std::string, std::string>> OptionTagsFromCommand(const std::string& text);
// The command chooses a preset of options.
bool IsPresetCommand(const std::string& text);

// A ring word ("!ring", "ring", "rang", ...) together with the own name.
bool IsRingFor(const std::string& text, const std::string& ownName);

} // namespace varnellobby
