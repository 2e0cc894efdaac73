// Download manager: job list bounds and ids, progress bookkeeping, queue
// refusals, and closing the program while a child process hangs.
#include "content/DownloadManager.h"

#include "lobby/LobbyRecords.h"
#include "lobby/LobbySettings.h"
#include "support/DownloadFixtures.h"
#include "support/LogProbe.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <thread>

namespace {

using namespace varnellobby;

TEST(DownloadManagerJobs, ListKeepsThe32NewestAndIdsKeepGrowing)
{
    DownloadManager manager;
    for (int i = 1; i <= 33; ++i)
        manager.AddJob("Map index", "mirror " + std::to_string(i));
    std::lock_guard lock(manager.mutex);
    ASSERT_EQ(manager.jobs.size(), 32u);
    EXPECT_EQ(manager.jobs.front().id, 33);
    EXPECT_EQ(manager.jobs.back().id, 2);
    EXPECT_EQ(manager.nextJobId, 34);
    EXPECT_EQ(manager.activeJobId, 33);
    const DownloadJob& newest = manager.jobs.front();
    EXPECT_EQ(newest.state, 1);
    EXPECT_EQ(newest.progress, 0);
    EXPECT_EQ(newest.status, "queued");
    EXPECT_EQ(newest.logLines, (std::vector<std::string> { "queued Map index: mirror 33" }));
}

TEST(DownloadManagerJobs, EventsUpdateTheActiveJob)
{
    struct Case {
        DownloadEvent event;
        int progress;
    };
    // Each case starts from a fresh job whose progress was set to 30.
    const Case cases[] = {
        { { 1, "map download a: 45%", false }, 45 },
        { { 3, "stopped at 45%", false }, 45 },
        { { 1, "still working", false }, 30 },
        { { 4, "done", true }, 100 },
        { { 3, "map download failed: a", false }, -1 },
        { { 1, "too much 150%", false }, 100 },
    };
    for (const auto& c : cases) {
        DownloadManager manager;
        manager.AddJob("Map download", "a");
        manager.PushStatus({ 1, "at 30%", false });
        manager.PushStatus(c.event);
        std::lock_guard lock(manager.mutex);
        const DownloadJob& job = manager.jobs.front();
        EXPECT_EQ(job.progress, c.progress) << c.event.text;
        EXPECT_EQ(job.state, c.event.kind) << c.event.text;
        EXPECT_EQ(job.status, c.event.text);
        EXPECT_EQ(job.rescan, c.event.rescan);
        EXPECT_EQ(job.logLines.back(), c.event.text);
        // Only the worker's final step ends the job's record.
        EXPECT_EQ(manager.activeJobId, job.id) << c.event.text;
        EXPECT_EQ(manager.events.size(), 2u);
    }
}

// Every text of a job, whoever wrote it (a tool's output may echo an
// address), reaches the job list and the event queue without the user and
// password of an address.
TEST(DownloadManagerJobs, JobTextsCarryNoAddressCredentials)
{
    DownloadManager manager;
    manager.AddJob("Map index", "http://alice:S3cret@127.0.0.1:9/maps");
    manager.PushStatus({ 3, "sync: --2024--  http://alice:*password*@127.0.0.1:9/maps/x.vd7", false });
    std::lock_guard lock(manager.mutex);
    const DownloadJob& job = manager.jobs.front();
    EXPECT_EQ(job.label, "http://127.0.0.1:9/maps");
    EXPECT_EQ(job.status, "sync: --2024--  http://127.0.0.1:9/maps/x.vd7");
    EXPECT_EQ(job.logLines, (std::vector<std::string> { "queued Map index: http://127.0.0.1:9/maps", job.status }));
    ASSERT_EQ(manager.events.size(), 1u);
    EXPECT_EQ(manager.events.front().text, job.status);
}

TEST(DownloadManagerJobs, TheRecordFollowsABatchPastAFailedMapToItsEnd)
{
    DownloadManager manager;
    manager.AddJob("Map batch", "2 selected maps");
    manager.PushStatus({ 3, "map download failed: a", false });
    manager.PushStatus({ 1, "map download b: 50%", false });
    manager.PushStatus({ 3, "map download incomplete: 1/2 maps downloaded", true });
    manager.FinishJob(false);
    manager.PushStatus({ 1, "after the end", false });
    std::lock_guard lock(manager.mutex);
    const DownloadJob& job = manager.jobs.front();
    EXPECT_EQ(job.state, 3);
    EXPECT_EQ(job.status, "map download incomplete: 1/2 maps downloaded");
    EXPECT_TRUE(job.rescan);
    EXPECT_EQ(job.logLines, (std::vector<std::string> { "queued Map batch: 2 selected maps", "map download failed: a",
                                "map download b: 50%", "map download incomplete: 1/2 maps downloaded" }));
    EXPECT_EQ(manager.activeJobId, -1);
    EXPECT_EQ(manager.events.size(), 4u);
}

TEST(DownloadManagerJobs, LogLinesAndProgressEventsAreCapped)
{
    DownloadManager manager;
    manager.AddJob("Map download", "a");
    const size_t pushed = DownloadManager::kMaxQueuedEvents + 50;
    for (size_t i = 0; i < pushed; ++i)
        manager.PushStatus({ 1, "line " + std::to_string(i), false });
    manager.PushStatus({ 3, "map download failed: a", false });
    std::lock_guard lock(manager.mutex);
    const DownloadJob& job = manager.jobs.front();
    ASSERT_EQ(job.logLines.size(), DownloadManager::kMaxJobLogLines + 1);
    EXPECT_EQ(job.logLines[DownloadManager::kMaxJobLogLines - 1], "line " + std::to_string(DownloadManager::kMaxJobLogLines - 2));
    EXPECT_EQ(job.logLines.back(), "(further log lines of this job were dropped)");
    // The record still follows the job; the queue keeps the final event.
    EXPECT_EQ(job.status, "map download failed: a");
    ASSERT_EQ(manager.events.size(), DownloadManager::kMaxQueuedEvents + 1);
    EXPECT_EQ(manager.events[DownloadManager::kMaxQueuedEvents - 1].text, "line " + std::to_string(DownloadManager::kMaxQueuedEvents - 1));
    EXPECT_EQ(manager.events.back().text, "map download failed: a");
    EXPECT_TRUE(ombrixtest::LogHas("progress events are dropped until it takes them"));
    EXPECT_TRUE(ombrixtest::LogHas("further lines are dropped"));
}

class DownloadManagerQueue : public ombrixtest::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        m_settings.content_paths = { Home().Root() / "content" };
        m_settings.working_directory = Home().Root() / "work";
        // Nothing listens on port 9 of the loopback interface.
        m_settings.map_mirror_url = "http://127.0.0.1:9/maps";
    }
    Settings m_settings;
};

TEST_F(DownloadManagerQueue, NothingMissingCompletesWithoutAJob)
{
    DownloadManager manager;
    {
        std::lock_guard lock(manager.mutex);
        manager.state = 3; // an earlier failure
    }
    BattleInfo battle;
    battle.id = 12;
    std::string message;
    EXPECT_EQ(manager.QueueMissingContent(battle, m_settings, message), 4);
    EXPECT_EQ(message, "All required content appears local.");
    std::lock_guard lock(manager.mutex);
    EXPECT_EQ(manager.state, 4);
    EXPECT_FALSE(manager.busy);
    EXPECT_TRUE(manager.jobs.empty());
    EXPECT_FALSE(manager.worker.joinable());
}

TEST_F(DownloadManagerQueue, MapNamesAreCleanedBeforeQueueing)
{
    DownloadManager manager;
    std::string message;
    EXPECT_EQ(manager.QueueMapDownloads(m_settings, { "", "" }, message), 3);
    EXPECT_EQ(message, "map download blocked: no maps selected");
    EXPECT_EQ(manager.QueueMapDownload(m_settings, "", message), 3);
    EXPECT_EQ(message, "map download blocked: no map selected");
    {
        std::lock_guard lock(manager.mutex);
        EXPECT_EQ(manager.state, 0);
        EXPECT_TRUE(manager.jobs.empty());
    }

    EXPECT_EQ(manager.QueueMapDownloads(m_settings, { "a.vd7", "", "a.vd7", "b.vd7" }, message), 1);
    EXPECT_EQ(message, "map download queued: 2 maps");
    ASSERT_TRUE(ombrixtest::WaitUntilIdle(manager));
    auto texts = ombrixtest::EventTexts(ombrixtest::TakeEvents(manager));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "map download started 1/2: a.vd7"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "map download started 2/2: b.vd7"), 1);

    EXPECT_EQ(manager.QueueMapDownload(m_settings, "c.vd7", message), 1);
    EXPECT_EQ(message, "map download queued: c.vd7");
    ASSERT_TRUE(ombrixtest::WaitUntilIdle(manager));
    std::lock_guard lock(manager.mutex);
    ASSERT_EQ(manager.jobs.size(), 2u);
    EXPECT_EQ(manager.jobs[0].kind, "Map download");
    EXPECT_EQ(manager.jobs[0].label, "c.vd7");
    EXPECT_EQ(manager.jobs[0].id, 2);
    EXPECT_EQ(manager.jobs[1].kind, "Map batch");
    EXPECT_EQ(manager.jobs[1].label, "2 selected maps");
    EXPECT_EQ(manager.state, 3);
}

TEST_F(DownloadManagerQueue, RefusedWhileBusyAndClosingEndsTheHangingChild)
{
    // A "curl" that never finishes: a shell whose own child holds the output
    // pipe, so ending only the direct child would not be enough.
    auto tools = ombrixtest::MakeTempDir("ombrix-tools");
    const auto started = tools / "started";
    const auto sleeperPid = tools / "sleeper.pid";
    ombrixtest::WriteFile(tools / "curl",
        "#!/bin/sh\nsleep 600 &\necho $! > '" + sleeperPid.string() + "'\ntouch '" + started.string() + "'\nwait\n");
    std::filesystem::permissions(tools / "curl", std::filesystem::perms::owner_all);
    m_settings.curl_executable = (tools / "curl").string();

    auto manager = std::make_unique<DownloadManager>();
    std::string message;
    ASSERT_EQ(manager->QueueMapDownload(m_settings, "slow.vd7", message), 1);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(started) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(started));

    BattleInfo battle;
    battle.id = 3;
    battle.map = "Alpha";
    battle.missing = { "map: Alpha" };
    EXPECT_EQ(manager->QueueMissingContent(battle, m_settings, message), 1);
    EXPECT_EQ(message, "sync already running");
    EXPECT_EQ(manager->QueueMapDownloads(m_settings, { "x.vd7" }, message), 1);
    EXPECT_EQ(message, "download manager busy");
    EXPECT_EQ(manager->QueueMapIndexRefresh(m_settings, message), 1);
    EXPECT_EQ(message, "download manager busy");
    {
        std::lock_guard lock(manager->mutex);
        EXPECT_EQ(manager->jobs.size(), 1u);
        EXPECT_TRUE(manager->busy);
    }

    // Closing returns although the download would run for ten minutes.
    manager.reset();
    pid_t sleeper = 0;
    std::ifstream(sleeperPid) >> sleeper;
    ASSERT_GT(sleeper, 0);
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (kill(sleeper, 0) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(kill(sleeper, 0), 0) << "the grandchild still runs";
    EXPECT_TRUE(ombrixtest::LeftoverTemporaries(Home().Root()).empty());
    std::filesystem::remove_all(tools);
}

} // namespace
