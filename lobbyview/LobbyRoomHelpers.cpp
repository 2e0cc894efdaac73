// VarnelLobbyWindow: the room helpers the dispatcher shares with the actions
// and the chat handling: script tags, the battles' player counts, the room's
// people, free slots, forced teams and the own battle status as the server
// reports it. Every lookup goes through the window's and the model's indexes.
#include "lobbyview/VarnelLobbyWindow.h"

#include "lobby/LobbyProtocol.h"
#include "lobby/LobbyText.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string_view>

using namespace varnellobby;

namespace {

bool ContainsText(const std::string& text, const char* fragment)
{
    return text.find(fragment) != std::string::npos;
}

// A skill value of a script tag: trimmed, then brackets and separators around
// the number stripped. Empty when no number can be read.
std::optional<double> ParseSkill(const std::string& tagValue)
{
    // Trimming comes first because a blank at either end matches neither strip set and would stop
    // the loop below at once.
    const std::string trimmed = TrimWhitespace(tagValue);
    // A view moves along the value, so a long run of brackets costs its length once.
    std::string_view rest(trimmed);
    bool changed = true;
    // A pass takes at most one character from each end, and the loop ends after a pass that takes
    // none. "(~25.5)" becomes "~25.5", then "25.5", then stays as it is.
    while (changed && !rest.empty()) {
        changed = false;
        if (std::string_view("(:=[~").find(rest.front()) != std::string_view::npos) {
            rest.remove_prefix(1);
            changed = true;
        }
        if (!rest.empty() && std::string_view("),;]").find(rest.back()) != std::string_view::npos) {
            rest.remove_suffix(1);
            changed = true;
        }
    }
    // Trimmed again for blanks that stood inside the brackets, as in "( 25 )".
    const std::string value = TrimWhitespace(std::string(rest));
    if (value.empty())
        return std::nullopt;
    char* end = nullptr;
    const double skill = std::strtod(value.c_str(), &end);
    // strtod leaves end at the start when it read no number. Text after a number doesn't matter,
    // so "25 abc" gives 25.
    if (end == value.c_str())
        return std::nullopt;
    return skill;
}

} // namespace

// Takes the words of a script tag message, skips words[0] and reads each later word as key=value.
// A tag can have several effects: it is stored on the room's battle when that battle is known, may
// switch room.autobalance, and may set the own side or a player's skill. Without a known battle
// the last three still happen.
void VarnelLobbyWindow::ApplyScriptTags(const std::vector<std::string>& words)
{
    const int32_t index = room.roomBattleId >= 0 ? indexes.FindBattleIndex(room.roomBattleId) : -1;
    const bool battle = index >= 0;
    const std::string ownKey = NormalizeName(OwnName());
    static const std::string kPlayers = "game/players/";
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Cut at the first '=', so a value may itself contain one. A word without '=' is skipped.
        const size_t equals = word.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = word.substr(0, equals);
        const std::string value = word.substr(equals + 1);
        if (battle) {
            // Looked up again for each tag, so that the position never rests on an index taken
            // before an earlier SetBattleScriptTag call.
            const int32_t position = indexes.FindBattleIndex(room.roomBattleId);
            if (position >= 0)
                indexes.SetBattleScriptTag(static_cast<size_t>(position), key, value);
        }
        if (ContainsText(NormalizeName(key), "autobalance")) {
            const std::string n = NormalizeName(value);
            // A value in neither list leaves the flag as it was.
            if (n == "1" || n == "true" || n == "yes" || n == "on" || n == "enabled")
                room.autobalance = true;
            else if (n == "0" || n == "false" || n == "no" || n == "off" || n == "disabled")
                room.autobalance = false;
        }
        if (key.rfind(kPlayers, 0) != 0)
            continue;
        const std::string rest = key.substr(kPlayers.size());
        // Returns the player's name between the prefix and the suffix: "game/players/bob/skill"
        // gives rest "bob/skill" and, for "/skill", "bob". An empty name is refused because rest
        // must be longer than the suffix.
        auto playerOf = [&](const std::string& suffix) -> std::optional<std::string> {
            if (rest.size() <= suffix.size() || rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) != 0)
                return std::nullopt;
            return rest.substr(0, rest.size() - suffix.size());
        };
        if (const auto player = playerOf("/side")) {
            if (NormalizeName(*player) == ownKey)
                ApplyServerSide(value);
        } else if (const auto skilled = playerOf("/skill")) {
            const std::optional<double> skill = ParseSkill(value);
            // An unreadable skill keeps the one known before.
            if (!skill)
                continue;
            const std::string playerKey = NormalizeName(*skilled);
            const double value = *skill;
            // The skill goes into the room rows and into the stored statuses. RebuildRoomUsers
            // clears the rows and fills them from the statuses, so a skill written to the rows
            // alone would be lost at the next rebuild.
            lobby.ForEachRoomUserNormalised(playerKey, [value](RoomUser& roomUser) { roomUser.skill = value; });
            indexes.ForEachStatusNormalised(playerKey, [value](RoomUser& status) { status.skill = value; });
        }
    }
    if (battle)
        RefreshBattleListView();
}

// Sets a battle's player and spectator counts in one of two ways: for another battle from its
// member set and the server's spectator count, for the own room from the status of each user.
void VarnelLobbyWindow::RecountRoomUsers(int32_t battleId)
{
    if (battleId < 0)
        return;
    int32_t players = 0;
    int32_t spectators = 0;
    auto members = indexes.battleUsers().find(battleId);
    const int32_t index = indexes.FindBattleIndex(battleId);
    if (battleId != room.roomBattleId && index >= 0) {
        // Outside the room nobody's status is known: everyone in the battle,
        // the founder once whether or not a JOINEDBATTLE named them, less the
        // spectators the server counted (the founder among them when it only
        // hosts).
        BattleInfo& battle = lobby.battles[static_cast<size_t>(index)];
        size_t inBattle = members != indexes.battleUsers().end() ? members->second.size() : 0;
        if (!battle.founder.empty() && (members == indexes.battleUsers().end()
            || members->second.count(battle.founder) == 0))
            ++inBattle;
        // Four members, a founder not among them and one spectator give 4 + 1 - 1 = 4 players. A
        // negative spectator count is taken as 0, and the result never drops below 0.
        battle.playerCount = std::max(0, static_cast<int32_t>(inBattle) - std::max(battle.spectatorCount, 0));
        RefreshBattleListView();
        return;
    }
    if (members != indexes.battleUsers().end() && !members->second.empty()) {
        // Kept in step with every change of membership and status.
        const LobbyDispatcherIndexes::MemberCounts counts = indexes.BattleMemberCounts(battleId);
        players = counts.players;
        spectators = counts.spectators;
    } else {
        // Without indexed members the own room is counted from its rows. With no rows either, the
        // battle keeps its old counts instead of being set to zero.
        if (battleId != room.roomBattleId || lobby.roomUsers.empty())
            return;
        for (const RoomUser& roomUser : lobby.roomUsers)
            ++(roomUser.spectator ? spectators : players);
    }
    if (index >= 0) {
        BattleInfo& battle = lobby.battles[static_cast<size_t>(index)];
        battle.playerCount = players;
        battle.spectatorCount = spectators;
    }
    RefreshBattleListView();
}

// Builds the row of any user, not just the own one: the stored status if there is one, defaults
// otherwise. Name and rank are set last, so they replace whatever the status held.
RoomUser VarnelLobbyWindow::OwnRoomUserFromStatus(const std::string& name)
{
    RoomUser roomUser;
    auto status = indexes.roomUserStatus().find(name);
    if (status != indexes.roomUserStatus().end())
        roomUser = status->second;
    roomUser.name = name;
    roomUser.rank = indexes.IndexedUserRank(name);
    return roomUser;
}

void VarnelLobbyWindow::RebuildRoomUsers()
{
    // Cleared before the room check, so calling this after leaving a room empties the list.
    lobby.roomUsers.clear();
    if (room.roomBattleId < 0)
        return;
    auto members = indexes.battleUsers().find(room.roomBattleId);
    if (members != indexes.battleUsers().end()) {
        // A full room lists nobody more, so the walk ends there.
        for (const std::string& user : members->second) {
            if (lobby.roomUsers.size() >= lobby.limits.roomUsers)
                break;
            lobby.UpsertRoomUser(OwnRoomUserFromStatus(user));
        }
    }
    const std::string own = OwnName();
    if (own.empty())
        return;
    auto entry = indexes.userBattle().find(own);
    // The own user is entered in the index and given a row when the index doesn't place them in
    // this room yet.
    if (entry == indexes.userBattle().end() || entry->second != room.roomBattleId) {
        indexes.SetUserBattle(own, room.roomBattleId);
        lobby.UpsertRoomUser(OwnRoomUserFromStatus(own));
    }
}

// Null when there is no own name or no row for it, so callers must check. They write through the
// pointer; don't keep it across RebuildRoomUsers, which clears the rows.
RoomUser* VarnelLobbyWindow::OwnRoomRow()
{
    const std::string own = OwnName();
    return own.empty() ? nullptr : lobby.FindRoomUser(own);
}

// Picks a team and an ally no other player uses and stores them in the room state and the own row.
// Nothing is sent to the server here, unlike in ForceTeam. With force, a new pick is made even if
// the current values are free.
void VarnelLobbyWindow::AssignFreeSlot(bool force)
{
    const std::string own = OwnName();
    // The teams and allies the other players use, read in one pass.
    std::array<bool, 16> teams {};
    std::array<bool, 16> allies {};
    for (const RoomUser& roomUser : lobby.roomUsers) {
        // Spectators hold no slot. The own row is recognised by either name; counted as another
        // player's, it would make the own slot look taken.
        if (roomUser.spectator || roomUser.name == own || roomUser.name == settings.username)
            continue;
        if (roomUser.team >= 0 && roomUser.team < 16)
            teams[static_cast<size_t>(roomUser.team)] = true;
        if (roomUser.ally >= 0 && roomUser.ally < 16)
            allies[static_cast<size_t>(roomUser.ally)] = true;
    }
    auto taken = [&](int32_t value, bool byTeam) {
        return value >= 0 && value < 16 && (byTeam ? teams : allies)[static_cast<size_t>(value)];
    };
    auto chosen = [&](int32_t current, bool byTeam, bool& changed) {
        // The range is tested separately because taken() answers false for values outside 0 to 15.
        changed = force || current < 0 || current > 15 || taken(current, byTeam);
        if (!changed)
            return current;
        // The lowest free number wins: with 0 and 1 used by others, a current 1 becomes 2.
        for (int32_t candidate = 0; candidate < 16; ++candidate) {
            if (!taken(candidate, byTeam))
                return candidate;
        }
        // With all 16 in use the current value is kept, brought into range: 20 becomes 15, -1
        // becomes 0.
        return std::clamp(current, 0, 15);
    };
    bool teamChanged = false;
    bool allyChanged = false;
    const int32_t team = chosen(room.localTeam, true, teamChanged);
    const int32_t ally = chosen(room.localAlly, false, allyChanged);
    if (!teamChanged && !allyChanged && !force)
        return;
    room.localTeam = team;
    room.localAlly = ally;
    for (RoomUser& roomUser : lobby.roomUsers) {
        if (roomUser.name == own || roomUser.name == settings.username) {
            roomUser.team = team;
            roomUser.ally = ally;
            break;
        }
    }
    AppendLog("assigned free player slot: team=" + std::to_string(team + 1) + " ally=" + std::to_string(ally + 1));
}

void VarnelLobbyWindow::ForceTeam(int32_t team)
{
    room.teamAllyEditPending = false;
    // Teams count from 0, so 15 is the highest; a forced 20 becomes 15 and is logged as 16.
    room.localTeam = std::min(team, 15);
    if (RoomUser* own = OwnRoomRow())
        own->team = room.localTeam;
    AppendLog("local team forced to " + std::to_string(room.localTeam + 1));
    // The message carries the whole status, so it is composed after localTeam has its new value.
    client.Send(ComposeMyBattleStatus(room.localReady, room.localSpectator, room.localTeam, room.localAlly,
        room.localSide, room.localColour));
}

// Copies the own room row into the local state, so the row must hold the server's report before
// this is called.
void VarnelLobbyWindow::ApplyServerBattleStatus()
{
    const RoomUser* entry = OwnRoomRow();
    if (!entry)
        return;
    const int32_t oldTeam = room.localTeam;
    const int32_t oldAlly = room.localAlly;
    const int32_t oldSide = room.localSide;
    const int32_t oldColour = room.localColour;
    const bool oldReady = room.localReady;
    const bool oldSpectator = room.localSpectator;
    // While the saved status is being restored, the saved ready and spectator values stand until a
    // report matches both. With ready saved and "not ready" reported, the user stays ready locally
    // and the flag stays set.
    if (room.restoreBattleStatus) {
        if (entry->ready == settings.last_ready && entry->spectator == settings.last_spectator) {
            room.localReady = entry->ready;
            room.localSpectator = entry->spectator;
            room.restoreBattleStatus = false;
        } else {
            room.localReady = settings.last_ready;
            room.localSpectator = settings.last_spectator;
        }
    } else {
        room.localReady = entry->ready;
        room.localSpectator = entry->spectator;
    }
    room.localTeam = entry->team;
    room.localAlly = entry->ally;
    if (entry->colour >= 0)
        room.localColour = entry->colour;
    // A negative side is ignored. While a side change is pending, only a report of the requested
    // side is accepted: with 1 pending, a reported 0 changes nothing, and a reported 1 is taken
    // and ends the wait.
    if (entry->side >= 0) {
        if (!room.sideChangePending) {
            room.localSide = entry->side;
        } else if (entry->side == room.pendingSideIndex) {
            room.localSide = entry->side;
            room.sideChangePending = false;
            room.pendingSideIndex = -1;
            room.pendingSideName.clear();
        }
    }
    if (room.localTeam != oldTeam || room.localAlly != oldAlly || room.localSide != oldSide
        || room.localColour != oldColour
        || room.localReady != oldReady || room.localSpectator != oldSpectator) {
        AppendLog("local battle status: team=" + std::to_string(room.localTeam + 1) + " ally="
            + std::to_string(room.localAlly + 1)
            + " side=" + LocalSideName() + (room.localReady ? " ready" : " wait")
            + (room.localSpectator ? " spectator" : " player"));
    }
}

// Turns a side name into its position in FactionNames, which is what localSide holds. A name not
// in the list changes nothing.
void VarnelLobbyWindow::ApplyServerSide(const std::string& sideName)
{
    const std::vector<std::string> names = FactionNames();
    const std::string wanted = NormalizeName(sideName);
    for (size_t i = 0; i < names.size(); ++i) {
        if (NormalizeName(names[i]) != wanted)
            continue;
        room.localSide = static_cast<int32_t>(i);
        // The named side is applied even while another is pending; the wait ends only when index
        // or name matches the request.
        if (room.sideChangePending
            && (room.localSide == room.pendingSideIndex || NormalizeName(room.pendingSideName) == wanted)) {
            room.sideChangePending = false;
            room.pendingSideIndex = -1;
            room.pendingSideName.clear();
        }
        // The row is updated too, because ApplyServerBattleStatus reads the side back from it.
        if (RoomUser* own = OwnRoomRow())
            own->side = room.localSide;
        AppendLog("local side/faction updated to " + names[i]);
        return;
    }
}
