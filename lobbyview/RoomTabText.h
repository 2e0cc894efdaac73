// Texts of the Room tab that need no drawing: the ally-team sizes, a room
// user's skill, the network state of the header and the rows of the battle's
// option summary. Pure functions, main thread or not.
#pragma once

#include "core/GLColor.h"
#include "lobby/LobbyRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lobbyview {

// The sizes of the ally teams in ascending ally order joined by "v" (2v2,
// 1v1v3); spectators and users without an ally team are not counted. "0"
// when nobody is counted.
std::string TeamSizeString(const std::vector<varnellobby::RoomUser>& users);

// The skill with two decimals (1234.5 gives "1234.50"), "-" below 0.
std::string NumberText2(const varnellobby::RoomUser& user);

// How fresh the connection looks in the header.
struct NetworkState {
    std::string text;
    const GLColor* color { nullptr };
};

// "Net down" (red) while not connected; "Net RX ?" (red) when connected but
// nothing was received yet (lastReceiveMs 0 or less); otherwise "Net RX <n>s"
// with the whole seconds since the last data, lime up to 35 s and yellow after.
NetworkState RoomNetworkState(bool connected, int64_t lastReceiveMs, int64_t nowMs);

// One row of the option summary; an empty value is shown as unknown.
struct RoomOptionRow {
    std::string label;
    std::string value;
};

// The option summary of the battle from its script tags, with the defaults of
// the rows that have one. The water row is there only when the battle names a
// water level, or when the shown map has a water plane (then as "0").
std::vector<RoomOptionRow> RoomOptionRows(const varnellobby::BattleInfo& battle, bool mapHasWaterPlane);

} // namespace lobbyview
