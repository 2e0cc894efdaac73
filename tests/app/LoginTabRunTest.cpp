// The built program under the test X server, used as a person would: real X
// mouse clicks on the Login tab's user and password fields, the name and the
// password typed as real key events, a click on "Login (L)", and the program
// logs in to the scripted lobby server. The click positions are the regions
// the lobby view records for the Login tab in a window of the program's size.
// The password never shows up in the program's log or output.
#include "lobbyview/LobbyCanvas.h"
#include "lobbyview/VarnelLobbyView.h"
#include "lobbyview/VarnelLobbyWindow.h"
#include "support/LobbyWindowHarness.h"
#include "support/ProgramProcess.h"
#include "support/ScriptedLobbyServer.h"
#include "support/TempHome.h"
#include "support/WindowCapture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ombrixtest::ChildProcess;

namespace {

constexpr char kPassword[] = "pw-Carol-7";

// A window pixel (from its top-left corner).
struct Pixel {
    int x;
    int y;
};

// The centres of the Login tab's click regions, in pixels of a window of
// that size: what a frame of the view records on the Login tab, measured
// with the program's font.
class LoginTabLayout {
public:
    LoginTabLayout(int width, int height)
        : m_width(width)
        , m_height(height)
    {
        ombrixtest::LobbyWindowHarness harness;
        VarnelLobbyView view(&harness.window);
        lobbyview::RecordingCanvas canvas;
        canvas.width = width;
        canvas.height = height;
        // The program's own font: the tab is laid out from its glyphs.
        canvas.fontPath = OMBRIX_SOURCE_DIR "/assets/JetBrainsMono-Medium.ttf";
        lobbyview::ScopedCanvas installed(canvas);
        view.Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
        m_regions = view.clickRegions;
    }

    std::optional<Pixel> Centre(int32_t action, int32_t param = 0) const
    {
        for (const lobbyview::ClickRegion& region : m_regions) {
            if (region.action != action || region.param != param)
                continue;
            const double x = (region.x0 + region.x1) / 2.0;
            const double y = (region.top + region.bottom) / 2.0;
            return Pixel { static_cast<int>(std::lround((x + 1.0) / 2.0 * m_width)),
                static_cast<int>(std::lround((1.0 - y) / 2.0 * m_height)) };
        }
        return std::nullopt;
    }

private:
    int m_width;
    int m_height;
    lobbyview::ClickRegions m_regions;
};

// Where the Login tab draws its notice once the server refused the login: the
// status row's red text after the connection status, in window pixels.
std::optional<std::pair<Pixel, Pixel>> NoticeBox(int width, int height, const std::string& notice)
{
    ombrixtest::LobbyWindowHarness harness;
    harness.window.lobby.connected = true;
    harness.window.loginNotice = notice;
    VarnelLobbyView view(&harness.window);
    lobbyview::RecordingCanvas canvas;
    canvas.width = width;
    canvas.height = height;
    lobbyview::ScopedCanvas installed(canvas);
    view.Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
    const std::vector<lobbyview::DrawnItem> items = canvas.TextItems(notice);
    if (items.size() != 1)
        return std::nullopt;
    const int x = static_cast<int>(std::lround((items[0].x0 + 1.0) / 2.0 * width));
    const int y = static_cast<int>(std::lround((1.0 - items[0].y0) / 2.0 * height));
    return std::make_pair(Pixel { x, y - 8 }, Pixel { x + 240, y + 8 });
}

// Pixels of the Login tab's red in the box.
int RedPixels(const ombrixtest::CapturedImage& image, const std::pair<Pixel, Pixel>& box)
{
    int count = 0;
    for (int y = std::max(box.first.y, 0); y < std::min(box.second.y, image.height); ++y)
        for (int x = std::max(box.first.x, 0); x < std::min(box.second.x, image.width); ++x)
            count += ombrixtest::NearColor(image.At(x, y), 255, 51, 31, 40);
    return count;
}

class LoginTabRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_FAIL() << "needs an X server: run the tests with the README's command (ctest under xvfb-run)";
        m_root = ombrixtest::MakeTempDir("ombrix-login-run");
        const fs::path home = Home();
        fs::create_directories(home);
        m_env = ombrixtest::BaseChildEnvironment();
        m_env["HOME"] = home.string();
        m_env["XDG_CONFIG_HOME"] = (home / ".config").string();
        m_env["XDG_DATA_HOME"] = (home / ".local" / "share").string();
        m_env["TMPDIR"] = (m_root / "tmp").string();
        fs::create_directories(m_root / "tmp");
        ombrixtest::WriteFile(home / ".config" / "Ombrix" / "ombrix.ini",
            "[Ombrix]\nwindow_width=1600\nwindow_height=900\nrate=20\n");
        // No map mirror: its refresh would fail here and open the sync-failure box.
        ombrixtest::WriteFile(home / ".config" / "tavrin" / "ombrix.json", "{ \"map_mirror_url\": \"\" }\n");
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!m_root.empty())
            fs::remove_all(m_root, ignored);
    }

    fs::path Home() const { return m_root / "home"; }
    std::string LogText() const { return ombrixtest::ProgramLogText(Home() / ".local" / "share" / "Ombrix"); }
    std::string Output() const { return ombrixtest::ReadFile(m_root / "output.txt"); }

    bool WaitForLog(ChildProcess& child, const std::string& text, std::chrono::seconds timeout)
    {
        return ombrixtest::WaitForProgramLog(child, Home() / ".local" / "share" / "Ombrix", text, timeout);
    }

    // The window's size in pixels from xdotool, or nothing.
    std::optional<Pixel> WindowSize(const std::string& window)
    {
        const std::string text = ombrixtest::RunAndCapture({ "xdotool", "getwindowgeometry", window }, m_env);
        std::smatch match;
        if (!std::regex_search(text, match, std::regex(R"(Geometry: (\d+)x(\d+))")))
            return std::nullopt;
        return Pixel { std::stoi(match[1].str()), std::stoi(match[2].str()) };
    }

    // Real X events (XTEST): a click at the pixel of the window, then the
    // given key presses and typed text go to the focused window.
    void ClickAndType(const std::string& window, Pixel at, const std::string& text)
    {
        ombrixtest::RunAndCapture({ "xdotool", "windowfocus", "--sync", window, "mousemove", "--window", window,
                                      std::to_string(at.x), std::to_string(at.y), "click", "1", "key", "--delay",
                                      "20", "--repeat", "24", "BackSpace", "type", "--delay", "20", text },
            m_env);
    }

    // Starts the program on a display of its own (clicks, keys and pixels
    // stay with it) against the scripted server, which knows carol; the
    // program waits on the Login tab with no stored account. Fills the
    // window id and its size once its content scan has reported.
    void StartOnTheLoginTab(ChildProcess& child, std::string& window, Pixel& size)
    {
        ASSERT_FALSE(m_xserver.Display().empty()) << "the test X server did not start";
        m_env["DISPLAY"] = m_xserver.Display();
        m_server.AddAccount("carol", kPassword);
        m_env["VARNEL_LOBBY_HOST"] = m_server.Host();
        m_env["VARNEL_LOBBY_PORT"] = std::to_string(m_server.Port());
        const std::string assets = (ombrixtest::SourceDir() / "assets").string();
        ASSERT_TRUE(child.Start(ombrixtest::ProgramPath().string(), { "--assets-dir", assets }, m_env, m_root.string(),
            (m_root / "output.txt").string()));
        const std::optional<std::string> found = ombrixtest::WaitForChildWindow(child, "Ombrix", m_env, 120s);
        ASSERT_TRUE(found) << Output();
        window = *found;
        ASSERT_TRUE(WaitForLog(child, "local scan: ", 60s)) << LogText();
        const std::optional<Pixel> measured = WindowSize(window);
        ASSERT_TRUE(measured) << "no window geometry";
        size = *measured;
    }

    fs::path m_root;
    std::map<std::string, std::string> m_env;
    const ombrixtest::PrivateXServer m_xserver;
    ombrixtest::ScriptedLobbyServer m_server;
};

} // namespace

TEST_F(LoginTabRun, TypedNameAndPasswordLogInThroughTheLoginTab)
{
    ChildProcess child;
    std::string window;
    Pixel size {};
    ASSERT_NO_FATAL_FAILURE(StartOnTheLoginTab(child, window, size));
    ombrixtest::ScriptedLobbyServer& server = m_server;

    const LoginTabLayout layout(size.x, size.y);
    const std::optional<Pixel> user = layout.Centre(lobbyview::kActionFocusField, kFieldUserName);
    const std::optional<Pixel> password = layout.Centre(lobbyview::kActionFocusField, kFieldPassword);
    const std::optional<Pixel> login = layout.Centre(lobbyview::kActionLogin);
    ASSERT_TRUE(user && password && login);

    // Each field is emptied first (the name starts as "guest"). Events sent
    // while the window is still settling can be lost under load, so the whole
    // entry is repeated until a login reaches the server.
    std::optional<std::string> sent;
    size_t logBefore = 0;
    for (int attempt = 0; attempt < 4 && !sent; ++attempt) {
        const size_t before = server.ReceivedCount();
        logBefore = LogText().size();
        ClickAndType(window, *user, "carol");
        ClickAndType(window, *password, kPassword);
        ombrixtest::RunAndCapture({ "xdotool", "mousemove", "--window", window, std::to_string(login->x),
                                      std::to_string(login->y), "click", "1" },
            m_env);
        sent = server.WaitForLine("LOGIN carol ", 15s, before);
    }
    ASSERT_TRUE(sent) << LogText();
    // The server accepts only the right password's digest.
    ASSERT_TRUE(WaitForLog(child, "< LOGININFOEND", 60s)) << LogText();

    // The password went out only as its digest and was never written down.
    EXPECT_EQ(sent->find(kPassword), std::string::npos);
    EXPECT_EQ(LogText().find(kPassword), std::string::npos);
    // Every typed byte went into a field: none was logged as unclaimed input.
    EXPECT_EQ(LogText().find("Key Input: '", logBefore), std::string::npos) << LogText().substr(logBefore);
    EXPECT_EQ(Output().find(kPassword), std::string::npos);
    EXPECT_EQ(ombrixtest::ReadFile(Home() / ".config" / "tavrin" / "ombrix.json").find(kPassword), std::string::npos);

    ombrixtest::ExpectExitZeroAfterSigterm(child, Output());
}

TEST_F(LoginTabRun, AWrongPasswordShowsTheServersReasonOnTheLoginTab)
{
    ChildProcess child;
    std::string window;
    Pixel size {};
    ASSERT_NO_FATAL_FAILURE(StartOnTheLoginTab(child, window, size));

    const std::string notice = "login denied: Bad username/password";
    const std::optional<std::pair<Pixel, Pixel>> box = NoticeBox(size.x, size.y, notice);
    ASSERT_TRUE(box) << "the Login tab draws no notice";
    const std::optional<ombrixtest::CapturedImage> before = ombrixtest::CaptureWindow(window, m_env);
    ASSERT_TRUE(before);
    EXPECT_LT(RedPixels(*before, *box), 10);

    const LoginTabLayout layout(size.x, size.y);
    const std::optional<Pixel> user = layout.Centre(lobbyview::kActionFocusField, kFieldUserName);
    const std::optional<Pixel> password = layout.Centre(lobbyview::kActionFocusField, kFieldPassword);
    const std::optional<Pixel> login = layout.Centre(lobbyview::kActionLogin);
    ASSERT_TRUE(user && password && login);
    bool refused = false;
    for (int attempt = 0; attempt < 4 && !refused; ++attempt) {
        ClickAndType(window, *user, "carol");
        ClickAndType(window, *password, "not-the-password");
        ombrixtest::RunAndCapture({ "xdotool", "mousemove", "--window", window, std::to_string(login->x),
                                      std::to_string(login->y), "click", "1" },
            m_env);
        refused = WaitForLog(child, "login/confirmation denied: Bad username/password", 15s);
    }
    ASSERT_TRUE(refused) << LogText();

    // The reason is on the Login tab, in red in the status row, while the Log
    // tab keeps the full line.
    int red = 0;
    for (int attempt = 0; attempt < 20 && red < 30; ++attempt) {
        if (const std::optional<ombrixtest::CapturedImage> after = ombrixtest::CaptureWindow(window, m_env))
            red = RedPixels(*after, *box);
        if (red < 30)
            std::this_thread::sleep_for(500ms);
    }
    EXPECT_GE(red, 30) << "no red notice in the status row";
    EXPECT_NE(LogText().find("[Ombrix] login/confirmation denied: Bad username/password"), std::string::npos);

    ombrixtest::ExpectExitZeroAfterSigterm(child, Output());
}
