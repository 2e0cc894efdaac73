// Pixel-space drawing and text helpers over the core object's renderer.
#include "core/PixelDraw.h"

#include "core/Rend.h"
#include "core/RendCoreAccess.h"
#include "core/TTF.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Falls back to 1 x 1 when the size can't be read, and raises a zero or negative side to 1, so the
// conversions below never divide by zero.
void WindowPixelSize(int32_t& width, int32_t& height)
{
    if (!CoreWindowSize(width, height)) {
        width = 1;
        height = 1;
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
}

// Maps 0 to -1 and the window width to 1; with a width of 800, px 200 gives 2 * 200 / 800 - 1 =
// -0.5.
float PixelToNdcX(double px)
{
    int32_t width = 1, height = 1;
    WindowPixelSize(width, height);
    return static_cast<float>(2.0 * px / width - 1.0);
}

// The same mapping by height, with no sign flip: py 0 becomes -1.
float PixelToNdcY(double py)
{
    int32_t width = 1, height = 1;
    WindowPixelSize(width, height);
    return static_cast<float>(2.0 * py / height - 1.0);
}

std::vector<float> PixelPointsToNdc(const std::vector<double>& points)
{
    std::vector<float> converted;
    converted.reserve(points.size());
    // Testing i + 1 keeps an empty list from wrapping the unsigned size and drops an unpaired last
    // value.
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        converted.push_back(PixelToNdcX(points[i]));
        converted.push_back(PixelToNdcY(points[i + 1]));
    }
    return converted;
}

void FillPixelRect(const PixelRect& rect, float r, float g, float b, float a)
{
    Rend* rend = CoreRenderer();
    if (rend == nullptr || !rend->BeginModernBatch()) {
        return;
    }
    const GLColor color(r, g, b, a);
    rend->FillRect(&color, PixelToNdcX(rect.x0), PixelToNdcY(rect.y0), PixelToNdcX(rect.x1), PixelToNdcY(rect.y1));
    rend->EndModernBatch();
}

// Scales by the caller's viewport instead of the window; both sizes are divisors and must not be
// zero.
void FillRectInViewport(const GLColor* color, double viewportWidth, double viewportHeight, double x0, double y0,
    double x1, double y1)
{
    Rend* rend = CoreRenderer();
    if (rend == nullptr || !rend->BeginModernBatch()) {
        return;
    }
    auto ndc = [](double p, double size) { return static_cast<float>(2.0 * p / size - 1.0); };
    rend->FillRect(color, ndc(x0, viewportWidth), ndc(y0, viewportHeight), ndc(x1, viewportWidth),
        ndc(y1, viewportHeight));
    rend->EndModernBatch();
}

void FillPixelRectIfMaskBit(uint8_t mask, const GLColor* color, int bit, const PixelRect& rect)
{
    // The range test comes before the shift, so bit is a valid index into the 8-bit mask; mask 5
    // draws for bits 0 and 2 only.
    if (color == nullptr || bit < 0 || bit > 7 || (mask & (1u << bit)) == 0) {
        return;
    }
    FillPixelRect(rect, color->r, color->g, color->b, color->a);
}

int CircleSegmentCount(double radius)
{
    // The negated comparison also catches NaN, which fails every ordering test.
    if (!(radius > 0.0) || !std::isfinite(radius)) {
        return 0;
    }
    // Clamped while still a double: a huge radius must not reach the integer.
    const double wanted = std::min(std::ceil(0.85 * radius), static_cast<double>(kMaxCircleSegments));
    // Small circles get at least 24 segments: radius 10 wants ceil(8.5) = 9 and is raised to 24.
    return std::max(24, static_cast<int>(wanted));
}

void FillCirclePixels(double cx, double cy, double radius, float r, float g, float b, float a)
{
    const int segments = CircleSegmentCount(radius);
    if (segments == 0) {
        return;
    }
    Rend* rend = CoreRenderer();
    if (rend == nullptr) {
        return;
    }
    std::vector<double> points;
    points.reserve(static_cast<size_t>(segments) * 6);
    const double turn = 2.0 * std::numbers::pi;
    for (int i = 0; i < segments; ++i) {
        const double t0 = turn * i / segments;
        const double t1 = turn * (i + 1) / segments;
        // Each segment is a separate triangle of centre and two rim points, hence six doubles. Its
        // t1 uses the same formula as the next t0, so neighbours meet without a gap.
        points.insert(points.end(),
            { cx, cy, cx + radius * std::cos(t0), cy + radius * std::sin(t0), cx + radius * std::cos(t1),
                cy + radius * std::sin(t1) });
    }
    if (!rend->BeginModernBatch()) {
        return;
    }
    const GLColor color(r, g, b, a);
    // Converting after the rim is computed in pixels keeps the circle round in a window that isn't
    // square.
    rend->FillTriangles(PixelPointsToNdc(points), &color);
    rend->EndModernBatch();
}

double MeasureTextPixels(const std::string& text, int size)
{
    Rend* rend = CoreRenderer();
    // Counts bytes, so a multi-byte UTF-8 character is measured as several cells.
    const double length = static_cast<double>(text.size());
    if (rend != nullptr && rend->ttf) {
        return length * rend->ttf->GetCellWidth(size);
    }
    // Estimate without a font: 10 bytes at size 20 give 110 pixels, and short or empty text gives
    // 18.
    return std::max(18.0, length * size * 0.55);
}

int FitTextSize(const std::string& text, const PixelRect& rect, int maxSize, int minSize, double paddingX,
    double paddingY)
{
    const double availableWidth = std::max(1.0, (rect.x1 - rect.x0) - 2.0 * paddingX);
    const double availableHeight = std::max(1.0, (rect.y1 - rect.y0) - 2.0 * paddingY);
    Rend* rend = CoreRenderer();
    TTF* ttf = rend != nullptr ? rend->ttf.get() : nullptr;
    // Tries sizes downwards and returns the first that fits both ways. minSize itself is never
    // tested, so the result may still overflow the rectangle.
    for (int size = std::max(maxSize, minSize); size > minSize; --size) {
        const double cellHeight = ttf != nullptr ? ttf->GetCellHeight(size) : size;
        if (MeasureTextPixels(text, size) <= availableWidth && cellHeight <= availableHeight) {
            return size;
        }
    }
    return minSize;
}

void DrawTextCenteredInRect(const std::string& text, const PixelRect& rect, int size, const GLColor* color,
    double dx, double dy)
{
    Rend* rend = CoreRenderer();
    if (rend == nullptr || !rend->ttf) {
        return;
    }
    const double cw = rend->ttf->GetCellWidth(size);
    const double ch = rend->ttf->GetCellHeight(size);
    // Text wider than the rectangle starts at its left edge and runs over on the right, before dx
    // is added.
    const double x = rect.x0 + std::max(0.0, ((rect.x1 - rect.x0) - static_cast<double>(text.size()) * cw) / 2.0) + dx;
    // Adds the cell height, so y lies half a cell plus one pixel past the middle: for y0 = 0, y1 =
    // 40 and ch = 20 it is 31.
    const double y = rect.y0 + ((rect.y1 - rect.y0) + ch) / 2.0 + 1.0 + dy;
    rend->ttf->DrawTextPixels(text, size, color, static_cast<float>(x), static_cast<float>(y));
}
