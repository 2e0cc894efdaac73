// The top panel's sizes and layout: panel, Start button, meter boxes, clock,
// task buttons in rows and, while open, the Start menu. The drawing and the
// click handling both build it from the desktop's current state.
#include "desktop/TopPanel.h"

#include "core/Core.h"
#include "core/Rend.h"
#include "core/UiZoom.h"
#include "desktop/Notifications.h"
#include "desktop/Tavrin.h"
#include "widgets/ToolkitEnv.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// Inset of the panel's content from its edges: padding plus margin.
constexpr double kInset = 11.0;
constexpr double kToolButtonWidth = 64.0;
// Narrowest a shrunk task button may get before the walk gives up.
constexpr double kLastButtonMinWidth = 80.0;
constexpr double kMenuItemHeight = 28.0;
constexpr double kMenuSeparatorHeight = 10.0;
constexpr double kMenuMinWidth = 220.0;
constexpr double kMenuMaxWidth = 460.0;
constexpr double kMenuBottomLimit = 18.0;

// Moves the id and keeps the order of the rest; an id that is not in the list is not added.
void MoveIdToFront(std::vector<int64_t>& ids, int64_t id)
{
    const auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end())
        return;
    ids.erase(it);
    ids.insert(ids.begin(), id);
}

// Places a box of the given width to the left of v; v moves to its left edge.
PixelRect PlaceLeftOf(double& v, double width, double bottom, double top, double gap)
{
    // With v at 1000, a gap of 8 and a width of 100 the box spans 892 to 992 and v becomes 892.
    // Both edges stop at the inset, so where room runs out a box first shrinks and then comes out
    // empty, leaving v alone.
    const double right = std::max(v - gap, kInset);
    const double left = std::max(right - width, kInset);
    if (right <= left)
        return {};
    v = left;
    return { left, bottom, right, top };
}

} // namespace

PanelMetrics TopPanelMetrics(const Tavrin& shell)
{
    PanelMetrics m;
    int W = 1, H = 1;
    ToolkitScreenSize(W, H);
    m.screenWidth = std::max(W, 1);
    m.screenHeight = std::max(H, 1);
    // A row count of 0 counts as 1 and 9 as 6, so the layout can rely on having at least one row.
    m.rows = static_cast<int>(std::clamp<uint32_t>(shell.topPanelRows, 1, 6));
    m.panelHeight = TopPanelHeight(shell.topPanelRows);
    m.clockWidth = m.rows >= 3 ? 250.0 : 232.0;
    const int rendererSize = (g_core && g_core->rend) ? g_core->rend->uiFontSize : 20;
    // With a renderer size of 20, also used when there is no renderer, the panel text is 19. The
    // clock and date are then 31 and 23 with two rows, 27 and 20 with any other number.
    m.fontSize = ClampInt(std::max(rendererSize - 1, 12), 11, 40);
    m.menuFontSize = ClampInt(std::max(m.fontSize, 12), 11, 42);
    if (m.rows == 2) {
        m.clockFontSize = ClampInt(std::max(m.fontSize + 12, 24), 20, 64);
        m.dateFontSize = ClampInt(std::max(m.fontSize + 4, 16), 13, 40);
    } else {
        m.clockFontSize = ClampInt(std::max(m.fontSize + 8, 20), 18, 64);
        m.dateFontSize = ClampInt(std::max(m.fontSize + 1, 14), 12, 40);
    }
    return m;
}

// For id 7 titled "Plot" this gives "[7] Plot" with the id and "Plot" without. An untitled window
// is "Window 7", bracketed id in front if asked for. A null window gives "Window 7" or plain
// "Window", never brackets.
std::string WindowLabel(const GLWindow* window, int64_t id, bool withId)
{
    const std::string idText = std::to_string(id);
    std::string label;
    if (window)
        label = window->title.empty() ? "Window " + idText : window->title;
    else
        label = withId ? "Window " + idText : "Window";
    if (window && withId)
        label = "[" + idText + "] " + label;
    return label;
}

// Takes the corners in either order and counts the edges as inside. A point on an edge shared by
// two rectangles hits both, so the caller's order of tests decides.
bool PixelRectContains(const PixelRect& r, double x, double y)
{
    return std::min(r.x0, r.x1) <= x && x <= std::max(r.x0, r.x1) && std::min(r.y0, r.y1) <= y
        && y <= std::max(r.y0, r.y1);
}

// Unlike PixelRectContains() this expects ordered corners: a rectangle with swapped corners counts
// as empty.
bool PixelRectEmpty(const PixelRect& r)
{
    return !(r.x1 > r.x0 && r.y1 > r.y0);
}

int HardwareThreadCount()
{
    // The standard library returns 0 when the count is unknown; that becomes 1.
    const unsigned count = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(count, 1u, 256u));
}

std::vector<int64_t> Tavrin::TaskButtonWindowIds() const
{
    std::vector<int64_t> ids;
    for (const auto& [id, window] : windows)
        if (id < kFirstToolWindowId)
            ids.push_back(id);
    // The order of the two moves matters: kDebugConsoleWindowId goes last and so ends up ahead of
    // kKeybindEditorWindowId. The remaining ids stay in the map's ascending order.
    MoveIdToFront(ids, kKeybindEditorWindowId);
    MoveIdToFront(ids, kDebugConsoleWindowId);
    return ids;
}

TopPanelLayout Tavrin::BuildTopPanel(bool menuOpen) const
{
    const PanelMetrics m = TopPanelMetrics(*this);
    // y grows upward here: the panel fills the top P pixels of the screen, and b and t below are
    // the lower and upper edges of its content.
    const double W = m.screenWidth, H = m.screenHeight, P = m.panelHeight;
    TopPanelLayout layout;
    layout.panel = { 0.0, H - P, W, H };
    const double b = H - P + kInset, t = H - kInset;

    // Right to left: clock, CPU box, memory box, frame-rate box.
    layout.clock = { std::max(std::max(W - kInset - m.clockRightGap, kInset) - m.clockWidth, kInset), b, W - kInset, t };
    // v is the left edge of the last box placed. Each further box moves it left, and what remains
    // decides how far the task buttons may reach.
    double v = layout.clock.x0;

    const int cores = cpuSamples.empty() ? HardwareThreadCount() : static_cast<int>(cpuSamples.size());
    if (cores > 0) {
        const double wanted = (cores - 1) * m.cpuBarGap + cores * m.cpuBarWidth + 2 * m.boxPadding;
        // The box takes the width its bars want, at least 52, but no more than 34% of the screen
        // held within 140 to 560: at most 340 on a screen 1000 wide, 560 on one 1920 wide.
        const double width = std::min({ 560.0, std::max(140.0, 0.34 * W), std::max(52.0, wanted) });
        layout.cpuBox = PlaceLeftOf(v, width, b, t, m.itemGap);
    }

    const double innerHeight = std::max(P - 2 * kInset, 1.0);
    // The gauge follows the panel's height within 24 to 68: a panel 60 high has 38 inside the
    // insets, which gives a gauge of 26.
    const double gauge = std::min(68.0, std::max(24.0, innerHeight - 12.0));
    const double memoryText
        = std::max(MeasureTextPixels("100%", m.fontSize + 3), MeasureTextPixels("MEM", m.fontSize));
    const double memoryWidth = std::min(220.0, std::max(96.0, 12.0 + gauge + 6.0 + memoryText));
    layout.memoryBox = PlaceLeftOf(v, memoryWidth, b, t, m.itemGap);

    const int small = ClampInt(std::max(m.fontSize - 2, 10), 8, 40);
    const double fpsText = std::max(MeasureTextPixels("999.9", small), MeasureTextPixels("FPS", m.fontSize)) + 12 + 18;
    layout.frameRateBox = PlaceLeftOf(v, std::min(162.0, std::max(76.0, fpsText)), b, t, m.itemGap);

    layout.startButton = { kInset, t - m.rowHeight, kInset + m.startWidth, t };

    const std::vector<int64_t> ids = TaskButtonWindowIds();
    if (!ids.empty()) {
        const double limit = std::max(v - m.itemGap, kInset);
        int row = 0;
        double x = kInset + m.startWidth + m.itemGap;
        auto rowTop = [&](int r) { return t - r * (m.rowHeight + m.rowGap); };
        auto nextRow = [&] {
            // The Start button takes up the first row only, so later rows begin at the inset.
            ++row;
            x = kInset;
        };
        auto add = [&](double width, std::string label, int64_t id) {
            const double top = rowTop(row);
            TaskButton button { { x, top - m.rowHeight, x + width, top }, std::move(label), id };
            (row == 0 ? layout.firstRowButtons : layout.otherRowButtons).push_back(std::move(button));
            x += width + m.itemGap;
        };

        for (const auto& [id, label] : { std::pair<int64_t, const char*> { kDebugConsoleWindowId, "Logs" },
                 std::pair<int64_t, const char*> { kKeybindEditorWindowId, "Keys" } }) {
            // A button that does not fit moves down a row while there is one left. On the last row
            // it is left out, and the walk goes on to the next button.
            if (x + kToolButtonWidth > limit && row + 1 < m.rows)
                nextRow();
            if (x + kToolButtonWidth <= limit)
                add(kToolButtonWidth, label, id);
        }

        const double cellWidth = std::max(MeasureTextPixels("W", m.fontSize), 6.0);
        for (int64_t id : ids) {
            if (id == kDebugConsoleWindowId || id == kKeybindEditorWindowId)
                continue;
            const std::string label = WindowLabel(FindWindow(id), id, false);
            double width = std::min(m.taskMaxWidth, std::max(m.taskMinWidth, MeasureTextPixels(label, m.fontSize) + 18));
            if (x + width > limit && row + 1 < m.rows)
                nextRow();
            if (x + width > limit) {
                // On the last row a button may shrink to the room left. With the limit at 1000,
                // one starting at 900 becomes 100 wide; one starting at 950 would need 80 and pass
                // the limit, so it and all windows after it get no button.
                width = std::max(limit - x, kLastButtonMinWidth);
                if (limit < x + width)
                    break;
            }
            // Characters are estimated from the width of a "W": a button 100 wide with cells of 9
            // has room for 9. The floor of 6 keeps a short label readable.
            const double chars = std::max(6.0, std::floor((width - 18.0) / cellWidth));
            add(width, EllipsizeText(label, static_cast<size_t>(chars)), id);
        }
    }

    if (menuOpen) {
        std::vector<StartMenuWindow> menuWindows;
        for (int64_t id : ids) {
            StartMenuWindow entry;
            entry.id = id;
            if (const GLWindow* w = FindWindow(id)) {
                entry.exists = true;
                entry.title = w->title;
                entry.active = w->active;
                entry.visible = w->visible;
                entry.iconified = w->iconified;
            }
            menuWindows.push_back(entry);
        }
        const std::vector<StartMenuEntry> entries = BuildStartMenuEntries(transformEdit, menuWindows);
        double widest = 0.0, height = 2 * m.menuPadding;
        for (const StartMenuEntry& entry : entries) {
            if (entry.separator) {
                height += kMenuSeparatorHeight;
            } else {
                widest = std::max(widest, MeasureTextPixels(entry.label, m.menuFontSize));
                height += kMenuItemHeight;
            }
        }
        const double width = std::clamp(widest + 2 * m.menuPadding + 20.0, kMenuMinWidth, kMenuMaxWidth);
        const double y1 = H - P - m.menuGap;
        // The menu hangs below the panel, its top edge at y1. A long menu stops at the bottom
        // limit instead of running off the screen.
        layout.startMenu = { kInset, std::max(y1 - height, kMenuBottomLimit), kInset + width, y1 };
        double y = y1 - m.menuPadding;
        const double left = layout.startMenu.x0 + m.menuPadding, right = layout.startMenu.x1 - m.menuPadding;
        for (const StartMenuEntry& entry : entries) {
            const double h = entry.separator ? kMenuSeparatorHeight : kMenuItemHeight;
            // Separators are kept as items with their own rectangle, so drawing can show them; the
            // click handling has to skip them.
            layout.startMenuItems.push_back({ { left, y - h, right, y }, entry.command, entry.label, entry.separator });
            y -= h;
        }
    }
    return layout;
}
