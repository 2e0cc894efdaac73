// Background jobs on a small pool of worker threads, and a queue of callbacks
// that the main loop runs on the main thread. Relies on the standard library only.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct JobEntry {
    std::uint64_t id { 0 };
    std::function<void()> callback;
    const char* name { nullptr };
};

struct JobWorkerStatus {
    std::uint64_t jobId { 0 };
    const char* jobName { nullptr };
    std::uint32_t workerIndex { 0 };
    std::chrono::steady_clock::time_point startTime {};
    bool busy { false };
};

struct JobRecord {
    std::uint64_t jobId { 0 };
    const char* jobName { nullptr };
    std::int32_t workerIndex { 0 };
    double durationMs { 0.0 };
    bool failed { false };
};

// A copy of the statistics taken under the statistics mutex.
struct JobStatistics {
    std::vector<JobWorkerStatus> workers;
    std::vector<JobRecord> history; // the last 32 finished jobs, oldest first
    std::uint64_t submitted { 0 };
    std::uint64_t completed { 0 };
    std::uint64_t failed { 0 };
    double busyMilliseconds { 0.0 };
};

class JobSystem {
public:
    static constexpr std::size_t kHistoryLimit = 32;
    static constexpr unsigned kMaxWorkers = 8;

    // hardwareThreads reports the platform's hardware thread count (0 when
    // unknown); by default std::thread::hardware_concurrency.
    explicit JobSystem(std::function<unsigned()> hardwareThreads = {});
    ~JobSystem();
    JobSystem(const JobSystem&) = delete;
    JobSystem& operator=(const JobSystem&) = delete;

    // Starts the workers; does nothing while running.
    void Start();
    // Queues a job and returns its id, or 0 when the system is stopping. The
    // name must outlive the job (a string literal). Any thread.
    std::uint64_t Submit(std::function<void()> callback, const char* name = nullptr);
    // Queues a callback for the main thread. Any thread.
    void PostToMainThread(std::function<void()> callback);
    // Runs at most maxCount queued callbacks (0: all queued) on the calling
    // thread, oldest first; returns how many ran.
    std::size_t RunMainThreadCallbacks(unsigned maxCount);
    // Drops pending jobs, lets running ones finish and joins the workers.
    void Shutdown();

    bool IsRunning() const { return m_running.load(); }
    bool IsStopping() const { return m_stopping.load(); }
    std::size_t WorkerCount() const;
    std::size_t PendingJobs() const;
    std::size_t PendingMainThreadCallbacks() const;
    JobStatistics GetStatistics() const;

    // Workers for a hardware thread count: 1 below 3, else min(n - 1, 8).
    static unsigned WorkerCountFor(unsigned hardwareThreads);

private:
    void StartWorker(std::uint32_t index);
    void WorkerLoop(std::uint32_t index);

    mutable std::mutex m_jobMutex;
    std::condition_variable m_jobSignal;
    std::deque<JobEntry> m_jobQueue;
    std::vector<std::thread> m_workers;
    std::atomic<bool> m_stopping { false };
    std::atomic<bool> m_running { false };
    std::atomic<std::uint64_t> m_nextJobId { 1 };

    mutable std::mutex m_mainThreadMutex;
    std::deque<std::function<void()>> m_mainThreadQueue;

    mutable std::mutex m_statsMutex;
    std::vector<JobWorkerStatus> m_workerStatus;
    std::deque<JobRecord> m_history;
    std::uint64_t m_submitted { 0 };
    std::uint64_t m_completed { 0 };
    std::uint64_t m_failed { 0 };
    double m_busyMilliseconds { 0.0 };

    std::function<unsigned()> m_hardwareThreads;
};
