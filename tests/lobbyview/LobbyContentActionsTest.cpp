// Content actions of the lobby window: the package-cache clean-up and its box,
// the sync and map refusals and boxes.
#include "lobbyview/LobbyWindowFixture.h"

namespace fs = std::filesystem;
using namespace varnellobby;
using ombrixtest::LobbyWindowTest;

TEST_F(LobbyWindowTest, PackageCleanupReportsInItsBox)
{
    const fs::path base = HomeFolder() / ".varnel";
    ombrixtest::WriteFile(base / "pool" / "ab" / "file.gz", "x");
    ombrixtest::WriteFile(base / "maps" / "keep.vdz", "x");
    window->modalOpen = true;
    window->modalConfirm = true;
    window->modalCleanupPending = true;
    window->AcceptModal();
    EXPECT_TRUE(window->modalOpen);
    EXPECT_FALSE(window->modalConfirm);
    EXPECT_EQ(window->modalTitle, "Cleanup complete");
    EXPECT_EQ(window->modalText, (base / "rapid").string() + ": skipped, missing\n" + (base / "pool").string()
            + ": cleared\n" + (base / "cache").string() + ": skipped, missing\n");
    EXPECT_EQ(window->syncStatusText, "rapid/pool/cache cleanup removed 2 entries");
    EXPECT_TRUE(fs::is_empty(base / "pool"));
    EXPECT_TRUE(fs::exists(base / "maps" / "keep.vdz"));
    EXPECT_TRUE(window->scanInFlight);

    // The scan started above reads HOME on its worker: let it finish before
    // HOME is taken away, or the worker reads the environment as it changes.
    if (window->scanResult.valid())
        window->scanResult.wait();

    // Without HOME the folder would be relative to wherever the program runs.
    ombrixtest::ScopedEnv noHome("HOME", std::nullopt);
    window->CleanRapidCache();
    EXPECT_EQ(window->modalTitle, "Cleanup completed with errors");
    EXPECT_NE(window->modalText.find("not an absolute path"), std::string::npos) << window->modalText;
    EXPECT_TRUE(Logged("rapid/pool/cache cleanup removed 0 filesystem entries"));
}

TEST_F(LobbyWindowTest, SyncAndMapRefusalsAndBoxes)
{
    window->SyncSelectedBattle();
    EXPECT_TRUE(Logged("sync blocked: no current or selected battle"));

    // Everything local: nothing to fetch.
    BattleInfo& battle = AddBattle();
    (void)battle;
    InstallEngine();
    ombrixtest::WriteArchiveFile(Root() / "content" / "maps" / "Red Canyon 1.0.vdz", ombrixtest::ArchiveKind::Zip, 4096);
    window->content.maps.push_back({ "Red Canyon 1.0", "Red Canyon 1.0.vdz", "", Root() / "content" / "maps" / "Red Canyon 1.0.vdz" });
    window->content.games.push_back({ "Quandor 1.2", "Quandor 1.2.vdz", "Quandor 1.2", "", Root() / "g.vdz", {} });
    window->SyncSelectedBattle();
    EXPECT_TRUE(Logged("sync complete: required content already appears local"));
    EXPECT_EQ(window->mapProgress, -1);

    window->DownloadSelectedMaps();
    EXPECT_TRUE(Logged("map download blocked: select a map in Downloads first"));

    window->SelectEngineRow(3);
    EXPECT_TRUE(Logged("engine selection blocked: invalid engine row"));
    window->SelectEngineRow(0);
    EXPECT_EQ(window->settings.engine_executable, window->content.engines[0].executable.string());

    window->ShowMapNotFound("");
    EXPECT_EQ(window->modalTitle, "Sync failed");
    EXPECT_EQ(window->modalText, "Map not found on server, cannot download.\n\nRefresh the map index or check whether "
                                 "the server uses a different map version/name.");
    window->ShowMapNotFound("Red Canyon");
    EXPECT_NE(window->modalText.find("\n\nMap: Red Canyon\n\n"), std::string::npos);
}
