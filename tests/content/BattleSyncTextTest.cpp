// The commands shown for missing content and the summary of a failed sync.
#include "content/BattleSync.h"

#include "lobby/LobbyRecords.h"

#include <gtest/gtest.h>

namespace {

using namespace varnellobby;

TEST(BattleSyncText, MissingContentCommandsQuoteNamesForTheShell)
{
    BattleInfo battle;
    battle.engineVersion = "105.0";
    battle.map = "Alpha $(touch x) Ridge";
    battle.game = "Rock's Fall";
    EXPECT_EQ(DescribeMissingContentCommands(battle), (std::vector<std::string> {
        "engine: pakfetch --download-engine '105.0'",
        "map: pakfetch --download-map 'Alpha $(touch x) Ridge' or mirror Alpha $(touch x) Ridge.vd7/.vdz",
        "game/mod: pakfetch --download-game 'Rock'\\''s Fall'",
    }));

    battle.engineLocal = battle.mapLocal = true;
    battle.game.clear();
    EXPECT_EQ(DescribeMissingContentCommands(battle), (std::vector<std::string> { "All required content appears local." }));
}

TEST(BattleSyncText, FailureSummaryQuotesAtMostSixLines)
{
    std::vector<std::string> log { "sync: using pakfetch at /x/pakfetch" };
    for (int i = 1; i <= 8; ++i)
        log.push_back(i % 2 ? "sync command failed with exit " + std::to_string(i) : "tool " + std::to_string(i) + " not found");
    log.push_back("sync: 7z is unavailable");
    EXPECT_EQ(SyncFailureSummary(log),
        "sync failed\nsync command failed with exit 1\ntool 2 not found\nsync command failed with exit 3\n"
        "tool 4 not found\nsync command failed with exit 5\ntool 6 not found");
    EXPECT_EQ(SyncFailureSummary({ "sync: nothing to see", "Failed in capitals" }),
        "sync failed\nUnable to find a working download source for the missing content.");
}

} // namespace
