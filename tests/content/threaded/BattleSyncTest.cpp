// Battle sync job on the manager's worker: the mirror chain with real curl on
// loopback, the pakfetch chain with the stand-in, and every source missing.
#include "content/DownloadManager.h"

#include "lobby/LobbyRecords.h"
#include "lobby/LobbySettings.h"
#include "support/ContentStandins.h"
#include "support/DownloadFixtures.h"
#include "support/LocalHttpServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

using namespace varnellobby;
using ombrixtest::InOrder;

class BattleSyncTest : public ombrixtest::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        m_settings.content_paths = { WriteDir() };
        m_settings.working_directory = Home().Root() / "work";
        // Mirrors that are set, on loopback (the built-in ones are placeholders
        // that a sync never contacts).
        m_settings.map_mirror_url = "http://127.0.0.1:1/maps";
        m_settings.engine_mirror_url = "http://127.0.0.1:1/releases";
        m_battle.id = 7;
        m_battle.title = "Evening match";
        m_battle.engineVersion = "105.0";
        m_battle.game = "Stonefall 1.2";
        m_battle.map = "Alpha Ridge v3.1";
        m_battle.engineLocal = m_battle.gameLocal = m_battle.mapLocal = true;
    }
    std::filesystem::path WriteDir() const { return Home().Root() / "content"; }
    void Miss(bool engine, bool game, bool map)
    {
        m_battle.engineLocal = !engine;
        m_battle.gameLocal = !game;
        m_battle.mapLocal = !map;
        m_battle.missing.clear();
        if (engine)
            m_battle.missing.push_back("engine: " + m_battle.engineVersion);
        if (map)
            m_battle.missing.push_back("map: " + m_battle.map);
        if (game)
            m_battle.missing.push_back("game/mod: " + m_battle.game);
    }
    std::vector<DownloadEvent> Sync()
    {
        std::string message;
        EXPECT_EQ(m_manager.QueueMissingContent(m_battle, m_settings, message), 1);
        EXPECT_EQ(message, "sync queued for battle 7");
        EXPECT_TRUE(ombrixtest::WaitUntilIdle(m_manager));
        return ombrixtest::TakeEvents(m_manager);
    }

    // Sync with a PATH that lacks the given tools.
    std::vector<DownloadEvent> SyncWithout(const std::vector<std::string>& tools)
    {
        const auto path = ombrixtest::MakePathWithout(tools);
        std::vector<DownloadEvent> events;
        {
            ombrixtest::ScopedEnv pathEnv("PATH", path.string());
            events = Sync();
        }
        std::filesystem::remove_all(path);
        return events;
    }

    Settings m_settings;
    BattleInfo m_battle;
    DownloadManager m_manager;
};

TEST_F(BattleSyncTest, MapFoundInTheMirrorListingUnderAnotherCase)
{
    ombrixtest::LocalHttpServer server(Home().Root() / "www");
    ASSERT_TRUE(server.Started());
    const std::string body(400000, 'v');
    server.Put("maps/alpha_ridge_v3.1.vd7", body);
    server.Put("maps/beta.vd7", "other map");
    m_settings.map_mirror_url = server.BaseUrl() + "/maps/";
    m_settings.pakfetch_executable.clear();
    Miss(false, false, true);

    auto events = Sync();
    auto texts = ombrixtest::EventTexts(events);
    const std::string m = "map download Alpha Ridge v3.1: ";
    EXPECT_TRUE(InOrder(texts, {
        "sync started for battle 7",
        m + "0%",
        m + "matched mirror file alpha_ridge_v3.1.vd7",
        m + "100%",
        "sync: scanning map mirror index for exact filename casing",
        "sync: mirror index returned 2 archive links",
        "sync complete; rescanning local content",
    })) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "sync started for battle 7");
    EXPECT_EQ(events.back().kind, 4);
    EXPECT_TRUE(events.back().rescan);
    for (std::size_t i = 0; i + 1 < events.size(); ++i)
        EXPECT_FALSE(events[i].rescan) << events[i].text;
    EXPECT_EQ(ombrixtest::ReadFile(WriteDir() / "maps" / "alpha_ridge_v3.1.vd7"), body);
    EXPECT_TRUE(ombrixtest::LeftoverTemporaries(Home().Root()).empty());

    std::lock_guard lock(m_manager.mutex);
    EXPECT_EQ(m_manager.state, 4);
    ASSERT_EQ(m_manager.jobs.size(), 1u);
    EXPECT_EQ(m_manager.jobs.front().kind, "Battle sync");
    EXPECT_EQ(m_manager.jobs.front().label, "Evening match");
    EXPECT_EQ(m_manager.jobs.front().progress, 100);
    EXPECT_TRUE(m_manager.jobs.front().rescan);
}

TEST_F(BattleSyncTest, PakfetchFetchesEverythingWhenCurlAndWgetAreMissing)
{
    auto tools = ombrixtest::MakeTempDir("ombrix-tools");
    m_settings.pakfetch_executable = ombrixtest::InstallPakfetchStandin(tools).string();
    m_settings.rapid_repo_source = "wendrick";
    m_settings.rapid_repo_master_url.clear();
    Miss(true, true, true);
    const std::vector<DownloadEvent> events = SyncWithout({ "curl", "wget" });
    auto texts = ombrixtest::EventTexts(events);
    const std::string master = std::string("PKF_RAPID_REPO_MASTER=") + kQuandorRepositoryIndexUrl;
    EXPECT_TRUE(InOrder(texts, {
        "sync started for battle 7",
        "engine download 105.0: 0%",
        "engine download 105.0: pakfetch",
        "engine download 105.0: 100%",
        "game download Stonefall 1.2: 0%",
        "game download Stonefall 1.2: pakfetch",
        "game download Stonefall 1.2: 100%",
        "map download Alpha Ridge v3.1: 0%",
        "map download Alpha Ridge v3.1: pakfetch",
        "map download Alpha Ridge v3.1: 100%",
        "sync: using pakfetch at " + m_settings.pakfetch_executable,
        "sync: rapid repo source Wendrick (" + master + ")",
        "sync: scanning map mirror index with built-in Windows downloader",
        "sync complete; rescanning local content",
    })) << ::testing::PrintToString(texts);
    EXPECT_EQ(events.back().kind, 4);
    EXPECT_TRUE(events.back().rescan);

    auto calls = ombrixtest::ReadStandinCalls(WriteDir() / ".pakfetch-standin");
    ASSERT_EQ(calls.size(), 3u);
    const std::string w = WriteDir().string();
    EXPECT_EQ(calls[0].args, (std::vector<std::string> { m_settings.pakfetch_executable, "--filesystem-writepath", w, "--download-engine", "105.0" }));
    EXPECT_EQ(calls[1].args, (std::vector<std::string> { m_settings.pakfetch_executable, "--filesystem-writepath", w, "--download-game", "Stonefall 1.2" }));
    EXPECT_EQ(calls[2].args, (std::vector<std::string> { m_settings.pakfetch_executable, "--filesystem-writepath", w, "--download-map", "Alpha Ridge v3.1" }));
    for (const auto& call : calls)
        EXPECT_EQ(call.environment.at("PKF_RAPID_REPO_MASTER"), kQuandorRepositoryIndexUrl);
    EXPECT_TRUE(std::filesystem::exists(WriteDir() / "engine" / "105.0" / "torvik"));
    EXPECT_TRUE(std::filesystem::exists(WriteDir() / "maps" / "Alpha Ridge v3.1.vdz"));
    std::filesystem::remove_all(tools);
}

TEST_F(BattleSyncTest, HostileNamesNeverReachPakfetchAndAreLoggedEscaped)
{
    auto tools = ombrixtest::MakeTempDir("ombrix-tools");
    m_settings.pakfetch_executable = ombrixtest::InstallPakfetchStandin(tools).string();
    m_battle.engineVersion = "-oevil";
    m_battle.game = "--download-map=x\nsync: forged";
    m_battle.map = "../../escape";
    Miss(true, true, true);
    const std::vector<DownloadEvent> events = SyncWithout({ "curl", "wget" });
    EXPECT_TRUE(ombrixtest::ReadStandinCalls(WriteDir() / ".pakfetch-standin").empty());
    const auto texts = ombrixtest::EventTexts(events);
    EXPECT_TRUE(InOrder(texts, {
        "engine download -oevil: failed",
        "game download --download-map=x\\nsync: forged: failed",
        "map download ../../escape: failed",
        "sync: refused unsafe engine name: -oevil",
        "sync: refused unsafe game name: --download-map=x\\nsync: forged",
        "sync: refused unsafe map name: ../../escape",
    })) << ::testing::PrintToString(texts);
    // No event, whatever its kind, carries the name's line break.
    for (const DownloadEvent& event : events) {
        if (event.kind != 3 || event.text.rfind("sync failed", 0) != 0) {
            EXPECT_EQ(event.text.find('\n'), std::string::npos) << event.text;
        }
    }
    EXPECT_EQ(events.back().kind, 3);
    EXPECT_FALSE(std::filesystem::exists(Home().Root() / "escape"));
    std::filesystem::remove_all(tools);
}

// A release archive that differs from its published digest is a sign of
// tampering: the version is refused for the rest of the run, whatever archive
// name, address or tool would offer it next.
TEST_F(BattleSyncTest, AnEngineThatFailedItsDigestIsRefusedForTheRestOfTheRun)
{
    ombrixtest::LocalHttpServer server(Home().Root() / "www");
    ASSERT_TRUE(server.Started());
    ombrixtest::ScopedEnv releases("VARNEL_ENGINE_RELEASE_URL", server.BaseUrl() + "/releases");
    ombrixtest::ScopedEnv metadata("VARNEL_ENGINE_RELEASE_METADATA_URL", server.BaseUrl() + "/api/tags/");
    m_settings.engine_mirror_url = server.BaseUrl() + "/releases/download";
    const std::string name = "torvik_100.4_amd64-linux.tar.gz";
    ASSERT_TRUE(ombrixtest::BuildArchive(server.Root() / "assets" / "engine.tar.gz", { { "torvik", "#!/bin/sh\n" } }));
    ASSERT_TRUE(ombrixtest::BuildArchive(server.Root() / "releases" / "download" / "100.4" / "torvik_100.4_linux-amd64.tar.gz",
        { { "torvik", "#!/bin/sh\necho swapped\n" } }));
    nlohmann::json document;
    document["assets"] = nlohmann::json::array({ { { "name", name },
        { "browser_download_url", server.BaseUrl() + "/assets/engine.tar.gz" },
        { "digest", "sha256:" + std::string(64, 'a') } } });
    server.Put("api/tags/100.4", document.dump());
    auto tools = ombrixtest::MakeTempDir("ombrix-tools");
    m_settings.pakfetch_executable = ombrixtest::InstallPakfetchStandin(tools).string();
    m_battle.engineVersion = "100.4";
    Miss(true, false, false);

    const std::string refusal = "engine download 100.4: failed: refused for this run, an archive of it did not match its "
                                "published digest";
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const std::vector<DownloadEvent> events = Sync();
        const auto texts = ombrixtest::EventTexts(events);
        EXPECT_TRUE(InOrder(texts, { "engine download 100.4: 0%", refusal, "sync: " + refusal }))
            << ::testing::PrintToString(texts);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().kind, 3);
        // The Sync tab and the box show the summary, which says why.
        EXPECT_NE(events.back().text.find(refusal), std::string::npos) << events.back().text;
        EXPECT_FALSE(std::filesystem::exists(WriteDir() / "engine" / "100.4"));
        // Only the first attempt fetched anything: the metadata and the one archive.
        EXPECT_EQ(server.Requests(), (std::vector<std::string> { "/api/tags/100.4", "/assets/engine.tar.gz" }));
    }
    // Nor did pakfetch get a turn.
    EXPECT_TRUE(ombrixtest::ReadStandinCalls(WriteDir() / ".pakfetch-standin").empty());
    std::filesystem::remove_all(tools);
}

TEST_F(BattleSyncTest, EveryItemFailsWithoutAnyTool)
{
    m_settings.pakfetch_executable.clear();
    Miss(true, true, true);
    const std::vector<DownloadEvent> events = SyncWithout({ "curl", "wget", "pakfetch", "pakfetch-static" });
    auto texts = ombrixtest::EventTexts(events);
    EXPECT_TRUE(InOrder(texts, {
        "engine download 105.0: failed",
        "game download Stonefall 1.2: failed",
        "map download Alpha Ridge v3.1: failed",
        "sync: direct download mode active for missing content",
    })) << ::testing::PrintToString(texts);
    for (const auto& event : events) {
        if (event.text.size() > 8 && event.text.substr(event.text.size() - 8) == ": failed") {
            EXPECT_EQ(event.kind, 3) << event.text;
        }
    }
    EXPECT_EQ(events.back().kind, 3);
    EXPECT_FALSE(events.back().rescan);
    EXPECT_EQ(events.back().text,
        "sync failed\n"
        "sync: failed to download engine 105.0\n"
        "sync: failed to download game/mod Stonefall 1.2; configure pakfetch/Rapid for this game\n"
        "map not found on server, cannot download: Alpha Ridge v3.1");

    // With the built-in placeholder mirrors nothing is asked of them, and the
    // summary says what to set.
    m_settings.map_mirror_url = kDefaultMapMirrorUrl;
    m_settings.engine_mirror_url = kDefaultEngineMirrorUrl;
    const std::vector<DownloadEvent> placeholders = SyncWithout({ "curl", "wget", "pakfetch", "pakfetch-static" });
    const std::string summary = placeholders.back().text;
    EXPECT_NE(summary.find("sync: engine release download unavailable: No engine mirror set: set VARNEL_ENGINE_MIRROR_URL"),
        std::string::npos) << summary;
    EXPECT_NE(summary.find("sync: map mirror unavailable: No map mirror set: set VARNEL_MAP_MIRROR_URL"), std::string::npos)
        << summary;
    for (const std::string& text : ombrixtest::EventTexts(placeholders))
        EXPECT_EQ(text.find("scanning map mirror index"), std::string::npos) << text;

    std::lock_guard lock(m_manager.mutex);
    EXPECT_EQ(m_manager.state, 3);
    // The record follows the job past its first failed item to the summary.
    EXPECT_EQ(m_manager.jobs.front().status.rfind("sync failed\n", 0), 0u) << m_manager.jobs.front().status;
    EXPECT_EQ(m_manager.jobs.front().state, 3);
}

} // namespace
