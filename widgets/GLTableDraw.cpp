// Drawing the table: background, header, row stripes and hover, the cell
// selection and the edited cell, the grid, the border highlight, the header
// and cell texts with the editor's caret, and the frame. Only the rows in
// view are visited.
#include "widgets/GLTable.h"

#include "core/GLColor.h"
#include "core/Rend.h"
#include "core/RendCoreAccess.h"
#include "widgets/GLRenderState.h"
#include "widgets/TextCells.h"
#include "widgets/ToolkitClock.h"
#include "widgets/ToolkitEnv.h"

#include <algorithm>
#include <cmath>
#include <string>


// Brings the table's settings, column fractions and scroll positions up to date, then paints one
// frame in layers, later ones covering earlier ones. Fills and grid lines come first, texts with
// the editor's caret next, and the frame last. The layers share one set of column edges and one
// row-band helper, so stripes, selection and text line up. Changed GL switches are remembered
// before painting, because the surrounding drawing relies on them afterwards.
void GLTable::Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY)
{
    x1 = rx1;
    y1 = ry1;
    x2 = rx2;
    y2 = ry2;
    ClampSettings();
    RefreshColumnFractions();
    ScrollIndexFromBar();
    UpdateVerticalScrollBar();
    ScrollXFromBar();
    UpdateHorizontalScrollBar();
    // The updates above run even for a hidden or empty table. RectEmpty negates its comparisons,
    // so a NaN coordinate also counts as empty. Leaving here is cheap because no GL switch has
    // been touched yet.
    if (!visible || RectEmpty())
        return;
    Rend* rend = CoreRenderer();
    if (!rend)
        return;
    int width = 1;
    int height = 1;
    ToolkitScreenSize(width, height);
    const double header = HeaderHeight();
    const double row = RowHeight();
    const std::vector<double> edges = ColumnEdges();
    // The offset shifts only what is painted. The stored rectangle and the column edges stay
    // unshifted, so offsetX is added wherever an edge is used.
    const double X1 = x1 + offsetX;
    const double Y1 = y1 + offsetY;
    const double X2 = x2 + offsetX;
    const double Y2 = y2 + offsetY;
    const double B = Y1 - header;
    // Rounds up so that a partly visible last row is drawn too: a body 1.0 high with rows of 0.3
    // gives 4. The tiny minimums prevent a division by zero.
    const int n = std::max(static_cast<int>(std::ceil(std::max(y1 - y2 - header, 1e-9) / std::max(row, 1e-9))), 1);
    const int rows = RowCount();
    const int columns = ColumnCount();
    const auto f = [](double v) { return static_cast<float>(v); };

    const bool texturing = IsGLSwitchOn(GLSwitch::Texture2D);
    const bool depth = IsGLSwitchOn(GLSwitch::DepthTest);
    if (texturing) {
        BindNoTexture();
        SetGLSwitch(GLSwitch::Texture2D, false);
    }
    if (depth)
        SetGLSwitch(GLSwitch::DepthTest, false);

    const auto fill = [&](const GLColor* color, double l, double t, double r, double b) {
        if (color && rend->BeginModernBatch()) {
            rend->FillRect(color, f(l), f(t), f(r), f(b));
            rend->EndModernBatch();
        }
    };
    const auto line = [&](const GLColor* color, double ax, double ay, double bx, double by, double lineWidth) {
        if (color && rend->BeginModernBatch()) {
            rend->DrawLine(color, f(ax), f(ay), f(bx), f(by), f(lineWidth));
            rend->EndModernBatch();
        }
    };
    // The band of the i-th drawn row, clipped to the body.
    const auto rowBand = [&](int i, double& top, double& bottom) {
        // NDC y grows upwards, so lower rows have smaller values. A false result means nothing of
        // the band is left inside the table.
        top = std::min(B - i * row, Y1);
        bottom = std::max(B - (i + 1) * row, Y2);
        return top > bottom;
    };

    fill(background_color, X1, Y1, X2, Y2);
    fill(header_color, X1, Y1, X2, B);
    for (int i = 0; i < n && scroll_index + i < rows; ++i) {
        const int r = scroll_index + i;
        double top = 0.0;
        double bottom = 0.0;
        if (!rowBand(i, top, bottom))
            continue;
        // Hover replaces the stripe. Parity comes from the model row, not the screen position, so
        // stripes move with their rows while scrolling.
        if (r == hover_row)
            fill(hover_row_color, X1, top, X2, bottom);
        else if (r % 2 == 1)
            fill(alt_row_color, X1, top, X2, bottom);
    }
    if (HasCellSelection()) {
        int r0 = sel_start_row;
        int c0 = sel_start_col;
        int r1 = sel_end_row;
        int c1 = sel_end_col;
        NormalizeRange(r0, c0, r1, c1);
        // Visits only the overlap of selection and view: with scroll_index 10, n 5 and rows 8 to
        // 12 selected, it runs from 10 to 12.
        for (int r = std::max(r0, scroll_index); r <= std::min(r1, scroll_index + n - 1); ++r) {
            double top = 0.0;
            double bottom = 0.0;
            if (!rowBand(r - scroll_index, top, bottom))
                continue;
            for (int c = std::max(c0, 0); c <= c1 && c < columns; ++c) {
                // Edges can lie outside the table when the columns are scrolled sideways. A column
                // wholly outside collapses to zero width instead of spilling over.
                const double left = std::clamp(edges[static_cast<size_t>(c)] + offsetX, X1, X2);
                const double right = std::clamp(edges[static_cast<size_t>(c) + 1] + offsetX, X1, X2);
                const bool edited = editing && r == edit_row && c == edit_col;
                fill(edited ? edit_cell_color : selection_color, left, top, right, bottom);
            }
        }
    }
    line(grid_color, X1, B, X2, B, 1.0);
    for (int j = 1; j <= n && B - j * row >= Y2; ++j)
        line(grid_color, X1, B - j * row, X2, B - j * row, 1.0);
    for (int k = 1; k < columns; ++k)
        line(grid_color, edges[static_cast<size_t>(k)] + offsetX, Y1, edges[static_cast<size_t>(k)] + offsetX, Y2, 1.0);
    if (resizable_columns) {
        const int border = resizing ? resize_border : hover_border;
        // The outer edges are not draggable borders, and -1 means none. The test also keeps an
        // index left from a larger column count from reading past the edges.
        if (border >= 1 && border <= columns - 1) {
            const double x = edges[static_cast<size_t>(border)] + offsetX;
            const GLColor dragged(1.0f, 0.95f, 0.35f, 1.0f);
            const GLColor hovered(0.90f, 0.92f, 0.98f, 0.95f);
            line(resizing ? &dragged : &hovered, x, Y1, x, B, resizing ? 3.0 : 2.0);
        }
    }

    if (LoadedFont()) {
        SetGLSwitch(GLSwitch::Texture2D, true);
        SetGLSwitch(GLSwitch::StencilTest, true);
        rend->SetStencilClipRect(f(X1), f(Y1), f(X2), f(Y2));
        GLScissorScope scissor;
        const int32_t px = EffectiveFontPx();
        const double padX = cell_padding_px / width;
        // A model without columns still gets one header slot, titled "Col 1".
        for (int k = 0; k < std::max(columns, 1); ++k) {
            const std::string title = k < columns ? model->columns[static_cast<size_t>(k)] : "Col " + std::to_string(k + 1);
            const double left = edges[static_cast<size_t>(k)] + offsetX;
            scissor.ClipTo(left, Y1, edges[static_cast<size_t>(k) + 1] + offsetX, B, width, height);
            rend->DrawText(title.c_str(), px, header_text_color, f(left + padX), f(Y1 - header / 2));
        }
        // Half a second on, half a second off: 1200 ms gives 2, shown; 1700 ms gives 3, hidden.
        const bool caretShown = editing && (toolkitclock::TicksMs() / 500) % 2 == 0;
        // Caret placement assumes equally wide characters of whole pixels. At 20 px, ratio 0.5 and
        // width 1000, a character takes 10 px, or 0.02 in NDC.
        const double cellWidth = std::max(std::round(px * GlyphWidthRatio()), 1.0) * 2.0 / width;
        const int m = ColumnSlots();
        for (int i = 0; i < n && scroll_index + i < rows; ++i) {
            const int r = scroll_index + i;
            double top = 0.0;
            double bottom = 0.0;
            if (!rowBand(i, top, bottom))
                continue;
            const double middle = (top + bottom) / 2;
            for (int c = 0; c < m; ++c) {
                const double left = edges[static_cast<size_t>(c)] + offsetX;
                scissor.ClipTo(left, top, edges[static_cast<size_t>(c) + 1] + offsetX, bottom, width, height);
                const bool edited = editing && r == edit_row && c == edit_col;
                // The edited cell shows the pending text rather than the model's. A missing cell
                // yields null and draws nothing.
                const std::string* shown = edited ? &edit_text : CellText(r, c);
                const double textX = left + padX;
                if (shown && !shown->empty())
                    rend->DrawText(shown->c_str(), px, text_color, f(textX), f(middle));
                if (edited && caretShown) {
                    // Keeps the caret within the text even if the text has become shorter than the
                    // stored position.
                    const int32_t index = std::clamp(edit_caret, 0, static_cast<int32_t>(edit_text.size()));
                    const double x = textX + index * cellWidth;
                    const GLColor caret(1.0f, 0.98f, 0.35f, 1.0f);
                    // Text drawing needs texturing but the plain caret line does not, so it is
                    // switched off briefly and back on for the next cell.
                    SetGLSwitch(GLSwitch::Texture2D, false);
                    line(&caret, x, top - 2.0 / height, x, bottom + 2.0 / height, 2.0);
                    SetGLSwitch(GLSwitch::Texture2D, true);
                }
            }
        }
        SetGLSwitch(GLSwitch::StencilTest, false);
        if (!texturing)
            SetGLSwitch(GLSwitch::Texture2D, false);
    }
    if (draw_frame && frame_color) {
        line(frame_color, X1, Y1, X2, Y1, frame_width_px);
        line(frame_color, X2, Y1, X2, Y2, frame_width_px);
        line(frame_color, X2, Y2, X1, Y2, frame_width_px);
        line(frame_color, X1, Y2, X1, Y1, frame_width_px);
    }
    if (texturing)
        SetGLSwitch(GLSwitch::Texture2D, true);
    if (depth)
        SetGLSwitch(GLSwitch::DepthTest, true);
}
