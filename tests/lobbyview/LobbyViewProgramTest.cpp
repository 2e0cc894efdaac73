// The real program under the test X server: its window shows the lobby's tab
// strip; a click on the "Log" tab (a real X event) makes the Log tab show the
// lobby's log lines. Checked on the window's pixels.
#include "support/ProgramProcess.h"
#include "support/TempHome.h"
#include "support/WindowCapture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ombrixtest::CapturedImage;
using ombrixtest::ChildProcess;
using ombrixtest::NearColor;

namespace {

// Tab fills: normal and active (hovered tabs are green, and the mouse is
// kept off the strip when a picture is taken).
constexpr int kTabFill[3] { 128, 5, 5 };
constexpr int kTabActiveFill[3] { 204, 26, 26 };
// Log text, anti-aliased over the dark body: the client's lines yellow
// (255, 242, 13), the server's lime (26, 255, 61).
bool IsLogText(const std::array<uint8_t, 3>& p)
{
    const int r = p[0], g = p[1], b = p[2];
    const bool yellow = r >= 140 && g >= 130 && b <= 40 && r - g >= 0 && r - g <= 30;
    const bool lime = g >= 140 && r <= 60 && b <= 110 && g - b >= 100;
    return yellow || lime;
}

bool Near(const std::array<uint8_t, 3>& pixel, const int (&color)[3], int tolerance)
{
    return NearColor(pixel, color[0], color[1], color[2], tolerance);
}

// Pixel row of an NDC y, and column of an NDC x.
int Row(const CapturedImage& image, double y)
{
    return static_cast<int>(std::lround((1.0 - y) / 2.0 * image.height));
}
int Column(const CapturedImage& image, double x)
{
    return static_cast<int>(std::lround((x + 1.0) / 2.0 * image.width));
}

struct TabRun {
    int x0;
    int x1;
    bool filled;
    bool active;
};

// The tabs as runs of columns between the strip's top and bottom edges (the
// strip's top lies at 1 - 0.038 and it is 0.044 high) that are not the dark
// frame behind the strip: a tab's fill, its edges and its label letters join
// into one run, and the gaps between tabs end a run. Active when its fill is
// the active one.
std::vector<TabRun> FindTabs(const CapturedImage& image)
{
    const int top = Row(image, 1.0 - 0.038) + 2;
    const int bottom = Row(image, 1.0 - 0.038 - 0.044) - 2;
    std::vector<TabRun> runs;
    bool inRun = false;
    for (int x = 0; x < image.width; ++x) {
        bool lit = false;
        bool fill = false;
        bool active = false;
        for (int y = top; y <= bottom; ++y) {
            const auto pixel = image.At(x, y);
            active = active || Near(pixel, kTabActiveFill, 6);
            fill = fill || active || Near(pixel, kTabFill, 6);
            lit = lit || std::max({ pixel[0], pixel[1], pixel[2] }) > 60;
        }
        if (lit && !inRun)
            runs.push_back({ x, x, false, false });
        if (lit) {
            runs.back().x1 = x;
            runs.back().filled = runs.back().filled || fill;
            runs.back().active = runs.back().active || active;
        }
        inRun = lit;
    }
    // Anything lit but without a tab's fill is not a tab.
    std::erase_if(runs, [](const TabRun& run) { return !run.filled; });
    return runs;
}

// Bands of rows holding log text in the body: from below the tab strip to the
// frame's bottom, from the body's left edge to short of the side panel. A row
// holds text when it has at least a tenth of the text pixels of the fullest
// row, so that descenders and ascenders do not join adjacent lines; it takes
// three quiet rows to end a band, so that the thin tops of capitals do not
// split one.
int TextBands(const CapturedImage& image)
{
    // Below the strip's bottom edge, which is yellow too.
    const int top = Row(image, 1.0 - 0.038 - 0.044) + 5;
    const int bottom = Row(image, -1.0 + 0.04);
    const int left = Column(image, -0.96);
    const int right = Column(image, 0.5);
    std::vector<int> counts;
    for (int y = top; y < bottom; ++y) {
        int count = 0;
        for (int x = left; x < right; ++x) {
            count += IsLogText(image.At(x, y)) ? 1 : 0;
        }
        counts.push_back(count);
    }
    const int fullest = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    if (fullest == 0)
        return 0;
    int bands = 0;
    int quietRows = 3;
    for (int count : counts) {
        const bool text = count * 10 >= fullest;
        bands += text && quietRows >= 3 ? 1 : 0;
        quietRows = text ? 0 : quietRows + 1;
    }
    return bands;
}

class LobbyViewProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_FAIL() << "needs an X server: run the tests with the README's command (ctest under xvfb-run)";
        m_root = ombrixtest::MakeTempDir("ombrix-view");
        const fs::path home = m_root / "home";
        fs::create_directories(home);
        m_env = ombrixtest::BaseChildEnvironment();
        m_env["HOME"] = home.string();
        m_env["XDG_CONFIG_HOME"] = (home / ".config").string();
        m_env["XDG_DATA_HOME"] = (home / ".local" / "share").string();
        // Stored credentials make the lobby connect at once; nothing listens
        // on the port, so the lobby logs its attempts.
        m_env["VARNEL_LOBBY_HOST"] = "127.0.0.1";
        m_env["VARNEL_LOBBY_PORT"] = "1";
        m_env["VARNEL_LOBBY_USER"] = "viewer";
        m_env["VARNEL_LOBBY_PASSWORD"] = "not-a-real-password";
        ombrixtest::WriteFile(home / ".config" / "Ombrix" / "ombrix.ini",
            "[Ombrix]\nwindow_width=1600\nwindow_height=900\nrate=20\n");
        // No map mirror: its refresh would fail here and open the sync-failure box.
        ombrixtest::WriteFile(home / ".config" / "tavrin" / "ombrix.json", "{ \"map_mirror_url\": \"\" }\n");
        m_logs = home / ".local" / "share" / "Ombrix" / "logs";
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!m_root.empty())
            fs::remove_all(m_root, ignored);
    }

    // Lobby log lines in the program log so far.
    int LobbyLogLines() const
    {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_logs, error)) {
            if (entry.path().filename().string().rfind("tavrin-", 0) != 0)
                continue;
            const std::string text = ombrixtest::ReadFile(entry.path());
            int count = 0;
            for (size_t at = text.find("[Ombrix] "); at != std::string::npos; at = text.find("[Ombrix] ", at + 1))
                ++count;
            return count;
        }
        return 0;
    }

    // Captures until the check holds or the time is up; the last capture.
    std::optional<CapturedImage> CaptureUntil(const std::string& window,
        const std::function<bool(const CapturedImage&)>& check, std::chrono::seconds timeout)
    {
        std::optional<CapturedImage> image;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        do {
            image = ombrixtest::CaptureWindow(window, m_env);
            if (image && check(*image))
                return image;
            std::this_thread::sleep_for(200ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return image;
    }

    fs::path m_root;
    fs::path m_logs;
    std::map<std::string, std::string> m_env;
};

TEST_F(LobbyViewProgram, ClickingTheLogTabShowsTheLobbyLogLines)
{
    // A display of its own: clicks, keys and pixels stay with this program.
    const ombrixtest::PrivateXServer xserver;
    ASSERT_FALSE(xserver.Display().empty()) << "the test X server did not start";
    m_env["DISPLAY"] = xserver.Display();
    ChildProcess child;
    // The build folder holds no assets; the font comes from the source tree.
    const std::string assets = (ombrixtest::SourceDir() / "assets").string();
    ASSERT_TRUE(child.Start(ombrixtest::ProgramPath().string(), { "--assets-dir", assets }, m_env, m_root.string(),
        (m_root / "output.txt").string()));
    const std::optional<std::string> window = ombrixtest::WaitForChildWindow(child, "Ombrix", m_env, 120s);
    ASSERT_TRUE(window) << ombrixtest::ReadFile(m_root / "output.txt");

    // The lobby has logged its first lines and the strip shows eight tabs,
    // the first (Login) active.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (LobbyLogLines() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    ASSERT_GE(LobbyLogLines(), 2);
    const auto before = CaptureUntil(*window, [](const CapturedImage& image) { return FindTabs(image).size() == 8; },
        60s);
    ASSERT_TRUE(before);
    const std::vector<TabRun> tabs = FindTabs(*before);
    ASSERT_EQ(tabs.size(), 8u);
    EXPECT_TRUE(tabs[0].active);
    for (size_t i = 1; i < tabs.size(); ++i)
        EXPECT_FALSE(tabs[i].active) << i;

    // A real click on the second tab, then the mouse rests on the empty body.
    const int y = Row(*before, 1.0 - 0.038 - 0.03);
    const int x = (tabs[1].x0 + tabs[1].x1) / 2;
    ombrixtest::RunAndCapture({ "xdotool", "mousemove", "--window", *window, std::to_string(x), std::to_string(y),
                                  "click", "1", "sleep", "0.3", "mousemove", "--window", *window, "700", "700" },
        m_env);
    const auto after = CaptureUntil(
        *window, [](const CapturedImage& image) {
            const auto runs = FindTabs(image);
            return runs.size() == 8 && runs[1].active && TextBands(image) > 0;
        },
        60s);
    ASSERT_TRUE(after);
    const std::vector<TabRun> shown = FindTabs(*after);
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_FALSE(shown[0].active);
    EXPECT_TRUE(shown[1].active);

    // One band of text per lobby log line, as many as the log held (the
    // program may have logged more since the picture was taken).
    const int bands = TextBands(*after);
    EXPECT_GE(bands, 2);
    EXPECT_LE(bands, LobbyLogLines());

    ASSERT_TRUE(child.Signal(SIGTERM));
    const std::optional<int> status = child.Wait(120s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << ombrixtest::ReadFile(m_root / "output.txt");
}

} // namespace
