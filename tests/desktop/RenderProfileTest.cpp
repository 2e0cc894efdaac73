// The throttled window render profile line.
#include "desktop/RenderProfile.h"

#include <gtest/gtest.h>

// The average in the heading sums all eight windows, 1 + 2 + ... + 8 = 36, although only the six
// slowest are listed.
TEST(RenderProfile, LineListsSlowestSixWithGFormatting)
{
    std::vector<WindowProfileEntry> entries;
    for (int id = 1; id <= 8; ++id)
        entries.push_back({ id, double(id), double(id) + 0.5, 1, "W" + std::to_string(id) });
    // The percent sign must come out as it stands, which would fail if a title were used as a
    // format string.
    entries[7].windowTitle = "100% lobby";
    const auto line = FormatRenderProfileLine(entries, 3);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line,
        "Window render profile avg=36ms culled=3 top: #8 '100% lobby' avg=8 max=8.5 #7 'W7' avg=7 max=7.5"
        " #6 'W6' avg=6 max=6.5 #5 'W5' avg=5 max=5.5 #4 'W4' avg=4 max=4.5 #3 'W3' avg=3 max=3.5");
}

// Each average is total over samples: 7.8 / 2 = 3.9 is under the limit, 8 / 2 = 4 reaches it. Zero
// samples must give 0, not a division by zero, and the entry is still listed.
TEST(RenderProfile, ThresholdAndAverages)
{
    // 3.9 ms summed average stays silent.
    EXPECT_FALSE(FormatRenderProfileLine({ { 1, 7.8, 4, 2, "a" } }, 0));
    // Entries without samples add nothing; 4 ms exactly reports.
    const auto line = FormatRenderProfileLine({ { 2, 8, 5, 2, "b" }, { 3, 9, 9, 0, "c" } }, 0);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "Window render profile avg=4ms culled=0 top: #2 'b' avg=4 max=5 #3 'c' avg=0 max=9");
    EXPECT_EQ(*FormatRenderProfileLine({ { 4, 1.0 / 3 * 15, 5, 1, "d" } }, 0),
        "Window render profile avg=5ms culled=0 top: #4 'd' avg=5 max=5");
}

TEST(RenderProfile, ReportsEveryTwoSecondsAndResets)
{
    WindowRenderProfile p;
    p.Record(1, 3.0, "old");
    p.Record(1, 5.0, "lobby");
    EXPECT_FALSE(p.Report(1999, 0)); // too early: accumulators kept
    EXPECT_EQ(p.Accumulators().at(1).sampleCount, 2u);
    const auto line = p.Report(2000, 1);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "Window render profile avg=4ms culled=1 top: #1 'lobby' avg=4 max=5");
    EXPECT_TRUE(p.Accumulators().empty());

    // A quiet interval logs nothing but still resets.
    p.Record(1, 1.0, "lobby");
    // 1 ms is below the limit, yet the interval restarts at 4000, so 5999 is too early and 6000 is
    // due.
    EXPECT_FALSE(p.Report(4000, 0));
    EXPECT_TRUE(p.Accumulators().empty());
    p.Record(1, 9.0, "lobby");
    EXPECT_FALSE(p.Report(5999, 0));
    EXPECT_TRUE(p.Report(6000, 0));
}
