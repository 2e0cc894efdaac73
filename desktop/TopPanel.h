// The desktop's top panel: its fixed sizes, the layout that the drawing and
// the click handling share, the window labels of the task buttons and the
// Start menu, and the readers of the system's CPU and memory status files.
// Coordinates are window pixels from the left and from the bottom.
#pragma once

#include "core/PixelDraw.h"
#include "desktop/StartMenu.h"

#include <cstdint>
#include <ctime>
#include <istream>
#include <optional>
#include <string>
#include <vector>

class GLWindow;
class Tavrin;
struct CpuCoreSample;

struct PanelMetrics {
    double screenWidth { 1.0 };
    double screenHeight { 1.0 };
    double padding { 4.0 };
    double margin { 7.0 };
    double rowGap { 6.0 };
    double itemGap { 6.0 };
    double rowHeight { 28.0 };
    double panelHeight { 50.0 };
    double startWidth { 94.0 };
    double taskMinWidth { 100.0 };
    double taskMaxWidth { 320.0 };
    double menuGap { 8.0 };
    double menuPadding { 10.0 };
    double cpuBarWidth { 8.0 };
    double cpuBarGap { 2.0 };
    double boxPadding { 6.0 };
    double clockWidth { 232.0 };
    double clockRightGap { 10.0 };
    int rows { 1 };
    int fontSize { 19 };
    int menuFontSize { 19 };
    int clockFontSize { 31 };
    int dateFontSize { 20 };
};

struct TaskButton {
    PixelRect rect;
    std::string label;
    int64_t windowId { 0 };
};

struct StartMenuItem {
    PixelRect rect;
    std::string command;
    std::string label;
    bool separator { false };
};

// One frame's (or one mouse event's) panel; empty rectangles are absent parts.
struct TopPanelLayout {
    PixelRect panel;
    PixelRect startButton;
    PixelRect memoryBox;
    PixelRect frameRateBox;
    PixelRect cpuBox;
    PixelRect clock;
    std::vector<TaskButton> firstRowButtons;
    std::vector<TaskButton> otherRowButtons;
    PixelRect startMenu;
    std::vector<StartMenuItem> startMenuItems;
};

PanelMetrics TopPanelMetrics(const Tavrin& shell);

// The window's title (or "Window <id>" when it has none), with "[<id>] " in
// front when asked; "Window <id>" or "Window" without a window.
std::string WindowLabel(const GLWindow* window, int64_t id, bool withId);
// Edges included, whichever way round the corners are given.
bool PixelRectContains(const PixelRect& rect, double x, double y);
bool PixelRectEmpty(const PixelRect& rect);
// Hardware threads, 1 when the system reports none, at most 256.
int HardwareThreadCount();

// Counters of one core line of the kernel's CPU statistics.
struct CpuTimes {
    uint64_t total { 0 };
    uint64_t idle { 0 };
};
// The per-core lines ("cpu0", "cpu1", ...) of a CPU statistics file; the
// summary line and anything else are skipped.
std::vector<CpuTimes> ParseCpuStat(std::istream& in);
// Folds one reading into the samples: a new core count starts over with zero
// usage; otherwise each core's usage moves towards its busy share since the
// previous reading.
void UpdateCpuSamples(std::vector<CpuCoreSample>& samples, const std::vector<CpuTimes>& reading);
// Share of memory in use (0..1) from a memory information file; empty
// without a non-zero total.
std::optional<double> ParseMemoryUsed(std::istream& in);

// The clock's texts: "h:MM:SS AM" (the hour without a leading zero) and "DD/MM/YYYY".
struct PanelClockText {
    std::string time;
    std::string date;
};
PanelClockText FormatPanelClock(const std::tm& local);
PanelClockText CurrentPanelClockText();
// The leading digits and colons of a time text, and what follows without blanks.
struct SplitClockTime {
    std::string digits;
    std::string suffix;
};
SplitClockTime SplitClockTimeText(const std::string& time);
