// The process runner used from several threads at once, as download workers
// and the map preview job do, and a child ended through the stop flag or a watch.
#include "content/ProcessRunner.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace varnellobby;

TEST(ProcessRunnerThreaded, ConcurrentChildrenKeepTheirOwnOutputAndEnvironment)
{
    constexpr int kThreads = 4;
    constexpr int kRuns = 8;
    std::vector<std::vector<ProcessResult>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &results] {
            for (int run = 0; run < kRuns; ++run) {
                const std::string tag = std::to_string(t) + "-" + std::to_string(run);
                results[t].push_back(RunProcess({ "/bin/sh", "-c", "printf '%s' \"$OMBRIX_TAG\"; exit " + std::to_string(run) },
                    { "OMBRIX_TAG=" + tag }));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(results[t].size(), static_cast<size_t>(kRuns));
        for (int run = 0; run < kRuns; ++run) {
            EXPECT_EQ(results[t][run].exitCode, run);
            EXPECT_EQ(results[t][run].output, std::to_string(t) + "-" + std::to_string(run));
        }
    }
}

namespace {

// Whether a process exists and is not a zombie waiting to be reaped.
bool IsRunning(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return false;
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Whether the process whose pid the file holds is gone (waiting up to 10 s).
bool EndsSoon(const std::filesystem::path& pidFile)
{
    pid_t pid = 0;
    std::ifstream(pidFile) >> pid;
    if (pid <= 0)
        return false;
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (IsRunning(pid) && std::chrono::steady_clock::now() < gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !IsRunning(pid);
}

} // namespace

TEST(ProcessRunnerThreaded, StopFlagEndsALongRunningChildAndItsGroup)
{
    struct Case {
        std::string name;
        std::string prelude; // runs before "sleep 30" is started in the background
        int exitCode;
    };
    const Case cases[] = {
        { "shell waiting for its child", "", 128 + SIGTERM },
        // Ignored SIGTERM is inherited by the sleep too; only SIGKILL ends them.
        { "SIGTERM ignored", "trap '' TERM;", 128 + SIGKILL },
        // No output pipe left to watch: the wait for the exit has to see the flag.
        { "output closed early", "exec >/dev/null 2>&1;", 128 + SIGTERM },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = ombrixtest::MakeTempDir("ombrix-runner-stop");
        const auto pidFile = folder / "sleep.pid";
        const std::string script = c.prelude + " echo started; sleep 30 & echo $! > '" + pidFile.string() + ".new'; mv '"
            + pidFile.string() + ".new' '" + pidFile.string() + "'; wait";

        StopFlag stop { false };
        ProcessResult result;
        const auto begin = std::chrono::steady_clock::now();
        std::thread runner([&] { result = RunProcess({ "/bin/sh", "-c", script }, {}, &stop); });
        const auto deadline = begin + std::chrono::seconds(20);
        while (!std::filesystem::exists(pidFile) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const bool childStarted = std::filesystem::exists(pidFile);
        stop = true;
        runner.join();
        const auto elapsed = std::chrono::steady_clock::now() - begin;

        ASSERT_TRUE(childStarted);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.output, c.prelude.find("exec") == std::string::npos ? "started\n" : "");
        // Far below the child's own 30 seconds.
        EXPECT_LT(elapsed, std::chrono::seconds(20));

        EXPECT_TRUE(EndsSoon(pidFile)) << "the background sleep outlived the stop";
        std::filesystem::remove_all(folder);
    }
}

// A watch that answers false ends the child's whole group at once, both while
// the child still writes its output and after it closed it; a watch that keeps
// answering true changes nothing.
TEST(ProcessRunnerThreaded, WatchEndsTheChildsWholeGroupAtOnce)
{
    struct Case {
        std::string name;
        std::string prelude;
    };
    const Case cases[] = { { "output open", "" }, { "output closed early", "exec >/dev/null 2>&1;" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = ombrixtest::MakeTempDir("ombrix-runner-watch");
        const auto pidFile = folder / "sleep.pid";
        // SIGTERM ignored: only an immediate SIGKILL ends the group.
        const std::string script = c.prelude + " trap '' TERM; sleep 30 & echo $! > '" + pidFile.string() + ".new'; mv '"
            + pidFile.string() + ".new' '" + pidFile.string() + "'; wait";
        int asked = 0;
        const auto begin = std::chrono::steady_clock::now();
        const ProcessResult result = RunWatchedProcess({ "/bin/sh", "-c", script }, [&](bool) {
            ++asked;
            return !std::filesystem::exists(pidFile);
        });
        EXPECT_EQ(result.exitCode, 128 + SIGKILL);
        EXPECT_GE(asked, 1);
        // Far below the child's own 30 seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));

        EXPECT_TRUE(EndsSoon(pidFile)) << "the background sleep outlived the watch";
        std::filesystem::remove_all(folder);
    }

    // What a child does just before it ends is still seen: the last ask comes
    // when its output closed, however long ago the one before it was.
    const auto folder = ombrixtest::MakeTempDir("ombrix-runner-watch");
    const auto marker = folder / "done";
    int lastAsks = 0;
    const ProcessResult ended = RunWatchedProcess({ "/bin/sh", "-c", "sleep 0.2; echo done; touch '" + marker.string() + "'" },
        [&](bool last) {
            lastAsks += last ? 1 : 0;
            return !last || !std::filesystem::exists(marker);
        });
    EXPECT_EQ(ended.exitCode, 128 + SIGKILL);
    EXPECT_EQ(ended.output, "done\n");
    EXPECT_EQ(lastAsks, 1);
    std::filesystem::remove_all(folder);

    const ProcessResult untouched = RunWatchedProcess({ "/bin/sh", "-c", "sleep 0.2; echo done; exit 3" }, [](bool) { return true; });
    EXPECT_EQ(untouched.exitCode, 3);
    EXPECT_EQ(untouched.output, "done\n");
}
