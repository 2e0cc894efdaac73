// GLLabel: a block of text in a widget rectangle, optionally on a filled
// background with an outline, sized from its height or fixed, aligned, wrapped
// on request and clipped to the rectangle. Keeps no saved state. Relies on the
// widget base, the text renderer and the line helpers of TextLines.
#pragma once

#include "widgets/GLChildWindow.h"

#include <string>

class GLColor;
class GLWindow;

class GLLabel : public GLChildWindow {
public:
    GLLabel() = default;
    ~GLLabel() override = default;

    bool Init() override;
    void Deinit() override;
    void Draw(double x1, double y1, double x2, double y2, double offsetX, double offsetY) override;
    void DrawInWindow(double offsetX, double offsetY) override;
    uint32_t StateFlags() const override { return 0; }

    // The standard look of the tool windows' labels; call after Init.
    void ApplyDefaultStyle();

    // The pixel size the text is drawn at for a label heightPx high (UI zoom applied).
    int FontSizeForHeight(double heightPx) const;

    // '\n' separates lines.
    std::string text;
    GLColor* textColor { nullptr };
    GLColor* backgroundColor { nullptr };
    GLColor* borderColor { nullptr };
    bool drawBackground { false };
    bool drawBorder { false };
    double borderWidthPx { 5.0 };
    double paddingPx { 8.0 };
    // 0 or less: derived from the height.
    int32_t fontPx { 0 };
    bool scaleFontWithHeight { true };
    bool wrapText { false };
    // 0 or less: as many as fit.
    int32_t maxLines { 0 };
    // 0 left, 1 centre, 2 right.
    int32_t horizontalAlign { 0 };
    // 0 middle, 1 top, 2 bottom.
    int32_t verticalAlign { 0 };
};

// Builds a label under the id (replacing a same-id child), sets the parent,
// runs Init and returns it; the window owns it.
GLLabel* AddChildLabel(GLWindow* window, int64_t id);
