// The top panel's meters: reading CPU and memory status files in the
// kernel's format from a fixture folder, smoothing, and the sampling
// intervals against an injected clock; the frame-rate readout.
#include "support/TempHome.h"

#include "core/RenderFixture.h"

#include "core/Core.h"
#include "core/Stopwatch.h"
#include "desktop/Tavrin.h"
#include "desktop/TopPanel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Feeds the text to ParseCpuStat through a string stream, so the parser can be tested line by line
// without a file on disk.
std::vector<CpuTimes> ParseStat(const std::string& text)
{
    std::istringstream in(text);
    return ParseCpuStat(in);
}

// Does the same for ParseMemoryUsed. An empty optional means the text gave no usable reading.
std::optional<double> ParseMem(const std::string& text)
{
    std::istringstream in(text);
    return ParseMemoryUsed(in);
}

// Results are packed in file order, so an index is not a core number: cpu2 is dropped and cpu3
// lands at index 2. The first total is 10+20+30+400+50+6+7+8 = 531. Four numbers are enough for a
// core, and a missing fifth one adds nothing to the idle time. For cpu3 the -1 ends the line, so
// the 9 behind it is left out and the total stays 20.
TEST(CpuStatParseTest, PerCoreLinesOnly)
{
    const std::vector<CpuTimes> cores = ParseStat("cpu  90 0 90 900 10 0 0 0 0 0\n"
                                                  "cpu0 10 20 30 400 50 6 7 8 0 0\n"
                                                  "cpu1 1 2 3 4\n"
                                                  "cpu2 1 2 3\n"       // too few numbers
                                                  "cpux 1 2 3 4 5\n"   // not a core
                                                  "cpu3 5 5 5 5 -1 9\n" // stops at the first non-number
                                                  "intr 1 2 3 4 5\n"
                                                  "cpu4");
    // An assert rather than an expect, because the lines below index three elements.
    ASSERT_EQ(cores.size(), 3u);
    EXPECT_EQ(cores[0].total, 531u);
    EXPECT_EQ(cores[0].idle, 450u); // idle plus I/O wait
    EXPECT_EQ(cores[1].total, 10u);
    EXPECT_EQ(cores[1].idle, 4u);
    EXPECT_EQ(cores[2].total, 20u);
    EXPECT_EQ(cores[2].idle, 5u);
}

TEST(CpuStatParseTest, UsageMovesTowardsTheBusyShare)
{
    std::vector<CpuCoreSample> samples;
    // Each pair is total ticks, then idle ticks. The first call only stores a baseline: with
    // nothing to subtract from, usage is 0.
    UpdateCpuSamples(samples, { { 1000, 800 }, { 1000, 500 } });
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].usage, 0.0f);
    EXPECT_EQ(samples[1].idleTime, 500u);

    // Core 0: 100 more ticks, 25 idle; core 1: idle went backwards.
    UpdateCpuSamples(samples, { { 1100, 825 }, { 1100, 400 } });
    // Each update takes 0.45 of the new busy share and 0.55 of the old usage. Core 0 was busy for
    // 1 - 25/100 = 0.75 of its ticks. Core 1's idle counter fell from 500 to 400, which counts as
    // no idle time, so its busy share is 1.
    EXPECT_NEAR(samples[0].usage, 0.45 * 0.75, 1e-6);
    EXPECT_NEAR(samples[1].usage, 0.45, 1e-6);
    // The lower idle count is still stored, so the next difference starts from 400.
    EXPECT_EQ(samples[1].idleTime, 400u);

    // No new ticks: usage stays.
    UpdateCpuSamples(samples, { { 1100, 825 }, { 1100, 400 } });
    // With the total unchanged, the busy share would be a division by zero, so the old value has
    // to stand.
    EXPECT_NEAR(samples[0].usage, 0.45 * 0.75, 1e-6);
    // A second step smooths with the previous value.
    UpdateCpuSamples(samples, { { 1200, 825 }, { 1200, 400 } });
    // All 100 new ticks were busy: 0.45 * 1 + 0.55 * 0.3375 = 0.635625.
    EXPECT_NEAR(samples[0].usage, 0.45 + 0.55 * 0.45 * 0.75, 1e-6);

    // A different core count starts over.
    UpdateCpuSamples(samples, { { 5, 1 } });
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].usage, 0.0f);
    EXPECT_EQ(samples[0].totalTime, 5u);
}

// One memory file and the share of memory it should report, from 0 to 1. The name becomes part of
// the test's name, so it must be unique and limited to letters, digits and underscores.
struct MemCase {
    const char* name;
    const char* text;
    double used; // negative: no reading
};

class MemInfoParseTest : public ::testing::TestWithParam<MemCase> { };

TEST_P(MemInfoParseTest, UsedShare)
{
    const MemCase c = GetParam();
    const std::optional<double> used = ParseMem(c.text);
    if (c.used < 0) {
        EXPECT_FALSE(used.has_value());
    } else {
        ASSERT_TRUE(used.has_value());
        EXPECT_NEAR(*used, c.used, 1e-9);
    }
}

// When MemAvailable is present it alone decides: 1 - 250/1000 = 0.75, whatever MemFree says.
// Without it, 100+50+200+50-100 = 300 kB count as available, giving 0.7. In the capped case
// 900+300 = 1200 is cut to 1000, so the used share is 0 and not negative. A missing or zero total
// gives no reading, since there is nothing to divide by.
INSTANTIATE_TEST_SUITE_P(Files, MemInfoParseTest,
    ::testing::Values(MemCase { "Available", "MemTotal:  1000 kB\nMemFree: 100 kB\nMemAvailable:  250 kB\n", 0.75 },
        // No MemAvailable: free + buffers + cached + reclaimable - shared.
        MemCase { "FreeBuffersCachedLessShared", "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 200 kB\nSReclaimable: 50 kB\n"
                  "Shmem: 100 kB\n",
            0.7 },
        // Shared memory larger than the sum is not subtracted; the sum is capped at the total.
        MemCase { "LargeSharedAndCap", "MemTotal: 1000 kB\nMemFree: 900 kB\nCached: 300 kB\nShmem: 5000 kB\n", 0.0 },
        MemCase { "NoTotal", "MemFree: 100 kB\nMemAvailable: 50 kB\n", -1 },
        MemCase { "ZeroTotal", "MemTotal: 0 kB\n", -1 }),
    [](const ::testing::TestParamInfo<MemCase>& info) { return std::string(info.param.name); });

// Points a desktop at a temporary status folder and a hand-driven clock, so a test decides both
// what the meters read and when.
class SamplingTest : public ombrixtest::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        root = Home().Root() / "status";
        fs::create_directories(root);
        shell.statusFilesRoot = root.string();
        // The clock reads the fixture's member on each call, so a test moves time simply by
        // changing it.
        shell.statusClock = [this] { return now; };
    }
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // text is on disk before the next sample reads it.
    void Write(const char* name, const std::string& text) { std::ofstream(root / name) << text; }

    fs::path root;
    uint64_t now { 5000 };
    Tavrin shell;
};

TEST_F(SamplingTest, CpuIsReadAtMostEvery180Ms)
{
    // The total is 200 with 100 idle. The rewrite below makes it 300 with idle still 100, so all
    // the new ticks are busy.
    Write("stat", "cpu0 100 0 0 100 0\n");
    EXPECT_TRUE(shell.SampleCpu());
    ASSERT_EQ(shell.cpuSamples.size(), 1u);

    Write("stat", "cpu0 200 0 0 100 0\n"); // fully busy since
    now += 179;
    EXPECT_FALSE(shell.SampleCpu());
    // Still the total from the first read: one millisecond short of the interval, the new file
    // must not be taken in.
    EXPECT_EQ(shell.cpuSamples[0].totalTime, 200u);
    now += 1;
    EXPECT_TRUE(shell.SampleCpu());
    EXPECT_NEAR(shell.cpuSamples[0].usage, 0.45, 1e-6);
    EXPECT_EQ(shell.lastCpuSampleTime, now);
}

TEST_F(SamplingTest, MissingOrEmptyFilesAreRetriedNextTime)
{
    EXPECT_FALSE(shell.SampleCpu());
    EXPECT_FALSE(shell.SampleMemory());
    Write("stat", "intr 1 2 3\n");
    Write("meminfo", "MemFree: 10 kB\n");
    // Both files exist now but hold no core line and no total, which counts as a failure just like
    // a missing file.
    EXPECT_FALSE(shell.SampleCpu());
    EXPECT_FALSE(shell.SampleMemory());
    EXPECT_FALSE(shell.memorySampleValid);
    EXPECT_TRUE(shell.cpuSamples.empty());

    // The very next call, without any time passing, reads again.
    Write("stat", "cpu0 1 1 1 1\ncpu1 1 1 1 1\n");
    Write("meminfo", "MemTotal: 100 kB\nMemAvailable: 60 kB\n");
    // This only succeeds if a failed read does not start the waiting interval, as the clock has
    // stood still since the failures.
    EXPECT_TRUE(shell.SampleCpu());
    EXPECT_TRUE(shell.SampleMemory());
    EXPECT_EQ(shell.cpuSamples.size(), 2u);
    EXPECT_NEAR(shell.memoryUsage, 0.4, 1e-6);
}

TEST_F(SamplingTest, MemoryIsSmoothedAndReadAtMostEvery300Ms)
{
    Write("meminfo", "MemTotal: 1000 kB\nMemAvailable: 500 kB\n");
    EXPECT_TRUE(shell.SampleMemory());
    EXPECT_TRUE(shell.memorySampleValid);
    // The first valid reading is taken as it is, with no smoothing up from zero.
    EXPECT_NEAR(shell.memoryUsage, 0.5, 1e-6);

    Write("meminfo", "MemTotal: 1000 kB\nMemAvailable: 0 kB\n");
    now += 299;
    EXPECT_FALSE(shell.SampleMemory());
    EXPECT_NEAR(shell.memoryUsage, 0.5, 1e-6);
    now += 1;
    EXPECT_TRUE(shell.SampleMemory());
    // The new reading weighs 0.3 and the old value 0.7: 0.35 + 0.3 = 0.65.
    EXPECT_NEAR(shell.memoryUsage, 0.7 * 0.5 + 0.3 * 1.0, 1e-6);
}

TEST_F(SamplingTest, FrameRateIsRefreshedFromTheLastFrameEvery200Ms)
{
    ombrixtest::ScopedTestLog log(Home().Root());
    Core core;
    Stopwatch frameTotal;
    core.frameTotal = &frameTotal;
    // The frame time is reached through the global core, so it must be set before the first
    // refresh and cleared at the end.
    g_core = &core;

    frameTotal.elapsedSeconds = 0.02;
    EXPECT_TRUE(shell.RefreshFrameRate());
    EXPECT_TRUE(shell.frameRateValid);
    // The readout is 1 / 0.02 s = 50, and later 1 / 0.04 s = 25. Unlike the other two meters it is
    // not smoothed.
    EXPECT_NEAR(shell.frameRateValue, 50.0, 1e-9);

    frameTotal.elapsedSeconds = 0.04;
    now += 199;
    EXPECT_FALSE(shell.RefreshFrameRate());
    EXPECT_NEAR(shell.frameRateValue, 50.0, 1e-9);
    now += 1;
    EXPECT_TRUE(shell.RefreshFrameRate());
    EXPECT_NEAR(shell.frameRateValue, 25.0, 1e-9);

    // A clock that went back refreshes at once; a zero frame reads 0.
    frameTotal.elapsedSeconds = 0.0;
    // The clock now reads 5150 while the last refresh was at 5200. The refresh must not wait for
    // the clock to catch up.
    now -= 50;
    EXPECT_TRUE(shell.RefreshFrameRate());
    EXPECT_EQ(shell.frameRateValue, 0.0);

    // Both objects are locals, and the stopwatch, declared later, is destroyed first. Clearing the
    // pointers keeps the core and later tests from reaching a dead object.
    core.frameTotal = nullptr;
    g_core = nullptr;
}

} // namespace
