// Status bar zone texts: joining, line limit and cutting to the zone width.
#include "widgets/StatusZoneText.h"

#include <gtest/gtest.h>

TEST(StatusZoneText, SplitKeepsAtMostThreeLines)
{
    // Empty text still gives one empty line, and a line break at the end opens another empty one.
    EXPECT_EQ(SplitStatusLines(""), (std::vector<std::string> { "" }));
    EXPECT_EQ(SplitStatusLines("a"), (std::vector<std::string> { "a" }));
    EXPECT_EQ(SplitStatusLines("a\n"), (std::vector<std::string> { "a", "" }));
    // The fourth line is dropped, not joined to the third.
    EXPECT_EQ(SplitStatusLines("a\nb\nc\nd"), (std::vector<std::string> { "a", "b", "c" }));
}

TEST(StatusZoneText, BuildJoinsAndCuts)
{
    // The width divided by cw is the room in characters: 0.1 / 0.01 gives 10, so eleven letters
    // become seven and three dots. Smaller rooms, even negative ones, are raised to four
    // characters.
    const double cw = 0.01; // one character is 0.01 NDC wide
    struct Case {
        const char* name;
        std::vector<std::string> items;
        double width;
        std::string expected;
    } cases[] = {
        { "no items", {}, 1.0, "" },
        { "joined", { "a", "b", "c" }, 1.0, "a | b | c" },
        { "fits exactly", { "abcdefghij" }, 0.1, "abcdefghij" },
        { "cut to ten", { "abcdefghijk" }, 0.1, "abcdefg..." },
        { "at least four chars", { "abcdefgh" }, 0.005, "a..." },
        { "negative room", { "abcdefgh" }, -1.0, "a..." },
        { "per line and three lines", { "abcdefghijkl\nx\ny\nz" }, 0.08, "abcde...\nx\ny" },
        { "line break across items", { "one", "two\nthree" }, 1.0, "one | two\nthree" },
    };
    // Items are joined before the lines are split, and the cut is made per line.
    for (const Case& c : cases)
        EXPECT_EQ(BuildStatusZoneText(c.items, c.width, cw), c.expected) << c.name;
}
