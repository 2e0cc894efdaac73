// Job list, event queue, worker start and shutdown of the download manager.
// The worker bodies live in BattleSync.cpp and MapDownload.cpp.
#include "content/DownloadManager.h"

#include "content/BattleSync.h"
#include "content/DownloadText.h"
#include "content/MapDownload.h"
#include "core/Core.h"
#include "lobby/LobbyRecords.h"
#include "lobby/LobbySettings.h"
#include "lobby/LobbyText.h"

#include <algorithm>
#include <system_error>

namespace varnellobby {

// Runs one download job at a time on a worker thread and relays its progress to the lobby. A Queue
// function checks its input, then StartJob joins the previous worker, sets busy, adds a job record
// and starts the job body. The body reports through PushStatus and finishes with FinishJob or
// FinishIndexRefresh, which clear busy for the next job. The mutex is not recursive: ApplyStatus
// runs with it held, while AddJob, PushStatus and StartJob take it themselves. Destruction raises
// the stop flag before joining, so the wait does not last as long as the download.
DownloadManager::~DownloadManager()
{
    if (!worker.joinable())
        return;
    m_stopRequested = true;
    bool running = false;
    {
        // Held just for this copy. The worker needs the mutex for its last reports, so joining
        // while holding it would deadlock.
        std::lock_guard lock(mutex);
        running = busy;
    }
    if (running)
        Core::Printf("[Ombrix] %s\n", "downloads: ending the running download because the program is closing");
    // The runner sees the flag within a fraction of a second, ends the child's
    // process group and returns a failure; the job then starts no further child.
    worker.join();
}

void DownloadManager::AddJob(const std::string& kind, const std::string& label)
{
    std::lock_guard lock(mutex);
    DownloadJob job;
    job.id = nextJobId++;
    job.kind = kind;
    // A label may be an address (the map index's mirror); it is shown.
    job.label = WithoutAddressCredentials(label);
    job.state = 1;
    job.progress = 0;
    job.status = "queued";
    job.logLines.push_back("queued " + kind + ": " + job.label);
    job.rescan = false;
    // The active job is kept by id because inserting at the front moves the other records.
    activeJobId = job.id;
    // Newest first, so the resize below cuts off the oldest jobs and cannot remove the active one.
    jobs.insert(jobs.begin(), std::move(job));
    if (jobs.size() > kMaxJobs)
        jobs.resize(kMaxJobs);
}

void DownloadManager::PushStatus(const DownloadEvent& event)
{
    std::lock_guard lock(mutex);
    ApplyStatus(event);
}

void DownloadManager::ApplyStatus(const DownloadEvent& reported)
{
    // Every text of a job passes here on its way to the job list, the log and
    // the status texts: addresses lose their user and password first.
    DownloadEvent event = reported;
    event.text = WithoutAddressCredentials(reported.text);
    // Without an active job the event skips the records but still goes to the queue.
    if (activeJobId >= 0) {
        auto job = std::find_if(jobs.begin(), jobs.end(), [this](const DownloadJob& j) { return j.id == activeJobId; });
        if (job != jobs.end()) {
            // The record follows its job to the worker's final step: a failed
            // map in the middle of a batch does not end the batch's record.
            job->state = event.kind;
            job->status = event.text;
            if (job->logLines.size() < kMaxJobLogLines) {
                job->logLines.push_back(event.text);
            } else if (job->logLines.size() == kMaxJobLogLines) {
                // This brings the size to kMaxJobLogLines + 1, which matches neither branch from
                // then on, so the note and the warning appear once per job.
                job->logLines.push_back("(further log lines of this job were dropped)");
                Core::Printf("(WW) downloads: job %d has %zu log lines; further lines are dropped\n", job->id,
                    kMaxJobLogLines);
            }
            job->rescan = event.rescan;
            // A percentage found in the text wins over the event kind. Without one, completion
            // shows 100, failure shows none and a progress event keeps the previous value.
            int percent = PercentFromText(event.text);
            if (percent >= 0)
                job->progress = percent;
            else if (event.kind == 4)
                job->progress = 100;
            else if (event.kind == 3)
                job->progress = -1;
        }
    }
    // The job record is already updated at this point, so a dropped progress event still shows in
    // the Downloads tab.
    if (event.kind == 1 && events.size() >= kMaxQueuedEvents) {
        if (!m_eventsFull)
            Core::Printf("(WW) downloads: %zu events wait for the lobby; progress events are dropped until it takes them\n",
                events.size());
        m_eventsFull = true;
        return;
    }
    m_eventsFull = false;
    events.push_back(std::move(event));
}

void DownloadManager::BlockEngineVersion(const std::string& version)
{
    std::lock_guard lock(mutex);
    m_blockedEngineVersions.insert(version);
}

bool DownloadManager::IsEngineVersionBlocked(const std::string& version)
{
    std::lock_guard lock(mutex);
    return m_blockedEngineVersions.count(version) > 0;
}

void DownloadManager::FinishJob(bool success)
{
    std::lock_guard lock(mutex);
    // State and busy change under one lock, so no reader holding it finds the manager idle with
    // the state still at running.
    state = success ? 4 : 3;
    busy = false;
    // Later events no longer reach the record, so a job's final status must be pushed before this
    // call.
    activeJobId = -1;
}

void DownloadManager::FinishIndexRefresh(std::vector<MapIndexEntry> index, const DownloadEvent& finalEvent)
{
    std::lock_guard lock(mutex);
    mapIndex = std::move(index);
    ++mapIndexGeneration;
    // Must come before activeJobId is reset, or the record would miss its final status. Sharing
    // the lock with the index swap means whoever takes this event from the queue also finds the
    // new index.
    ApplyStatus(finalEvent);
    state = 4;
    busy = false;
    activeJobId = -1;
}

std::vector<MapIndexEntry> DownloadManager::GetMapIndex()
{
    std::lock_guard lock(mutex);
    return mapIndex;
}

// Callers test busy and release the mutex before calling. Nothing can slip in between, because
// jobs are started from the main thread only.
template<typename Body>
int DownloadManager::StartJob(const std::string& kind, const std::string& label, Body body, std::string& message)
{
    // The previous worker already cleared `busy`, so it is in its last steps.
    if (worker.joinable())
        worker.join();
    {
        std::lock_guard lock(mutex);
        busy = true;
        state = 1;
    }
    AddJob(kind, label);
    try {
        // Assigning to a thread that is still joinable would terminate the program, hence the join
        // above. An exception leaving the thread function would do the same, hence the inner try.
        worker = std::thread([this, body = std::move(body)]() mutable {
            try {
                body(*this);
            } catch (const std::exception& error) {
                Core::Printf("[Ombrix] %s\n", (std::string("download job failed: ") + error.what()).c_str());
                bool stillBusy = false;
                {
                    std::lock_guard lock(mutex);
                    stillBusy = busy;
                }
                // The body may throw after its own final step; reporting again would then
                // overwrite a finished result. The flag cannot belong to a newer job, as StartJob
                // joins this worker before setting it.
                if (stillBusy) {
                    PushStatus({ 3, std::string("download job failed: ") + error.what(), false });
                    FinishJob(false);
                }
            }
        });
    } catch (const std::system_error& error) {
        // Without a worker nothing would ever clear `busy`.
        message = std::string("download worker could not start: ") + error.what();
        PushStatus({ 3, message, false });
        FinishJob(false);
        return 3;
    }
    return 1;
}

int DownloadManager::QueueMissingContent(const BattleInfo& battle, const Settings& settings, std::string& message)
{
    {
        std::lock_guard lock(mutex);
        if (busy) {
            message = "sync already running";
            // While busy the state is 1, the same value as for a fresh start, so the message is
            // what tells the two apart.
            return state;
        }
        if (battle.missing.empty()) {
            message = "All required content appears local.";
            state = 4;
            return 4;
        }
    }
    std::string label = battle.title.empty() ? "battle " + std::to_string(battle.id) : battle.title;
    message = "sync queued for battle " + std::to_string(battle.id);
    // Battle and settings are captured by value, since the worker outlives this call and the
    // caller may change its own records meanwhile.
    return StartJob("Battle sync", label,
        [battle, settings](DownloadManager& manager) { RunBattleSyncJob(manager, battle, settings); }, message);
}

int DownloadManager::QueueMapDownloads(const Settings& settings, const std::vector<std::string>& names, std::string& message)
{
    std::vector<std::string> work;
    // Drops empty and repeated names and keeps the order of first appearance: "a", "", "b", "a"
    // becomes "a", "b" and runs as a batch labelled "2 selected maps".
    for (const auto& name : names) {
        if (!name.empty() && std::find(work.begin(), work.end(), name) == work.end())
            work.push_back(name);
    }
    if (work.empty()) {
        message = "map download blocked: no maps selected";
        return 3;
    }
    // The archives come from the mirror, so without one nothing is fetched.
    if (!MapMirrorConfigured(settings)) {
        message = "map download blocked: " + MirrorSetupHint(settings, true, false);
        return 3;
    }
    {
        std::lock_guard lock(mutex);
        if (busy) {
            message = "download manager busy";
            return state;
        }
    }
    std::string count = std::to_string(work.size());
    std::string kind = work.size() == 1 ? "Map download" : "Map batch";
    std::string label = work.size() == 1 ? work.front() : count + " selected maps";
    message = work.size() == 1 ? "map download queued: " + work.front() : "map download queued: " + count + " maps";
    return StartJob(kind, label,
        [settings, work](DownloadManager& manager) { RunMapDownloadJob(manager, settings, work); }, message);
}

int DownloadManager::QueueMapDownload(const Settings& settings, const std::string& name, std::string& message)
{
    // Checked here for the singular wording; the batch function would filter the empty name out
    // and answer "no maps selected".
    if (name.empty()) {
        message = "map download blocked: no map selected";
        return 3;
    }
    return QueueMapDownloads(settings, { name }, message);
}

int DownloadManager::QueueMapIndexRefresh(const Settings& settings, std::string& message)
{
    {
        std::lock_guard lock(mutex);
        if (busy) {
            message = "download manager busy";
            return state;
        }
    }
    // Refusing changes neither the state nor the job list, so the previous job's result stays on
    // show.
    if (!MapMirrorConfigured(settings)) {
        message = "map mirror refresh blocked: " + MirrorSetupHint(settings, true, false);
        return 3;
    }
    message = "map mirror refresh queued";
    return StartJob("Map index", settings.map_mirror_url,
        [settings](DownloadManager& manager) { RunMapIndexRefreshJob(manager, settings); }, message);
}

} // namespace varnellobby
