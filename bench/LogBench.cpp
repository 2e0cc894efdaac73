// Cost of one log record: ring only, ring plus file (flushed every 16 lines),
// and Core::Printf with its keyword classification; and of a job round trip.
#include "core/Core.h"
#include "core/JobSystem.h"
#include "core/Log.h"
#include "core/Paths.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <unistd.h>

namespace {

void BM_LogWriteRingOnly(benchmark::State& state)
{
    // Stops file logging that an earlier benchmark may have started, so the loop times the ring
    // alone.
    Log::Shutdown();
    for (auto _ : state)
        Log::Write(Log::Level::Info, "Bench", "a typical record of moderate length for the ring");
    Log::Clear();
}
BENCHMARK(BM_LogWriteRingOnly);

void BM_LogWriteWithFile(benchmark::State& state)
{
    const auto folder = std::filesystem::temp_directory_path() / ("ombrix-bench-" + std::to_string(::getpid()));
    // The paths must be set before Log::Start, so that the log file goes to this process's own
    // temporary folder.
    Paths::State().logsDir = folder;
    Paths::State().initialized = true;
    Log::Start();
    for (auto _ : state)
        Log::Write(Log::Level::Info, "Bench", "a typical record of moderate length for the file");
    // Logging ends before the folder is removed, so no record is written to a deleted path.
    Log::Shutdown();
    Log::Clear();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LogWriteWithFile);

void BM_CorePrintf(benchmark::State& state)
{
    Log::Shutdown();
    int i = 0;
    for (auto _ : state)
        Core::Printf("GLChildWindow::EventMouseOut(), ChildWindowID = %d\n", ++i);
    Log::Clear();
}
BENCHMARK(BM_CorePrintf);

void BM_JobRoundTrip(benchmark::State& state)
{
    JobSystem jobs;
    jobs.Start();
    std::atomic<int> done { 0 };
    for (auto _ : state) {
        // The job hands its callback back to this thread, which spins until RunMainThreadCallbacks
        // reports a nonzero count. Only one job is in flight at a time, so an iteration measures
        // latency, not throughput.
        jobs.Submit([&jobs, &done] { jobs.PostToMainThread([&done] { ++done; }); }, "bench");
        while (jobs.RunMainThreadCallbacks(128) == 0) {
        }
    }
    // Locals die in reverse order, done before jobs, so the job system is stopped while the
    // counter its callbacks reference still exists.
    jobs.Shutdown();
    benchmark::DoNotOptimize(done.load());
}
BENCHMARK(BM_JobRoundTrip);

} // namespace
