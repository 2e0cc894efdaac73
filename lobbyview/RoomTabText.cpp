// Texts of the Room tab: ally-team sizes, skill, network state, option rows.
#include "lobbyview/RoomTabText.h"

#include "lobby/LobbyText.h"
#include "lobbyview/LobbyPalette.h"
#include "maps/MapChoice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace lobbyview {
namespace {

// Seconds of silence after which the header's receive age turns yellow.
constexpr double kQuietSeconds = 35.0;

// One option row: the label shown, the script-tag keys that may hold its value, and the text used
// when the lookup yields nothing. An empty fallback leaves the value empty, which the row's reader
// shows as unknown.
struct OptionSpec {
    const char* label;
    std::vector<std::string> keys;
    const char* fallback;
};

// The rows before the water level, then the rows after it.
const std::vector<OptionSpec>& LeadingOptions()
{
    // Built once on the first call, an initialisation C++ makes thread-safe, so the returned
    // reference stays valid and the rows can be asked for off the main thread.
    static const std::vector<OptionSpec> specs {
        { "Size", { "game/mapoptions/size", "game/modoptions/size", "game/size" }, "14x30" },
        { "Windspeed",
            { "game/mapoptions/windspeed", "game/mapoptions/wind", "game/modoptions/windspeed", "game/modoptions/wind",
                "game/windspeed", "game/wind" },
            "11-19" },
        { "Metal Extraction",
            { "game/mapoptions/metalextraction", "game/mapoptions/metalextractor", "game/modoptions/metalextraction",
                "game/modoptions/metalextractor", "game/metalextraction" },
            "4.7" },
        { "Gravity", { "game/mapoptions/gravity", "game/modoptions/gravity", "game/gravity" }, "150" },
    };
    return specs;
}

const std::vector<OptionSpec>& TrailingOptions()
{
    // These options have no default worth showing: the row still appears when the battle names no
    // value, but with an empty one.
    static const std::vector<OptionSpec> specs {
        { "Max Units",
            { "game/modoptions/maxunits", "game/mapoptions/maxunits", "game/maxunits", "game/options/maxunits" },
            "" },
        { "Start Energy",
            { "game/modoptions/startenergy", "game/mapoptions/startenergy", "game/startenergy",
                "game/options/startenergy" },
            "" },
        { "Start Metal",
            { "game/modoptions/startmetal", "game/mapoptions/startmetal", "game/startmetal", "game/options/startmetal" },
            "" },
        { "Final Boss Spawn",
            { "game/modoptions/mo_final_boss_spawn_minutes", "game/options/mo_final_boss_spawn_minutes",
                "game/mo_final_boss_spawn_minutes", "game/modoptions/finalbossspawn",
                "game/modoptions/finalbossspawnminutes", "game/modoptions/final_boss_spawn",
                "game/modoptions/final_boss_spawn_minutes", "game/modoptions/finalboss",
                "game/mapoptions/finalbossspawn", "game/finalbossspawn", "game/options/finalbossspawn" },
            "" },
    };
    return specs;
}

RoomOptionRow LookUp(const varnellobby::BattleInfo& battle, const OptionSpec& spec)
{
    // The battle's own value stands before the fallback, so a default such as "150" for Gravity
    // appears only when the lookup came back empty.
    return { spec.label, varnellobby::FirstNonEmpty({ varnellobby::LookupAlias(battle, spec.keys), spec.fallback }) };
}

} // namespace

std::string TeamSizeString(const std::vector<varnellobby::RoomUser>& users)
{
    // The ordered map gives the ascending ally order. Users on allies 2, 0, 0, 2, 2 count as {0:
    // 2, 2: 3} and read "2v3"; the unused ally 1 leaves no gap in the text.
    std::map<int32_t, int32_t> counts;
    for (const varnellobby::RoomUser& user : users) {
        if (!user.spectator && user.ally >= 0)
            ++counts[user.ally];
    }
    if (counts.empty())
        return "0";
    std::string text;
    for (const auto& [ally, count] : counts) {
        if (!text.empty())
            text += "v";
        text += std::to_string(count);
    }
    return text;
}

std::string NumberText2(const varnellobby::RoomUser& user)
{
    if (user.skill < 0.0)
        return "-";
    // A value too long for the buffer is cut off by snprintf, which still terminates the text.
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.2f", user.skill);
    return buffer;
}

NetworkState RoomNetworkState(bool connected, int64_t lastReceiveMs, int64_t nowMs)
{
    // Tested before the receive time, so a dropped connection never shows an age left over from
    // its last data.
    if (!connected)
        return { "Net down", &LobbyRedColor };
    if (lastReceiveMs <= 0)
        return { "Net RX ?", &LobbyRedColor };
    const double age = static_cast<double>(nowMs - lastReceiveMs) / 1000.0;
    // A receive time later than nowMs gives a negative age, shown as 0s. The colour below uses the
    // unrounded age: 35000 ms reads "35s" in lime, 35400 ms also reads "35s" but in yellow.
    const long long seconds = std::max(0LL, static_cast<long long>(std::floor(age)));
    return { "Net RX " + std::to_string(seconds) + "s", age <= kQuietSeconds ? &LobbyLimeColor : &LobbyYellowColor };
}

std::vector<RoomOptionRow> RoomOptionRows(const varnellobby::BattleInfo& battle, bool mapHasWaterPlane)
{
    std::vector<RoomOptionRow> rows;
    for (const OptionSpec& spec : LeadingOptions())
        rows.push_back(LookUp(battle, spec));
    std::string water = BattleWaterOption(battle);
    // A level named by the battle wins over the map's water plane; with neither, the row is left
    // out.
    if (water.empty() && mapHasWaterPlane)
        water = "0";
    if (!water.empty())
        rows.push_back({ "Water Level", water });
    for (const OptionSpec& spec : TrailingOptions())
        rows.push_back(LookUp(battle, spec));
    return rows;
}

} // namespace lobbyview
