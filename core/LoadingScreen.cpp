// Loading screen: progress easing, title text, frame geometry and the painter
// that draws the disc, ring, bar and texts through a canvas.
#include "core/LoadingScreen.h"

#include "core/Rend.h"
#include "core/TTF.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Turns start-up progress into one drawn frame. ComputeLoadingScreenLayout limits the progress and
// turns pixel sizes into NDC lengths; DrawLoadingScreenFrame gives the renderer that size, sets
// the GL state, clears, and has PaintLoadingScreen draw through a canvas around the renderer. The
// painter works from the layout and the step text alone, so it runs the same on a recording
// canvas. No progress is kept here: the caller passes the last eased value back in as the shown
// one on the next frame.
constexpr double kEasingStep = 0.006;
// The ring never shrinks below 0.12 of a turn, so it stays visible at 0 %.
constexpr double kMinimumSweep = 0.7539822368615503;
// NDC height of the bar's upper edge; the bar grows downwards from it, so a taller bar leaves this
// edge in place.
constexpr float kBarTop = -0.36f;
constexpr int kDiscTriangles = 80;

const GLColor kDiscColor(0.04f, 0.06f, 0.1f, 0.96f);
const GLColor kRingColor(0.2f, 0.74f, 1.0f, 0.95f);
const GLColor kHeadColor(1.0f, 1.0f, 1.0f, 0.92f);
const GLColor kTrackColor(0.1f, 0.12f, 0.18f, 0.94f);
const GLColor kFillColor(0.18f, 0.78f, 1.0f, 0.96f);
const GLColor kHighlightColor(1.0f, 1.0f, 1.0f, 0.18f);
const GLColor kTitleColor(0.96f, 0.97f, 1.0f, 0.96f);
const GLColor kStepColor(0.88f, 0.92f, 0.98f, 0.92f);
const GLColor kPercentColor(0.94f, 0.97f, 1.0f, 0.95f);

} // namespace

double ClampLoadingFraction(double fraction)
{
    // Written as a negated test because NaN fails every comparison: it lands here with the
    // negative values, where "fraction <= 0.0" would let it through.
    if (!(fraction > 0.0)) {
        return 0.0;
    }
    return std::min(fraction, 1.0);
}

double EaseLoadingProgress(double shown, double target)
{
    // With the target at 1, a shown value of 0 needs 167 calls to arrive, since 166 steps only
    // reach 0.996.
    return std::min(shown + kEasingStep, target);
}

int LoadingPercent(double progress)
{
    // The limit comes before the rounding, so the result stays within 0 to 100; 0.125 gives 12.5
    // and is shown as 13.
    return static_cast<int>(std::lround(100.0 * ClampLoadingFraction(progress)));
}

std::string LoadingStepLabel(const std::string& stepText)
{
    return stepText.empty() ? std::string("Loading") : stepText;
}

std::string LoadingWindowTitle(const std::string& stepText, int percent)
{
    char title[256];
    // A longer title is cut at the end, so a very long step text loses the percentage first.
    std::snprintf(title, sizeof(title), "Tavrin - %s %d%%", LoadingStepLabel(stepText).c_str(), percent);
    return title;
}

double LoadingRingStartAngle(uint32_t ticks, double uptimeSeconds)
{
    // Dividing by 1000.0 keeps the milliseconds, without which the ring would jump once a second.
    // A whole turn takes about 3.7 seconds of the summed time.
    return (ticks / 1000.0 + uptimeSeconds) * 1.7 - std::numbers::pi / 2.0;
}

LoadingScreenLayout ComputeLoadingScreenLayout(int32_t width, int32_t height, double progressShown,
    double ringStartAngle)
{
    LoadingScreenLayout layout;
    // A zero or negative size becomes 1, which keeps the divisions by width and height below from
    // dividing by zero.
    layout.width = std::max(width, 1);
    layout.height = std::max(height, 1);
    layout.minSide = std::min(layout.width, layout.height);
    const double w = layout.width;
    const double h = layout.height;
    const double m = layout.minSide;
    layout.progress = ClampLoadingFraction(progressShown);
    layout.percent = LoadingPercent(layout.progress);
    // Sizes are limited in pixels first and then scaled by 2 / side, because NDC spans two units.
    // At 1920 x 1080 the radius is 0.18 * 1080 = 194.4 pixels, or 0.2025 against the longer side.
    layout.spinnerRadius = static_cast<float>(std::clamp(0.18 * m, 48.0, 260.0) * 2.0 / std::max(w, h));
    layout.barWidth = static_cast<float>(std::clamp(0.54 * m, 180.0, 700.0) * 2.0 / w);
    // At 1920 x 1080 this is 23.76 pixels, limited to 20, which gives about 0.037 in NDC.
    layout.barHeight = static_cast<float>(std::clamp(0.022 * m, 7.0, 20.0) * 2.0 / h);
    layout.ringStart = static_cast<float>(ringStartAngle);
    // Half progress gives a sweep of pi; below 12 % the minimum takes over and the ring stops
    // showing the real value.
    layout.ringSweep = static_cast<float>(std::max(layout.progress * 2.0 * std::numbers::pi, kMinimumSweep));
    // Text sizes stay in whole pixels: a shorter side of 1080 gives 30 here and 22 for the step
    // text.
    layout.titleSize = std::clamp(static_cast<int>(std::lround(0.028 * m)), 18, 34);
    layout.stepSize = std::clamp(static_cast<int>(std::lround(0.02 * m)), 14, 24);
    return layout;
}

// The order of the calls is the stacking order: later shapes blend over earlier ones, so the disc
// must come first and the highlight after the fill.
void PaintLoadingScreen(LoadingScreenCanvas& canvas, const LoadingScreenLayout& layout, const std::string& stepText)
{
    const double radius = layout.spinnerRadius;
    const double turn = 2.0 * std::numbers::pi;
    std::vector<float> disc;
    disc.reserve(kDiscTriangles * 6);
    for (int i = 0; i < kDiscTriangles; ++i) {
        const double a0 = static_cast<double>(i) / kDiscTriangles * turn;
        // The end angle uses the same formula as the next triangle's start angle, so neighbours
        // share exactly the same edge and leave no gap.
        const double a1 = static_cast<double>(i + 1) / kDiscTriangles * turn;
        disc.insert(disc.end(),
            { 0.0f, 0.0f, static_cast<float>(0.92 * radius * std::cos(a0)),
                static_cast<float>(0.92 * radius * std::sin(a0)), static_cast<float>(0.92 * radius * std::cos(a1)),
                static_cast<float>(0.92 * radius * std::sin(a1)) });
    }
    canvas.FillTriangles(disc, kDiscColor);

    const float r = layout.spinnerRadius;
    canvas.FillArcRing(kRingColor, 96, 0.62f * r, 0.92f * r, layout.ringStart, layout.ringSweep);
    // The head begins 0.22 radians before the ring's end and runs 0.28, so it reaches 0.06 past
    // it; its radii straddle the ring's inner edge at 0.62.
    canvas.FillArcRing(kHeadColor, 48, 0.58f * r, 0.66f * r, layout.ringStart + layout.ringSweep - 0.22f, 0.28f);

    const float halfBar = layout.barWidth / 2.0f;
    const float barBottom = kBarTop - layout.barHeight;
    // Measured from the left edge: a width of 0.6 at progress 0.25 ends at 0.15 - 0.3 = -0.15. At
    // 0 the fill has no width, at 1 it meets the track's right edge.
    const float fillRight = layout.barWidth * static_cast<float>(layout.progress) - halfBar;
    canvas.FillLoadingBar(kTrackColor, -halfBar, halfBar, barBottom);
    canvas.FillLoadingBar(kFillColor, -halfBar, fillRight, barBottom);
    // Covers the top 14 % of the bar over its full width, the unfilled part included.
    canvas.FillLoadingBar(kHighlightColor, -halfBar, halfBar, kBarTop - 0.14f * layout.barHeight);

    // The shapes are already drawn here, so a frame without a font still shows its progress.
    if (!canvas.CanDrawText()) {
        return;
    }
    char percent[16];
    std::snprintf(percent, sizeof(percent), "%d%%", layout.percent);
    canvas.DrawText("Tavrin", layout.titleSize, kTitleColor, -0.6f, 0.18f);
    canvas.DrawText(LoadingStepLabel(stepText), layout.stepSize, kStepColor, -0.6f, 0.1f);
    canvas.DrawText(percent, layout.stepSize, kPercentColor, 0.2f, 0.1f);
}

void RendLoadingScreenCanvas::FillTriangles(const std::vector<float>& points, const GLColor& color)
{
    // The batch is ended only when it was begun; a refused begin drops the shape.
    if (m_rend == nullptr || !m_rend->BeginModernBatch()) {
        return;
    }
    m_rend->FillTriangles(points, &color);
    m_rend->EndModernBatch();
}

void RendLoadingScreenCanvas::FillArcRing(const GLColor& color, int32_t segmentsPerTurn, float innerRadius,
    float outerRadius, float startAngle, float sweep)
{
    if (m_rend != nullptr) {
        m_rend->FillArcRing(&color, segmentsPerTurn, innerRadius, outerRadius, startAngle, sweep);
    }
}

void RendLoadingScreenCanvas::FillLoadingBar(const GLColor& color, float x0, float x1, float y1)
{
    if (m_rend != nullptr) {
        m_rend->FillLoadingBar(&color, x0, x1, y1);
    }
}

bool RendLoadingScreenCanvas::CanDrawText() const
{
    return m_rend != nullptr && m_rend->ttf != nullptr;
}

void RendLoadingScreenCanvas::DrawText(const std::string& text, int32_t size, const GLColor& color, float x, float y)
{
    if (m_rend != nullptr) {
        m_rend->DrawText(text.c_str(), size, &color, x, y);
    }
}

void DrawLoadingScreenFrame(Rend* rend, const LoadingScreenLayout& layout, const std::string& stepText)
{
    // The first frames come before Rend::Init has taken the window's size, and
    // a resize during start-up only reaches the platform layer; the renderer's
    // batches take their viewport from its own size, so give it the frame's.
    if (rend != nullptr) {
        // Must happen before any shape is drawn, as the batches read these fields.
        rend->width = layout.width;
        rend->height = layout.height;
    }
    glViewport(0, 0, layout.width, layout.height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    if (glIsEnabled(GL_TEXTURE_2D) == GL_TRUE) {
        glDisable(GL_TEXTURE_2D);
    }
    // The palette's alpha values are below 1 and count only with this blending; the highlight, at
    // 0.18, is meant to tint the bar rather than cover it.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0.02f, 0.03f, 0.05f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    RendLoadingScreenCanvas canvas(rend);
    PaintLoadingScreen(canvas, layout, stepText);
}
