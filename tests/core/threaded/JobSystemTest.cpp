// The job system: worker counts, job statistics and history, main-thread
// callback batches, failure lines on standard error, and shutdown.
#include "core/JobSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// Waits (bounded) until the predicate holds; the bound only guards against a hang.
template <typename Predicate>
bool WaitFor(Predicate predicate)
{
    // The steady clock does not jump when the system time is changed, so the bound stays 30
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!predicate()) {
        // The predicate is tested before the deadline, so a condition that already holds returns
        // true without any sleep.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Sleeping between polls leaves the processor to the workers being waited for.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A one-shot gate a job can wait on.
class Gate {
public:
    // The flag is set under the mutex, so a waiter can't miss the signal between testing the flag
    // and going to sleep. The gate never closes again, so a later Wait returns at once.
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_signal.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers both an Open that came before Wait and a spurious wake-up.
        m_signal.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_signal;
    bool m_open { false };
};

// Gives the pool a fixed thread count, so the number of workers does not depend on the machine
// that runs the test.
std::function<unsigned()> Hardware(unsigned n)
{
    return [n] { return n; };
}

} // namespace

TEST(JobSystem, WorkerCountFollowsHardwareThreads)
{
    // One hardware thread is left free, with at least 1 and at most 8 workers: 4 gives 3, 0 still
    // gives 1, and 16 stops at 8.
    const std::pair<unsigned, unsigned> cases[] = { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 2 }, { 4, 3 }, { 9, 8 }, { 16, 8 } };
    for (const auto& [hardware, workers] : cases) {
        EXPECT_EQ(JobSystem::WorkerCountFor(hardware), workers) << hardware;
        JobSystem jobs(Hardware(hardware));
        jobs.Start();
        EXPECT_TRUE(jobs.IsRunning());
        EXPECT_EQ(jobs.WorkerCount(), workers) << hardware;
        EXPECT_EQ(jobs.GetStatistics().workers.size(), workers);
        // Start on a running pool must change nothing, so the count is compared again afterwards.
        jobs.Start();
        EXPECT_EQ(jobs.WorkerCount(), workers) << "a second Start adds no workers";
        jobs.Shutdown();
        EXPECT_FALSE(jobs.IsRunning());
        EXPECT_EQ(jobs.WorkerCount(), 0u);
    }
}

TEST(JobSystem, RunsJobsAndKeepsTheLast32InHistory)
{
    JobSystem jobs(Hardware(1));
    std::atomic<int> ran { 0 };
    // Submitted before the workers exist: waits in the queue.
    EXPECT_EQ(jobs.Submit([&ran] { ++ran; }, "early"), 1u);
    jobs.Start();
    for (std::uint64_t i = 2; i <= 40; ++i)
        EXPECT_EQ(jobs.Submit([&ran] { ++ran; }, "count"), i);
    // Waits on the completed count and not on ran, because the checks below read the statistics,
    // which the job body itself does not update.
    ASSERT_TRUE(WaitFor([&] { return jobs.GetStatistics().completed == 40; }));
    EXPECT_EQ(ran.load(), 40);

    // Start reset the totals after the early submission.
    const JobStatistics stats = jobs.GetStatistics();
    // 40 jobs complete but only 39 count as submitted: id 1 came before Start reset the totals,
    // and it ran after the reset.
    EXPECT_EQ(stats.submitted, 39u);
    EXPECT_EQ(stats.failed, 0u);
    ASSERT_EQ(stats.history.size(), 32u);
    for (std::size_t i = 0; i < stats.history.size(); ++i) {
        // Ids 1 to 40 ran and the last 32 are kept, oldest first, so entry 0 is id 9 and entry 31
        // is id 40.
        EXPECT_EQ(stats.history[i].jobId, 9 + i);
        EXPECT_STREQ(stats.history[i].jobName, "count");
        EXPECT_EQ(stats.history[i].workerIndex, 0);
        EXPECT_GE(stats.history[i].durationMs, 0.0);
    }
    EXPECT_FALSE(stats.workers.at(0).busy);
}

TEST(JobSystem, MainThreadCallbacksRunInBoundedBatches)
{
    JobSystem jobs(Hardware(2));
    std::vector<int> order;
    // The workers are never started here: posting and running callbacks needs only the queue and
    // the calling thread.
    for (int i = 0; i < 300; ++i)
        jobs.PostToMainThread([&order, i] { order.push_back(i); });
    EXPECT_EQ(jobs.RunMainThreadCallbacks(128), 128u);
    EXPECT_EQ(jobs.RunMainThreadCallbacks(128), 128u);
    // 300 callbacks less two batches of 128 leave 44.
    EXPECT_EQ(jobs.RunMainThreadCallbacks(128), 44u);
    EXPECT_EQ(jobs.RunMainThreadCallbacks(128), 0u);
    ASSERT_EQ(order.size(), 300u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);

    // A callback posted while a batch runs waits for the next call; 0 runs all.
    jobs.PostToMainThread([&jobs, &order] { jobs.PostToMainThread([&order] { order.push_back(-1); }); });
    for (int i = 0; i < 5; ++i)
        jobs.PostToMainThread([] {});
    // The batch is the outer callback plus five empty ones, 6 in all. The inner callback is posted
    // while they run, so it stays pending for the next call.
    EXPECT_EQ(jobs.RunMainThreadCallbacks(0), 6u);
    EXPECT_EQ(jobs.PendingMainThreadCallbacks(), 1u);
    EXPECT_EQ(jobs.RunMainThreadCallbacks(0), 1u);
    EXPECT_EQ(order.back(), -1);
}

TEST(JobSystem, PostsFromWorkersReachTheMainThread)
{
    JobSystem jobs(Hardware(4));
    jobs.Start();
    std::atomic<int> posted { 0 };
    // A plain int is enough, because only the main thread changes it, inside the posted callbacks.
    int ranOnMain = 0;
    const auto mainThread = std::this_thread::get_id();
    for (int i = 0; i < 64; ++i) {
        jobs.Submit(
            [&] {
                jobs.PostToMainThread([&] {
                    EXPECT_EQ(std::this_thread::get_id(), mainThread);
                    ++ranOnMain;
                });
                // Counted after the post, so once posted reaches 64 all 64 callbacks are already
                // in the queue.
                ++posted;
            },
            "post");
    }
    ASSERT_TRUE(WaitFor([&] { return posted.load() == 64; }));
    // Ends when all have run or when a call finds nothing to run, so a lost callback fails the
    // check below instead of looping forever.
    while (ranOnMain < 64 && jobs.RunMainThreadCallbacks(128) > 0) {
    }
    EXPECT_EQ(ranOnMain, 64);
}

TEST(JobSystem, FailuresAreReportedAndWorkersKeepRunning)
{
    // One worker takes the jobs in the order they were submitted, which makes the order of the
    // failure lines predictable.
    JobSystem jobs(Hardware(1));
    jobs.Start();
    testing::internal::CaptureStderr();
    // With a null name the failure line has no bracketed part.
    jobs.Submit([] { throw std::runtime_error("boom"); }, nullptr);
    // An int is not a std::exception and has no message, so the line reports an unknown exception.
    jobs.Submit([] { throw 42; }, "named");
    jobs.Submit([] { throw std::logic_error("bad"); }, "named");
    std::atomic<bool> later { false };
    jobs.Submit([&later] { later = true; }, "later");
    // Failed jobs count as completed too: three failures and "later" make 4. The wait also puts
    // the worker lines ahead of the main-thread lines in the captured text.
    ASSERT_TRUE(WaitFor([&] { return jobs.GetStatistics().completed == 4; }));

    jobs.PostToMainThread([] { throw std::runtime_error("main boom"); });
    jobs.PostToMainThread([] { throw "not a standard exception"; });
    bool nextRan = false;
    jobs.PostToMainThread([&nextRan] { nextRan = true; });
    // A callback that throws still counts as run and does not stop the batch, so all three are
    // counted.
    EXPECT_EQ(jobs.RunMainThreadCallbacks(0), 3u);
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ(errors,
        "JobSystem worker job failed: boom\n"
        "JobSystem worker job failed [named] with unknown exception\n"
        "JobSystem worker job failed [named]: bad\n"
        "JobSystem main-thread callback failed: main boom\n"
        "JobSystem main-thread callback failed with unknown exception\n");
    EXPECT_TRUE(later.load());
    EXPECT_TRUE(nextRan);
    const JobStatistics stats = jobs.GetStatistics();
    EXPECT_EQ(stats.failed, 3u);
    EXPECT_EQ(stats.completed, 4u);
    ASSERT_EQ(stats.history.size(), 4u);
    EXPECT_TRUE(stats.history[0].failed);
    EXPECT_FALSE(stats.history[3].failed);
}

TEST(JobSystem, ShutdownDropsPendingJobsAndLetsTheRunningOneFinish)
{
    // With a single worker, the job held at the gate keeps the two after it in the queue.
    JobSystem jobs(Hardware(1));
    jobs.Start();
    Gate gate;
    std::promise<void> started;
    std::atomic<bool> runningFinished { false };
    std::atomic<int> pendingRan { 0 };
    EXPECT_EQ(jobs.Submit(
                  [&] {
                      started.set_value();
                      gate.Wait();
                      runningFinished = true;
                  },
                  "running"),
        1u);
    EXPECT_EQ(jobs.Submit([&] { ++pendingRan; }, "pending"), 2u);
    EXPECT_EQ(jobs.Submit([&] { ++pendingRan; }, "pending"), 3u);
    // Shutdown must find job 1 already running; if it were still queued, it would be dropped with
    // the others.
    started.get_future().wait();
    EXPECT_TRUE(jobs.GetStatistics().workers.at(0).busy);
    EXPECT_EQ(jobs.GetStatistics().workers.at(0).jobId, 1u);

    // Shutdown waits for the running job, which waits for the gate. It is called on a second
    // thread so that this one stays free to open the gate.
    std::thread stopper([&jobs] { jobs.Shutdown(); });
    ASSERT_TRUE(WaitFor([&] { return jobs.IsStopping(); }));
    // The queue is already empty while job 1 is still held, so pending jobs are dropped before the
    // wait for the running one.
    EXPECT_EQ(jobs.PendingJobs(), 0u);
    gate.Open();
    stopper.join();

    EXPECT_TRUE(runningFinished.load());
    EXPECT_EQ(pendingRan.load(), 0);
    EXPECT_FALSE(jobs.IsRunning());
    // 0 is the answer for a refused job; accepted ids start at 1.
    EXPECT_EQ(jobs.Submit([&] { ++pendingRan; }, "refused"), 0u);
    // Dropped jobs do not count as completed; only job 1 does.
    EXPECT_EQ(jobs.GetStatistics().completed, 1u);
    EXPECT_TRUE(jobs.GetStatistics().workers.empty());

    // The refused submission used up id 4; a restarted pool goes on from 5.
    jobs.Start();
    EXPECT_EQ(jobs.Submit([&] { ++pendingRan; }, "again"), 5u);
    ASSERT_TRUE(WaitFor([&] { return pendingRan.load() == 1; }));
}

TEST(JobSystem, DestructionDropsQueuedMainThreadCallbacks)
{
    // The use count tells whether the queued callback still exists: one owner here and one in its
    // capture make 2.
    auto token = std::make_shared<int>(0);
    bool ran = false;
    {
        JobSystem jobs(Hardware(2));
        jobs.Start();
        jobs.PostToMainThread([token, &ran] { ran = true; });
        EXPECT_EQ(token.use_count(), 2);
    }
    EXPECT_FALSE(ran);
    // Back to one owner, so the destructor released the callback without running it.
    EXPECT_EQ(token.use_count(), 1);
}
