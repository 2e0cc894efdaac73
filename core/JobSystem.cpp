// Worker pool, job queue, main-thread callback queue and job statistics.
// The three mutexes are never held together.
#include "core/JobSystem.h"

#include <algorithm>
#include <cstdio>
#include <exception>

// Runs submitted callbacks on worker threads and hands others to whichever thread calls
// RunMainThreadCallbacks. Submit queues an entry and wakes one worker; WorkerLoop takes the oldest
// entry, runs it and records the outcome. One mutex guards the job queue and thread list, another
// the main-thread queue, a third the statistics, and callbacks run with none of them held, so they
// may submit or post again. Start creates the threads and Shutdown joins them, so a job must not
// call Shutdown itself.
JobSystem::JobSystem(std::function<unsigned()> hardwareThreads)
    : m_hardwareThreads(std::move(hardwareThreads))
{
}

JobSystem::~JobSystem()
{
    // Workers are joined first, because a job still running may post to the main-thread queue that
    // is emptied next.
    Shutdown();
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mainThreadMutex);
        dropped.swap(m_mainThreadQueue);
    }
    // Destroyed outside the lock: a callback's captures may post again.
}

unsigned JobSystem::WorkerCountFor(unsigned hardwareThreads)
{
    if (hardwareThreads < 3)
        return 1;
    // 4 hardware threads give 3 workers and 16 give 8; an unknown count of 0 ends in the branch
    // above with 1.
    return std::min(hardwareThreads - 1, kMaxWorkers);
}

void JobSystem::Start()
{
    if (m_running.load())
        return;
    const unsigned hardware = m_hardwareThreads ? m_hardwareThreads() : std::thread::hardware_concurrency();
    const unsigned count = WorkerCountFor(hardware);
    // This must be cleared before the threads start: a worker that sees it set with an empty queue
    // returns at once, and Submit refuses jobs.
    m_stopping.store(false);
    {
        std::lock_guard lock(m_statsMutex);
        m_workerStatus.assign(count, JobWorkerStatus {});
        m_history.clear();
        m_submitted = 0;
        m_completed = 0;
        m_failed = 0;
        m_busyMilliseconds = 0.0;
    }
    m_workers.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        StartWorker(i);
    m_running.store(true);
}

void JobSystem::StartWorker(std::uint32_t index)
{
    std::thread worker([this, index] { WorkerLoop(index); });
    // The lock guards the thread list against readers such as WorkerCount; the new thread may
    // already be using the same mutex.
    std::lock_guard lock(m_jobMutex);
    m_workers.push_back(std::move(worker));
}

std::uint64_t JobSystem::Submit(std::function<void()> callback, const char* name)
{
    // Ids start at 1, which leaves 0 free to mean refused. A refused job still uses up an id.
    const std::uint64_t id = m_nextJobId.fetch_add(1);
    {
        std::lock_guard lock(m_jobMutex);
        // Tested under the mutex that Shutdown holds while it sets the flag and empties the queue,
        // so no job can slip in afterwards.
        if (m_stopping.load())
            return 0;
        m_jobQueue.push_back(JobEntry { id, std::move(callback), name });
    }
    {
        std::lock_guard lock(m_statsMutex);
        ++m_submitted;
    }
    m_jobSignal.notify_one();
    return id;
}

void JobSystem::PostToMainThread(std::function<void()> callback)
{
    std::lock_guard lock(m_mainThreadMutex);
    m_mainThreadQueue.push_back(std::move(callback));
}

std::size_t JobSystem::RunMainThreadCallbacks(unsigned maxCount)
{
    // The batch is fixed before anything runs, so a callback that posts another leaves it for the
    // next call and cannot keep this loop going. With 5 queued and a maxCount of 2, 3 stay behind.
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(m_mainThreadMutex);
        std::size_t count = m_mainThreadQueue.size();
        if (maxCount != 0)
            count = std::min<std::size_t>(count, maxCount);
        batch.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            batch.push_back(std::move(m_mainThreadQueue.front()));
            m_mainThreadQueue.pop_front();
        }
    }
    for (auto& callback : batch) {
        // Exceptions are caught for each callback, so one failure does not stop the rest; the
        // returned count includes failed and empty ones.
        try {
            if (callback)
                callback();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "JobSystem main-thread callback failed: %s\n", error.what());
        } catch (...) {
            std::fprintf(stderr, "JobSystem main-thread callback failed with unknown exception\n");
        }
    }
    return batch.size();
}

void JobSystem::Shutdown()
{
    std::vector<std::thread> workers;
    std::deque<JobEntry> dropped;
    {
        std::lock_guard lock(m_jobMutex);
        if (!m_running.load() && m_workers.empty())
            return;
        // Set under the job mutex so that a worker cannot test its wait condition, miss the change
        // and then sleep through the notification.
        m_stopping.store(true);
        dropped.swap(m_jobQueue);
        // The threads are moved out so that they can be joined without the mutex, which each
        // worker needs in order to wake and leave.
        workers.swap(m_workers);
    }
    // Pending jobs are destroyed without running, outside the lock, because
    // their captures may do work in their destructors.
    dropped.clear();
    m_jobSignal.notify_all();
    for (std::thread& worker : workers) {
        if (worker.joinable())
            worker.join();
    }
    m_running.store(false);
    std::lock_guard lock(m_statsMutex);
    m_workerStatus.clear();
}

void JobSystem::WorkerLoop(std::uint32_t index)
{
    for (;;) {
        JobEntry job;
        {
            std::unique_lock lock(m_jobMutex);
            // The condition is tested again after each wake-up, since a wait may end without a
            // notification or another worker may have taken the job.
            m_jobSignal.wait(lock, [this] { return m_stopping.load() || !m_jobQueue.empty(); });
            if (m_stopping.load() && m_jobQueue.empty())
                return;
            job = std::move(m_jobQueue.front());
            m_jobQueue.pop_front();
        }

        const auto start = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(m_statsMutex);
            if (m_workerStatus.size() < index + 1)
                m_workerStatus.resize(index + 1);
            m_workerStatus[index] = JobWorkerStatus { job.id, job.name, index, start, true };
        }

        bool failed = false;
        const char* open = job.name ? " [" : "";
        const char* name = job.name ? job.name : "";
        const char* close = job.name ? "]" : "";
        try {
            if (job.callback)
                job.callback();
        } catch (const std::exception& error) {
            failed = true;
            std::fprintf(stderr, "JobSystem worker job failed%s%s%s: %s\n", open, name, close, error.what());
        } catch (...) {
            failed = true;
            std::fprintf(stderr, "JobSystem worker job failed%s%s%s with unknown exception\n", open, name, close);
        }
        // The callback (and what it captured) goes before the job counts as
        // finished, so a waiter that sees "completed" sees its effects too.
        job.callback = nullptr;

        const auto end = std::chrono::steady_clock::now();
        double duration = std::chrono::duration<double, std::milli>(end - start).count();
        if (duration < 0.0)
            duration = 0.0;

        std::lock_guard lock(m_statsMutex);
        if (index < m_workerStatus.size())
            m_workerStatus[index] = JobWorkerStatus {};
        ++m_completed;
        if (failed)
            ++m_failed;
        // This sums over all workers, so two jobs of 5 ms side by side add 10 ms.
        m_busyMilliseconds += duration;
        // The record holds the name pointer and not the text, so the text must stay valid while
        // the history can still be read. A 33rd record pushes out the oldest.
        m_history.push_back(JobRecord { job.id, job.name, static_cast<std::int32_t>(index), duration, failed });
        while (m_history.size() > kHistoryLimit)
            m_history.pop_front();
    }
}

std::size_t JobSystem::WorkerCount() const
{
    std::lock_guard lock(m_jobMutex);
    return m_workers.size();
}

std::size_t JobSystem::PendingJobs() const
{
    std::lock_guard lock(m_jobMutex);
    return m_jobQueue.size();
}

std::size_t JobSystem::PendingMainThreadCallbacks() const
{
    std::lock_guard lock(m_mainThreadMutex);
    return m_mainThreadQueue.size();
}

JobStatistics JobSystem::GetStatistics() const
{
    // One lock covers the whole copy, so the counters, worker states and history belong to the
    // same moment.
    std::lock_guard lock(m_statsMutex);
    JobStatistics stats;
    stats.workers = m_workerStatus;
    stats.history.assign(m_history.begin(), m_history.end());
    stats.submitted = m_submitted;
    stats.completed = m_completed;
    stats.failed = m_failed;
    stats.busyMilliseconds = m_busyMilliseconds;
    return stats;
}
