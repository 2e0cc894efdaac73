// The built program under the test X server with the software renderer: the
// user joins a battle whose map is installed (a generated map packed with the
// real zip program), and the Room tab shows the map's terrain in its preview
// rectangle, read back from the window's pixels.
#include "support/ContentStandins.h"
#include "support/MapFixtures.h"
#include "support/ProgramProcess.h"
#include "support/ScriptedLobbyServer.h"
#include "support/TempHome.h"
#include "support/WindowCapture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ombrixtest::CapturedImage;
using ombrixtest::ChildProcess;

namespace {

// The terrain's colour: the map's minimap is one cyan RGB565 colour, which
// the lit terrain shows as dark to bright cyan. No colour of the lobby's own
// palette has red that low with green and blue that close.
bool IsTerrainPixel(const std::array<uint8_t, 3>& pixel)
{
    return pixel[0] < 40 && pixel[1] > 60 && std::abs(int(pixel[1]) - int(pixel[2])) < 24;
}

// Terrain pixels in the right column of the Room tab, where the preview lies
// (its upper half).
int TerrainPixels(const CapturedImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height / 2; ++y) {
        for (int x = image.width * 6 / 10; x < image.width; ++x)
            count += IsTerrainPixel(image.At(x, y)) ? 1 : 0;
    }
    return count;
}

class MapPreviewRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_FAIL() << "needs an X server: run the tests with the README's command (ctest under xvfb-run)";
        m_root = ombrixtest::MakeTempDir("ombrix-map-preview-run");
        m_env = ombrixtest::ProgramRunEnvironment(m_root);
        m_env["VARNEL_LOBBY_WORKDIR"] = (m_root / "work").string();
        m_env["VARNEL_LOBBY_PASSWORD"] = "pw-carol";
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!m_root.empty())
            fs::remove_all(m_root, ignored);
    }

    fs::path Home() const { return m_root / "home"; }
    std::string Output() const { return ombrixtest::ReadFile(m_root / "output.txt"); }
    fs::path DataFolder() const { return Home() / ".local" / "share" / "Ombrix"; }
    std::string LogText() const { return ombrixtest::ProgramLogText(DataFolder()); }
    bool WaitForLog(ChildProcess& child, const std::string& text, std::chrono::seconds timeout)
    {
        return ombrixtest::WaitForProgramLog(child, DataFolder(), text, timeout);
    }

    // "Red Canyon 1.0", the scripted battle's map: 64 x 64 squares, heights
    // rising across it, a cyan minimap, packed as .vdz with the zip program.
    void InstallMap(const fs::path& maps)
    {
        const fs::path folder = m_root / "map-source";
        ombrixtest::WriteBytes(
            folder / "maps" / "redcanyon.vmf", ombrixtest::BuildMapFile(ombrixtest::SlopeMapLayout(64, 0x07FF)));
        fs::create_directories(maps);
        ASSERT_TRUE(ombrixtest::PackWithZip(folder, maps / "Red Canyon 1.0.vdz"));
    }

    fs::path m_root;
    std::map<std::string, std::string> m_env;
};

} // namespace

TEST_F(MapPreviewRun, RoomTabShowsTheInstalledMapsTerrain)
{
    // A display of its own: clicks, keys and pixels stay with this program.
    const ombrixtest::PrivateXServer xserver;
    ASSERT_FALSE(xserver.Display().empty()) << "the test X server did not start";
    m_env["DISPLAY"] = xserver.Display();
    ombrixtest::ScriptedLobbyServer server;
    server.AddAccount("carol", "pw-carol");
    server.SetWorld(ombrixtest::ScriptedWorld::Small()); // battle 12 on "Red Canyon 1.0"

    const fs::path content = Home() / ".varnel";
    ombrixtest::WriteStandinEngine(content / "engine" / "torvik_105.0" / "torvik");
    InstallMap(content / "maps");
    ombrixtest::WriteArchiveFile(content / "games" / "Quandor 1.2.vdz", ombrixtest::ArchiveKind::Zip, 4096);
    ombrixtest::WriteFile(Home() / ".config" / "Ombrix" / "ombrix.ini",
        "[Ombrix]\nwindow_width=1600\nwindow_height=900\nrate=20\n");
    ombrixtest::WriteFile(Home() / ".config" / "tavrin" / "ombrix.json", R"({"map_mirror_url": ""})");
    m_env["VARNEL_LOBBY_HOST"] = server.Host();
    m_env["VARNEL_LOBBY_PORT"] = std::to_string(server.Port());
    m_env["VARNEL_LOBBY_USER"] = "carol";

    ChildProcess child;
    const std::string assets = (ombrixtest::SourceDir() / "assets").string();
    ASSERT_TRUE(child.Start(ombrixtest::ProgramPath().string(), { "--assets-dir", assets }, m_env, m_root.string(),
        (m_root / "output.txt").string()));
    ASSERT_TRUE(server.WaitForLine("LOGIN carol", 120s)) << Output();
    ASSERT_TRUE(WaitForLog(child, "< LOGININFOEND", 60s)) << LogText();
    ASSERT_TRUE(WaitForLog(child, "local scan: engines=1 maps=1 games=1", 60s)) << LogText();
    const std::optional<std::string> window = ombrixtest::WaitForChildWindow(child, "Ombrix", m_env, 60s);
    ASSERT_TRUE(window) << Output();

    // The user joins the selected battle with the "j" key; the Room tab opens.
    ombrixtest::RunAndCapture({ "xdotool", "windowfocus", "--sync", *window, "key", "--window", *window, "j" }, m_env);
    ASSERT_TRUE(server.WaitForLine("JOINBATTLE 12 ", 30s)) << LogText();
    ASSERT_TRUE(WaitForLog(child, "map viewer: loaded 'Red Canyon 1.0|", 120s)) << LogText();

    // The preview rectangle shows the terrain, not the placeholder.
    std::optional<CapturedImage> image;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    do {
        image = ombrixtest::CaptureWindow(*window, m_env);
        if (image && TerrainPixels(*image) > 2000)
            break;
        std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < deadline);
    ASSERT_TRUE(image);
    EXPECT_GT(TerrainPixels(*image), 2000) << LogText();
    // The colour belongs to the preview: the left part of the tab (players,
    // chat, controls) holds only a trace of it.
    int outside = 0;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width * 55 / 100; ++x)
            outside += IsTerrainPixel(image->At(x, y)) ? 1 : 0;
    }
    EXPECT_LT(outside * 20, TerrainPixels(*image)) << outside;

    ASSERT_TRUE(child.Signal(SIGTERM));
    const std::optional<int> status = child.Wait(120s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Output();
}
