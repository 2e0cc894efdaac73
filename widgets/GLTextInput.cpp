// The single-line text field: editing, clipboard, mouse caret placement,
// drawing and saved state. Relies on the widget base, the toolkit's clock,
// clipboard and screen size, and the core's renderer.
#include "widgets/GLTextInput.h"

#include "core/Core.h"
#include "core/GLColor.h"
#include "core/MouseState.h"
#include "core/Rend.h"
#include "core/RendCoreAccess.h"
#include "core/TTF.h"
#include "core/Theme.h"
#include "widgets/GLDesktop.h"
#include "widgets/GLRenderState.h"
#include "widgets/TextCells.h"
#include "widgets/WidgetState.h"
#include "widgets/ToolkitClock.h"
#include "widgets/ToolkitEnv.h"
#include "widgets/ToolkitInput.h"

#include <algorithm>
#include <cmath>

GLTextInput::~GLTextInput() = default;

// Returns the field owned by the caller with its id set. Init is not run here, and it is Init that
// creates the colours.
std::unique_ptr<GLTextInput> CreateGLTextInput(int64_t id)
{
    auto input = std::make_unique<GLTextInput>();
    input->id = id;
    return input;
}

// Cuts the text to max_length, taken as at least 1, and leaves the caret at its offset if that
// still exists. Control bytes are not filtered here as they are in Paste.
void GLTextInput::SetText(const std::string& newText, bool notify)
{
    text = newText.substr(0, static_cast<size_t>(std::max(max_length, 1)));
    cursor_pos = std::clamp(cursor_pos, 0, Length());
    sel_anchor = cursor_pos;
    sel_end = cursor_pos;
    if (notify)
        FireTextCallbacks(on_change, text);
}

bool GLTextInput::HasSelection() const
{
    return SelectionExists(sel_anchor, sel_end);
}

void GLTextInput::SelectionRange(int32_t& lo, int32_t& hi) const
{
    SelectionBounds(sel_anchor, sel_end, Length(), lo, hi);
}

void GLTextInput::MoveCaret(int32_t index, bool extend)
{
    MoveCaretWithin(index, extend, Length(), cursor_pos, sel_anchor, sel_end);
}

// Callers pass notify as false when they go on to insert, so that listeners hear of one change
// with the final text.
void GLTextInput::DeleteSelection(bool notify)
{
    if (!HasSelection())
        return;
    int32_t lo = 0;
    int32_t hi = 0;
    SelectionRange(lo, hi);
    if (lo >= hi)
        return;
    text.erase(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
    cursor_pos = lo;
    sel_anchor = lo;
    sel_end = lo;
    if (notify)
        FireTextCallbacks(on_change, text);
}

// Runs at every Draw, in Init and after restoring state. The order matters: the limit is settled
// first, then the text is cut to it, then the caret is held to the text, and the selection is
// checked last against both.
void GLTextInput::ClampSettings()
{
    if (max_length <= 0)
        max_length = 1;
    if (Length() > max_length)
        text.resize(static_cast<size_t>(max_length));
    cursor_pos = std::clamp(cursor_pos, 0, Length());
    // Keeps the interval between 120 and 2000 ms, so a zero cannot make the caret toggle on each
    // frame.
    caret_blink_ms = std::clamp<uint64_t>(caret_blink_ms, 120, 2000);
    ClampSelection(cursor_pos, Length(), sel_anchor, sel_end);
}

int32_t GLTextInput::EffectiveFontPx() const
{
    int32_t px = font_px;
    if (px <= 0) {
        int width = 1;
        int height = 1;
        ToolkitScreenSize(width, height);
        // Without a set size the font follows the field's height: the coordinates span 2 units
        // over the screen, hence the 0.5. A height of 0.12 on 1000 pixels is 60 pixels, and 0.62
        // of that gives 37.
        px = static_cast<int32_t>(std::floor(std::fabs(y1 - y2) * height * 0.5 * 0.62));
    }
    // The range applies to an explicit font_px too.
    return std::clamp(px, 8, 220);
}

double GLTextInput::CellWidth() const
{
    return CharCellWidthNdc(this, EffectiveFontPx());
}

// Uses the same padding formula as Draw; if the two differed, clicks would land beside the
// characters shown.
double GLTextInput::TextOriginX(double left) const
{
    int width = 1;
    int height = 1;
    ToolkitScreenSize(width, height);
    return left + padding_x_px / width;
}

// Turns a screen x into the nearest gap between characters, since the caret stands between cells.
// With a cell of 0.02, a point 0.047 right of the origin gives 2 and one at 0.053 gives 3.
int32_t GLTextInput::CaretIndexFromX(double x) const
{
    if (!(x2 > x1) || !(y1 > y2))
        return 0;
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    GetScreenRect(left, top, right, bottom);
    // The lower bound keeps the division defined when no cell width is available.
    const double cell = std::max(CellWidth(), 1e-9);
    // The prefix is drawn in front of the text but is not part of it, so index 0 lies behind it; a
    // click on the prefix comes out negative and is clamped to 0.
    const double origin = TextOriginX(left) + static_cast<double>(prefix.size()) * cell;
    const long long index = std::llround((x - origin) / cell);
    return static_cast<int32_t>(std::clamp<long long>(index, 0, Length()));
}

// Shows the caret for a full interval after input, so it does not vanish while the user is typing
// or clicking.
void GLTextInput::RestartBlink()
{
    caret_visible = true;
    caret_blink_tick = toolkitclock::TicksMs();
}

// The colours are allocated here and handed to ReleaseColor in Deinit, so the two calls belong in
// pairs.
bool GLTextInput::Init()
{
    GLChildWindow::Init();
    background_color = new GLColor(0.10f, 0.12f, 0.18f, 1.0f);
    border_color = new GLColor(0.70f, 0.76f, 0.88f, 1.0f);
    // A copy of the theme's colour, so that the field releases its own object and not the theme's.
    focus_border_color = new GLColor(*ThemeAccentColor());
    text_color = new GLColor(0.98f, 0.98f, 1.0f, 1.0f);
    placeholder_color = new GLColor(0.65f, 0.68f, 0.75f, 1.0f);
    caret_color = new GLColor(1.0f, 0.98f, 0.35f, 1.0f);
    selection_color = new GLColor(0.25f, 0.45f, 0.90f, 0.65f);
    ClampSettings();
    return true;
}

void GLTextInput::Deinit()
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

// Stores the rectangle without the offsets, as hit tests and the automatic font size work from it.
// Settings are clamped before anything uses the caret or the selection as an index.
void GLTextInput::Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY)
{
    x1 = rx1;
    y1 = ry1;
    x2 = rx2;
    y2 = ry2;
    ClampSettings();
    if (!visible || !(x2 > x1) || !(y1 > y2))
        return;
    Rend* rend = CoreRenderer();
    if (!rend)
        return;
    int width = 1;
    int height = 1;
    ToolkitScreenSize(width, height);
    const float X1 = static_cast<float>(x1 + offsetX);
    const float Y1 = static_cast<float>(y1 + offsetY);
    const float X2 = static_cast<float>(x2 + offsetX);
    const float Y2 = static_cast<float>(y2 + offsetY);
    const bool depth = IsGLSwitchOn(GLSwitch::DepthTest);
    if (depth)
        SetGLSwitch(GLSwitch::DepthTest, false);

    if (background_color)
        rend->FillRect(background_color, X1, Y1, X2, Y2);
    const GLColor* frame = focused ? focus_border_color : border_color;
    if (draw_border && frame)
        rend->DrawLineLoop({ X1, Y1, X2, Y1, X2, Y2, X1, Y2 }, frame, static_cast<float>(border_width_px));

    if (LoadedFont()) {
        SetGLSwitch(GLSwitch::StencilTest, true);
        rend->SetStencilClipRect(X1, Y1, X2, Y2);
        const int32_t px = EffectiveFontPx();
        const double cell = CharCellWidthNdc(this, px);
        const double pad = padding_x_px / width;
        const double textX = X1 + pad;
        const double inset = 3.0 / height;
        const double prefixCells = static_cast<double>(prefix.size());
        // Indexes are shifted by the prefix: with a prefix of 2 bytes, index 3 lies 5 cells from
        // the left padding. The field does not scroll sideways, so a position beyond the right
        // padding is held there.
        const auto cellX = [&](double index) {
            return std::min(X2 - pad, std::max(textX, textX + (index + prefixCells) * cell));
        };
        // One mask character stands for each byte, so caret and selection columns are the same as
        // for the plain text.
        const std::string display = masked ? std::string(text.size(), mask_char) : text;
        int32_t lo = 0;
        int32_t hi = 0;
        if (HasSelection()) {
            SelectionRange(lo, hi);
            const double left = cellX(lo);
            const double right = cellX(hi);
            if (lo < hi && right > left && selection_color)
                rend->FillRect(selection_color, static_cast<float>(left), static_cast<float>(Y1 - inset),
                    static_cast<float>(right), static_cast<float>(Y2 + inset));
        }
        const float midY = (Y1 + Y2) / 2.0f;
        // The placeholder replaces the prefix and suffix as well.
        if (display.empty())
            rend->DrawText(placeholder.c_str(), px, placeholder_color, static_cast<float>(textX), midY);
        else
            rend->DrawText((prefix + display + suffix).c_str(), px, text_color, static_cast<float>(textX), midY);
        if (focused) {
            const uint64_t now = toolkitclock::TicksMs();
            if (caret_blinks && now - caret_blink_tick >= caret_blink_ms) {
                caret_visible = !caret_visible;
                caret_blink_tick = now;
            }
            // With blinking turned off the caret is drawn whatever state caret_visible was left
            // in.
            if ((caret_visible || !caret_blinks) && caret_color) {
                const float cx = static_cast<float>(cellX(cursor_pos));
                rend->DrawLine(caret_color, cx, static_cast<float>(Y1 - inset), cx, static_cast<float>(Y2 + inset), 2.0f);
            }
        }
        SetGLSwitch(GLSwitch::StencilTest, false);
    }
    if (depth)
        SetGLSwitch(GLSwitch::DepthTest, true);
}

// The field is drawn only if it can be placed in its parent, and Draw then stores that placement
// as the current rectangle.
void GLTextInput::DrawInWindow(double offsetX, double offsetY)
{
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    if (PlaceInParentWindow(*this, left, top, right, bottom))
        Draw(left, top, right, bottom, offsetX, offsetY);
}

void GLTextInput::EventMouseOut()
{
    hover = false;
}

// Places the caret for the left button, extending the selection while shift is held. Setting
// dragging lets MouseProcessing carry the selection on while the button stays down.
void GLTextInput::EventMouseClick(int button, double x, double y)
{
    if (button != 0)
        return;
    GLChildWindow::EventMouseClick(button, x, y);
    MoveCaret(CaretIndexFromX(x), ToolkitShiftHeld());
    dragging = true;
    RestartBlink();
}

// Takes the selection, or the whole text when nothing is selected; a cut then removes the same
// part.
void GLTextInput::Copy(bool cut)
{
    // A masked field holds a secret: it never reaches the clipboard or its listeners.
    if (masked)
        return;
    std::string copied = text;
    if (HasSelection()) {
        int32_t lo = 0;
        int32_t hi = 0;
        SelectionRange(lo, hi);
        copied = text.substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
    }
    ToolkitWriteClipboard(copied);
    FireTextCallbacks(on_clipboard, copied);
    if (!cut)
        return;
    // In a read-only field a cut still copies but removes nothing.
    if (!read_only) {
        if (HasSelection()) {
            DeleteSelection(true);
        } else if (!text.empty()) {
            text.clear();
            cursor_pos = 0;
            sel_anchor = 0;
            sel_end = 0;
            FireTextCallbacks(on_change, text);
        }
    }
    RestartBlink();
}

// Clipboard listeners receive the text as it was read, before filtering, and an empty string if
// reading failed; they are told even if the field is read-only.
void GLTextInput::Paste()
{
    std::string pasted;
    if (!ToolkitReadClipboard(pasted)) {
        FireTextCallbacks(on_clipboard, std::string());
        return;
    }
    FireTextCallbacks(on_clipboard, pasted);
    if (!read_only) {
        std::string filtered;
        for (const char c : pasted) {
            // Compared as unsigned, because where char is signed the bytes from 128 up would be
            // negative and be dropped, breaking UTF-8 text.
            const auto byte = static_cast<unsigned char>(c);
            // Drops control bytes such as newlines and tabs, which have no place in a single line:
            // "a\nb" is pasted as "ab".
            if (byte >= 32 && byte != 127)
                filtered += c;
        }
        // A paste with nothing left after filtering leaves the selection in place.
        if (!filtered.empty()) {
            DeleteSelection(false);
            // Measured after the selection is gone, so pasting over selected text can reuse its
            // space.
            const int32_t room = max_length - Length();
            if (room > 0) {
                if (static_cast<int32_t>(filtered.size()) > room)
                    filtered.resize(static_cast<size_t>(room));
                text.insert(static_cast<size_t>(cursor_pos), filtered);
                cursor_pos += static_cast<int32_t>(filtered.size());
                sel_anchor = cursor_pos;
                sel_end = cursor_pos;
                FireTextCallbacks(on_change, text);
            }
        }
    }
    RestartBlink();
}

// Returns true when the key was used up and false to let others handle it. Editing keys in a
// read-only field still count as used, so they do not trigger something elsewhere.
bool GLTextInput::OnKey(int key, bool shift, bool ctrl, bool alt)
{
    using namespace toolkitkeys;
    if (!active || !visible || !focused || alt)
        return false;
    // Ctrl combinations not listed fall through, so Ctrl with Home or an arrow acts like the plain
    // key.
    if (ctrl) {
        switch (key) {
        case 'a':
            sel_anchor = 0;
            cursor_pos = Length();
            sel_end = cursor_pos;
            return true;
        case 'c':
            Copy(false);
            return true;
        case 'x':
            Copy(true);
            return true;
        case 'v':
            Paste();
            return true;
        default:
            break;
        }
    }
    switch (key) {
    case kHome:
        MoveCaret(0, shift);
        return true;
    case kEnd:
        MoveCaret(Length(), shift);
        return true;
    case kRight:
        MoveCaret(cursor_pos + 1, shift);
        return true;
    case kLeft:
        MoveCaret(cursor_pos - 1, shift);
        return true;
    case kReturn:
    case kKeypadEnter:
        FireTextCallbacks(on_submit, text);
        return true;
    case kEscape:
        focused = false;
        return true;
    case kBackspace:
        if (read_only)
            return true;
        if (HasSelection()) {
            DeleteSelection(true);
        } else if (cursor_pos > 0 && !text.empty()) {
            text.erase(static_cast<size_t>(cursor_pos - 1), 1);
            --cursor_pos;
            sel_anchor = cursor_pos;
            sel_end = cursor_pos;
            FireTextCallbacks(on_change, text);
        }
        return true;
    case kDelete:
        if (read_only)
            return true;
        if (HasSelection()) {
            DeleteSelection(true);
        } else if (cursor_pos < Length()) {
            text.erase(static_cast<size_t>(cursor_pos), 1);
            FireTextCallbacks(on_change, text);
        }
        return true;
    default:
        break;
    }
    // An unknown Ctrl combination is left to shortcuts.
    if (ctrl)
        return false;
    // Printable keys are taken so that shortcuts on plain letters do not fire
    // while the field has the focus; their characters arrive through OnChar.
    return key >= 32 && key <= 126;
}

// Receives the characters of keys that OnKey took. In a focused field they are reported as used
// even if nothing is inserted, as with read-only or control characters.
bool GLTextInput::OnChar(char c)
{
    if (!active || !visible || !focused)
        return false;
    if (read_only)
        return true;
    if (static_cast<unsigned char>(c) < 32)
        return true;
    // The selection goes first, so typing into a full field works when part of it is selected.
    DeleteSelection(false);
    if (Length() < max_length) {
        text.insert(text.begin() + cursor_pos, c);
        ++cursor_pos;
        sel_anchor = cursor_pos;
        sel_end = cursor_pos;
        FireTextCallbacks(on_change, text);
    }
    RestartBlink();
    return true;
}

uint32_t GLTextInput::StateFlags() const
{
    return 16;
}

int GLTextInput::StateVersion() const
{
    return 2;
}

// Version 1 is accepted because MigrateState can raise it to the current one.
bool GLTextInput::SupportsStateVersion(int savedVersion) const
{
    return savedVersion == 1 || savedVersion == StateVersion();
}

// Brings a version 1 record to version 2; other versions are passed to the base class.
bool GLTextInput::MigrateState(json& state, int fromVersion) const
{
    if (fromVersion != 1)
        return GLChildWindow::MigrateState(state, fromVersion);
    if (!state.is_object())
        return false;
    const auto cursor = state.find("cursor_pos");
    const auto saved = state.find("text");
    // A record with text but no integer caret gets the caret at the end of that text: "hello"
    // gives 5.
    if ((cursor == state.end() || !IsJsonInteger(*cursor)) && saved != state.end() && saved->is_string())
        state["cursor_pos"] = saved->get_ref<const std::string&>().size();
    state["state_version"] = 2;
    return true;
}

// A masked field writes neither its text nor its caret, so the record does not reveal the content
// or hint at its length.
void GLTextInput::SaveExtraState(json& out) const
{
    if (masked)
        return;
    // The record must stay writable whatever bytes the field holds.
    out["text"] = ToValidUtf8(text);
    out["cursor_pos"] = cursor_pos;
}

// Missing entries or entries of the wrong type leave the present value untouched, and no change
// callback is fired.
void GLTextInput::ApplyExtraState(const json& state)
{
    if (!state.is_object())
        return;
    const auto saved = state.find("text");
    if (saved != state.end() && saved->is_string())
        text = saved->get<std::string>();
    const auto cursor = state.find("cursor_pos");
    if (cursor != state.end() && IsJsonInteger(*cursor))
        cursor_pos = JsonToInt32(*cursor);
    // The saved caret may lie outside the text, so it is clamped before the selection is collapsed
    // onto it.
    ClampSettings();
    sel_anchor = cursor_pos;
    sel_end = cursor_pos;
}

// Polls the mouse state: a press inside the field places the caret, and holding the button then
// moves the end of the selection.
void GLTextInput::MouseProcessing()
{
    if (!active || !visible || !(x2 > x1) || !(y1 > y2))
        return;
    const MouseState* mouse = ToolkitMouse();
    if (!mouse)
        return;
    const double mx = mouse->position[0];
    const double my = mouse->position[1];
    const bool hit = HitTest(mx, my);
    const bool down = mouse->buttons[0] != 0;
    // True just in the poll where the button goes down, so holding it does not restart the
    // selection.
    const bool pressed = down && mouse->previousButtons[0] == 0;
    GLDesktop* desktop = CurrentDesktop();
    const auto consume = [desktop] {
        if (desktop)
            desktop->mouseConsumed = true;
    };
    if (pressed && hit) {
        MoveCaret(CaretIndexFromX(mx), ToolkitShiftHeld());
        dragging = true;
        RestartBlink();
        consume();
    }
    // The pointer need not be over the field here, so a drag continues outside it, with the index
    // clamped to the ends of the text.
    if (dragging && down) {
        const int32_t index = CaretIndexFromX(mx);
        if (index != cursor_pos) {
            // With no anchor yet, the caret's old position becomes the fixed end, so it must be
            // saved before the caret moves.
            if (sel_anchor < 0)
                sel_anchor = cursor_pos;
            cursor_pos = index;
            sel_end = index;
        }
        consume();
    }
    if (!down)
        dragging = false;
    // A button held over the field is claimed even when the press began elsewhere, so what lies
    // behind does not react to it.
    if (down && hit)
        consume();
}
