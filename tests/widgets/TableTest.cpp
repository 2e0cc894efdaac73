// The table widget: selection and its keys, the inline editor, tab-separated
// copy, cut and paste, column fractions and resizing by the mouse, sorting,
// scrolling and the saved state with its migration.
#include "support/ToolkitTestEnv.h"
#include "widgets/FakeDesktop.h"
#include "widgets/KeySequence.h"

#include "widgets/GLScrollBarV.h"
#include "widgets/GLTable.h"
#include "widgets/WidgetState.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace ombrixtest;

namespace {

using json = nlohmann::json;
using Rows = std::vector<std::vector<std::string>>;

// A 1000 x 500 screen and a table 500 x 250 px; without a core the font is
// 14 px, so rows are 18 px (0.072 NDC) under a header of 0.18 NDC: 11 rows show.
class TableTest : public ::testing::Test {
protected:
    // The model has to be in place before RefreshColumnFractions, because there is one fraction
    // per column title. The callbacks record their arguments, so a test can check the values and
    // how often they came.
    void SetUp() override
    {
        table.Init();
        table.focused = true;
        table.x1 = -0.5;
        table.y1 = 0.5;
        table.x2 = 0.5;
        table.y2 = -0.5;
        FillModel();
        table.on_cell_clicked.push_back([this](int r, int c) { clicked.emplace_back(r, c); });
        table.on_row_selected.push_back([this](int r) { selectedRows.push_back(r); });
        table.on_row_double_clicked.push_back([this](int r) { doubleClicked.push_back(r); });
        table.on_cell_edited.push_back([this](int r, int c, std::string t) { edited.emplace_back(r, c, t); });
        table.RefreshColumnFractions();
    }
    void TearDown() override { table.Deinit(); }

    // Replaces the whole model, so a test can start again from known rows between cases. The cell
    // texts carry the row number, which shows where a row went: row 3 is n3, k3, m3.
    void FillModel()
    {
        table.model = std::make_shared<GLTableModel>();
        table.model->columns = { "Name", "Key", "Mode" };
        for (int r = 0; r < 20; ++r)
            table.model->rows.push_back({ "n" + std::to_string(r), "k" + std::to_string(r), "m" + std::to_string(r) });
    }
    // The order is start row, start column, end row, end column. The start is the upper left
    // corner, even if the range was made from the other end.
    void Corners(int r0, int c0, int r1, int c1) const
    {
        EXPECT_TRUE(table.HasCellSelection());
        EXPECT_EQ(std::vector<int>({ table.sel_start_row, table.sel_start_col, table.sel_end_row, table.sel_end_col }),
            std::vector<int>({ r0, c0, r1, c1 }));
    }
    // Rows count from scroll_index and start below the header. With scroll 0 and equal columns,
    // row 3, column 1 gives y = 0.5 - 0.18 - 3.5 * 0.072 = 0.068 and x = 0. Nothing is clamped, so
    // a row scrolled out of view gives a point outside the rows.
    void CellCentre(int row, int col, double& x, double& y) const
    {
        const std::vector<double> edges = table.ColumnEdges();
        x = (edges[static_cast<size_t>(col)] + edges[static_cast<size_t>(col) + 1]) / 2;
        y = table.y1 - table.HeaderHeight() - (row - table.scroll_index + 0.5) * table.RowHeight();
    }
    // A press is the change from up in previousButtons to down in buttons, so both are set before
    // MouseProcessing. Afterwards the previous state becomes down, so that a following MoveHeld
    // counts as a drag and not as a new press.
    void Press(double x, double y)
    {
        env.SetMouse(x, y);
        env.mouse.buttons[0] = 1;
        env.mouse.previousButtons[0] = 0;
        table.MouseProcessing();
        env.mouse.previousButtons[0] = 1;
    }
    void MoveHeld(double x, double y)
    {
        env.SetMouse(x, y);
        table.MouseProcessing();
    }
    // Releases at the position left by the last Press or MoveHeld. The previous state is still
    // down while MouseProcessing runs and is cleared afterwards for the next press.
    void Release()
    {
        env.mouse.buttons[0] = 0;
        table.MouseProcessing();
        env.mouse.previousButtons[0] = 0;
    }
    // The clock stands still during a click. A test moves env.ticks itself to decide whether the
    // next click makes a double click.
    void ClickCell(int row, int col)
    {
        double x = 0.0;
        double y = 0.0;
        CellCentre(row, col, x, y);
        Press(x, y);
        Release();
    }

    // Declared before the table, so the environment and the desktop are built first and destroyed
    // last.
    ToolkitTestEnv env;
    FakeDesktop desktop;
    GLTable table { 9 };
    std::vector<std::pair<int, int>> clicked;
    std::vector<int> selectedRows;
    std::vector<int> doubleClicked;
    std::vector<std::tuple<int, int, std::string>> edited;
};

TEST_F(TableTest, LayoutMetrics)
{
    EXPECT_EQ(table.EffectiveFontPx(), 14);
    // The screen height is 2 NDC, so 18 px of 500 are 18 * 2 / 500 = 0.072. Below the header 0.82
    // is left, and 0.82 / 0.072 = 11.4 gives 11 whole rows. The highest scroll index is then 20 -
    // 11 = 9.
    EXPECT_NEAR(table.HeaderHeight(), 0.18, 1e-12);
    EXPECT_NEAR(table.RowHeight(), 0.072, 1e-12);
    EXPECT_EQ(table.VisibleRowCount(), 11);
    EXPECT_EQ(table.MaxScrollIndex(), 9);
    table.scroll_index = 50;
    table.ClampSettings();
    EXPECT_EQ(table.scroll_index, 9); // the last row is the last one shown
}

TEST_F(TableTest, SelectionRangesAndCells)
{
    // Columns are limited by the number of titles, here five, although the rows still hold three
    // cells.
    table.model->columns.push_back("Extra");
    table.model->columns.push_back("More");
    // The corners are given in reverse and get sorted by row and by column. The active cell
    // becomes the lower right corner of the sorted range.
    table.SetSelectionRange(5, 4, 2, 1);
    Corners(2, 1, 5, 4);
    EXPECT_EQ(table.active_row, 5);
    EXPECT_EQ(table.active_col, 4);
    EXPECT_EQ(table.selected_row, 5);
    table.SetSelectionRange(-3, 9, 99, -1); // clamped into the model
    Corners(0, 0, 19, 4);
    table.SelectCell(30, -2);
    Corners(19, 0, 19, 0);
    // Without rows there is nothing to clamp to, so the selection is dropped and the indexes
    // become -1.
    table.model->rows.clear();
    table.SelectCell(1, 1);
    EXPECT_FALSE(table.HasCellSelection());
    EXPECT_EQ(table.active_row, -1);
    EXPECT_EQ(table.selected_row, -1);
}

TEST_F(TableTest, CopyClearAndTheColumnCountFromTitles)
{
    // This row is one cell short. Copying puts an empty value in the gap, hence the tab at the
    // end, while clearing lengthens the row in the model to three cells.
    table.model->rows[1] = { "d", "e" };
    table.SetSelectionRange(0, 0, 1, 2);
    EXPECT_EQ(table.CopySelectionAsTsv(), "n0\tk0\tm0\nd\te\t");
    table.ClearSelectedCells();
    EXPECT_EQ(table.model->rows[0], (std::vector<std::string> { "", "", "" }));
    EXPECT_EQ(table.model->rows[1], (std::vector<std::string> { "", "", "" }));
    EXPECT_EQ(table.model->rows[2][0], "n2");
    table.editable = false;
    table.SelectCell(2, 0);
    table.ClearSelectedCells();
    EXPECT_EQ(table.model->rows[2][0], "n2");
    // Without titles there is one column; the rows show only their first cell.
    table.model->columns.clear();
    // Rows 0 and 1 were cleared above, so the copy begins with two empty lines. Copying works
    // although the table is not editable.
    RunKeys(table, "C-a C-c");
    EXPECT_EQ(env.clipboard->substr(0, 9), "\n\nn2\nn3\nn");
}

TEST_F(TableTest, NavigationKeys)
{
    struct Case {
        const char* name;
        int row;
        int col;
        std::string keys;
        std::vector<int> corners;
    };
    // Shift with an arrow keeps the start corner and moves the active cell, which ends up at the
    // lower right of the sorted range. From row 3 the first S-Up gives rows 2 to 3 with row 3
    // active; the second goes from 3 to 2 and meets the start, leaving row 2 alone.
    const Case cases[] = {
        { "arrows move the active cell", 3, 1, "Down Down Right", { 5, 2, 5, 2 } },
        { "moves stop at the edges", 0, 0, "Up Left", { 0, 0, 0, 0 } },
        { "home and end pick the first and last column", 2, 1, "End", { 2, 2, 2, 2 } },
        { "shift grows the range down and right", 3, 1, "S-Down S-Right", { 3, 1, 4, 2 } },
        { "shift up on one row takes the row above along", 3, 1, "S-Up", { 2, 1, 3, 1 } },
        { "a second shift up keeps only the row above", 3, 1, "S-Up S-Up", { 2, 1, 2, 1 } },
        { "shift left likewise by columns", 3, 2, "S-Left", { 3, 1, 3, 2 } },
        { "ctrl+a selects everything", 3, 1, "C-a", { 0, 0, 19, 2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table.SelectCell(c.row, c.col);
        RunKeys(table, c.keys);
        Corners(c.corners[0], c.corners[1], c.corners[2], c.corners[3]);
    }
    // The cases above have filled both lists. SelectCell calls neither callback, so what they hold
    // afterwards comes from the Down key.
    clicked.clear();
    selectedRows.clear();
    table.SelectCell(15, 0);
    // Rows 0 to 10 are in view here. Moving to row 16 scrolls just far enough to show it as the
    // last row: 16 - 11 + 1 = 6.
    table.scroll_index = 0;
    RunKeys(table, "Down");
    EXPECT_EQ(clicked, (std::vector<std::pair<int, int>> { { 16, 0 } }));
    EXPECT_EQ(selectedRows, std::vector<int> { 16 });
    EXPECT_EQ(table.scroll_index, 6); // the active row is brought into view
    using namespace toolkitkeys;
    EXPECT_FALSE(table.OnKey(kPageDown, false, false, false));
    EXPECT_FALSE(table.OnKey(kPageUp, false, false, false));
    EXPECT_FALSE(table.OnKey(kReturn, false, false, false));
    EXPECT_FALSE(table.OnChar('x')); // no edit running
}

TEST_F(TableTest, InlineEditor)
{
    // The cell holds "k4" and the caret starts behind it: two backspaces empty the text, and Left
    // places the Z between x and y. Return stores the result and calls on_cell_edited once.
    table.SelectCell(4, 1);
    RunKeys(table, "F2 BS BS 'xy' Left 'Z' Ret");
    EXPECT_FALSE(table.editing);
    EXPECT_EQ(table.model->rows[4][1], "xZy");
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0], std::make_tuple(4, 1, std::string("xZy")));
    RunKeys(table, "F2 'zzz' Esc");
    EXPECT_EQ(table.model->rows[4][1], "xZy");
    EXPECT_EQ(edited.size(), 1u);
    // A row wider than the titles is cut when its edit begins.
    table.model->rows[6] = { "a", "b", "c", "d", "e" };
    // Column 7 is clamped to the last title, so the edit starts with the "c" of column 2. The
    // model loses "d" and "e" before the edit is stored.
    table.BeginEdit(6, 7);
    EXPECT_EQ(table.model->rows[6].size(), 3u);
    EXPECT_EQ(table.edit_col, 2);
    env.clipboard = "p\tq\nr";
    RunKeys(table, "C-v");
    EXPECT_EQ(table.edit_text, "cpqr"); // tabs and line breaks are dropped
    RunKeys(table, "Home Del C-c");
    EXPECT_EQ(table.edit_text, "pqr");
    EXPECT_EQ(env.clipboard, "pqr");
    table.CancelEdit();
    table.editable = false;
    RunKeys(table, "F2");
    EXPECT_FALSE(table.editing);
}

TEST_F(TableTest, Paste)
{
    struct Case {
        const char* name;
        std::string clipboard;
        int row;
        int col;
        Rows expectRows; // rows 0..2 afterwards
        size_t expectRowCount;
        std::vector<int> corners;
    };
    // The selection afterwards covers the pasted block, as wide as its widest line but cut at the
    // last title. In the second case the final line break opens a third line with one empty value,
    // which overwrites "n2" and leaves k2 and m2 alone.
    const Case cases[] = {
        { "the last column keeps the first value of each line", "a\tb\r\nc\td", 0, 2,
            { { "n0", "k0", "a" }, { "n1", "k1", "c" }, { "n2", "k2", "m2" } }, 20, { 0, 2, 1, 2 } },
        { "a trailing line break gives a row with one empty cell", "a\tb\nc\td\n", 0, 0,
            { { "a", "b", "m0" }, { "c", "d", "m1" }, { "", "k2", "m2" } }, 20, { 0, 0, 2, 1 } },
        { "rows are added below the last", "x\ny\nz", 19, 1, {}, 22, { 19, 1, 21, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillModel();
        table.SelectCell(c.row, c.col);
        env.clipboard = c.clipboard;
        RunKeys(table, "C-v");
        EXPECT_EQ(table.model->rows.size(), c.expectRowCount);
        if (!c.expectRows.empty()) {
            EXPECT_EQ(Rows(table.model->rows.begin(), table.model->rows.begin() + 3), c.expectRows);
        }
        Corners(c.corners[0], c.corners[1], c.corners[2], c.corners[3]);
    }
    // Reads the model of the last case above, so that case has to stay last. An added row gets
    // empty cells before the target column and none behind the pasted value.
    EXPECT_EQ(table.model->rows[21], (std::vector<std::string> { "", "z" }));
    FillModel();
    table.editable = false;
    table.SelectCell(0, 0);
    env.clipboard = "q";
    EXPECT_TRUE(table.OnKey('v', false, true, false));
    EXPECT_EQ(table.model->rows[0][0], "n0");
    RunKeys(table, "C-x");
    EXPECT_EQ(env.clipboard, "n0");
    EXPECT_EQ(table.model->rows[0][0], "n0"); // not editable: copied, not cleared
}

TEST_F(TableTest, ColumnFractions)
{
    // Fractions are shares of the view width, and custom ones are not scaled to a sum of 1. Three
    // times 0.5 of a view 1.0 NDC wide makes the content 1.5 wide.
    table.has_custom_column_fractions = true;
    table.column_fractions = { 0.5, 0.5, 0.5 };
    table.RefreshColumnFractions();
    EXPECT_NEAR(table.ContentWidth(), 1.5, 1e-12);
    const std::vector<double> edges = table.ColumnEdges();
    EXPECT_NEAR(edges.back() - edges.front(), 1.5, 1e-12);
    struct Case {
        const char* name;
        std::vector<double> fractions;
    };
    const Case resets[] = {
        { "all zero or negative", { 0.0, -1.0, 0.0 } },
        { "wrong length", { 0.5, 0.5 } },
    };
    for (const Case& c : resets) {
        SCOPED_TRACE(c.name);
        std::vector<double> f = c.fractions;
        table.SanitizeFractions(f);
        ASSERT_EQ(f.size(), 3u);
        for (double v : f)
            EXPECT_NEAR(v, 1.0 / 3.0, 1e-12);
    }
    // A narrow column is never drawn narrower than the minimum width.
    table.column_fractions = { 0.01, 0.5, 0.49 };
    // The minimum of 56 px is 0.112 NDC here, while a share of 0.01 would be 5 px.
    EXPECT_NEAR(table.ColumnWidths()[0], 56.0 * 2 / 1000, 1e-12);
}

TEST_F(TableTest, CellAtPointAndClicks)
{
    int row = -1;
    int col = -1;
    // The header reaches down to y = 0.32. Inside it a point hits no cell, unless the third
    // argument asks for the nearest row shown.
    EXPECT_FALSE(table.CellAtPoint(0.0, 0.45, false, row, col)); // header band
    EXPECT_TRUE(table.CellAtPoint(0.0, 0.45, true, row, col));
    EXPECT_EQ(row, 0);
    table.scroll_index = 4;
    // The point is (0.32 + 0.49) / 0.072 = 11.25 rows below the header, in the strip under the 11
    // whole rows. It counts as the last of them, index 10.
    EXPECT_TRUE(table.CellAtPoint(0.49, -0.49, false, row, col));
    EXPECT_EQ(row, 4 + 10);
    EXPECT_EQ(col, 2);

    table.scroll_index = 0;
    ClickCell(3, 1);
    EXPECT_EQ(table.active_row, 3);
    EXPECT_EQ(clicked.back(), std::make_pair(3, 1));
    EXPECT_EQ(selectedRows, std::vector<int> { 3 });
    EXPECT_TRUE(desktop.mouseConsumed);
    env.ticks += 200;
    ClickCell(3, 1);
    EXPECT_EQ(doubleClicked, std::vector<int> { 3 });
    EXPECT_TRUE(table.editing);
    RunKeys(table, "Esc");
    EXPECT_EQ(table.model->rows[3][1], "k3");
    // Typing in the editor and clicking another cell stores the text.
    RunKeys(table, "F2 '!'");
    // The pause keeps this click from pairing with the earlier ones as a double click.
    env.ticks += 1000;
    ClickCell(7, 0);
    EXPECT_EQ(table.model->rows[3][1], "k3!");
    ASSERT_FALSE(edited.empty());
    EXPECT_EQ(edited.back(), std::make_tuple(3, 1, std::string("k3!")));
    EXPECT_FALSE(table.editing);
    // Shift+click spans from the active cell; a drag follows the mouse.
    env.shift = true;
    env.ticks += 1000;
    ClickCell(9, 2);
    Corners(7, 0, 9, 2);
    env.shift = false;
    double x = 0.0;
    double y = 0.0;
    // The drag runs down and to the left, so the sorted range starts in the row of the press but
    // in the column of the mouse.
    CellCentre(2, 2, x, y);
    Press(x, y);
    CellCentre(5, 0, x, y);
    MoveHeld(x, y);
    Corners(2, 0, 5, 2);
    MoveHeld(x, -0.9); // below the table: clamped to the last row shown
    Corners(2, 0, 10, 2);
    Release();
    EXPECT_FALSE(table.drag_selecting);
}

TEST_F(TableTest, ColumnBorderDragAndAutoFit)
{
    GLScrollBarV bar;
    bar.Init();
    table.horizontal_bar = &bar;
    table.UpdateHorizontalScrollBar();
    EXPECT_FALSE(bar.visible);
    const double headerY = table.y1 - table.HeaderHeight() / 2;
    std::vector<double> edges = table.ColumnEdges();
    const double startWidth2 = edges[3] - edges[2];
    // Dragging border 1 far left stops at the minimum width; the others keep theirs.
    Press(edges[1] + 0.002, headerY);
    EXPECT_TRUE(table.resizing);
    EXPECT_EQ(table.resize_border, 1);
    MoveHeld(-0.9, headerY);
    edges = table.ColumnEdges();
    EXPECT_NEAR(edges[1] - edges[0], 56.0 * 2 / 1000, 1e-9);
    EXPECT_NEAR(edges[3] - edges[2], startWidth2, 1e-9);
    // Dragging it far right makes the content wider than the view; the bar shows.
    MoveHeld(0.45, headerY);
    Release();
    EXPECT_FALSE(table.resizing);
    EXPECT_TRUE(table.has_custom_column_fractions);
    EXPECT_GT(table.ContentWidth(), 1.0 + 1e-6);
    EXPECT_TRUE(bar.visible);
    // The border goes to the mouse itself: 0.45 - (-0.5) = 0.95 of a view 1.0 wide. The 0.002 by
    // which the press was beside the border is not carried along.
    EXPECT_NEAR(table.column_fractions[0], 0.95, 1e-6);

    // Two presses on border 2 within 350 ms fit column 1 to its longest text.
    table.has_custom_column_fractions = false;
    table.RefreshColumnFractions();
    table.model->rows[5][1] = std::string(30, 'w');
    edges = table.ColumnEdges();
    env.ticks += 1000;
    Press(edges[2], headerY);
    Release();
    env.ticks += 300;
    Press(edges[2], headerY);
    Release();
    // 14 px font without a loaded font: 7 px per character, plus padding and 10 px.
    const double expectPx = 7.0 * 30 + 8.0 * 2 + 10;
    // That is 210 + 16 + 10 = 236 px, or 0.472 of the table's 500 px.
    EXPECT_NEAR(table.column_fractions[1], expectPx / 500.0, 1e-9);
    EXPECT_FALSE(table.resizing);
    // A second press later than 350 ms starts a drag instead.
    edges = table.ColumnEdges();
    env.ticks += 1000;
    Press(edges[2], headerY);
    Release();
    const double fitted = table.column_fractions[1];
    env.ticks += 400;
    Press(edges[2], headerY);
    EXPECT_TRUE(table.resizing);
    MoveHeld(edges[2] + 0.1, headerY);
    Release();
    EXPECT_NEAR(table.column_fractions[1], fitted + 0.1, 1e-9);
    bar.Deinit();
}

TEST_F(TableTest, SortFollowsTheActiveRow)
{
    table.model->columns = { "Letter", "Number" };
    table.model->rows = { { "b", "1" }, { "a", "2" }, { "b", "3" }, { "a", "4" } };
    table.SelectCell(2, 1); // "b", "3"
    table.SortByColumn(0, true);
    EXPECT_EQ(table.model->rows, (Rows { { "a", "2" }, { "a", "4" }, { "b", "1" }, { "b", "3" } }));
    // Rows with equal letters keep their order, so the row "b", "3" moves from index 2 to 3 and
    // takes the active cell along.
    EXPECT_EQ(table.active_row, 3);
    EXPECT_EQ(table.active_col, 1);
    // The typed 0 goes behind the "2" and makes "20". The sort compares text, not numbers:
    // descending, "20" comes after "4" and "3" but before "1". The edited row is the active one,
    // so active_row ends at 2.
    table.BeginEdit(0, 1);
    RunKeys(table, "'0'");
    table.SortByColumn(1, false); // the running edit is committed first
    EXPECT_EQ(table.model->rows, (Rows { { "a", "4" }, { "b", "3" }, { "a", "20" }, { "b", "1" } }));
    EXPECT_EQ(table.active_row, 2);
    EXPECT_FALSE(table.editing);
}

TEST_F(TableTest, WheelScrollsAndBarFollows)
{
    GLScrollBarV bar;
    bar.Init();
    table.vertical_bar = &bar;
    table.rows_per_wheel = 4;
    table.EventMouseClick(4, 0.0, 0.0);
    EXPECT_EQ(table.scroll_index, 4);
    // The bar's position runs from 1 at the top down to 0 at the highest scroll index, 9. The
    // thumb is the share of rows in view, 11 of 20.
    EXPECT_NEAR(bar.position, 1.0 - 4.0 / 9.0, 1e-12);
    EXPECT_NEAR(bar.thumbSize, 11.0 / 20.0, 1e-12);
    EXPECT_TRUE(bar.visible);
    table.EventMouseClick(4, 0.0, 0.0);
    // Three steps of four would reach 12, but the index stops at 9, and the step back counts from
    // there.
    table.EventMouseClick(4, 0.0, 0.0);
    EXPECT_EQ(table.scroll_index, 9);
    table.EventMouseClick(3, 0.0, 0.0);
    EXPECT_EQ(table.scroll_index, 5);
    bar.dragging = true;
    bar.position = 0.0;
    table.ScrollIndexFromBar();
    EXPECT_EQ(table.scroll_index, 9);
    bar.Deinit();
}

TEST_F(TableTest, SavedStateAndMigration)
{
    table.has_custom_column_fractions = true;
    table.column_fractions = { 0.2, 0.3, 0.6 };
    table.SetSelectionRange(2, 0, 4, 1);
    table.scroll_index = 3;
    table.scroll_x_px = 12.5;
    const json saved = SaveChildState(&table);
    EXPECT_EQ(saved["state_version"], 3);
    EXPECT_EQ(saved["custom_column_fractions"], json({ 0.2, 0.3, 0.6 }));
    EXPECT_FALSE(saved.contains("sx1"));

    GLTable loaded(9);
    loaded.Init();
    loaded.x1 = -0.5;
    loaded.y1 = 0.5;
    loaded.x2 = 0.5;
    loaded.y2 = -0.5;
    // Both tables share one model. It is set before the state is applied, because the loaded
    // indexes and fractions are checked against its rows and titles.
    loaded.model = table.model;
    ApplyChildState(&loaded, saved);
    EXPECT_EQ(loaded.column_fractions, table.column_fractions);
    EXPECT_EQ(std::vector<int>({ loaded.sel_start_row, loaded.sel_start_col, loaded.sel_end_row, loaded.sel_end_col,
                  loaded.active_row, loaded.active_col, loaded.scroll_index }),
        std::vector<int>({ 2, 0, 4, 1, 4, 1, 3 }));
    EXPECT_DOUBLE_EQ(loaded.scroll_x_px, 12.5);

    struct Case {
        const char* name;
        json record;
        bool expectCustom;
        std::vector<int> expect; // active row, active col, selection start row, end col
    };
    // A record without a selection leaves the indexes at -1. The version 1 record names no active
    // cell, so the end of its selection, (6, 2), is used. One fraction for three titles also
    // clears the custom flag. In the last case row 99 becomes 19, and columns 9 and 8 become 2.
    const Case cases[] = {
        { "version 2 column fractions become custom ones",
            { { "state_version", 2 }, { "column_fractions", { 0.1, 0.2, 0.7 } } }, true, { -1, -1, -1, -1 } },
        { "version 1 takes the active cell from the selection",
            { { "state_version", 1 }, { "selected_row", 6 }, { "sel_start_row", 5 }, { "sel_start_col", 0 },
                { "sel_end_row", 6 }, { "sel_end_col", 2 } },
            false, { 6, 2, 5, 2 } },
        { "custom fractions of the wrong length fall back to equal shares",
            { { "state_version", 3 }, { "has_custom_column_fractions", true }, { "custom_column_fractions", { 1.0 } } },
            false, { -1, -1, -1, -1 } },
        { "indexes beyond the model are clamped",
            { { "state_version", 3 }, { "active_row", 99 }, { "active_col", 9 }, { "has_cell_selection", true },
                { "sel_start_row", 0 }, { "sel_start_col", 0 }, { "sel_end_row", 50 }, { "sel_end_col", 8 } },
            false, { 19, 2, 0, 2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLTable fresh(9);
        fresh.Init();
        fresh.model = table.model;
        // Set by hand to show that loading a state ends a running edit.
        fresh.editing = true;
        ApplyChildState(&fresh, c.record);
        EXPECT_EQ(fresh.has_custom_column_fractions, c.expectCustom);
        if (c.expectCustom) {
            EXPECT_EQ(fresh.column_fractions, (std::vector<double> { 0.1, 0.2, 0.7 }));
        } else {
            EXPECT_EQ(fresh.column_fractions, std::vector<double>(3, 1.0 / 3.0));
        }
        EXPECT_EQ(std::vector<int>({ fresh.active_row, fresh.active_col, fresh.sel_start_row, fresh.sel_end_col }), c.expect);
        EXPECT_FALSE(fresh.editing);
        fresh.Deinit();
    }
    loaded.Deinit();
}

} // namespace
