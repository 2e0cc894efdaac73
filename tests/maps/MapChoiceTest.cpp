// Which local archive a battle's map preview uses and the key of its request.
#include "maps/MapChoice.h"

#include <gtest/gtest.h>

using varnellobby::BattleInfo;
using varnellobby::LocalMapEntry;

TEST(MapChoice, ArchivesAreScoredByNormalisedNames)
{
    auto entry = [](const std::string& stem, const std::string& fileName) {
        return LocalMapEntry { stem, fileName, "", fileName };
    };
    struct Case {
        LocalMapEntry entry;
        const char* battleMap;
        int score;
    };
    const Case cases[] = {
        { entry("Red_Hills", "other.vdz"), "Red Hills", 1000 },
        { entry("x", "Red Hills.vdz"), "redhills", 1000 },
        { entry("x", "redhills.v"), "Red Hills V", 950 },
        { entry("Hills 1", "a.vdz"), "Hills 1.0", 900 },
        { entry("a", "Hills 1"), "Hills 1.0", 900 },
        { entry("a", "hills1.vd7"), "Hills 1.0", 900 },
        { entry("a", "Hills.1"), "Hills 1.0", 850 },
        { entry("a", "Hills.vd7"), "Hills 1.0", 0 },
        { entry("", ""), "", 0 },
        { entry("abc", "abc.vdz"), "---", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScoreLocalMap(c.entry, c.battleMap), c.score) << c.battleMap << " vs " << c.entry.fileName;

    const std::vector<LocalMapEntry> maps { entry("z", "Hills.vdz"), entry("Hills", "b.vd7"), entry("hills", "c.vd7") };
    int score = 0;
    EXPECT_EQ(ChooseLocalMap(maps, "Hills", score), 0);
    EXPECT_EQ(score, 1000);
    EXPECT_EQ(ChooseLocalMap(maps, "Nowhere", score), -1);
    EXPECT_EQ(score, 0);

    BattleInfo battle;
    battle.map = "Hills";
    battle.mapHash = "123";
    battle.scriptTags["game/mapoptions/water_level"] = "  2 ";
    EXPECT_EQ(MapRequestKey(battle), "Hills|123|waterlevel=2");
    battle.scriptTags["GAME/MapOptions/WaterLevel"] = "7";
    EXPECT_EQ(MapRequestKey(battle), "Hills|123|waterlevel=7");
}
