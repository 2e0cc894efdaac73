// The commands shown for missing content and the summary of a failed sync.
#include "content/BattleSync.h"

#include "content/ProcessRunner.h"
#include "lobby/LobbyRecords.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

using namespace varnellobby;

TEST(BattleSyncText, MissingContentCommandsQuoteNamesForTheShell)
{
    BattleInfo battle;
    battle.engineVersion = "105.0";
    battle.map = "Alpha $(touch x) Ridge";
    battle.game = "Rock's Fall";
    // Single quotes keep the shell from expanding $(...). A quote inside a name closes the string,
    // adds an escaped quote and opens it again, so Rock's becomes 'Rock'\''s'.
    EXPECT_EQ(DescribeMissingContentCommands(battle), (std::vector<std::string> {
        "engine: pakfetch --download-engine '105.0'",
        "map: pakfetch --download-map 'Alpha $(touch x) Ridge' or mirror 'Alpha $(touch x) Ridge.vd7/.vdz'",
        "game/mod: pakfetch --download-game 'Rock'\\''s Fall'",
    }));

    // gameLocal is still false, but the game name is emptied, and a part without a name gets no
    // command.
    battle.engineLocal = battle.mapLocal = true;
    battle.game.clear();
    EXPECT_EQ(DescribeMissingContentCommands(battle), (std::vector<std::string> { "All required content appears local." }));
}

TEST(BattleSyncText, PastedMissingContentLinesRunNothingFromTheNames)
{
    const auto folder = ombrixtest::MakeTempDir("ombrix-pasted-line");
    const std::string marker = (folder / "ran").string();
    // A downloader that takes any arguments, so the whole pasted command runs.
    ombrixtest::WriteFile(folder / "pakfetch", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(folder / "pakfetch", std::filesystem::perms::owner_all);
    // Each name tries another way out of the quoting: command substitution, backticks, a closing
    // quote and a line break. The marker file exists only if one of them ran.
    const std::string hostile[] = {
        "$(touch " + marker + ")",
        "`touch " + marker + "`",
        "x'; touch " + marker + "; '",
        "x\n touch " + marker,
    };
    for (const std::string& name : hostile) {
        SCOPED_TRACE(name);
        BattleInfo battle;
        battle.engineVersion = battle.map = battle.game = name;
        for (const std::string& line : DescribeMissingContentCommands(battle)) {
            // What a user would paste: the line, or only the command after the label.
            for (const std::string& pasted : { line, line.substr(line.find(": ") + 2) }) {
                RunProcess({ "/bin/sh", "-c", pasted }, { "PATH=" + folder.string() + ":/usr/bin:/bin" });
                EXPECT_FALSE(std::filesystem::exists(marker)) << pasted;
            }
        }
    }
    std::filesystem::remove_all(folder);
}

TEST(BattleSyncText, FailureSummaryQuotesAtMostSixLines)
{
    std::vector<std::string> log { "sync: using pakfetch at /x/pakfetch" };
    // Odd numbers give failed commands and even ones missing tools, so there are eight lines worth
    // quoting, and the summary stops after the sixth. The opening "sync: using" line is passed
    // over.
    for (int i = 1; i <= 8; ++i)
        log.push_back(i % 2 ? "sync command failed with exit " + std::to_string(i) : "tool " + std::to_string(i) + " not found");
    log.push_back("sync: 7z is unavailable");
    EXPECT_EQ(SyncFailureSummary(log),
        "sync failed\nsync command failed with exit 1\ntool 2 not found\nsync command failed with exit 3\n"
        "tool 4 not found\nsync command failed with exit 5\ntool 6 not found");
    // The search for "failed" is case-sensitive, so "Failed in capitals" is not picked up, and
    // with nothing to quote the summary falls back to its general sentence.
    EXPECT_EQ(SyncFailureSummary({ "sync: nothing to see", "Failed in capitals" }),
        "sync failed\nUnable to find a working download source for the missing content.");
}

} // namespace
