// The core object outside the program: construction with its info log, rate
// limits, the window title, stopwatches, environment flags and mouse NDC.
#include "support/LogProbe.h"
#include "core/Core.h"
#include "core/CoreSDL.h"
#include "core/Log.h"
#include "core/MouseState.h"
#include "core/Paths.h"
#include "core/Stopwatch.h"
#include "support/Descriptors.h"
#include "support/TempHome.h"
#include "core/Joystick.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cmath>
#include <ctime>
#include <limits>

using ombrixtest::ScopedEnv;

using ombrixtest::LogHas;

namespace {

// A core built against a temporary HOME and runtime folder; the paths are
// resolved again for each test.
class CoreObject : public ombrixtest::TempHomeTest {
protected:
    // The home must exist before the runtime folder inside it can be named. Clearing the path
    // state makes the next use resolve it again with the new variable instead of keeping the
    // previous test's folders.
    void SetUp() override
    {
        TempHomeTest::SetUp();
        m_runtime.emplace("TAVRIN_RUNTIME_DIR", (Home().Root() / "runtime").string());
        Paths::State() = PathsState {};
    }
    // Undoes SetUp in reverse: forget paths into the temporary folder, restore the variable, then
    // let the base take the home down.
    void TearDown() override
    {
        Paths::State() = PathsState {};
        m_runtime.reset();
        TempHomeTest::TearDown();
    }

    // Optional because its value depends on Home(), which is not ready when the fixture is
    // constructed, and because TearDown has to end it before the base runs.
    std::optional<ScopedEnv> m_runtime;
};

} // namespace

TEST_F(CoreObject, ConstructionOpensTheInfoLogAndMirrorsPrintf)
{
    Log::Clear();
    {
        // The inner block ends the core before the info log is read; the destructor's own line is
        // among those expected in it.
        Core core;
        EXPECT_TRUE(core.running);
        EXPECT_EQ(core.rate, 75.0f);
        EXPECT_EQ(core.captureRate, 75.0f);
        EXPECT_TRUE(core.infoLogEnabled);
        EXPECT_EQ(core.sdl, nullptr);
        EXPECT_EQ(core.windowTitle, "Tavrin");
        Core::Printf("mirrored line %d\n", 42);
    }
    EXPECT_TRUE(LogHas("Core constructed"));
    EXPECT_TRUE(LogHas("Core.Core()"));
    const std::string infoLog = ombrixtest::ReadFile(Home().Root() / "runtime" / "logs" / "infolog.txt");
    EXPECT_NE(infoLog.find("Info log opened: "), std::string::npos);
    EXPECT_NE(infoLog.find("mirrored line 42"), std::string::npos);
    EXPECT_NE(infoLog.find("Core.~Core()"), std::string::npos);
}

// Files the program holds open must not reach the processes it starts.
TEST_F(CoreObject, HeldFilesAreClosedOnExec)
{
    // Closes a log file kept open from before, so that building the core opens one in this test's
    // folder.
    Log::Shutdown();
    Core core;
    ASSERT_TRUE(core.infoLog);
    const std::vector<std::filesystem::path> files
        = { Log::FilePath(), Home().Root() / "runtime" / "logs" / "infolog.txt" };
    for (const std::filesystem::path& file : files) {
        const std::vector<ombrixtest::OpenDescriptor> open = ombrixtest::DescriptorsOpenOn(file);
        // An empty list would let the loop below pass without having checked a single descriptor.
        ASSERT_FALSE(open.empty()) << file;
        for (const ombrixtest::OpenDescriptor& descriptor : open)
            EXPECT_TRUE(descriptor.closeOnExec) << file << " fd " << descriptor.fd;
    }

    Joystick joystick;
    // A device node that is present without any hardware is enough to get an open descriptor.
    joystick.Init("/dev/null");
    ASSERT_TRUE(joystick.IsOpen());
    // The check that it is open has to come first: on a bad descriptor fcntl returns -1, whose
    // bits include FD_CLOEXEC, and this would pass.
    EXPECT_NE(::fcntl(joystick.descriptor, F_GETFD) & FD_CLOEXEC, 0);
    joystick.Destroy();
}

TEST_F(CoreObject, UnwritableInfoLogOnlySwitchesMirroringOff)
{
    // No folder can be created under /proc, not even by root, so opening fails whatever user runs
    // the tests.
    ScopedEnv infoLog("TAVRIN_INFO_LOG_FILE", "/proc/ombrix-none/infolog.txt");
    Log::Clear();
    Core core;
    EXPECT_FALSE(core.infoLogEnabled);
    EXPECT_EQ(core.infoLog, nullptr);
    EXPECT_TRUE(core.running);
    EXPECT_TRUE(LogHas("Core::Core() Error opening info log '/proc/ombrix-none/infolog.txt'"));
    // There is nothing to compare here; the call just has to return without an info log to write
    // to.
    Core::Printf("not mirrored\n");
}

TEST_F(CoreObject, NoLogFileAtAllIsSaidOnStandardError)
{
    struct Case {
        const char* label;
        bool logFolderUsable;
        bool infoLogUsable;
        bool warned;
    };
    // One usable file is enough to stay quiet. Only when both fail is there no place left for
    // messages but standard error.
    const Case cases[] = {
        { "both usable", true, true, false },
        { "only the info log", false, true, false },
        { "only the log file", true, false, false },
        { "neither", false, false, true },
    };
    for (const Case& c : cases) {
        // Each row needs a closed log and unresolved paths, or it would go on using the files of
        // the row before.
        Log::Shutdown();
        Paths::State() = PathsState {};
        const std::string logs = c.logFolderUsable ? (Home().Root() / "logs").string() : "/proc/ombrix-none/logs";
        const std::string info = c.infoLogUsable ? (Home().Root() / "info.txt").string() : "/proc/ombrix-none/info.txt";
        ScopedEnv logsEnv("TAVRIN_LOGS_DIR", logs);
        ScopedEnv infoEnv("TAVRIN_INFO_LOG_FILE", info);
        ::testing::internal::CaptureStderr();
        {
            Core core;
        }
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(errors.find("Cannot open the log file") != std::string::npos, c.warned) << c.label << ": " << errors;
        if (c.warned) {
            // The warning has to name both paths, so the user can see which places were tried.
            EXPECT_NE(errors.find("/proc/ombrix-none/logs"), std::string::npos) << errors;
            EXPECT_NE(errors.find("/proc/ombrix-none/info.txt"), std::string::npos) << errors;
        }
    }
}

// The logs hold chat, private messages and server text: both files are the
// user's alone, their folder is claimed, and a link planted at either name is
// never followed.
TEST_F(CoreObject, LogFilesArePrivateAndNeverWrittenThroughALink)
{
    namespace fs = std::filesystem;
    const fs::path logs = Home().Root() / "runtime" / "logs";
    // The target of the planted link. Its text must survive unchanged, which rules out truncating
    // as well as appending.
    const fs::path victim = Home().Root() / "victim.txt";
    ombrixtest::WriteFile(victim, "precious");
    // Masking with perms::all keeps the nine read, write and execute bits and drops set-id and
    // sticky bits from the comparison.
    auto mode = [](const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; };

    // Left open by an earlier version: the folder and the info log are narrowed.
    fs::create_directories(logs);
    // The folder starts as 0755 and the info log as 0604; after the core is built they must be
    // 0700 and 0600.
    fs::permissions(logs, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
            | fs::perms::others_exec);
    ombrixtest::WriteFile(logs / "infolog.txt", "old");
    fs::permissions(logs / "infolog.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    Log::Shutdown();
    {
        Core core;
        ASSERT_TRUE(Log::FileOpen());
        ASSERT_TRUE(core.infoLog);
        EXPECT_EQ(mode(logs), fs::perms::owner_all);
        EXPECT_EQ(mode(Log::FilePath()), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(mode(logs / "infolog.txt"), fs::perms::owner_read | fs::perms::owner_write);
    }

    // A link at the info log's name.
    fs::remove(logs / "infolog.txt");
    fs::create_symlink(victim, logs / "infolog.txt");
    // The log file is closed again so that the next core goes through opening both files anew.
    Log::Shutdown();
    Log::Clear();
    {
        Core core;
        // A refused link switches mirroring off just as an unwritable path does; the core is still
        // constructed.
        EXPECT_EQ(core.infoLog, nullptr);
        Core::Printf("mirrored nowhere\n");
        EXPECT_TRUE(LogHas("info log refused: " + (logs / "infolog.txt").string() + " is a symbolic link"));
    }
    EXPECT_EQ(ombrixtest::ReadFile(victim), "precious");

    // The logs folder itself a link into a folder someone else chose.
    const fs::path elsewhere = Home().Root() / "elsewhere";
    fs::create_directories(elsewhere);
    // The name has to be free before a link can be created in its place.
    fs::remove_all(logs);
    fs::create_directory_symlink(elsewhere, logs);
    Log::Shutdown();
    Log::Clear();
    ::testing::internal::CaptureStderr();
    {
        Core core;
        EXPECT_FALSE(Log::FileOpen());
        EXPECT_EQ(core.infoLog, nullptr);
    }
    const std::string errors = ::testing::internal::GetCapturedStderr();
    // With the folder refused neither file opens, so the reason has to appear on standard error.
    EXPECT_NE(errors.find("logs folder refused: " + logs.string() + " is a symbolic link"), std::string::npos) << errors;
    // Not even an empty file may have been created behind the link.
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(ombrixtest::ReadFile(victim), "precious");
}

TEST_F(CoreObject, ClampRatesAndWindowTitle)
{
    Core core;
    struct Case {
        float rate;
        float capture;
        float rateAfter;
        float captureAfter;
    };
    // Both rates are held within 1 to 1000, independently of each other. Values inside the range
    // keep their fraction, as 999.5 does, and infinity ends at the upper limit.
    const Case cases[] {
        { 0.0f, 5000.0f, 1.0f, 1000.0f },
        { -3.0f, 1.0f, 1.0f, 1.0f },
        { 120.0f, 999.5f, 120.0f, 999.5f },
        { std::numeric_limits<float>::infinity(), 0.5f, 1000.0f, 1.0f },
    };
    for (const Case& c : cases) {
        core.rate = c.rate;
        core.captureRate = c.capture;
        core.ClampRates();
        EXPECT_EQ(core.rate, c.rateAfter);
        EXPECT_EQ(core.captureRate, c.captureAfter);
    }

    core.SetWindowTitle("Ombrix");
    EXPECT_EQ(core.windowTitle, "Ombrix");
    // An empty title brings back the default instead of leaving the window nameless.
    core.SetWindowTitle("");
    EXPECT_EQ(core.windowTitle, "Tavrin");
}

TEST_F(CoreObject, LoadingProgressJumpsOnTheFirstStepAndIsLimited)
{
    Core core;
    // Without a window no frame is drawn, so nothing eases the shown value.
    core.SetLoadingProgress("first", -0.5);
    EXPECT_TRUE(core.loading);
    EXPECT_EQ(core.loadingProgressTarget, 0.0);
    EXPECT_EQ(core.loadingProgressShown, 0.0);
    // Makes the following step a first one again, which is what lets the shown value jump with it.
    core.ResetLoadingState();
    core.SetLoadingProgress("again", 2.0);
    EXPECT_EQ(core.loadingProgressTarget, 1.0);
    // 2.0 is limited to 1.0, and as the first step after a reset it is shown at once.
    EXPECT_EQ(core.loadingProgressShown, 1.0);
    core.SetLoadingProgress("next", 0.4);
    EXPECT_EQ(core.loadingProgressTarget, 0.4);
    // A later step moves just the target, here to 0.4; the shown value approaches it only as
    // frames are drawn, so it stays at 1.0.
    EXPECT_EQ(core.loadingProgressShown, 1.0);
    EXPECT_EQ(core.loadingStepText, "next");

    core.ResetLoadingState();
    EXPECT_FALSE(core.loading);
    EXPECT_TRUE(core.loadingStepText.empty());
    EXPECT_EQ(core.loadingProgressShown, 0.0);
    EXPECT_EQ(core.loadingProgressTarget, 0.0);
}

TEST(Stopwatch, MeasuresFromStartAndFromTheClockEpochWithoutIt)
{
    Stopwatch fresh;
    EXPECT_EQ(fresh.elapsedSeconds, 0.0);
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double clockReading = now.tv_sec + now.tv_nsec / 1e9;
    // A watch that was never started has a start time of zero, so the result is the monotonic
    // clock's own reading. The tolerance of a second covers the time between the two reads.
    EXPECT_NEAR(fresh.Elapsed(), clockReading, 1.0);

    Stopwatch watch;
    watch.Start();
    // 20,000,000 ns are the 0.02 s expected below as the minimum.
    timespec nap { 0, 20'000'000 };
    nanosleep(&nap, nullptr);
    const double first = watch.Elapsed();
    EXPECT_GE(first, 0.02);
    EXPECT_LT(first, 5.0);
    // Elapsed again measures from the same start.
    EXPECT_GE(watch.Elapsed(), first);
    // The nanosecond difference may be negative and still add up: from 10.9 s to 11.1 s it is 1 -
    // 0.8 = 0.2.
    EXPECT_NEAR(watch.elapsedSeconds,
        watch.endTime.tv_sec - watch.startTime.tv_sec + (watch.endTime.tv_nsec - watch.startTime.tv_nsec) / 1e9,
        1e-9);
}

TEST(EnvFlag, OnlyExactWordsCount)
{
    struct Case {
        const char* value;
        bool enabled;
    };
    // Case matters: "true" and "TRUE" count but "True" does not, and the trailing blank in "yes "
    // is not trimmed.
    const Case cases[] {
        { "1", true }, { "true", true }, { "TRUE", true }, { "yes", true },
        { "True", false }, { "on", false }, { "0", false }, { "", false }, { "yes ", false },
    };
    for (const Case& c : cases) {
        ScopedEnv flag("OMBRIX_TEST_FLAG", std::string(c.value));
        EXPECT_EQ(EnvFlagEnabled("OMBRIX_TEST_FLAG"), c.enabled) << '"' << c.value << '"';
    }
    // Here the variable is absent, which is a different case from the empty string in the table.
    ScopedEnv unset("OMBRIX_TEST_FLAG", std::nullopt);
    EXPECT_FALSE(EnvFlagEnabled("OMBRIX_TEST_FLAG"));
}

TEST(MouseNdc, PixelsToNdcWithPanAndAtLeastOnePixel)
{
    struct Case {
        double px, py;
        int w, h;
        double panX, panY;
        double x, y;
    };
    // x is 2 * px / w - 1 - panX and y is 1 - 2 * py / h - panY, so y points up. In the third row
    // x = 2 - 1 - 0.25 = 0.75 and y = 1 - 2 + 0.5 = -0.5.
    const Case cases[] {
        { 0, 0, 1600, 900, 0, 0, -1.0, 1.0 },
        { 800, 450, 1600, 900, 0, 0, 0.0, 0.0 },
        { 1600, 900, 1600, 900, 0.25, -0.5, 0.75, -0.5 },
        { 3200, 0, 1600, 900, 0, 0, 3.0, 1.0 }, // beyond the window: beyond ±1
        { 1, 1, 0, 0, 0, 0, 1.0, -1.0 },         // zero-sized window counts as 1 × 1
    };
    for (const Case& c : cases) {
        const auto [x, y] = PixelToNdc(c.px, c.py, c.w, c.h, c.panX, c.panY);
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_DOUBLE_EQ(y, c.y);
    }

    // Without a core the window is 1 × 1 and there is no pan.
    ASSERT_EQ(g_core, nullptr);
    MouseState mouse;
    mouse.x = 1;
    mouse.y = 0;
    // A leftover value that UpdateNdc has to overwrite with zero.
    mouse.position[2] = 9.0;
    const auto [x, y] = mouse.UpdateNdc();
    // With a width of 1, pixel 1 gives 2 * 1 / 1 - 1 = 1; pixel 0 in y is the top edge, also 1.
    EXPECT_DOUBLE_EQ(x, 1.0);
    EXPECT_DOUBLE_EQ(y, 1.0);
    // The result is stored in position as well as returned.
    EXPECT_DOUBLE_EQ(mouse.position[0], 1.0);
    EXPECT_EQ(mouse.position[2], 0.0);
}
