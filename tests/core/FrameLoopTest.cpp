// The main loop's pure pieces: resource-folder search, frame pacing with a fake
// clock, the key-repeat filter, the media-key table and the wheel zoom region.
#include "core/FrameLoop.h"
#include "core/Stopwatch.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Calls the main loop's free functions directly, with all input passed as arguments and mostly
// compared row by row with a table. The folder tests build small trees under a temporary folder
// and pass in the working folder instead of changing the process's own. The pacing tests hand
// PaceFrame an anchor and a PacingClock, and its result is the anchor for the next frame.
// FakeClock records each sleep, so durations can be compared exactly; one test uses the real
// clock.
TEST(ResourceBase, WalksUpToTheNearestFolderHoldingAssets)
{
    // Made canonical because the temporary folder may itself lie behind a link, while the expected
    // paths are compared in resolved form.
    const fs::path root = fs::canonical(ombrixtest::MakeTempDir("ombrix-walk"));
    fs::create_directories(root / "top" / "assets");
    fs::create_directories(root / "top" / "bin" / "deep");
    // An assets folder in a side branch: the walk from deep passes through bin and must not look
    // down into own.
    fs::create_directories(root / "top" / "bin" / "own" / "assets");
    fs::create_directories(root / "bare" / "bin");
    fs::create_directories(root / "prefix" / "bin");
    fs::create_directories(root / "prefix" / "share" / "OmbrixLinux" / "assets");
    // The bare and prefix rows name programs that are not created, so the search has to work from
    // the folders in the path alone.
    ombrixtest::WriteFile(root / "top" / "bin" / "deep" / "prog", "");
    const fs::path cwd = root / "bare";

    struct Case {
        fs::path executable;
        fs::path expected;
    };
    const std::vector<Case> cases {
        { root / "top" / "bin" / "deep" / "prog", root / "top" },
        // A folder is its own starting point.
        { root / "top" / "bin" / "own", root / "top" / "bin" / "own" },
        { root / "top" / "assets", root / "top" / "assets" / ".." },
        // Nothing upward holds assets: the working folder.
        { root / "bare" / "bin" / "prog", cwd },
        // Installed: PREFIX/bin/prog with PREFIX/share/OmbrixLinux/assets.
        { root / "prefix" / "bin" / "OmbrixLinux", root / "prefix" / "share" / "OmbrixLinux" },
    };
    for (const Case& c : cases) {
        const fs::path found = FindResourceBase(c.executable, cwd);
        // weakly_canonical also accepts paths that do not exist, and it folds "top/assets/.." into
        // "top".
        EXPECT_EQ(found, fs::weakly_canonical(c.expected)) << c.executable;
    }
    fs::remove_all(root);
}

TEST(ResourceBase, TheProgramsOwnFileComesFromTheSystemNotFromHowItWasStarted)
{
    const fs::path root = fs::canonical(ombrixtest::MakeTempDir("ombrix-own-exe"));
    fs::create_directories(root / "install" / "bin");
    fs::create_directories(root / "elsewhere");
    ombrixtest::WriteFile(root / "install" / "bin" / "prog", "");
    // What /proc/self/exe is for a program started through a link elsewhere.
    fs::create_symlink(root / "install" / "bin" / "prog", root / "elsewhere" / "link");
    // A link to a link: the answer must be the file at the end of the chain, not the first target.
    fs::create_symlink(root / "elsewhere" / "link", root / "self-exe");
    const fs::path cwd = root / "elsewhere";
    struct Case {
        const char* name;
        const char* argv0;
        fs::path selfLink;
        fs::path expected;
    };
    // The system's link wins over the first argument whenever it can be read. Without it the
    // argument is taken relative to the working folder, following links; a bare "prog" becomes
    // cwd/prog, with no search along PATH, even though no such file exists there.
    const Case cases[] = {
        { "a bare name found on PATH", "prog", root / "self-exe", root / "install" / "bin" / "prog" },
        { "a relative path to a link", "./link", root / "self-exe", root / "install" / "bin" / "prog" },
        { "no word from the system: the first argument", "./link", root / "missing", root / "install" / "bin" / "prog" },
        { "no word from the system, a bare name", "prog", root / "missing", cwd / "prog" },
    };
    for (const Case& c : cases) {
        const char* argv[] = { c.argv0 };
        EXPECT_EQ(OwnExecutablePath(1, argv, cwd, c.selfLink), fs::weakly_canonical(c.expected)) << c.name;
    }
    // The real link names this test program.
    const char* argv[] = { "whatever" };
    // This is the file name of the test binary, so renaming that target means changing it here
    // too.
    EXPECT_EQ(OwnExecutablePath(1, argv, cwd).filename(), "core_tests");
    fs::remove_all(root);
}

TEST(ResourceBase, ExecutablePathIsMadeAbsoluteAgainstTheWorkingFolder)
{
    // The folder need not exist; the path is still joined and its "." and ".." parts removed.
    const fs::path cwd = "/opt/ombrix-nowhere";
    const char* relative[] = { "./bin/x" };
    EXPECT_EQ(ExecutablePathFromArgs(1, relative, cwd), fs::path("/opt/ombrix-nowhere/bin/x"));
    const char* absolute[] = { "/usr/bin/../bin/ombrix" };
    EXPECT_EQ(ExecutablePathFromArgs(1, absolute, cwd), fs::path("/usr/bin/ombrix"));
    // A null first argument and an argument count of zero both fall back to the working folder; in
    // the second case the array is null too, so the count has to be looked at before the array.
    const char* missing[] = { nullptr };
    EXPECT_EQ(ExecutablePathFromArgs(1, missing, cwd), cwd);
    EXPECT_EQ(ExecutablePathFromArgs(0, nullptr, cwd), cwd);
}

namespace {

// A clock that only moves when told to; sleeping advances it exactly.
class FakeClock : public PacingClock {
public:
    TimePoint Now() override { return now; }
    void SleepFor(std::chrono::nanoseconds duration) override
    {
        sleeps.push_back(duration);
        now += duration;
    }

    // Starts well above zero so that a test can place an anchor in the past, as the zero-period
    // test does with one second.
    TimePoint now { std::chrono::steady_clock::time_point(10s) };
    std::vector<std::chrono::nanoseconds> sleeps;
};

} // namespace

// The deadline is the anchor plus the period: 0.010 s is 10 ms, the work took 4 ms, so 6 ms are
// left to sleep.
TEST(FramePacing, SleepsToTheDeadlineAndAnchorsOnIt)
{
    FakeClock clock;
    const auto anchor = clock.now;
    clock.now += 4ms; // the frame's work
    const auto next = PaceFrame(anchor, 0.010, clock);
    ASSERT_EQ(clock.sleeps.size(), 1u);
    EXPECT_EQ(clock.sleeps[0], 6ms);
    EXPECT_EQ(next, anchor + 10ms);
}

TEST(FramePacing, LateFrameMovesTheCadenceWithoutCatchUp)
{
    FakeClock clock;
    auto anchor = clock.now;
    clock.now += 25ms; // overran a 10 ms period
    anchor = PaceFrame(anchor, 0.010, clock);
    EXPECT_TRUE(clock.sleeps.empty());
    // The deadline was missed by 15 ms. Returning anchor + 10 ms here would leave the following
    // frames late as well, and they would run without a pause to catch up.
    EXPECT_EQ(anchor, clock.now);

    // The next frame gets a full period from the late point, not a short one.
    clock.now += 2ms;
    anchor = PaceFrame(anchor, 0.010, clock);
    ASSERT_EQ(clock.sleeps.size(), 1u);
    // Counted from the late point at 25 ms, the deadline is 35 ms and the clock reads 27 ms, which
    // leaves 8 ms.
    EXPECT_EQ(clock.sleeps[0], 8ms);
}

TEST(FramePacing, ZeroPeriodRunsFramesBackToBack)
{
    FakeClock clock;
    const auto anchor = clock.now - 1s;
    Stopwatch sleepWatch;
    // A leftover value, to show that the watch is set to zero even when no sleep takes place.
    sleepWatch.elapsedSeconds = 3.0;
    EXPECT_EQ(PaceFrame(anchor, FramePeriodSeconds(0.0f), clock, &sleepWatch), clock.now);
    // A negative rate gives the same zero period as a rate of 0, meaning no limit, so the old
    // anchor causes no wait.
    EXPECT_EQ(PaceFrame(anchor, FramePeriodSeconds(-5.0f), clock, &sleepWatch), clock.now);
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(sleepWatch.elapsedSeconds, 0.0);
    EXPECT_DOUBLE_EQ(FramePeriodSeconds(75.0f), 1.0 / 75.0);
}

TEST(FramePacing, RealClockSleepsUntilTheDeadline)
{
    SteadyPacingClock clock;
    const auto anchor = clock.Now();
    const auto next = PaceFrame(anchor, 0.005, clock);
    // The result is the exact deadline and not the time of waking, so small oversleeps do not add
    // up over many frames.
    EXPECT_EQ(next, anchor + 5ms);
    // A sleep may end late but not early, so only the lower bound can be checked.
    EXPECT_GE(clock.Now(), next);
}

TEST(KeyRepeatFilter, DropsOnlyRepeatedCtrlClipboardLetters)
{
    struct Case {
        int key;
        bool ctrl;
        bool repeat;
        bool dropped;
    };
    // Ctrl, repeat and one of a, c, v, x must all hold. Letters are matched in lower case, the
    // form SDL uses for its key codes, so 'C' passes through.
    const Case cases[] {
        { 'c', true, true, true },
        { 'a', true, true, true },
        { 'v', true, true, true },
        { 'x', true, true, true },
        { 'c', true, false, false }, // the first press is routed
        { 'c', false, true, false },
        { 'b', true, true, false },
        { 'w', true, true, false },
        { 'y', true, true, false },
        { 'C', true, true, false },
        { 0x40000080, true, true, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDroppedKeyRepeat(c.key, c.ctrl, c.repeat), c.dropped) << char(c.key) << c.ctrl << c.repeat;
}

TEST(MediaKeys, ScancodesGetTheirOwnKeyCode)
{
    struct Case {
        int scancode;
        int key;
        int expected;
    };
    // The media code is the scancode with bit 0x40000000 set: 258 is 0x102 and gives 0x40000102.
    // It replaces the key even where one was reported, as with 128 and 'q', while 127, just below,
    // keeps its own key.
    const Case cases[] {
        { 128, 'q', 0x40000080 },
        { 129, 0, 0x40000081 },
        { 258, 0, 0x40000102 },
        { 262, 0, 0x40000106 },
        { 285, 0, 0x4000011D },
        { 286, 0, 0x4000011E },
        { 127, 'q', 'q' },
        { 4, 'a', 'a' },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranslateMediaKey(c.scancode, c.key), c.expected) << c.scancode;
}

// The band at the bottom is the status bar height held between 44 and 256. With 69 it starts at
// 800 - 69 = 731, so y = 740 is outside the region. With 10 it starts at 756, so 740 is inside and
// 760 is not. With 500 it starts at 544.
TEST(WheelZoomRegion, ExcludesTopPanelBottomBandAndOutside)
{
    struct Case {
        int x;
        int y;
        double topPanel;
        double statusBar;
        bool inside;
    };
    // 1000 × 800 window.
    const Case cases[] {
        { 500, 400, 0.0, 69.0, true },
        { 1001, 400, 0.0, 69.0, false }, // right of the window
        { 500, 10, 40.0, 69.0, false },  // over the top panel
        { 500, 50, 40.0, 69.0, true },
        { 500, 740, 0.0, 69.0, false },  // in the status bar band
        { 500, 740, 0.0, 10.0, true },   // band is at least 44 pixels
        { 500, 760, 0.0, 10.0, false },
        { 500, 500, 0.0, 500.0, true },  // band is at most 256 pixels
        { 500, 600, 0.0, 500.0, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WheelZoomRegionContains(c.x, c.y, 1000, 800, c.topPanel, c.statusBar), c.inside)
            << c.x << "," << c.y;
}
