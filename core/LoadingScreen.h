// The start-up loading screen: progress easing, the window-title text, the
// frame's geometry, and a painter that draws it through a canvas (the real one
// issues renderer calls, a test one records them). The core object owns the
// loading state, pumps events and presents the frame.
#pragma once

#include "core/GLColor.h"

#include <cstdint>
#include <string>
#include <vector>

class Rend;

// Limits a step's fraction to 0..1 (NaN gives 0).
double ClampLoadingFraction(double fraction);
// One frame's easing: up by at most 0.006, never past the target; a lower
// target shows at once.
double EaseLoadingProgress(double shown, double target);
// 100 × progress (limited to 0..1), rounded halves away from zero.
int LoadingPercent(double progress);
// The step text, or "Loading" when it is empty.
std::string LoadingStepLabel(const std::string& stepText);
// "Tavrin - <step> <percent>%", at most 255 characters.
std::string LoadingWindowTitle(const std::string& stepText, int percent);
// (ticks / 1000 + uptime) × 1.7 − π/2.
double LoadingRingStartAngle(uint32_t ticks, double uptimeSeconds);

// Everything a frame needs, in NDC unless named in pixels.
struct LoadingScreenLayout {
    int32_t width { 1 };
    int32_t height { 1 };
    int32_t minSide { 1 };
    double progress { 0.0 };
    int percent { 0 };
    float spinnerRadius { 0.0f };
    float barWidth { 0.0f };
    float barHeight { 0.0f };
    float ringStart { 0.0f };
    float ringSweep { 0.0f };
    int titleSize { 18 };
    int stepSize { 14 };
};

LoadingScreenLayout ComputeLoadingScreenLayout(int32_t width, int32_t height, double progressShown,
    double ringStartAngle);

// The drawing seam between the painter and the renderer.
class LoadingScreenCanvas {
public:
    virtual ~LoadingScreenCanvas() = default;
    // (x, y) pairs, three points per triangle, drawn in one batch.
    virtual void FillTriangles(const std::vector<float>& points, const GLColor& color) = 0;
    virtual void FillArcRing(const GLColor& color, int32_t segmentsPerTurn, float innerRadius,
        float outerRadius, float startAngle, float sweep)
        = 0;
    virtual void FillLoadingBar(const GLColor& color, float x0, float x1, float y1) = 0;
    virtual bool CanDrawText() const = 0;
    virtual void DrawText(const std::string& text, int32_t size, const GLColor& color, float x, float y) = 0;
};

// Issues the shapes through a renderer (nothing without one).
class RendLoadingScreenCanvas : public LoadingScreenCanvas {
public:
    explicit RendLoadingScreenCanvas(Rend* rend)
        : m_rend(rend)
    {
    }
    void FillTriangles(const std::vector<float>& points, const GLColor& color) override;
    void FillArcRing(const GLColor& color, int32_t segmentsPerTurn, float innerRadius, float outerRadius,
        float startAngle, float sweep) override;
    void FillLoadingBar(const GLColor& color, float x0, float x1, float y1) override;
    bool CanDrawText() const override;
    void DrawText(const std::string& text, int32_t size, const GLColor& color, float x, float y) override;

private:
    Rend* m_rend { nullptr };
};

// Disc, ring, ring head, bar (track, fill, highlight) and the three texts.
void PaintLoadingScreen(LoadingScreenCanvas& canvas, const LoadingScreenLayout& layout,
    const std::string& stepText);
// Sets the frame's GL state, clears to the background colour and paints
// through the renderer, whose drawable size becomes the layout's. The caller
// presents the frame.
void DrawLoadingScreenFrame(Rend* rend, const LoadingScreenLayout& layout, const std::string& stepText);
