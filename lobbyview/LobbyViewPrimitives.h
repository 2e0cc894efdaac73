// The lobby view's drawing primitives: rectangles, lines, textured quads,
// single-line text and its metrics, the four controls that draw themselves and
// register their click region in the same call (push button, toggle, choice
// selector, text field), a section header, a scissor helper, a text shortener
// and a labelled settings row. All draw through the active LobbyCanvas and do
// nothing where it lacks the renderer (or, for text, the text renderer); the
// metrics then fall back to fixed values. Coordinates are NDC (y upward),
// rectangles (x0, top, x1, bottom). Main thread only.
#pragma once

#include "core/GLColor.h"
#include "lobbyview/LobbyCanvas.h"
#include "lobbyview/LobbyClickRegion.h"

#include <cstdint>
#include <string>
#include <vector>

namespace varnellobby {
struct RoomUser;
}

namespace lobbyview {

// Marks a control, a cell or a column on the canvas for its lifetime: the texts
// drawn meanwhile belong inside it (see LobbyCanvas::BeginBox).
class LayoutBox {
public:
    LayoutBox(const char* kind, double x0, double top, double x1, double bottom);
    ~LayoutBox();
    LayoutBox(const LayoutBox&) = delete;
    LayoutBox& operator=(const LayoutBox&) = delete;
};

// Marks what is drawn during its lifetime as a layer on top of the frame (a
// modal box, a list, a menu) for a canvas that checks the layout.
class OverlayLayer {
public:
    explicit OverlayLayer(const char* name);
    ~OverlayLayer();
    OverlayLayer(const OverlayLayer&) = delete;
    OverlayLayer& operator=(const OverlayLayer&) = delete;
};

// The field id of the chat input, which has a caret and no placeholder.
constexpr int32_t kChatInputField = 9;

// A requested size below 20 is raised to 20, then scaled by the UI zoom and
// kept within 8..96.
int32_t EffectiveTextSize(int32_t size);
// Line advance in y units: the height of the glyphs' ink at the effective size
// (the font's ascent plus descent), and never less than max(1.62 × s / window
// height, 0.032), with 720 as the height when there is no platform layer.
double TextLineHeight(int32_t size);
// The height of one line's glyphs (ascent plus descent) at the effective size,
// in y units; 0 without a text renderer.
double TextBoxHeight(int32_t size);
// The y at which a text of the size has its glyphs centred between top and
// bottom.
double TextCentreY(double top, double bottom, int32_t size = 20);
// How far the glyphs' centre lies above the y a text is drawn at.
double GlyphLift(int32_t size = 20);
// The bottom and the top of the glyphs of a text drawn at y.
double GlyphBottom(double y, int32_t size = 20);
double GlyphTop(double y, int32_t size = 20);
// The height a row or a control of the nominal height needs for a line of text
// of the size: the nominal height, or the glyphs plus a pixel above and below
// when that is more.
double FitHeight(double nominal, int32_t size = 20);
// One window pixel in x and in y units (for 1600 × 900 when the window size
// is unknown).
double PixelX();
double PixelY();
// The y of a text whose glyphs start `gap` below `glyphBottom` (the bottom of
// the glyphs or the edge above it).
double LineBelow(double glyphBottom, double gap, int32_t size = 20);

// One control of a row: where the layout puts its left and right edges
// (offsets from the row's origin) and how wide its label needs it.
struct RowSlot {
    double left { 0.0 };
    double right { 0.0 };
    double needed { 0.0 };
};
struct Span {
    double x0 { 0.0 };
    double x1 { 0.0 };
};
// The controls of a row from left to right: each as wide as the layout makes
// it or as its label needs, whichever is more, and each at least the layout's
// gap after the one before it.
std::vector<Span> PlaceRow(double origin, const std::vector<RowSlot>& slots);

// The width a button needs for its label: the label and its margin of 0.006
// on either side.
double ButtonWidthFor(const std::string& label);
// The width a toggle needs for its label after its indicator box.
double ToggleWidthFor(const std::string& label);
// The width a selector needs so that each cell holds its label.
double SelectorWidthFor(const std::vector<std::string>& options);
// Width of one character in x units at the size (monospaced font).
double CharWidth(int32_t size);
// Bytes × CharWidth.
double TextWidth(const std::string& text, int32_t size);
double TextWidth(size_t length, int32_t size);

void DrawFilledRect(const GLColor& color, double x0, double top, double x1, double bottom);
void DrawLine(const GLColor& color, double x0, double y0, double x1, double y1, double width);
void DrawThinLine(const GLColor& color, double x0, double y0, double x1, double y1);
// A line in the steel colour of control frames.
void DrawBorderLine(double x0, double y0, double x1, double y1, double width);
// The whole texture with a white tint.
void DrawTexturedQuad(uint32_t texture, double x0, double top, double x1, double bottom);
// Left edge x, vertical centre y, at the effective size; nothing for "".
void DrawTextPx(const std::string& text, int32_t size, const GLColor& color, double x, double y);
void DrawTextDefault(const std::string& text, const GLColor& color, double x, double y);

// The text, or its longest prefix followed by "..." that fits the width
// (measured at size 13); empty when even "..." does not fit.
std::string EllipsizeText(const std::string& text, double maxWidth);

// Whether the mouse lies in the rectangle, bounds inclusive; no mouse state
// hovers nothing.
bool IsHovered(double x0, double top, double x1, double bottom);

void DrawButton(ClickRegions& regions, const std::string& label, int32_t action, int32_t param, double x0,
    double top, double x1, double bottom);
void DrawToggleButton(ClickRegions& regions, const std::string& label, bool on, int32_t action, double x0,
    double top, double x1, double bottom);
// One cell and one region per option (param = option index); a selected index
// outside the options selects no cell; no options draw nothing.
void DrawSelectorButton(ClickRegions& regions, const std::vector<std::string>& options, int32_t selected,
    int32_t action, double x0, double top, double x1, double bottom);
// The header's label sits at top - 0.02, or lower when its glyphs would
// reach above the top line.
void DrawSectionHeader(const std::string& label, double x0, double top, double x1, double bottom);
double SectionLabelY(double top);
// The bottom of the header label's glyphs.
double SectionLabelBottom(double top);

// The handicap clamped to 0..127 followed by "%".
std::string PercentText(const varnellobby::RoomUser& user);

// Places the thumb of a scroll bar whose track and maximum are set: as tall
// as the shown share of the entries (at least minThumb), at the top for offset
// 0, or at the bottom where the offset counts from the newest entry.
void PlaceScrollThumb(ViewScrollBar& bar, int64_t shown, int64_t count, double minThumb, bool fromNewest);

// Draws the scroll bar of a list whose bar geometry and maximum are set: the
// track, then the yellow thumb, or a green one the track's length while the
// whole list shows.
void DrawScrollBar(ViewScrollBar& bar, const GLColor& trackColor, int64_t shown, int64_t count, double minThumb,
    bool fromNewest);

// Switches the scissor test on over the rectangle (window pixels, rounded
// outward). An empty or inverted rectangle leaves the scissor state as it was.
// The caller restores the state; ScopedClip does that.
void ClipToRect(double x0, double x1, double bottom, double top);

// Clips to a rectangle for its lifetime and then puts back the scissor state
// that was in force before it.
class ScopedClip {
public:
    ScopedClip(double x0, double x1, double bottom, double top);
    ~ScopedClip();
    ScopedClip(const ScopedClip&) = delete;
    ScopedClip& operator=(const ScopedClip&) = delete;

private:
    ScissorState m_saved;
};

// What a text field needs of its owner beyond its label and value.
struct TextFieldContext {
    // The owning window exists; without it nothing is focused and the chat
    // input behaves like any other field.
    bool hasOwner { false };
    // The owner's focused field id (0 none).
    int32_t focusedField { 0 };
    // The chat input's caret.
    int32_t chatCaret { 0 };
    // The least width of the label column; a form passes the width of its
    // longest label so that its boxes line up.
    double labelColumn { 0.13 };
};

// The label column a text field needs for its label.
double FieldLabelWidth(const std::string& label);
// The height of a text field's box.
double FieldHeight();
// The characters of the text an empty field shows.
size_t FieldPlaceholderLength();

// A labelled one-line input field; only the box is clickable (action 28,
// param = field id). A masked field shows one "*" per byte of the value and
// never the value itself. The box is 0.042 high, or as high as a line of text
// needs; the label column is at least as wide as the label.
void DrawTextField(ClickRegions& regions, const TextFieldContext& context, const std::string& label,
    const std::string& value, bool masked, int32_t fieldId, double x, double top, double x1);

// The running state of a column of settings rows.
struct TableCellRow {
    // The row's top; read and advanced.
    double y { 0.0 };
    double lowerLimit { -1.0 };
    double labelX { 0.0 };
    double valueX { 0.0 };
    double valueWidth { 0.0 };
    double stackedX { 0.0 };
    double stackedWidth { 0.0 };
};

// One labelled settings row, side by side or stacked; a row that would start
// less than 0.12 above the lower limit is skipped.
void DrawTableCell(TableCellRow& row, const std::string& label, const std::string& value, int32_t maxValueLines,
    bool stacked);

} // namespace lobbyview
