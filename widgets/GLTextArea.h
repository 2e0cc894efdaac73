// GLTextArea: the toolkit's multi-line text widget. Holds byte text with a
// table of line starts, a caret and a selection, optional colour-tag markup
// and wrapping into display rows; edits from keys, typed characters and the
// toolkit clipboard; places the caret and drags a selection with the mouse;
// scrolls by display rows with the wheel and an optional attached vertical
// scroll bar; a linked area scrolls along. The per-line visible lengths and
// display-row counts are cached, so appending is amortised constant per line
// and a frame costs the same whatever the length of the text. Relies on the
// widget base, the scroll bar and the core's renderer.
#pragma once

#include "core/GLColor.h"
#include "widgets/ColorTags.h"
#include "widgets/GLChildWindow.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class GLScrollBarV;

class GLTextArea : public GLChildWindow {
public:
    using TextCallbacks = std::vector<std::function<void(const std::string&)>>;

    explicit GLTextArea(int64_t areaId);
    ~GLTextArea() override;

    // Text model. Offsets are byte offsets, columns visible columns (tags
    // take none), rows display rows at `cols` cells per row.
    void RebuildLineStarts();
    int32_t LineCount() const;
    int32_t LineStart(int32_t line) const;
    int32_t LineEnd(int32_t line) const;
    int32_t LineLength(int32_t line) const;
    int32_t VisibleLineLength(int32_t line) const;
    void OffsetToLineColumn(int32_t offset, int32_t& line, int32_t& column) const;
    int32_t VisibleColumnAt(int32_t line, int32_t offset) const;
    int32_t OffsetOfVisibleColumn(int32_t line, int32_t column) const;
    int32_t LineColumnToOffset(int32_t line, int32_t column) const;
    int32_t DisplayRowCount(int32_t px) const;
    void DisplayRowToLine(int32_t row, int32_t px, int32_t& line, int32_t& first, int32_t& count) const;
    void OffsetToDisplayRowColumn(int32_t offset, int32_t px, int32_t& row, int32_t& column) const;
    int32_t DisplayRowColumnToOffset(int32_t row, int32_t column, int32_t px) const;
    int32_t PreviousVisibleOffset(int32_t offset) const;
    int32_t NextVisibleOffset(int32_t offset) const;
    bool HasSelection() const;
    void SelectionRange(int32_t& lo, int32_t& hi) const;
    void MoveCaret(int32_t offset, bool extend);
    void InsertText(const std::string& inserted);
    void EraseAt(int32_t offset);
    void EraseVisibleRange(int32_t lo, int32_t hi, bool notify);
    void DeleteSelection(bool notify);
    // Replaces the whole text (cut to max_length); ignores read_only.
    void SetText(const std::string& newText, bool notify);
    // Appends at the end (cut to the room left) without moving the caret and
    // without rebuilding what the rest of the text already has; ignores read_only.
    void AppendText(const std::string& appended, bool notify);
    std::string StripColorTags(int32_t from, int32_t to) const;
    // The line's visible bytes in their colours (markup mode).
    std::vector<ColoredTextSpan> LineSpans(int32_t line) const;

    // Geometry and scrolling.
    void ClampSettings();
    int32_t EffectiveFontPx() const;
    double LineHeightNdc(int32_t px) const;
    int32_t ColumnsPerRow(int32_t px) const;
    int32_t VisibleRowCount(int32_t px) const;
    int32_t OffsetFromPoint(int32_t px, double x, double y) const;
    int32_t MaxFirstRow(int32_t px) const;
    void EnsureCaretVisible(int32_t px);
    void ScrollFromBar(int32_t px);
    void UpdateScrollBar(int32_t px);
    // Stores the bar (not owned) and brings it in step.
    void AttachScrollBar(GLScrollBarV* bar);

    bool Init() override;
    void Deinit() override;
    void Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) override;
    void DrawInWindow(double offsetX, double offsetY) override;
    void EventMouseOut() override;
    void EventMouseClick(int button, double x, double y) override;
    void EventMouseRelease(int button, double x, double y) override;
    bool OnKey(int key, bool shift, bool ctrl, bool alt) override;
    bool OnChar(char c) override;
    void MouseProcessing() override;

    std::string text;
    std::string placeholder { "Type multi-line text..." };
    int32_t max_length { 65536 };
    int32_t cursor_pos { 0 };
    int32_t first_row { 0 };
    int32_t wheel_rows { 3 };
    bool read_only { false };
    int32_t markup_mode { 0 };
    bool always_show_scrollbar { false };
    bool wrap { true };
    GLColor* background_color { nullptr };
    GLColor* border_color { nullptr };
    GLColor* focus_border_color { nullptr };
    GLColor* text_color { nullptr };
    GLColor* placeholder_color { nullptr };
    GLColor* caret_color { nullptr };
    GLColor* selection_color { nullptr };
    bool draw_border { true };
    double border_width_px { 5.0 };
    double padding_px { 6.0 };
    int32_t font_px { 0 };
    double line_spacing { 1.25 };
    uint64_t caret_blink_ms { 530 };
    GLScrollBarV* scroll_bar { nullptr };
    GLTextArea* linked_area { nullptr };
    TextCallbacks on_change;
    TextCallbacks on_submit;
    TextCallbacks on_clipboard;
    bool caret_visible { true };
    uint64_t caret_blink_tick { 0 };
    bool dragging { false };
    int32_t sel_anchor { -1 };
    int32_t sel_end { -1 };
    int32_t preferred_col { -1 };
    std::vector<int32_t> line_starts;

private:
    int32_t Length() const { return static_cast<int32_t>(text.size()); }
    bool Markup() const { return markup_mode == 1; }
    // The visible-index map of one line (markup mode).
    void LineVisibleMap(int32_t line, std::string& visible, std::vector<int>& offsets) const;
    // Brings the per-line caches up to date for the current text, markup mode
    // and row width; only lines not yet measured are measured.
    void UpdateLineCache() const;
    void UpdateRowCache(int32_t cols) const;
    // Display rows of a line at `cols` cells per row.
    int32_t RowsOfLine(int32_t line, int32_t cols) const;
    // Forgets the caches from a line on (after the text changed there).
    void InvalidateFrom(int32_t line) const;
    // After an edit anywhere in the text.
    void TextChanged();
    bool BarBusy() const;
    void ClampLinkedArea();
    void RestartBlink();
    void ApplyCaretKey(int key, bool shift, bool ctrl, int32_t px);
    void CopyOrCut(bool cut, int32_t px);
    void Paste(int32_t px);
    int32_t TextStart() const;
    int32_t TextEnd() const;

    // Size of the text the line table was built for.
    size_t m_indexedSize { 0 };
    mutable std::vector<int32_t> m_visibleLength;
    mutable int32_t m_visibleMarkup { -1 };
    // m_rowPrefix[i] = display rows before line i, for m_rowCols and m_rowWrap.
    mutable std::vector<int64_t> m_rowPrefix;
    mutable int32_t m_rowCols { -1 };
    mutable bool m_rowWrap { true };
};
