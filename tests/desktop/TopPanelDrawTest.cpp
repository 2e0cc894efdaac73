// The top panel on a desktop: clicks on the Start button, a menu entry and a
// task button through the desktop's mouse routing, and the drawn pixels of
// the panel, its buttons and meters. Needs Xvfb.
#include "desktop/DesktopFixture.h"

#include "desktop/ShellWindows.h"
#include "desktop/TopPanel.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using ombrixtest::ColorNear;

class TopPanelDrawTest : public ombrixtest::DesktopTest {
protected:
    int Width() const override { return 1200; }
    int Height() const override { return 700; }

    void SetUp() override
    {
        DesktopTest::SetUp();
        shell->topPanelShown = true;
        status = Home().Root() / "status";
        fs::create_directories(status);
        shell->statusFilesRoot = status.string();
        shell->statusClock = [this] { return now; };
        WriteStatus("cpu0 10 0 10 80\ncpu1 10 0 10 80\n", "MemTotal: 1000 kB\nMemAvailable: 500 kB\n");
    }
    void WriteStatus(const std::string& stat, const std::string& meminfo)
    {
        std::ofstream(status / "stat") << stat;
        std::ofstream(status / "meminfo") << meminfo;
    }
    GLWindow* Add(int64_t id, const std::string& title, double x1, double y1, double x2, double y2)
    {
        return ombrixtest::AddShellWindow(*shell, id, title, x1, y1, x2, y2);
    }
    // A left click at a point of the panel's bottom-up pixel space.
    void ClickPanel(double x, double y)
    {
        const double py = Height() - y;
        Mouse(x, py);
        Mouse(x, py, { 0 });
        Mouse(x, py);
    }
    static std::pair<double, double> Centre(const PixelRect& r) { return { (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2 }; }
    const TaskButton& ButtonFor(const TopPanelLayout& layout, int64_t id)
    {
        for (const auto* list : { &layout.firstRowButtons, &layout.otherRowButtons })
            for (const TaskButton& b : *list)
                if (b.windowId == id)
                    return b;
        ADD_FAILURE() << "no task button for " << id;
        return layout.firstRowButtons.front();
    }
    std::array<uint8_t, 4> At(double x, double y) const { return m_gl->Pixel(int(x), int(y)); }
    void Frame()
    {
        m_gl->Clear(0, 0, 0, 1);
        shell->DrawStatusBar();
    }

    fs::path status;
    uint64_t now { 10000 };
};

TEST_F(TopPanelDrawTest, StartMenuEntryAndTaskButtonWorkThroughTheMouse)
{
    GLWindow* editor = Add(1, "Editor", -0.9, 0.2, -0.3, -0.6);
    Add(2, "Lobby", 0.2, 0.2, 0.9, -0.6);
    Frame();
    const auto [sx, sy] = Centre(shell->BuildTopPanel(false).startButton);
    ClickPanel(sx, sy);
    ASSERT_TRUE(shell->startMenuOpen);

    Frame();
    const TopPanelLayout open = shell->BuildTopPanel(true);
    // The Start button looks pressed, the menu's items are drawn below the panel.
    EXPECT_TRUE(ColorNear(At(open.startButton.x0 + 3, sy), 31, 87, 51, 3));
    const StartMenuItem& helpItem = open.startMenuItems[0];
    ASSERT_EQ(helpItem.command, "help");
    EXPECT_TRUE(ColorNear(At(helpItem.rect.x1 - 4, helpItem.rect.y0 + 4), 28, 36, 46, 3));

    // An empty part of the panel keeps the menu open; the entry runs its command.
    ClickPanel(5, Height() - 20);
    EXPECT_TRUE(shell->startMenuOpen);
    const auto [hx, hy] = Centre(helpItem.rect);
    ClickPanel(hx, hy);
    EXPECT_FALSE(shell->startMenuOpen);
    ASSERT_NE(shell->FindWindow(kHelpWindowId), nullptr);
    EXPECT_TRUE(shell->FindWindow(kHelpWindowId)->visible);

    // The editor's task button brings it forward, a second press puts it away.
    const TopPanelLayout closed = shell->BuildTopPanel(false);
    const PixelRect editorButton = ButtonFor(closed, 1).rect;
    const auto [ex, ey] = Centre(editorButton);
    ClickPanel(ex, ey);
    EXPECT_TRUE(editor->focused && editor->visible);
    EXPECT_EQ(shell->drawOrder.front(), 1);
    Frame();
    // Highlighted and under the mouse: (0.18, 0.22, 0.10) + 0.08.
    EXPECT_TRUE(ColorNear(At(editorButton.x0 + 3, editorButton.y0 + 3), 66, 77, 46, 3));
    ClickPanel(ex, ey);
    EXPECT_FALSE(editor->visible);

    // Moved off the panel: the hidden editor's button is dimmed, the lobby's plain.
    Mouse(600, 650);
    Frame();
    EXPECT_TRUE(ColorNear(At(editorButton.x0 + 3, editorButton.y0 + 3), 46, 36, 20, 3));
    const PixelRect lobbyButton = ButtonFor(closed, 2).rect;
    EXPECT_TRUE(ColorNear(At(lobbyButton.x0 + 3, lobbyButton.y0 + 3), 36, 46, 66, 3));
    // Panel background and the gold strip along its bottom edge.
    EXPECT_TRUE(ColorNear(At(5, Height() - 30), 15, 20, 29, 3));
    EXPECT_TRUE(ColorNear(At(300, closed.panel.y0 + 2), 209, 199, 61, 3));
    EXPECT_TRUE(ColorNear(At(300, closed.panel.y0 - 3), 0, 0, 0, 2));
}

TEST_F(TopPanelDrawTest, AClickBelowClosesTheMenuAndReachesNoWindow)
{
    GLWindow* lobby = Add(2, "Lobby", -0.2, 0.2, 0.9, -0.9);
    shell->startMenuOpen = true;
    ClickPanel(1100, 100);
    EXPECT_FALSE(shell->startMenuOpen);
    EXPECT_FALSE(lobby->focused);
    EXPECT_NE(shell->activeWindowId, 2);
    // With the menu closed the mouse reaches the window.
    ClickPanel(1000, 150);
    EXPECT_EQ(shell->activeWindowId, 2);
}

TEST_F(TopPanelDrawTest, MetersShowMemoryAndCpuLoad)
{
    // Two fully busy cores are both red: the last core's hue wraps to the first's.
    shell->cpuSamples = { { 100, 0, 1.0f }, { 100, 0, 1.0f } };
    shell->lastCpuSampleTime = now;
    WriteStatus("", "MemTotal: 10000 kB\nMemAvailable: 5 kB\n"); // 0.9995 used
    Frame();
    const TopPanelLayout layout = shell->BuildTopPanel(false);
    const PixelRect cpu = layout.cpuBox;
    const double mid = (cpu.y0 + cpu.y1) / 2;
    const double barWidth = (cpu.x1 - cpu.x0 - 12 - 2) / 2;
    for (double x : { cpu.x0 + 6 + barWidth / 2, cpu.x1 - 6 - barWidth / 2 }) {
        const auto pixel = At(x, mid);
        EXPECT_GT(pixel[0], 220);
        EXPECT_LT(pixel[1], 70);
    }
    const PixelRect mem = layout.memoryBox;
    const double gaugeX = mem.x0 + 6 + 10, gaugeY = (mem.y0 + mem.y1) / 2;
    EXPECT_TRUE(ColorNear(At(gaugeX, gaugeY), 46, 205, 127, 6));
    // Nothing used: the disc stays dark.
    WriteStatus("", "MemTotal: 10000 kB\nMemAvailable: 10000 kB\n");
    shell->memorySampleValid = false;
    now += 1000;
    Frame();
    EXPECT_LT(At(gaugeX, gaugeY)[1], 60);
}

TEST_F(TopPanelDrawTest, AHiddenPanelDrawsAndSamplesNothing)
{
    shell->topPanelShown = false;
    Frame();
    EXPECT_EQ(shell->lastCpuSampleTime, 0u);
    EXPECT_FALSE(shell->memorySampleValid);
    EXPECT_TRUE(ColorNear(At(5, Height() - 30), 0, 0, 0, 2));
}

} // namespace
