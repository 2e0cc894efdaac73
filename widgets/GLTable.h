// GLTable: the toolkit's grid widget. Shows a shared GLTableModel with a
// header, striped and hovered rows, a rectangular cell selection and an inline
// cell editor; columns are resized by dragging their header borders and fitted
// by double-clicking them; cells are selected with the mouse and the keys;
// Ctrl+A/C/X/V work on tab-separated text through the toolkit clipboard; it
// scrolls with the wheel and two optional attached bars and saves its
// selection, scroll position and custom column widths. Only the rows in view
// are drawn. Relies on the widget base, the scroll bar and the core's renderer.
#pragma once

#include "widgets/GLChildWindow.h"
#include "widgets/GLTableModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GLColor;
class GLScrollBarV;

class GLTable : public GLChildWindow {
public:
    using RowCallbacks = std::vector<std::function<void(int)>>;
    using CellCallbacks = std::vector<std::function<void(int, int)>>;
    using EditCallbacks = std::vector<std::function<void(int, int, std::string)>>;

    explicit GLTable(int64_t tableId);
    ~GLTable() override;

    // Model access.
    int RowCount() const;
    int ColumnCount() const;
    // The cell string, or null when the row or the cell does not exist.
    const std::string* CellText(int row, int col) const;

    // Selection.
    void SelectCell(int row, int col);
    void SetSelectionRange(int r0, int c0, int r1, int c1);
    void NormalizeRange(int& r0, int& c0, int& r1, int& c1) const;
    bool HasCellSelection() const;

    // Inline editing.
    void BeginEdit(int row, int col);
    void CommitEdit();
    void CancelEdit();

    // Clipboard text and clearing.
    std::string CopySelectionAsTsv() const;
    void ClearSelectedCells();
    // Pastes tab-separated text at the selection's corner or the active cell.
    void PasteTsv(const std::string& clipboard);

    // Sorts the rows by a column (stable, see GLTableModel::SortRowsByColumn).
    // A running edit is committed first; the active row follows its row's
    // contents and the selection becomes that one cell.
    void SortByColumn(int col, bool ascending);

    // Column fractions.
    void SanitizeFractions(std::vector<double>& fractions) const;
    void RefreshColumnFractions();

    // Layout, all in NDC.
    int32_t EffectiveFontPx() const;
    double HeaderHeight() const;
    double RowHeight() const;
    int VisibleRowCount() const;
    int MaxScrollIndex() const;
    std::vector<double> ColumnWidths() const;
    double ContentWidth() const;
    std::vector<double> ColumnEdges() const;
    bool CellAtPoint(double x, double y, bool clampToView, int& row, int& col) const;

    // Settings and scrolling.
    void ClampSettings();
    void ScrollIndexFromBar();
    void UpdateVerticalScrollBar();
    void EnsureActiveRowVisible();
    void ScrollXFromBar();
    void UpdateHorizontalScrollBar();

    bool Init() override;
    void Deinit() override;
    void Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) override;
    void DrawInWindow(double offsetX, double offsetY) override;
    void EventMouseOut() override;
    void EventMouseClick(int button, double x, double y) override;
    bool OnKey(int key, bool shift, bool ctrl, bool alt) override;
    bool OnChar(char c) override;
    uint32_t StateFlags() const override;
    int StateVersion() const override;
    bool SupportsStateVersion(int savedVersion) const override;
    bool MigrateState(json& state, int fromVersion) const override;
    void SaveExtraState(json& out) const override;
    void ApplyExtraState(const json& state) override;
    void MouseProcessing() override;

    std::vector<double> column_fractions;
    int32_t selected_row { -1 };
    int32_t hover_row { -1 };
    int32_t hover_col { -1 };
    int32_t active_row { -1 };
    int32_t active_col { -1 };
    int32_t scroll_index { 0 };
    double scroll_x_px { 0.0 };
    int32_t rows_per_wheel { 1 };
    double header_fraction { 0.18 };
    double cell_padding_px { 8.0 };
    int32_t font_px { 0 };
    bool scale_font_with_height { true };
    bool editable { true };
    bool resizable_columns { true };
    double border_grab_px { 8.0 };
    double min_column_px { 56.0 };
    bool always_show_scrollbars { false };
    bool has_cell_selection { false };
    int32_t sel_start_row { -1 };
    int32_t sel_start_col { -1 };
    int32_t sel_end_row { -1 };
    int32_t sel_end_col { -1 };
    bool editing { false };
    int32_t edit_row { -1 };
    int32_t edit_col { -1 };
    std::string edit_text;
    int32_t edit_caret { 0 };
    GLColor* background_color { nullptr };
    GLColor* header_color { nullptr };
    GLColor* header_text_color { nullptr };
    GLColor* grid_color { nullptr };
    GLColor* alt_row_color { nullptr };
    GLColor* hover_row_color { nullptr };
    GLColor* selection_color { nullptr };
    GLColor* edit_cell_color { nullptr };
    GLColor* text_color { nullptr };
    GLColor* frame_color { nullptr };
    bool draw_frame { true };
    double frame_width_px { 5.0 };
    GLScrollBarV* vertical_bar { nullptr };
    GLScrollBarV* horizontal_bar { nullptr };
    RowCallbacks on_row_selected;
    RowCallbacks on_row_double_clicked;
    CellCallbacks on_cell_clicked;
    EditCallbacks on_cell_edited;
    std::shared_ptr<GLTableModel> model { std::make_shared<GLTableModel>() };
    uint64_t last_click_tick { 0 };
    int32_t last_click_row { -1 };
    uint64_t double_click_ms { 350 };
    uint64_t last_border_click_tick { 0 };
    int32_t last_border_click { -1 };
    bool resizing { false };
    // Border i lies between columns i - 1 and i.
    int32_t hover_border { -1 };
    int32_t resize_border { -1 };
    std::vector<double> resize_start_fractions;
    std::vector<double> default_column_fractions;
    bool has_custom_column_fractions { false };
    bool drag_selecting { false };
    int32_t drag_anchor_row { -1 };
    int32_t drag_anchor_col { -1 };

private:
    // max(column count, 1).
    int ColumnSlots() const;
    bool RectEmpty() const { return !(x2 > x1) || !(y1 > y2); }
    // The range copy and clear work on: the cell selection or the active cell.
    bool WorkingRange(int& r0, int& c0, int& r1, int& c1) const;
    bool VerticalBarBusy() const;
    bool HorizontalBarBusy() const;
    bool EditKey(int key, bool ctrl);
    bool NavigationKey(int key, bool shift);
    void AutoFitColumn(int col);
    void EndBorderDrag();
    // Cell text width ratio of the font (0.5 without one).
    double GlyphWidthRatio() const;
};
