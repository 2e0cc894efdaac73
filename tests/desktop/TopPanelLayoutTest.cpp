// The top panel's layout: heights, the fixed boxes, task buttons over rows
// and window counts, labels and the Start menu. No renderer: text widths come
// from the fallback measure (0.55 of the size per byte, at least 18 px).
#include "support/ToolkitTestEnv.h"

#include "desktop/ShellWindows.h"
#include "desktop/Tavrin.h"
#include "desktop/TopPanel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using ombrixtest::ToolkitTestEnv;

void ExpectRect(const PixelRect& r, double x0, double y0, double x1, double y1)
{
    EXPECT_DOUBLE_EQ(r.x0, x0);
    EXPECT_DOUBLE_EQ(r.y0, y0);
    EXPECT_DOUBLE_EQ(r.x1, x1);
    EXPECT_DOUBLE_EQ(r.y1, y1);
}

class TopPanelLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed core count keeps the CPU box the same on every machine.
        shell.cpuSamples.assign(4, CpuCoreSample {});
    }
    void TearDown() override
    {
        for (auto& [id, window] : shell.windows)
            window->Deinit();
    }
    GLWindow* Add(int64_t id, const std::string& title) { return ombrixtest::AddShellWindow(shell, id, title); }
    // The old stand-ins go first: they restore the real screen when destroyed.
    void Screen(int width, int height)
    {
        env.reset();
        env = std::make_unique<ToolkitTestEnv>(width, height);
    }

    std::unique_ptr<ToolkitTestEnv> env = std::make_unique<ToolkitTestEnv>(1600, 900);
    Tavrin shell;
};

TEST(TopPanelHeightTest, RowsAreClampedToOneToSix)
{
    EXPECT_EQ(TopPanelHeight(0), 50.0);
    EXPECT_EQ(TopPanelHeight(1), 50.0);
    EXPECT_EQ(TopPanelHeight(3), 118.0);
    EXPECT_EQ(TopPanelHeight(6), 220.0);
    EXPECT_EQ(TopPanelHeight(9), 220.0);
}

TEST_F(TopPanelLayoutTest, ThreeRowsOnAWideScreenPlaceTheFixedParts)
{
    shell.topPanelRows = 3;
    const TopPanelLayout layout = shell.BuildTopPanel(false);
    ExpectRect(layout.panel, 0, 782, 1600, 900);
    ExpectRect(layout.startButton, 11, 861, 105, 889);
    ExpectRect(layout.clock, 1329, 793, 1589, 889);
    // Four cores: 3 gaps of 2 and 4 bars of 8 plus padding, at least 52.
    ExpectRect(layout.cpuBox, 1271, 793, 1323, 889);
    EXPECT_DOUBLE_EQ(layout.memoryBox.x1, 1265);
    EXPECT_DOUBLE_EQ(layout.frameRateBox.x1, layout.memoryBox.x0 - 6);
    EXPECT_TRUE(layout.startMenuItems.empty());
    EXPECT_TRUE(PixelRectEmpty(layout.startMenu));
}

TEST_F(TopPanelLayoutTest, NoWindowsMeansNoTaskButtons)
{
    const TopPanelLayout layout = shell.BuildTopPanel(false);
    EXPECT_TRUE(layout.firstRowButtons.empty());
    EXPECT_TRUE(layout.otherRowButtons.empty());
}

struct RowCase {
    int width;
    uint32_t rows;
    int windows;
    size_t firstRow;
    size_t otherRows;
    double lastWidth;
};

class TopPanelRowsTest : public TopPanelLayoutTest, public ::testing::WithParamInterface<RowCase> { };

TEST_P(TopPanelRowsTest, ButtonsFillTheRowsLeftOfTheMeters)
{
    const RowCase c = GetParam();
    Screen(c.width, 900);
    shell.topPanelRows = c.rows;
    for (int i = 1; i <= c.windows; ++i)
        Add(i, "Editor"); // 100 px, the narrowest task button

    const TopPanelLayout layout = shell.BuildTopPanel(false);
    ASSERT_EQ(layout.firstRowButtons.size(), c.firstRow);
    ASSERT_EQ(layout.otherRowButtons.size(), c.otherRows);
    EXPECT_EQ(layout.firstRowButtons[0].label, "Logs");
    EXPECT_EQ(layout.firstRowButtons[0].windowId, kDebugConsoleWindowId);
    EXPECT_EQ(layout.firstRowButtons[1].label, "Keys");
    EXPECT_EQ(layout.firstRowButtons[1].windowId, kKeybindEditorWindowId);
    EXPECT_DOUBLE_EQ(layout.firstRowButtons[0].rect.x0, 111); // right of the Start button

    const double limit = layout.frameRateBox.x0 - 6;
    const TaskButton& last = c.otherRows ? layout.otherRowButtons.back() : layout.firstRowButtons.back();
    EXPECT_NEAR(last.rect.x1 - last.rect.x0, c.lastWidth, 1e-9);
    int64_t expectedId = 1;
    double previousRight = 0;
    double previousTop = 900 - 11;
    for (const auto* list : { &layout.firstRowButtons, &layout.otherRowButtons }) {
        for (const TaskButton& b : *list) {
            EXPECT_LE(b.rect.x1, limit);
            EXPECT_DOUBLE_EQ(b.rect.y1 - b.rect.y0, 28);
            if (b.rect.y1 != previousTop) { // a new row starts at the left inset, 34 px lower
                EXPECT_DOUBLE_EQ(b.rect.y1, previousTop - 34);
                EXPECT_DOUBLE_EQ(b.rect.x0, 11);
                previousTop = b.rect.y1;
            } else if (previousRight > 0) {
                EXPECT_DOUBLE_EQ(b.rect.x0, previousRight + 6);
            }
            previousRight = b.rect.x1;
            if (b.windowId != kDebugConsoleWindowId && b.windowId != kKeybindEditorWindowId) {
                EXPECT_EQ(b.windowId, expectedId++);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WidthsAndCounts, TopPanelRowsTest,
    ::testing::Values(
        // Everything fits on the first row.
        RowCase { 1600, 1, 3, 5, 0, 100 },
        // One row: eight windows fit, less than 80 px remain, the rest get nothing.
        RowCase { 1600, 1, 12, 10, 0, 100 },
        // Three rows: the eighth window wraps to the second row.
        RowCase { 1600, 3, 12, 9, 5, 100 },
        // Two rows full: ten on the second row, the rest dropped.
        RowCase { 1600, 2, 30, 9, 10, 100 },
        // 89.25 px remain: the ninth window's button shrinks to them.
        RowCase { 1690, 1, 12, 11, 0, 89.25 }),
    [](const ::testing::TestParamInfo<RowCase>& info) {
        const RowCase& c = info.param;
        return "Width" + std::to_string(c.width) + "Rows" + std::to_string(c.rows) + "Windows"
            + std::to_string(c.windows);
    });

TEST_F(TopPanelLayoutTest, TaskOrderPutsTheToolsFirstAndSkipsHighIds)
{
    Add(7, "Seven");
    Add(kKeybindEditorWindowId, "Keybinds");
    Add(2, "Two");
    Add(kDebugConsoleWindowId, "Console");
    Add(kHelpWindowId, "Help");
    Add(9000, "Tool");
    EXPECT_EQ(shell.TaskButtonWindowIds(),
        (std::vector<int64_t> { kDebugConsoleWindowId, kKeybindEditorWindowId, 2, 7 }));

    const TopPanelLayout layout = shell.BuildTopPanel(true);
    // Logs, Keys, then 2 and 7 once each.
    ASSERT_EQ(layout.firstRowButtons.size(), 4u);
    EXPECT_EQ(layout.firstRowButtons[2].windowId, 2);
    EXPECT_EQ(layout.firstRowButtons[3].windowId, 7);
    const std::string lastCommand = layout.startMenuItems.back().command;
    EXPECT_EQ(lastCommand, "window:7");
}

TEST_F(TopPanelLayoutTest, LabelsNameUntitledWindowsAndShortenLongTitles)
{
    Add(5, "");
    const std::string longTitle(40, 'x');
    Add(6, longTitle);
    EXPECT_EQ(WindowLabel(shell.FindWindow(5), 5, false), "Window 5");
    EXPECT_EQ(WindowLabel(shell.FindWindow(5), 5, true), "[5] Window 5");
    EXPECT_EQ(WindowLabel(nullptr, 5, true), "Window 5");
    EXPECT_EQ(WindowLabel(nullptr, 5, false), "Window");

    const TopPanelLayout layout = shell.BuildTopPanel(true);
    ASSERT_EQ(layout.firstRowButtons.size(), 4u);
    // Without a font every cell counts 18 px: the 101.6 px button keeps 6 characters.
    EXPECT_EQ(layout.firstRowButtons[2].windowId, 5);
    EXPECT_EQ(layout.firstRowButtons[2].label, "Win...");
    // 320 px wide, an 18 px cell: (320 - 18) / 18 = 16 characters.
    EXPECT_EQ(layout.firstRowButtons[3].label, std::string(13, 'x') + "...");
    EXPECT_EQ(layout.startMenuItems[10].label, "[5] Window 5");
}

TEST_F(TopPanelLayoutTest, StartMenuHangsBelowThePanelWithItsEntries)
{
    shell.topPanelRows = 1;
    Add(3, "Lobby")->visible = false;
    Add(4, "Editor")->active = false;
    shell.transformEdit = true;

    const TopPanelLayout layout = shell.BuildTopPanel(true);
    ASSERT_EQ(layout.startMenuItems.size(), 12u);
    // Nine commands, a separator, two windows: 2 × 10 + 11 × 28 + 10 high.
    ExpectRect(layout.startMenu, 11, 842 - 338, layout.startMenu.x1, 842);
    EXPECT_GE(layout.startMenu.x1 - layout.startMenu.x0, 220);
    EXPECT_EQ(layout.startMenuItems[0].command, "help");
    ExpectRect(layout.startMenuItems[0].rect, 21, 804, layout.startMenu.x1 - 10, 832);
    EXPECT_EQ(layout.startMenuItems[5].label, "Transform Mode: ON");
    EXPECT_TRUE(layout.startMenuItems[9].separator);
    ExpectRect(layout.startMenuItems[9].rect, 21, 570, layout.startMenu.x1 - 10, 580);
    EXPECT_EQ(layout.startMenuItems[10].label, "[3] Lobby [hidden]");
    EXPECT_EQ(layout.startMenuItems[11].label, "[4] Editor [closed]");
    EXPECT_DOUBLE_EQ(layout.startMenuItems[11].rect.y0, 570 - 56);
}

TEST_F(TopPanelLayoutTest, AShortScreenClampsTheMenuButNotItsItems)
{
    Screen(800, 200);
    shell.topPanelRows = 1;
    const TopPanelLayout layout = shell.BuildTopPanel(true);
    // y1 = 200 - 50 - 8 = 142; 9 entries and a separator need 282 px.
    EXPECT_DOUBLE_EQ(layout.startMenu.y1, 142);
    EXPECT_DOUBLE_EQ(layout.startMenu.y0, 18);
    EXPECT_LT(layout.startMenuItems.back().rect.y0, 18);
}

TEST(PixelRectContainsTest, EdgesCountAndCornersMayComeEitherWay)
{
    EXPECT_TRUE(PixelRectContains({ 10, 10, 20, 20 }, 10, 20));
    EXPECT_TRUE(PixelRectContains({ 20, 20, 10, 10 }, 15, 15));
    EXPECT_FALSE(PixelRectContains({ 10, 10, 20, 20 }, 20.5, 15));
    EXPECT_GE(HardwareThreadCount(), 1);
    EXPECT_LE(HardwareThreadCount(), 256);
}

} // namespace

namespace {

std::tm At(int hour, int minute, int second)
{
    std::tm t {};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 7;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(PanelClockTest, TwelveHourTimeWithoutALeadingZeroAndTheDate)
{
    struct Case {
        std::tm time;
        const char* text;
        const char* digits;
        const char* suffix;
    };
    const Case cases[] = {
        { At(0, 30, 0), "12:30:00 AM", "12:30:00", "AM" },
        { At(9, 5, 7), "9:05:07 AM", "9:05:07", "AM" },
        { At(13, 0, 59), "1:00:59 PM", "1:00:59", "PM" },
        { At(23, 59, 59), "11:59:59 PM", "11:59:59", "PM" },
    };
    for (const Case& c : cases) {
        const PanelClockText texts = FormatPanelClock(c.time);
        EXPECT_EQ(texts.time, c.text);
        EXPECT_EQ(texts.date, "07/12/2026");
        const SplitClockTime parts = SplitClockTimeText(texts.time);
        EXPECT_EQ(parts.digits, c.digits);
        EXPECT_EQ(parts.suffix, c.suffix);
    }
    EXPECT_EQ(SplitClockTimeText("AM").digits, "");
}

} // namespace
