// The lobby's download manager: one job at a time on one worker thread (battle
// sync, map downloads, map index refresh), a bounded list of recent jobs for the
// Downloads tab, a queue of status events for the lobby window's frame pump and
// the map mirror index. Relies on the lobby records and settings.
#pragma once

#include "content/ContentRecords.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace varnellobby {

struct BattleInfo;
struct Settings;

// One status report of a job.
struct DownloadEvent {
    int32_t kind { 1 }; // 1 progress or information, 3 failure, 4 completion
    std::string text;   // final events may hold several lines separated by "\n"
    bool rescan { false };
};

// One job as the Downloads tab lists it.
struct DownloadJob {
    int32_t id { 0 };
    std::string kind;  // "Battle sync", "Map download", "Map batch" or "Map index"
    std::string label;
    int32_t state { 1 };     // 1 when created, then the kind of the last event applied
    int32_t progress { 0 };  // percent 0..100, -1 for none
    std::string status { "queued" };
    std::vector<std::string> logLines;
    bool rescan { false };
};

class DownloadManager {
public:
    // Most jobs kept in `jobs`; older ones are dropped.
    static constexpr std::size_t kMaxJobs = 32;
    // Most events waiting in `events`. Beyond it progress events (kind 1) are
    // dropped, with one warning in the program log until the queue drains;
    // failure and completion events are always queued.
    static constexpr std::size_t kMaxQueuedEvents = 10000;
    // Most lines in one job's `logLines`; one last line then says that further
    // lines were dropped, and the program log gets a warning.
    static constexpr std::size_t kMaxJobLogLines = 2000;

    DownloadManager() = default;
    // Sets the stop flag, which makes the process runner end the job's running
    // child (and start no other), then waits for the worker, so closing the
    // program never hangs on a stalled download.
    ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // Queue operations (main thread). Result: 1 started, 3 refused for its
    // input, 4 nothing to do, or the current `state` while busy. `message`
    // receives one line for the user.
    int QueueMissingContent(const BattleInfo& battle, const Settings& settings, std::string& message);
    int QueueMapDownloads(const Settings& settings, const std::vector<std::string>& names, std::string& message);
    int QueueMapDownload(const Settings& settings, const std::string& name, std::string& message);
    int QueueMapIndexRefresh(const Settings& settings, std::string& message);

    // A copy of the map index, taken under the lock.
    std::vector<MapIndexEntry> GetMapIndex();

    // Creates a job at the front of `jobs` and makes it the active job.
    void AddJob(const std::string& kind, const std::string& label);
    // Applies the event to the active job and queues it (worker thread).
    void PushStatus(const DownloadEvent& event);
    // The worker's final locked step: `state` 4 on success else 3, not busy;
    // the job record takes no further events.
    void FinishJob(bool success);
    // The index refresh's final locked step: new index, the final event
    // applied and queued, `state` 4, not busy.
    void FinishIndexRefresh(std::vector<MapIndexEntry> index, const DownloadEvent& finalEvent);
    // Engine versions an archive of which failed its published digest check
    // in this run: a sign the release was tampered with, so nothing of that
    // version is installed again, from any address or archive name, until the
    // program starts anew. Any thread; takes `mutex`.
    void BlockEngineVersion(const std::string& version);
    bool IsEngineVersionBlocked(const std::string& version);
    // True once the program started closing; jobs then start no new child.
    bool StopRequested() const { return m_stopRequested.load(); }
    const std::atomic<bool>* StopRequestFlag() const { return &m_stopRequested; }

    // Guarded by `mutex`; the frame pump and the Downloads tab read them
    // directly while holding it.
    std::mutex mutex;
    std::deque<DownloadEvent> events;
    std::vector<MapIndexEntry> mapIndex;
    // Moves on every replacement of mapIndex (anything that writes mapIndex
    // raises it), so readers can keep a copy and take a new one only when it
    // moved.
    uint64_t mapIndexGeneration { 0 };
    std::vector<DownloadJob> jobs;
    int32_t nextJobId { 1 };
    int32_t activeJobId { -1 };
    int32_t state { 0 }; // 0 nothing ran, 1 running, 3 last job failed, 4 last job completed
    bool busy { false };
    // Main thread only, outside the lock.
    std::thread worker;

private:
    // Steps shared by the queue operations once their own checks passed: joins
    // the previous worker, marks the manager busy, adds the job and starts
    // `body` on a new worker. Returns 1, or 3 when no thread could be started.
    template<typename Body>
    int StartJob(const std::string& kind, const std::string& label, Body body, std::string& message);

    // PushStatus without taking the lock.
    void ApplyStatus(const DownloadEvent& event);

    std::atomic<bool> m_stopRequested { false };
    // Guarded by `mutex`: progress events are being dropped for a full queue.
    bool m_eventsFull { false };
    // Guarded by `mutex`.
    std::set<std::string> m_blockedEngineVersions;
};

} // namespace varnellobby
