// The text area: its line table, markup columns and display rows, the edit
// operations, editing by key sequences, clipboard, the byte cap, appending,
// and its scroll position with the wheel, the attached bar and arriving lines.
#include "support/ToolkitTestEnv.h"
#include "widgets/FakeDesktop.h"
#include "widgets/KeySequence.h"

#include "widgets/GLScrollBarV.h"
#include "widgets/GLTextArea.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace ombrixtest;

namespace {

// 1000 x 500 screen, 20 px font without a loaded font: cells of 10 px
// (0.02 NDC), rows of 25 px (0.1 NDC), padding 6 px.
class TextAreaTest : public ::testing::Test {
protected:
    // Puts each test in front of a focused area of 10 by 10 cells with every on_change text logged
    // in changes. The focus is needed for editing, since OnChar refuses input once it is gone;
    // tests about an unfocused area switch it off themselves.
    void SetUp() override
    {
        area.Init();
        area.font_px = 20;
        area.focused = true;
        area.on_change.push_back([this](const std::string& t) { changes.push_back(t); });
        Size(area, 10, 10);
    }
    void TearDown() override { area.Deinit(); }

    // A rectangle holding cols cells per row and rows display rows.
    static void Size(GLTextArea& a, int cols, int rows)
    {
        a.x1 = -0.5;
        // The terms are the cells, 6 px of padding in all, and slack. Ten columns give 0.2 + 0.012
        // + 0.005 = 0.217; the slack is a quarter of a cell, enough to keep rounding from dropping
        // the tenth column and too little to add an eleventh.
        a.x2 = -0.5 + cols * 0.02 + 0.012 + 0.005;
        a.y1 = 0.5;
        // NDC y grows upwards, so the height is subtracted from the top. The same 6 px are 0.024
        // here, because the screen is half as high as it is wide and one pixel covers 0.004
        // instead of 0.002.
        a.y2 = 0.5 - (rows * 0.1 + 0.024 + 0.005);
    }
    // No break follows the last line, so a positive count gives exactly that many logical lines.
    // They are short enough for one row of 10 cells each, and the scroll tests rely on that:
    // Lines(30) is also 30 display rows.
    static std::string Lines(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
        return text;
    }
    // Loads a text and places the caret without a selection. The log is cleared last, so changes
    // holds only what the test does afterwards. This also works on a read-only area, which blocks
    // editing by keys but not SetText.
    void Start(const std::string& text, int caret)
    {
        area.SetText(text, false);
        area.MoveCaret(caret, false);
        changes.clear();
    }

    // Declared before the area, so that it is constructed first and destroyed last, and the area
    // never exists without it.
    ToolkitTestEnv env;
    GLTextArea area { 5 };
    std::vector<std::string> changes;
};

TEST_F(TextAreaTest, LineTable)
{
    struct Case {
        std::string text;
        std::vector<int32_t> starts;
        int32_t lastLineEnd;
    };
    // In the third text the breaks sit at 2, 5 and 6, so the lines after the first start at 3, 6
    // and 7. A trailing break opens an empty last line that starts and ends at the text size, and
    // an empty text still has one line.
    const Case cases[] = {
        { "", { 0 }, 0 },
        { "a\n", { 0, 2 }, 2 },
        { "ab\ncd\n\nx", { 0, 3, 6, 7 }, 8 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        area.SetText(c.text, false);
        EXPECT_EQ(area.line_starts, c.starts);
        EXPECT_EQ(area.LineCount(), static_cast<int32_t>(c.starts.size()));
        EXPECT_EQ(area.LineEnd(area.LineCount() - 1), c.lastLineEnd);
    }
    area.SetText("ab\ncd", false);
    EXPECT_EQ(area.LineEnd(0), 2);
    EXPECT_EQ(area.LineLength(1), 2);
    EXPECT_EQ(area.LineStart(9), 3); // clamped to the last line
    // An owner may replace the text directly; the next frame indexes a text of
    // another length (one of the same length must be indexed by the owner).
    area.text = "x\ny\nzz";
    // Called directly in place of a frame. The text grew from 5 to 6 bytes, which is the
    // difference that gets it indexed again.
    area.ClampSettings();
    EXPECT_EQ(area.line_starts, (std::vector<int32_t> { 0, 2, 4 }));
}

TEST_F(TextAreaTest, MarkupColumnsSkipTags)
{
    area.markup_mode = 1;
    area.SetText("{red}abc{-}d\n{blue}", false);
    EXPECT_EQ(area.VisibleLineLength(0), 4);
    EXPECT_EQ(area.LineLength(0), 12);
    EXPECT_EQ(area.OffsetOfVisibleColumn(0, 0), 5);
    EXPECT_EQ(area.OffsetOfVisibleColumn(0, 3), 11);
    EXPECT_EQ(area.OffsetOfVisibleColumn(0, 9), 12); // beyond: the line's end
    EXPECT_EQ(area.VisibleColumnAt(0, 0), 0);        // before and behind a tag: one column
    EXPECT_EQ(area.VisibleColumnAt(0, 5), 0);
    EXPECT_EQ(area.VisibleColumnAt(0, 8), 3);
    EXPECT_EQ(area.VisibleLineLength(1), 0);
    EXPECT_EQ(area.StripColorTags(0, area.LineEnd(0)), "abcd");
    EXPECT_EQ(area.NextVisibleOffset(0), 5);
    // Only a tag lies before offset 5, so there is no visible byte to go back to and the result is
    // -1. Going forward from the end of the text gives -1 as well.
    EXPECT_EQ(area.PreviousVisibleOffset(5), -1);
    EXPECT_EQ(area.NextVisibleOffset(12), 12); // the line's own '\n'
    EXPECT_EQ(area.PreviousVisibleOffset(13), 12);
    EXPECT_EQ(area.NextVisibleOffset(19), -1);
    // Plain mode counts the braces.
    area.markup_mode = 0;
    // The text was not set again, so visible lengths must follow a change of markup_mode by
    // themselves.
    EXPECT_EQ(area.VisibleLineLength(0), 12);
    EXPECT_EQ(area.OffsetOfVisibleColumn(0, 0), 0);
}

TEST_F(TextAreaTest, DisplayRowsWithAndWithoutWrap)
{
    const int32_t px = 20;
    // The row table below holds only for 10 by 10 cells, so the test stops here if the geometry
    // differs.
    ASSERT_EQ(area.ColumnsPerRow(px), 10);
    ASSERT_EQ(area.VisibleRowCount(px), 10);
    const std::string line25(25, 'a');
    const std::string line20(20, 'b');
    area.SetText(line25 + "\n" + line20 + "\n", false);
    struct Row {
        int32_t line;
        int32_t first;
        int32_t count;
    };
    const std::vector<Row> wrapped = { { 0, 0, 10 }, { 0, 10, 10 }, { 0, 20, 5 }, { 1, 0, 10 }, { 1, 10, 10 }, { 2, 0, 0 } };
    EXPECT_EQ(area.DisplayRowCount(px), 6);
    for (int32_t row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        // The results come back through references; -1 is not an expected value, so an output left
        // unset fails the comparison.
        int32_t line = -1;
        int32_t first = -1;
        int32_t count = -1;
        area.DisplayRowToLine(row, px, line, first, count);
        EXPECT_EQ(line, wrapped[static_cast<size_t>(row)].line);
        EXPECT_EQ(first, wrapped[static_cast<size_t>(row)].first);
        EXPECT_EQ(count, wrapped[static_cast<size_t>(row)].count);
    }
    // A caret behind a full row stays at that row's end.
    int32_t row = 0;
    int32_t column = 0;
    area.OffsetToDisplayRowColumn(26 + 20, px, row, column);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(column, 10);
    area.OffsetToDisplayRowColumn(26 + 10 + 3, px, row, column);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(column, 3);
    // Row 2 starts at offset 20 and holds 5 bytes, so column 99 is limited to the row's end at 20
    // + 5 = 25.
    EXPECT_EQ(area.DisplayRowColumnToOffset(2, 99, px), 25);

    area.wrap = false;
    EXPECT_EQ(area.DisplayRowCount(px), 3);
    int32_t line = -1;
    int32_t first = -1;
    int32_t count = -1;
    area.DisplayRowToLine(0, px, line, first, count);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 10); // the rest of the line is cut
    // Switching wrap back and changing the width lays the rows out again.
    area.wrap = true;
    Size(area, 5, 10);
    // At 5 columns the lines of 25, 20 and 0 bytes take 5, 4 and 1 rows. The rows cached for 10
    // columns must not be reused.
    EXPECT_EQ(area.DisplayRowCount(px), 5 + 4 + 1);
}

TEST_F(TextAreaTest, EraseAndInsertKeepTagsAndTheByteCap)
{
    area.markup_mode = 1;
    Start("{red}abc", 8);
    // The range covers the tag and the letters, but only the visible bytes go; the whole erasure
    // is reported as one change.
    area.EraseVisibleRange(0, 8, true);
    EXPECT_EQ(area.text, "{red}");
    EXPECT_EQ(changes.size(), 1u);
    // Insertion puts the caret in front of the next visible byte, behind tags.
    Start("a{red}b", 1);
    area.InsertText("x");
    EXPECT_EQ(area.text, "ax{red}b");
    EXPECT_EQ(area.cursor_pos, 7);
    area.markup_mode = 0;
    area.max_length = 5;
    Start("abcde", 5);
    area.InsertText("x");
    EXPECT_EQ(area.text, "abcde");
    EXPECT_TRUE(changes.empty());
    area.MoveCaret(1, false);
    area.MoveCaret(3, true);
    // The text is full at 5 bytes and "bc" is selected. Erasing the selection first leaves room
    // for 2 bytes, so only "xy" of "xyz" goes in and the caret ends at 1 + 2 = 3.
    area.InsertText("xyz");
    EXPECT_EQ(area.text, "axyde"); // the selection freed two bytes of room
    EXPECT_EQ(area.cursor_pos, 3);
    area.SetText("0123456789", false);
    EXPECT_EQ(area.text, "01234");
    area.AppendText("zz", false);
    EXPECT_EQ(area.text, "01234");
    area.SetText("01", false);
    // Two of five bytes are used, so the break and "ab" still fit. The line table must be built
    // from the bytes kept, not from the bytes offered.
    area.AppendText("\nabcdef", false);
    EXPECT_EQ(area.text, "01\nab");
    EXPECT_EQ(area.line_starts, (std::vector<int32_t> { 0, 3 }));
}

// One row of the key table: the state before, the keys in the notation of RunKeys, and the state
// after. expectChanges counts the on_change calls, so an edit that does nothing must also report
// nothing.
struct KeyCase {
    const char* name;
    std::string text;
    int caret;
    int markup;
    bool readOnly;
    std::optional<std::string> clipboard;
    std::string keys;
    std::string expectText;
    int expectCaret;
    int expectChanges;
};

TEST_F(TextAreaTest, KeySequences)
{
    // No clipboard text at all, which is a different state from an empty string.
    const std::optional<std::string> none;
    // The lines start at 0, 7 and 10 and the text ends at 18. From offset 5, Down stops at 9, the
    // end of the short line, and a second Down reaches 10 + 5 = 15. With Left in between the caret
    // goes 9, 8 and then 10 + 1 = 11, because column 1 has replaced the remembered 5.
    const std::string three = "abcdef\nab\nabcdefgh";
    // The pasted 9 bytes become 7: CR LF counts as one break, the tab stays and byte 1 is dropped,
    // so the caret moves from 1 to 8. In the markup cases the caret ends beside the erased byte:
    // Backspace leaves it at 1 in front of the tag, Delete at 6 behind it.
    const KeyCase cases[] = {
        { "up on the first row stays at the remembered column", three, 5, 0, false, none, "Up", three, 5, 0 },
        { "down keeps the column across a short line", three, 5, 0, false, none, "Up Down", three, 9, 0 },
        { "down again reaches the remembered column", three, 5, 0, false, none, "Down Down", three, 15, 0 },
        { "left forgets the remembered column", three, 5, 0, false, none, "Down Left Down", three, 11, 0 },
        { "home and end of the line", three, 12, 0, false, none, "End", three, 18, 0 },
        { "home", three, 12, 0, false, none, "Home", three, 10, 0 },
        { "ctrl home and end cover the text", three, 8, 0, false, none, "C-End", three, 18, 0 },
        { "ctrl left moves one byte (no word moves)", "ab cd", 5, 0, false, none, "C-Left C-Left", "ab cd", 3, 0 },
        { "shift extends and backspace erases the selection", three, 0, 0, false, none, "S-Right S-Right BS", "cdef\nab\nabcdefgh", 0, 1 },
        { "backspace at the start does nothing", "ab", 0, 0, false, none, "BS", "ab", 0, 0 },
        { "delete at the end does nothing", "ab", 2, 0, false, none, "Del", "ab", 2, 0 },
        { "backspace joins lines", "ab\ncd", 3, 0, false, none, "BS", "abcd", 2, 1 },
        { "delete joins lines", "ab\ncd", 2, 0, false, none, "Del", "abcd", 2, 1 },
        { "return and tab insert", "ab", 1, 0, false, none, "Ret Tab", "a\n\tb", 3, 2 },
        { "typing replaces ctrl+a's selection", "ab\ncd", 1, 0, false, none, "C-a 'x'", "x", 1, 1 },
        { "paste turns CR LF and a lone CR into line breaks", "<>", 1, 0, false, std::string("a\r\nb\rc\td\x01"), "C-v",
            "<a\nb\nc\td>", 8, 1 },
        { "paste without clipboard text does nothing", "ab", 1, 0, false, none, "C-v", "ab", 1, 0 },
        { "ctrl+x without selection cuts everything", "ab\ncd", 1, 0, false, none, "C-x", "", 0, 1 },
        { "read-only: no edits, navigation works", "ab", 0, 0, true, std::string("zz"), "Right 'x' Ret Tab BS Del C-v C-x", "ab", 1, 0 },
        { "markup: backspace behind a tag erases the byte before it", "ab{red}c", 7, 1, false, none, "BS", "a{red}c", 1, 1 },
        { "markup: delete before a tag erases the byte behind it", "a{red}bc", 1, 1, false, none, "Del", "a{red}c", 6, 1 },
        { "markup: right steps over a tag", "{red}ab", 0, 1, false, none, "Right", "{red}ab", 6, 0 },
        { "markup: left stops behind a tag", "{red}ab", 6, 1, false, none, "Left Left", "{red}ab", 5, 0 },
        { "markup: ctrl+x keeps the tags", "{red}ab{-}c", 0, 1, false, none, "C-x", "{red}{-}", 0, 1 },
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        area.read_only = false;
        area.markup_mode = c.markup;
        // All cases share one area, so the remembered column is reset by hand; otherwise Up and
        // Down could aim for the column of the case before.
        area.preferred_col = -1;
        Start(c.text, c.caret);
        area.read_only = c.readOnly;
        env.clipboard = c.clipboard;
        RunKeys(area, c.keys);
        EXPECT_EQ(area.text, c.expectText);
        EXPECT_EQ(area.cursor_pos, c.expectCaret);
        EXPECT_EQ(static_cast<int>(changes.size()), c.expectChanges);
    }
}

TEST_F(TextAreaTest, ClipboardSubmitAndKeyResults)
{
    using namespace toolkitkeys;
    area.markup_mode = 1;
    Start("{red}ab{-}c", 0);
    // Nothing is selected, so the copy takes the whole text.
    RunKeys(area, "C-c");
    EXPECT_EQ(env.clipboard, "abc"); // copy strips the tags
    RunKeys(area, "C-a C-x");
    // Ctrl+A starts behind the leading tag; cut takes the bytes as stored.
    EXPECT_EQ(env.clipboard, "ab{-}c");
    EXPECT_EQ(area.text, "{red}{-}"); // tags inside the cut range stay
    std::vector<std::string> submitted;
    area.on_submit.push_back([&](const std::string& t) { submitted.push_back(t); });
    area.read_only = true;
    Start("log", 0);
    // The arguments after the key are shift, ctrl and alt. Ctrl+Return submits even though the
    // area is read-only, because submitting changes no text.
    EXPECT_TRUE(area.OnKey(kReturn, false, true, false));
    EXPECT_EQ(submitted, std::vector<std::string> { "log" });
    // A printable key is claimed without inserting anything; the character itself arrives through
    // OnChar, which also claims it here and leaves the read-only text alone.
    EXPECT_TRUE(area.OnKey('q', false, false, false));
    EXPECT_FALSE(area.OnKey('q', false, true, false));
    EXPECT_FALSE(area.OnKey(0x4000003A, false, false, false)); // F1
    EXPECT_FALSE(area.OnKey(kUp, false, false, true));
    EXPECT_TRUE(area.OnChar('x'));
    EXPECT_EQ(area.text, "log");
    EXPECT_TRUE(area.OnKey(kEscape, false, false, false));
    EXPECT_FALSE(area.focused);
    EXPECT_FALSE(area.OnChar('x'));
}

TEST_F(TextAreaTest, AppendingMatchesAFreshIndex)
{
    // Lines arrive in pieces that split lines and tags; the cached rows must
    // equal those of an area given the whole text at once.
    area.markup_mode = 1;
    // Far more than the pieces add up to, so the byte cap cannot cut either area and hide a
    // difference.
    area.max_length = 1 << 20;
    Start("", 0);
    const std::vector<std::string> pieces = { "{red}first line that wraps over rows", "\nsecond {gr", "een}part",
        " more text\n\n", "{#00ff00}tail", "", "\nlast" };
    std::string all;
    for (const std::string& piece : pieces) {
        area.AppendText(piece, true);
        all += piece;
        // A new area for every piece, so the expected rows cannot come from an earlier index.
        GLTextArea fresh(6);
        fresh.Init();
        fresh.font_px = 20;
        fresh.markup_mode = 1;
        fresh.max_length = 1 << 20;
        Size(fresh, 10, 10);
        fresh.SetText(all, false);
        ASSERT_EQ(area.text, all);
        EXPECT_EQ(area.line_starts, fresh.line_starts);
        // The loop below asks both areas for the same rows, so it only makes sense when the counts
        // agree.
        ASSERT_EQ(area.DisplayRowCount(20), fresh.DisplayRowCount(20));
        for (int32_t row = 0; row < fresh.DisplayRowCount(20); ++row) {
            int32_t a[3];
            int32_t b[3];
            area.DisplayRowToLine(row, 20, a[0], a[1], a[2]);
            fresh.DisplayRowToLine(row, 20, b[0], b[1], b[2]);
            EXPECT_EQ(std::vector<int32_t>(a, a + 3), std::vector<int32_t>(b, b + 3)) << "row " << row;
        }
        fresh.Deinit();
    }
    EXPECT_EQ(changes.size(), pieces.size() - 1); // an empty piece changes nothing
}

TEST_F(TextAreaTest, ScrollPositionWhenLinesArrive)
{
    struct Case {
        const char* name;
        bool readOnly;
        bool focused;
        bool caretToEnd;
        int expectFirstRow;
    };
    // After the append there are 40 rows with 10 visible, so a caret on the last row, 39, needs
    // first_row 30. A caret moved back to offset 0 needs row 0, and the unfocused log keeps 5
    // although its caret moved to the end.
    const Case cases[] = {
        { "a read-only log that is not focused stays where it was scrolled", true, false, true, 5 },
        { "a focused area follows its caret to the end", false, true, true, 30 },
        { "a focused read-only area follows its caret", true, true, true, 30 },
        { "an editable area keeps its caret in view", false, false, false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area.read_only = c.readOnly;
        area.focused = c.focused;
        Start(Lines(30), 0);
        area.first_row = 5;
        // An area that follows its caret would leave row 5 in the first Draw if the caret were
        // still at offset 0, so the caret is put on that row. The unfocused log keeps its caret
        // out of view on purpose.
        if (!c.readOnly || c.focused)
            area.MoveCaret(area.LineStart(5), false);
        area.Draw(area.x1, area.y1, area.x2, area.y2, 0.0, 0.0);
        ASSERT_EQ(area.first_row, 5);
        area.AppendText("\n" + Lines(10), false);
        if (c.caretToEnd)
            area.MoveCaret(static_cast<int32_t>(area.text.size()), false);
        else
            area.MoveCaret(0, false);
        area.Draw(area.x1, area.y1, area.x2, area.y2, 0.0, 0.0);
        EXPECT_EQ(area.first_row, c.expectFirstRow);
    }
}

TEST_F(TextAreaTest, AttachedBarFollowsTheRowsAndDrivesTheScroll)
{
    GLScrollBarV bar;
    bar.Init();
    area.read_only = true;
    area.focused = false;
    area.wrap = false;
    Start(Lines(3), 0);
    // Three rows fit into ten, so the bar is hidden as soon as it is attached, without a Draw in
    // between.
    area.AttachScrollBar(&bar);
    EXPECT_FALSE(bar.visible);
    area.always_show_scrollbar = true;
    area.UpdateScrollBar(20);
    EXPECT_TRUE(bar.visible);
    area.always_show_scrollbar = false;

    Start(Lines(30), 0);
    area.UpdateScrollBar(20);
    EXPECT_TRUE(bar.visible);
    // The thumb's share is the visible rows over all rows. The position runs downwards from 1 at
    // the top to 0 at the bottom.
    EXPECT_NEAR(bar.thumbSize, 10.0 / 30.0, 1e-9);
    EXPECT_DOUBLE_EQ(bar.position, 1.0); // at the top

    area.wrap = true;
    // The share has to be counted in display rows: 300 bytes at 10 per row make 30, while the
    // logical line count would be 1.
    Start(std::string(300, 'w'), 0); // one logical line, 30 display rows
    area.UpdateScrollBar(20);
    EXPECT_NEAR(bar.thumbSize, 10.0 / 30.0, 1e-9);

    // Dragging the thumb to the middle of 50 rows with 10 visible shows row 20 on;
    // a linked area scrolls along, limited to its own rows.
    GLTextArea linked(8);
    linked.Init();
    linked.font_px = 20;
    Size(linked, 10, 10);
    linked.SetText(Lines(25), false);
    area.linked_area = &linked;
    Start(Lines(50), 0);
    bar.dragging = true;
    bar.position = 0.5;
    // While the bar is dragged, Draw takes the scroll from it: 50 rows with 10 visible leave 40 to
    // scroll, and (1 - 0.5) * 40 = 20. The linked area has 25 rows, so it stops at 25 - 10 = 15.
    area.Draw(area.x1, area.y1, area.x2, area.y2, 0.0, 0.0);
    EXPECT_EQ(area.first_row, 20);
    EXPECT_EQ(linked.first_row, 15);
    EXPECT_DOUBLE_EQ(bar.position, 0.5); // not written back while dragged
    bar.dragging = false;
    area.first_row = 40;
    area.UpdateScrollBar(20);
    EXPECT_DOUBLE_EQ(bar.position, 0.0); // at the bottom
    linked.Deinit();
    bar.Deinit();
}

TEST_F(TextAreaTest, WheelAndClicks)
{
    FakeDesktop desktop;
    Start(Lines(40), 0);
    area.first_row = 10;
    env.SetMouse(-0.4, 0.0);
    env.mouse.buttons[4] = 1; // wheel down
    // One wheel step moves three rows. The buttons are set and cleared by hand, so each call sees
    // a single wheel direction.
    area.MouseProcessing();
    EXPECT_EQ(area.first_row, 13);
    EXPECT_TRUE(desktop.mouseConsumed);
    env.mouse.buttons[4] = 0;
    env.mouse.buttons[3] = 1; // wheel up
    area.MouseProcessing();
    EXPECT_EQ(area.first_row, 10);
    env.mouse.buttons[3] = 0;
    area.first_row = 29;
    env.mouse.buttons[4] = 1;
    // 29 + 3 would be 32, but 40 rows with 10 visible allow no first row beyond 30.
    area.MouseProcessing();
    EXPECT_EQ(area.first_row, 30); // clamped to the last full page
    env.mouse.buttons[4] = 0;

    // A click on the third shown row, fourth cell: line 32, column 3.
    area.first_row = 30;
    // Half of the 6 px padding, 0.006, lies left of the text; 0.001 puts the point just inside the
    // fourth cell.
    const double x = -0.5 + 0.006 + 3 * 0.02 + 0.001;
    // 3 px of padding are 0.012 vertically, and 2.5 rows down is the middle of the third shown
    // row, 30 + 2 = 32.
    const double y = 0.5 - 0.012 - 2.5 * 0.1;
    area.EventMouseClick(0, x, y);
    EXPECT_EQ(area.cursor_pos, area.LineStart(32) + 3);
    env.shift = true;
    area.EventMouseClick(0, x + 0.04, y - 0.1);
    int32_t lo = 0;
    int32_t hi = 0;
    area.SelectionRange(lo, hi);
    EXPECT_EQ(lo, area.LineStart(32) + 3);
    EXPECT_EQ(hi, area.LineStart(33) + 5);
}

} // namespace
