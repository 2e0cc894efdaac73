// Battle content evaluation: engine, map and game of a battle compared with
// the local content database through normalised names.
#include "content/BattleContent.h"

#include "content/DownloadText.h"
#include "content/EngineInstallations.h"
#include "lobby/LobbyRecords.h"
#include "lobby/LobbyText.h"

#include <filesystem>

namespace varnellobby {

namespace {

// Drops the last extension and any folder part, so "maps/a.b.vdz" gives "a.b".
std::string WithoutLastExtension(const std::string& fileName)
{
    return std::filesystem::path(fileName).stem().string();
}

bool EngineIsLocal(const std::string& version, const LocalContentDatabase& database)
{
    // A name without letters or digits (say "???") says nothing about what is
    // wanted; it must not match entries whose own names normalise to nothing.
    const std::string lower = ToLower(version);
    const std::string normalized = NormalizeName(version);
    if (normalized.empty())
        return false;
    // Entries of an unusable kind are passed over, so a battle whose version exists only as such
    // an entry still counts as missing its engine.
    for (const EngineEntry& engine : database.engines) {
        if (!IsEngineKindUsable(engine.kind))
            continue;
        if (ToLower(engine.versionLabel) == lower || NormalizeName(engine.versionLabel) == normalized
            || NormalizeName(engine.executable.string()) == normalized)
            return true;
    }
    return false;
}

bool MapIsLocal(const std::string& map, const LocalContentDatabase& database)
{
    const std::string wanted = NormalizeName(map);
    if (wanted.empty())
        return false;
    const std::string strippedText = StripTrailingDotZero(map);
    const std::string stripped = NormalizeName(strippedText);
    // The second spelling takes part only when stripping changed the text and left something to
    // compare. Without the emptiness test it would match each entry whose own name normalises to
    // nothing.
    const bool hasStripped = strippedText != map && !stripped.empty();
    for (const LocalMapEntry& entry : database.maps) {
        const std::string stem = NormalizeName(entry.stem);
        const std::string file = NormalizeName(entry.fileName);
        // The file name is compared with and without its extension, so the battle may give the map
        // either way.
        const std::string fileStem = NormalizeName(WithoutLastExtension(entry.fileName));
        if (stem == wanted || file == wanted || fileStem == wanted)
            return true;
        if (hasStripped && (stem == stripped || file == stripped || fileStem == stripped))
            return true;
    }
    return false;
}

bool GameIsLocal(const std::string& game, const LocalContentDatabase& database)
{
    if (game.empty())
        return false;
    // Built once before the loop, so the three forms of the wanted name are not worked out again
    // for each entry.
    const GameNameMatcher matcher(game);
    for (const LocalGameEntry& entry : database.games) {
        if (matcher.Matches(entry.name) || matcher.Matches(entry.fileNameOrTag) || matcher.Matches(entry.displayName)
            || matcher.Matches(entry.hash))
            return true;
    }
    return false;
}

} // namespace

std::string NormalizeWithoutVersionV(const std::string& text)
{
    const std::string normalized = NormalizeName(text);
    std::string result;
    result.reserve(normalized.size());
    for (size_t i = 0; i < normalized.size(); ++i) {
        // Only a "v" with a digit right after it goes: "modv12" becomes "mod12", "vale2" stays as
        // it is, and "vv2" becomes "v2" because the first "v" is followed by a letter.
        if (normalized[i] == 'v' && i + 1 < normalized.size() && normalized[i + 1] >= '0' && normalized[i + 1] <= '9')
            continue;
        result.push_back(normalized[i]);
    }
    return result;
}

GameNameMatcher::GameNameMatcher(const std::string& wanted)
    : m_lower(ToLower(wanted))
    , m_normalized(NormalizeName(wanted))
    , m_withoutVersionV(NormalizeWithoutVersionV(wanted))
{
}

bool GameNameMatcher::Matches(const std::string& candidate) const
{
    // Without this, a wanted name of nothing but punctuation would equal candidates whose fields
    // are empty. The third form needs no test of its own: a "v" is dropped only when the digit
    // after it stays, so it is empty only when the second form is.
    if (m_normalized.empty())
        return false;
    // Both sides are reduced the same way, so normalised "mod12" and "modv12" meet in the third
    // form whichever side carries the "v".
    return ToLower(candidate) == m_lower || NormalizeName(candidate) == m_normalized
        || NormalizeWithoutVersionV(candidate) == m_withoutVersionV;
}

BattleInfo EvaluateBattleContent(BattleInfo battle, const LocalContentDatabase& database)
{
    battle.engineLocal = EngineIsLocal(battle.engineVersion, database);
    battle.mapLocal = MapIsLocal(battle.map, database);
    battle.gameLocal = GameIsLocal(battle.game, database);

    // The record may come from an earlier evaluation; clearing keeps old entries from adding up
    // and turning a single missing item into a partial state.
    battle.missing.clear();
    if (!battle.engineLocal)
        battle.missing.push_back("engine: " + battle.engineVersion);
    if (!battle.mapLocal)
        battle.missing.push_back("map: " + battle.map);
    if (!battle.gameLocal)
        battle.missing.push_back("game/mod: " + battle.game);

    // The count is tested before the single items, so each branch after "partial" knows that
    // exactly one is missing, and the last one can only be the game.
    if (battle.missing.empty())
        battle.syncState = ContentStatusReady;
    else if (battle.missing.size() > 1)
        battle.syncState = ContentStatusPartial;
    else if (!battle.engineLocal)
        battle.syncState = ContentStatusMissingEngine;
    else if (!battle.mapLocal)
        battle.syncState = ContentStatusMissingMap;
    else
        battle.syncState = ContentStatusMissingGame;
    return battle;
}

} // namespace varnellobby
