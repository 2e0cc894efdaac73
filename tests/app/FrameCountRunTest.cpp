// The built program on its own X server, logged in to the scripted lobby
// server, draws a frame only when what it shows changed: left idle on the
// Login tab for five seconds it draws at most a handful of frames, and a
// server line that changes the battle list on the Battles tab is drawn in
// exactly the frame that applies it, with no frames after it. The program
// logs "frame drawn" for every frame it draws (OMBRIX_TRACE_FRAMES); every
// log record carries its time and the loop's frame number.
#include "support/LocalHttpServer.h"
#include "support/ProgramProcess.h"
#include "support/ScriptedLobbyServer.h"
#include "support/TempHome.h"
#include "support/WindowCapture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// One log record: "[   12.345] [F123] [Info] [Category] message".
struct Record {
    double seconds { 0.0 };
    uint64_t frame { 0 };
    std::string message;
};

std::vector<Record> Records(const std::string& log)
{
    std::vector<Record> records;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        Record record;
        char* end = nullptr;
        if (line.size() < 16 || line[0] != '[')
            continue;
        record.seconds = std::strtod(line.c_str() + 1, &end);
        const size_t frame = line.find("] [F");
        if (frame == std::string::npos)
            continue;
        record.frame = std::strtoull(line.c_str() + frame + 4, nullptr, 10);
        // The message follows the third "] " after the frame.
        size_t at = frame;
        for (int i = 0; i < 3 && at != std::string::npos; ++i)
            at = line.find("] ", at + 1);
        if (at == std::string::npos)
            continue;
        record.message = line.substr(at + 2);
        records.push_back(record);
    }
    return records;
}

// The last record whose message holds the text.
std::optional<Record> Last(const std::vector<Record>& records, const std::string& text)
{
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        if (it->message.find(text) != std::string::npos)
            return *it;
    return std::nullopt;
}

std::vector<Record> FramesDrawn(const std::vector<Record>& records)
{
    std::vector<Record> drawn;
    for (const Record& record : records)
        if (record.message.find("frame drawn") != std::string::npos)
            drawn.push_back(record);
    return drawn;
}

// The box (x0, top, x1, bottom in NDC) of the region "action:param:" in a
// "view regions:" message.
std::optional<std::array<double, 4>> RegionBox(const std::string& regions, const std::string& key)
{
    const size_t at = regions.find(" " + key);
    if (at == std::string::npos)
        return std::nullopt;
    std::array<double, 4> box {};
    const char* cursor = regions.c_str() + at + 1 + key.size();
    for (double& value : box) {
        char* end = nullptr;
        value = std::strtod(cursor, &end);
        if (end == cursor)
            return std::nullopt;
        cursor = *end == ',' ? end + 1 : end;
    }
    return box;
}

class FrameCountRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs the test X server (the test command runs ctest under xvfb-run)";
        m_root = ombrixtest::MakeTempDir("ombrix-frame-count");
        m_env = ombrixtest::ProgramRunEnvironment(m_root);
        m_env["OMBRIX_TRACE_FRAMES"] = "1";
        m_env["OMBRIX_TRACE_REGIONS"] = "1";
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!m_root.empty())
            fs::remove_all(m_root, ignored);
    }

    fs::path DataFolder() const { return m_root / "home" / ".local" / "share" / "Ombrix"; }
    std::vector<Record> Log() const { return Records(ombrixtest::ProgramLogText(DataFolder())); }
    // Waits until a record holding the text is in the log.
    std::optional<Record> WaitForRecord(const std::string& text, std::chrono::seconds timeout = 60s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (const std::optional<Record> found = Last(Log(), text))
                return found;
            if (m_child.Wait(0ms))
                return std::nullopt;
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }

    fs::path m_root;
    std::map<std::string, std::string> m_env;
    ombrixtest::ChildProcess m_child;
};

TEST_F(FrameCountRun, AnIdleWindowDrawsNothingAndAServerLineDrawsTheNextFrame)
{
    const ombrixtest::PrivateXServer xserver;
    ASSERT_FALSE(xserver.Display().empty()) << "the test X server did not start";
    m_env["DISPLAY"] = xserver.Display();
    ombrixtest::ScriptedLobbyServer server;
    server.AddAccount("carol", "pw-carol");
    server.SetWorld(ombrixtest::ScriptedWorld::Small());
    // A map mirror that answers, so that no failure box covers the tabs.
    ombrixtest::LocalHttpServer mirror(m_root / "www");
    ASSERT_TRUE(mirror.Started());
    mirror.Put("maps/index.html", "<a href=\"Red_Canyon_1.0.vdz\">Red Canyon</a>\n");
    ombrixtest::WriteFile(m_root / "home" / ".config" / "Ombrix" / "ombrix.ini",
        "[Ombrix]\nwindow_width=1600\nwindow_height=900\nrate=20\n");
    ombrixtest::WriteFile(m_root / "home" / ".config" / "tavrin" / "ombrix.json",
        "{ \"map_mirror_url\": \"" + mirror.BaseUrl() + "/maps\" }\n");
    m_env["VARNEL_LOBBY_HOST"] = server.Host();
    m_env["VARNEL_LOBBY_PORT"] = std::to_string(server.Port());
    m_env["VARNEL_LOBBY_USER"] = "carol";
    m_env["VARNEL_LOBBY_PASSWORD"] = "pw-carol";
    const std::string assets = (ombrixtest::SourceDir() / "assets").string();
    ASSERT_TRUE(m_child.Start(ombrixtest::ProgramPath().string(), { "--assets-dir", assets }, m_env, m_root.string(),
        (m_root / "output.txt").string()));
    const std::optional<std::string> window = ombrixtest::WaitForChildWindow(m_child, "Ombrix", m_env, 120s);
    ASSERT_TRUE(window) << ombrixtest::ReadFile(m_root / "output.txt");
    ASSERT_TRUE(WaitForRecord("< LOGININFOEND"));
    ASSERT_TRUE(WaitForRecord("local scan:"));
    ASSERT_TRUE(WaitForRecord("map mirror refresh complete"));

    // Idle on the Login tab: five seconds, closed by a line that shows
    // nowhere on this tab.
    std::this_thread::sleep_for(1s);
    const auto idleStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(5500ms);
    server.SendLine("PONG");
    const std::optional<Record> idleEnd = WaitForRecord("< PONG");
    ASSERT_TRUE(idleEnd);
    const double idleSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - idleStart).count();
    ASSERT_GE(idleSeconds, 5.0);
    size_t idleFrames = 0;
    for (const Record& record : FramesDrawn(Log()))
        idleFrames += record.seconds >= idleEnd->seconds - 5.0 && record.frame < idleEnd->frame;
    EXPECT_LE(idleFrames, 3u) << "frames drawn in five idle seconds at 20 frames per second";

    // The Battles tab; once it settled, a new battle is drawn in the frame
    // that applies its line, and nothing is drawn after it.
    const std::optional<Record> loginRegions = Last(Log(), "view regions:");
    ASSERT_TRUE(loginRegions);
    const std::optional<std::array<double, 4>> battlesTab = RegionBox(loginRegions->message, "1:3:");
    ASSERT_TRUE(battlesTab) << "no Battles tab in " << loginRegions->message;
    const long px = std::lround(((*battlesTab)[0] + (*battlesTab)[2]) / 4.0 * 1600 + 800);
    const long py = std::lround(900 - ((*battlesTab)[1] + (*battlesTab)[3]) / 4.0 * 900 - 450);
    ombrixtest::RunAndCapture({ "xdotool", "mousemove", "--window", *window, std::to_string(px), std::to_string(py),
                                  "click", "1" },
        m_env);
    const auto battleRowsShown = [&] {
        const std::optional<Record> regions = Last(Log(), "view regions:");
        return regions && regions->message.find(" 25:0:") != std::string::npos;
    };
    for (auto until = std::chrono::steady_clock::now() + 60s; !battleRowsShown() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(battleRowsShown()) << "the Battles tab did not open: " << Last(Log(), "view regions:")->message;
    std::this_thread::sleep_for(2s);
    server.SendLine("BATTLEOPENED 77 0 0 alice 127.0.0.1 8452 8 0 0 1234567 torvik\t105.0\tDune Sea\tFresh battle"
                    "\tQuandor 1.2");
    const std::optional<Record> opened = WaitForRecord("< BATTLEOPENED 77");
    ASSERT_TRUE(opened);
    std::this_thread::sleep_for(2s);
    server.SendLine("PONG");
    std::optional<Record> after;
    ASSERT_TRUE(ombrixtest::WaitForProgramLog(m_child, DataFolder(), "< PONG", 30s));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        after = Last(Log(), "< PONG");
        if (after && after->frame > opened->frame)
            break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(after && after->frame > opened->frame + 20) << "the closing line came too soon";
    std::vector<uint64_t> drawnAround;
    for (const Record& record : FramesDrawn(Log()))
        if (record.frame >= opened->frame && record.frame < after->frame)
            drawnAround.push_back(record.frame);
    ASSERT_FALSE(drawnAround.empty()) << "the new battle was not drawn";
    EXPECT_EQ(drawnAround.front(), opened->frame) << "the battle list was not drawn in the frame that changed it";
    EXPECT_EQ(drawnAround.size(), 1u) << "frames drawn after the change with nothing new to show";

    ASSERT_TRUE(m_child.Signal(SIGTERM));
    const std::optional<int> status = m_child.Wait(120s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

} // namespace
