// Battle content evaluation against a hand-built content database.
#include "content/BattleContent.h"

#include "lobby/LobbyRecords.h"

#include <gtest/gtest.h>

using namespace varnellobby;

namespace {

// None of these paths needs to exist: the evaluation is expected to go by the database entries
// alone.
LocalContentDatabase HandBuiltDatabase()
{
    LocalContentDatabase database;
    database.engines = {
        { "105.0", "/e/varnel 105.0/varnel", 2 },
        { "2025.06.19", "/e/torvik_2025.06.19/torvik", 2 },
        { "77.0", "/e/odd/varnel", 1 }, // a kind the lobby cannot run
    };
    // The third map is named "x", so a battle asking for "Delta.Pass" can match it only through
    // the file name without its extension.
    database.maps = {
        { "alpha_ridge_v3.1", "alpha_ridge_v3.1.vd7", "", "/m/alpha_ridge_v3.1.vd7" },
        { "stone_field_dry", "stone_field_dry.vdz", "", "/m/stone_field_dry.vdz" },
        { "x", "Delta.Pass.vdz", "", "/m/Delta.Pass.vdz" },
    };
    // The second game has a tag, a name and a hash that share no common form, so a match by tag or
    // by hash cannot come from its name.
    database.games = {
        { "Stonefall 1.2", "Stonefall 1.2.vdz", "Stonefall 1.2", "aaaa000011112222", "/g/Stonefall 1.2.vdz", {} },
        { "Quandor Test", "quan:test", "Quandor Test", "0123456789abcdef0123456789abcdef", "/p/x.vdp", {} },
    };
    return database;
}

} // namespace

TEST(BattleContent, EvaluatesEngineMapAndGame)
{
    struct Case {
        std::string engine;
        std::string map;
        std::string game;
        int syncState;
        std::vector<std::string> missing;
    };
    // Both are present in the database, so a row that uses them varies only the remaining part.
    const std::string map = "Alpha Ridge v3.1";
    const std::string game = "Stonefall 1.2";
    // Case and punctuation are ignored, so "105-0" finds 105.0, but a leading "V" is dropped for
    // games and not for engines. Whole names are compared: "Alpha Ridge" does not find
    // alpha_ridge_v3.1. A trailing ".0" on a map name is ignored. One missing part gives its own
    // status, two or more give ContentStatusPartial, and the missing parts are listed as engine,
    // map, game.
    const Case cases[] = {
        { "105.0", map, game, ContentStatusReady, {} },
        { "105-0", map, game, ContentStatusReady, {} },
        { "V105.0", map, game, ContentStatusMissingEngine, { "engine: V105.0" } },
        { "105.1", map, game, ContentStatusMissingEngine, { "engine: 105.1" } },
        { "77.0", map, game, ContentStatusMissingEngine, { "engine: 77.0" } },
        { "E torvik_2025.06.19 torvik", map, game, ContentStatusReady, {} },
        { "", map, game, ContentStatusMissingEngine, { "engine: " } },
        { "105.0", "alpha ridge V3.1", game, ContentStatusReady, {} },
        { "105.0", "Stone Field Dry.0", game, ContentStatusReady, {} },
        { "105.0", "Delta.Pass", game, ContentStatusReady, {} },
        { "105.0", "Alpha Ridge", game, ContentStatusMissingMap, { "map: Alpha Ridge" } },
        { "105.0", "", game, ContentStatusMissingMap, { "map: " } },
        { "105.0", map, "Stonefall v1.2", ContentStatusReady, {} },
        { "105.0", map, "STONEFALL-1.2", ContentStatusReady, {} },
        { "105.0", map, "quan:test", ContentStatusReady, {} },
        { "105.0", map, "0123456789abcdef0123456789abcdef", ContentStatusReady, {} },
        { "105.0", map, "Stonefall", ContentStatusMissingGame, { "game/mod: Stonefall" } },
        { "105.1", "Nowhere", game, ContentStatusPartial, { "engine: 105.1", "map: Nowhere" } },
        { "105.1", "Nowhere", "Other", ContentStatusPartial, { "engine: 105.1", "map: Nowhere", "game/mod: Other" } },
    };
    const LocalContentDatabase database = HandBuiltDatabase();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine + " | " + c.map + " | " + c.game);
        BattleInfo battle;
        battle.id = 7;
        battle.title = "room";
        battle.engineVersion = c.engine;
        battle.map = c.map;
        battle.game = c.game;
        // Left over from an earlier evaluation, as it were: the result must replace this list, not
        // add to it.
        battle.missing = { "stale" };
        const BattleInfo evaluated = EvaluateBattleContent(battle, database);
        EXPECT_EQ(evaluated.syncState, c.syncState);
        EXPECT_EQ(evaluated.missing, c.missing);
        // A missing engine is listed first, so looking at the first entry is enough. With { "map:
        // Nowhere" } the prefix does not match and the engine counts as local.
        EXPECT_EQ(evaluated.engineLocal, c.missing.empty() || c.missing[0].rfind("engine: ", 0) != 0);
        EXPECT_EQ(evaluated.id, 7);
        EXPECT_EQ(evaluated.title, "room");
    }
}

TEST(BattleContent, EmptyDatabaseMissesEverything)
{
    BattleInfo battle;
    battle.engineVersion = "105.0";
    battle.map = "Alpha";
    battle.game = "Quan";
    const BattleInfo evaluated = EvaluateBattleContent(battle, LocalContentDatabase {});
    // Partial also covers the case where nothing at all is present; there is no separate status
    // for it.
    EXPECT_EQ(evaluated.syncState, ContentStatusPartial);
    EXPECT_EQ(evaluated.missing.size(), 3u);
    EXPECT_FALSE(evaluated.engineLocal || evaluated.mapLocal || evaluated.gameLocal);
}

TEST(BattleContent, NamesWithoutLettersOrDigitsMatchNothing)
{
    // Entries whose names or hash normalise to nothing, as an unpacked game
    // folder (no hash) or an oddly named archive.
    LocalContentDatabase database;
    // The entries reduce to an empty string just like the names asked for below. If two empty
    // strings counted as equal, every one of these names would be found.
    database.engines = { { "--", "/e/--/+", 2 } };
    database.maps = { { "_", "_.vd7", "", "/m/_.vd7" }, { "", ".vdz", "", "/m/.vdz" } };
    database.games = { { "Folder Game", "Folder Game", "Folder Game", "", "/g/Folder Game", {} },
        { "!!", "!!", "!!", "", "/g/!!", {} } };
    // ".0" is included because it has a digit and yet comes to nothing once the trailing ".0" is
    // dropped.
    for (const std::string name : { "???", "-", ". .", ".0" }) {
        SCOPED_TRACE(name);
        BattleInfo battle;
        battle.engineVersion = battle.map = battle.game = name;
        const BattleInfo evaluated = EvaluateBattleContent(battle, database);
        EXPECT_FALSE(evaluated.engineLocal);
        EXPECT_FALSE(evaluated.mapLocal);
        EXPECT_FALSE(evaluated.gameLocal);
        EXPECT_EQ(evaluated.syncState, ContentStatusPartial);
        // An empty candidate is what a game folder without a hash offers, so it must not match
        // either.
        EXPECT_FALSE(GameNameMatcher(name).Matches(""));
    }
}

TEST(BattleContent, GameNameMatcherForms)
{
    const GameNameMatcher matcher("Stonefall v1.2");
    EXPECT_TRUE(matcher.Matches("stonefall v1.2"));
    EXPECT_TRUE(matcher.Matches("Stonefall_V1.2"));
    // Matches because a "v" directly before a digit is dropped from the wanted name, making
    // "Stonefall v1.2" and "Stonefall 1.2" the same.
    EXPECT_TRUE(matcher.Matches("Stonefall 1.2"));
    EXPECT_FALSE(matcher.Matches("Stonefall 1.3"));
    // Only the "v" before the 2 goes. The one inside "Mover" and the last one have no digit after
    // them and stay.
    EXPECT_EQ(NormalizeWithoutVersionV("Map v2 Mover v"), "map2moverv");
}
