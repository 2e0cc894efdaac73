// Matching local games and mirror index entries by tolerant names.
#include "content/ContentNames.h"

#include <gtest/gtest.h>

using namespace varnellobby;

// Checks the two lookups by tolerant name: GameNamesMatch answers for one local game,
// FindEntryIndexByName searches a list and returns a position, or -1 when nothing fits.
TEST(ContentNames, GameNamesMatch)
{
    auto game = [](std::string name, std::string tag, std::string display) {
        LocalGameEntry entry;
        entry.name = std::move(name);
        entry.fileNameOrTag = std::move(tag);
        entry.displayName = std::move(display);
        return entry;
    };
    // A short name matches a longer one whichever side it is on: "quan" fits "Quandor 2.0" and
    // "Quandor Deluxe" fits "quan". An empty entry name accepts "Anything", while an empty request
    // is refused.
    struct Case {
        LocalGameEntry entry;
        std::string gameName;
        bool want;
    } const cases[] = {
        { game("Quandor 1.2 test", "quandor-1.2.sdz", "Quandor"), "Quandor 1.2", true },
        { game("Other Game", "other.sdz", "Other"), "Quandor 1.2", false },
        { game("", "x.sdz", "X"), "Anything", true },
        { game("Anything", "a", "b"), "", false },
        { game("quan", "q.sdz", "q"), "Quandor 2.0", true },
        { game("Quandor Deluxe", "z", "z"), "quan", true },
        { game("zz", "yy", "ww"), "quan", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameNamesMatch(c.entry, c.gameName), c.want) << c.entry.name << " / " << c.gameName;
}

TEST(ContentNames, FindEntryIndexByName)
{
    std::vector<MapIndexEntry> entries = {
        { "delta_siege.sd7", "u0" },
        { "red_canyon_2.vd7", "u1" },
        { "Red Canyon 1.0.sd7", "u2" },
    };
    // Case, spaces, underscores and a closing .0 do not count but the version does, so "Red Canyon
    // 2.0" finds red_canyon_2.vd7 at 1 and "red canyon 1.0" passes it over for 2.
    EXPECT_EQ(FindEntryIndexByName("Red Canyon 2.0", entries), 1);
    EXPECT_EQ(FindEntryIndexByName("red canyon 1.0", entries), 2);
    EXPECT_EQ(FindEntryIndexByName("Delta Siege", entries), 0);
    // The extension's letters may be given without the dot.
    EXPECT_EQ(FindEntryIndexByName("deltasiegesd7", entries), 0);
    EXPECT_EQ(FindEntryIndexByName("Nowhere", entries), -1);
    EXPECT_EQ(FindEntryIndexByName("Red Canyon 2.0", {}), -1);
    // Names that normalise to nothing match no entry, not even one that does too.
    const std::vector<MapIndexEntry> empties = { { ".vd7", "u0" }, { "_.sd7", "u1" } };
    for (const std::string name : { "???", "", ".0" })
        EXPECT_EQ(FindEntryIndexByName(name, empties), -1) << name;
}
