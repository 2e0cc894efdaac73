// The table's model access, selection, inline edit, clipboard text, column
// fractions, layout, scrolling and saved state. Keys and mouse are in
// GLTableInput.cpp, drawing in GLTableDraw.cpp.
#include "widgets/GLTable.h"

#include "core/Core.h"
#include "core/CoreSDL.h"
#include "core/GLColor.h"
#include "core/Rend.h"
#include "core/RendCoreAccess.h"
#include "core/TTF.h"
#include "widgets/GLScrollBarV.h"
#include "widgets/TextCells.h"
#include "widgets/ToolkitEnv.h"
#include "widgets/WidgetState.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>
#include <utility>

namespace {

// Falls back to at least 1 in both directions, because the callers divide by these values to turn
// pixels into window units. The screen spans 2 units, hence the factor 2 / size throughout this
// file.
void ScreenSize(double& width, double& height)
{
    int w = 1;
    int h = 1;
    ToolkitScreenSize(w, h);
    width = std::max(w, 1);
    height = std::max(h, 1);
}

} // namespace

GLTable::GLTable(int64_t tableId)
{
    id = tableId;
}

GLTable::~GLTable() = default;

int GLTable::RowCount() const
{
    return model ? static_cast<int>(model->rows.size()) : 0;
}

int GLTable::ColumnCount() const
{
    return model ? static_cast<int>(model->columns.size()) : 0;
}

// Counts at least one column even without a model, so equal shares of 1.0 / m are defined and
// clamping to m - 1 has a valid range.
int GLTable::ColumnSlots() const
{
    return std::max(ColumnCount(), 1);
}

// Returns null for a position outside the table and also for a row shorter than the column asked
// for. The pointer leads into the model's own storage, so it must not be kept across changes to
// the rows.
const std::string* GLTable::CellText(int row, int col) const
{
    if (!model || row < 0 || col < 0 || row >= RowCount())
        return nullptr;
    const auto& cells = model->rows[static_cast<size_t>(row)];
    return static_cast<size_t>(col) < cells.size() ? &cells[static_cast<size_t>(col)] : nullptr;
}

// Collapses the selection to one cell and makes it active. Positions are clamped, so (-1, -1)
// selects the first cell of a filled table. With no rows every index becomes -1, which
// SetSelectionRange uses to clear the selection.
void GLTable::SelectCell(int row, int col)
{
    if (RowCount() == 0) {
        selected_row = active_row = active_col = -1;
        has_cell_selection = false;
        sel_start_row = sel_start_col = sel_end_row = sel_end_col = -1;
        return;
    }
    row = std::clamp(row, 0, RowCount() - 1);
    col = std::clamp(col, 0, ColumnSlots() - 1);
    active_row = selected_row = row;
    active_col = col;
    has_cell_selection = true;
    sel_start_row = sel_end_row = row;
    sel_start_col = sel_end_col = col;
}

// Orders the corners before limiting them to the table. In a table of 4 rows and 3 columns, (5,2)
// to (1,0) becomes (1,0) to (3,2). Without rows the row numbers are ordered but not limited, so
// callers check for an empty table themselves.
void GLTable::NormalizeRange(int& r0, int& c0, int& r1, int& c1) const
{
    if (r0 > r1)
        std::swap(r0, r1);
    if (c0 > c1)
        std::swap(c0, c1);
    if (RowCount() > 0) {
        r0 = std::clamp(r0, 0, RowCount() - 1);
        r1 = std::clamp(r1, 0, RowCount() - 1);
    }
    const int lastCol = std::max(ColumnCount() - 1, 0);
    c0 = std::clamp(c0, 0, lastCol);
    c1 = std::clamp(c1, 0, lastCol);
}

void GLTable::SetSelectionRange(int r0, int c0, int r1, int c1)
{
    if (RowCount() == 0) {
        SelectCell(-1, -1);
        return;
    }
    NormalizeRange(r0, c0, r1, c1);
    has_cell_selection = true;
    sel_start_row = r0;
    sel_start_col = c0;
    sel_end_row = r1;
    sel_end_col = c1;
    // The active cell is always the range's bottom-right corner.
    active_row = selected_row = r1;
    active_col = c1;
}

bool GLTable::HasCellSelection() const
{
    return has_cell_selection && sel_start_row >= 0 && sel_start_col >= 0 && sel_end_row >= 0 && sel_end_col >= 0;
}

// Selects the cell and loads its text into the edit buffer; the model keeps the old text until
// CommitEdit. The row is widened before CellText is asked, since a short row would have no cell
// there.
void GLTable::BeginEdit(int row, int col)
{
    if (!editable || RowCount() == 0)
        return;
    const int m = ColumnSlots();
    row = std::clamp(row, 0, RowCount() - 1);
    model->EnsureRowWidth(row, m);
    col = std::clamp(col, 0, m - 1);
    SelectCell(row, col);
    edit_row = row;
    edit_col = col;
    editing = true;
    const std::string* cell = CellText(row, col);
    edit_text = cell ? *cell : std::string();
    // The caret starts at the end and counts bytes, not characters.
    edit_caret = static_cast<int32_t>(edit_text.size());
}

void GLTable::CancelEdit()
{
    editing = false;
    edit_row = -1;
    edit_col = -1;
    edit_text.clear();
    edit_caret = 0;
}

// Writes the buffer to the model, tells the listeners and leaves edit mode. If the edited row or
// column has vanished in the meantime, the text is dropped without a notification.
void GLTable::CommitEdit()
{
    if (!editing)
        return;
    const int m = ColumnSlots();
    if (edit_row >= 0 && edit_row < RowCount()) {
        model->EnsureRowWidth(edit_row, m);
        if (edit_col >= 0 && edit_col < m) {
            model->SetCell(edit_row, edit_col, edit_text);
            // Position, text and listener list are copied, so a listener that alters the edit
            // state or registers another callback does not change what the remaining ones receive.
            const int row = edit_row;
            const int col = edit_col;
            const std::string value = edit_text;
            const EditCallbacks snapshot = on_cell_edited;
            for (const auto& callback : snapshot) {
                if (callback)
                    callback(row, col, value);
            }
        }
    }
    CancelEdit();
}

// Picks the cells that copying and clearing act on: the selected range if there is one, otherwise
// the active cell. Returns false when there is neither.
bool GLTable::WorkingRange(int& r0, int& c0, int& r1, int& c1) const
{
    if (HasCellSelection()) {
        r0 = sel_start_row;
        c0 = sel_start_col;
        r1 = sel_end_row;
        c1 = sel_end_col;
    } else if (active_row >= 0 && active_col >= 0) {
        r0 = r1 = active_row;
        c0 = c1 = active_col;
    } else {
        return false;
    }
    NormalizeRange(r0, c0, r1, c1);
    return true;
}

// A missing cell contributes no text but keeps its TAB, so the columns still line up when a short
// row is copied. Two rows of two cells give a TAB b LF c TAB d, with no line end after the last
// row.
std::string GLTable::CopySelectionAsTsv() const
{
    int r0 = 0;
    int c0 = 0;
    int r1 = 0;
    int c1 = 0;
    if (RowCount() == 0 || !WorkingRange(r0, c0, r1, c1))
        return std::string();
    std::string out;
    for (int r = r0; r <= r1; ++r) {
        if (r > r0)
            out += '\n';
        for (int c = c0; c <= c1; ++c) {
            if (c > c0)
                out += '\t';
            if (const std::string* cell = CellText(r, c))
                out += *cell;
        }
    }
    return out;
}

// Blanks the texts but keeps the rows. This writes straight to the model and does not call
// on_cell_edited.
void GLTable::ClearSelectedCells()
{
    int r0 = 0;
    int c0 = 0;
    int r1 = 0;
    int c1 = 0;
    if (!editable || RowCount() == 0 || !WorkingRange(r0, c0, r1, c1))
        return;
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c)
            model->SetCell(r, c, std::string());
    }
}

// Normalises the line ends, splits the text into a grid and writes that grid from the upper left
// corner of the selection. Without a selection it starts at the active cell, or at the first cell
// when none is active.
void GLTable::PasteTsv(const std::string& clipboard)
{
    if (!editable || clipboard.empty())
        return;
    std::string normalized;
    normalized.reserve(clipboard.size());
    for (size_t i = 0; i < clipboard.size(); ++i) {
        if (clipboard[i] == '\r') {
            // The CR of a CR LF pair is dropped because the LF that follows ends the row. A lone
            // CR becomes LF itself, so three line end styles lead to the same grid.
            if (i + 1 < clipboard.size() && clipboard[i + 1] == '\n')
                continue;
            normalized += '\n';
        } else {
            normalized += clipboard[i];
        }
    }
    // TAB ends a cell, LF a cell and a row, the end of the text the last ones.
    std::vector<std::vector<std::string>> grid(1, std::vector<std::string>(1));
    for (const char c : normalized) {
        if (c == '\t') {
            grid.back().emplace_back();
        } else if (c == '\n') {
            grid.emplace_back(1);
        } else {
            grid.back().back() += c;
        }
    }
    const int m = ColumnSlots();
    int top = 0;
    int left = 0;
    if (HasCellSelection()) {
        top = std::min(sel_start_row, sel_end_row);
        left = std::min(sel_start_col, sel_end_col);
    } else if (active_row >= 0 && active_col >= 0) {
        top = active_row;
        left = active_col;
    }
    top = std::max(top, 0);
    left = std::clamp(left, 0, m - 1);
    const int gridRows = static_cast<int>(grid.size());
    // Rows are added when the text reaches past the end, whereas columns are not: cells beyond the
    // last column are dropped below.
    if (top + gridRows > RowCount())
        model->rows.resize(static_cast<size_t>(top + gridRows));
    size_t widest = 0;
    for (int i = 0; i < gridRows; ++i) {
        widest = std::max(widest, grid[static_cast<size_t>(i)].size());
        for (size_t j = 0; j < grid[static_cast<size_t>(i)].size(); ++j) {
            if (left + static_cast<int>(j) < m)
                model->SetCell(top + i, left + static_cast<int>(j), grid[static_cast<size_t>(i)][j]);
        }
    }
    // Selects what was written. Three cells pasted at column 2 of a four column table fill columns
    // 2 and 3, and the selection ends at min(2 + 3 - 1, 3) = 3.
    SetSelectionRange(top, left, top + gridRows - 1, std::min(left + static_cast<int>(widest) - 1, m - 1));
}

void GLTable::SortByColumn(int col, bool ascending)
{
    if (!model || col < 0)
        return;
    // An open edit is finished first, because edit_row names a row by its place before the sort
    // and would point at another row afterwards.
    CommitEdit();
    const int activeBefore = active_row;
    const std::vector<size_t> order = model->SortRowsByColumn(col, ascending);
    if (activeBefore < 0 || activeBefore >= RowCount())
        return;
    for (size_t i = 0; i < order.size(); ++i) {
        // order[i] is compared as the former index of the row now at i, so the match gives the
        // active row's new place. Active cell and selection follow the row's content, and a larger
        // selection shrinks to that one cell.
        if (order[i] == static_cast<size_t>(activeBefore)) {
            SelectCell(static_cast<int>(i), std::max(active_col, 0));
            break;
        }
    }
    EnsureActiveRowVisible();
}

// Makes one usable share per column. A wrong count gives equal shares, for instance 0.25 each for
// four columns; negative and NaN entries become 0. If nearly nothing remains, equal shares are
// used again. The sum is not scaled to 1.
void GLTable::SanitizeFractions(std::vector<double>& fractions) const
{
    const int m = ColumnSlots();
    if (static_cast<int>(fractions.size()) != m)
        fractions.assign(static_cast<size_t>(m), 1.0 / m);
    double sum = 0.0;
    for (double& f : fractions) {
        if (!(f >= 0.0))
            f = 0.0;
        sum += f;
    }
    if (sum <= 1e-9)
        fractions.assign(static_cast<size_t>(m), 1.0 / m);
}

void GLTable::RefreshColumnFractions()
{
    const int m = ColumnSlots();
    if (static_cast<int>(default_column_fractions.size()) != m)
        default_column_fractions.assign(static_cast<size_t>(m), 1.0 / m);
    SanitizeFractions(default_column_fractions);
    // Custom widths survive only while their number matches the columns. After a column was added
    // or removed, the defaults take over and the custom flag is cleared.
    if (has_custom_column_fractions && static_cast<int>(column_fractions.size()) == m) {
        SanitizeFractions(column_fractions);
        return;
    }
    column_fractions = default_column_fractions;
    SanitizeFractions(column_fractions);
    has_custom_column_fractions = false;
}

// Chooses the text size in pixels that header and row heights build on. Before the table has a
// rectangle or the core is ready, the configured size is used, or 14 if none is set.
int32_t GLTable::EffectiveFontPx() const
{
    if (RectEmpty() || !g_core || !g_core->sdl)
        return font_px <= 0 ? 14 : std::clamp(font_px, 8, 220);
    double width = 1.0;
    double height = 1.0;
    ScreenSize(width, height);
    // The screen is 2 units high, so half the pixel height converts the table's height to pixels.
    const double hPx = std::fabs(y1 - y2) * height * 0.5;
    int32_t px = font_px;
    if (font_px <= 0) {
        // An automatic size takes 5.5 percent of the table's height: 400 px give 22.
        px = static_cast<int32_t>(std::floor(hPx * 0.055));
    } else if (scale_font_with_height) {
        const Rend* rend = CoreRenderer();
        const double base = rend ? rend->fontSize : 32.0;
        // With a base size of 32 the reference height is 70.4 px. A table of 140.8 px doubles the
        // font, so 14 becomes 28. The factor stays within 0.5 to 4.
        px = static_cast<int32_t>(std::lround(font_px * std::clamp(hPx / std::max(base * 2.2, 1.0), 0.5, 4.0)));
    }
    return std::clamp(px, 8, 220);
}

// Takes the configured share of the height, limited to 0.1 to 0.4, but at least the font plus 6
// px. For a table 1.0 high on a 500 px screen with a 14 px font, that least value is 20 * 2 / 500
// = 0.08, so a share of 0.1 wins.
double GLTable::HeaderHeight() const
{
    if (RectEmpty())
        return 0.0;
    double width = 1.0;
    double height = 1.0;
    ScreenSize(width, height);
    const int32_t px = EffectiveFontPx();
    const double h = y1 - y2;
    const double e = (px < 8 ? 14 : px + 6) * 2.0 / height;
    double header = h * std::clamp(header_fraction, 0.1, 0.4);
    header = std::max(header, e);
    // Half the table is the upper limit unless the text itself needs more, so a very low table
    // keeps a readable header.
    return std::min(header, std::max(h * 0.5, e));
}

// A row is a fourteenth of the body, or the font plus 4 px if that is more. With a body of 0.9, a
// 500 px screen and a 14 px font, 0.064 loses to 18 * 2 / 500 = 0.072.
double GLTable::RowHeight() const
{
    if (RectEmpty())
        return 0.0;
    double width = 1.0;
    double height = 1.0;
    ScreenSize(width, height);
    const int32_t px = EffectiveFontPx();
    const double h = y1 - y2;
    return std::max(std::max(h - HeaderHeight(), 1e-9) / 14.0, (px < 8 ? 12 : px + 4) * 2.0 / height);
}

// Counts rows that fit completely: a body of 0.9 with rows of 0.072 gives 12.5 and thus 12. The
// result is at least 1, so scrolling and paging have a step to work with.
int GLTable::VisibleRowCount() const
{
    if (RectEmpty())
        return 1;
    const double rows = std::trunc(std::max(y1 - y2 - HeaderHeight(), 1e-9) / std::max(RowHeight(), 1e-9));
    return static_cast<int>(std::clamp(rows, 1.0, 1e9));
}

// The first row index at which the last row is still fully shown: 48 rows with 12 visible give 36.
// It is 0 when the rows fit.
int GLTable::MaxScrollIndex() const
{
    return std::max(RowCount() - VisibleRowCount(), 0);
}

// Each column gets its share of the view but not less than min_column_px. On a 1000 px wide screen
// a minimum of 50 px is 0.1 units. These minimums can make the sum wider than the view, which is
// where horizontal scrolling comes from.
std::vector<double> GLTable::ColumnWidths() const
{
    double width = 1.0;
    double height = 1.0;
    ScreenSize(width, height);
    const int m = ColumnSlots();
    const double minimum = std::max(min_column_px, 1.0) * 2.0 / width;
    std::vector<double> widths(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        const double f = i < static_cast<int>(column_fractions.size()) ? std::max(column_fractions[static_cast<size_t>(i)], 0.0)
                                                                       : 1.0 / m;
        widths[static_cast<size_t>(i)] = std::max(minimum, f * (x2 - x1));
    }
    return widths;
}

double GLTable::ContentWidth() const
{
    const std::vector<double> widths = ColumnWidths();
    return std::max(x2 - x1, std::accumulate(widths.begin(), widths.end(), 0.0));
}

// Returns one more edge than there are columns, from left to right in window units. Scrolling
// moves the first edge left of x1, by at most the width that doesn't fit: 100 px on a 1000 px
// screen shift it by 0.2.
std::vector<double> GLTable::ColumnEdges() const
{
    double width = 1.0;
    double height = 1.0;
    ScreenSize(width, height);
    const std::vector<double> widths = ColumnWidths();
    const double view = x2 - x1;
    const double total = std::accumulate(widths.begin(), widths.end(), 0.0);
    const double overflow = std::max(std::max(view, total) - view, 0.0);
    std::vector<double> edges;
    edges.reserve(widths.size() + 1);
    edges.push_back(x1 - std::clamp(scroll_x_px * 2.0 / width, 0.0, overflow));
    for (const double w : widths)
        edges.push_back(edges.back() + w);
    return edges;
}

// Finds the cell under a screen point. Without clampToView, a point in the header or outside the
// table fails; with it, the point is pulled to the nearest visible cell instead.
bool GLTable::CellAtPoint(double x, double y, bool clampToView, int& row, int& col) const
{
    row = -1;
    col = -1;
    if (RowCount() == 0)
        return false;
    double dx = 0.0;
    double dy = 0.0;
    GetDragOffset(dx, dy);
    // The point is moved back by the drag offset, because the stored rectangle and the column
    // edges don't contain it.
    x -= dx;
    y -= dy;
    const double bodyTop = y1 - HeaderHeight();
    if (clampToView) {
        x = std::clamp(x, x1, std::max(x1, x2));
        // The small margin keeps a clamped point just below the header, inside the first visible
        // row.
        y = std::clamp(y, y2, std::max(y2, bodyTop - 1e-9));
    } else if (!(x1 <= x && x <= x2 && y2 <= y && y <= y1) || y > bodyTop) {
        return false;
    }
    if (!(x2 > x1))
        return false;
    const double offset = std::floor((bodyTop - y) / std::max(RowHeight(), 1e-9));
    // A partly visible row at the bottom counts as the last complete one, since the offset ends at
    // VisibleRowCount() - 1.
    const int rowOffset = static_cast<int>(std::clamp(offset, 0.0, static_cast<double>(VisibleRowCount() - 1)));
    const std::vector<double> edges = ColumnEdges();
    const int m = ColumnSlots();
    if (x <= edges.front()) {
        col = 0;
    } else if (x >= edges.back()) {
        col = m - 1;
    } else {
        col = m - 1;
        for (int i = 0; i < m; ++i) {
            // Both edges are inclusive, so a point exactly on a shared edge belongs to the left
            // column.
            if (edges[static_cast<size_t>(i)] <= x && x <= edges[static_cast<size_t>(i) + 1]) {
                col = i;
                break;
            }
        }
    }
    row = std::clamp(rowOffset + scroll_index, 0, RowCount() - 1);
    return true;
}

void GLTable::ClampSettings()
{
    rows_per_wheel = std::max(rows_per_wheel, 1);
    border_grab_px = std::max(border_grab_px, 2.0);
    min_column_px = std::max(min_column_px, 20.0);
    scroll_index = std::clamp(scroll_index, 0, MaxScrollIndex());
    // The negated comparison also turns NaN into 0. The upper limit depends on the widths and is
    // applied in UpdateHorizontalScrollBar.
    if (!(scroll_x_px >= 0.0))
        scroll_x_px = 0.0;
    // With no rows this yields -1, the value for no selection.
    if (selected_row >= RowCount())
        selected_row = RowCount() - 1;
    if (hover_row >= RowCount())
        hover_row = -1;
}

bool GLTable::VerticalBarBusy() const
{
    return vertical_bar && (vertical_bar->dragging || vertical_bar->interacting);
}

bool GLTable::HorizontalBarBusy() const
{
    return horizontal_bar && (horizontal_bar->dragging || horizontal_bar->interacting);
}

// Reads the bar back only while the user operates it. The bar's position is 1 at the top, where
// the index is 0, so the scale is reversed: with a maximum index of 36, position 0.75 gives 0.25 *
// 36 = 9.
void GLTable::ScrollIndexFromBar()
{
    if (!VerticalBarBusy())
        return;
    const int m = MaxScrollIndex();
    const double position = std::clamp(vertical_bar->position, 0.0, 1.0);
    scroll_index = m ? static_cast<int32_t>(std::clamp<long long>(std::llround((1.0 - position) * m), 0, m)) : 0;
}

void GLTable::UpdateVerticalScrollBar()
{
    if (!vertical_bar)
        return;
    const int rows = RowCount();
    const int visibleRows = VisibleRowCount();
    // With 12 of 48 rows visible the share is 0.25. The thumb covers that much of the track, and a
    // track click moves the position by 0.225.
    const double share = std::min(1.0, static_cast<double>(visibleRows) / std::max(rows, 1));
    vertical_bar->thumbSize = std::max(0.03, share);
    vertical_bar->stepRatio = std::max(0.01, share * 0.9);
    // Writing the position during a drag would pull the thumb to whole rows and work against the
    // user, so the table waits until the bar is released.
    if (!VerticalBarBusy()) {
        const int m = MaxScrollIndex();
        vertical_bar->position = m ? 1.0 - static_cast<double>(scroll_index) / m : 1.0;
        vertical_bar->Clamp();
    }
    vertical_bar->visible = always_show_scrollbars || visibleRows < rows;
}

// Scrolls by the least amount that shows the active row. With 12 visible rows from index 5, active
// row 30 needs 30 - 12 + 1 = 19, which puts it on the last visible line.
void GLTable::EnsureActiveRowVisible()
{
    if (active_row < 0)
        return;
    if (active_row < scroll_index)
        scroll_index = active_row;
    else if (active_row >= scroll_index + VisibleRowCount())
        scroll_index = active_row - VisibleRowCount() + 1;
    ClampSettings();
    UpdateVerticalScrollBar();
    UpdateHorizontalScrollBar();
}

void GLTable::ScrollXFromBar()
{
    if (!HorizontalBarBusy() || RectEmpty())
        return;
    double width = 1.0;
    double height = 1.0;
    ScreenSize(width, height);
    const double overflow = std::max(ContentWidth() - (x2 - x1), 0.0);
    // Converts the position to pixels: on a 1000 px screen with 0.4 units of overflow, position
    // 0.5 gives 100 px. UpdateHorizontalScrollBar applies the inverse, 100 * 2 / 1000 / 0.4 = 0.5.
    scroll_x_px = overflow > 1e-9 ? width * overflow * std::clamp(horizontal_bar->position, 0.0, 1.0) * 0.5 : 0.0;
}

void GLTable::UpdateHorizontalScrollBar()
{
    if (!horizontal_bar || RectEmpty())
        return;
    double width = 1.0;
    double height = 1.0;
    ScreenSize(width, height);
    const double content = ContentWidth();
    const double overflow = std::max(content - (x2 - x1), 0.0);
    // When the content fits, the scroll offset is reset too. Otherwise a table that was widened
    // would keep an old offset and return to it once it became narrow again.
    if (overflow <= 1e-9) {
        scroll_x_px = 0.0;
        horizontal_bar->position = 0.0;
        horizontal_bar->thumbSize = 1.0;
        horizontal_bar->stepRatio = 1.0;
        horizontal_bar->Clamp();
        horizontal_bar->visible = always_show_scrollbars;
        return;
    }
    // The offset is limited before it is written to the bar, because widths or the rectangle may
    // have changed since it was set.
    scroll_x_px = std::clamp(scroll_x_px, 0.0, width * overflow * 0.5);
    horizontal_bar->thumbSize = std::clamp((x2 - x1) / content, 0.03, 1.0);
    horizontal_bar->stepRatio = horizontal_bar->thumbSize * 0.9;
    if (!HorizontalBarBusy()) {
        horizontal_bar->position = std::clamp(scroll_x_px * 2.0 / width / overflow, 0.0, 1.0);
        horizontal_bar->Clamp();
    }
    horizontal_bar->visible = true;
}

bool GLTable::Init()
{
    GLChildWindow::Init();
    background_color = new GLColor(0.09f, 0.11f, 0.16f, 1.0f);
    header_color = new GLColor(0.14f, 0.20f, 0.35f, 1.0f);
    header_text_color = new GLColor(0.98f, 0.98f, 1.0f, 1.0f);
    grid_color = new GLColor(0.40f, 0.48f, 0.65f, 1.0f);
    alt_row_color = new GLColor(0.12f, 0.14f, 0.20f, 1.0f);
    hover_row_color = new GLColor(0.20f, 0.28f, 0.45f, 1.0f);
    selection_color = new GLColor(0.30f, 0.46f, 0.78f, 1.0f);
    edit_cell_color = new GLColor(0.95f, 0.63f, 0.16f, 1.0f);
    text_color = new GLColor(0.95f, 0.95f, 0.98f, 1.0f);
    frame_color = new GLColor(0.72f, 0.78f, 0.92f, 1.0f);
    ClampSettings();
    return true;
}

void GLTable::Deinit()
{
    GLChildWindow::Deinit();
    ReleaseColor(background_color);
    ReleaseColor(header_color);
    ReleaseColor(header_text_color);
    ReleaseColor(grid_color);
    ReleaseColor(alt_row_color);
    ReleaseColor(hover_row_color);
    ReleaseColor(selection_color);
    ReleaseColor(edit_cell_color);
    ReleaseColor(text_color);
    ReleaseColor(frame_color);
}

void GLTable::DrawInWindow(double offsetX, double offsetY)
{
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    if (PlaceInParentWindow(*this, left, top, right, bottom))
        Draw(left, top, right, bottom, offsetX, offsetY);
}

uint32_t GLTable::StateFlags() const
{
    return 16;
}

// This number, the upper limit in SupportsStateVersion and the version MigrateState stamps have to
// agree. Raising it also needs a migration step for states of version 3.
int GLTable::StateVersion() const
{
    return 3;
}

bool GLTable::SupportsStateVersion(int savedVersion) const
{
    return savedVersion >= 1 && savedVersion <= 3;
}

// Brings older records to version 3. A version 1 record first gets the fields it lacks and then
// runs through the version 2 step as well. Other versions go to the base class, and anything but
// an object is refused.
bool GLTable::MigrateState(json& state, int fromVersion) const
{
    if (fromVersion != 1 && fromVersion != 2)
        return GLChildWindow::MigrateState(state, fromVersion);
    if (!state.is_object())
        return false;
    const auto integer = [&state](const char* key) {
        const auto it = state.find(key);
        return it != state.end() && IsJsonInteger(*it);
    };
    if (fromVersion == 1) {
        // A version 1 record with selected_row 4 and no active_row gets active_row 4. Values
        // already present with the right type are kept.
        if (!integer("active_row") && integer("selected_row"))
            state["active_row"] = state["selected_row"];
        if (!integer("active_col")) {
            if (integer("sel_end_col"))
                state["active_col"] = state["sel_end_col"];
            else if (integer("sel_start_col"))
                state["active_col"] = state["sel_start_col"];
            else
                state["active_col"] = 0;
        }
        const auto selection = state.find("has_cell_selection");
        if (selection == state.end() || !selection->is_boolean())
            state["has_cell_selection"] =
                integer("sel_start_row") && integer("sel_start_col") && integer("sel_end_row") && integer("sel_end_col");
        const auto scrollX = state.find("scroll_x_px");
        if (scrollX == state.end() || !scrollX->is_number())
            state["scroll_x_px"] = 0.0;
    }
    const auto fractions = state.find("column_fractions");
    // An array of widths in an older record counts as custom widths: it moves to the key that
    // ApplyExtraState reads, with the flag set to match.
    if (fractions != state.end() && fractions->is_array()) {
        state["custom_column_fractions"] = *fractions;
        state["has_custom_column_fractions"] = true;
        state.erase("column_fractions");
    } else {
        const auto custom = state.find("has_custom_column_fractions");
        if (custom == state.end() || !custom->is_boolean())
            state["has_custom_column_fractions"] = false;
    }
    state["state_version"] = 3;
    return true;
}

// Writes the keys that ApplyExtraState reads. An edit in progress and the cell texts are not part
// of the state.
void GLTable::SaveExtraState(json& out) const
{
    out["selected_row"] = selected_row;
    out["active_row"] = active_row;
    out["active_col"] = active_col;
    out["scroll_index"] = scroll_index;
    out["scroll_x_px"] = scroll_x_px;
    out["has_custom_column_fractions"] = has_custom_column_fractions;
    if (has_custom_column_fractions)
        out["custom_column_fractions"] = column_fractions;
    out["has_cell_selection"] = has_cell_selection;
    out["sel_start_row"] = sel_start_row;
    out["sel_start_col"] = sel_start_col;
    out["sel_end_row"] = sel_end_row;
    out["sel_end_col"] = sel_end_col;
}

// Loads the raw values first and limits them afterwards against the current model, so the model
// should be in place before the state is applied. A missing integer leaves its field unchanged,
// while a missing boolean counts as false.
void GLTable::ApplyExtraState(const json& state)
{
    if (!state.is_object())
        return;
    const auto readInteger = [&state](const char* key, int32_t& field) {
        const auto it = state.find(key);
        if (it != state.end() && IsJsonInteger(*it))
            field = JsonToInt32(*it);
    };
    const auto readBoolean = [&state](const char* key) {
        const auto it = state.find(key);
        return it != state.end() && it->is_boolean() && it->get<bool>();
    };
    readInteger("selected_row", selected_row);
    readInteger("active_row", active_row);
    readInteger("active_col", active_col);
    readInteger("scroll_index", scroll_index);
    readInteger("sel_start_row", sel_start_row);
    readInteger("sel_start_col", sel_start_col);
    readInteger("sel_end_row", sel_end_row);
    readInteger("sel_end_col", sel_end_col);
    const auto scrollX = state.find("scroll_x_px");
    if (scrollX != state.end() && scrollX->is_number())
        scroll_x_px = scrollX->get<double>();
    has_custom_column_fractions = readBoolean("has_custom_column_fractions");
    has_cell_selection = readBoolean("has_cell_selection");
    const auto custom = state.find("custom_column_fractions");
    column_fractions.clear();
    if (has_custom_column_fractions && custom != state.end() && custom->is_array()) {
        for (const auto& element : *custom) {
            // Skipping an entry that isn't a number leaves the list too short, and
            // RefreshColumnFractions then replaces it with the default widths.
            if (element.is_number())
                column_fractions.push_back(element.get<double>());
        }
    }
    RefreshColumnFractions();
    ClampSettings();
    const int rows = RowCount();
    if (rows > 0) {
        // -1 stays allowed because it stands for no active or selected cell.
        selected_row = std::clamp(selected_row, -1, rows - 1);
        active_row = std::clamp(active_row, -1, rows - 1);
        active_col = std::clamp(active_col, -1, std::max(ColumnCount() - 1, 0));
        if (has_cell_selection) {
            int r0 = sel_start_row;
            int c0 = sel_start_col;
            int r1 = sel_end_row;
            int c1 = sel_end_col;
            NormalizeRange(r0, c0, r1, c1);
            sel_start_row = r0;
            sel_start_col = c0;
            sel_end_row = r1;
            sel_end_col = c1;
        } else {
            sel_start_row = sel_start_col = sel_end_row = sel_end_col = -1;
        }
    } else {
        selected_row = active_row = active_col = -1;
        has_cell_selection = false;
        sel_start_row = sel_start_col = sel_end_row = sel_end_col = -1;
    }
    // The edit buffer belonged to the table before loading, so it is dropped without a write to
    // the model. The bars are then set from the loaded offsets.
    CancelEdit();
    UpdateVerticalScrollBar();
    UpdateHorizontalScrollBar();
}

// Gives the width of a character relative to its height, for estimating text widths. Without a
// usable font it is 0.5, and the base size is checked first since it is the divisor.
double GLTable::GlyphWidthRatio() const
{
    const TTF* font = LoadedFont();
    if (!font || font->baseSize <= 0)
        return 0.5;
    return std::clamp(static_cast<double>(font->halfSize) / font->baseSize, 0.2, 1.0);
}
