// Drawing the text area: background, the visible display rows with their
// selection boxes and colour spans, the caret and the frame. Only the rows in
// view are laid out, so a frame costs the same however long the text is.
#include "widgets/GLTextArea.h"

#include "core/Rend.h"
#include "core/RendCoreAccess.h"
#include "core/TTF.h"
#include "widgets/GLRenderState.h"
#include "widgets/TextCells.h"
#include "widgets/ToolkitClock.h"
#include "widgets/ToolkitEnv.h"

#include <algorithm>

// Stores the given rectangle as the widget's own, while the offsets shift the drawing alone. y
// grows upwards, so y1 is the top edge. Scrolling is settled before anything is drawn, because the
// rows, the selection and the caret are all placed relative to first_row.
void GLTextArea::Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY)
{
    x1 = rx1;
    y1 = ry1;
    x2 = rx2;
    y2 = ry2;
    ClampSettings();
    // Written as negated comparisons so that NaN coordinates are rejected along with empty
    // rectangles.
    if (!visible || !(x2 > x1) || !(y1 > y2))
        return;
    const int32_t px = EffectiveFontPx();
    // The bar's position is taken over before the caret or the write-back can change it; while the
    // bar is busy, both of those are skipped.
    ScrollFromBar(px);
    if (!BarBusy()) {
        // A read-only log that is not focused stays where it was scrolled.
        if (!read_only || focused)
            EnsureCaretVisible(px);
        UpdateScrollBar(px);
    }
    Rend* rend = CoreRenderer();
    if (!rend)
        return;
    int width = 1;
    int height = 1;
    ToolkitScreenSize(width, height);
    const double X1 = x1 + offsetX;
    const double Y1 = y1 + offsetY;
    const double X2 = x2 + offsetX;
    const double Y2 = y2 + offsetY;
    // The previous depth-test state is remembered and put back at the end, so other drawing is
    // unaffected.
    const bool depth = IsGLSwitchOn(GLSwitch::DepthTest);
    if (depth)
        SetGLSwitch(GLSwitch::DepthTest, false);
    const auto f = [](double v) { return static_cast<float>(v); };
    if (background_color)
        rend->FillRect(background_color, f(X1), f(Y1), f(X2), f(Y2));

    // Without a font there is no cell size to lay out with, so just the background and the frame
    // appear.
    if (LoadedFont()) {
        SetGLSwitch(GLSwitch::StencilTest, true);
        rend->SetStencilClipRect(f(X1), f(Y1), f(X2), f(Y2));
        const double padX = padding_px / width;
        const double padY = padding_px / height;
        const double textX = X1 + padX;
        const double rowHeight = LineHeightNdc(px);
        const double cell = CharCellWidthNdc(this, px);
        // Converts a column to x and holds it between the paddings, which keeps selection boxes
        // and the caret inside when a row reaches past the edge.
        const auto cellX = [&](double column) { return std::min(X2 - padX, std::max(textX, textX + column * cell)); };
        if (text.empty()) {
            rend->DrawText(placeholder.c_str(), px, placeholder_color, f(textX), f(Y1 - padY - rowHeight / 2));
        } else {
            const int32_t rows = VisibleRowCount(px);
            const int32_t total = DisplayRowCount(px);
            int32_t lo = 0;
            int32_t hi = 0;
            const bool selection = HasSelection();
            if (selection)
                SelectionRange(lo, hi);
            std::string visibleText;
            std::vector<int> offsets;
            // Stops at the bottom of the view or at the last display row, whichever comes first.
            for (int32_t i = 0; i < rows && first_row + i < total; ++i) {
                int32_t line = 0;
                int32_t first = 0;
                int32_t n = 0;
                DisplayRowToLine(first_row + i, px, line, first, n);
                const int32_t ls = LineStart(line);
                const int32_t le = LineEnd(line);
                const double rowTop = Y1 - padY - i * rowHeight;
                const double rowBottom = rowTop - rowHeight;
                if (selection && selection_color) {
                    int32_t a = 0;
                    int32_t b = 0;
                    bool show = false;
                    if (!Markup()) {
                        // Plain text: the selection must share at least one byte with the line,
                        // and columns are simply distances from its start.
                        show = std::max(lo, ls) < std::min(hi, le);
                        a = std::max(lo, ls) - ls;
                        b = std::min(hi, le) - ls;
                    } else {
                        // Markup: the ends become visible columns. Where the overlap consists of
                        // tags alone, a equals b and the test below draws no box.
                        show = ls < hi && lo < le;
                        a = lo > ls ? VisibleColumnAt(line, lo) : 0;
                        b = hi < le ? VisibleColumnAt(line, hi) : VisibleLineLength(line);
                    }
                    // Moves the line's selected columns into this row. Columns 5 to 25 on a row
                    // with first 10 and n 10 become 0 to 10, so the whole row is marked.
                    const int32_t a2 = std::clamp(a - first, 0, n);
                    const int32_t b2 = std::clamp(b - first, 0, n);
                    if (show && a2 < b2) {
                        const double left = cellX(a2);
                        const double right = cellX(b2);
                        if (right > left)
                            rend->FillRect(selection_color, f(left), f(rowTop), f(right), f(rowBottom));
                    }
                }
                const double midY = (rowTop + rowBottom) / 2;
                if (!Markup()) {
                    // Limits the start to the line's length, so substr is not asked to begin
                    // behind the line.
                    const int32_t from = std::min(first, le - ls);
                    const std::string piece = text.substr(static_cast<size_t>(ls + from),
                        static_cast<size_t>(std::min(n, le - ls - from)));
                    if (!piece.empty())
                        rend->DrawText(piece.c_str(), px, text_color, f(textX), f(midY));
                    continue;
                }
                // Each span contributes the part of it that falls on this row.
                double x = textX;
                // u counts the visible bytes in the spans already passed.
                int32_t u = 0;
                for (const ColoredTextSpan& span : LineSpans(line)) {
                    const int32_t s = static_cast<int32_t>(span.text.size());
                    // With first 10 and n 10, a span of 8 bytes starting at u = 6 gives begin 4
                    // and end 8: its last four bytes open the row and x advances four cells.
                    const int32_t begin = std::max(first - u, 0);
                    const int32_t end = std::min(s, first + n - u);
                    if (begin < end) {
                        const std::string piece = span.text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
                        rend->DrawText(piece.c_str(), px, &span.color, f(x), f(midY));
                        x += (end - begin) * cell;
                    }
                    u += s;
                    // The remaining spans lie on later rows.
                    if (u >= first + n)
                        break;
                }
            }
        }
        if (focused) {
            const uint64_t now = toolkitclock::TicksMs();
            // The blink advances while drawing, so it needs no timer; an unfocused area leaves its
            // state alone.
            if (now - caret_blink_tick >= caret_blink_ms) {
                caret_visible = !caret_visible;
                caret_blink_tick = now;
            }
            if (caret_visible && caret_color) {
                int32_t row = 0;
                int32_t column = 0;
                OffsetToDisplayRowColumn(cursor_pos, px, row, column);
                // The caret can be scrolled out of view, for example while the bar is busy, and is
                // then not drawn.
                if (first_row <= row && row < first_row + VisibleRowCount(px)) {
                    const double yTop = Y1 - padY - (row - first_row) * rowHeight;
                    const double x = cellX(column);
                    rend->DrawLine(caret_color, f(x), f(yTop), f(x), f(yTop - rowHeight), 2.0f);
                }
            }
        }
        // Clipping ends before the frame, whose line is centred on the rectangle's edge and would
        // otherwise lose its outer half.
        SetGLSwitch(GLSwitch::StencilTest, false);
    }
    const GLColor* frame = focused ? focus_border_color : border_color;
    if (draw_border && frame)
        rend->DrawLineLoop({ f(X1), f(Y1), f(X2), f(Y1), f(X2), f(Y2), f(X1), f(Y2) }, frame, f(border_width_px));
    if (depth)
        SetGLSwitch(GLSwitch::DepthTest, true);
}
