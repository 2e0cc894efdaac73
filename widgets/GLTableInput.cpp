// The table's keys (inline editor, Ctrl shortcuts, navigation), typed
// characters, wheel and mouse handling (cell clicks, drag selection, column
// border drags and double-click auto-fit).
#include "widgets/GLTable.h"

#include "core/InputClock.h"
#include "core/MouseState.h"
#include "widgets/GLDesktop.h"
#include "widgets/GLScrollBarV.h"
#include "widgets/TextCells.h"
#include "widgets/ToolkitClock.h"
#include "widgets/ToolkitEnv.h"
#include "widgets/ToolkitInput.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// The press's own time in the toolkit's ticks: a slow frame does not split a
// double click.
uint64_t PressTicks()
{
    // EventAgeSeconds is turned into milliseconds and taken off the current tick: at tick 5000 an
    // event 0.25 s old counts as pressed at 4750. The ticks are unsigned, so an age above the tick
    // count gives 0 instead of wrapping to a huge number.
    const uint64_t now = toolkitclock::TicksMs();
    const auto age = static_cast<uint64_t>(inputclock::EventAgeSeconds() * 1000.0);
    return now > age ? now - age : 0;
}

void FireRow(std::vector<std::function<void(int)>>& callbacks, int row)
{
    // Iterates over a copy, because a callback may add to or clear this same vector, which would
    // invalidate the iterators. A callback registered during the loop first runs at the next
    // event.
    const auto snapshot = callbacks;
    for (const auto& callback : snapshot) {
        // Calling an empty std::function throws, so unset entries are skipped.
        if (callback)
            callback(row);
    }
}

void FireCell(std::vector<std::function<void(int, int)>>& callbacks, int row, int col)
{
    const auto snapshot = callbacks;
    for (const auto& callback : snapshot) {
        if (callback)
            callback(row, col);
    }
}

void MarkMouseConsumed()
{
    if (GLDesktop* desktop = CurrentDesktop())
        desktop->mouseConsumed = true;
}

} // namespace

void GLTable::EventMouseOut()
{
    // Hover ends at once, but a border drag or cell drag survives while the left button is held,
    // so the pointer may leave the table and MouseProcessing carries the drag on. Without a mouse
    // state the button counts as released.
    hover = false;
    hover_row = -1;
    hover_col = -1;
    hover_border = -1;
    const MouseState* mouse = ToolkitMouse();
    if (!mouse || !mouse->buttons[0]) {
        EndBorderDrag();
        drag_selecting = false;
    }
}

void GLTable::EventMouseClick(int button, double x, double y)
{
    // Only the base class handling runs here for the left button; cell and border presses are
    // picked up by MouseProcessing from the button state.
    if (button == 0) {
        GLChildWindow::EventMouseClick(button, x, y);
    } else if (button == 3 || button == 4) {
        const int step = std::max(rows_per_wheel, 1);
        // Button 3 moves towards row 0 and button 4 away from it. The sum may leave the valid
        // range, so ClampSettings has to run before the scroll bar is updated from it.
        scroll_index += button == 3 ? -step : step;
        ClampSettings();
        UpdateVerticalScrollBar();
    }
}

void GLTable::EndBorderDrag()
{
    // Harmless when no drag is running: MouseProcessing calls it on every pass with the left
    // button up. Dropping the start fractions also makes the size check in the drag branch fail
    // until a new press stores them.
    resizing = false;
    resize_border = -1;
    resize_start_fractions.clear();
}

bool GLTable::EditKey(int key, bool ctrl)
{
    using namespace toolkitkeys;
    const int32_t length = static_cast<int32_t>(edit_text.size());
    // The caret is a byte index into edit_text. Clamping it first keeps the size_t casts and the
    // insert and erase positions below within the string.
    edit_caret = std::clamp(edit_caret, 0, length);
    // The inline editor has no partial selection, so Ctrl+C copies its whole text.
    if (ctrl && key == 'c') {
        ToolkitWriteClipboard(edit_text);
        return true;
    }
    if (ctrl && key == 'v') {
        std::string pasted;
        if (ToolkitReadClipboard(pasted)) {
            for (const char c : pasted) {
                // Tabs and line breaks separate cells and rows in tab-separated text, so they are
                // left out of a single cell. Pasting "ab", a tab and "c" at caret 1 of "xy" gives
                // "xabcy" with the caret at 4.
                if (c == '\t' || c == '\n' || c == '\r')
                    continue;
                edit_text.insert(static_cast<size_t>(edit_caret), 1, c);
                ++edit_caret;
            }
        }
        return true;
    }
    switch (key) {
    case kHome:
        edit_caret = 0;
        return true;
    case kEnd:
        edit_caret = length;
        return true;
    case kLeft:
        edit_caret = std::max(edit_caret - 1, 0);
        return true;
    case kRight:
        edit_caret = std::min(edit_caret + 1, length);
        return true;
    case kBackspace:
        if (edit_caret > 0 && !edit_text.empty()) {
            edit_text.erase(static_cast<size_t>(edit_caret) - 1, 1);
            --edit_caret;
        }
        return true;
    case kDelete:
        if (edit_caret >= 0 && edit_caret < length)
            edit_text.erase(static_cast<size_t>(edit_caret), 1);
        return true;
    case kReturn:
    case kKeypadEnter:
    case kF2:
        CommitEdit();
        return true;
    case kEscape:
        CancelEdit();
        return true;
    default:
        // OnKey returns this result directly, so a key the editor does not use, such as Up, never
        // reaches NavigationKey while editing.
        return false;
    }
}

bool GLTable::NavigationKey(int key, bool shift)
{
    using namespace toolkitkeys;
    const int rows = RowCount();
    if (rows == 0)
        return false;
    const int m = ColumnSlots();
    // A missing or outdated active cell, for example after rows were removed, falls back to row 0
    // or column 0 before the key is applied. This happens even for a key that is then reported as
    // unused.
    if (active_row < 0 || active_row >= rows)
        active_row = 0;
    if (active_col < 0 || active_col >= m)
        active_col = 0;
    selected_row = active_row;
    int row = active_row;
    int col = active_col;
    switch (key) {
    case kBackspace:
    case kDelete:
        ClearSelectedCells();
        return true;
    case kF2:
        if (editable)
            BeginEdit(active_row, active_col);
        return true;
    case kHome:
        col = 0;
        break;
    case kEnd:
        col = m - 1;
        break;
    case kLeft:
        --col;
        break;
    case kRight:
        ++col;
        break;
    case kUp:
        --row;
        break;
    case kDown:
        ++row;
        break;
    default:
        return false;
    }
    // Moves stop at the table's edges and do not wrap: Left in column 0 asks for -1 and stays at
    // 0.
    row = std::clamp(row, 0, rows - 1);
    col = std::clamp(col, 0, m - 1);
    if (shift) {
        // Shift extends from the selection's start cell, so one must exist first. With (2, 1)
        // active and nothing selected, Shift+Down selects that cell and then asks for the range
        // from it to (3, 1).
        if (!HasCellSelection())
            SelectCell(active_row, active_col);
        SetSelectionRange(sel_start_row, sel_start_col, row, col);
    } else {
        SelectCell(row, col);
    }
    // Fires for every move, also one that was clamped back to the same cell. The active cell is
    // reported as the selection calls left it, not the requested row and column.
    FireCell(on_cell_clicked, active_row, active_col);
    if (selected_row >= 0)
        FireRow(on_row_selected, selected_row);
    EnsureActiveRowVisible();
    return true;
}

bool GLTable::OnKey(int key, bool shift, bool ctrl, bool alt)
{
    if (!active || !visible || !focused || alt)
        return false;
    RefreshColumnFractions();
    // The open editor comes before the table's own shortcuts, so Ctrl+C then copies the cell's
    // text being typed and not the selected cells.
    if (editing)
        return EditKey(key, ctrl);
    if (ctrl) {
        switch (key) {
        case 'a':
            if (RowCount() > 0) {
                SetSelectionRange(0, 0, RowCount() - 1, ColumnSlots() - 1);
                EnsureActiveRowVisible();
            }
            return true;
        case 'c':
            ToolkitWriteClipboard(CopySelectionAsTsv());
            return true;
        case 'x':
            ToolkitWriteClipboard(CopySelectionAsTsv());
            ClearSelectedCells();
            return true;
        case 'v': {
            std::string pasted;
            if (ToolkitReadClipboard(pasted))
                PasteTsv(pasted);
            EnsureActiveRowVisible();
            return true;
        }
        default:
            break;
        }
    }
    // An unlisted Ctrl combination arrives here too, and NavigationKey is not told about Ctrl:
    // Ctrl+Home acts like Home.
    return NavigationKey(key, shift);
}

bool GLTable::OnChar(char c)
{
    if (!active || !visible || !focused || !editing)
        return false;
    // Control bytes are reported as used but not inserted. The cast matters where char is signed:
    // bytes from 128 up would otherwise be negative and be dropped with them.
    if (static_cast<unsigned char>(c) < 32)
        return true;
    edit_caret = std::clamp(edit_caret, 0, static_cast<int32_t>(edit_text.size()));
    edit_text.insert(static_cast<size_t>(edit_caret), 1, c);
    ++edit_caret;
    return true;
}

void GLTable::AutoFitColumn(int col)
{
    if (col < 0 || col >= ColumnSlots() || RectEmpty())
        return;
    int width = 1;
    int height = 1;
    ToolkitScreenSize(width, height);
    // Lengths are counted in bytes. A slot beyond the titled columns starts from 0, and rows too
    // short to have this cell are skipped.
    size_t longest = col < ColumnCount() ? model->columns[static_cast<size_t>(col)].size() : 0;
    for (const auto& row : model->rows) {
        if (static_cast<size_t>(col) < row.size())
            longest = std::max(longest, row[static_cast<size_t>(col)].size());
    }
    const double charPx = std::max(std::round(std::max(EffectiveFontPx(), 8) * GlyphWidthRatio()), 1.0);
    const double widthPx = std::max(charPx * static_cast<double>(longest) + cell_padding_px * 2.0 + 10.0, min_column_px);
    // Fractions are relative to the table's width, which in pixels is half the screen width times
    // x2 - x1. With 8 px glyphs, 12 characters and 6 px padding the column needs 96 + 12 + 10 =
    // 118 px; in a 400 px table that is 0.295. A result above 1 is allowed and makes the content
    // wider than the view.
    column_fractions[static_cast<size_t>(col)] = widthPx / std::max(width * (x2 - x1) * 0.5, 1.0);
    has_custom_column_fractions = true;
    RefreshColumnFractions();
    UpdateHorizontalScrollBar();
}

void GLTable::MouseProcessing()
{
    if (!active || !visible || RectEmpty())
        return;
    ClampSettings();
    RefreshColumnFractions();
    // Each axis is first read from its bar and then written back to it. In the opposite order the
    // user's movement of a bar would be overwritten before it was used.
    ScrollIndexFromBar();
    UpdateVerticalScrollBar();
    ScrollXFromBar();
    UpdateHorizontalScrollBar();
    const MouseState* mouse = ToolkitMouse();
    if (!mouse)
        return;
    int width = 1;
    int height = 1;
    ToolkitScreenSize(width, height);
    const double mx = mouse->position[0];
    const double my = mouse->position[1];
    const bool hit = HitTest(mx, my);
    if (hit)
        hover = true;
    const bool down = mouse->buttons[0] != 0;
    // True only on the pass where the button goes down, so a held button does not select or start
    // a resize again.
    const bool pressed = down && !mouse->previousButtons[0];
    const int m = ColumnSlots();

    // The column border under the mouse, in the header band only.
    hover_border = -1;
    double dx = 0.0;
    double dy = 0.0;
    GetDragOffset(dx, dy);
    // The column edges are in the table's own coordinates, so the drag offset is taken off the
    // mouse for them. HitTest and CellAtPoint get the raw position.
    const double lx = mx - dx;
    const double ly = my - dy;
    const double bodyTop = y1 - HeaderHeight();
    if (resizable_columns && x1 <= lx && lx <= x2 && y2 <= ly && ly <= y1 && ly >= bodyTop && ColumnCount() >= 2) {
        const std::vector<double> edges = ColumnEdges();
        // Screen coordinates span 2 units over the width, hence the factor 2: a 4 px grab distance
        // on an 800 px screen is 0.01.
        const double grab = std::max(border_grab_px, 2.0) * 2.0 / width;
        // Border i is the right edge of column i - 1. Only borders between two titled columns can
        // be grabbed, and where narrow columns put two within reach the leftmost wins.
        for (int i = 1; i < ColumnCount(); ++i) {
            if (std::fabs(lx - edges[static_cast<size_t>(i)]) <= grab) {
                hover_border = i;
                break;
            }
        }
    }
    int cellRow = -1;
    int cellCol = -1;
    if (CellAtPoint(mx, my, false, cellRow, cellCol)) {
        hover_row = cellRow;
        hover_col = cellCol;
    } else {
        hover_row = -1;
        hover_col = -1;
    }

    // Handled before the cell branches and left with a return, so a press on a border never
    // selects a cell as well.
    if (resizable_columns && hit && pressed && hover_border > 0) {
        RefreshColumnFractions();
        const uint64_t now = PressTicks();
        if (hover_border == last_border_click && now - last_border_click_tick <= double_click_ms) {
            AutoFitColumn(hover_border - 1);
            EndBorderDrag();
            // Forgetting the border makes a third quick press start a new pair instead of fitting
            // the column again.
            last_border_click = -1;
            last_border_click_tick = 0;
        } else {
            last_border_click = hover_border;
            last_border_click_tick = now;
            resizing = true;
            resize_border = hover_border;
            // Every pass of the drag computes from these starting fractions, so rounding and
            // clamping do not build up while the mouse moves.
            resize_start_fractions = column_fractions;
        }
        MarkMouseConsumed();
        drag_selecting = false;
        return;
    }

    if (resizing && down) {
        // The number of columns may change during a drag; these checks keep resize_border and the
        // stored fractions valid as indexes.
        if (resizable_columns && resize_border > 0 && resize_border < m
            && static_cast<int>(resize_start_fractions.size()) >= m && !RectEmpty()) {
            const double view = x2 - x1;
            const double minimum = std::max(min_column_px, 1.0) * 2.0 / width;
            std::vector<double> widths(static_cast<size_t>(m));
            for (int i = 0; i < m; ++i)
                widths[static_cast<size_t>(i)] = std::max(minimum, std::max(resize_start_fractions[static_cast<size_t>(i)], 0.0) * view);
            const double total = std::accumulate(widths.begin(), widths.end(), 0.0);
            const double scrolled = std::clamp(scroll_x_px * 2.0 / width, 0.0, std::max(std::max(view, total) - view, 0.0));
            // The mouse is measured from the left end of the scrolled content, and the columns
            // before the dragged one are taken off. In a view 1.0 wide with fractions 0.25, 0.25
            // and 0.5, unscrolled, dragging border 2 to 0.6 gives the second column 0.6 - 0.25 =
            // 0.35.
            const double contentX = lx - x1 + scrolled;
            const double before = std::accumulate(widths.begin(), widths.begin() + (resize_border - 1), 0.0);
            // Columns to the right keep their widths; the content may grow past the view.
            const double newWidth = std::max(contentX - before, minimum);
            column_fractions = resize_start_fractions;
            column_fractions[static_cast<size_t>(resize_border) - 1] = newWidth / std::max(view, 1e-9);
            has_custom_column_fractions = true;
            RefreshColumnFractions();
            UpdateHorizontalScrollBar();
        }
        MarkMouseConsumed();
    } else if (!resizing && pressed && cellRow >= 0) {
        // The edit must be committed before the selection moves away from the edited cell.
        CommitEdit();
        const int rowBefore = selected_row;
        if (ToolkitShiftHeld() && active_row >= 0 && active_col >= 0)
            SetSelectionRange(active_row, active_col, cellRow, cellCol);
        else
            SelectCell(cellRow, cellCol);
        drag_selecting = true;
        drag_anchor_row = active_row;
        drag_anchor_col = active_col;
        FireCell(on_cell_clicked, active_row, active_col);
        if (selected_row != rowBefore)
            FireRow(on_row_selected, selected_row);
        const uint64_t now = PressTicks();
        // Only the row is compared, so two quick presses in different columns of one row count as
        // a double click, and editing begins in the second cell.
        if (last_click_row == active_row && now - last_click_tick <= double_click_ms) {
            FireRow(on_row_double_clicked, active_row);
            if (editable)
                BeginEdit(active_row, active_col);
        }
        last_click_tick = now;
        last_click_row = active_row;
        MarkMouseConsumed();
    } else if (!resizing && drag_selecting && down) {
        int row = -1;
        int col = -1;
        if (CellAtPoint(mx, my, true, row, col))
            SetSelectionRange(drag_anchor_row, drag_anchor_col, row, col);
        MarkMouseConsumed();
    }

    // Releasing the button ends both kinds of drag wherever the pointer is, including outside the
    // table.
    if (!down) {
        EndBorderDrag();
        drag_selecting = false;
        return;
    }
    // A held button over the table is consumed even when no branch acted on it, such as a press on
    // the header away from any border.
    if (hit)
        MarkMouseConsumed();
}
