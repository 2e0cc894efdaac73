// Drawing of the top panel after the windows: background, memory gauge,
// frame-rate readout, CPU bars, Start button, task buttons, clock and, while
// open, the Start menu. Samples the meters on its way.
#include "desktop/TopPanel.h"

#include "core/Core.h"
#include "core/GLColor.h"
#include "core/MouseState.h"
#include "core/Rend.h"
#include "core/TTF.h"
#include "core/UiZoom.h"
#include "desktop/Tavrin.h"
#include "widgets/GLRenderState.h"
#include "widgets/ToolkitEnv.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numbers>

namespace {

struct Rgb {
    float r, g, b;
};

PixelRect Shrink(const PixelRect& r, double by)
{
    return { r.x0 + by, r.y0 + by, r.x1 - by, r.y1 - by };
}

void Fill(const PixelRect& r, Rgb c, float a)
{
    FillPixelRect(r, c.r, c.g, c.b, a);
}

void Text(const std::string& text, const PixelRect& rect, int size, Rgb c, double dx = 0.0, double dy = 0.0)
{
    const GLColor color(c.r, c.g, c.b, 1.0f);
    DrawTextCenteredInRect(text, rect, size, &color, dx, dy);
}

void FillAndStroke(const PixelRect& r, Rgb fill, float alpha, Rgb outline)
{
    Fill(r, fill, alpha);
    StrokePixelRect(r, outline.r, outline.g, outline.b);
}

// Hue 0..1 at saturation 0.8 and value 0.96.
Rgb CoreBarColor(double hue)
{
    constexpr double kChroma = 0.768, kBase = 0.192;
    const double h6 = hue * 6.0;
    const double x = kChroma * (1.0 - std::fabs(std::fmod(h6, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(std::floor(h6)) % 6) {
    case 0: r = kChroma, g = x; break;
    case 1: r = x, g = kChroma; break;
    case 2: g = kChroma, b = x; break;
    case 3: g = x, b = kChroma; break;
    case 4: r = x, b = kChroma; break;
    default: r = kChroma, b = x; break;
    }
    return { float(r + kBase), float(g + kBase), float(b + kBase) };
}

void DrawMemoryGauge(const Tavrin& shell, const PanelMetrics& m, const PixelRect& box)
{
    Rend* rend = g_core->rend;
    const PixelRect inner = Shrink(box, m.boxPadding);
    const double iw = std::max(inner.x1 - inner.x0, 1.0), ih = std::max(inner.y1 - inner.y0, 1.0);
    const int hf = m.fontSize;
    const int big = ClampInt(std::max(hf + 4, 15), 12, 48);
    const double text = std::max(MeasureTextPixels("100%", big), MeasureTextPixels("MEM", hf));
    const double d = std::min(iw, std::min(std::max(iw - text - 8, 20.0), ih));
    if (d <= 0)
        return;
    const double r = d / 2, cx = inner.x0 + r, cy = inner.y0 + ih / 2;
    FillCirclePixels(cx, cy, r, 0.10f, 0.13f, 0.17f, 0.96f);
    const GLColor used(0.18f, 0.82f, 0.50f, 0.98f);
    if (shell.memorySampleValid) {
        const double f = std::clamp(static_cast<double>(shell.memoryUsage), 0.0, 1.0);
        if (f >= 0.999) {
            FillCirclePixels(cx, cy, r, used.r, used.g, used.b, used.a);
        } else if (f > 0) {
            // A slice from the bottom of the circle, counter-clockwise.
            const double sweep = 2 * std::numbers::pi * f;
            const int n = std::max(12, static_cast<int>(std::ceil(std::max(1.5 * r, 32.0) * f)));
            std::vector<double> points;
            points.reserve(static_cast<size_t>(n) * 6);
            for (int k = 1; k <= n; ++k) {
                const double a0 = -std::numbers::pi / 2 + (k - 1) * sweep / n;
                const double a1 = -std::numbers::pi / 2 + k * sweep / n;
                points.insert(points.end(),
                    { cx, cy, cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1) });
            }
            if (rend->BeginModernBatch()) {
                rend->FillTriangles(PixelPointsToNdc(points), &used);
                rend->EndModernBatch();
            }
        }
    }
    const int ringPoints = std::max(28, static_cast<int>(std::ceil(r)));
    std::vector<double> ring;
    ring.reserve(static_cast<size_t>(ringPoints) * 2);
    for (int k = 0; k < ringPoints; ++k) {
        const double a = 2 * std::numbers::pi * k / ringPoints;
        ring.insert(ring.end(), { cx + r * std::cos(a), cy + r * std::sin(a) });
    }
    if (rend->BeginModernBatch()) {
        const GLColor ringColor(0.56f, 0.86f, 0.74f, 1.0f);
        rend->DrawLineLoop(PixelPointsToNdc(ring), &ringColor, 1.0f);
        rend->EndModernBatch();
    }

    const PixelRect textRect { cx + r + 8, inner.y0, inner.x1, inner.y1 };
    if (PixelRectEmpty(textRect))
        return;
    char value[32];
    if (shell.memorySampleValid)
        std::snprintf(value, sizeof value, "%.0f%%", static_cast<double>(shell.memoryUsage) * 100.0);
    else
        std::snprintf(value, sizeof value, "--%%");
    if (m.rows == 1 || ClampDouble(42, 28, 72) > ih) {
        Text(std::string("MEM ") + value, textRect, hf, { 0.90f, 0.97f, 0.94f });
        return;
    }
    const double split = inner.y0 + 0.56 * ih;
    Text("MEM", { textRect.x0, split, textRect.x1, textRect.y1 }, hf, { 0.72f, 0.92f, 0.84f });
    Text(value, { textRect.x0, textRect.y0, textRect.x1, split }, big, { 0.94f, 0.99f, 0.96f });
}

void DrawFrameRate(Tavrin& shell, const PanelMetrics& m, const PixelRect& box)
{
    shell.RefreshFrameRate();
    const PixelRect inner = Shrink(box, m.boxPadding);
    const double ih = inner.y1 - inner.y0;
    char value[32];
    if (std::isfinite(shell.frameRateValue) && shell.frameRateValue >= 0)
        std::snprintf(value, sizeof value, "%.1f", shell.frameRateValue);
    else
        std::snprintf(value, sizeof value, "--.-");
    const double split = inner.y0 + (m.rows > 1 ? 0.48 : 0.54) * ih;
    Text("FPS", { inner.x0, split, inner.x1, inner.y1 }, m.fontSize, { 0.74f, 0.95f, 0.78f });
    Text(value, { inner.x0, inner.y0, inner.x1, split }, ClampInt(std::max(m.fontSize - 3, 9), 8, 40),
        { 0.95f, 0.99f, 0.96f });
}

void DrawCpuBars(const Tavrin& shell, const PanelMetrics& m, const PixelRect& box)
{
    const PixelRect inner = Shrink(box, m.boxPadding);
    if (PixelRectEmpty(inner))
        return;
    const double iw = inner.x1 - inner.x0, ih = inner.y1 - inner.y0;
    const int n = shell.cpuSamples.empty() ? HardwareThreadCount() : static_cast<int>(shell.cpuSamples.size());
    double gap = n == 1 ? 0.0 : std::min(iw / (4.0 * n), 2.0);
    double w = (iw - (n - 1) * gap) / n;
    if (w < 1) {
        w = iw / n;
        gap = 0;
    }
    for (int k = 0; k < n; ++k) {
        const double x = inner.x0 + k * (w + gap);
        const double right = std::min(x + w, inner.x1);
        if (right <= x)
            continue;
        FillPixelRect({ x, inner.y0, right, inner.y1 }, 0.05f, 0.07f, 0.11f, 0.92f);
        // The last core wraps round to the first core's hue.
        const double hue = n == 1 ? 0.0 : std::fmod(static_cast<double>(k) / (n - 1), 1.0);
        const Rgb c = CoreBarColor(hue);
        if (k < static_cast<int>(shell.cpuSamples.size()) && shell.cpuSamples[k].usage >= 0) {
            const double level = std::min(static_cast<double>(shell.cpuSamples[k].usage), 1.0) * ih;
            FillPixelRect({ x, inner.y0, right, inner.y0 + level }, c.r, c.g, c.b, 0.98f);
        }
        const double cap = std::min(ih, 2.0);
        FillPixelRect({ x, inner.y1 - cap, right, inner.y1 }, std::min(c.r + 0.15f, 1.0f),
            std::min(c.g + 0.15f, 1.0f), std::min(c.b + 0.15f, 1.0f), 0.55f);
    }
}

// The segments of one digit, bit 0 top through bit 6 middle.
void DrawSegmentDigit(int digit, double x, double bottom, double dw, double dh, double limit)
{
    static constexpr uint8_t kSegments[10] = { 0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F };
    const GLColor color(1.0f, 0.17f, 0.08f, 1.0f);
    const double k = std::min(0.24 * std::min(dw, dh), limit);
    const double e = std::max(1.0, 0.42 * k);
    const double top = bottom + dh, mid = bottom + dh / 2, h = k / 2;
    const PixelRect rects[7] = {
        { x + e + h, top - k, x + dw - e - h, top },
        { x + dw - k, mid + h, x + dw, top - e - h },
        { x + dw - k, bottom + e + h, x + dw, mid - h },
        { x + e + h, bottom, x + dw - e - h, bottom + k },
        { x, bottom + e + h, x + k, mid - h },
        { x, mid + h, x + k, top - e - h },
        { x + e + h, mid - h, x + dw - e - h, mid + h },
    };
    for (int bit = 0; bit < 7; ++bit)
        FillPixelRectIfMaskBit(kSegments[digit], &color, bit, rects[bit]);
}

void DrawClock(const PanelMetrics& m, const PixelRect& clock)
{
    const PanelClockText texts = CurrentPanelClockText();
    const Rgb colour { 0.99f, 0.92f, 0.24f };
    const double dx = -ClampDouble(7, 3, 16), dy = -2;
    if (m.rows == 1) {
        Text(texts.time, clock, FitTextSize(texts.time, clock, m.clockFontSize, 12, 10, 4), colour, dx, dy);
        return;
    }
    const double height = clock.y1 - clock.y0;
    const double split = clock.y0 + (m.rows == 2 ? 0.43 : 0.34) * height;
    const PixelRect timeRect { clock.x0, split, clock.x1, clock.y1 - 2 };
    const PixelRect dateRect { clock.x0, clock.y0 + 2, clock.x1, split };
    Text(texts.date, dateRect, FitTextSize(texts.date, dateRect, m.dateFontSize, 9, 10, 2), colour, dx, 0);
    if (m.rows == 2) {
        Text(texts.time, timeRect, FitTextSize(texts.time, timeRect, m.clockFontSize, 11, 10, 3), colour, dx, dy);
        return;
    }

    const SplitClockTime parts = SplitClockTimeText(texts.time);
    if (parts.digits.empty())
        return;
    const double p = ClampDouble(10, 6, 22), q = ClampDouble(5, 3, 14);
    const double sw = parts.suffix.empty() ? 0.0 : 48.0;
    const double aw = std::max(1.0, clock.x1 - clock.x0 - 2 * p - sw);
    const double ah = std::max(1.0, (timeRect.y1 - timeRect.y0 - 2 * q) * 0.88);
    const int len = static_cast<int>(parts.digits.size());
    const int nc = static_cast<int>(std::count(parts.digits.begin(), parts.digits.end(), ':'));
    const int nd = len - nc;
    const double s = std::min(8.0, std::max(2.0, 0.01 * aw));
    const double dw = std::min((aw - (len - 1) * s) / std::max(1.0, nd + 0.26 * nc), 0.52 * ah);
    const double cw = std::max(4.0, 0.26 * dw);
    const double dh = std::min(1.62 * dw, ah);
    const double bottom = split + q + std::max(0.0, (ah - dh) / 2);
    double x = clock.x0 + p + std::max(0.0, (aw - (nd * dw + nc * cw + (len - 1) * s)) / 2);
    const double t = std::clamp(0.15 * dw, 3.0, 12.0);
    const GLColor segment(1.0f, 0.17f, 0.08f, 1.0f);
    for (char c : parts.digits) {
        if (c == ':') {
            const double side = std::clamp(0.92 * t, 2.0, std::max(2.0, 0.2 * dh));
            const double left = x + (cw - side) / 2;
            for (double at : { 0.35, 0.65 }) {
                const double cy = bottom + at * dh;
                FillPixelRect({ left, cy - side / 2, left + side, cy + side / 2 }, segment.r, segment.g, segment.b, 1.0f);
            }
            x += cw + s;
        } else {
            DrawSegmentDigit(c - '0', x, bottom, dw, dh, t);
            x += dw + s;
        }
    }
    if (!parts.suffix.empty()) {
        const PixelRect suffixRect { clock.x1 - p - sw, split + q, clock.x1 - p / 2, clock.y1 - 2 - q };
        Text(parts.suffix, suffixRect,
            FitTextSize(parts.suffix, suffixRect, ClampInt(18, 13, 36), ClampInt(10, 8, 20), 1, 1),
            { 1.0f, 0.56f, 0.30f });
    }
}

void DrawStartMenu(const TopPanelLayout& layout, const PanelMetrics& m, double mx, double my)
{
    Rend* rend = g_core->rend;
    FillAndStroke(layout.startMenu, { 0.07f, 0.09f, 0.13f }, 0.98f, { 0.82f, 0.78f, 0.24f });
    const GLColor separatorColor(0.36f, 0.42f, 0.56f, 0.95f);
    const GLColor labelColor(0.96f, 0.97f, 1.0f, 1.0f);
    const double cellHeight = rend->ttf->GetCellHeight(m.menuFontSize);
    for (const StartMenuItem& item : layout.startMenuItems) {
        const PixelRect& r = item.rect;
        if (item.separator) {
            const double y = (r.y0 + r.y1) / 2;
            const std::vector<float> ends = PixelPointsToNdc({ r.x0, y, r.x1, y });
            if (rend->BeginModernBatch()) {
                rend->DrawLine(&separatorColor, ends[0], ends[1], ends[2], ends[3], 1.0f);
                rend->EndModernBatch();
            }
            continue;
        }
        if (PixelRectContains(r, mx, my))
            FillAndStroke(r, { 0.18f, 0.24f, 0.34f }, 1.0f, { 0.92f, 0.90f, 0.28f });
        else
            FillAndStroke(r, { 0.11f, 0.14f, 0.18f }, 1.0f, { 0.48f, 0.56f, 0.72f });
        rend->ttf->DrawTextPixels(item.label, m.menuFontSize, &labelColor, static_cast<float>(r.x0 + 8),
            static_cast<float>(r.y0 + ((r.y1 - r.y0) + cellHeight) / 2 + 1));
    }
}

} // namespace

void StrokePixelRect(const PixelRect& rect, float r, float g, float b)
{
    Rend* rend = g_core ? g_core->rend : nullptr;
    if (!rend || !rend->BeginModernBatch())
        return;
    const GLColor color(r, g, b, 1.0f);
    rend->DrawLineLoop(PixelPointsToNdc({ rect.x0 + 0.5, rect.y0 + 0.5, rect.x1 - 0.5, rect.y0 + 0.5, rect.x1 - 0.5,
                           rect.y1 - 0.5, rect.x0 + 0.5, rect.y1 - 0.5 }),
        &color, 1.0f);
    rend->EndModernBatch();
}

void DrawPanelButton(const TaskButton& button, bool hovered, bool highlighted, bool dimmed, int fontSize)
{
    Rgb fill { 0.14f, 0.18f, 0.26f }, outline { 0.50f, 0.58f, 0.74f };
    if (highlighted) {
        fill = { 0.18f, 0.22f, 0.10f };
        outline = { 1.0f, 0.94f, 0.32f };
    } else if (dimmed) {
        fill = { 0.18f, 0.14f, 0.08f };
        outline = { 0.84f, 0.73f, 0.26f };
    }
    if (hovered)
        fill = { fill.r + 0.08f, fill.g + 0.08f, fill.b + 0.08f };
    FillAndStroke(button.rect, fill, 1.0f, outline);
    Text(button.label, button.rect, fontSize, { 0.95f, 0.97f, 1.0f });
}

void Tavrin::DrawStatusBar()
{
    if (!topPanelShown || !g_core || !g_core->rend || !g_core->rend->ttf || !g_core->sdl)
        return;
    SampleCpu();
    SampleMemory();
    const TopPanelLayout layout = BuildTopPanel(startMenuOpen);
    const PanelMetrics m = TopPanelMetrics(*this);

    double mx = -1.0, my = -1.0;
    if (const MouseState* mouse = ToolkitMouse()) {
        mx = mouse->x;
        my = std::max(0.0, m.screenHeight - mouse->y);
    }

    const GLStateSnapshot saved;
    SetGLSwitch(GLSwitch::DepthTest, false);
    SetGLSwitch(GLSwitch::Blend, true);
    UseAlphaBlending();
    // One outer batch keeps the renderer's state set for all the small draws.
    Rend* rend = g_core->rend;
    const bool batch = rend->BeginModernBatch();

    const Rgb gold { 0.82f, 0.78f, 0.24f };
    Fill(layout.panel, { 0.06f, 0.08f, 0.12f }, 0.96f);
    Fill({ layout.panel.x0, layout.panel.y0, layout.panel.x1, layout.panel.y0 + m.padding }, gold, 1.0f);
    StrokePixelRect(layout.panel, gold.r, gold.g, gold.b);

    if (!PixelRectEmpty(layout.memoryBox))
        FillAndStroke(layout.memoryBox, { 0.08f, 0.12f, 0.14f }, 0.98f, { 0.42f, 0.70f, 0.64f });
    if (!PixelRectEmpty(layout.frameRateBox))
        FillAndStroke(layout.frameRateBox, { 0.08f, 0.12f, 0.10f }, 0.98f, { 0.44f, 0.74f, 0.48f });
    if (!PixelRectEmpty(layout.cpuBox))
        FillAndStroke(layout.cpuBox, { 0.08f, 0.10f, 0.16f }, 0.98f, { 0.54f, 0.60f, 0.76f });
    FillAndStroke(layout.clock, { 0.015f, 0.02f, 0.028f }, 0.98f, gold);

    if (!PixelRectEmpty(layout.memoryBox))
        DrawMemoryGauge(*this, m, layout.memoryBox);
    if (!PixelRectEmpty(layout.frameRateBox))
        DrawFrameRate(*this, m, layout.frameRateBox);
    if (!PixelRectEmpty(layout.cpuBox))
        DrawCpuBars(*this, m, layout.cpuBox);

    const bool overStart = PixelRectContains(layout.startButton, mx, my);
    if (startMenuOpen)
        FillAndStroke(layout.startButton, { 0.12f, 0.34f, 0.20f }, 1.0f, { 0.94f, 1.0f, 0.64f });
    else if (overStart)
        FillAndStroke(layout.startButton, { 0.13f, 0.32f, 0.19f }, 1.0f, { 0.94f, 1.0f, 0.64f });
    else
        FillAndStroke(layout.startButton, { 0.08f, 0.26f, 0.14f }, 1.0f, { 0.70f, 0.90f, 0.50f });
    Text("Start", layout.startButton, m.fontSize, { 0.95f, 1.0f, 0.92f });

    for (const auto* list : { &layout.firstRowButtons, &layout.otherRowButtons }) {
        for (const TaskButton& button : *list) {
            bool highlighted = false, dimmed = false;
            if (const GLWindow* w = FindWindow(button.windowId)) {
                highlighted = w->focused && w->active && w->visible && !w->iconified;
                dimmed = w->iconified || !w->visible || !w->active;
            }
            DrawPanelButton(button, PixelRectContains(button.rect, mx, my), highlighted, dimmed, m.fontSize);
        }
    }

    DrawClock(m, layout.clock);
    if (startMenuOpen)
        DrawStartMenu(layout, m, mx, my);

    if (batch)
        rend->EndModernBatch();
}
