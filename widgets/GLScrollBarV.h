// GLScrollBarV: a vertical scroll bar, a track with a thumb whose length shows
// the visible share of some content and whose place shows the view's position
// (0 bottom, 1 top). The owner writes the fields while the user leaves the bar
// alone and reads the position back while the user drags or clicks. Relies on
// the widget base and the widgets' drawing helpers.
#pragma once

#include "widgets/GLChildWindow.h"

class GLColor;
class GLWindow;

class GLScrollBarV : public GLChildWindow {
public:
    GLScrollBarV() = default;
    ~GLScrollBarV() override = default;

    bool Init() override;
    void Deinit() override;
    void Draw(double x1, double y1, double x2, double y2, double offsetX, double offsetY) override;
    void DrawInWindow(double offsetX, double offsetY) override;
    void MouseProcessing() override;

    // position 0 when negative or not finite, 1 above 1; stepRatio within
    // 0..1; thumbSize within 0.02..1.
    void Clamp();
    // The thumb from the stored rectangle: 3 px inside left and right, the
    // track 3 px inside top and bottom, at least 9 px long.
    void ThumbRect(double& outX1, double& outY1, double& outX2, double& outY2) const;
    // The track's bottom and top (NDC) of the stored rectangle.
    void TrackRange(double& bottom, double& top) const;

    GLColor* trackColor { nullptr };
    GLColor* thumbColor { nullptr };
    GLColor* thumbHoverColor { nullptr };
    GLColor* borderColor { nullptr };
    GLColor* borderFocusColor { nullptr };
    double position { 0.0 };
    double stepRatio { 0.1 };
    double thumbSize { 0.2 };
    double borderWidthPx { 5.0 };
    bool dragging { false };
    bool thumbHover { false };
    // The left button is held and was pressed on the bar, or a drag runs.
    bool interacting { false };
    // Mouse y minus the thumb's bottom when the drag began.
    double dragGrabOffset { 0.0 };
};

// Builds a bar under the id (replacing a same-id child), sets the parent,
// runs Init and returns it; the window owns it.
GLScrollBarV* AddChildScrollBar(GLWindow* window, int64_t id);
