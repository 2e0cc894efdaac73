// Map index refresh and map download jobs on the manager's worker, against a
// loopback mirror with real curl and wget.
#include "content/DownloadManager.h"

#include "lobby/LobbySettings.h"
#include "support/DownloadFixtures.h"
#include "support/LocalHttpServer.h"
#include "support/ScriptedLobbyServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace varnellobby;
using ombrixtest::InOrder;

bool AnyContains(const std::vector<std::string>& texts, const std::string& part)
{
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) { return text.find(part) != std::string::npos; });
}

class MapDownloadTest : public ombrixtest::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        m_server.emplace(Home().Root() / "www");
        ASSERT_TRUE(m_server->Started());
        m_settings.content_paths = { Home().Root() / "content" };
        m_settings.working_directory = Home().Root() / "work";
        m_settings.map_mirror_url = m_server->BaseUrl() + "/mirror";
    }
    void TearDown() override
    {
        m_server.reset();
        TempHomeTest::TearDown();
    }
    std::filesystem::path Maps() const { return Home().Root() / "content" / "maps"; }

    std::optional<ombrixtest::LocalHttpServer> m_server;
    Settings m_settings;
    DownloadManager m_manager;
};

TEST_F(MapDownloadTest, IndexRefreshSortsAndKeepsTheOldIndexWhenTheListingIsEmpty)
{
    m_server->Put("mirror/index.html",
        "<a href=\"b.vd7\">b</a> <a href='A.vdz'>A</a> <a href=c.7z>c</a> <a href=\"x%20y.vd7\">x</a>\n"
        "<a href=\"readme.txt\">r</a> <a href=\"../\">up</a>\n");
    m_settings.map_mirror_url = m_server->BaseUrl() + "/mirror/";
    std::string message;
    ASSERT_EQ(m_manager.QueueMapIndexRefresh(m_settings, message), 1);
    EXPECT_EQ(message, "map mirror refresh queued");
    ASSERT_TRUE(ombrixtest::WaitUntilIdle(m_manager));

    const std::string base = m_server->BaseUrl() + "/mirror/";
    auto index = m_manager.GetMapIndex();
    ASSERT_EQ(index.size(), 4u);
    const std::vector<std::pair<std::string, std::string>> expected {
        { "A.vdz", base + "A.vdz" }, { "b.vd7", base + "b.vd7" }, { "c.7z", base + "c.7z" }, { "x%20y.vd7", base + "x%2520y.vd7" },
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(index[i].name, expected[i].first);
        EXPECT_EQ(index[i].url, expected[i].second);
    }
    auto events = ombrixtest::TakeEvents(m_manager);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().text, "map mirror refresh started: " + m_settings.map_mirror_url);
    EXPECT_EQ(events.back().kind, 4);
    EXPECT_EQ(events.back().text, "map mirror refresh complete: 4 maps");
    EXPECT_FALSE(events.back().rescan);
    EXPECT_EQ(m_server->Requests().front(), "/mirror/");

    m_server->Put("mirror/index.html", "<p>nothing here</p>\n");
    ASSERT_EQ(m_manager.QueueMapIndexRefresh(m_settings, message), 1);
    ASSERT_TRUE(ombrixtest::WaitUntilIdle(m_manager));
    events = ombrixtest::TakeEvents(m_manager);
    EXPECT_EQ(events.back().kind, 3);
    EXPECT_EQ(events.back().text, "map mirror refresh failed: no archive links found at " + m_settings.map_mirror_url);
    EXPECT_EQ(m_manager.GetMapIndex().size(), 4u);
    std::lock_guard lock(m_manager.mutex);
    EXPECT_EQ(m_manager.state, 3);
}

TEST_F(MapDownloadTest, RefreshFailuresSayWhyAndPlaceholdersAreNeverFetched)
{
    const std::string down = "http://127.0.0.1:" + std::to_string(ombrixtest::ScriptedLobbyServer::UnusedPort()) + "/maps";
    struct Case {
        const char* name;
        std::string mirror;
        int result;        // of the queue call
        std::string text;  // the refusal, or the start of the final event
    };
    const Case cases[] = {
        { "built-in placeholder", kDefaultMapMirrorUrl, 3,
            "map mirror refresh blocked: No map mirror set: set VARNEL_MAP_MIRROR_URL, or map_mirror_url in " },
        { "any name under .invalid", "https://mirror.example.invalid./maps", 3, "map mirror refresh blocked: " },
        { "switched off", "", 3, "map mirror refresh blocked: " },
        { "nobody listening", down, 1, "map mirror refresh failed: could not read " + down + ": curl: (7) " },
        { "missing page", m_server->BaseUrl() + "/gone", 1,
            "map mirror refresh failed: could not read " + m_server->BaseUrl() + "/gone: curl: (22) "
            "The requested URL returned error: 404" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t requests = m_server->Requests().size();
        m_settings.map_mirror_url = c.mirror;
        std::string message;
        ASSERT_EQ(m_manager.QueueMapIndexRefresh(m_settings, message), c.result) << message;
        if (c.result == 3) {
            EXPECT_EQ(message.rfind(c.text, 0), 0u) << message;
            EXPECT_EQ(m_server->Requests().size(), requests);
            continue;
        }
        ASSERT_TRUE(ombrixtest::WaitUntilIdle(m_manager));
        const auto events = ombrixtest::TakeEvents(m_manager);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().kind, 3);
        EXPECT_EQ(events.back().text.rfind(c.text, 0), 0u) << events.back().text;
    }
    // A placeholder mirror is not fetched from for a map download either.
    m_settings.map_mirror_url = kDefaultMapMirrorUrl;
    std::string message;
    EXPECT_EQ(m_manager.QueueMapDownloads(m_settings, { "a.vd7" }, message), 3);
    EXPECT_EQ(message.rfind("map download blocked: No map mirror set", 0), 0u) << message;
}

TEST_F(MapDownloadTest, A404ForOneMapAndSuccessForTheNext)
{
    const std::string body(300000, 'm');
    m_server->Put("mirror/good map.vd7", body);
    std::string message;
    ASSERT_EQ(m_manager.QueueMapDownloads(m_settings, { "missing.vd7", "good map.vd7" }, message), 1);
    ASSERT_TRUE(ombrixtest::WaitUntilIdle(m_manager));

    auto events = ombrixtest::TakeEvents(m_manager);
    auto texts = ombrixtest::EventTexts(events);
    EXPECT_TRUE(InOrder(texts, {
        "map download started 1/2: missing.vd7",
        "sync command failed with exit 22",
        "map download failed: missing.vd7",
        "map download started 2/2: good map.vd7",
        "map download good map.vd7: 100%",
        "map download complete: good map.vd7",
        "map download incomplete: 1/2 maps downloaded",
    })) << ::testing::PrintToString(texts);
    EXPECT_EQ(events.back().kind, 3);
    EXPECT_TRUE(events.back().rescan);
    // A stalled transfer must end by itself.
    EXPECT_TRUE(AnyContains(texts, "curl --speed-limit 1 --speed-time 60 --connect-timeout 30 --retry-max-time 120 -fL --retry 2 --progress-bar --create-dirs -o "));
    EXPECT_EQ(ombrixtest::ReadFile(Maps() / "good map.vd7"), body);
    EXPECT_FALSE(std::filesystem::exists(Maps() / "missing.vd7"));
    EXPECT_TRUE(ombrixtest::LeftoverTemporaries(Home().Root()).empty());
    EXPECT_TRUE(InOrder(m_server->Requests(), { "/mirror/missing.vd7", "/mirror/good%20map.vd7" }));

    std::lock_guard lock(m_manager.mutex);
    EXPECT_EQ(m_manager.state, 3);
    // The batch's record goes on past the failed map to the batch's end.
    EXPECT_EQ(m_manager.jobs.front().status, "map download incomplete: 1/2 maps downloaded");
    EXPECT_TRUE(InOrder(m_manager.jobs.front().logLines,
        { "map download failed: missing.vd7", "map download complete: good map.vd7", "map download incomplete: 1/2 maps downloaded" }));
}

TEST_F(MapDownloadTest, TruncatedBodiesAndHostileNamesLeaveNoFile)
{
    m_server->Put("mirror/cut.vd7", std::string(200000, 'c'));
    m_server->SetTruncated("/mirror/cut.vd7");
    std::string message;
    ASSERT_EQ(m_manager.QueueMapDownloads(m_settings, { "../escape.vd7", "-o.vd7", "..", "cut.vd7" }, message), 1);
    ASSERT_TRUE(ombrixtest::WaitUntilIdle(m_manager));

    auto events = ombrixtest::TakeEvents(m_manager);
    auto texts = ombrixtest::EventTexts(events);
    EXPECT_TRUE(InOrder(texts, {
        "sync: refused unsafe file name: ../escape.vd7",
        "map download failed: ../escape.vd7",
        "sync: refused unsafe file name: -o.vd7",
        "map download failed: -o.vd7",
        "map download failed: ..",
        "map download failed: cut.vd7",
        "map download incomplete: 0/4 maps downloaded",
    })) << ::testing::PrintToString(texts);
    EXPECT_FALSE(events.back().rescan);
    // Only the harmless name reached the server.
    EXPECT_EQ(m_server->Requests(), (std::vector<std::string> { "/mirror/cut.vd7" }));
    EXPECT_TRUE(std::filesystem::is_empty(Maps()));
    EXPECT_FALSE(std::filesystem::exists(Home().Root() / "content" / "escape.vd7"));
}

TEST_F(MapDownloadTest, WgetServesWhenCurlIsMissingAndNeitherFailsEveryMap)
{
    m_server->Put("mirror/one.vdz", std::string(5000, 'z'));
    struct Case {
        std::vector<std::string> missingTools;
        int finalKind;
        std::string expectedLine;
        std::string expectedPart;
    };
    const Case cases[] = {
        { { "curl" }, 4, "map download complete: 1/1 maps; rescanning local content",
            "wget --read-timeout=60 --connect-timeout=30 --tries=2 --show-progress --progress=bar:force:noscroll -O " },
        { { "curl", "wget" }, 3, "sync: curl/wget not found and built-in downloader failed for one.vdz", "map download failed: one.vdz" },
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(Maps());
        auto path = ombrixtest::MakePathWithout(c.missingTools);
        {
            ombrixtest::ScopedEnv pathEnv("PATH", path.string());
            std::string message;
            ASSERT_EQ(m_manager.QueueMapDownload(m_settings, "one.vdz", message), 1);
            ASSERT_TRUE(ombrixtest::WaitUntilIdle(m_manager));
        }
        auto events = ombrixtest::TakeEvents(m_manager);
        auto texts = ombrixtest::EventTexts(events);
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.expectedLine), texts.end()) << ::testing::PrintToString(texts);
        EXPECT_TRUE(AnyContains(texts, c.expectedPart)) << ::testing::PrintToString(texts);
        EXPECT_EQ(events.back().kind, c.finalKind);
        EXPECT_EQ(std::filesystem::exists(Maps() / "one.vdz"), c.finalKind == 4);
        EXPECT_TRUE(ombrixtest::LeftoverTemporaries(Home().Root()).empty());
        std::filesystem::remove_all(path);
    }
}

} // namespace
