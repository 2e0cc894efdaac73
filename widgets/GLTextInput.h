// GLTextInput: the toolkit's single-line text field. Holds one line of byte
// text with a caret and a selection, edits it from keys and typed characters
// while focused, places the caret and drags a selection with the left button,
// copies, cuts and pastes through the toolkit clipboard, draws a placeholder,
// prefix, suffix and optional mask, and saves its text and caret. Relies on the
// widget base, the core's renderer and text renderer.
#pragma once

#include "widgets/GLChildWindow.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GLTextInput : public GLChildWindow {
public:
    using TextCallbacks = std::vector<std::function<void(const std::string&)>>;

    GLTextInput() = default;
    ~GLTextInput() override;

    // Replaces the text (cut to max_length), clamps the caret without moving it
    // to the end, drops the selection and, with notify, fires on_change.
    void SetText(const std::string& newText, bool notify);

    bool HasSelection() const;
    // The selection as [lo, hi), each end clamped into the text.
    void SelectionRange(int32_t& lo, int32_t& hi) const;
    void MoveCaret(int32_t index, bool extend);
    void DeleteSelection(bool notify);
    void ClampSettings();
    // The caret index nearest to an NDC x within the stored rectangle.
    int32_t CaretIndexFromX(double x) const;
    // The font size drawing and caret placement use.
    int32_t EffectiveFontPx() const;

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
    // A masked field keeps its text and caret out of the record.
    void SaveExtraState(json& out) const override;
    void ApplyExtraState(const json& state) override;
    void MouseProcessing() override;

    std::string text;
    std::string placeholder { "Type here..." };
    std::string prefix;
    std::string suffix;
    int32_t max_length { 256 };
    int32_t cursor_pos { 0 };
    bool read_only { false };
    // Draws one mask_char per byte; a masked field never copies or cuts to
    // the clipboard and never saves its text.
    bool masked { false };
    char mask_char { '*' };
    bool caret_blinks { true };
    GLColor* background_color { nullptr };
    GLColor* border_color { nullptr };
    GLColor* focus_border_color { nullptr };
    GLColor* text_color { nullptr };
    GLColor* placeholder_color { nullptr };
    GLColor* caret_color { nullptr };
    GLColor* selection_color { nullptr };
    bool draw_border { true };
    double border_width_px { 5.0 };
    double padding_x_px { 6.0 };
    int32_t font_px { 0 };
    uint64_t caret_blink_ms { 530 };
    TextCallbacks on_change;
    TextCallbacks on_submit;
    TextCallbacks on_clipboard;
    bool caret_visible { true };
    uint64_t caret_blink_tick { 0 };
    bool dragging { false };
    int32_t sel_anchor { -1 };
    int32_t sel_end { -1 };

private:
    int32_t Length() const { return static_cast<int32_t>(text.size()); }
    void RestartBlink();
    void Copy(bool cut);
    void Paste();
    // Cell width and text origin for a screen rectangle's left edge.
    double CellWidth() const;
    double TextOriginX(double left) const;
};

// Builds a field with the defaults and the id; the caller inserts it, sets its
// parent and runs Init.
std::unique_ptr<GLTextInput> CreateGLTextInput(int64_t id);
