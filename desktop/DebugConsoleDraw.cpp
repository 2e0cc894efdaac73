// Drawing of the debug console's log area: one row per shown record on fixed
// cells, batched into text runs per colour that are rebuilt only when what
// they show changed, and a slow-frame report.
#include "desktop/DebugConsoleWindow.h"

#include "core/GLColor.h"
#include "core/TTF.h"
#include "widgets/GLScrollBarV.h"
#include "widgets/GLTextArea.h"
#include "widgets/GLToggleButton.h"
#include "widgets/ToolkitClock.h"
#include "widgets/WidgetDraw.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

// Draws the console window and then its log rows on top, timing both. Each frame first brings the
// list of shown records up to date, then picks the range of rows that fits the area and the scroll
// position. Rows are split into text runs by colour, and a key describing the last layout decides
// whether those runs can be reused or must be laid out again. The runs are then drawn colour by
// colour inside a clip rectangle.
const GLColor kTimestampColor { 0.5f, 0.84f, 1.0f, 1.0f };
const GLColor kFrameColor { 0.75f, 0.66f, 1.0f, 1.0f };
const GLColor kCategoryColor { 0.47f, 0.88f, 0.56f, 1.0f };
const GLColor kLevelColors[6] = {
    { 0.54f, 0.56f, 0.6f, 1.0f },
    { 0.46f, 0.72f, 1.0f, 1.0f },
    { 1.0f, 1.0f, 1.0f, 1.0f },
    { 1.0f, 0.84f, 0.35f, 1.0f },
    { 1.0f, 0.41f, 0.41f, 1.0f },
    { 1.0f, 0.19f, 0.19f, 1.0f },
};

// A toggle that does not exist counts as on, so its column is shown.
bool ToggleOn(const GLToggleButton* toggle)
{
    return !toggle || toggle->checked;
}

double MsSince(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

} // namespace

// The view is rebuilt before anything is drawn, because the log area indexes the shown records and
// compares rebuildCount with its key. The log area comes after the base window so that it lands on
// top of it.
void DebugConsoleWindow::Draw(double offsetX, double offsetY)
{
    const auto start = std::chrono::steady_clock::now();
    RebuildView(false);
    const auto rebuilt = std::chrono::steady_clock::now();
    GLWindow::Draw(offsetX, offsetY);
    DrawLogArea(offsetX, offsetY);
    const auto end = std::chrono::steady_clock::now();

    const double rebuildMs = MsSince(start, rebuilt);
    const double renderMs = MsSince(rebuilt, end);
    const uint64_t now = toolkitclock::TicksMs();
    // Reports only frames of 8 ms or more, and at most about once a second, so a lasting slowdown
    // does not flood the log.
    if (rebuildMs + renderMs >= 8.0 && now - lastSlowReportTick > 999) {
        lastSlowReportTick = now;
        char text[160];
        std::snprintf(text, sizeof text, "DebugConsole render slow: rebuild=%fms render=%fms lines=%zu wrap=%s",
            rebuildMs, renderMs, shown.size(), logView && logView->wrap ? "on" : "off");
        Log::Write(Log::Level::Debug, "Performance", text, {});
    }
}

void DebugConsoleWindow::DrawLogArea(double offsetX, double offsetY)
{
    TTF* ttf = WidgetText();
    if (!logView || !logView->background_color || !logView->border_color || !ttf)
        return;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ChildRect(logView, x1, y1, x2, y2);
    x1 += offsetX;
    x2 += offsetX;
    y1 += offsetY;
    y2 += offsetY;
    // y grows upward, so the top y1 must exceed y2. The negated tests also reject NaN coordinates.
    if (!(x1 < x2) || !(y1 > y2))
        return;

    // The depth state is saved only after the last early return, so every path that changes it
    // also reaches the restore at the end.
    const GLboolean depthWasOn = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    FillColorRect(logView->background_color, x1, y1, x2, y2);
    DrawRectLoop(logView->border_color, x1, y1, x2, y2, logView->border_width_px);
    ClipToRect(x1, y1, x2, y2);

    const int32_t px = logView->font_px < 1 ? 15 : logView->font_px;
    const int32_t cw = ttf->GetCellWidth(px);
    const int32_t chh = ttf->GetCellHeight(px);
    const ScreenPixels screen = CurrentScreenPixels();
    const double W = std::max(screen.width, 1);
    const double H = std::max(screen.height, 1);
    const double padX = logView->padding_px / W;
    const double padY = logView->padding_px / H;
    // NDC spans 2 units over H pixels: a 20-pixel cell at H = 1000 and spacing 1 gives a step of
    // 0.04. The lower bound, 5 pixels' worth, keeps the row division below away from zero.
    const double step = std::max(chh * 2.0 / H * logView->line_spacing, 10.0 / H);
    const int rows = static_cast<int>(std::max(y1 - y2 - 2 * padY, 1e-9) / step);
    const int R = std::max(rows, 1);
    const int n = static_cast<int>(shown.size());

    if (scrollBar) {
        // With R = 20 rows and n = 100 records the thumb is 0.2 and one step 0.18. The 0.03
        // minimum keeps the thumb visible in long logs.
        scrollBar->thumbSize = std::clamp(double(R) / std::max(n, 1), 0.03, 1.0);
        scrollBar->stepRatio = scrollBar->thumbSize * 0.9;
        // Position 0 is the newest end. Auto-scroll leaves the bar alone while the user is
        // dragging or otherwise using it.
        if (!scrollBar->dragging && !scrollBar->interacting && AutoScrollOn())
            scrollBar->position = 0.0;
        scrollBar->Clamp();
    }

    if (n == 0) {
        ttf->DrawText("No log messages", px, logView->placeholder_color, float(x1 + padX), float(y1 - padY - step / 2));
    } else {
        int first = std::max(n - R, 0);
        if (!AutoScrollOn()) {
            const double P = scrollBar ? std::clamp(scrollBar->position, 0.0, 1.0) : 0.0;
            // With n = 100 and R = 20, first starts at 80: position 0 keeps 80, 0.25 gives 60 and
            // 1 gives 0, the oldest record.
            first = std::clamp(int(std::lround((1.0 - P) * first)), 0, first);
        }
        const int last = std::min(n, first + R);
        const bool timestamps = ToggleOn(timestampToggle);
        const bool levels = ToggleOn(levelToggle);
        const bool categories = ToggleOn(categoryToggle);
        const double rect[4] = { x1, y1, x2, y2 };
        // rebuildCount stands in for the contents of the shown records, so they need not be
        // compared. Anything new that affects the layout of the runs must join this key, or stale
        // runs will be drawn.
        bool same = m_drawKey.valid && m_drawKey.rebuild == rebuildCount && m_drawKey.first == first
            && m_drawKey.last == last && m_drawKey.px == px && m_drawKey.timestamps == timestamps
            && m_drawKey.levels == levels && m_drawKey.categories == categories;
        for (int i = 0; same && i < 4; ++i)
            same = std::fabs(m_drawKey.rect[i] - rect[i]) <= 1e-9;
        if (!same) {
            m_drawKey = { rebuildCount, first, last, px, timestamps, levels, categories, { x1, y1, x2, y2 }, true };
            m_timestampRuns.clear();
            m_frameRuns.clear();
            m_categoryRuns.clear();
            for (auto& runs : m_levelRuns)
                runs.clear();
            for (auto& runs : m_messageRuns)
                runs.clear();
            const double cellW = cw * 2.0 / W;
            // Runs are placed by their vertical centre, so the first row sits half a step below
            // the padding.
            double y = y1 - padY - step / 2;
            for (int i = first; i < last; ++i, y -= step) {
                const LogRecord& record = shown[i];
                // Clamped because it indexes the per-level run lists, which share their order with
                // the six level colours.
                const int level = ClampLevelIndex(static_cast<int>(record.level));
                double x = x1 + padX;
                char buffer[64];
                if (timestamps) {
                    std::snprintf(buffer, sizeof buffer, "[%9.3f] ", record.seconds);
                    m_timestampRuns.push_back({ buffer, float(x), float(y) });
                    // The format yields 12 characters, "[", nine for the number and "] ", as long
                    // as the seconds stay below 100000.
                    x += 12 * cellW;
                }
                const std::string frame = "[F" + std::to_string(record.frame) + "] ";
                m_frameRuns.push_back({ frame, float(x), float(y) });
                // Up to four digits, as in "[F1234] ", fit the 8 cells and keep the columns
                // aligned; longer frame numbers push the rest of the row right.
                x += std::max<double>(frame.size(), 8) * cellW;
                if (levels) {
                    m_levelRuns[level].push_back(
                        { "[" + std::string(Log::LevelName(record.level)) + "] ", float(x), float(y) });
                    x += 10 * cellW;
                }
                if (categories) {
                    std::string tag = "[" + record.category + "] ";
                    if (tag.size() > 22)
                        tag = tag.substr(0, 20) + "] ";
                    m_categoryRuns.push_back({ tag, float(x), float(y) });
                    x += std::max<double>(tag.size(), 22) * cellW;
                }
                std::string message = record.message;
                std::replace(message.begin(), message.end(), '{', ' ');
                std::replace(message.begin(), message.end(), '}', ' ');
                // Whole cells left before the right padding. At least 12 characters are kept even
                // in a narrow area, where the clip rectangle cuts off the excess.
                const double room = std::floor((x2 - x - padX) / cellW);
                const std::size_t fit = static_cast<std::size_t>(std::max(room, 12.0));
                if (message.size() > fit)
                    message.resize(fit);
                m_messageRuns[level].push_back({ message, float(x), float(y) });
            }
        }
        ttf->DrawTextRuns(m_timestampRuns, px, &kTimestampColor);
        ttf->DrawTextRuns(m_frameRuns, px, &kFrameColor);
        ttf->DrawTextRuns(m_categoryRuns, px, &kCategoryColor);
        for (int level = 0; level < 6; ++level) {
            ttf->DrawTextRuns(m_levelRuns[level], px, &kLevelColors[level]);
            ttf->DrawTextRuns(m_messageRuns[level], px, &kLevelColors[level]);
        }
    }

    // Ends the clip begun before the rows; a return added in between would leave both the clip and
    // the disabled depth test in force.
    EndClip();
    if (depthWasOn)
        glEnable(GL_DEPTH_TEST);
}
