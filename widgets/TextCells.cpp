// Loaded-font lookup, glyph cell width and in-window placement for the text widgets.
#include "widgets/TextCells.h"

#include "core/GLColor.h"
#include "core/Rend.h"
#include "core/RendCoreAccess.h"
#include "core/TTF.h"
#include "widgets/GLChildWindow.h"
#include "widgets/GLWindow.h"
#include "widgets/ToolkitEnv.h"

#include <algorithm>
#include <cmath>

// Supplies the measurements and index arithmetic behind text widgets. Cell widths come from the
// loaded font or an estimate, and pixel sizes become NDC through the toolkit's screen size. The
// selection functions keep no state: callers own caret, anchor and end, and a negative anchor or
// end stands for no selection.
TTF* LoadedFont()
{
    Rend* rend = CoreRenderer();
    if (!rend || !rend->ttf || !rend->ttf->cache || !rend->ttf->cache->ready)
        return nullptr;
    return rend->ttf.get();
}

double CharCellWidthNdc(const GLChildWindow*, int32_t px)
{
    const int32_t n = px > 0 ? px : 1;
    // Estimate used without a font: size 15 gives 8 pixels, which is 0.02 on an 800 pixel wide
    // screen.
    int32_t cell = std::max(static_cast<int32_t>(std::lround(n * 0.5)), 1);
    if (TTF* font = LoadedFont())
        cell = font->GetCellWidth(n);
    int width = 1;
    int height = 1;
    ToolkitScreenSize(width, height);
    return 2.0 * cell / width;
}

bool PlaceInParentWindow(const GLChildWindow& widget, double& left, double& top, double& right, double& bottom)
{
    if (!widget.parent)
        return false;
    int width = 1;
    int height = 1;
    ToolkitScreenSize(width, height);
    const GLWindow& window = *widget.parent;
    const double ix = 0.5 * window.borderPx / width;
    const double iy = 0.5 * window.borderPx / height;
    const double l = window.x1;
    const double t = window.y1;
    const double r = window.x2;
    const double b = window.y2;
    left = l + ix + (r - l) * widget.sx1;
    right = l + (r - ix - l) * widget.sx2;
    // b - t is negative, so a growing fraction moves down from the window's top.
    top = window.hasTitleBar ? t + (b - t) * widget.sy1 - window.TitleBarHeight() : t - iy + (b - t) * widget.sy1;
    bottom = t + (b + iy - t) * widget.sy2;
    return right > left && top > bottom;
}

void ReleaseColor(GLColor*& color)
{
    delete color;
    color = nullptr;
}

bool SelectionExists(int32_t anchor, int32_t end)
{
    return anchor >= 0 && end >= 0 && anchor != end;
}

void SelectionBounds(int32_t anchor, int32_t end, int32_t length, int32_t& lo, int32_t& hi)
{
    // Sorting first makes backward selections work: anchor 7 and end 3 in a text of length 5 give
    // 3 to 5.
    lo = std::clamp(std::min(anchor, end), 0, length);
    hi = std::clamp(std::max(anchor, end), 0, length);
}

void MoveCaretWithin(int32_t index, bool extend, int32_t length, int32_t& caret, int32_t& anchor, int32_t& end)
{
    index = std::clamp(index, 0, length);
    // Must read the old caret before it is overwritten below: extending from caret 4 to 9 selects
    // 4 to 9.
    if (extend && (anchor < 0 || end < 0))
        anchor = caret;
    else if (!extend)
        anchor = index;
    caret = index;
    end = index;
}

// Only the ends are corrected; the caret itself is passed by value and stays as it was.
void ClampSelection(int32_t caret, int32_t length, int32_t& anchor, int32_t& end)
{
    if (anchor < 0 || end < 0) {
        anchor = caret;
        end = caret;
    }
    anchor = std::clamp(anchor, 0, length);
    end = std::clamp(end, 0, length);
}
