// The text area's text model: the line table, conversions between offsets,
// lines, visible columns and display rows, the edit operations and the
// colour-tag spans. Per-line visible lengths and display-row counts are cached
// and only the lines behind a change are measured again.
#include "widgets/GLTextArea.h"

#include "widgets/TextCells.h"

#include <algorithm>

namespace {

// Row totals are summed in 64 bits and narrowed here by saturating: 3000000000 becomes 2147483647
// instead of wrapping to a negative row.
int32_t ToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

// Entry i of line_starts is the offset of line i's first byte. "ab\ncd" gives {0, 3}; an empty
// text gives {0}, one empty line; "ab\n" also gives {0, 3}, so a trailing newline opens an empty
// last line. The offset conversions search this table, so it has to be rebuilt after a change to
// text and before they are used.
void GLTextArea::RebuildLineStarts()
{
    line_starts.clear();
    line_starts.push_back(0);
    const int32_t length = Length();
    for (int32_t i = 0; i < length; ++i) {
        if (text[static_cast<size_t>(i)] == '\n')
            line_starts.push_back(i + 1);
    }
    // AppendText compares this size with the text to tell whether the table still belongs to it.
    m_indexedSize = text.size();
    InvalidateFrom(0);
}

// Shrinks the caches without measuring anything; UpdateLineCache and UpdateRowCache later resume
// at the first missing entry.
void GLTextArea::InvalidateFrom(int32_t line) const
{
    line = std::max(line, 0);
    if (m_visibleLength.size() > static_cast<size_t>(line))
        m_visibleLength.resize(static_cast<size_t>(line));
    // One entry more than the lengths survives, because entry i counts the rows before line i and
    // so depends on earlier lines alone. InvalidateFrom(2) keeps two lengths and three row sums.
    if (m_rowPrefix.size() > static_cast<size_t>(line) + 1)
        m_rowPrefix.resize(static_cast<size_t>(line) + 1);
}

void GLTextArea::TextChanged()
{
    RebuildLineStarts();
}

// At least 1 even while the table is empty, so that clamping a line to LineCount() - 1 has a valid
// range.
int32_t GLTextArea::LineCount() const
{
    return std::max(static_cast<int32_t>(line_starts.size()), 1);
}

int32_t GLTextArea::LineStart(int32_t line) const
{
    if (line_starts.empty())
        return 0;
    line = std::clamp(line, 0, static_cast<int32_t>(line_starts.size()) - 1);
    return line_starts[static_cast<size_t>(line)];
}

int32_t GLTextArea::LineEnd(int32_t line) const
{
    line = std::clamp(line, 0, LineCount() - 1);
    if (line >= static_cast<int32_t>(line_starts.size()) - 1)
        return Length();
    int32_t end = line_starts[static_cast<size_t>(line) + 1];
    // The bounds are tested before the byte is read, since the table can be older than a text that
    // has become shorter.
    if (end > 0 && end <= Length() && text[static_cast<size_t>(end) - 1] == '\n')
        --end;
    return std::clamp(end, 0, Length());
}

int32_t GLTextArea::LineLength(int32_t line) const
{
    return std::max(LineEnd(line) - LineStart(line), 0);
}

void GLTextArea::LineVisibleMap(int32_t line, std::string& visible, std::vector<int>& offsets) const
{
    MapVisibleText(text, LineStart(line), LineEnd(line), visible, &offsets);
}

// The number of cached lengths is also the number of lines already measured, so the loop continues
// from there and costs nothing when the cache is complete.
void GLTextArea::UpdateLineCache() const
{
    // Switching the markup mode changes how many bytes of a line are visible, and with that its
    // rows, so both caches start again.
    if (m_visibleMarkup != markup_mode) {
        m_visibleLength.clear();
        m_rowPrefix.clear();
        m_visibleMarkup = markup_mode;
    }
    const int32_t count = LineCount();
    if (m_visibleLength.size() > static_cast<size_t>(count))
        m_visibleLength.resize(static_cast<size_t>(count));
    std::string visible;
    for (int32_t line = static_cast<int32_t>(m_visibleLength.size()); line < count; ++line) {
        if (Markup()) {
            MapVisibleText(text, LineStart(line), LineEnd(line), visible, nullptr);
            m_visibleLength.push_back(static_cast<int32_t>(visible.size()));
        } else {
            m_visibleLength.push_back(LineLength(line));
        }
    }
}

// Without markup each byte is a column and the line table is enough; with markup the length comes
// from the cache, which is completed first.
int32_t GLTextArea::VisibleLineLength(int32_t line) const
{
    if (!Markup())
        return LineLength(line);
    UpdateLineCache();
    line = std::clamp(line, 0, LineCount() - 1);
    return m_visibleLength[static_cast<size_t>(line)];
}

// Rounds up, with an empty line still taking one row. At 10 columns, 0 visible bytes take 1 row,
// 20 take 2 and 21 take 3. cols must be positive.
int32_t GLTextArea::RowsOfLine(int32_t line, int32_t cols) const
{
    const int32_t visible = VisibleLineLength(line);
    return std::max((visible + cols - 1) / cols, 1);
}

// Builds running row totals. Lines of 5, 0 and 25 visible bytes at 10 columns take 1, 1 and 3
// rows, giving {0, 1, 2, 5}; the last entry is the total.
void GLTextArea::UpdateRowCache(int32_t cols) const
{
    UpdateLineCache();
    // A new width or wrap setting makes the row sums useless, but the visible lengths do not
    // depend on either and are kept.
    if (cols != m_rowCols || wrap != m_rowWrap) {
        m_rowPrefix.clear();
        m_rowCols = cols;
        m_rowWrap = wrap;
    }
    // The leading 0 is what the first line's sum builds on, and it keeps back() valid in the loop
    // below.
    if (m_rowPrefix.empty())
        m_rowPrefix.push_back(0);
    const int32_t count = LineCount();
    if (m_rowPrefix.size() > static_cast<size_t>(count) + 1)
        m_rowPrefix.resize(static_cast<size_t>(count) + 1);
    for (int32_t line = static_cast<int32_t>(m_rowPrefix.size()) - 1; line < count; ++line)
        m_rowPrefix.push_back(m_rowPrefix.back() + RowsOfLine(line, cols));
}

void GLTextArea::OffsetToLineColumn(int32_t offset, int32_t& line, int32_t& column) const
{
    offset = std::clamp(offset, 0, Length());
    const auto after = std::upper_bound(line_starts.begin(), line_starts.end(), offset);
    line = std::clamp(static_cast<int32_t>(after - line_starts.begin()) - 1, 0, LineCount() - 1);
    if (Markup())
        column = VisibleColumnAt(line, offset);
    else
        column = std::clamp(offset - LineStart(line), 0, LineLength(line));
}

int32_t GLTextArea::VisibleColumnAt(int32_t line, int32_t offset) const
{
    const int32_t start = LineStart(line);
    offset = std::clamp(offset, start, std::max(LineEnd(line), start));
    if (!Markup())
        return std::max(std::min(offset - start, LineLength(line)), 0);
    std::string visible;
    std::vector<int> offsets;
    LineVisibleMap(line, visible, offsets);
    // Counts the visible bytes in front of the offset. With visible bytes at 0, 5 and 6, an offset
    // of 3 inside a tag gives column 1, the column of the byte behind the tag.
    return static_cast<int32_t>(std::lower_bound(offsets.begin(), offsets.end(), offset) - offsets.begin());
}

int32_t GLTextArea::OffsetOfVisibleColumn(int32_t line, int32_t column) const
{
    const int32_t start = LineStart(line);
    const int32_t end = LineEnd(line);
    if (!Markup())
        return std::clamp(start + column, start, std::max(end, start));
    std::string visible;
    std::vector<int> offsets;
    LineVisibleMap(line, visible, offsets);
    column = std::max(column, 0);
    // A column past the last visible byte maps to the line end, behind any closing tags. With
    // visible bytes at 0, 5 and 6, column 1 is offset 5 and column 3 is the end.
    return column < static_cast<int32_t>(offsets.size()) ? offsets[static_cast<size_t>(column)] : end;
}

int32_t GLTextArea::LineColumnToOffset(int32_t line, int32_t column) const
{
    line = std::clamp(line, 0, LineCount() - 1);
    if (Markup())
        return OffsetOfVisibleColumn(line, std::clamp(column, 0, VisibleLineLength(line)));
    return LineStart(line) + std::clamp(column, 0, LineLength(line));
}

int32_t GLTextArea::DisplayRowCount(int32_t px) const
{
    if (!wrap)
        return LineCount();
    UpdateRowCache(ColumnsPerRow(px));
    return std::max(ToInt32(m_rowPrefix.back()), 1);
}

void GLTextArea::DisplayRowToLine(int32_t row, int32_t px, int32_t& line, int32_t& first, int32_t& count) const
{
    const int32_t cols = ColumnsPerRow(px);
    if (!wrap) {
        line = std::clamp(row, 0, LineCount() - 1);
        first = 0;
        count = std::min(VisibleLineLength(line), cols);
        return;
    }
    // DisplayRowCount also brings m_rowPrefix up to date for this width, which the search below
    // depends on.
    row = std::clamp(row, 0, DisplayRowCount(px) - 1);
    const auto after = std::upper_bound(m_rowPrefix.begin(), m_rowPrefix.end(), static_cast<int64_t>(row));
    const int32_t index = static_cast<int32_t>(after - m_rowPrefix.begin()) - 1;
    if (index < 0 || index >= LineCount()) {
        line = LineCount() - 1;
        first = 0;
        count = VisibleLineLength(line);
        return;
    }
    line = index;
    const int32_t within = row - ToInt32(m_rowPrefix[static_cast<size_t>(index)]);
    first = cols * within;
    count = std::min(cols, std::max(VisibleLineLength(line) - first, 0));
}

void GLTextArea::OffsetToDisplayRowColumn(int32_t offset, int32_t px, int32_t& row, int32_t& column) const
{
    int32_t line = 0;
    int32_t c = 0;
    OffsetToLineColumn(offset, line, c);
    if (!wrap) {
        row = line;
        column = c;
        return;
    }
    const int32_t cols = ColumnsPerRow(px);
    UpdateRowCache(cols);
    const int32_t before = ToInt32(m_rowPrefix[static_cast<size_t>(line)]);
    // At 10 columns a line of 20 has two rows. Column 20 divided plainly would name a third row,
    // which belongs to the next line; here it becomes the second row, column 10.
    if (c > 0 && c % cols == 0) {
        // The caret behind a full row stays at that row's end.
        row = before + (c - 1) / cols;
        column = cols;
    } else {
        row = before + c / cols;
        column = c % cols;
    }
}

// The column is held to the row's own count, so a click or a vertical move past a short row lands
// at its end.
int32_t GLTextArea::DisplayRowColumnToOffset(int32_t row, int32_t column, int32_t px) const
{
    int32_t line = 0;
    int32_t first = 0;
    int32_t count = 0;
    DisplayRowToLine(row, px, line, first, count);
    return OffsetOfVisibleColumn(line, first + std::min(std::max(column, 0), count));
}

// Gives the offset of the byte a backward erase would take, skipping tags, or -1 at the start of
// the text. EraseAt ignores -1, so the result can be passed on directly.
int32_t GLTextArea::PreviousVisibleOffset(int32_t offset) const
{
    int32_t line = 0;
    int32_t c = 0;
    OffsetToLineColumn(std::clamp(offset, 0, Length()), line, c);
    if (c > 0)
        return OffsetOfVisibleColumn(line, c - 1);
    if (line == 0)
        return -1;
    // At column 0 the byte before is the newline that ends the previous line.
    return LineStart(line) - 1;
}

int32_t GLTextArea::NextVisibleOffset(int32_t offset) const
{
    int32_t line = 0;
    int32_t c = 0;
    OffsetToLineColumn(std::clamp(offset, 0, Length()), line, c);
    // Column c already names the first visible byte at or behind the offset, so it is not
    // advanced.
    if (c < VisibleLineLength(line))
        return OffsetOfVisibleColumn(line, c);
    if (line >= LineCount() - 1)
        return -1;
    return LineStart(line + 1) - 1;
}

bool GLTextArea::HasSelection() const
{
    return SelectionExists(sel_anchor, sel_end);
}

void GLTextArea::SelectionRange(int32_t& lo, int32_t& hi) const
{
    SelectionBounds(sel_anchor, sel_end, Length(), lo, hi);
}

void GLTextArea::MoveCaret(int32_t offset, bool extend)
{
    MoveCaretWithin(offset, extend, Length(), cursor_pos, sel_anchor, sel_end);
}

void GLTextArea::InsertText(const std::string& inserted)
{
    if (read_only || inserted.empty())
        return;
    // Silent, so that replacing a selection reports one change, after the insertion. It precedes
    // the room calculation because the removed bytes free space: with a limit of 10, a full text
    // and 4 selected, 4 bytes fit.
    DeleteSelection(false);
    const int32_t room = max_length - Length();
    if (room <= 0)
        return;
    const std::string piece = inserted.substr(0, static_cast<size_t>(room));
    const int32_t at = std::clamp(cursor_pos, 0, Length());
    text.insert(static_cast<size_t>(at), piece);
    // The line table must match the new text before the caret is converted below.
    TextChanged();
    const int32_t p = at + static_cast<int32_t>(piece.size());
    int32_t caret = p;
    if (Markup()) {
        // Directly in front of the next visible byte, behind any tags before it.
        int32_t line = 0;
        int32_t column = 0;
        OffsetToLineColumn(p, line, column);
        caret = LineColumnToOffset(line, column);
    }
    cursor_pos = caret;
    sel_anchor = caret;
    sel_end = caret;
    FireTextCallbacks(on_change, text);
}

// Like the other erase operations this does not look at read_only; that test belongs to the
// caller.
void GLTextArea::EraseAt(int32_t offset)
{
    if (offset < 0 || offset >= Length())
        return;
    text.erase(static_cast<size_t>(offset), 1);
    const int32_t caret = std::min(Length(), offset);
    cursor_pos = caret;
    sel_anchor = caret;
    sel_end = caret;
    TextChanged();
    FireTextCallbacks(on_change, text);
}

// Copies the text without the visible bytes in lo..hi, so the cost grows with the whole text
// rather than with the range.
void GLTextArea::EraseVisibleRange(int32_t lo, int32_t hi, bool notify)
{
    lo = std::clamp(lo, 0, Length());
    hi = std::clamp(hi, lo, Length());
    if (lo >= hi)
        return;
    std::string kept;
    kept.reserve(text.size());
    const int32_t length = Length();
    int32_t pos = 0;
    while (pos < length) {
        if (text[static_cast<size_t>(pos)] == '{') {
            // Tags survive wherever they lie, so the colours around the range stay.
            const int32_t end = FindColorTagEnd(text, pos, length);
            // A brace that opens no tag falls through and is treated as an ordinary visible byte.
            if (end > 0) {
                kept.append(text, static_cast<size_t>(pos), static_cast<size_t>(end - pos));
                pos = end;
                continue;
            }
        }
        if (pos < lo || pos >= hi)
            kept += text[static_cast<size_t>(pos)];
        ++pos;
    }
    text = std::move(kept);
    // Everything in front of lo was kept, so lo still names the same place.
    const int32_t caret = std::clamp(lo, 0, Length());
    cursor_pos = caret;
    sel_anchor = caret;
    sel_end = caret;
    TextChanged();
    if (notify)
        FireTextCallbacks(on_change, text);
}

void GLTextArea::DeleteSelection(bool notify)
{
    if (!HasSelection())
        return;
    int32_t lo = 0;
    int32_t hi = 0;
    SelectionRange(lo, hi);
    if (lo >= hi)
        return;
    if (Markup()) {
        EraseVisibleRange(lo, hi, notify);
        return;
    }
    text.erase(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
    cursor_pos = lo;
    sel_anchor = lo;
    sel_end = lo;
    TextChanged();
    if (notify)
        FireTextCallbacks(on_change, text);
}

// The caret keeps its offset where the new text is long enough, otherwise it moves to the end; the
// selection collapses onto it.
void GLTextArea::SetText(const std::string& newText, bool notify)
{
    text = newText.substr(0, static_cast<size_t>(std::max(max_length, 1)));
    cursor_pos = std::clamp(cursor_pos, 0, Length());
    sel_anchor = cursor_pos;
    sel_end = cursor_pos;
    TextChanged();
    if (notify)
        FireTextCallbacks(on_change, text);
}

void GLTextArea::AppendText(const std::string& appended, bool notify)
{
    // Extending the table is valid only if it describes the present text; a differing size shows
    // that text was changed without it.
    if (text.size() != m_indexedSize || line_starts.empty())
        RebuildLineStarts();
    const int32_t room = std::max(max_length, 1) - Length();
    if (room <= 0 || appended.empty())
        return;
    const size_t take = std::min(appended.size(), static_cast<size_t>(room));
    // The last line and the old size are read before appending, as both change with it.
    const int32_t lastLine = LineCount() - 1;
    const int32_t oldSize = Length();
    text.append(appended, 0, take);
    for (size_t i = 0; i < take; ++i) {
        // The next line starts behind the newline: appending "x\ny" to 5 bytes finds it at i = 1
        // and records 7.
        if (appended[i] == '\n')
            line_starts.push_back(oldSize + static_cast<int32_t>(i) + 1);
    }
    m_indexedSize = text.size();
    // Only the old last line and the new lines need measuring.
    InvalidateFrom(lastLine);
    if (notify)
        FireTextCallbacks(on_change, text);
}

std::string GLTextArea::StripColorTags(int32_t from, int32_t to) const
{
    std::string visible;
    MapVisibleText(text, from, to, visible, nullptr);
    return visible;
}

std::vector<ColoredTextSpan> GLTextArea::LineSpans(int32_t line) const
{
    // The colour for text outside any tag; without a text_color a near-white default stands in.
    const GLColor base = text_color ? *text_color : GLColor(0.98f, 0.98f, 1.0f, 1.0f);
    return ColoredSpans(text, LineStart(line), LineEnd(line), base);
}
