// The map preview component end to end below the view: archive choice, the
// preparation job on a real job system, the upload and one drawn frame read
// back under Xvfb with the software renderer.
#include "lobbyview/MapPreview.h"

#include "core/JobSystem.h"
#include "core/Log.h"
#include "core/TextUtil.h"
#include "support/GLTestContext.h"
#include "support/MapFixtures.h"
#include "support/TempHome.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using varnellobby::BattleInfo;
using varnellobby::LocalMapEntry;
using varnellobby::StartRect;
namespace fs = std::filesystem;

class MapViewer : public ombrixtest::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        m_jobs.Start();
        varnellobby::MapArchiveOptions options;
        options.cacheRoot = Home().Root() / "cache";
        m_preview.SetArchiveOptions(options);
    }
    void TearDown() override
    {
        m_jobs.Shutdown();
        m_jobs.RunMainThreadCallbacks(0);
        TempHomeTest::TearDown();
    }

    // A 32 x 32 map with a red minimap, heights -20..80 rising along x and z,
    // and a water plane; unpacked into a folder named after it.
    LocalMapEntry WriteMap(const std::string& name, bool corrupt = false)
    {
        const fs::path root = Home().Root() / "maps" / name;
        ombrixtest::Bytes bytes = ombrixtest::BuildMapFile(ombrixtest::SlopeMapLayout(32, 0xF800));
        if (corrupt)
            ombrixtest::PutLE32(bytes, 16, 7);
        ombrixtest::WriteBytes(root / "maps" / (name + ".vmf"), bytes);
        ombrixtest::WriteFile(root / "mapinfo.lua", "hasWaterPlane = true\n");
        return LocalMapEntry { name, name, "", root };
    }

    BattleInfo Battle(const std::string& map)
    {
        BattleInfo battle;
        battle.map = map;
        return battle;
    }

    // Runs main-thread callbacks until no request is in flight.
    void WaitForResult()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_preview.mapPending && std::chrono::steady_clock::now() < deadline) {
            if (m_jobs.RunMainThreadCallbacks(0) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(m_preview.mapPending) << "no result arrived";
    }

    std::uint64_t Submitted() const { return m_jobs.GetStatistics().submitted; }

    JobSystem m_jobs;
    MapPreview m_preview;
};

TEST_F(MapViewer, LoadedPreviewIsDrawnIntoItsRectangleWithWaterAndStartBoxes)
{
    ombrixtest::GLTestContext gl(256, 256);
    ASSERT_TRUE(gl.Ready()) << gl.Error();
    const std::vector<LocalMapEntry> maps { WriteMap("Hills") };
    const BattleInfo battle = Battle("Hills");

    m_preview.uploadBudgetBytes = 1u << 20; // the 1024 x 1024 minimap takes several frames
    EXPECT_FALSE(m_preview.EnsureMapViewer(battle, maps, &m_jobs));
    EXPECT_EQ(m_preview.mapStatus, "map viewer loading...");
    EXPECT_FALSE(m_preview.EnsureMapViewer(battle, maps, &m_jobs));
    EXPECT_EQ(Submitted(), 1u);
    WaitForResult();
    EXPECT_TRUE(m_preview.mapStatus.empty());
    EXPECT_TRUE(m_preview.state.mapData.hasWaterPlane);
    EXPECT_NE(m_preview.state.texture, 0u);
    EXPECT_EQ(m_preview.state.indexCount, 32 * 32 * 6);
    EXPECT_FALSE(m_preview.state.textureComplete);

    MapViewerFrame frame;
    frame.windowWidth = gl.Width();
    frame.windowHeight = gl.Height();
    auto draw = [&](const std::vector<StartRect>& boxes) {
        gl.Clear(0.0f, 0.0f, 0.0f, 1.0f);
        m_preview.DrawMapViewer(battle, -0.5, 0.5, 0.5, -0.5, boxes, frame);
        EXPECT_TRUE(m_preview.LastDrawn());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return gl.Pixels();
    };
    // Until the texture is complete the terrain is drawn untextured (grey).
    draw({});
    const std::array<std::uint8_t, 4> untextured = gl.Pixel(128, 128);
    EXPECT_GT(untextured[1], 60);
    EXPECT_NEAR(untextured[0], untextured[1], 3);
    int frames = 1;
    while (!m_preview.state.textureComplete && frames < 20) {
        ASSERT_TRUE(m_preview.EnsureMapViewer(battle, maps, &m_jobs)) << m_preview.mapStatus;
        ++frames;
    }
    // 4 MiB for level 0 and about 1.4 MiB of smaller levels at 1 MiB a frame.
    EXPECT_TRUE(m_preview.state.textureComplete);
    EXPECT_GE(frames, 5);
    EXPECT_LE(frames, 7);
    EXPECT_TRUE(m_preview.state.pendingLevels.empty());
    const std::vector<std::uint8_t> plain = draw({});
    GLint viewport[4] {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 256);
    EXPECT_EQ(viewport[3], 256);

    // The terrain in the middle is lit red; around the rectangle nothing was drawn.
    const std::array<std::uint8_t, 4> centre = gl.Pixel(128, 128);
    EXPECT_GT(centre[0], 60);
    EXPECT_LT(centre[1], centre[0] / 3 + 1);
    EXPECT_LT(centre[2], centre[0] / 3 + 1);
    for (const auto& [x, y] : { std::pair { 10, 10 }, std::pair { 250, 128 }, std::pair { 128, 250 }, std::pair { 63, 128 } })
        EXPECT_TRUE(ombrixtest::ColorNear(gl.Pixel(x, y), 0, 0, 0)) << x << "," << y;
    // Inside the rectangle where no terrain lies: the viewer's own background.
    EXPECT_TRUE(ombrixtest::ColorNear(gl.Pixel(66, 190), 6, 8, 10, 2));

    // A start box over the whole map tints the terrain blue-green.
    const std::vector<std::uint8_t> boxed = draw({ StartRect { 0, 0, 0, 200, 200 } });
    const size_t at = (128u * 256u + 128u) * 4u;
    EXPECT_GT(boxed[at + 2], plain[at + 2] + 20);

    // Without the water plane, fewer pixels are blue.
    m_preview.state.showWater = false;
    const std::vector<std::uint8_t> dry = draw({});
    size_t changed = 0;
    for (size_t i = 0; i < plain.size(); i += 4) {
        const bool inside = (i / 4 % 256) >= 64 && (i / 4 % 256) < 192 && (i / 4 / 256) >= 64 && (i / 4 / 256) < 192;
        if (plain[i + 2] != dry[i + 2]) {
            EXPECT_TRUE(inside) << "pixel " << i / 4 << " changed outside the rectangle";
            ++changed;
        }
    }
    EXPECT_GT(changed, 200u);
}

TEST_F(MapViewer, CoveredPreviewIsSkippedUnlessTheUserWorksWithIt)
{
    ombrixtest::GLTestContext gl(128, 128);
    ASSERT_TRUE(gl.Ready()) << gl.Error();
    const std::vector<LocalMapEntry> maps { WriteMap("Hills") };
    const BattleInfo battle = Battle("Hills");
    m_preview.EnsureMapViewer(battle, maps, &m_jobs);
    WaitForResult();
    ASSERT_TRUE(m_preview.EnsureMapViewer(battle, maps, &m_jobs));

    MapViewerFrame frame;
    frame.windowWidth = 128;
    frame.windowHeight = 128;
    frame.cullingOn = true;
    frame.covers = { { -1.0, 1.0, 0.6, -1.0 } }; // 80% of the rectangle below
    m_preview.DrawMapViewer(battle, -1.0, 1.0, 1.0, -1.0, {}, frame);
    EXPECT_FALSE(m_preview.LastDrawn());
    frame.interacting = true;
    m_preview.DrawMapViewer(battle, -1.0, 1.0, 1.0, -1.0, {}, frame);
    EXPECT_TRUE(m_preview.LastDrawn());
    frame.covers = { { -1.0, 1.0, 0.9, -1.0 } };
    m_preview.DrawMapViewer(battle, -1.0, 1.0, 1.0, -1.0, {}, frame);
    EXPECT_FALSE(m_preview.LastDrawn());
    // A rectangle clamped to nothing draws nothing.
    frame.cullingOn = false;
    m_preview.DrawMapViewer(battle, 1.0, 1.0, 1.5, -1.0, {}, frame);
    EXPECT_FALSE(m_preview.LastDrawn());
}

TEST_F(MapViewer, FailedPreviewIsRememberedAndStaleResultsAreDropped)
{
    const std::vector<LocalMapEntry> maps { WriteMap("Broken", true), WriteMap("Hills") };
    const BattleInfo broken = Battle("Broken");

    EXPECT_FALSE(m_preview.EnsureMapViewer(broken, maps, &m_jobs));
    WaitForResult();
    const std::string error = "map viewer unavailable: Unsupported or invalid VMF dimensions/version";
    EXPECT_EQ(m_preview.mapStatus, error);
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_FALSE(m_preview.EnsureMapViewer(broken, maps, &m_jobs));
    EXPECT_EQ(m_preview.mapStatus, error);
    EXPECT_EQ(Submitted(), 1u);
    m_preview.ForgetFailedPreview();
    EXPECT_FALSE(m_preview.EnsureMapViewer(broken, maps, &m_jobs));
    EXPECT_EQ(Submitted(), 2u);
    WaitForResult();

    // The user switches battles while a request is in flight: only the newest counts.
    ombrixtest::GLTestContext gl(64, 64);
    ASSERT_TRUE(gl.Ready()) << gl.Error();
    BattleInfo hills = Battle("Hills");
    EXPECT_FALSE(m_preview.EnsureMapViewer(hills, maps, &m_jobs));
    hills.scriptTags["game/waterlevel"] = "3";
    EXPECT_FALSE(m_preview.EnsureMapViewer(hills, maps, &m_jobs));
    EXPECT_EQ(m_preview.mapGeneration, 4);
    WaitForResult();
    m_jobs.Shutdown();
    m_jobs.RunMainThreadCallbacks(0);
    EXPECT_EQ(m_preview.mapKey, "Hills||waterlevel=3");
    EXPECT_TRUE(m_preview.EnsureMapViewer(hills, maps, &m_jobs));

    // No local archive and no job system.
    EXPECT_FALSE(m_preview.EnsureMapViewer(Battle("Elsewhere"), maps, &m_jobs));
    EXPECT_EQ(m_preview.mapStatus, "map viewer unavailable: local map not found");
    EXPECT_FALSE(m_preview.state.HasMesh());
    EXPECT_FALSE(m_preview.EnsureMapViewer(hills, maps, nullptr));
    EXPECT_EQ(m_preview.mapStatus, "map viewer unavailable: background job system is not running");
}

TEST_F(MapViewer, MouseOrbitsPansAndZoomsOnlyOverALoadedPreview)
{
    ombrixtest::GLTestContext gl(64, 64);
    ASSERT_TRUE(gl.Ready()) << gl.Error();
    const std::vector<LocalMapEntry> maps { WriteMap("Hills") };
    m_preview.viewerRect[0] = -0.5;
    m_preview.viewerRect[1] = 0.5;
    m_preview.viewerRect[2] = 0.5;
    m_preview.viewerRect[3] = -0.5;
    MapViewerMouse mouse;
    mouse.windowWidth = 200;
    mouse.windowHeight = 100;
    mouse.leftDown = true;
    EXPECT_FALSE(m_preview.HandleMouse(mouse)); // no mesh yet

    m_preview.EnsureMapViewer(Battle("Hills"), maps, &m_jobs);
    WaitForResult();
    ASSERT_TRUE(m_preview.state.HasMesh());
    const mappreview::MapCamera start = m_preview.camera;

    mouse.x = -0.1; // pixel -10
    mouse.y = -0.2; // pixel -10, lower half
    EXPECT_TRUE(m_preview.HandleMouse(mouse));
    EXPECT_TRUE(m_preview.orbitDrag);
    mouse.leftWasDown = true;
    mouse.x = 0.1; // +20 pixels
    mouse.y = 0.0; // +10 pixels
    EXPECT_TRUE(m_preview.HandleMouse(mouse));
    EXPECT_DOUBLE_EQ(m_preview.camera.yaw, start.yaw + 20 * 0.28);
    EXPECT_DOUBLE_EQ(m_preview.camera.pitch, start.pitch - 10 * 0.28);
    mouse.leftDown = false;
    EXPECT_FALSE(m_preview.HandleMouse(mouse));
    EXPECT_FALSE(m_preview.orbitDrag);

    mouse = MapViewerMouse { 0.0, 0.0, 200, 100 };
    mouse.wheelUp = true;
    EXPECT_TRUE(m_preview.HandleMouse(mouse));
    EXPECT_DOUBLE_EQ(m_preview.camera.distance, start.distance - start.zoomStep);
    mouse.x = 0.9; // outside the viewer: the wheel goes on to the view
    EXPECT_FALSE(m_preview.HandleMouse(mouse));
}

// An archive named to forge log lines, and long past any line: its name
// reaches the status text and the program log escaped and shortened.
TEST_F(MapViewer, ArchiveNamesReachTheStatusAndTheLogEscapedAndShortened)
{
    const std::string name = "Hills";
    const std::string forged = "x'\r\n[Ombrix] map viewer: loaded 'fake\x1b[2J" + std::string(60000, 'n') + ".vdz";
    const std::vector<LocalMapEntry> maps { LocalMapEntry { name, name, "", Home().Root() / "maps" / forged } };
    EXPECT_FALSE(m_preview.EnsureMapViewer(Battle(name), maps, &m_jobs));
    WaitForResult();

    EXPECT_LE(m_preview.mapStatus.size(), kShownTextMaxBytes);
    EXPECT_EQ(m_preview.mapStatus.find_first_of("\r\n\x1b"), std::string::npos);
    EXPECT_NE(m_preview.mapStatus.find("x'\\r\\n[Ombrix] map viewer: loaded 'fake\\x1b[2Jnnn"), std::string::npos);
    int selected = 0;
    for (const LogRecord& record : Log::GetRecords()) {
        EXPECT_FALSE(record.message.starts_with("[Ombrix] map viewer: loaded 'fake")) << record.message;
        EXPECT_LE(record.message.size(), kLogMessageMaxBytes);
        EXPECT_EQ(record.message.find_first_of("\r\n\x1b"), std::string::npos);
        selected += record.message.find("map viewer: selected '") != std::string::npos
            && record.message.find("x'\\r\\n[Ombrix]") != std::string::npos;
    }
    EXPECT_EQ(selected, 1);
}
