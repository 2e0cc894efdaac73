// The pakfetch stand-in driven through the process runner: what it records,
// and that the scan finds what it fetched into the content write folder.
#include "content/EngineInstallations.h"
#include "content/LocalContentScan.h"
#include "content/ProcessRunner.h"
#include "content/ToolCommands.h"
#include "content/ToolSearch.h"

#include "support/ContentStandins.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace varnellobby;
namespace fs = std::filesystem;

class PakfetchStandin : public ombrixtest::TempHomeTest {};

TEST_F(PakfetchStandin, FetchedContentIsFoundByTheScan)
{
    // Set in the parent process so that the loop over the calls below can prove it never reaches a
    // child.
    ombrixtest::ScopedEnv password("VARNEL_LOBBY_PASSWORD", "secret");
    const fs::path pakfetch = ombrixtest::InstallPakfetchStandin(Home().Root() / "tools");
    const fs::path write = ContentWriteDir(std::vector<fs::path> {});
    const std::vector<std::string> environment = PakfetchEnvironment("wendrick", "https://packages.quandor.invalid/versions.gz");

    std::vector<std::string> log;
    ASSERT_TRUE(RunSyncCommand(PakfetchEngineCommand(pakfetch.string(), write, "2025.06.19"), log, environment));
    ASSERT_TRUE(RunSyncCommand(PakfetchGameCommand(pakfetch.string(), write, "Quandor Test 1.0"), log, environment));
    ASSERT_TRUE(RunSyncCommand(PakfetchGameCommand(pakfetch.string(), write, "Stonefall 2"), log, environment));
    ASSERT_TRUE(RunSyncCommand(PakfetchMapCommand(pakfetch.string(), write, "Alpha Ridge v3.1"), log, environment));
    // All four runs append to one log that starts empty, so this fixed index moves if a line is
    // added ahead of the progress output.
    EXPECT_EQ(log[1], "sync: standin: 50%");

    const auto calls = ombrixtest::ReadStandinCalls(write / ".pakfetch-standin");
    // Stops the test before calls[3] is read; that index is the map fetch because the commands ran
    // one after another.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[3].args, PakfetchMapCommand(pakfetch.string(), write, "Alpha Ridge v3.1"));
    for (const auto& call : calls) {
        EXPECT_EQ(call.environment.at("PKF_RAPID_REPO_MASTER"), "https://packages.quandor.invalid/versions.gz");
        EXPECT_EQ(call.environment.count("VARNEL_LOBBY_PASSWORD"), 0u);
    }

    const LocalContentDatabase database = ScanContentRoots({ write });
    ASSERT_EQ(database.engines.size(), 1u);
    EXPECT_EQ(database.engines[0].versionLabel, "2025.06.19");
    ASSERT_EQ(database.games.size(), 2u);
    // Fetch order and alphabetical order agree for these two names, so a change to either order in
    // the test data may need new indices.
    EXPECT_EQ(database.games[0].name, "Quandor Test 1.0");
    EXPECT_EQ(database.games[1].name, "Stonefall 2");
    ASSERT_EQ(database.maps.size(), 1u);
    EXPECT_EQ(database.maps[0].stem, "Alpha Ridge v3.1");
}

TEST_F(PakfetchStandin, FailsWhenAsked)
{
    const fs::path pakfetch = ombrixtest::InstallPakfetchStandin(Home().Root() / "tools");
    const fs::path write = Home().Root() / "content";
    ombrixtest::ScopedEnv fail("PAKFETCH_STANDIN_EXIT", "7");
    std::vector<std::string> log;
    EXPECT_FALSE(RunSyncCommand(PakfetchMapCommand(pakfetch.string(), write, "Alpha"), log));
    EXPECT_EQ(log.back(), "sync command failed with exit 7");
    EXPECT_FALSE(fs::exists(write / "maps"));
    // The call is recorded although the run failed, which shows that the program did start and
    // that the missing maps folder is not due to a launch error.
    EXPECT_EQ(ombrixtest::ReadStandinCalls(write / ".pakfetch-standin").size(), 1u);
}

TEST_F(PakfetchStandin, StandinEnginesAreFoundAndRecordTheirStart)
{
    const fs::path root = Home().Root() / "content";
    const std::vector<fs::path> executables = ombrixtest::WriteStandinEngineTree(root);
    const LocalContentDatabase database = ScanContentRoots({ root });
    ASSERT_EQ(database.engines.size(), executables.size());
    for (size_t i = 0; i < executables.size(); ++i)
        EXPECT_EQ(database.engines[i].executable, executables[i]);

    // With an empty configured path, the first engine of the scan is chosen. The result is
    // compared in canonical form, as the temporary folder may be reached through a symbolic link.
    const std::string engine = ResolveEngineExecutable("", database.engines);
    EXPECT_EQ(engine, fs::weakly_canonical(executables[0]).string());
    const ProcessResult result = RunProcess({ engine, "script.txt" }, { "VARNEL_DATADIR=/data" });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "standin engine started script.txt\n");
    const auto calls = ombrixtest::ReadStandinCalls(executables[0].parent_path() / "standin-calls");
    // A single record also shows that scanning and resolving did not start this engine themselves.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string> { engine, "script.txt" }));
    EXPECT_EQ(calls[0].environment.at("VARNEL_DATADIR"), "/data");
}
