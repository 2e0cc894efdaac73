// The process runner used from several threads at once, as download workers
// and the map preview job do.
#include "content/ProcessRunner.h"

#include <gtest/gtest.h>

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
