// The text area widget: settings, geometry, scrolling with the attached bar
// and the linked area, keys, typed characters, clipboard and mouse. The text
// model is in GLTextAreaBuffer.cpp and drawing in GLTextAreaDraw.cpp.
#include "widgets/GLTextArea.h"

#include "core/Core.h"
#include "core/CoreSDL.h"
#include "core/MouseState.h"
#include "core/TTF.h"
#include "core/Theme.h"
#include "widgets/GLDesktop.h"
#include "widgets/GLScrollBarV.h"
#include "widgets/TextCells.h"
#include "widgets/ToolkitClock.h"
#include "widgets/ToolkitEnv.h"
#include "widgets/ToolkitInput.h"

#include <algorithm>
#include <cmath>


// Turns keys, typed characters and mouse input into changes of one text string, a caret, a
// selection and a first visible row. Positions are byte offsets, which the geometry methods
// convert to and from wrapped display rows using the font size that callers pass along as px.
// Handlers that move the caret follow one order: change the caret or text, call
// EnsureCaretVisible, then UpdateScrollBar. The last step is needed because MouseProcessing reads
// first_row back from the bar on each pass and would undo a scroll the bar was not told about.
// Colours exist only between Init and Deinit.
GLTextArea::GLTextArea(int64_t areaId)
{
    id = areaId;
}

GLTextArea::~GLTextArea() = default;

bool GLTextArea::Init()
{
    GLChildWindow::Init();
    background_color = new GLColor(0.09f, 0.11f, 0.16f, 1.0f);
    border_color = new GLColor(0.70f, 0.76f, 0.88f, 1.0f);
    // The accent colour is copied, so this widget owns its object and Deinit can release it like
    // the other colours without touching the theme's.
    focus_border_color = new GLColor(*ThemeAccentColor());
    text_color = new GLColor(0.98f, 0.98f, 1.0f, 1.0f);
    placeholder_color = new GLColor(0.62f, 0.66f, 0.75f, 1.0f);
    caret_color = new GLColor(1.0f, 0.98f, 0.35f, 1.0f);
    selection_color = new GLColor(0.25f, 0.45f, 0.90f, 0.60f);
    ClampSettings();
    return true;
}

void GLTextArea::Deinit()
{
    GLChildWindow::Deinit();
    ReleaseColor(background_color);
    ReleaseColor(border_color);
    ReleaseColor(focus_border_color);
    ReleaseColor(text_color);
    ReleaseColor(placeholder_color);
    ReleaseColor(caret_color);
    ReleaseColor(selection_color);
}

void GLTextArea::ClampSettings()
{
    // The order matters: the length limit is fixed first, then the text is cut to it, and only
    // then are the caret, the line index and the selection fitted to the text that remains.
    if (max_length <= 0)
        max_length = 1;
    if (Length() > max_length)
        text.resize(static_cast<size_t>(max_length));
    cursor_pos = std::clamp(cursor_pos, 0, Length());
    caret_blink_ms = std::clamp<uint64_t>(caret_blink_ms, 120, 2000);
    line_spacing = std::clamp(line_spacing, 1.0, 2.0);
    if (wheel_rows <= 0)
        wheel_rows = 1;
    // An owner may replace `text` directly; a text of another size is indexed
    // again here. Rebuilding every frame would cost a scan of the whole text.
    if (line_starts.empty() || text.size() != m_indexedSize)
        RebuildLineStarts();
    ClampSelection(cursor_pos, Length(), sel_anchor, sel_end);
}

int32_t GLTextArea::EffectiveFontPx() const
{
    if (font_px > 0)
        return font_px;
    if (!g_core || !g_core->sdl)
        return 14;
    int width = 1;
    int height = 1;
    ToolkitScreenSize(width, height);
    // Without a set size the font is a tenth of the area's pixel height, kept between 9 and 42. An
    // area 0.5 high on a 1000 px screen is 250 px tall and gets 25 px.
    const int32_t px = static_cast<int32_t>(std::floor(std::fabs(y1 - y2) * height * 0.5 * 0.1));
    return std::clamp(px, 9, 42);
}

double GLTextArea::LineHeightNdc(int32_t px) const
{
    int width = 1;
    int height = 1;
    ToolkitScreenSize(width, height);
    const int32_t n = px > 0 ? px : 1;
    const int32_t cell = LoadedFont() ? LoadedFont()->GetCellHeight(n) : n;
    // Pixels become screen units by 2 / height: a 20 px cell at spacing 1.0 on a 1000 px screen is
    // 0.04. The floor of 10 / height equals 5 px and keeps the row height above zero for the
    // divisions that use it.
    return std::max(2.0 * cell / height * line_spacing, 10.0 / height);
}

int32_t GLTextArea::ColumnsPerRow(int32_t px) const
{
    // Written as a negated comparison so that a NaN coordinate also counts as an empty rectangle.
    if (!(x2 > x1) || !(y1 > y2))
        return 1;
    int width = 1;
    int height = 1;
    ToolkitScreenSize(width, height);
    // This is half of padding_px on each side, since a full pixel would be 2 / width. Both sides
    // together make up padding_px pixels.
    const double padX = padding_px / width;
    const double cell = std::max(CharCellWidthNdc(this, px), 1e-9);
    const double columns = std::trunc(std::max(x2 - x1 - 2.0 * padX, 1e-9) / cell);
    return static_cast<int32_t>(std::clamp(columns, 1.0, 1e9));
}

int32_t GLTextArea::VisibleRowCount(int32_t px) const
{
    if (!(x2 > x1) || !(y1 > y2))
        return 1;
    int width = 1;
    int height = 1;
    ToolkitScreenSize(width, height);
    const double padY = padding_px / height;
    // Only whole rows count. A height of 0.5 with 20 px padding on a 1000 px screen leaves 0.46,
    // and rows of 0.04 give 11.5, so 11. The result is at least 1, which lets OffsetFromPoint use
    // it minus one as an upper bound.
    const double rows = std::trunc(std::max(y1 - y2 - 2.0 * padY, 1e-9) / std::max(LineHeightNdc(px), 1e-9));
    return static_cast<int32_t>(std::clamp(rows, 1.0, 1e9));
}

int32_t GLTextArea::OffsetFromPoint(int32_t px, double x, double y) const
{
    if (!(x2 > x1) || !(y1 > y2))
        return 0;
    int width = 1;
    int height = 1;
    ToolkitScreenSize(width, height);
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    GetScreenRect(left, top, right, bottom);
    const double padX = padding_px / width;
    const double padY = padding_px / height;
    const double d = (top - padY) - y;
    // Limited to 1e9 before the cast, since converting an out-of-range double to an integer is
    // undefined.
    int32_t r = d < 0.0 ? 0 : static_cast<int32_t>(std::min(std::floor(d / std::max(LineHeightNdc(px), 1e-9)), 1e9));
    // A point above or below the area is taken as the first or last visible row, so dragging
    // outside still gives a usable position.
    r = std::clamp(r, 0, VisibleRowCount(px) - 1);
    const double cell = std::max(CharCellWidthNdc(this, px), 1e-9);
    // Rounds to the nearest gap between characters instead of the cell under the pointer: 2.6
    // cells from the left gives column 3, 2.4 gives column 2.
    const double c = std::clamp(std::round((x - (left + padX)) / cell), -1.0, 1e9);
    // Added in 64 bits so that the visible row plus first_row cannot overflow before it is clamped
    // to the existing rows.
    const int64_t row = std::clamp<int64_t>(static_cast<int64_t>(r) + first_row, 0, DisplayRowCount(px) - 1);
    return DisplayRowColumnToOffset(static_cast<int32_t>(row), static_cast<int32_t>(c), px);
}

int32_t GLTextArea::MaxFirstRow(int32_t px) const
{
    return std::max(DisplayRowCount(px) - VisibleRowCount(px), 0);
}

void GLTextArea::EnsureCaretVisible(int32_t px)
{
    int32_t row = 0;
    int32_t column = 0;
    OffsetToDisplayRowColumn(cursor_pos, px, row, column);
    const int32_t rows = VisibleRowCount(px);
    // Scrolls by the least amount needed. With 10 visible rows from row 5, a caret on row 25 sets
    // first_row to 16, which makes it the bottom row; a caret already in view changes nothing.
    if (row < first_row)
        first_row = row;
    else if (row >= first_row + rows)
        first_row = row - rows + 1;
    first_row = std::clamp(first_row, 0, MaxFirstRow(px));
}

bool GLTextArea::BarBusy() const
{
    return scroll_bar && (scroll_bar->dragging || scroll_bar->interacting);
}

void GLTextArea::ClampLinkedArea()
{
    if (!linked_area || linked_area == this)
        return;
    // Writes the other area's field directly and calls none of its scrolling methods, so two areas
    // linked to each other do not recurse. The row is limited to the other area's own range, as
    // its text may be shorter.
    linked_area->first_row =
        std::clamp(first_row, 0, linked_area->MaxFirstRow(linked_area->EffectiveFontPx()));
}

void GLTextArea::ScrollFromBar(int32_t px)
{
    if (!scroll_bar)
        return;
    const int32_t m = MaxFirstRow(px);
    // Everything fits, so the bar's position is ignored and the text is shown from the top.
    if (m == 0) {
        first_row = 0;
        return;
    }
    const double position = std::clamp(scroll_bar->position, 0.0, 1.0);
    // Position 1 is the top and 0 the bottom, the reverse of first_row. With 20 as the largest
    // first row, position 0.75 gives row 5.
    first_row = static_cast<int32_t>(std::clamp<long long>(std::llround((1.0 - position) * m), 0, m));
    ClampLinkedArea();
}

void GLTextArea::UpdateScrollBar(int32_t px)
{
    if (!scroll_bar)
        return;
    const int32_t total = DisplayRowCount(px);
    const int32_t rows = VisibleRowCount(px);
    const int32_t m = MaxFirstRow(px);
    first_row = std::clamp(first_row, 0, m);
    scroll_bar->visible = rows < total || always_show_scrollbar;
    // The thumb shows the visible share: 10 rows of 40 give 0.25. The lower limit of 0.03 keeps it
    // from vanishing with long texts, and a step is nine tenths of it.
    scroll_bar->thumbSize = std::clamp(static_cast<double>(rows) / std::max(total, 1), 0.03, 1.0);
    scroll_bar->stepRatio = scroll_bar->thumbSize * 0.9;
    // While the user holds the bar its position is left alone; writing back the rounded row would
    // pull the thumb to whole rows under the pointer.
    if (!BarBusy()) {
        scroll_bar->position = m == 0 ? 1.0 : 1.0 - static_cast<double>(first_row) / m;
        scroll_bar->Clamp();
    }
    ClampLinkedArea();
}

void GLTextArea::AttachScrollBar(GLScrollBarV* bar)
{
    scroll_bar = bar;
    UpdateScrollBar(EffectiveFontPx());
}

void GLTextArea::DrawInWindow(double offsetX, double offsetY)
{
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    if (PlaceInParentWindow(*this, left, top, right, bottom))
        Draw(left, top, right, bottom, offsetX, offsetY);
}

void GLTextArea::EventMouseOut()
{
    hover = false;
}

void GLTextArea::RestartBlink()
{
    // Shows the caret at once and starts a full blink period, so it does not vanish during typing
    // or moving.
    caret_visible = true;
    caret_blink_tick = toolkitclock::TicksMs();
}

void GLTextArea::EventMouseClick(int button, double x, double y)
{
    if (button != 0)
        return;
    GLChildWindow::EventMouseClick(button, x, y);
    const int32_t px = EffectiveFontPx();
    // With Shift held the caret moves and the selection is extended; otherwise it starts anew at
    // the click. The dragging flag set below lets MouseProcessing extend it further while the
    // button stays down.
    MoveCaret(OffsetFromPoint(px, x, y), ToolkitShiftHeld());
    EnsureCaretVisible(px);
    UpdateScrollBar(px);
    dragging = true;
    RestartBlink();
}

void GLTextArea::EventMouseRelease(int button, double, double)
{
    if (button == 0)
        dragging = false;
}

int32_t GLTextArea::TextStart() const
{
    // With markup on, tags may stand before the first visible character, so the start is looked up
    // and not assumed to be offset 0.
    return Markup() ? LineColumnToOffset(0, 0) : 0;
}

int32_t GLTextArea::TextEnd() const
{
    if (!Markup())
        return Length();
    const int32_t last = LineCount() - 1;
    return LineColumnToOffset(last, VisibleLineLength(last));
}

void GLTextArea::CopyOrCut(bool cut, int32_t px)
{
    // Without a selection the whole text is copied or cut.
    int32_t lo = 0;
    int32_t hi = Length();
    if (HasSelection())
        SelectionRange(lo, hi);
    // Copy leaves the tags behind; cut takes the bytes as stored.
    const std::string copied = Markup() && !cut ? StripColorTags(lo, hi) : text.substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
    ToolkitWriteClipboard(copied);
    FireTextCallbacks(on_clipboard, copied);
    if (!cut)
        return;
    // Cutting from a read-only area still fills the clipboard and fires on_clipboard, but leaves
    // the text as it is.
    if (!read_only) {
        if (HasSelection())
            DeleteSelection(true);
        else if (!text.empty() && Markup())
            EraseVisibleRange(0, Length(), true);
        else if (!text.empty())
            SetText(std::string(), true);
    }
    EnsureCaretVisible(px);
    UpdateScrollBar(px);
    RestartBlink();
}

void GLTextArea::Paste(int32_t px)
{
    std::string pasted;
    if (!ToolkitReadClipboard(pasted)) {
        // A failed clipboard read is still reported, with an empty string, and the text and
        // selection stay unchanged.
        FireTextCallbacks(on_clipboard, std::string());
        RestartBlink();
        return;
    }
    FireTextCallbacks(on_clipboard, pasted);
    if (!read_only) {
        std::string filtered;
        filtered.reserve(pasted.size());
        for (size_t i = 0; i < pasted.size(); ++i) {
            const auto byte = static_cast<unsigned char>(pasted[i]);
            if (byte == '\r') {
                // CR LF becomes one line break, a lone CR a line break too.
                if (i + 1 < pasted.size() && pasted[i + 1] == '\n')
                    continue;
                filtered += '\n';
            } else if (byte >= 32 || byte == '\t' || byte == '\n') {
                filtered += pasted[i];
            }
        }
        InsertText(filtered);
        EnsureCaretVisible(px);
        UpdateScrollBar(px);
    }
    RestartBlink();
}

void GLTextArea::ApplyCaretKey(int key, bool shift, bool ctrl, int32_t px)
{
    using namespace toolkitkeys;
    int32_t row = 0;
    int32_t column = 0;
    const auto vertical = [&](int32_t delta) {
        OffsetToDisplayRowColumn(cursor_pos, px, row, column);
        // The column is stored when a run of vertical moves begins, and -1 means none is stored.
        // Starting from column 30 and passing a row of 5 characters, the next move asks for column
        // 30 again; keys that move sideways or edit reset it.
        if (preferred_col == -1)
            preferred_col = column;
        MoveCaret(DisplayRowColumnToOffset(row + delta, preferred_col, px), shift);
    };
    switch (key) {
    case kLeft: {
        int32_t p = cursor_pos - 1;
        if (Markup()) {
            // With markup on, single steps go by visible characters so that the caret does not
            // stop inside a tag. When none is left before the caret, it goes to TextStart.
            p = PreviousVisibleOffset(cursor_pos);
            if (p < 0)
                p = TextStart();
        }
        MoveCaret(p, shift);
        preferred_col = -1;
        break;
    }
    case kRight: {
        int32_t p = cursor_pos + 1;
        if (Markup()) {
            const int32_t n = NextVisibleOffset(cursor_pos);
            // The caret goes just behind the next visible character, or to the end of the stored
            // text if there is none.
            p = n >= 0 ? n + 1 : Length();
        }
        MoveCaret(p, shift);
        preferred_col = -1;
        break;
    }
    case kUp:
        vertical(-1);
        break;
    case kDown:
        vertical(1);
        break;
    case kPageUp:
        vertical(-VisibleRowCount(px));
        break;
    case kPageDown:
        vertical(VisibleRowCount(px));
        break;
    case kHome: {
        int32_t line = 0;
        OffsetToLineColumn(cursor_pos, line, column);
        // Home and End work on the line of the text, not on the wrapped display row; with Ctrl
        // they go to the ends of the whole text.
        MoveCaret(ctrl ? TextStart() : LineStart(line), shift);
        preferred_col = -1;
        break;
    }
    case kEnd: {
        int32_t line = 0;
        OffsetToLineColumn(cursor_pos, line, column);
        MoveCaret(ctrl ? TextEnd() : LineEnd(line), shift);
        preferred_col = -1;
        break;
    }
    case kReturn:
    case kKeypadEnter:
        // Ctrl+Return hands the text to on_submit without changing it, also when the area is
        // read-only.
        if (ctrl)
            FireTextCallbacks(on_submit, text);
        else if (!read_only)
            InsertText("\n");
        preferred_col = -1;
        break;
    case kTab:
        if (!read_only)
            InsertText("\t");
        preferred_col = -1;
        break;
    case kEscape:
        focused = false;
        break;
    case kBackspace:
        if (read_only)
            break;
        preferred_col = -1;
        if (HasSelection()) {
            DeleteSelection(true);
        } else if (Markup()) {
            // Removes the visible character before the caret and passes over tags in between; with
            // none before it, nothing happens.
            const int32_t p = PreviousVisibleOffset(cursor_pos);
            if (p >= 0)
                EraseAt(p);
        } else if (cursor_pos > 0) {
            text.erase(static_cast<size_t>(cursor_pos) - 1, 1);
            --cursor_pos;
            // The selection is collapsed onto the moved caret, since its old offsets could lie
            // past the end of the shortened text.
            sel_anchor = cursor_pos;
            sel_end = cursor_pos;
            TextChanged();
            FireTextCallbacks(on_change, text);
        }
        break;
    case kDelete:
        if (read_only)
            break;
        preferred_col = -1;
        if (HasSelection()) {
            DeleteSelection(true);
        } else if (Markup()) {
            const int32_t n = NextVisibleOffset(cursor_pos);
            if (n >= 0)
                EraseAt(n);
        } else if (cursor_pos < Length()) {
            text.erase(static_cast<size_t>(cursor_pos), 1);
            TextChanged();
            FireTextCallbacks(on_change, text);
        }
        break;
    default:
        break;
    }
}

bool GLTextArea::OnKey(int key, bool shift, bool ctrl, bool alt)
{
    using namespace toolkitkeys;
    if (!active || !visible || !focused || alt)
        return false;
    const int32_t px = EffectiveFontPx();
    if (ctrl) {
        switch (key) {
        case 'a':
            // Select all puts the anchor at the start and the caret at the end, so the view
            // scrolls to the end of the text.
            sel_anchor = TextStart();
            cursor_pos = TextEnd();
            sel_end = cursor_pos;
            EnsureCaretVisible(px);
            UpdateScrollBar(px);
            return true;
        case 'c':
            CopyOrCut(false, px);
            return true;
        case 'x':
            CopyOrCut(true, px);
            return true;
        case 'v':
            Paste(px);
            return true;
        default:
            break;
        }
    }
    switch (key) {
    case kLeft:
    case kRight:
    case kUp:
    case kDown:
    case kPageUp:
    case kPageDown:
    case kHome:
    case kEnd:
    case kReturn:
    case kKeypadEnter:
    case kTab:
    case kEscape:
    case kBackspace:
    case kDelete:
        ApplyCaretKey(key, shift, ctrl, px);
        EnsureCaretVisible(px);
        UpdateScrollBar(px);
        RestartBlink();
        return true;
    default:
        break;
    }
    // Ctrl combinations not handled above are reported as unused, leaving them to the caller.
    if (ctrl)
        return false;
    // Printable keys are claimed here without inserting anything; the character itself is inserted
    // by OnChar.
    return key >= 32 && key <= 126;
}

bool GLTextArea::OnChar(char c)
{
    if (!active || !visible || !focused)
        return false;
    // A focused read-only area claims typed characters without inserting them.
    if (read_only)
        return true;
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 && byte != '\t')
        return true;
    const int32_t px = EffectiveFontPx();
    InsertText(std::string(1, c));
    EnsureCaretVisible(px);
    UpdateScrollBar(px);
    RestartBlink();
    return true;
}

void GLTextArea::MouseProcessing()
{
    if (!active || !visible || !(x2 > x1) || !(y1 > y2))
        return;
    const int32_t px = EffectiveFontPx();
    // The bar is read before anything else changes first_row, so a move of the thumb takes effect
    // before the wheel or a drag adds to it.
    ScrollFromBar(px);
    if (!BarBusy())
        UpdateScrollBar(px);
    const MouseState* mouse = ToolkitMouse();
    if (!mouse)
        return;
    const double mx = mouse->position[0];
    const double my = mouse->position[1];
    const bool hit = HitTest(mx, my);
    if (hit)
        hover = true;
    GLDesktop* desktop = CurrentDesktop();
    const auto consume = [desktop] {
        if (desktop)
            desktop->mouseConsumed = true;
    };
    // Wheel steps arrive as buttons 3 and 4 and count only when they go down, so a button that
    // stays set over several passes scrolls once. A focused area scrolls even when the pointer is
    // elsewhere.
    const bool wheelUp = mouse->buttons[3] && !mouse->previousButtons[3];
    const bool wheelDown = mouse->buttons[4] && !mouse->previousButtons[4];
    if ((wheelUp || wheelDown) && (hit || focused)) {
        first_row += wheelUp ? -wheel_rows : wheel_rows;
        first_row = std::clamp(first_row, 0, MaxFirstRow(px));
        UpdateScrollBar(px);
        consume();
    }
    const bool down = mouse->buttons[0] != 0;
    // Needs no hit test, so a selection begun inside continues when the pointer leaves the area.
    if (dragging && down) {
        MoveCaret(OffsetFromPoint(px, mx, my), true);
        EnsureCaretVisible(px);
        UpdateScrollBar(px);
        consume();
    }
    // Also ends the drag when no EventMouseRelease reached this widget.
    if (!down)
        dragging = false;
    if (down && hit)
        consume();
}
