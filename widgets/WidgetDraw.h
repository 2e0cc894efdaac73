// Small drawing helpers the widgets share: the screen's pixel size in NDC,
// stencil clipping, filled rectangles, outlines and the text renderer, all
// over the core's renderer. Each does nothing while there is no renderer.
#pragma once

#include <vector>

class GLChildWindow;
class GLColor;
class TTF;

// The screen size in pixels, each at least 1.
struct ScreenPixels {
    int width { 1 };
    int height { 1 };
    // NDC length of n pixels.
    double X(double n) const { return 2.0 * n / width; }
    double Y(double n) const { return 2.0 * n / height; }
};
ScreenPixels CurrentScreenPixels();

// The core's text renderer, or null without a renderer or glyph atlas.
TTF* WidgetText();
// The renderer's base font size (32 without a renderer).
int RendererFontSize();

// Switches the stencil test on and clips to the rectangle.
void ClipToRect(double x1, double y1, double x2, double y2);
void EndClip();
// A line loop through the four corners, top-left first, clockwise.
void DrawRectLoop(const GLColor* color, double x1, double y1, double x2, double y2, double width);
// (x, y) pairs, three points a triangle.
void FillNdcTriangles(const GLColor* color, const std::vector<double>& points);

// Rounds halves away from zero.
int RoundHalfAway(double value);

// A rectangle put in the upright orientation (left < right, top > bottom),
// remembering which axes were flipped.
struct UprightRect {
    double left { 0 };
    double top { 0 };
    double right { 0 };
    double bottom { 0 };
    bool mirroredX { false };
    bool mirroredY { false };
};
UprightRect MakeUpright(double x1, double y1, double x2, double y2);

// The rectangle a widget derives from its parent window's frame and its
// fractions when it is drawn outside the window's child pass; false without a
// parent or when the rectangle is empty.
bool FractionRectInWindow(const GLChildWindow& widget, double& left, double& top, double& right, double& bottom);
