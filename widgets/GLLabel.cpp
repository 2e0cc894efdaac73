// The label: background, outline and the aligned, optionally wrapped text.
#include "widgets/GLLabel.h"

#include "core/GLColor.h"
#include "core/TTF.h"
#include "core/Theme.h"
#include "core/UiZoom.h"
#include "widgets/GLWindow.h"
#include "widgets/TextLines.h"
#include "widgets/WidgetDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

// Puts a placeholder into text and allocates the three colours this class owns besides the base's,
// so an owner sets its own text and colours after Init.
bool GLLabel::Init()
{
    GLChildWindow::Init();
    textColor = new GLColor(1.0f, 1.0f, 1.0f, 1.0f);
    backgroundColor = new GLColor(0.0f, 0.0f, 0.0f, 0.35f);
    borderColor = new GLColor(0.8f, 0.8f, 0.8f, 1.0f);
    text = "Label";
    return true;
}

void GLLabel::Deinit()
{
    GLChildWindow::Deinit();
    // Nulling each pointer makes a repeated Deinit delete null, and lets ApplyDefaultStyle skip
    // the missing colours.
    for (GLColor** color : { &textColor, &backgroundColor, &borderColor }) {
        delete *color;
        *color = nullptr;
    }
}

void GLLabel::ApplyDefaultStyle()
{
    horizontalAlign = 0;
    fontPx = 14;
    paddingPx = 10.0;
    drawBackground = true;
    drawBorder = true;
    borderWidthPx = 4.0;
    if (backgroundColor)
        backgroundColor->Set(0.08f, 0.11f, 0.17f, 0.92f);
    if (borderColor)
        borderColor->Set(0.62f, 0.70f, 0.86f, 1.0f);
    // Copies the colour's value, so the label keeps owning its own object and never deletes the
    // theme's.
    if (textColor)
        *textColor = *ThemePanelColor();
}

// With fontPx 0, a height of 40 gives 0.65 * 40 = 26. With fontPx 14, scaling on and a renderer
// font size of 20, a height of 48 gives the factor 48 / 24 = 2, hence 28. Both are sizes before
// ScaleUiPixels.
int GLLabel::FontSizeForHeight(double heightPx) const
{
    double size = 0.0;
    if (fontPx <= 0)
        size = std::floor(0.65 * heightPx);
    else if (scaleFontWithHeight)
        size = RoundHalfAway(fontPx * std::clamp(heightPx / std::max(1.2 * RendererFontSize(), 1.0), 0.5, 4.0));
    else
        size = fontPx;
    return ScaleUiPixels(size, 8, 256);
}

void GLLabel::Draw(double rx1, double ry1, double rx2, double ry2, double ox, double oy)
{
    // Stored before the early returns, so a hidden label still knows its current rectangle.
    x1 = rx1;
    y1 = ry1;
    x2 = rx2;
    y2 = ry2;
    if (!visible)
        return;
    // The corners may come in either order; y grows upward, so the larger y is the top.
    const double L = std::min(x1, x2) + ox;
    const double R = std::max(x1, x2) + ox;
    const double T = std::max(y1, y2) + oy;
    const double B = std::min(y1, y2) + oy;
    if (!(L < R) || !(T > B))
        return;
    if (drawBackground)
        FillColorRect(backgroundColor, L, T, R, B);
    if (drawBorder)
        DrawRectLoop(focused ? ThemeAccentColor() : borderColor, L, T, R, B, borderWidthPx);

    TTF* ttf = WidgetText();
    if (!ttf || text.empty())
        return;
    const ScreenPixels screen = CurrentScreenPixels();
    ClipToRect(L, T, R, B);
    const double heightPx = std::fabs(T - B) * screen.height / 2;
    const int size = FontSizeForHeight(heightPx);
    const double cw = ttf->GetCellWidth(size);
    const double ch = ttf->GetCellHeight(size);

    std::vector<std::string> lines;
    if (wrapText) {
        // A 200-pixel label with padding 8 and 10-pixel cells wraps at 184 / 10 = 18 characters.
        // The cap of 1e9 keeps the conversion to int in range.
        const double widthPx = std::max((R - L) * screen.width / 2 - 2 * paddingPx, 1.0);
        const int chars = cw > 0 ? int(std::min(widthPx / cw, 1e9)) : 4;
        lines = WrapLines(text, std::max(4, chars));
    } else {
        lines = SplitLines(text);
    }
    // Without maxLines, a height of 100 with padding 8 and 20-pixel cells holds 84 / 23, so 3
    // lines; one line is kept however low the label is.
    size_t limit = SIZE_MAX;
    if (maxLines > 0)
        limit = size_t(maxLines);
    else if (ch > 0)
        limit = size_t(std::max(1.0, std::trunc(std::max(heightPx - 2 * paddingPx, 1.0) / (1.15 * ch))));
    if (lines.size() > limit)
        lines.resize(limit);

    const double step = 1.15 * ch * 2 / screen.height;
    const double n = double(lines.size());
    // Three centred lines start one step above the middle and end one step below it. The other
    // alignments place the outer line's centre half a cell inside the padding.
    double firstY = (T + B) / 2 + (n - 1) / 2 * step;
    if (verticalAlign == 1)
        firstY = T - 2 * paddingPx / screen.height - ch / screen.height;
    else if (verticalAlign == 2)
        firstY = B + 2 * paddingPx / screen.height + ch / screen.height + (n - 1) * step;
    const double px = paddingPx / screen.width;
    for (size_t i = 0; i < lines.size(); ++i) {
        const float y = float(firstY - step * double(i));
        if (horizontalAlign == 1)
            ttf->DrawTextColored(lines[i], size, textColor, float((L + R) / 2), y);
        else if (horizontalAlign == 2)
            ttf->DrawTextRightAligned(lines[i], size, textColor, float(R - px), y);
        else
            ttf->DrawText(lines[i], size, textColor, float(L + px), y);
    }
    EndClip();
}

void GLLabel::DrawInWindow(double ox, double oy)
{
    // These stay unset unless FractionRectInWindow succeeds, so they are read only in that case.
    double l, t, r, b;
    if (FractionRectInWindow(*this, l, t, r, b))
        Draw(l, t, r, b, ox, oy);
}

GLLabel* AddChildLabel(GLWindow* window, int64_t id)
{
    if (!window)
        return nullptr;
    return static_cast<GLLabel*>(window->AddChild(id, std::make_unique<GLLabel>()));
}
