// The lobby's content scan on its own thread: requests during a scan collapse
// into one follow-up, the pump takes the result over and re-evaluates the
// battles, and Deinit waits for a scan in flight.
#include "support/ContentStandins.h"
#include "support/LobbyWindowHarness.h"

#include <gtest/gtest.h>

using ombrixtest::LobbyWindowHarness;

TEST(LobbyContentScan, RequestsDuringAScanCollapseIntoOneFollowUpAndTheBattlesAreReevaluated)
{
    LobbyWindowHarness h;
    VarnelLobbyWindow& w = h.window;
    const std::filesystem::path root = h.home.Root() / "content";
    ombrixtest::WriteStandinEngineTree(root);
    w.settings.content_paths = { root };
    varnellobby::BattleInfo battle;
    battle.id = 4;
    battle.engineVersion = "2025.06.19";
    w.lobby.battles.push_back(battle);
    w.sync.factionCacheValid = true;
    w.sync.factionCacheGame = "stale";

    for (int request = 0; request < 4; ++request)
        w.QueueLocalContentScan();
    EXPECT_EQ(h.CountLogged("local scan queued"), 1);
    EXPECT_EQ(h.CountLogged("local scan already queued"), 3);

    ASSERT_TRUE(h.PumpUntil([&] { return h.CountLogged("local scan follow-up queued") == 1; }));
    EXPECT_EQ(w.sync.content.engines.size(), 2u);
    EXPECT_TRUE(h.Logged("local scan: engines=2 maps=0 games=0"));
    EXPECT_FALSE(w.sync.factionCacheValid);
    EXPECT_TRUE(w.sync.factionCacheGame.empty());
    EXPECT_TRUE(w.lobby.battles[0].engineLocal);
    EXPECT_EQ(h.CountLogged("local scan queued"), 2);

    ASSERT_TRUE(h.PumpUntil([&] { return h.CountLogged("local scan: engines=2 maps=0 games=0") == 2; }));
    {
        std::lock_guard lock(w.sync.scanMutex);
        EXPECT_FALSE(w.sync.scanInFlight);
    }
    // No third scan.
    for (int frame = 0; frame < 10; ++frame)
        w.PumpFrame();
    EXPECT_EQ(h.CountLogged("local scan queued"), 2);

    // Closing waits for a scan in flight and drops it.
    w.QueueLocalContentScan();
    w.Deinit();
    std::lock_guard lock(w.sync.scanMutex);
    EXPECT_FALSE(w.sync.scanInFlight);
    EXPECT_FALSE(w.sync.scanResult.valid());
}
