// The built program as a new user meets it, on the test's own X server with an
// empty HOME and no network: the first seconds bring no box, no toast and no
// warning; the program installed with cmake and started by a bare name
// through a link from another folder finds its assets and draws its text; and
// its command-line switches.
#include "lobbyview/LobbyCanvas.h"
#include "lobbyview/VarnelLobbyView.h"
#include "lobbyview/VarnelLobbyWindow.h"
#include "support/LobbyWindowHarness.h"
#include "support/ProgramProcess.h"
#include "support/TempHome.h"
#include "support/WindowCapture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ombrixtest::ChildProcess;

namespace {

struct PixelRect {
    int x0;
    int y0;
    int x1;
    int y1;
};

// The region a frame of the view records for the action, in pixels of a
// window of that size.
std::optional<PixelRect> RegionPixels(int width, int height, int32_t action, int32_t param)
{
    ombrixtest::LobbyWindowHarness harness;
    VarnelLobbyView view(&harness.window);
    lobbyview::RecordingCanvas canvas;
    canvas.width = width;
    canvas.height = height;
    lobbyview::ScopedCanvas installed(canvas);
    view.Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
    for (const lobbyview::ClickRegion& region : view.clickRegions) {
        if (region.action != action || region.param != param)
            continue;
        return PixelRect { static_cast<int>(std::lround((region.x0 + 1.0) / 2.0 * width)),
            static_cast<int>(std::lround((1.0 - region.top) / 2.0 * height)),
            static_cast<int>(std::lround((region.x1 + 1.0) / 2.0 * width)),
            static_cast<int>(std::lround((1.0 - region.bottom) / 2.0 * height)) };
    }
    return std::nullopt;
}

// Distinct colours inside the rectangle, a few pixels in from its edges: a
// button with a drawn label has the anti-aliased shades of its glyphs, an
// empty one only its fill.
size_t DistinctColours(const ombrixtest::CapturedImage& image, const PixelRect& rect)
{
    std::set<std::array<uint8_t, 3>> colours;
    for (int y = rect.y0 + 3; y < rect.y1 - 3 && y < image.height; ++y)
        for (int x = rect.x0 + 3; x < rect.x1 - 3 && x < image.width; ++x)
            colours.insert(image.At(x, y));
    return colours.size();
}

// Pixels of a toast's border along the top of where the newest toast goes
// (the top-right corner, 18 pixels in).
int ToastBorderPixels(const ombrixtest::CapturedImage& image)
{
    int found = 0;
    const int y = 18;
    for (int x = image.width - 18 - 400; x < image.width - 24; ++x)
        found += x >= 0 && ombrixtest::NearColor(image.At(x, y), 217, 230, 250, 24);
    return found;
}

std::optional<std::pair<int, int>> WindowSize(const std::string& window, const std::map<std::string, std::string>& env)
{
    const std::string text = ombrixtest::RunAndCapture({ "xdotool", "getwindowgeometry", window }, env);
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(R"(Geometry: (\d+)x(\d+))")))
        return std::nullopt;
    return std::make_pair(std::stoi(match[1].str()), std::stoi(match[2].str()));
}

class FirstStartRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = ombrixtest::MakeTempDir("ombrix-first-start");
        // An empty home: no settings, no ini file, no content.
        m_env = ombrixtest::ProgramRunEnvironment(m_root);
        fs::create_directories(m_root / "elsewhere");
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!m_root.empty())
            fs::remove_all(m_root, ignored);
    }

    fs::path DataFolder() const { return m_root / "home" / ".local" / "share" / "Ombrix"; }
    std::string Output() const { return ombrixtest::ReadFile(m_root / "output.txt"); }
    std::string LogText() const { return ombrixtest::ProgramLogText(DataFolder()); }

    fs::path m_root;
    std::map<std::string, std::string> m_env;
};

} // namespace

TEST_F(FirstStartRun, NoBoxNoToastAndNoWarningInTheFirstTenSeconds)
{
    const ombrixtest::PrivateXServer xserver;
    ASSERT_FALSE(xserver.Display().empty()) << "the test X server did not start";
    m_env["DISPLAY"] = xserver.Display();
    m_env["OMBRIX_TRACE_REGIONS"] = "1";

    ChildProcess child;
    // An option nobody reads is reported, and the program starts all the same.
    ASSERT_TRUE(child.Start(ombrixtest::ProgramPath().string(), { "--no-such-option" }, m_env,
        (m_root / "elsewhere").string(), (m_root / "output.txt").string()));
    const std::optional<std::string> window = ombrixtest::WaitForChildWindow(child, "Ombrix", m_env, 120s);
    ASSERT_TRUE(window) << Output();
    ASSERT_TRUE(ombrixtest::WaitForProgramLog(child, DataFolder(), "local scan: ", 60s)) << LogText();

    // Ten seconds of the first screen: a toast would show in the corner at
    // some point of it (they last eight seconds), so look once a second, and
    // at least five times when a loaded machine makes each look slow.
    const auto start = std::chrono::steady_clock::now();
    int captures = 0;
    while ((std::chrono::steady_clock::now() - start < 10s || captures < 5)
        && std::chrono::steady_clock::now() - start < 90s) {
        if (const std::optional<ombrixtest::CapturedImage> image = ombrixtest::CaptureWindow(*window, m_env)) {
            ++captures;
            EXPECT_LT(ToastBorderPixels(*image), 20) << "a toast is showing";
        }
        std::this_thread::sleep_for(1s);
    }
    EXPECT_GE(captures, 5);

    const std::string log = LogText();
    // Nothing at warning level or above, and no line tells of a failure.
    EXPECT_FALSE(std::regex_search(log, std::regex(R"(\] \[(Warning|Error|Critical)\] )"))) << log;
    // No box: the traced regions never held its buttons (actions 18 and 19).
    EXPECT_NE(log.find("view regions:"), std::string::npos) << log;
    EXPECT_FALSE(std::regex_search(log, std::regex(R"(view regions:.* 1[89]:0:)"))) << log;
    // The placeholder mirror was not asked, and the log says what to set.
    EXPECT_EQ(log.find("map mirror refresh"), std::string::npos) << log;
    EXPECT_NE(log.find("map index not fetched: No map mirror set: set VARNEL_MAP_MIRROR_URL"), std::string::npos) << log;
    EXPECT_NE(Output().find("OmbrixLinux: unknown argument \"--no-such-option\" ignored (see --help)"), std::string::npos)
        << Output();
    ombrixtest::ExpectExitZeroAfterSigterm(child, Output());
}

TEST_F(FirstStartRun, InstalledAndStartedByABareNameThroughALinkItDrawsItsText)
{
    // cmake --install of the build under test into a prefix of its own.
    const fs::path prefix = m_root / "prefix";
    const std::string installed = ombrixtest::RunAndCapture(
        { "cmake", "--install", OMBRIX_BINARY_DIR, "--prefix", prefix.string() }, m_env);
    ASSERT_TRUE(fs::exists(prefix / "bin" / "OmbrixLinux")) << installed;
    EXPECT_TRUE(fs::exists(prefix / "share" / "OmbrixLinux" / "assets" / "JetBrainsMono-Medium.ttf"));
    const std::string entry = ombrixtest::ReadFile(prefix / "share" / "applications" / "ombrix-linux.desktop");
    EXPECT_NE(entry.find("Exec=OmbrixLinux\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Icon=ombrix-linux\n"), std::string::npos) << entry;
    EXPECT_TRUE(fs::exists(prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / "ombrix-linux.svg"));

    // A link in a folder on PATH, started by its bare name from a third folder,
    // as a shell does it.
    fs::create_directories(m_root / "links");
    fs::create_symlink(prefix / "bin" / "OmbrixLinux", m_root / "links" / "ombrix");
    m_env["PATH"] = (m_root / "links").string() + ":" + m_env["PATH"];
    const ombrixtest::PrivateXServer xserver;
    ASSERT_FALSE(xserver.Display().empty()) << "the test X server did not start";
    m_env["DISPLAY"] = xserver.Display();

    ChildProcess child;
    ASSERT_TRUE(child.Start("/bin/sh", { "-c", "exec ombrix" }, m_env, (m_root / "elsewhere").string(),
        (m_root / "output.txt").string()));
    const std::optional<std::string> window = ombrixtest::WaitForChildWindow(child, "Ombrix", m_env, 120s);
    ASSERT_TRUE(window) << Output();
    ASSERT_TRUE(ombrixtest::WaitForProgramLog(child, DataFolder(), "local scan: ", 60s)) << LogText();
    const auto size = WindowSize(*window, m_env);
    ASSERT_TRUE(size);
    // The tab strip's "Login" and "Settings" buttons carry their labels.
    for (const int32_t tab : { 0, 7 }) {
        const std::optional<PixelRect> rect = RegionPixels(size->first, size->second, lobbyview::kActionTab, tab);
        ASSERT_TRUE(rect);
        size_t colours = 0;
        for (int attempt = 0; attempt < 20 && colours < 4; ++attempt) {
            if (const auto image = ombrixtest::CaptureWindow(*window, m_env))
                colours = DistinctColours(*image, *rect);
            if (colours < 4)
                std::this_thread::sleep_for(500ms);
        }
        EXPECT_GE(colours, 4u) << "no label drawn on tab " << tab;
    }
    // Its resource folder is the installed one, whatever folder it ran in.
    EXPECT_NE(LogText().find("no runtime image at " + prefix.string() + "/share/OmbrixLinux/image.png"), std::string::npos)
        << LogText();
    ombrixtest::ExpectExitZeroAfterSigterm(child, Output());
}

TEST(ProgramSwitches, HelpAndVersionPrintAndExitZero)
{
    const fs::path root = ombrixtest::MakeTempDir("ombrix-switches");
    const std::map<std::string, std::string> env = ombrixtest::ProgramRunEnvironment(root);
    struct Case {
        const char* argument;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        { "--help", { "Usage: OmbrixLinux", "--assets-dir VALUE", "TAVRIN_ASSETS_DIR", "VARNEL_LOBBY_HOST",
                        "VARNEL_MAP_MIRROR_URL", "--version" } },
        { "--version", { "OmbrixLinux 0.1.0\n" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        ChildProcess child;
        ASSERT_TRUE(child.Start(ombrixtest::ProgramPath().string(), { c.argument }, env, root.string(),
            (root / "output.txt").string()));
        const std::optional<int> status = child.Wait(60s);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        const std::string output = ombrixtest::ReadFile(root / "output.txt");
        for (const std::string& text : c.shown)
            EXPECT_NE(output.find(text), std::string::npos) << output;
        // Nothing started: no window, no log.
        EXPECT_FALSE(fs::exists(root / "home" / ".local" / "share" / "Ombrix" / "logs"));
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
