// Drawing and text helpers in window pixels measured from the bottom-left
// corner (x right, y up), over the core object's renderer and text renderer.
// Main thread only.
#pragma once

#include "core/GLColor.h"

#include <cstdint>
#include <string>
#include <vector>

// x0 left, y0 bottom, x1 right, y1 top, in pixels.
struct PixelRect {
    double x0 { 0.0 };
    double y0 { 0.0 };
    double x1 { 0.0 };
    double y1 { 0.0 };
};

// The platform layer's window size, each at least 1 (1 × 1 without a core or window).
void WindowPixelSize(int32_t& width, int32_t& height);

float PixelToNdcX(double px);
float PixelToNdcY(double py);
// (x, y) pixel pairs to (x, y) NDC pairs.
std::vector<float> PixelPointsToNdc(const std::vector<double>& points);

void FillPixelRect(const PixelRect& rect, float r, float g, float b, float a);
// Against an explicit viewport size instead of the window's.
void FillRectInViewport(const GLColor* color, double viewportWidth, double viewportHeight, double x0,
    double y0, double x1, double y1);
// Fills the rectangle when bit number `bit` of `mask` is set.
void FillPixelRectIfMaskBit(uint8_t mask, const GLColor* color, int bit, const PixelRect& rect);
void FillCirclePixels(double cx, double cy, double radius, float r, float g, float b, float a);
// Triangles FillCirclePixels uses for a radius (0 when nothing is drawn, as
// for a radius that is not finite); never more than kMaxCircleSegments.
inline constexpr int kMaxCircleSegments = 1024;
int CircleSegmentCount(double radius);

// Width of the text in pixels (bytes × cell width).
double MeasureTextPixels(const std::string& text, int size);
// Largest size from max(maxSize, minSize) down whose text fits the padded rect.
int FitTextSize(const std::string& text, const PixelRect& rect, int maxSize, int minSize, double paddingX,
    double paddingY);
void DrawTextCenteredInRect(const std::string& text, const PixelRect& rect, int size, const GLColor* color,
    double dx, double dy);
