// The built program end to end on its own X server, against the scripted
// lobby server and a loopback map mirror, driven with real mouse clicks and
// key presses (xdotool) at the click regions the view traced into the program
// log: on the Battles tab the rows are sorted and filtered and a battle is
// selected; on the Downloads tab the map index is refreshed, searched and a
// map downloaded; the Sync tab offers the selected battle's engine and its
// rescan counts the map as local.
#include "support/ContentStandins.h"
#include "support/LocalHttpServer.h"
#include "support/ProgramProcess.h"
#include "support/ScriptedLobbyServer.h"
#include "support/TempHome.h"
#include "support/WindowCapture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ombrixtest::ChildProcess;

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 900;

struct Region {
    int action { 0 };
    int param { 0 };
    double x0 { 0.0 };
    double top { 0.0 };
    double x1 { 0.0 };
    double bottom { 0.0 };
};

// The regions of one "view regions:" line.
std::vector<Region> ParseRegions(const std::string& line)
{
    std::vector<Region> regions;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::string word;
    while (words >> word) {
        Region region;
        char colon1 = 0, colon2 = 0, comma1 = 0, comma2 = 0, comma3 = 0;
        std::istringstream parts(word);
        if (parts >> region.action >> colon1 >> region.param >> colon2 >> region.x0 >> comma1 >> region.top >> comma2
            >> region.x1 >> comma3 >> region.bottom)
            regions.push_back(region);
    }
    return regions;
}

std::vector<Region> Of(const std::vector<Region>& regions, int action)
{
    std::vector<Region> found;
    for (const Region& region : regions)
        if (region.action == action)
            found.push_back(region);
    return found;
}

std::vector<int> Params(const std::vector<Region>& regions)
{
    std::vector<int> params;
    for (const Region& region : regions)
        params.push_back(region.param);
    return params;
}

class ListTabsRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_FAIL() << "needs an X server: run the tests with the README's command (ctest under xvfb-run)";
        m_root = ombrixtest::MakeTempDir("ombrix-list-tabs");
        fs::create_directories(Home());
        m_env = ombrixtest::BaseChildEnvironment();
        m_env["HOME"] = Home().string();
        m_env["XDG_CONFIG_HOME"] = (Home() / ".config").string();
        m_env["XDG_DATA_HOME"] = (Home() / ".local" / "share").string();
        m_env["OMBRIX_TRACE_REGIONS"] = "1";
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!m_root.empty())
            fs::remove_all(m_root, ignored);
    }

    fs::path Home() const { return m_root / "home"; }
    std::string Output() const { return ombrixtest::ReadFile(m_root / "output.txt"); }
    std::string LogText() const { return ombrixtest::ProgramLogText(Home() / ".local" / "share" / "Ombrix"); }

    size_t CountInLog(const std::string& text) const
    {
        const std::string log = LogText();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }
    bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done())
                return true;
            if (m_child.Wait(0ms))
                return false;
            std::this_thread::sleep_for(100ms);
        }
        return done();
    }
    bool WaitForLog(const std::string& text, size_t count = 1, std::chrono::seconds timeout = 60s)
    {
        return WaitUntil([&] { return CountInLog(text) >= count; }, timeout);
    }
    // The regions of the newest traced frame.
    std::vector<Region> Regions() const
    {
        const std::string log = LogText();
        const size_t at = log.rfind("view regions:");
        if (at == std::string::npos)
            return {};
        // A long trace goes on in "view regions, more:" lines; other lines
        // may stand between them.
        std::vector<Region> regions;
        for (size_t start = at; start < log.size();) {
            const size_t end = std::min(log.find('\n', start), log.size());
            const std::string line = log.substr(start, end - start);
            const size_t more = line.find("view regions, more:");
            if (start == at || more != std::string::npos) {
                const std::vector<Region> part = ParseRegions(line.substr(start == at ? 0 : more));
                regions.insert(regions.end(), part.begin(), part.end());
            }
            start = end + 1;
        }
        return regions;
    }
    // Waits until the traced regions pass the check; the regions then.
    std::vector<Region> WaitForRegions(const std::function<bool(const std::vector<Region>&)>& check,
        std::chrono::seconds timeout = 60s)
    {
        std::vector<Region> regions;
        WaitUntil(
            [&] {
                regions = Regions();
                return check(regions);
            },
            timeout);
        return regions;
    }
    std::optional<Region> WaitForRegion(int action, int param, std::chrono::seconds timeout = 60s)
    {
        const std::vector<Region> regions = WaitForRegions(
            [&](const std::vector<Region>& found) {
                for (const Region& region : found)
                    if (region.action == action && region.param == param)
                        return true;
                return false;
            },
            timeout);
        for (const Region& region : regions)
            if (region.action == action && region.param == param)
                return region;
        return std::nullopt;
    }
    // A real left click in the middle of the region.
    void Click(const Region& region)
    {
        const double x = (region.x0 + region.x1) / 2.0;
        const double y = (region.top + region.bottom) / 2.0;
        const long px = std::lround((x + 1.0) / 2.0 * kWidth);
        const long py = std::lround((1.0 - y) / 2.0 * kHeight);
        ombrixtest::RunAndCapture({ "xdotool", "mousemove", "--window", m_window, std::to_string(px),
                                      std::to_string(py), "click", "1" },
            m_env);
    }
    bool ClickRegion(int action, int param)
    {
        const std::optional<Region> region = WaitForRegion(action, param);
        if (!region)
            return false;
        Click(*region);
        return true;
    }
    void Type(const std::string& text)
    {
        ombrixtest::RunAndCapture({ "xdotool", "windowfocus", "--sync", m_window, "type", "--delay", "60", text },
            m_env);
    }

    fs::path m_root;
    std::map<std::string, std::string> m_env;
    ChildProcess m_child;
    std::string m_window;
};

TEST_F(ListTabsRun, SelectABattleThenFindDownloadAndCountAMap)
{
    // A display of its own: clicks, keys and pixels stay with this program.
    const ombrixtest::PrivateXServer xserver;
    ASSERT_FALSE(xserver.Display().empty()) << "the test X server did not start";
    m_env["DISPLAY"] = xserver.Display();
    ombrixtest::ScriptedLobbyServer server;
    server.AddAccount("carol", "pw-carol");
    // Battle 12 needs engine 106.0, which is not installed, and the map the
    // mirror offers.
    ombrixtest::ScriptedWorld world = ombrixtest::ScriptedWorld::Small();
    world.battles[0].engineVersion = "106.0";
    world.battles[0].map = "Crater Ridge v3";
    // A second battle, founded by dave on another map, so that sorting and
    // filtering show in the row order.
    world.users.push_back({ "dave", 0 });
    ombrixtest::ScriptedWorld::Battle second;
    second.id = 15;
    second.founder = "dave";
    second.map = "Amber Flats";
    second.title = "Second battle";
    second.members = { { "dave", (1u << 22), 0x0000ff } };
    world.battles.push_back(second);
    server.SetWorld(world);

    // The mirror lists one map at start-up; the second shows up before the
    // user refreshes the index.
    ombrixtest::LocalHttpServer mirror(m_root / "www");
    ASSERT_TRUE(mirror.Started());
    mirror.Put("maps/index.html", "<a href=\"Red_Canyon_1.0.vdz\">Red Canyon</a>\n");

    // Engine 105.0 is installed, no map.
    ombrixtest::WriteStandinEngine(Home() / ".varnel" / "engine" / "torvik_105.0" / "torvik");
    ombrixtest::WriteFile(Home() / ".config" / "Ombrix" / "ombrix.ini",
        "[Ombrix]\nwindow_width=" + std::to_string(kWidth) + "\nwindow_height=" + std::to_string(kHeight)
            + "\nrate=20\n");
    ombrixtest::WriteFile(Home() / ".config" / "tavrin" / "ombrix.json",
        "{ \"map_mirror_url\": \"" + mirror.BaseUrl() + "/maps\" }\n");
    m_env["VARNEL_LOBBY_HOST"] = server.Host();
    m_env["VARNEL_LOBBY_PORT"] = std::to_string(server.Port());
    m_env["VARNEL_LOBBY_USER"] = "carol";
    m_env["VARNEL_LOBBY_PASSWORD"] = "pw-carol";

    const std::string assets = (ombrixtest::SourceDir() / "assets").string();
    ASSERT_TRUE(m_child.Start(ombrixtest::ProgramPath().string(), { "--assets-dir", assets }, m_env, m_root.string(),
        (m_root / "output.txt").string()));
    const std::optional<std::string> window = ombrixtest::WaitForChildWindow(m_child, "Ombrix", m_env, 120s);
    ASSERT_TRUE(window) << Output();
    m_window = *window;
    ASSERT_TRUE(WaitForLog("< LOGININFOEND")) << LogText();
    ASSERT_TRUE(WaitForLog("map mirror refresh complete: 1 maps")) << LogText();
    ASSERT_TRUE(WaitForLog("local scan: engines=1 maps=0")) << LogText();

    // Battles: rows by founder (alice's battle 12 is row 0, dave's row 1).
    ASSERT_TRUE(ClickRegion(1, 3));
    const auto battleRowsAre = [](std::vector<int> expected) {
        return [expected](const std::vector<Region>& regions) { return Params(Of(regions, 25)) == expected; };
    };
    ASSERT_EQ(Params(Of(WaitForRegions(battleRowsAre({ 0, 1 })), 25)), (std::vector<int> { 0, 1 }));
    // Sort: by players (alice's two first), then by map (Amber Flats first).
    ASSERT_TRUE(ClickRegion(56, 0));
    ASSERT_TRUE(ClickRegion(56, 0));
    ASSERT_EQ(Params(Of(WaitForRegions(battleRowsAre({ 1, 0 })), 25)), (std::vector<int> { 1, 0 }));
    // Synced only: neither battle has its content here, so no row is left;
    // switched off again both come back.
    ASSERT_TRUE(ClickRegion(54, 0));
    ASSERT_TRUE(Params(Of(WaitForRegions(battleRowsAre({})), 25)).empty());
    ASSERT_TRUE(ClickRegion(54, 0));
    ASSERT_EQ(Params(Of(WaitForRegions(battleRowsAre({ 1, 0 })), 25)), (std::vector<int> { 1, 0 }));
    // Select alice's battle 12 by its row.
    ASSERT_TRUE(ClickRegion(25, 0));

    // Downloads: the refreshed index lists the new map; the search finds it.
    mirror.Put("maps/index.html",
        "<a href=\"Red_Canyon_1.0.vdz\">Red Canyon</a>\n<a href=\"Crater_Ridge_v3.vd7\">Crater Ridge</a>\n"
        "<a href=\"Dune_Sea.vd7\">Dune Sea</a>\n");
    ombrixtest::WriteArchiveFile(m_root / "www" / "maps" / "Crater_Ridge_v3.vd7", ombrixtest::ArchiveKind::SevenZip, 8192);
    ASSERT_TRUE(ClickRegion(1, 6));
    ASSERT_TRUE(ClickRegion(43, 0));
    ASSERT_TRUE(WaitForLog("map mirror refresh complete: 3 maps")) << LogText();
    ASSERT_EQ(Of(WaitForRegions([](const std::vector<Region>& regions) { return Of(regions, 49).size() == 3; }), 49).size(), 3u);
    ASSERT_TRUE(ClickRegion(28, 10));
    Type("crater");
    // The index is sorted: Crater Ridge is row 0.
    const auto mapRowsAre = [](std::vector<int> expected) {
        return [expected](const std::vector<Region>& regions) { return Params(Of(regions, 49)) == expected; };
    };
    ASSERT_EQ(Params(Of(WaitForRegions(mapRowsAre({ 0 })), 49)), (std::vector<int> { 0 })) << LogText();

    // Select the row, then press Download. When both clicks reach the same
    // frame the row click is not seen and the download is refused for want of
    // a selection; the user then tries again.
    for (size_t attempt = 0; attempt < 5 && CountInLog("map download started 1/1") == 0; ++attempt) {
        const size_t refusals = CountInLog("select a map in Downloads first");
        ASSERT_TRUE(ClickRegion(49, 0));
        ASSERT_TRUE(ClickRegion(45, 0));
        WaitUntil(
            [&] {
                return CountInLog("map download started 1/1") > 0
                    || CountInLog("select a map in Downloads first") > refusals;
            },
            30s);
    }
    ASSERT_TRUE(WaitForLog("map download complete: 1/1 maps; rescanning local content")) << LogText();
    EXPECT_TRUE(fs::exists(Home() / ".config" / "varnel" / "maps" / "Crater_Ridge_v3.vd7"));
    ASSERT_TRUE(WaitForLog("local scan: engines=1 maps=1")) << LogText();
    // The missing-only filter now hides it.
    ASSERT_TRUE(ClickRegion(48, 0));
    const std::vector<Region> filtered = WaitForRegions(
        [](const std::vector<Region>& regions) { return Of(regions, 49).empty() && !Of(regions, 48).empty(); });
    EXPECT_TRUE(Of(filtered, 49).empty());

    // Sync: the selected battle still lacks its engine; a rescan counts the map.
    ASSERT_TRUE(ClickRegion(1, 5));
    const std::optional<Region> engine = WaitForRegion(47, 1);
    EXPECT_TRUE(engine) << "no engine download for the selected battle";
    const size_t scans = CountInLog("local scan: engines=1 maps=1 games=0");
    ASSERT_TRUE(ClickRegion(8, 0));
    ASSERT_TRUE(WaitForLog("local scan: engines=1 maps=1 games=0", scans + 1)) << LogText();

    ASSERT_TRUE(m_child.Signal(SIGTERM));
    const std::optional<int> status = m_child.Wait(120s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Output();
}

} // namespace
