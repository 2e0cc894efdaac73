// The lobby view's drawing primitives and controls over the active canvas.
#include "lobbyview/LobbyViewPrimitives.h"

#include "core/UiZoom.h"
#include "lobby/LobbyRecords.h"
#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyTextLayout.h"

#include <algorithm>
#include <cmath>

namespace lobbyview {
namespace {

// Draws the lobby's controls through the active canvas and works out the sizes their labels need.
// Coordinates run from -1 to 1 with y upwards, so a pixel is 2 / window size and top is larger
// than bottom. The measuring functions repeat the margins and text sizes of the matching draw
// functions, and the two must be changed together. Each clickable control also adds its rectangle
// to the caller's region list, where later entries lie over earlier ones. DrawScrollBar stores the
// thumb it drew in the bar, so input handling can use the same geometry.
constexpr double kNoMouse = 999.0;
// Space between a control's edge and its label.
constexpr double kLabelMargin = 0.006;
// The least height of a field; FieldHeight raises it when the font is taller.
constexpr double kFieldBoxHeight = 0.042;
const char* const kEllipsis = "...";
const char* const kFieldPlaceholder = "(click to edit)";

// Layout is computed in double and narrowed only at the canvas call.
float F(double value)
{
    return static_cast<float>(value);
}

// The top line of width 1.2 and the bottom line of width 1 of every control.
void DrawControlEdges(double x0, double top, double x1, double bottom)
{
    DrawBorderLine(x0, top, x1, top, 1.2);
    DrawBorderLine(x0, bottom, x1, bottom, 1.0);
}

} // namespace

// Returns the topmost region at the point, or null. The pointer is valid only until the list
// changes.
const ClickRegion* FindRegionAt(const ClickRegions& regions, double x, double y)
{
    for (auto it = regions.rbegin(); it != regions.rend(); ++it)
        if (it->Contains(x, y))
            return &*it;
    return nullptr;
}

int32_t EffectiveTextSize(int32_t size)
{
    // Requests below 20 are raised to 20 before scaling, so sizes 13, 14, 15, 16 and 20 all give
    // the same text size. Code that mixes them, as DrawTextField does with 15 and 20, relies on
    // this.
    return ScaleUiPixels(std::max(size, 20), 8, 96);
}

// Distance between two lines of text. The glyph height is one of the bounds, so lines do not
// overlap with a font taller than its nominal size.
double TextLineHeight(int32_t size)
{
    LobbyCanvas& canvas = ActiveCanvas();
    const double height = canvas.HasPlatform() ? std::max(canvas.WindowHeight(), 1) : 720.0;
    return std::max({ 1.62 * EffectiveTextSize(size) / height, 0.032, TextBoxHeight(size) });
}

// Height of the glyphs from ascent to descent. Zero means it cannot be measured, and FitHeight
// then keeps its nominal height.
double TextBoxHeight(int32_t size)
{
    LobbyCanvas& canvas = ActiveCanvas();
    const int32_t height = canvas.WindowHeight();
    if (!canvas.HasRenderer() || !canvas.HasText() || height <= 0)
        return 0.0;
    const GlyphCellMetrics cell = canvas.GlyphCell(EffectiveTextSize(size));
    // The descent is subtracted because it is negative below the baseline. Example: ascent 15,
    // descent -4 and a window 760 high give 19 * 2 / 760 = 0.05.
    return (cell.ascent - cell.descent) * 2.0 / height;
}

// How far the glyphs' centre lies above the centre of their cell; the other vertical text
// functions build on it.
double GlyphLift(int32_t size)
{
    LobbyCanvas& canvas = ActiveCanvas();
    const int32_t height = canvas.WindowHeight();
    if (!canvas.HasRenderer() || !canvas.HasText() || height <= 0)
        return 0.0;
    // The glyphs' centre lies (cell height / 2 - margin - glyph height / 2)
    // above the cell's centre, which is where a text is placed.
    const GlyphCellMetrics cell = canvas.GlyphCell(EffectiveTextSize(size));
    // Example: cell 30, pad 2 and glyphs 19 high give 15 - 2 - 9.5 = 3.5 pixels, which is 0.01 in
    // a window 700 high.
    return (cell.cellHeight / 2.0 - cell.pad - (cell.ascent - cell.descent) / 2.0) * 2.0 / height;
}

double TextCentreY(double top, double bottom, int32_t size)
{
    // The lift is taken off so that the visible glyphs, and not their cell, sit in the middle.
    return (top + bottom) / 2.0 - GlyphLift(size);
}

// y is the position handed to DrawTextPx, the centre of the cell.
double GlyphBottom(double y, int32_t size)
{
    return y + GlyphLift(size) - TextBoxHeight(size) / 2.0;
}

double GlyphTop(double y, int32_t size)
{
    return y + GlyphLift(size) + TextBoxHeight(size) / 2.0;
}

double FitHeight(double nominal, int32_t size)
{
    const double box = TextBoxHeight(size);
    // Leaves at least one pixel above and below the glyphs.
    return box > 0.0 ? std::max(nominal, box + 2.0 * PixelY()) : nominal;
}

double LineBelow(double glyphBottom, double gap, int32_t size)
{
    // GlyphTop(0.0) is the distance from a text's position up to its glyphs, so the new line's
    // glyphs start exactly gap below glyphBottom.
    return glyphBottom - gap - GlyphTop(0.0, size);
}

// Places controls from left to right. Each keeps its planned position and width unless a label
// needs more, and then those after it are pushed right with the planned gaps kept.
std::vector<Span> PlaceRow(double origin, const std::vector<RowSlot>& slots)
{
    std::vector<Span> spans;
    spans.reserve(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        const RowSlot& slot = slots[i];
        double x0 = origin + slot.left;
        // Example with origin 0: slot one is planned as 0.0 to 0.14 but needs 0.2, slot two starts
        // at 0.152. The planned gap is 0.012, so slot two starts at max(0.152, 0.2 + 0.012) =
        // 0.212.
        if (i > 0)
            x0 = std::max(x0, spans.back().x1 + (slot.left - slots[i - 1].right));
        spans.push_back({ x0, x0 + std::max(slot.right - slot.left, slot.needed) });
    }
    return spans;
}

double PixelX()
{
    const int32_t width = ActiveCanvas().WindowWidth();
    // The fallback width avoids a division by zero when the window has no size.
    return 2.0 / (width > 0 ? width : 1600);
}

double PixelY()
{
    const int32_t height = ActiveCanvas().WindowHeight();
    return 2.0 / (height > 0 ? height : 900);
}

double ButtonWidthFor(const std::string& label)
{
    // Same text size and left margin as DrawButton, with an equal margin on the right.
    return TextWidth(label, 14) + 2.0 * kLabelMargin;
}

double ToggleWidthFor(const std::string& label)
{
    // The indicator box is 0.034 wide in a toggle of 0.034 / 0.22 or more,
    // else 0.22 of the toggle's width; the label follows 0.008 after it.
    const double label0 = kLabelMargin + 0.008 + TextWidth(label, 20) + kLabelMargin;
    const double wide = label0 + 0.034;
    // Below the threshold the box takes 0.22 of the width, so the label's part is the other 0.78.
    // Example: a part of 0.07 gives 0.07 + 0.034 = 0.104, less than 0.1545, so the width is 0.07 /
    // 0.78 = 0.09.
    return wide >= 0.034 / 0.22 ? wide : label0 / 0.78;
}

double SelectorWidthFor(const std::vector<std::string>& options)
{
    double cell = 0.0;
    for (const std::string& option : options)
        cell = std::max(cell, 0.008 + TextWidth(option, 20) + kLabelMargin);
    // The cells are equally wide, so the widest option sets the width of all. Text widths of 0.1
    // and 0.06 give a cell of 0.114 and a total of 0.228.
    return cell * static_cast<double>(options.size());
}

// Opens a box on the canvas that the destructor closes, so boxes nest like scopes. It has to be a
// named local, since a temporary would close before anything is drawn in it.
LayoutBox::LayoutBox(const char* kind, double x0, double top, double x1, double bottom)
{
    ActiveCanvas().BeginBox(kind, F(x0), F(top), F(x1), F(bottom));
}

LayoutBox::~LayoutBox()
{
    ActiveCanvas().EndBox();
}

// Works like LayoutBox: the overlay lasts as long as the object does.
OverlayLayer::OverlayLayer(const char* name)
{
    ActiveCanvas().BeginOverlay(name);
}

OverlayLayer::~OverlayLayer()
{
    ActiveCanvas().EndOverlay();
}

// Width of one character, the same for all of them. It uses the font's real cell if there is one,
// else an estimate from the text size, else a constant.
double CharWidth(int32_t size)
{
    LobbyCanvas& canvas = ActiveCanvas();
    const int32_t effective = EffectiveTextSize(size);
    const int32_t width = canvas.WindowWidth();
    if (canvas.HasRenderer() && canvas.HasText() && width > 0)
        return canvas.CellWidth(effective) * 2.0 / width;
    // Takes a character to be half as wide as the text size: size / 2 pixels, times 2 / width.
    if (canvas.HasPlatform() && width > 0)
        return static_cast<double>(effective) / width;
    return 0.01;
}

double TextWidth(const std::string& text, int32_t size)
{
    // Counts bytes, so a character encoded in several bytes takes several cells.
    return TextWidth(text.size(), size);
}

double TextWidth(size_t length, int32_t size)
{
    return static_cast<double>(length) * CharWidth(size);
}

void DrawFilledRect(const GLColor& color, double x0, double top, double x1, double bottom)
{
    ActiveCanvas().FillRect(color, F(x0), F(top), F(x1), F(bottom));
}

void DrawLine(const GLColor& color, double x0, double y0, double x1, double y1, double width)
{
    ActiveCanvas().DrawLine(color, F(x0), F(y0), F(x1), F(y1), F(width));
}

void DrawThinLine(const GLColor& color, double x0, double y0, double x1, double y1)
{
    DrawLine(color, x0, y0, x1, y1, 1.0);
}

void DrawBorderLine(double x0, double y0, double x1, double y1, double width)
{
    DrawLine(LobbySteelColor, x0, y0, x1, y1, width);
}

void DrawTexturedQuad(uint32_t texture, double x0, double top, double x1, double bottom)
{
    static const GLColor white { 1.0f, 1.0f, 1.0f, 1.0f };
    ActiveCanvas().DrawTexturedRect(texture, white, F(x0), F(top), F(x1), F(bottom), 0.0f, 0.0f, 1.0f, 1.0f);
}

// y is the centre of the text's cell; use TextCentreY to centre the glyphs in a box. Without a
// renderer or a font nothing is drawn.
void DrawTextPx(const std::string& text, int32_t size, const GLColor& color, double x, double y)
{
    if (text.empty())
        return;
    LobbyCanvas& canvas = ActiveCanvas();
    if (!canvas.HasRenderer() || !canvas.HasText())
        return;
    canvas.DrawText(text, EffectiveTextSize(size), color, F(x), F(y));
}

void DrawTextDefault(const std::string& text, const GLColor& color, double x, double y)
{
    DrawTextPx(text, 20, color, x, y);
}

// Cuts the text to the width and ends it with an ellipsis. The result is empty when not even the
// ellipsis fits.
std::string EllipsizeText(const std::string& text, double maxWidth)
{
    constexpr int32_t size = 13;
    if (text.empty() || maxWidth <= 0.0)
        return {};
    // A width computed to hold the text exactly must not lose it to rounding.
    maxWidth += 1e-9;
    if (TextWidth(text, size) <= maxWidth)
        return text;
    const size_t ellipsis = 3;
    if (maxWidth < TextWidth(ellipsis, size))
        return {};
    // Finds the longest start that fits together with the three dots; low characters are known to
    // fit throughout. Example: 12 characters of 0.01 in a width of 0.08 leave 5 and the dots.
    size_t low = 0;
    size_t high = text.size();
    while (low < high) {
        // Rounded up, because with low and high one apart rounding down would give low again and
        // the loop would not end.
        const size_t middle = (low + high + 1) / 2;
        if (TextWidth(middle + ellipsis, size) <= maxWidth)
            low = middle;
        else
            high = middle - 1;
    }
    return text.substr(0, low) + kEllipsis;
}

bool IsHovered(double x0, double top, double x1, double bottom)
{
    double x = kNoMouse;
    double y = kNoMouse;
    // Without a mouse position the point is put far outside the -1 to 1 range, so no control looks
    // hovered.
    if (!ActiveCanvas().MousePosition(x, y)) {
        x = kNoMouse;
        y = kNoMouse;
    }
    return x0 <= x && x <= x1 && bottom <= y && y <= top;
}

void DrawButton(ClickRegions& regions, const std::string& label, int32_t action, int32_t param, double x0,
    double top, double x1, double bottom)
{
    DrawFilledRect(IsHovered(x0, top, x1, bottom) ? LobbySlateColor : LobbyNavyColor, x0, top, x1, bottom);
    DrawControlEdges(x0, top, x1, bottom);
    {
        const LayoutBox box("button", x0, top, x1, bottom);
        // The label is not cut to the button; callers make room for it with ButtonWidthFor.
        DrawTextPx(label, 14, LobbyLimeColor, x0 + kLabelMargin, TextCentreY(top, bottom, 14));
    }
    regions.push_back({ x0, top, x1, bottom, action, param, {} });
}

// Draws a switch with an indicator box, ticked when on and crossed when off. The state is only
// shown; changing it is up to whoever handles the action.
void DrawToggleButton(ClickRegions& regions, const std::string& label, bool on, int32_t action, double x0,
    double top, double x1, double bottom)
{
    const bool hovered = IsHovered(x0, top, x1, bottom);
    const GLColor& fill = on ? (hovered ? kToggleOnHoverColor : kToggleOnColor)
                             : (hovered ? kToggleOffHoverColor : kToggleOffColor);
    DrawFilledRect(fill, x0, top, x1, bottom);
    DrawControlEdges(x0, top, x1, bottom);

    const double bx0 = x0 + 0.006;
    // The same rule ToggleWidthFor assumes: a toggle 0.1 wide gets a box of 0.022, and from about
    // 0.155 on the box stays at 0.034.
    const double bx1 = bx0 + std::min(0.034, 0.22 * (x1 - x0));
    DrawFilledRect(on ? kToggleBoxOnColor : kToggleBoxOffColor, bx0, top - 0.007, bx1, bottom + 0.007);
    if (on) {
        const double midX = bx0 + 0.013;
        const double midY = bottom + 0.012;
        DrawLine(kToggleMarkColor, bx0 + 0.006, (top + bottom) / 2.0, midX, midY, 1.4);
        DrawLine(kToggleMarkColor, midX, midY, bx1 - 0.006, top - 0.01, 1.4);
    } else {
        DrawLine(kToggleMarkColor, bx0 + 0.006, top - 0.01, bx1 - 0.006, bottom + 0.01, 1.2);
        DrawLine(kToggleMarkColor, bx1 - 0.006, top - 0.01, bx0 + 0.006, bottom + 0.01, 1.2);
    }
    {
        const LayoutBox box("toggle", x0, top, x1, bottom);
        DrawTextDefault(label, LobbyLimeColor, bx1 + 0.008, TextCentreY(top, bottom));
    }
    regions.push_back({ x0, top, x1, bottom, action, 0, {} });
}

// Draws the options as equal cells in one bar. Every cell has its own region whose param is the
// option's index.
void DrawSelectorButton(ClickRegions& regions, const std::vector<std::string>& options, int32_t selected,
    int32_t action, double x0, double top, double x1, double bottom)
{
    if (options.empty())
        return;
    DrawFilledRect(LobbyNavyColor, x0, top, x1, bottom);
    DrawControlEdges(x0, top, x1, bottom);
    const size_t count = options.size();
    const double cellWidth = (x1 - x0) / static_cast<double>(count);
    for (size_t i = 0; i < count; ++i) {
        const double cx0 = x0 + static_cast<double>(i) * cellWidth;
        // The last cell ends exactly at x1, so rounding leaves no gap at the right edge.
        const double cx1 = i + 1 == count ? x1 : cx0 + cellWidth;
        // A negative or too large index simply leaves every cell unselected.
        const bool isSelected = selected >= 0 && static_cast<size_t>(selected) == i;
        if (isSelected)
            DrawFilledRect(kSelectorSelectedColor, cx0 + 0.002, top - 0.004, cx1 - 0.002, bottom + 0.004);
        else if (IsHovered(cx0, top, cx1, bottom))
            DrawFilledRect(LobbySlateColor, cx0 + 0.002, top - 0.004, cx1 - 0.002, bottom + 0.004);
        if (i > 0)
            DrawBorderLine(cx0, top - 0.004, cx0, bottom + 0.004, 1.0);
        const LayoutBox box("selector cell", cx0, top, cx1, bottom);
        DrawTextDefault(options[i], isSelected ? LobbyYellowColor : LobbyLimeColor, cx0 + 0.008,
            TextCentreY(top, bottom));
        regions.push_back({ cx0, top, cx1, bottom, action, static_cast<int32_t>(i), {} });
    }
}

// The text position at which the label's glyphs start one pixel below top.
double SectionLabelY(double top)
{
    const double glyphTop = top - PixelY();
    return TextCentreY(glyphTop, glyphTop - TextBoxHeight(14), 14);
}

double SectionLabelBottom(double top)
{
    // Takes the same minimum as DrawSectionHeader, so content placed below this line clears the
    // label that is really drawn.
    return GlyphBottom(std::min(top - 0.02, SectionLabelY(top)), 14);
}

void DrawSectionHeader(const std::string& label, double x0, double top, double x1, double bottom)
{
    DrawFilledRect(kSectionHeaderFillColor, x0, top, x1, bottom);
    DrawBorderLine(x0, top, x1, top, 1.2);
    DrawThinLine(kSectionHeaderLineColor, x0, bottom, x1, bottom);
    // The label's glyphs start a pixel below the top line.
    const LayoutBox box("section header", x0, top, x1, bottom);
    // The lower of the two positions is used: the planned 0.02 below the top, or further down when
    // taller glyphs would cross the top line.
    DrawTextPx(label, 14, LobbyYellowColor, x0 + 0.01, std::min(top - 0.02, SectionLabelY(top)));
}

std::string PercentText(const varnellobby::RoomUser& user)
{
    // Held to 0 to 127, so a value outside that range shows as the nearest limit.
    return std::to_string(std::clamp<int32_t>(user.handicap, 0, 127)) + "%";
}

// Turns the bar's offset into a thumb position; MoveThumbTo in the mouse handling is the reverse
// and must agree with it.
void PlaceScrollThumb(ViewScrollBar& bar, int64_t shown, int64_t count, double minThumb, bool fromNewest)
{
    const double track = std::max(bar.trackTop - bar.trackBottom, 0.001);
    // The largest of the three keeps the share at 1 or less and the divisor above zero for an
    // empty list.
    const double share = static_cast<double>(shown) / static_cast<double>(std::max({ shown, count, int64_t { 1 } }));
    const double thumb = std::max(share * track, minThumb);
    const double travel = std::max(track - thumb, 0.001);
    // Example: a track from 1.0 to 0.0 with 10 of 40 rows shown has a thumb of 0.25 and 0.75 of
    // travel. Offset 15 of 30 moves it 0.375.
    const double moved = bar.maximum > 0
        ? std::clamp(static_cast<double>(bar.offset) / static_cast<double>(bar.maximum), 0.0, 1.0) * travel
        : 0.0;
    // At offset 0 the thumb rests at the bottom for a list counted from its newest line and at the
    // top for any other.
    bar.thumbTop = fromNewest ? bar.trackBottom + thumb + moved : bar.trackTop - moved;
    bar.thumbBottom = bar.thumbTop - thumb;
}

void DrawScrollBar(ViewScrollBar& bar, const GLColor& trackColor, int64_t shown, int64_t count, double minThumb,
    bool fromNewest)
{
    DrawFilledRect(trackColor, bar.barX0, bar.trackTop, bar.barX1, bar.trackBottom);
    if (bar.maximum > 0) {
        PlaceScrollThumb(bar, shown, count, minThumb, fromNewest);
        DrawFilledRect(LobbyYellowColor, bar.barX0 + 0.002, bar.thumbTop, bar.barX1 - 0.002, bar.thumbBottom);
    } else {
        // With nothing to scroll the thumb fills the track in another colour, and PressScrollBar
        // ignores such a bar.
        bar.thumbTop = bar.trackTop - 0.004;
        bar.thumbBottom = bar.trackBottom + 0.004;
        DrawFilledRect(LobbyGreenColor, bar.barX0 + 0.002, bar.thumbTop, bar.barX1 - 0.002, bar.thumbBottom);
    }
}

// Converts the rectangle to window pixels and makes it the canvas's scissor.
void ClipToRect(double x0, double x1, double bottom, double top)
{
    x0 = std::clamp(x0, -1.0, 1.0);
    x1 = std::clamp(x1, -1.0, 1.0);
    bottom = std::clamp(bottom, -1.0, 1.0);
    top = std::clamp(top, -1.0, 1.0);
    // Also refuses NaN, for which every comparison is false.
    if (!(x1 > x0) || !(top > bottom))
        return;
    LobbyCanvas& canvas = ActiveCanvas();
    const int32_t width = std::max(canvas.WindowWidth(), 1);
    const int32_t height = std::max(canvas.WindowHeight(), 1);
    auto pixel = [](double value, int32_t extent, bool up) {
        const double scaled = (value + 1.0) / 2.0 * extent;
        const double rounded = up ? std::ceil(scaled) : std::floor(scaled);
        return std::clamp(static_cast<int32_t>(rounded), 0, extent);
    };
    // Low edges are rounded down and high edges up, so pixels covered in part stay visible. In a
    // window 1000 wide, -0.5005 to 0.5005 becomes 249.75 to 750.25 and so 249 to 751.
    const int32_t left = pixel(x0, width, false);
    const int32_t right = pixel(x1, width, true);
    const int32_t low = pixel(bottom, height, false);
    const int32_t high = pixel(top, height, true);
    canvas.SetScissor({ true, left, low, std::max(right - left, 1), std::max(high - low, 1) });
}

// The scissor is saved before it is replaced, and the destructor puts it back. Nested clips
// therefore have to end in reverse order, as local objects do.
ScopedClip::ScopedClip(double x0, double x1, double bottom, double top)
    : m_saved(ActiveCanvas().Scissor())
{
    ClipToRect(x0, x1, bottom, top);
}

ScopedClip::~ScopedClip()
{
    ActiveCanvas().SetScissor(m_saved);
}

double FieldLabelWidth(const std::string& label)
{
    // An empty label takes no column at all; any other gets a gap of 0.012 before the box.
    return label.empty() ? 0.0 : TextWidth(label, 15) + 0.012;
}

double FieldHeight()
{
    return FitHeight(kFieldBoxHeight, 15);
}

size_t FieldPlaceholderLength()
{
    return std::char_traits<char>::length(kFieldPlaceholder);
}

// Draws a label, its box and as much of the value as fits. The chat input differs from the other
// fields: it has no placeholder, its text follows the caret, and it blinks a line where the others
// show a fixed mark.
void DrawTextField(ClickRegions& regions, const TextFieldContext& context, const std::string& label,
    const std::string& value, bool masked, int32_t fieldId, double x, double top, double x1)
{
    // A label wider than the shared column pushes its own box to the right, so it is never drawn
    // under the box.
    const double bx0 = x + std::max(context.labelColumn, FieldLabelWidth(label));
    const double bb = top - FieldHeight();
    const double textY = TextCentreY(top, bb, 15);
    const bool focused = context.hasOwner && context.focusedField == fieldId;
    const bool chatInput = fieldId == kChatInputField && context.hasOwner;

    {
        const LayoutBox box("field label", x, top, bx0, bb);
        DrawTextPx(label, 15, LobbyGreenColor, x, textY);
    }
    DrawFilledRect(focused ? kFieldFocusedFillColor : kFieldFillColor, bx0, top, x1, bb);
    if (focused) {
        DrawLine(LobbyYellowColor, bx0, top, x1, top, 1.8);
        DrawLine(LobbyYellowColor, bx0, bb, x1, bb, 1.4);
    } else {
        DrawLine(LobbySteelColor, bx0, top, x1, top, 1.0);
        DrawLine(LobbySteelColor, bx0, bb, x1, bb, 1.0);
    }
    const LayoutBox box("field", bx0, top, x1, bb);

    // A masked field works on a string of asterisks from here on; the clear
    // text is never drawn nor copied.
    const std::string shown = masked ? std::string(value.size(), '*') : value;
    const std::string placeholder = fieldId == kChatInputField ? std::string() : std::string(kFieldPlaceholder);
    // Measured at 20 while the text is drawn at 15; EffectiveTextSize makes both the same size.
    const double c = CharWidth(20);
    const double tx0 = bx0 + 0.008;
    // A focused field keeps room at its right end for the "_" mark.
    const double markX = x1 - kLabelMargin - c;
    const double tx1 = focused && !chatInput ? markX - 0.004 : x1 - 0.014;
    // A box made to hold a number of characters exactly must not lose one to rounding.
    const size_t visible
        = static_cast<size_t>(std::max(1.0, std::floor((tx1 - tx0) / std::max(0.001, c) + 1e-9)));

    const size_t length = shown.size();
    size_t caret = 0;
    size_t first = 0;
    if (chatInput) {
        caret = static_cast<size_t>(std::clamp<int64_t>(context.chatCaret, 0, static_cast<int64_t>(length)));
        // Shows the end of a long text unless the caret lies before it. With 50 characters and
        // room for 20, caret 50 starts at 30, while caret 12 starts at 12 and puts the caret at
        // the left edge.
        first = length > visible ? std::min(length - visible, caret) : 0;
    } else if (length > visible) {
        // The other fields always show the end of a long value, where typing goes on.
        first = length - visible;
    }
    // The placeholder is cut to the box like a value.
    const std::string part = shown.empty() ? placeholder.substr(0, visible) : shown.substr(first, visible);
    DrawTextPx(part, 15, shown.empty() ? LobbyGreenColor : LobbyLimeColor, tx0, textY);

    if (focused) {
        if (!chatInput) {
            // The caret is drawn for half a second and left out for the next.
            DrawTextPx("_", 15, LobbyYellowColor, markX, textY);
        } else if ((ActiveCanvas().TicksMs() / 500) % 2 == 0) {
            // first is never greater than caret, so the unsigned subtraction cannot wrap.
            const size_t k = shown.empty() ? 0 : std::min(caret - first, visible);
            const double cx = std::min(tx0 + static_cast<double>(k) * c, tx1);
            DrawLine(LobbyYellowColor, cx, top - 0.008, cx, bb + 0.008, 1.5);
        }
    }
    // Only the box takes the click, not the label, and param carries the field's id.
    regions.push_back({ bx0, top, x1, bb, kActionFocusField, fieldId, {} });
}

// Draws one label and value and moves row.y down to the next row. A row without enough room is
// skipped and leaves row.y as it was.
void DrawTableCell(TableCellRow& row, const std::string& label, const std::string& value, int32_t maxValueLines,
    bool stacked)
{
    if (row.y < row.lowerLimit + 0.12)
        return;
    const std::string shown = value.empty() ? std::string("(empty)") : value;
    const double rowTop = GlyphTop(row.y, 15);
    const double lineHeight = TextLineHeight(15);
    // A row whose last line would end below the lower limit is left out, as
    // a row starting too low is.
    const auto fits = [&](double firstY, double width) {
        const double lines = static_cast<double>(LayoutWrappedText(shown, 15, maxValueLines, width).size());
        return GlyphBottom(firstY - std::max(lines - 1.0, 0.0) * lineHeight, 15) >= row.lowerLimit;
    };
    // Stacked rows put the value on the line below the label, with a width of its own.
    if (stacked) {
        const double valueY = row.y - lineHeight - 0.004;
        if (valueY < row.lowerLimit + 0.1 || !fits(valueY, row.stackedWidth))
            return;
        DrawTextPx(label, 15, LobbyYellowColor, row.labelX, row.y);
        row.y = valueY;
        // The box reaches down to the window's lower edge, because the height of the wrapped text
        // is not yet known.
        const LayoutBox box("column", row.stackedX, rowTop, row.stackedX + row.stackedWidth, -1.0);
        row.y = DrawWrappedText(shown, 15, LobbyLimeColor, maxValueLines, row.stackedX, row.y, row.stackedWidth)
            - 0.03;
        return;
    }
    if (!fits(row.y, row.valueWidth))
        return;
    // Keeps 0.024 free between label and value, but gives the label at least 0.07.
    const double labelWidth = std::max(row.valueX - row.labelX - 0.024, 0.07);
    double labelEnd = row.y;
    {
        const LayoutBox box("column", row.labelX, rowTop, row.labelX + labelWidth, -1.0);
        labelEnd = DrawWrappedText(label, 15, LobbyYellowColor, 1, row.labelX, row.y, labelWidth);
    }
    const LayoutBox box("column", row.valueX, rowTop, row.valueX + row.valueWidth, -1.0);
    const double valueEnd
        = DrawWrappedText(shown, 15, LobbyLimeColor, maxValueLines, row.valueX, row.y, row.valueWidth);
    // Whichever column reaches further down sets the start of the next row.
    row.y = std::min(labelEnd, valueEnd) - 0.026;
}

} // namespace lobbyview
