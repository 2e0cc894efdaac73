// GLToggleButton: a GLButton with an on/off state that flips on a click or a
// key (or, momentary, holds on while pressed), draws a state box with a cross,
// follows the state with its fill and caption, tells listeners of each change
// and saves the state. Relies on GLButton.
#pragma once

#include "widgets/GLButton.h"

#include <functional>
#include <string>
#include <vector>

class GLToggleButton : public GLButton {
public:
    GLToggleButton() = default;
    ~GLToggleButton() override = default;

    // GLButton::Init, the colours, then the caption of the state ("OFF").
    bool Init() override;
    void Deinit() override;
    void Draw(double x1, double y1, double x2, double y2, double offsetX, double offsetY) override;
    // Only the left button; others are ignored completely.
    void EventMouseClick(int button, double x, double y) override;
    void EventMouseRelease(int button, double x, double y) override;
    bool OnKey(int key, bool shift, bool ctrl, bool alt) override;
    uint32_t StateFlags() const override { return 16; }
    void SaveExtraState(json& out) const override;
    void ApplyExtraState(const json& state) override;

    // Setting the current value only refreshes the caption; a change with
    // notify calls onToggled once with the new value.
    void SetChecked(bool value, bool notify);
    void ApplyCaption();

    // The state box for a shifted rectangle (left, top, right, bottom).
    void StateBoxRect(double left, double top, double right, double bottom, double& bx1, double& by1, double& bx2,
        double& by2) const;

    bool checked { false };
    bool momentary { false };
    std::string onCaption { "ON" };
    std::string offCaption { "OFF" };
    bool captionFollowsState { true };
    GLColor* onColor { nullptr };
    GLColor* offColor { nullptr };
    GLColor* onHoverColor { nullptr };
    GLColor* offHoverColor { nullptr };
    GLColor* onBoxColor { nullptr };
    GLColor* offBoxColor { nullptr };
    GLColor* markColor { nullptr };
    bool showBox { true };
    bool showMark { true };
    double boxWidthFraction { 0.16 };
    std::vector<std::function<void(bool)>> onToggled;
};

// Builds a toggle under the id (replacing a same-id child), sets the parent,
// runs Init and returns it; the window owns it.
GLToggleButton* AddChildToggleButton(GLWindow* window, int64_t id);
