// The built program end to end on its own X server against a scripted lobby
// of 500 battles: the battle list is scrolled with the mouse wheel (real X
// button 5 presses) until its last battle shows, that row is double-clicked,
// and the lobby joins the battle. Clicks aim at the click regions the view
// traced into the program log.
#include "support/ProgramProcess.h"
#include "support/ScriptedLobbyServer.h"
#include "support/TempHome.h"
#include "support/TracedRegions.h"
#include "support/WindowCapture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ombrixtest::ChildProcess;

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 900;
constexpr int kBattles = 500;
constexpr int kBattleRow = 25;
constexpr int kTabAction = 1;
constexpr int kBattlesTab = 3;
constexpr int kLeaveAction = 10;

using Region = ombrixtest::TracedRegion;
using ombrixtest::FindTracedRegion;
using ombrixtest::LatestTracedRegions;

class BattleListRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs the test X server (the test command runs ctest under xvfb-run)";
        m_root = ombrixtest::MakeTempDir("ombrix-battle-list");
        m_env = ombrixtest::ProgramRunEnvironment(m_root);
        m_env["OMBRIX_TRACE_REGIONS"] = "1";
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!m_root.empty())
            fs::remove_all(m_root, ignored);
    }

    fs::path Home() const { return m_root / "home"; }
    std::string LogText() const { return ombrixtest::ProgramLogText(Home() / ".local" / "share" / "Ombrix"); }

    // Waits until the newest traced frame holds the region; the region then.
    std::optional<Region> WaitForRegion(int action, int param, std::chrono::seconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline && !m_child.Wait(0ms)) {
            if (std::optional<Region> region = FindTracedRegion(LatestTracedRegions(LogText()), action, param))
                return region;
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }
    // The mouse to the middle of the region, then the button clicked `count`
    // times (4 and 5 are the wheel).
    void ClickAt(const Region& region, int button, int count)
    {
        const ombrixtest::WindowPixel at = ombrixtest::RegionCentrePixel(region, kWidth, kHeight);
        ombrixtest::RunAndCapture({ "xdotool", "mousemove", "--window", m_window, std::to_string(at.x),
                                      std::to_string(at.y), "click", "--repeat", std::to_string(count), "--delay", "90",
                                      std::to_string(button) },
            m_env);
    }

    fs::path m_root;
    std::map<std::string, std::string> m_env;
    ChildProcess m_child;
    std::string m_window;
};

TEST_F(BattleListRun, WheelToTheLastOfFiveHundredBattlesThenDoubleClickToJoinIt)
{
    const ombrixtest::PrivateXServer xserver;
    ASSERT_FALSE(xserver.Display().empty()) << "the test X server did not start";
    m_env["DISPLAY"] = xserver.Display();
    ombrixtest::ScriptedLobbyServer server;
    server.AddAccount("carol", "pw-carol");
    // Battles 1000 .. 1499 founded by host000 .. host499: sorted by host, the
    // last row is the last battle announced.
    ombrixtest::ScriptedWorld world;
    world.users.push_back({ "alice", 0 });
    for (int i = 0; i < kBattles; ++i) {
        ombrixtest::ScriptedWorld::Battle battle;
        battle.id = 1000 + i;
        char founder[16];
        std::snprintf(founder, sizeof founder, "host%03d", i);
        battle.founder = founder;
        battle.title = "Battle number " + std::to_string(i);
        battle.members = { { founder, (1u << 22), 0x00ff00 } };
        world.battles.push_back(battle);
    }
    server.SetWorld(world);

    ombrixtest::WriteFile(Home() / ".config" / "Ombrix" / "ombrix.ini",
        "[Ombrix]\nwindow_width=" + std::to_string(kWidth) + "\nwindow_height=" + std::to_string(kHeight)
            + "\nrate=20\n");
    // No map mirror: its refresh would fail here and open the sync-failure
    // box, which takes every click until it is closed.
    ombrixtest::WriteFile(Home() / ".config" / "tavrin" / "ombrix.json", R"({"map_mirror_url": ""})");
    m_env["VARNEL_LOBBY_HOST"] = server.Host();
    m_env["VARNEL_LOBBY_PORT"] = std::to_string(server.Port());
    m_env["VARNEL_LOBBY_USER"] = "carol";
    m_env["VARNEL_LOBBY_PASSWORD"] = "pw-carol";
    const std::string assets = (ombrixtest::SourceDir() / "assets").string();
    ASSERT_TRUE(m_child.Start(ombrixtest::ProgramPath().string(), { "--assets-dir", assets }, m_env, m_root.string(),
        (m_root / "output.txt").string()));
    const std::optional<std::string> window = ombrixtest::WaitForChildWindow(m_child, "Ombrix", m_env, 120s);
    ASSERT_TRUE(window) << ombrixtest::ReadFile(m_root / "output.txt");
    m_window = *window;
    ASSERT_TRUE(ombrixtest::WaitForProgramLog(m_child, Home() / ".local" / "share" / "Ombrix", "< LOGININFOEND", 120s))
        << LogText();

    // The Battles tab: its first rows show, the last battle's does not.
    std::optional<Region> firstRow;
    for (int attempt = 0; attempt < 5 && !firstRow; ++attempt) {
        const std::optional<Region> tab = WaitForRegion(kTabAction, kBattlesTab, 60s);
        ASSERT_TRUE(tab) << LogText();
        ClickAt(*tab, 1, 1);
        firstRow = WaitForRegion(kBattleRow, 0, 10s);
    }
    ASSERT_TRUE(firstRow) << LogText();
    ASSERT_FALSE(FindTracedRegion(LatestTracedRegions(LogText()), kBattleRow, kBattles - 1));

    // Wheel down over the list until the last battle's row is painted; each
    // step moves the list three rows, so about 160 steps.
    std::optional<Region> lastRow;
    for (int burst = 0; burst < 40 && !lastRow; ++burst) {
        ClickAt(*firstRow, 5, 15);
        lastRow = WaitForRegion(kBattleRow, kBattles - 1, 2s);
    }
    ASSERT_TRUE(lastRow) << "the wheel did not bring the last battle into view";
    // It is the bottom row of the list.
    for (const Region& region : LatestTracedRegions(LogText())) {
        if (region.action == kBattleRow) {
            EXPECT_LE(lastRow->bottom, region.bottom + 1e-6);
        }
    }

    // A double click on it joins that battle, and the Room tab opens on it.
    std::optional<std::string> join;
    for (int attempt = 0; attempt < 4 && !join; ++attempt) {
        ClickAt(*lastRow, 1, 2);
        join = server.WaitForLine("JOINBATTLE " + std::to_string(1000 + kBattles - 1) + " ", 10s);
    }
    ASSERT_TRUE(join) << LogText();
    EXPECT_TRUE(WaitForRegion(kLeaveAction, 0, 60s)) << "the Room tab did not open";
    EXPECT_TRUE(ombrixtest::WaitForProgramLog(m_child, Home() / ".local" / "share" / "Ombrix",
        "< JOINBATTLE " + std::to_string(1000 + kBattles - 1), 60s))
        << LogText();

    ASSERT_TRUE(m_child.Signal(SIGTERM));
    const std::optional<int> status = m_child.Wait(120s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

} // namespace
