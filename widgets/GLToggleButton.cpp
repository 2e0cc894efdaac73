// The toggle button: state changes from mouse, keys and saved state, and the
// state box, cross and one-line caption drawn over the button.
#include "widgets/GLToggleButton.h"

#include "core/GLColor.h"
#include "core/TTF.h"
#include "core/UiZoom.h"
#include "widgets/GLRenderState.h"
#include "widgets/GLWindow.h"
#include "widgets/WidgetDraw.h"

#include <algorithm>
#include <cmath>
#include <memory>

// The base Init runs first, then this class allocates the seven colours it owns, which Deinit
// frees. ApplyCaption comes last so that the state's text replaces whatever caption the base setup
// left, as long as captionFollowsState is on.
bool GLToggleButton::Init()
{
    GLButton::Init();
    onColor = new GLColor(0.1f, 0.55f, 0.25f, 1.0f);
    offColor = new GLColor(0.45f, 0.2f, 0.2f, 1.0f);
    onHoverColor = new GLColor(0.16f, 0.68f, 0.32f, 1.0f);
    offHoverColor = new GLColor(0.58f, 0.28f, 0.28f, 1.0f);
    onBoxColor = new GLColor(0.2f, 0.95f, 0.35f, 1.0f);
    offBoxColor = new GLColor(0.85f, 0.3f, 0.3f, 1.0f);
    markColor = new GLColor(0.0f, 0.0f, 0.0f, 1.0f);
    ApplyCaption();
    return true;
}

void GLToggleButton::Deinit()
{
    GLButton::Deinit();
    // The list holds the addresses of the members, so the loop can null the members themselves and
    // not just copies. Deleting a null pointer does nothing, which lets this loop run again after
    // an earlier Deinit.
    for (GLColor** color : { &onColor, &offColor, &onHoverColor, &offHoverColor, &onBoxColor, &offBoxColor,
             &markColor }) {
        delete *color;
        *color = nullptr;
    }
}

void GLToggleButton::SetChecked(bool value, bool notify)
{
    if (value == checked) {
        ApplyCaption();
        return;
    }
    // State and caption are both updated before any listener runs, so a callback that reads them
    // sees the new value.
    checked = value;
    ApplyCaption();
    if (!notify)
        return;
    // A snapshot, so a listener may add listeners or change the state again
    // (the nested change notifies on its own) without disturbing this round.
    const std::vector<std::function<void(bool)>> snapshot = onToggled;
    // Calling an empty std::function throws, hence the check. Listeners get the value of this
    // round, which may differ from checked once a nested change has happened.
    for (const auto& callback : snapshot)
        if (callback)
            callback(value);
}

// With captionFollowsState off, caption is left alone and keeps the text it was given directly.
void GLToggleButton::ApplyCaption()
{
    if (captionFollowsState)
        caption = checked ? onCaption : offCaption;
}

// A momentary button turns on at the press. An ordinary toggle waits for the release, so moving
// off the button before letting go cancels the change.
void GLToggleButton::EventMouseClick(int button, double x, double y)
{
    if (button != 0)
        return;
    GLButton::EventMouseClick(button, x, y);
    if (momentary)
        SetChecked(true, true);
}

void GLToggleButton::EventMouseRelease(int button, double x, double y)
{
    if (button != 0)
        return;
    // Read before the base handler runs, so the decision below does not depend on what that
    // handler does to pressed.
    const bool wasPressed = pressed;
    GLButton::EventMouseRelease(button, x, y);
    if (momentary) {
        // Hover is not checked here: a momentary button must go off even when the mouse is let go
        // elsewhere, or it would stay on.
        if (wasPressed)
            SetChecked(false, true);
    } else if (wasPressed && hover) {
        SetChecked(!checked, true);
    }
}

// A key press acts as a whole click: onClick, then the state change, then onRelease. A momentary
// button fires both callback lists but keeps its state. Keys held with ctrl or alt return false
// and stay available to others, while shift makes no difference.
bool GLToggleButton::OnKey(int key, bool, bool ctrl, bool alt)
{
    if (!active || !visible || !focused || ctrl || alt)
        return false;
    if (key != kKeySpace && key != kKeyReturn && key != kKeyKeypadEnter)
        return false;
    FireCallbacks(onClick);
    if (!momentary)
        SetChecked(!checked, true);
    FireCallbacks(onRelease);
    return true;
}

void GLToggleButton::SaveExtraState(json& out) const
{
    out["checked"] = checked;
}

// Restores without notifying, so loading a record does not set off onToggled. A missing or
// non-boolean value keeps the current state. The contains test must come before the lookup,
// because indexing a const json object with an absent key is not allowed.
void GLToggleButton::ApplyExtraState(const json& state)
{
    if (state.is_object() && state.contains("checked") && state["checked"].is_boolean())
        SetChecked(state["checked"].get<bool>(), false);
    else
        ApplyCaption();
}

void GLToggleButton::StateBoxRect(double left, double top, double right, double bottom, double& bx1, double& by1,
    double& bx2, double& by2) const
{
    const ScreenPixels screen = CurrentScreenPixels();
    bx1 = left + screen.X(2);
    by1 = top - screen.Y(2);
    by2 = bottom + screen.Y(2);
    // The right edge is measured from left, not from bx1. A button 200 pixels wide gives 0.16 *
    // 200 = 32, so the box runs from 2 to 32. The lower bound of 5 serves narrow buttons, and the
    // cap keeps the box inside the right edge.
    bx2 = std::min(right - screen.X(2), left + std::max(screen.X(5), boxWidthFraction * (right - left)));
}

void GLToggleButton::Draw(double rx1, double ry1, double rx2, double ry2, double ox, double oy)
{
    const GLColor* base = checked ? (hover ? onHoverColor : onColor) : (hover ? offHoverColor : offColor);
    // The colour values are copied into the base's own objects, not the pointers, so each class
    // still deletes only what it allocated. The pressed fill is 0.12 lighter per channel: green
    // 0.55 becomes 0.67.
    if (base && fillColor && fillPressedColor) {
        *fillColor = *base;
        fillPressedColor->Set(std::clamp(base->r + 0.12f, 0.0f, 1.0f), std::clamp(base->g + 0.12f, 0.0f, 1.0f),
            std::clamp(base->b + 0.12f, 0.0f, 1.0f), base->a);
    }
    // The caption is swapped out so that the base draws the button without it; it is drawn further
    // down, beside the box. It must be swapped back before any return, or the text would be lost.
    std::string kept;
    kept.swap(caption);
    GLButton::Draw(rx1, ry1, rx2, ry2, ox, oy);
    caption.swap(kept);
    if (!visible)
        return;

    // Boxes and lines are plain colour, so texturing goes off for them. Both exits after this
    // point put the switch back as it was found.
    const bool texturing = IsGLSwitchOn(GLSwitch::Texture2D);
    if (texturing) {
        BindNoTexture();
        SetGLSwitch(GLSwitch::Texture2D, false);
    }
    const ScreenPixels screen = CurrentScreenPixels();
    const double L = std::min(rx1, rx2) + ox;
    const double R = std::max(rx1, rx2) + ox;
    const double T = std::max(ry1, ry2) + oy;
    const double B = std::min(ry1, ry2) + oy;
    double bx1 = L, by1 = T, bx2 = L, by2 = B;
    if (showBox) {
        StateBoxRect(L, T, R, B, bx1, by1, bx2, by2);
        FillColorRect(checked ? onBoxColor : offBoxColor, bx1, by1, bx2, by2);
        const GLColor outline(1.0f, 1.0f, 1.0f, 0.9f);
        DrawColorLine(&outline, bx1, by1, bx2, by1, 2.0);
        DrawColorLine(&outline, bx2, by1, bx2, by2, 2.0);
        DrawColorLine(&outline, bx2, by2, bx1, by2, 2.0);
        DrawColorLine(&outline, bx1, by2, bx1, by1, 2.0);
        if (checked && showMark) {
            const double dx = 0.18 * (bx2 - bx1);
            const double dy = 0.18 * (by1 - by2);
            DrawColorLine(markColor, bx1 + dx, by1 - dy, bx2 - dx, by2 + dy, 3.0);
            DrawColorLine(markColor, bx2 - dx, by1 - dy, bx1 + dx, by2 + dy, 3.0);
        }
    }

    TTF* ttf = WidgetText();
    if (!caption.empty() && ttf) {
        const double p = screen.X(3);
        const double tR = R - p;
        // Text starts after the box when there is one. Clamping to tR makes the test below fail
        // when no room is left, and the caption is then skipped.
        const double tL = showBox ? std::min(bx2 + p, tR) : L + p;
        if (tR > tL) {
            SetGLSwitch(GLSwitch::Texture2D, true);
            ClipToRect(tL, T, tR, B);
            const double widthPx = std::fabs(tR - tL) * screen.width / 2;
            const double heightPx = std::fabs(T - B) * screen.height / 2;
            // Starts at 54% of the height and shrinks until the caption, counted as one cell per
            // byte, fits the width and a cell fits 82% of the height. With 100 pixels and "OFF", a
            // cell may be up to 33.3 wide. The search stops at 8 even if the text is still too
            // wide; the clip rectangle then cuts it.
            int size = ScaleUiPixels(std::floor(0.54 * heightPx), 8, 160);
            while (size > 8) {
                if (widthPx >= double(caption.size()) * ttf->GetCellWidth(size)
                    && 0.82 * heightPx >= ttf->GetCellHeight(size))
                    break;
                --size;
            }
            const float cy = float((T + B) / 2);
            if (showBox)
                ttf->DrawText(caption, size, captionColor, float(tL), cy);
            else
                ttf->DrawTextColored(caption, size, captionColor, float((tL + tR) / 2), cy);
            EndClip();
            if (!texturing)
                SetGLSwitch(GLSwitch::Texture2D, false);
            return;
        }
    }
    if (texturing)
        SetGLSwitch(GLSwitch::Texture2D, true);
}

GLToggleButton* AddChildToggleButton(GLWindow* window, int64_t id)
{
    if (!window)
        return nullptr;
    auto toggle = std::make_unique<GLToggleButton>();
    toggle->id = id;
    // The cast is valid because AddChild returns the very object passed in. The pointer lasts
    // until the window replaces that child or clears its children.
    return static_cast<GLToggleButton*>(window->AddChild(id, std::move(toggle)));
}
