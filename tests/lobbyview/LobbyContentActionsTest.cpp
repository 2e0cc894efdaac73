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
    window->modal.modalOpen = true;
    window->modal.modalConfirm = true;
    window->modal.modalCleanupPending = true;
    window->AcceptModal();
    EXPECT_TRUE(window->modal.modalOpen);
    EXPECT_FALSE(window->modal.modalConfirm);
    EXPECT_EQ(window->modal.modalTitle, "Cleanup complete");
    EXPECT_EQ(window->modal.modalText, (base / "rapid").string() + ": skipped, missing\n" + (base / "pool").string()
            + ": cleared\n" + (base / "cache").string() + ": skipped, missing\n");
    EXPECT_EQ(window->sync.syncStatusText, "rapid/pool/cache cleanup removed 2 entries");
    EXPECT_TRUE(fs::is_empty(base / "pool"));
    EXPECT_TRUE(fs::exists(base / "maps" / "keep.vdz"));
    EXPECT_TRUE(window->sync.scanInFlight);

    // The scan started above reads HOME on its worker: let it finish before
    // HOME is taken away, or the worker reads the environment as it changes.
    if (window->sync.scanResult.valid())
        window->sync.scanResult.wait();

    // Without HOME the folder would be relative to wherever the program runs.
    ombrixtest::ScopedEnv noHome("HOME", std::nullopt);
    window->CleanRapidCache();
    EXPECT_EQ(window->modal.modalTitle, "Cleanup completed with errors");
    EXPECT_NE(window->modal.modalText.find("not an absolute path"), std::string::npos) << window->modal.modalText;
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
    window->sync.content.maps.push_back({ "Red Canyon 1.0", "Red Canyon 1.0.vdz", "", Root() / "content" / "maps" / "Red Canyon 1.0.vdz" });
    window->sync.content.games.push_back({ "Quandor 1.2", "Quandor 1.2.vdz", "Quandor 1.2", "", Root() / "g.vdz", {} });
    window->SyncSelectedBattle();
    EXPECT_TRUE(Logged("sync complete: required content already appears local"));
    EXPECT_EQ(window->sync.mapProgress, -1);

    window->DownloadSelectedMaps();
    EXPECT_TRUE(Logged("map download blocked: select a map in Downloads first"));

    window->SelectEngineRow(3);
    EXPECT_TRUE(Logged("engine selection blocked: invalid engine row"));
    window->SelectEngineRow(0);
    EXPECT_EQ(window->settings.engine_executable, window->sync.content.engines[0].executable.string());

    window->ShowMapNotFound("");
    EXPECT_EQ(window->modal.modalTitle, "Sync failed");
    EXPECT_EQ(window->modal.modalText, "Map not found on server, cannot download.\n\nRefresh the map index or check whether "
                                 "the server uses a different map version/name.");
    window->ShowMapNotFound("Red Canyon");
    EXPECT_NE(window->modal.modalText.find("\n\nMap: Red Canyon\n\n"), std::string::npos);
}
