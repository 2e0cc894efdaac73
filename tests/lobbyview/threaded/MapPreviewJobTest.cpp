// The preparation job on worker threads: every job posts exactly one result,
// also when the preparation throws, and a result for a destroyed viewer is
// dropped without touching it.
#include "lobbyview/MapPreview.h"

#include "core/JobSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// Drains the main-thread queue until `count` callbacks ran or time is up.
size_t DrainUntil(JobSystem& jobs, size_t count)
{
    size_t ran = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ran < count && std::chrono::steady_clock::now() < deadline) {
        const size_t now = jobs.RunMainThreadCallbacks(0);
        ran += now;
        if (now == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ran;
}

MapPreviewJob PendingJob(MapPreview& preview, JobSystem& jobs, const std::string& key)
{
    preview.mapGeneration += 1;
    preview.mapPending = true;
    preview.pendingMapKey = key;
    MapPreviewJob job;
    job.view = &preview;
    job.jobs = &jobs;
    job.alive = preview.aliveToken;
    job.generation = preview.mapGeneration;
    job.key = key;
    return job;
}

} // namespace

TEST(MapPreviewJob, AThrowingPreparationPostsAnErrorResult)
{
    JobSystem jobs;
    jobs.Start();
    MapPreview preview;
    MapPreviewJob job = PendingJob(preview, jobs, "Hills||waterlevel=");
    job.prepare = [](const std::string&, const varnellobby::MapArchiveOptions&, PreparedMapPreview&) -> std::string {
        throw std::runtime_error("out of room");
    };
    ASSERT_NE(jobs.Submit([job]() mutable { PrepareMapPreview(std::move(job)); }, "ombrix map prepare"), 0u);
    EXPECT_EQ(DrainUntil(jobs, 1), 1u);
    EXPECT_FALSE(preview.mapPending);
    EXPECT_EQ(preview.mapStatus, "map viewer unavailable: preparation failed: out of room");
    EXPECT_EQ(preview.failedMapKey, "Hills||waterlevel=");
    EXPECT_EQ(jobs.GetStatistics().failed, 0u);
    jobs.Shutdown();
}

TEST(MapPreviewJob, ManyJobsEachPostOnceAndOnlyTheLatestApplies)
{
    JobSystem jobs;
    jobs.Start();
    MapPreview preview;
    constexpr int kJobs = 12;
    for (int i = 0; i < kJobs; ++i) {
        MapPreviewJob job = PendingJob(preview, jobs, "key" + std::to_string(i));
        job.prepare = [i](const std::string&, const varnellobby::MapArchiveOptions&, PreparedMapPreview&) {
            return "map viewer unavailable: job " + std::to_string(i);
        };
        jobs.Submit([job]() mutable { PrepareMapPreview(std::move(job)); }, "ombrix map prepare");
    }
    EXPECT_EQ(DrainUntil(jobs, kJobs), size_t(kJobs));
    EXPECT_EQ(preview.mapStatus, "map viewer unavailable: job " + std::to_string(kJobs - 1));

    // A viewer destroyed while its job runs: the result is dropped.
    auto gone = std::make_unique<MapPreview>();
    MapPreviewJob job = PendingJob(*gone, jobs, "late");
    job.prepare = [](const std::string&, const varnellobby::MapArchiveOptions&, PreparedMapPreview&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::string("map viewer unavailable: late");
    };
    jobs.Submit([job]() mutable { PrepareMapPreview(std::move(job)); }, "ombrix map prepare");
    gone.reset();
    EXPECT_EQ(DrainUntil(jobs, 1), 1u);
    jobs.Shutdown();
}
