// The view's side and rank icons through the drawing seam: the cached side
// picture and the lettered badge, the rank picture box with its tooltip
// request and its number fallback, the rank tooltip; the side names of the
// window read through the stand-in content library; a finished content scan
// empties the side picture cache. The map preview through the view: the
// window's local maps, the core's job system and the desktop's covering
// windows, drawn into the test framebuffer.
#include "lobbyview/VarnelLobbyView.h"

#include "CanvasFixture.h"
#include "LobbyWindowFixture.h"

#include "content/AssetlinkLibrary.h"
#include "core/JobSystem.h"
#include "core/Paths.h"
#include "core/RenderFixture.h"
#include "desktop/Tavrin.h"
#include "support/MapFixtures.h"
#include "lobby/LobbyText.h"
#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "support/GLTestContext.h"
#include "support/LogProbe.h"
#include "support/TempHome.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

using lobbyview::DrawnItem;
using lobbyview::FitHeight;
using lobbyview::TextCentreY;
using ombrixtest::SameColor;
namespace fs = std::filesystem;

namespace {

// A view without an owning window, drawing into a recording canvas, with a GL
// context so that pictures become textures, and an assets folder of its own.
class ViewIcons : public ombrixtest::CanvasTest {
protected:
    void SetUp() override
    {
        m_gl.emplace(32, 32);
        ASSERT_TRUE(m_gl->Ready()) << m_gl->Error();
        m_savedPaths = Paths::State();
        Paths::EnsureInitialized();
        Paths::State().assetsDir = m_home.Root() / "assets";
        m_view.emplace(nullptr);
    }
    void TearDown() override
    {
        m_view.reset();
        Paths::State() = m_savedPaths;
        m_gl.reset();
    }

    void InstallRankPicture(const std::string& name)
    {
        const fs::path folder = m_home.Root() / "assets" / "ombrix" / "ranks" / "24";
        fs::create_directories(folder);
        fs::copy_file(fs::path(OMBRIX_SOURCE_DIR) / "assets" / "ombrix" / "ranks" / "24" / name, folder / name);
    }

    ombrixtest::ScopedTempHome m_home;
    std::optional<ombrixtest::GLTestContext> m_gl;
    std::optional<VarnelLobbyView> m_view;

private:
    PathsState m_savedPaths;
};

TEST_F(ViewIcons, SidePictureIsDrawnFromTheCacheOnLaterFrames)
{
    const int logged = ombrixtest::CountLogLines("faction icon 'Verdant' source=generated");
    m_view->DrawFactionIcon("Verdant", -0.5, 0.5, -0.4, 0.4);
    ASSERT_EQ(ItemsOf(DrawnItem::Kind::Texture).size(), 1u);
    const DrawnItem first = ItemsOf(DrawnItem::Kind::Texture)[0];
    EXPECT_NE(first.texture, 0u);
    EXPECT_FLOAT_EQ(first.x0, -0.5f);
    EXPECT_FLOAT_EQ(first.y0, 0.5f);
    EXPECT_FLOAT_EQ(first.x1, -0.4f);
    EXPECT_FLOAT_EQ(first.y1, 0.4f);
    EXPECT_EQ(m_view->factionIcons.count(":verdant"), 1u);

    // The next frame finds the picture in the cache: same texture, no search.
    canvas.Clear();
    m_view->DrawFactionIcon("Verdant", -0.5, 0.5, -0.4, 0.4);
    ASSERT_EQ(ItemsOf(DrawnItem::Kind::Texture).size(), 1u);
    EXPECT_EQ(ItemsOf(DrawnItem::Kind::Texture)[0].texture, first.texture);
    EXPECT_EQ(ombrixtest::CountLogLines("faction icon 'Verdant' source=generated"), logged + 1);
    EXPECT_EQ(m_view->factionIcons.size(), 1u);

    m_view->ClearFactionIcons();
    EXPECT_TRUE(m_view->factionIcons.empty());
}

TEST_F(ViewIcons, SideWithoutATextureGetsALetteredBadgeInItsColour)
{
    struct Case {
        const char* side;
        const char* letter;
    };
    for (const Case& c : { Case { "ironclad", "I" }, Case { "zealots", "Z" }, Case { "", "?" } }) {
        SCOPED_TRACE(c.side);
        canvas.Clear();
        // A failed picture stays in the cache and is not searched again.
        m_view->factionIcons[":" + varnellobby::NormalizeName(c.side)] = varnellobby::ContentPicture {};
        m_view->DrawFactionIcon(c.side, 0.0, 0.2, 0.1, 0.1);
        EXPECT_TRUE(ItemsOf(DrawnItem::Kind::Texture).empty());
        const std::vector<DrawnItem> rects = ItemsOf(DrawnItem::Kind::Rect);
        ASSERT_EQ(rects.size(), 2u);
        EXPECT_TRUE(SameColor(rects[0].color, GLColor { 0.0f, 0.0f, 0.0f, 1.0f }));
        const std::array<float, 4> fill = varnellobby::SideBadgeColour(c.side);
        EXPECT_TRUE(SameColor(rects[1].color, GLColor { fill[0], fill[1], fill[2], fill[3] }));
        EXPECT_FLOAT_EQ(rects[1].x0, 0.002f);
        EXPECT_FLOAT_EQ(rects[1].y0, 0.198f);
        EXPECT_FLOAT_EQ(rects[1].x1, 0.098f);
        EXPECT_FLOAT_EQ(rects[1].y1, 0.102f);
        const std::vector<DrawnItem> letters = canvas.TextItems(c.letter);
        ASSERT_EQ(letters.size(), 1u);
        EXPECT_FLOAT_EQ(letters[0].x0, 0.034f);
        // The letter's glyphs are centred on the badge.
        EXPECT_NEAR(letters[0].y0, TextCentreY(0.2, 0.1, 11), 1e-6);
        EXPECT_EQ(ItemsOf(DrawnItem::Kind::Line).size(), 4u);
    }
}

TEST_F(ViewIcons, RankPictureSitsInItsBoxAndAsksForTheTooltipWhileHovered)
{
    InstallRankPicture("rank3.png");
    // 1600 x 900: the box is at most 48/1600 = 0.03 wide and 48/900 high.
    canvas.mouseX = 0.51;
    canvas.mouseY = 0.2;
    m_view->DrawRankIcon(3, 0.4, 0.3, 0.6, 0.1);
    const std::vector<DrawnItem> quads = ItemsOf(DrawnItem::Kind::Texture);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_NE(quads[0].texture, 0u);
    EXPECT_NEAR(quads[0].x0, 0.485, 1e-6);
    EXPECT_NEAR(quads[0].x1, 0.515, 1e-6);
    EXPECT_NEAR(quads[0].y0, 0.2 + 24.0 / 900.0, 1e-6);
    EXPECT_TRUE(m_view->rankTooltipVisible);
    EXPECT_EQ(m_view->rankTooltipRank, 3);
    EXPECT_NEAR(m_view->rankTooltipX, 0.515, 1e-9);
    EXPECT_NEAR(m_view->rankTooltipY, 0.2 + 24.0 / 900.0, 1e-9);

    // Just outside the box: no request.
    m_view->rankTooltipVisible = false;
    canvas.mouseX = 0.5151;
    m_view->DrawRankIcon(3, 0.4, 0.3, 0.6, 0.1);
    EXPECT_FALSE(m_view->rankTooltipVisible);
    EXPECT_EQ(m_view->rankIcons.size(), 1u);
}

TEST_F(ViewIcons, MissingRankPictureShowsTheNumberAndIsLoggedOncePerKey)
{
    const int before = ombrixtest::CountLogLines("rank icon load failed: rank=-1");
    struct Case {
        int32_t rank;
        const char* text;
        GLColor color;
    };
    for (const Case& c : { Case { 12, "13", LobbyLimeColor }, Case { -1, "?", LobbyGreenColor } }) {
        canvas.Clear();
        m_view->DrawRankIcon(c.rank, 0.0, 0.1, 0.1, 0.0);
        EXPECT_TRUE(ItemsOf(DrawnItem::Kind::Texture).empty());
        const std::vector<DrawnItem> texts = canvas.TextItems(c.text);
        ASSERT_EQ(texts.size(), 1u) << c.rank;
        EXPECT_TRUE(SameColor(texts[0].color, c.color));
        EXPECT_NEAR(texts[0].x0, 0.05 - 0.015 + 0.003, 1e-6);
        EXPECT_NEAR(texts[0].y0, TextCentreY(0.05 + 24.0 / 900.0, 0.05 - 24.0 / 900.0, 11), 1e-6);
    }
    EXPECT_EQ(m_view->rankIcons.count(-1), 1u);
    EXPECT_EQ(ombrixtest::CountLogLines("rank icon load failed: rank=-1"), before + 1);
}

TEST_F(ViewIcons, RankTooltipNamesTheRankAndOpensLeftNearTheRightEdge)
{
    // Cells are 0.6 x 20 = 12 pixels: 0.015 x units per character.
    struct Case {
        int32_t rank;
        double x;
        const char* text;
        double left;
    };
    const double legendaryWidth = 17 * 0.015 + 0.024;
    // The box is as tall as its line of text needs, at least 0.038; the text
    // is centred in it.
    const double bottom = 0.522 - FitHeight(0.038, 12);
    for (const Case& c : { Case { 7, 0.2, "Rank 8: Legendary", 0.212 },
             Case { 7, 0.9, "Rank 8: Legendary", 0.9 - legendaryWidth - 0.012 },
             Case { 12, 0.0, "Rank 13: Unknown", 0.012 } }) {
        SCOPED_TRACE(c.text);
        canvas.Clear();
        DrawRankTooltip(*m_view, c.rank, c.x, 0.5);
        const std::vector<DrawnItem> texts = canvas.TextItems(c.text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_TRUE(SameColor(texts[0].color, LobbyYellowColor));
        EXPECT_NEAR(texts[0].x0, c.left + 0.01, 1e-6);
        EXPECT_NEAR(texts[0].y0, TextCentreY(0.522, bottom, 12), 1e-6);
        const std::vector<DrawnItem> rects = ItemsOf(DrawnItem::Kind::Rect);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_NEAR(rects[0].x0, c.left, 1e-6);
        EXPECT_NEAR(rects[0].x1 - rects[0].x0, std::string(c.text).size() * 0.015 + 0.024, 1e-6);
        EXPECT_NEAR(rects[0].y1, bottom, 1e-6);
    }
}

// Side names and the side picture cache as the window uses them.
class WindowSides : public ombrixtest::LobbyWindowTest {
protected:
    void SetUp() override
    {
        LobbyWindowTest::SetUp();
        m_archives.emplace("ASSETLINK_STANDIN_ARCHIVES", (Root() / "archives").string());
        varnellobby::LocalGameEntry game;
        game.name = "Quandor 1.2";
        game.fileNameOrTag = "quandor.vdz";
        game.archivePath = Root() / "content" / "games" / "quandor.vdz";
        game.sideNames = { "FromScan" };
        window->sync.content.games.push_back(game);
        window->sync.content.roots.push_back(Root() / "content");
        ombrixtest::WriteFile(Root() / "archives" / "quandor.vdz" / "sides.txt", "Northmen\nAshen\n");
        AddBattle();
        EnterRoom();
    }
    void TearDown() override
    {
        m_archives.reset();
        LobbyWindowTest::TearDown();
    }

private:
    std::optional<ombrixtest::ScopedEnv> m_archives;
};

TEST_F(WindowSides, SideNamesComeFromTheGameArchivesWhenTheLibraryIsInstalled)
{
    // Without a library the names the scan read answer.
    EXPECT_EQ(window->FactionNames(), std::vector<std::string> { "FromScan" });

    fs::create_directories(Root() / "content" / "engine");
    fs::copy_file(fs::path(OMBRIX_ASSETLINK_STANDIN_DIR) / "full" / "libassetlink.so",
        Root() / "content" / "engine" / "libassetlink.so");
    // Cached for the game until a scan empties the cache.
    EXPECT_EQ(window->FactionNames(), std::vector<std::string> { "FromScan" });
    window->sync.factionCacheValid = false;
    EXPECT_EQ(window->FactionNames(), (std::vector<std::string> { "Northmen", "Ashen" }));
    EXPECT_EQ(window->LocalSideName(), "Northmen");
}

TEST_F(WindowSides, FinishedScanEmptiesTheSidePictureCacheAndRetriesAFailedMap)
{
    ombrixtest::GLTestContext gl(32, 32);
    ASSERT_TRUE(gl.Ready()) << gl.Error();
    VarnelLobbyView view(window);
    window->view = &view;
    view.DrawFactionIcon("Northmen", 0.0, 0.1, 0.1, 0.0);
    EXPECT_EQ(view.factionIcons.count(varnellobby::NormalizeName("Quandor 1.2") + ":northmen"), 1u);
    view.mapPreview.failedMapKey = "Red Canyon 1.0||waterlevel=";

    window->QueueLocalContentScan();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (window->sync.scanInFlight && std::chrono::steady_clock::now() < deadline) {
        window->PumpFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(window->sync.scanInFlight) << "the scan did not finish";
    EXPECT_TRUE(view.factionIcons.empty());
    EXPECT_TRUE(view.mapPreview.failedMapKey.empty());
    window->view = nullptr;
}

// The program's pieces the preview uses: a core with a platform layer of the
// framebuffer's size, a running job system and a desktop shell whose draw
// order holds the lobby window (id 1) behind an opaque window.
class ViewMapPreview : public ombrixtest::RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        Core& core = UseCore();
        m_jobs.Start();
        core.jobs = &m_jobs;
        core.assembly.destroyShell = [](Tavrin* shell) { delete shell; };
        core.shell = new Tavrin;
        core.shell->InsertWindow(std::make_unique<GLWindow>(kLobbyWindowId));
        auto cover = std::make_unique<GLWindow>(5);
        cover->opaque = true;
        m_cover = static_cast<GLWindow*>(core.shell->InsertWindow(std::move(cover)));
        MoveCoverAway();

        m_window.emplace();
        m_view.emplace(&m_window->window);
        varnellobby::MapArchiveOptions options;
        options.cacheRoot = Home().Root() / "cache";
        m_view->mapPreview.SetArchiveOptions(options);
    }
    void TearDown() override
    {
        m_jobs.Shutdown();
        m_jobs.RunMainThreadCallbacks(0);
        m_view.reset();
        m_window.reset();
        if (m_core) {
            delete m_core->shell;
            m_core->shell = nullptr;
            m_core->jobs = nullptr;
        }
        RenderTest::TearDown();
    }

    void MoveCoverAway() { SetCover(0.9, 1.0, 1.0, 0.9); }
    void SetCover(double x1, double y1, double x2, double y2)
    {
        m_cover->x1 = x1;
        m_cover->y1 = y1;
        m_cover->x2 = x2;
        m_cover->y2 = y2;
    }

    // A 32 x 32 map with a red minimap, unpacked into a folder of its own.
    varnellobby::LocalMapEntry WriteMap(const std::string& name)
    {
        const fs::path root = Home().Root() / "maps" / name;
        ombrixtest::WriteBytes(
            root / "maps" / (name + ".vmf"), ombrixtest::BuildMapFile(ombrixtest::SlopeMapLayout(32, 0xF800)));
        return varnellobby::LocalMapEntry { name, name, "", root };
    }

    // Frames as the Room tab runs them (the main-thread queue, then the
    // painter's EnsureMapViewer) until the preview and its texture are in.
    bool LoadPreview(const varnellobby::BattleInfo& battle)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            m_jobs.RunMainThreadCallbacks(0);
            if (m_view->EnsureMapViewer(battle) && m_view->mapPreview.state.textureComplete)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    JobSystem m_jobs;
    GLWindow* m_cover { nullptr };
    std::optional<ombrixtest::LobbyWindowHarness> m_window;
    std::optional<VarnelLobbyView> m_view;
};

TEST_F(ViewMapPreview, WindowsMapIsDrawnIntoTheRectangleUnlessAWindowCoversMostOfIt)
{
    varnellobby::BattleInfo battle;
    battle.map = "Hills";
    EXPECT_FALSE(m_view->EnsureMapViewer(battle));
    EXPECT_EQ(m_view->mapPreview.mapStatus, "map viewer unavailable: local map not found");

    m_window->window.sync.content.maps = { WriteMap("Hills") };
    EXPECT_FALSE(m_view->EnsureMapViewer(battle));
    EXPECT_EQ(m_view->mapPreview.mapStatus, "map viewer loading...");
    ASSERT_TRUE(LoadPreview(battle)) << m_view->mapPreview.mapStatus;

    m_gl->Clear(0.0f, 0.0f, 0.0f, 1.0f);
    m_view->DrawMapViewer(battle, -0.5, 0.5, 0.5, -0.5);
    ASSERT_TRUE(m_view->mapPreview.LastDrawn());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // The terrain in the middle is lit red; outside the rectangle nothing was drawn.
    const std::array<uint8_t, 4> centre = PixelAtNdc(0.0f, 0.0f);
    EXPECT_GT(centre[0], 60);
    EXPECT_LT(centre[1], centre[0] / 3 + 1);
    EXPECT_TRUE(ombrixtest::ColorNear(PixelAtNdc(-0.8f, 0.8f), 0, 0, 0));
    EXPECT_TRUE(ombrixtest::ColorNear(PixelAtNdc(0.8f, -0.8f), 0, 0, 0));

    // An opaque window over 80% of the rectangle hides the preview, unless
    // the user works with it.
    SetCover(-1.0, 1.0, 0.3, -1.0);
    const MapViewerFrame frame = m_view->MapFrame();
    EXPECT_EQ(frame.windowWidth, Width());
    EXPECT_TRUE(frame.cullingOn);
    ASSERT_EQ(frame.covers.size(), 1u);
    EXPECT_FALSE(frame.interacting);
    m_view->DrawMapViewer(battle, -0.5, 0.5, 0.5, -0.5);
    EXPECT_FALSE(m_view->mapPreview.LastDrawn());
    m_view->focused = true;
    m_view->DrawMapViewer(battle, -0.5, 0.5, 0.5, -0.5);
    EXPECT_TRUE(m_view->mapPreview.LastDrawn());
    m_view->focused = false;
    m_core->shell->occlusionCulling = false;
    m_view->DrawMapViewer(battle, -0.5, 0.5, 0.5, -0.5);
    EXPECT_TRUE(m_view->mapPreview.LastDrawn());

    // Without the core's platform layer there is no 3D pass.
    CoreSDL* sdl = m_core->sdl;
    m_core->sdl = nullptr;
    m_gl->Clear(0.0f, 0.0f, 0.0f, 1.0f);
    m_view->DrawMapViewer(battle, -0.5, 0.5, 0.5, -0.5);
    EXPECT_TRUE(ombrixtest::ColorNear(PixelAtNdc(0.0f, 0.0f), 0, 0, 0));
    m_core->sdl = sdl;

    // Without a running job system a new map is not prepared.
    m_jobs.Shutdown();
    battle.map = "Hills";
    battle.mapHash = "2";
    EXPECT_FALSE(m_view->EnsureMapViewer(battle));
    EXPECT_EQ(m_view->mapPreview.mapStatus, "map viewer unavailable: background job system is not running");
}

} // namespace
