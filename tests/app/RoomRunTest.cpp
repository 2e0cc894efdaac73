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

// The window is 1600 × 900 pixels and the lobby view covers it. On the Room
// tab the body runs from -0.956 to 0.956 in x and from 0.899 to -0.956 in y;
// its right column starts at 0.336 and the split line between the players
// table and the controls and chat lies at -0.0656.
constexpr int kWidth = 1600;
constexpr int kHeight = 900;
constexpr double kBodyLeft = -0.956;
constexpr double kBodyBottom = -0.956;
constexpr double kColumnStart = 0.336;
constexpr double kSplit = -0.0656;
// The tab strip's middle, and a point inside the Battles tab: the first three
// tabs are at least 92 pixels wide each, 4 pixels apart, from x = -0.966 on,
// and "Battles" is wider than 92 pixels.
constexpr double kTabY = 0.94;
constexpr double kBattlesTabX = -0.966 + (3 * 96 + 46) * 0.00125;
// The middle of the first row of the Battles table, below its header strip.
constexpr double kFirstBattleRowY = 0.768;

int PixelX(double x)
{
    return static_cast<int>(std::lround((x + 1.0) / 2.0 * kWidth));
}
int PixelY(double y)
{
    return static_cast<int>(std::lround((1.0 - y) / 2.0 * kHeight));
}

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

// The lines of the battle chat box, top to bottom, up to the last one that
// holds text. The first line's centre lies 0.035 below the split line and
// each next one a line advance (0.036 + 0.006 at this window height) lower;
// while the box is not full the oldest line is at the top. Only the part
// right of the widest prefix ("[hh:mm:ss] alice: ", 18 characters of 0.015)
// counts, so the time stamps and names (sky, or red for the user) stay out.
std::vector<ChatLine> ReadChat(const CapturedImage& image)
{
    const double advance = 0.042;
    const int left = PixelX(kBodyLeft + 0.008 + 18 * 0.015);
    const int right = PixelX(kColumnStart - 0.05);
    std::vector<ChatLine> lines;
    size_t lastWithText = 0;
    for (double y = kSplit - 0.035; y > kBodyBottom + 0.169; y -= advance) {
        ChatLine line { 0, 0 };
        for (int row = PixelY(y + 0.012); row <= PixelY(y - 0.012); ++row) {
            for (int x = left; x < right; ++x) {
                const auto p = image.At(x, row);
                line.yellow += IsYellow(p) ? 1 : 0;
                line.lime += IsLime(p) ? 1 : 0;
            }
        }
        lines.push_back(line);
        if (line.yellow + line.lime > 0)
            lastWithText = lines.size();
    }
    lines.resize(lastWithText);
    return lines;
}

// Whether the Battles table shows its first row selected (the first battle is
// selected once the list arrives): the row in the selected fill above its text.
bool BattleRowShown(const CapturedImage& image)
{
    for (int x = PixelX(-0.9); x < PixelX(0.5); ++x)
        if (ombrixtest::NearColor(image.At(x, PixelY(kFirstBattleRowY + 0.01)), 19, 40, 27, 4))
            return true;
    return false;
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

    // A left click at a point of the view, then the mouse rests on the empty
    // header of the right column so that nothing stays hovered.
    void Click(const std::string& window, double x, double y, int count = 1)
    {
        ombrixtest::RunAndCapture({ "xdotool", "mousemove", "--window", window, std::to_string(PixelX(x)),
                                      std::to_string(PixelY(y)), "click", "--repeat", std::to_string(count),
                                      "--delay", "80", "1", "sleep", "0.3", "mousemove", "--window", window,
                                      std::to_string(PixelX(0.9)), std::to_string(PixelY(-0.5)) },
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
        Click(*window, kBattlesTabX, kTabY);
        if (!CaptureUntil(*window, BattleRowShown, 10s))
            continue;
        Click(*window, -0.5, kFirstBattleRowY, 2);
        join = server.WaitForLine("JOINBATTLE 12 ", 10s);
    }
    ASSERT_TRUE(join) << LogText();
    // The joined room sends the restored status (not ready, a player) first.
    ASSERT_TRUE(server.WaitForLine("MYBATTLESTATUS ", 30s)) << LogText();
    size_t from = 0;

    // Ready through the controls row's toggle.
    std::optional<varnellobby::BattleStatusFields> status;
    for (int attempt = 0; attempt < 3 && !status; ++attempt) {
        from = server.ReceivedCount();
        Click(*window, kBodyLeft + 0.65, kSplit + 0.038);
        status = NextStatus(server, from);
    }
    ASSERT_TRUE(status) << LogText();
    EXPECT_TRUE(status->ready);
    EXPECT_FALSE(status->spectator);

    // Team 5: the team cell opens the list of numbers below the controls row
    // (its entries are 0.03 high, the own team's in the selected fill), and
    // the fifth entry picks it.
    const double listTop = kSplit + 0.058 + 0.002;
    const auto listOpen = [listTop](const CapturedImage& image) {
        for (int y = PixelY(listTop - 0.005); y < PixelY(listTop - 0.475); ++y)
            if (ombrixtest::NearColor(image.At(PixelX(kBodyLeft + 0.1), y), 15, 46, 51, 4))
                return true;
        return false;
    };
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        Click(*window, kBodyLeft + 0.0725, kSplit + 0.038);
        opened = CaptureUntil(*window, listOpen, 10s).has_value();
    }
    ASSERT_TRUE(opened);
    from = server.ReceivedCount();
    Click(*window, kBodyLeft + 0.05 + 0.03, listTop - 0.03 * 4 - 0.015);
    status = NextStatus(server, from);
    ASSERT_TRUE(status) << LogText();
    EXPECT_EQ(status->team, 4);
    EXPECT_TRUE(status->ready);
    // The host confirms the team (the server answers with the user's status),
    // and the list is closed.
    EXPECT_TRUE(CaptureUntil(*window, [&](const CapturedImage& image) { return !listOpen(image); }, 30s));

    // The room chat: focus its input, type, send with Enter.
    Click(*window, kBodyLeft + 0.3, kBodyBottom + 0.052);
    ombrixtest::RunAndCapture({ "xdotool", "type", "--window", *window, "--delay", "60", "hello room" }, m_env);
    ombrixtest::RunAndCapture({ "xdotool", "key", "--window", *window, "Return" }, m_env);
    ASSERT_TRUE(server.WaitForLine("SAYBATTLE hello room", 30s)) << LogText();

    // The founder's line in the host colour, bob's in the others'.
    server.SendLine("SAIDBATTLE alice welcome to the room everyone");
    const auto hostShown = CaptureUntil(
        *window, [](const CapturedImage& image) {
            const std::vector<ChatLine> lines = ReadChat(image);
            return !lines.empty() && lines.back().yellow > 20 && lines.back().lime == 0;
        },
        60s);
    ASSERT_TRUE(hostShown);
    server.SendLine("SAIDBATTLE bob thanks and good luck to all");
    const auto otherShown = CaptureUntil(
        *window, [](const CapturedImage& image) {
            const std::vector<ChatLine> lines = ReadChat(image);
            return lines.size() >= 2 && lines.back().lime > 20 && lines.back().yellow == 0;
        },
        60s);
    ASSERT_TRUE(otherShown);
    if (std::getenv("ROOMRUN_DUMP"))
        Dump(*otherShown, std::getenv("ROOMRUN_DUMP"));
    const std::vector<ChatLine> lines = ReadChat(*otherShown);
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
