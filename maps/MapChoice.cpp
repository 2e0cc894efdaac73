// Local map choice and preview request keys for a battle.
#include "maps/MapChoice.h"

#include "lobby/LobbyText.h"

#include <filesystem>

using varnellobby::BattleInfo;
using varnellobby::LocalMapEntry;
using varnellobby::NormalizeName;

namespace {

// Picks the local archive that fits a battle's map name and builds the key of its preview request.
// Names are compared only in normalised form: ScoreLocalMap rates one archive and ChooseLocalMap
// keeps the highest rating. MapRequestKey reads the battle alone and does not depend on the
// choice.
std::string StemOf(const std::string& fileName)
{
    return std::filesystem::path(fileName).stem().string();
}

} // namespace

int ScoreLocalMap(const LocalMapEntry& entry, const std::string& mapName)
{
    const std::string want = NormalizeName(mapName);
    // Without this, an archive whose own name normalises to nothing would count as an exact match.
    if (want.empty())
        return 0;
    const std::string s = NormalizeName(entry.stem);
    const std::string t = NormalizeName(StemOf(entry.fileName));
    const std::string f = NormalizeName(entry.fileName);
    if (s == want || t == want)
        return 1000;
    if (f == want)
        return 950;
    const std::string w2 = NormalizeName(varnellobby::StripTrailingDotZero(mapName));
    // An unchanged name has already failed the comparisons above. A changed one gets a second try,
    // ranked below each match of the full name.
    if (w2 == want)
        return 0;
    if (s == w2 || t == w2)
        return 900;
    if (f == w2)
        return 850;
    return 0;
}

int ChooseLocalMap(const std::vector<LocalMapEntry>& maps, const std::string& mapName, int& score)
{
    int best = -1;
    score = 0;
    for (size_t i = 0; i < maps.size(); ++i) {
        const int candidate = ScoreLocalMap(maps[i], mapName);
        // Strictly greater than a start of 0, so an archive that scores 0 is never chosen.
        if (candidate > score) {
            score = candidate;
            best = int(i);
        }
    }
    return best;
}

std::string BattleWaterOption(const BattleInfo& battle)
{
    static const std::vector<std::string> kKeys = {
        "game/mapoptions/waterlevel",
        "game/mapoptions/water_level",
        "game/modoptions/waterlevel",
        "game/options/waterlevel",
        "game/waterlevel",
    };
    return varnellobby::TrimWhitespace(varnellobby::LookupAlias(battle, kKeys));
}

std::string MapRequestKey(const BattleInfo& battle)
{
    return battle.map + "|" + battle.mapHash + "|waterlevel=" + BattleWaterOption(battle);
}
