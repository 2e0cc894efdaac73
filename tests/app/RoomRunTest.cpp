// The battle room of the built program against the scripted lobby server
// under the test X server, driven by real X events: the user joins battle 12
// with a double click on its row of the Battles tab,
// sets ready and a team through the Room tab's controls, writes in the room
// chat, and the founder's chat lines appear in the host colour. The lines the
// server receives are checked, the chat colours on the window's pixels.
#include "lobby/LobbyProtocol.h"
#include "support/ProgramProcess.h"
#include "support/ScriptedLobbyServer.h"
#include "support/TempHome.h"
#include "support/TracedRegions.h"
#include "support/WindowCapture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ombrixtest::CapturedImage;
using ombrixtest::ChildProcess;

namespace {

// The window is 1600 × 900 pixels and the lobby view covers it. Clicks aim
// at the click regions the view traced into the program log.
constexpr int kWidth = 1600;
constexpr int kHeight = 900;
constexpr int kTabAction = 1;
constexpr int kBattlesTab = 3;
constexpr int kBattleRow = 25;
constexpr int kFocusField = 28;
constexpr int kChatInputField = 9;
constexpr int kTeamDropDown = 30;
constexpr int kSetTeam = 32;
constexpr int kToggleReady = 38;

using Region = ombrixtest::TracedRegion;

// The chat body colours, anti-aliased over the dark chat box: the host's
// yellow (255, 242, 13) and the others' lime (26, 255, 61).
bool IsYellow(const std::array<uint8_t, 3>& p)
{
    return p[0] >= 150 && p[1] >= 140 && p[2] <= 60 && std::abs(p[0] - p[1]) <= 40;
}
bool IsLime(const std::array<uint8_t, 3>& p)
{
    return p[1] >= 150 && p[0] <= 90 && p[1] - p[2] >= 90;
}

// One line of the battle chat box as drawn: how many host (yellow) and other
// (lime) body pixels it holds.
struct ChatLine {
    int yellow;
    int lime;
};

// The lines of the battle chat box, top to bottom: the bands of pixel rows
// holding body colours between the controls row (its lowest control ends at
// `controlsBottom`) and the chat input field. Only the part right of the
// widest prefix ("[hh:mm:ss] alice: ", 18 characters, at most 0.015 each)
// counts, so the time stamps and names (sky, or red for the user) stay out;
// the field's right end keeps the scroll bar out. The focused field's top
// edge, a yellow line of about two pixels centred on the field's top, stays
// out too: reading stops three pixel rows above it.
std::vector<ChatLine> ReadChat(const CapturedImage& image, double controlsBottom, const Region& input)
{
    const ombrixtest::WindowPixel topLeft
        = ombrixtest::ViewPointPixel(input.x0 + 0.008 + 18 * 0.015, controlsBottom, kWidth, kHeight);
    const ombrixtest::WindowPixel bottomRight = ombrixtest::ViewPointPixel(input.x1, input.top, kWidth, kHeight);
    std::vector<ChatLine> lines;
    bool inLine = false;
    for (long row = topLeft.y + 1; row < bottomRight.y - 2; ++row) {
        ChatLine counts { 0, 0 };
        for (long x = topLeft.x; x < bottomRight.x; ++x) {
            const auto p = image.At(static_cast<int>(x), static_cast<int>(row));
            counts.yellow += IsYellow(p) ? 1 : 0;
            counts.lime += IsLime(p) ? 1 : 0;
        }
        const bool text = counts.yellow + counts.lime > 0;
        if (text && !inLine)
            lines.push_back({ 0, 0 });
        if (text) {
            lines.back().yellow += counts.yellow;
            lines.back().lime += counts.lime;
        }
        inLine = text;
    }
    return lines;
}

class RoomRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_FAIL() << "needs an X server: run the tests with the README's command (ctest under xvfb-run)";
        m_root = ombrixtest::MakeTempDir("ombrix-room-run");
        fs::create_directories(Home());
        m_env = ombrixtest::BaseChildEnvironment();
        m_env["HOME"] = Home().string();
        m_env["XDG_CONFIG_HOME"] = (Home() / ".config").string();
        m_env["XDG_DATA_HOME"] = (Home() / ".local" / "share").string();
        m_env["VARNEL_LOBBY_PASSWORD"] = "pw-carol";
        m_env["OMBRIX_TRACE_REGIONS"] = "1";
        ombrixtest::WriteFile(Home() / ".config" / "Ombrix" / "ombrix.ini",
            "[Ombrix]\nwindow_width=1600\nwindow_height=900\nrate=20\n");
        // No map mirror: its refresh would fail here and open the sync-failure box.
        ombrixtest::WriteFile(Home() / ".config" / "tavrin" / "ombrix.json", R"({"map_mirror_url": ""})");
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!m_root.empty())
            fs::remove_all(m_root, ignored);
    }

    fs::path Home() const { return m_root / "home"; }
    std::string Output() const { return ombrixtest::ReadFile(m_root / "output.txt"); }
    std::string LogText() const { return ombrixtest::ProgramLogText(Home() / ".local" / "share" / "Ombrix"); }

    bool WaitForLog(ChildProcess& child, const std::string& text, std::chrono::seconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (LogText().find(text) != std::string::npos)
                return true;
            if (child.Wait(0ms))
                return false;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // The regions of the newest traced frame.
    std::vector<Region> Regions() const { return ombrixtest::LatestTracedRegions(LogText()); }
    // Waits until the newest traced frame holds the region; the region then.
    std::optional<Region> WaitForRegion(ChildProcess& child, int action, int param, std::chrono::seconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline && !child.Wait(0ms)) {
            if (std::optional<Region> region = ombrixtest::FindTracedRegion(Regions(), action, param))
                return region;
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }
    // Waits until the newest traced frame has no region of the action.
    bool WaitWithout(int action, std::chrono::seconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::vector<Region> regions = Regions();
            if (std::none_of(regions.begin(), regions.end(), [&](const Region& r) { return r.action == action; }))
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // A left click in the middle of a region, then the mouse rests on the
    // empty header of the right column so that nothing stays hovered.
    void Click(const std::string& window, const Region& region, int count = 1)
    {
        const ombrixtest::WindowPixel at = ombrixtest::RegionCentrePixel(region, kWidth, kHeight);
        const ombrixtest::WindowPixel rest = ombrixtest::ViewPointPixel(0.9, -0.5, kWidth, kHeight);
        ombrixtest::RunAndCapture({ "xdotool", "mousemove", "--window", window, std::to_string(at.x),
                                      std::to_string(at.y), "click", "--repeat", std::to_string(count), "--delay",
                                      "80", "1", "sleep", "0.3", "mousemove", "--window", window,
                                      std::to_string(rest.x), std::to_string(rest.y) },
            m_env);
    }

    // The first capture for which the check holds; nothing on time-out (the
    // last capture is then written to the test's folder for a look).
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
        if (image && std::getenv("ROOMRUN_DUMP"))
            Dump(*image, std::getenv("ROOMRUN_DUMP"));
        return std::nullopt;
    }
    static void Dump(const CapturedImage& shot, const char* path)
    {
        FILE* f = std::fopen(path, "wb");
        std::fprintf(f, "P6 %d %d 255\n", shot.width, shot.height);
        std::fwrite(shot.rgb.data(), 1, shot.rgb.size(), f);
        std::fclose(f);
    }

    // The battle status of the next MYBATTLESTATUS line from index `from` on.
    std::optional<varnellobby::BattleStatusFields> NextStatus(ombrixtest::ScriptedLobbyServer& server, size_t from)
    {
        const std::optional<std::string> line = server.WaitForLine("MYBATTLESTATUS ", 30s, from);
        if (!line)
            return std::nullopt;
        const std::vector<std::string> words = varnellobby::SplitWords(*line);
        if (words.size() < 2)
            return std::nullopt;
        return varnellobby::DecodeBattleStatus(static_cast<uint32_t>(std::stoul(words[1])));
    }

    fs::path m_root;
    std::map<std::string, std::string> m_env;
};

TEST_F(RoomRun, JoinSetReadyAndTeamAndChatInTheRoom)
{
    // A display of its own: clicks, keys and pixels stay with this program.
    const ombrixtest::PrivateXServer xserver;
    ASSERT_FALSE(xserver.Display().empty()) << "the test X server did not start";
    m_env["DISPLAY"] = xserver.Display();
    ombrixtest::ScriptedLobbyServer server;
    server.AddAccount("carol", "pw-carol");
    server.SetWorld(ombrixtest::ScriptedWorld::Small()); // battle 12 of alice, bob in it
    m_env["VARNEL_LOBBY_HOST"] = server.Host();
    m_env["VARNEL_LOBBY_PORT"] = std::to_string(server.Port());
    m_env["VARNEL_LOBBY_USER"] = "carol";

    ChildProcess child;
    const std::string assets = (ombrixtest::SourceDir() / "assets").string();
    ASSERT_TRUE(child.Start(ombrixtest::ProgramPath().string(), { "--assets-dir", assets }, m_env, m_root.string(),
        (m_root / "output.txt").string()));
    const std::optional<std::string> window = ombrixtest::WaitForChildWindow(child, "Ombrix", m_env, 120s);
    ASSERT_TRUE(window) << Output();
    ASSERT_TRUE(server.WaitForLine("LOGIN carol", 120s)) << Output();
    ASSERT_TRUE(WaitForLog(child, "< LOGININFOEND", 60s)) << LogText();

    // Join: a click on the Battles tab, then a double click on the battle's
    // row. Clicks made while the window is still settling can be lost under
    // load: click again until the join arrives.
    std::optional<std::string> join;
    for (int attempt = 0; attempt < 6 && !join; ++attempt) {
        const std::optional<Region> tab = WaitForRegion(child, kTabAction, kBattlesTab, 60s);
        ASSERT_TRUE(tab) << LogText();
        Click(*window, *tab);
        const std::optional<Region> row = WaitForRegion(child, kBattleRow, 0, 10s);
        if (!row)
            continue;
        Click(*window, *row, 2);
        join = server.WaitForLine("JOINBATTLE 12 ", 10s);
    }
    ASSERT_TRUE(join) << LogText();
    // The joined room sends the restored status (not ready, a player) first.
    ASSERT_TRUE(server.WaitForLine("MYBATTLESTATUS ", 30s)) << LogText();
    size_t from = 0;

    // Ready through the controls row's toggle.
    std::optional<varnellobby::BattleStatusFields> status;
    for (int attempt = 0; attempt < 3 && !status; ++attempt) {
        const std::optional<Region> ready = WaitForRegion(child, kToggleReady, 0, 60s);
        ASSERT_TRUE(ready) << LogText();
        from = server.ReceivedCount();
        Click(*window, *ready);
        status = NextStatus(server, from);
    }
    ASSERT_TRUE(status) << LogText();
    EXPECT_TRUE(status->ready);
    EXPECT_FALSE(status->spectator);

    // Team 5: the team cell opens the list of numbers, and its fifth entry
    // picks it.
    std::optional<Region> fifth;
    for (int attempt = 0; attempt < 3 && !fifth; ++attempt) {
        const std::optional<Region> cell = WaitForRegion(child, kTeamDropDown, 0, 60s);
        ASSERT_TRUE(cell) << LogText();
        Click(*window, *cell);
        fifth = WaitForRegion(child, kSetTeam, 4, 10s);
    }
    ASSERT_TRUE(fifth) << LogText();
    from = server.ReceivedCount();
    Click(*window, *fifth);
    status = NextStatus(server, from);
    ASSERT_TRUE(status) << LogText();
    EXPECT_EQ(status->team, 4);
    EXPECT_TRUE(status->ready);
    // The host confirms the team (the server answers with the user's status),
    // and the list is closed.
    EXPECT_TRUE(WaitWithout(kSetTeam, 30s));

    // The room chat: focus its input, type, send with Enter.
    const std::optional<Region> input = WaitForRegion(child, kFocusField, kChatInputField, 60s);
    ASSERT_TRUE(input) << LogText();
    const std::optional<Region> ready = WaitForRegion(child, kToggleReady, 0, 60s);
    ASSERT_TRUE(ready) << LogText();
    Click(*window, *input);
    ombrixtest::RunAndCapture({ "xdotool", "type", "--window", *window, "--delay", "60", "hello room" }, m_env);
    ombrixtest::RunAndCapture({ "xdotool", "key", "--window", *window, "Return" }, m_env);
    ASSERT_TRUE(server.WaitForLine("SAYBATTLE hello room", 30s)) << LogText();
    // The server's echo of the own line comes first, so that the lines below
    // arrive in the order the test reads them.
    ASSERT_TRUE(WaitForLog(child, "< SAIDBATTLE carol hello room", 30s)) << LogText();

    // The founder's line in the host colour, bob's in the others'. The chat
    // lies between the lowest region above the input field (a control) and
    // the field.
    double controlsBottom = ready->bottom;
    for (const Region& region : Regions())
        if (region.bottom > input->top && region.x0 < input->x1 && region.x1 > input->x0)
            controlsBottom = std::min(controlsBottom, region.bottom);
    const auto read = [&](const CapturedImage& image) { return ReadChat(image, controlsBottom, *input); };
    server.SendLine("SAIDBATTLE alice welcome to the room everyone");
    const auto hostShown = CaptureUntil(
        *window, [&](const CapturedImage& image) {
            const std::vector<ChatLine> lines = read(image);
            return !lines.empty() && lines.back().yellow > 20 && lines.back().lime == 0;
        },
        60s);
    ASSERT_TRUE(hostShown);
    server.SendLine("SAIDBATTLE bob thanks and good luck to all");
    const auto otherShown = CaptureUntil(
        *window, [&](const CapturedImage& image) {
            const std::vector<ChatLine> lines = read(image);
            return lines.size() >= 2 && lines.back().lime > 20 && lines.back().yellow == 0;
        },
        60s);
    ASSERT_TRUE(otherShown);
    if (std::getenv("ROOMRUN_DUMP"))
        Dump(*otherShown, std::getenv("ROOMRUN_DUMP"));
    const std::vector<ChatLine> lines = read(*otherShown);
    ASSERT_GE(lines.size(), 3u);
    // The user's own line before them, in the others' colour.
    EXPECT_GT(lines[lines.size() - 2].yellow, 20);
    EXPECT_EQ(lines[lines.size() - 2].lime, 0);
    EXPECT_GT(lines[lines.size() - 3].lime, 20);
    EXPECT_EQ(lines[lines.size() - 3].yellow, 0);

    ASSERT_TRUE(child.Signal(SIGTERM));
    const std::optional<int> exitStatus = child.Wait(120s);
    ASSERT_TRUE(exitStatus.has_value());
    EXPECT_TRUE(WIFEXITED(*exitStatus) && WEXITSTATUS(*exitStatus) == 0) << Output();
}

} // namespace
