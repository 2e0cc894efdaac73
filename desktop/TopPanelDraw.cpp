// Drawing of the top panel after the windows: background, memory gauge,
// frame-rate readout, CPU bars, Start button, task buttons, clock and, while
// open, the Start menu. Samples the meters on its way.
#include "desktop/TopPanel.h"

#include "core/Core.h"
#include "core/GLColor.h"
#include "core/MouseState.h"
#include "core/ModernRenderer.h"
#include "core/Rend.h"
#include "core/TTF.h"
#include "core/UiZoom.h"
#include "desktop/Tavrin.h"
#include "widgets/GLRenderState.h"
#include "widgets/ToolkitEnv.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numbers>

namespace {

// Channels run from 0 to 1. Alpha is not part of it: shapes take theirs separately and texts are
// drawn opaque.
struct Rgb {
    float r, g, b;
};

// A rectangle narrower than twice `by` comes out with its corners crossed (10 wide shrunk by 6
// gives a width of -2), so callers must floor the size or test for emptiness before dividing by
// it.
PixelRect Shrink(const PixelRect& r, double by)
{
    return { r.x0 + by, r.y0 + by, r.x1 - by, r.y1 - by };
}

// Collects one layer of the panel (its fills, then its one-pixel lines, then
// its texts) and draws each kind with as few renderer calls as it can: the
// software rasteriser pays for every draw call far more than for the pixels.
class PanelBatch {
public:
    // The size is the divisor that turns pixels into the -1..1 range, so neither side may be zero.
    // Shapes and texts added afterwards are only stored until Flush.
    PanelBatch(double width, double height)
        : m_width(width)
        , m_height(height)
    {
    }

    void Fill(const PixelRect& r, Rgb c, float a)
    {
        // Written as a negated test so that crossed corners and NaN coordinates are dropped along
        // with empty rectangles. Callers rely on this for parts that shrink to nothing.
        if (!(r.x1 > r.x0 && r.y1 > r.y0))
            return;
        Triangles({ r.x0, r.y0, r.x1, r.y0, r.x1, r.y1, r.x0, r.y0, r.x1, r.y1, r.x0, r.y1 }, c, a);
    }
    // Pixel (x, y) pairs, three points per triangle.
    void Triangles(const std::vector<double>& points, Rgb c, float a)
    {
        // An odd value left at the end is ignored, since a point needs both coordinates.
        for (size_t i = 0; i + 1 < points.size(); i += 2) {
            // The index is taken before the vertex is added, so it names the vertex about to be
            // stored. Triangles share no vertices.
            m_fillIndices.push_back(static_cast<uint32_t>(m_fills.size()));
            m_fills.push_back(MakePoint(points[i], points[i + 1], c, a));
        }
    }
    // Built as a fan: each segment is a triangle of the centre and two neighbouring points on the
    // circle, hence six numbers per segment.
    void Disc(double cx, double cy, double radius, Rgb c, float a)
    {
        const int segments = CircleSegmentCount(radius);
        std::vector<double> points;
        points.reserve(static_cast<size_t>(segments) * 6);
        for (int i = 0; i < segments; ++i) {
            const double t0 = 2 * std::numbers::pi * i / segments, t1 = 2 * std::numbers::pi * (i + 1) / segments;
            points.insert(points.end(),
                { cx, cy, cx + radius * std::cos(t0), cy + radius * std::sin(t0), cx + radius * std::cos(t1),
                    cy + radius * std::sin(t1) });
        }
        Triangles(points, c, a);
    }
    // A closed outline through the pixel (x, y) pairs.
    void Loop(const std::vector<double>& points, Rgb c, float a = 1.0f)
    {
        const size_t count = points.size() / 2;
        // Indices count from the start of the shared line buffer, so each outline must be offset
        // by what is already there.
        const auto first = static_cast<uint32_t>(m_lines.size());
        for (size_t i = 0; i < count; ++i) {
            m_lines.push_back(MakePoint(points[2 * i], points[2 * i + 1], c, a));
            m_lineIndices.push_back(first + static_cast<uint32_t>(i));
            // The remainder closes the outline: four points give the pairs 0-1, 1-2, 2-3 and 3-0.
            m_lineIndices.push_back(first + static_cast<uint32_t>((i + 1) % count));
        }
    }
    // The rectangle's outline half a pixel inside its edges.
    void Stroke(const PixelRect& r, Rgb c)
    {
        // Unlike Fill, this has no test for an empty rectangle, so an absent box must be left out
        // by the caller or its outline would still appear.
        Loop({ r.x0 + 0.5, r.y0 + 0.5, r.x1 - 0.5, r.y0 + 0.5, r.x1 - 0.5, r.y1 - 0.5, r.x0 + 0.5, r.y1 - 0.5 }, c);
    }
    void FillAndStroke(const PixelRect& r, Rgb fill, float alpha, Rgb outline)
    {
        Fill(r, fill, alpha);
        Stroke(r, outline);
    }
    void Line(double x0, double y0, double x1, double y1, Rgb c, float a)
    {
        const auto first = static_cast<uint32_t>(m_lines.size());
        m_lines.push_back(MakePoint(x0, y0, c, a));
        m_lines.push_back(MakePoint(x1, y1, c, a));
        m_lineIndices.insert(m_lineIndices.end(), { first, first + 1 });
    }
    // Centred in the rectangle, moved by (dx, dy).
    void Text(const std::string& text, const PixelRect& rect, int size, Rgb c, double dx = 0.0, double dy = 0.0)
    {
        m_texts.push_back({ text, rect, size, c, dx, dy, false });
    }
    // Left edge x and baseline y.
    void TextAt(const std::string& text, int size, Rgb c, double x, double y)
    {
        // The point is stored as a rectangle without size; the final flag makes Flush read only
        // its lower left corner.
        m_texts.push_back({ text, { x, y, x, y }, size, c, 0.0, 0.0, true });
    }

    // Paints all fills, then all lines, then all texts, whatever order they were added in; only
    // within one kind does the order of the calls count. Something that must cover a text
    // therefore needs a Flush before it is added. If the batch cannot begin, the shapes are
    // dropped but the texts are still drawn.
    void Flush(Rend& rend)
    {
        if (rend.BeginModernBatch()) {
            if (!m_fills.empty())
                rend.modern->Draw(GL_TRIANGLES, m_fills.data(), static_cast<int32_t>(m_fills.size()),
                    m_fillIndices.data(), static_cast<int32_t>(m_fillIndices.size()), 1.0f, 0);
            if (!m_lines.empty())
                rend.modern->Draw(GL_LINES, m_lines.data(), static_cast<int32_t>(m_lines.size()),
                    m_lineIndices.data(), static_cast<int32_t>(m_lineIndices.size()), 1.0f, 0);
            rend.EndModernBatch();
        }
        for (const DeferredText& t : m_texts) {
            const GLColor color(t.color.r, t.color.g, t.color.b, 1.0f);
            if (t.atBaseline)
                rend.ttf->DrawTextPixels(t.text, t.size, &color, static_cast<float>(t.rect.x0), static_cast<float>(t.rect.y0));
            else
                DrawTextCenteredInRect(t.text, t.rect, t.size, &color, t.dx, t.dy);
        }
        // Emptying all five lists makes the batch ready for the next layer; leftovers would be
        // painted again by the next Flush.
        m_fills.clear();
        m_fillIndices.clear();
        m_lines.clear();
        m_lineIndices.clear();
        m_texts.clear();
    }

private:
    // A text waiting for Flush. With atBaseline set, the rectangle holds just a position and dx
    // and dy go unused; otherwise the text is centred in the rectangle.
    struct DeferredText {
        std::string text;
        PixelRect rect;
        int size;
        Rgb color;
        double dx, dy;
        bool atBaseline;
    };
    // Maps 0..width and 0..height to -1..1 with y upwards: in a window 800 wide, x = 200 becomes
    // -0.5.
    Vertex MakePoint(double x, double y, Rgb c, float a) const
    {
        Vertex v;
        v.x = static_cast<float>(2.0 * x / m_width - 1.0);
        v.y = static_cast<float>(2.0 * y / m_height - 1.0);
        v.r = c.r;
        v.g = c.g;
        v.b = c.b;
        v.a = a;
        return v;
    }

    double m_width;
    double m_height;
    std::vector<Vertex> m_fills;
    std::vector<uint32_t> m_fillIndices;
    std::vector<Vertex> m_lines;
    std::vector<uint32_t> m_lineIndices;
    std::vector<DeferredText> m_texts;
};

// Hue 0..1 at saturation 0.8 and value 0.96.
Rgb CoreBarColor(double hue)
{
    // Chroma is 0.96 * 0.8, and the base is what remains up to 0.96. Hue 0.25 gives h6 = 1.5 and x
    // = 0.384, which falls in case 1 and yields (0.576, 0.96, 0.192).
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

// Draws a disc at the left of the box, filled in proportion to the memory in use, and puts the
// label and percentage in the space to its right. Without a valid sample the disc stays dark and
// the text shows "--%".
void DrawMemoryGauge(PanelBatch& batch, const Tavrin& shell, const PanelMetrics& m, const PixelRect& box)
{
    const PixelRect inner = Shrink(box, m.boxPadding);
    // Floored at one pixel because shrinking a tiny box can leave zero or negative sizes.
    const double iw = std::max(inner.x1 - inner.x0, 1.0), ih = std::max(inner.y1 - inner.y0, 1.0);
    const int hf = m.fontSize;
    const int big = ClampInt(std::max(hf + 4, 15), 12, 48);
    // Measures the widest value, "100%", instead of the current one, so the disc keeps its size as
    // the percentage changes.
    const double text = std::max(MeasureTextPixels("100%", big), MeasureTextPixels("MEM", hf));
    // The disc takes what the text and an 8 pixel gap leave, at least 20, but no more than the box
    // holds. Inner size 120 by 38 with text 60 wide leaves 52, so the height limits it to 38.
    const double d = std::min(iw, std::min(std::max(iw - text - 8, 20.0), ih));
    if (d <= 0)
        return;
    const double r = d / 2, cx = inner.x0 + r, cy = inner.y0 + ih / 2;
    batch.Disc(cx, cy, r, { 0.10f, 0.13f, 0.17f }, 0.96f);
    const Rgb used { 0.18f, 0.82f, 0.50f };
    if (shell.memorySampleValid) {
        const double f = std::clamp(static_cast<double>(shell.memoryUsage), 0.0, 1.0);
        if (f >= 0.999) {
            batch.Disc(cx, cy, r, used, 0.98f);
        } else if (f > 0) {
            // A slice from the bottom of the circle, counter-clockwise.
            const double sweep = 2 * std::numbers::pi * f;
            // Steps grow with the slice's share, with at least 12: radius 19 at half use gives
            // max(28.5, 32) * 0.5 = 16 triangles.
            const int n = std::max(12, static_cast<int>(std::ceil(std::max(1.5 * r, 32.0) * f)));
            std::vector<double> points;
            points.reserve(static_cast<size_t>(n) * 6);
            for (int k = 1; k <= n; ++k) {
                // Minus a quarter turn is the lowest point, as y grows upwards; a quarter in use
                // therefore fills from the bottom to the right-hand side.
                const double a0 = -std::numbers::pi / 2 + (k - 1) * sweep / n;
                const double a1 = -std::numbers::pi / 2 + k * sweep / n;
                points.insert(points.end(),
                    { cx, cy, cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1) });
            }
            batch.Triangles(points, used, 0.98f);
        }
    }
    const int ringPoints = std::max(28, static_cast<int>(std::ceil(r)));
    std::vector<double> ring;
    ring.reserve(static_cast<size_t>(ringPoints) * 2);
    for (int k = 0; k < ringPoints; ++k) {
        const double a = 2 * std::numbers::pi * k / ringPoints;
        ring.insert(ring.end(), { cx + r * std::cos(a), cy + r * std::sin(a) });
    }
    batch.Loop(ring, { 0.56f, 0.86f, 0.74f });

    const PixelRect textRect { cx + r + 8, inner.y0, inner.x1, inner.y1 };
    // In a narrow box the disc can use up the width; the gauge is then shown without text.
    if (PixelRectEmpty(textRect))
        return;
    char value[32];
    if (shell.memorySampleValid)
        std::snprintf(value, sizeof value, "%.0f%%", static_cast<double>(shell.memoryUsage) * 100.0);
    else
        std::snprintf(value, sizeof value, "--%%");
    // A single panel row, or an inner height under 42 pixels, has no space for two lines, so label
    // and value share one.
    if (m.rows == 1 || ClampDouble(42, 28, 72) > ih) {
        batch.Text(std::string("MEM ") + value, textRect, hf, { 0.90f, 0.97f, 0.94f });
        return;
    }
    // The value gets the lower 56 percent because it uses the larger font.
    const double split = inner.y0 + 0.56 * ih;
    batch.Text("MEM", { textRect.x0, split, textRect.x1, textRect.y1 }, hf, { 0.72f, 0.92f, 0.84f });
    batch.Text(value, { textRect.x0, textRect.y0, textRect.x1, split }, big, { 0.94f, 0.99f, 0.96f });
}

void DrawFrameRate(PanelBatch& batch, Tavrin& shell, const PanelMetrics& m, const PixelRect& box)
{
    // Must come before the value is read below, and is why the shell is not const here.
    shell.RefreshFrameRate();
    const PixelRect inner = Shrink(box, m.boxPadding);
    const double ih = inner.y1 - inner.y0;
    char value[32];
    // NaN, infinite and negative rates show dashes instead of a number.
    if (std::isfinite(shell.frameRateValue) && shell.frameRateValue >= 0)
        std::snprintf(value, sizeof value, "%.1f", shell.frameRateValue);
    else
        std::snprintf(value, sizeof value, "--.-");
    // The label sits above the split and the value below it, three sizes smaller: 16 for a panel
    // font of 19.
    const double split = inner.y0 + (m.rows > 1 ? 0.48 : 0.54) * ih;
    batch.Text("FPS", { inner.x0, split, inner.x1, inner.y1 }, m.fontSize, { 0.74f, 0.95f, 0.78f });
    batch.Text(value, { inner.x0, inner.y0, inner.x1, split }, ClampInt(std::max(m.fontSize - 3, 9), 8, 40),
        { 0.95f, 0.99f, 0.96f });
}

void DrawCpuBars(PanelBatch& batch, const Tavrin& shell, const PanelMetrics& m, const PixelRect& box)
{
    const PixelRect inner = Shrink(box, m.boxPadding);
    if (PixelRectEmpty(inner))
        return;
    const double iw = inner.x1 - inner.x0, ih = inner.y1 - inner.y0;
    // Before the first sample there is one empty bar per hardware thread, so the box is not blank.
    const int n = shell.cpuSamples.empty() ? HardwareThreadCount() : static_cast<int>(shell.cpuSamples.size());
    // The gap is at most 2 pixels: 8 cores in 100 pixels get gaps of 2 and bars of (100 - 14) / 8
    // = 10.75.
    double gap = n == 1 ? 0.0 : std::min(iw / (4.0 * n), 2.0);
    double w = (iw - (n - 1) * gap) / n;
    // With many cores the gaps are given up to keep the bars as wide as possible: 64 cores in 60
    // pixels would get about 0.71 each, and get 0.94 without gaps.
    if (w < 1) {
        w = iw / n;
        gap = 0;
    }
    for (int k = 0; k < n; ++k) {
        const double x = inner.x0 + k * (w + gap);
        const double right = std::min(x + w, inner.x1);
        if (right <= x)
            continue;
        batch.Fill({ x, inner.y0, right, inner.y1 }, { 0.05f, 0.07f, 0.11f }, 0.92f);
        // The last core wraps round to the first core's hue.
        const double hue = n == 1 ? 0.0 : std::fmod(static_cast<double>(k) / (n - 1), 1.0);
        const Rgb c = CoreBarColor(hue);
        // A core without a sample, or with negative usage, keeps only its dark track and light
        // cap.
        if (k < static_cast<int>(shell.cpuSamples.size()) && shell.cpuSamples[k].usage >= 0) {
            const double level = std::min(static_cast<double>(shell.cpuSamples[k].usage), 1.0) * ih;
            batch.Fill({ x, inner.y0, right, inner.y0 + level }, c, 0.98f);
        }
        // Added after the level so that the light strip stays visible on top of a fully loaded
        // bar.
        const double cap = std::min(ih, 2.0);
        batch.Fill({ x, inner.y1 - cap, right, inner.y1 },
            { std::min(c.r + 0.15f, 1.0f), std::min(c.g + 0.15f, 1.0f), std::min(c.b + 0.15f, 1.0f) }, 0.55f);
    }
}

constexpr Rgb kSegmentColour { 1.0f, 0.17f, 0.08f };

// The lit segments of one digit, bit 0 top through bit 6 middle.
void DrawSegmentDigit(PanelBatch& batch, int digit, double x, double bottom, double dw, double dh, double limit)
{
    // Indexed directly by the digit, so the caller must pass 0 to 9.
    static constexpr uint8_t kSegments[10] = { 0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F };
    // Segment thickness is 24 percent of the digit's smaller side, capped by the caller: a digit
    // 20 by 32 with limit 3 gives 3 instead of 4.8.
    const double k = std::min(0.24 * std::min(dw, dh), limit);
    // Keeps neighbouring segments apart at the corners, by at least one pixel.
    const double e = std::max(1.0, 0.42 * k);
    const double top = bottom + dh, mid = bottom + dh / 2, h = k / 2;
    // The order must match the bits tested below: clockwise from the top, then the middle. In a
    // very small digit some of these can come out crossed, and Fill drops them.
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
        if (kSegments[digit] & (1u << bit))
            batch.Fill(rects[bit], kSegmentColour, 1.0f);
}

// The number of panel rows picks the form: one row shows the time alone, two rows put the time
// above the date as text, and more rows draw the time in seven-segment digits above the date.
void DrawClock(PanelBatch& batch, const PanelMetrics& m, const PixelRect& clock)
{
    const PanelClockText texts = CurrentPanelClockText();
    const Rgb colour { 0.99f, 0.92f, 0.24f };
    const double dx = -ClampDouble(7, 3, 16), dy = -2;
    if (m.rows == 1) {
        batch.Text(texts.time, clock, FitTextSize(texts.time, clock, m.clockFontSize, 12, 10, 4), colour, dx, dy);
        return;
    }
    const double height = clock.y1 - clock.y0;
    const double split = clock.y0 + (m.rows == 2 ? 0.43 : 0.34) * height;
    const PixelRect timeRect { clock.x0, split, clock.x1, clock.y1 - 2 };
    const PixelRect dateRect { clock.x0, clock.y0 + 2, clock.x1, split };
    batch.Text(texts.date, dateRect, FitTextSize(texts.date, dateRect, m.dateFontSize, 9, 10, 2), colour, dx, 0);
    if (m.rows == 2) {
        batch.Text(texts.time, timeRect, FitTextSize(texts.time, timeRect, m.clockFontSize, 11, 10, 3), colour, dx, dy);
        return;
    }

    const SplitClockTime parts = SplitClockTimeText(texts.time);
    // Without digits there is nothing to size; the date has already been added and still appears.
    if (parts.digits.empty())
        return;
    const double p = ClampDouble(10, 6, 22), q = ClampDouble(5, 3, 14);
    // A fixed strip is kept at the right for the AM/PM suffix, and the digits are sized to what is
    // left.
    const double sw = parts.suffix.empty() ? 0.0 : 48.0;
    const double aw = std::max(1.0, clock.x1 - clock.x0 - 2 * p - sw);
    const double ah = std::max(1.0, (timeRect.y1 - timeRect.y0 - 2 * q) * 0.88);
    const int len = static_cast<int>(parts.digits.size());
    const int nc = static_cast<int>(std::count(parts.digits.begin(), parts.digits.end(), ':'));
    const int nd = len - nc;
    const double s = std::min(8.0, std::max(2.0, 0.01 * aw));
    // Solves for the digit width with a colon counted as 0.26 of a digit. For "12:34:56" and aw =
    // 164, s is 2 and the width is (164 - 14) / 6.52, about 23, unless 0.52 of the height is less.
    const double dw = std::min((aw - (len - 1) * s) / std::max(1.0, nd + 0.26 * nc), 0.52 * ah);
    const double cw = std::max(4.0, 0.26 * dw);
    const double dh = std::min(1.62 * dw, ah);
    const double bottom = split + q + std::max(0.0, (ah - dh) / 2);
    // Splits the leftover width evenly on both sides; there is some when the height limited the
    // digits. It is floored at zero so that a tight fit starts at the padding.
    double x = clock.x0 + p + std::max(0.0, (aw - (nd * dw + nc * cw + (len - 1) * s)) / 2);
    const double t = std::clamp(0.15 * dw, 3.0, 12.0);
    for (char c : parts.digits) {
        if (c == ':') {
            // The inner maximum keeps the upper bound from falling below 2, which std::clamp
            // requires; 0.2 * dh alone could do so for low digits.
            const double side = std::clamp(0.92 * t, 2.0, std::max(2.0, 0.2 * dh));
            const double left = x + (cw - side) / 2;
            // Two square dots, centred at 35 and 65 percent of the digit height.
            for (double at : { 0.35, 0.65 }) {
                const double cy = bottom + at * dh;
                batch.Fill({ left, cy - side / 2, left + side, cy + side / 2 }, kSegmentColour, 1.0f);
            }
            x += cw + s;
        } else {
            DrawSegmentDigit(batch, c - '0', x, bottom, dw, dh, t);
            x += dw + s;
        }
    }
    if (!parts.suffix.empty()) {
        // Reaches half the padding further right than the reserved strip: with p = 10 it runs from
        // 58 to 5 pixels left of the clock's edge.
        const PixelRect suffixRect { clock.x1 - p - sw, split + q, clock.x1 - p / 2, clock.y1 - 2 - q };
        batch.Text(parts.suffix, suffixRect,
            FitTextSize(parts.suffix, suffixRect, ClampInt(18, 13, 36), ClampInt(10, 8, 20), 1, 1),
            { 1.0f, 0.56f, 0.30f });
    }
}

// The mouse position must be in the layout's coordinates, with y from the bottom, or the wrong
// item lights up.
void DrawStartMenu(PanelBatch& batch, const TopPanelLayout& layout, const PanelMetrics& m, double mx, double my)
{
    batch.FillAndStroke(layout.startMenu, { 0.07f, 0.09f, 0.13f }, 0.98f, { 0.82f, 0.78f, 0.24f });
    const double cellHeight = g_core->rend->ttf->GetCellHeight(m.menuFontSize);
    for (const StartMenuItem& item : layout.startMenuItems) {
        const PixelRect& r = item.rect;
        // Separators are handled before the hover test, so they never light up.
        if (item.separator) {
            const double y = (r.y0 + r.y1) / 2;
            batch.Line(r.x0, y, r.x1, y, { 0.36f, 0.42f, 0.56f }, 0.95f);
            continue;
        }
        if (PixelRectContains(r, mx, my))
            batch.FillAndStroke(r, { 0.18f, 0.24f, 0.34f }, 1.0f, { 0.92f, 0.90f, 0.28f });
        else
            batch.FillAndStroke(r, { 0.11f, 0.14f, 0.18f }, 1.0f, { 0.48f, 0.56f, 0.72f });
        // Centres the text cell in the row, one pixel higher: a row of 28 and a cell of 20 give
        // r.y0 + 25.
        batch.TextAt(item.label, m.menuFontSize, { 0.96f, 0.97f, 1.0f }, r.x0 + 8,
            r.y0 + ((r.y1 - r.y0) + cellHeight) / 2 + 1);
    }
}

// One task button: plain, dimmed (its window hidden, closed or iconified) or
// highlighted (its window shown with the focus), lighter under the mouse.
void DrawPanelButton(PanelBatch& batch, const TaskButton& button, bool hovered, bool highlighted, bool dimmed,
    int fontSize)
{
    Rgb fill { 0.14f, 0.18f, 0.26f }, outline { 0.50f, 0.58f, 0.74f };
    // Highlighted wins if both flags are set, though DrawStatusBar derives them from opposite
    // conditions.
    if (highlighted) {
        fill = { 0.18f, 0.22f, 0.10f };
        outline = { 1.0f, 0.94f, 0.32f };
    } else if (dimmed) {
        fill = { 0.18f, 0.14f, 0.08f };
        outline = { 0.84f, 0.73f, 0.26f };
    }
    // Lightens whichever fill was chosen above, so the window's state stays recognisable under the
    // mouse.
    if (hovered)
        fill = { fill.r + 0.08f, fill.g + 0.08f, fill.b + 0.08f };
    batch.FillAndStroke(button.rect, fill, 1.0f, outline);
    batch.Text(button.label, button.rect, fontSize, { 0.95f, 0.97f, 1.0f });
}

} // namespace

// Takes the meter readings, builds the layout, then collects the whole panel in one batch and
// flushes it; an open Start menu follows as a second layer from the same batch. Frames are added
// before their contents, because fills cover each other in the order they are added.
void Tavrin::DrawStatusBar()
{
    // The drawing helpers use g_core and its text renderer without testing them, so this check has
    // to stay ahead of them.
    if (!topPanelShown || !g_core || !g_core->rend || !g_core->rend->ttf || !g_core->sdl)
        return;
    // Sampling comes first so that the gauges show this frame's readings; while the panel is
    // hidden, this method takes none.
    SampleCpu();
    SampleMemory();
    const TopPanelLayout layout = BuildTopPanel(startMenuOpen);
    const PanelMetrics m = TopPanelMetrics(*this);

    // Without a mouse the position stays left of and below the window, away from the buttons.
    double mx = -1.0, my = -1.0;
    if (const MouseState* mouse = ToolkitMouse()) {
        mx = mouse->x;
        // The mouse counts y from the top, the layout from the bottom: 10 in a height of 600
        // becomes 590.
        my = std::max(0.0, m.screenHeight - mouse->y);
    }

    // Has to precede the switches below, so that it is made while the caller's state is still in
    // place.
    const GLStateSnapshot saved;
    SetGLSwitch(GLSwitch::DepthTest, false);
    SetGLSwitch(GLSwitch::Blend, true);
    UseAlphaBlending();

    Rend& rend = *g_core->rend;
    int32_t width = 1, height = 1;
    WindowPixelSize(width, height);
    PanelBatch batch(width, height);
    const Rgb gold { 0.82f, 0.78f, 0.24f };
    batch.Fill(layout.panel, { 0.06f, 0.08f, 0.12f }, 0.96f);
    // A gold band along the lower edge, as high as the padding; it must follow the background,
    // which would otherwise cover it.
    batch.Fill({ layout.panel.x0, layout.panel.y0, layout.panel.x1, layout.panel.y0 + m.padding }, gold, 1.0f);
    batch.Stroke(layout.panel, gold);

    // The meter boxes may be absent from the layout, and their outlines would be drawn regardless,
    // so each one is tested here and again before its contents.
    if (!PixelRectEmpty(layout.memoryBox))
        batch.FillAndStroke(layout.memoryBox, { 0.08f, 0.12f, 0.14f }, 0.98f, { 0.42f, 0.70f, 0.64f });
    if (!PixelRectEmpty(layout.frameRateBox))
        batch.FillAndStroke(layout.frameRateBox, { 0.08f, 0.12f, 0.10f }, 0.98f, { 0.44f, 0.74f, 0.48f });
    if (!PixelRectEmpty(layout.cpuBox))
        batch.FillAndStroke(layout.cpuBox, { 0.08f, 0.10f, 0.16f }, 0.98f, { 0.54f, 0.60f, 0.76f });
    batch.FillAndStroke(layout.clock, { 0.015f, 0.02f, 0.028f }, 0.98f, gold);

    if (!PixelRectEmpty(layout.memoryBox))
        DrawMemoryGauge(batch, *this, m, layout.memoryBox);
    if (!PixelRectEmpty(layout.frameRateBox))
        DrawFrameRate(batch, *this, m, layout.frameRateBox);
    if (!PixelRectEmpty(layout.cpuBox))
        DrawCpuBars(batch, *this, m, layout.cpuBox);

    const bool overStart = PixelRectContains(layout.startButton, mx, my);
    // An open menu takes precedence over hovering, so the button looks pressed wherever the mouse
    // is.
    if (startMenuOpen)
        batch.FillAndStroke(layout.startButton, { 0.12f, 0.34f, 0.20f }, 1.0f, { 0.94f, 1.0f, 0.64f });
    else if (overStart)
        batch.FillAndStroke(layout.startButton, { 0.13f, 0.32f, 0.19f }, 1.0f, { 0.94f, 1.0f, 0.64f });
    else
        batch.FillAndStroke(layout.startButton, { 0.08f, 0.26f, 0.14f }, 1.0f, { 0.70f, 0.90f, 0.50f });
    batch.Text("Start", layout.startButton, m.fontSize, { 0.95f, 1.0f, 0.92f });

    for (const auto* list : { &layout.firstRowButtons, &layout.otherRowButtons }) {
        for (const TaskButton& button : *list) {
            bool highlighted = false, dimmed = false;
            // The two states exclude each other; a shown window without the focus gets neither,
            // and a button whose window is not found stays plain too.
            if (const GLWindow* w = FindWindow(button.windowId)) {
                highlighted = w->focused && w->active && w->visible && !w->iconified;
                dimmed = w->iconified || !w->visible || !w->active;
            }
            DrawPanelButton(batch, button, PixelRectContains(button.rect, mx, my), highlighted, dimmed, m.fontSize);
        }
    }

    DrawClock(batch, m, layout.clock);
    // Must run before the menu is added: in a shared layer the panel's texts would be painted over
    // the menu's background.
    batch.Flush(rend);
    // The menu hangs over whatever lies below the panel, so it is its own layer.
    if (startMenuOpen) {
        DrawStartMenu(batch, layout, m, mx, my);
        batch.Flush(rend);
    }
}
