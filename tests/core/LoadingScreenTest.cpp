// Loading screen: geometry, percentages and titles, the painter recorded
// through a canvas, the start-up percentage sequence seen in the window
// title, and a rendered frame read back.
#include "RenderFixture.h"

#include "core/LoadingScreen.h"

#include <SDL2/SDL.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

using namespace ombrixtest;

// Sizes are picked in pixels from the smaller side, held between limits, then turned into clip
// units, where 2 spans the window. For 200 × 100 the radius is at its 48 pixel minimum and gives 2
// × 48 / 200 = 0.48; the 180 pixel bar gives 360 / 200 = 1.8.
TEST(LoadingScreenLayoutTest, GeometryFollowsTheSmallerWindowSide)
{
    struct Case {
        int32_t width, height;
        float radius, barWidth, barHeight;
        int titleSize, stepSize;
    };
    // In the last row both sides count as 1, so the same minimum sizes are divided by 1 and the
    // radius becomes 96. The point is a finite result, with no division by zero.
    const Case cases[] = {
        { 1600, 900, 0.2025f, 0.6075f, 0.044f, 25, 18 },
        { 200, 100, 0.48f, 1.8f, 0.14f, 18, 14 },                  // every pixel size at its minimum
        { 4000, 3000, 0.13f, 0.35f, 40.0f / 3000.0f, 34, 24 },     // and at its maximum
        { 0, -3, 96.0f, 360.0f, 14.0f, 18, 14 },                   // an empty window counts as 1 × 1
    };
    for (const Case& c : cases) {
        // The last two arguments are progress and start angle; the fields compared here do not
        // depend on them.
        const LoadingScreenLayout layout = ComputeLoadingScreenLayout(c.width, c.height, 0.5, 0.0);
        EXPECT_NEAR(layout.spinnerRadius, c.radius, 1e-5) << c.width << "x" << c.height;
        EXPECT_NEAR(layout.barWidth, c.barWidth, 1e-4) << c.width << "x" << c.height;
        EXPECT_NEAR(layout.barHeight, c.barHeight, 1e-5) << c.width << "x" << c.height;
        EXPECT_EQ(layout.titleSize, c.titleSize) << c.width << "x" << c.height;
        EXPECT_EQ(layout.stepSize, c.stepSize) << c.width << "x" << c.height;
    }
}

TEST(LoadingScreenLayoutTest, RingSweepHasAFloorAndFollowsProgress)
{
    // The floor is 12% of a full turn, 0.12 × 2π ≈ 0.754, so a piece of ring is visible even at
    // zero progress.
    EXPECT_NEAR(ComputeLoadingScreenLayout(800, 600, 0.0, 0.0).ringSweep, 0.7539822f, 1e-6);
    EXPECT_NEAR(ComputeLoadingScreenLayout(800, 600, 0.5, 0.0).ringSweep, std::numbers::pi, 1e-6);
    EXPECT_NEAR(ComputeLoadingScreenLayout(800, 600, 1.0, 0.0).ringSweep, 2.0 * std::numbers::pi, 1e-5);
    // The expected value reads as 2000 / 1000 + 0.5 = 2.5, times 1.7 radians, less a quarter turn,
    // which moves the zero angle from the right-hand side to the bottom.
    EXPECT_NEAR(LoadingRingStartAngle(2000, 0.5), 2.5 * 1.7 - std::numbers::pi / 2.0, 1e-12);
}

TEST(LoadingScreenTextTest, PercentagesTitlesAndEasing)
{
    struct PercentCase {
        double progress;
        int percent;
    };
    // Percentages round to the nearest whole number, so 5.4 gives 5 and 5.5 gives 6. Values
    // outside 0 to 1 are clamped, and NaN must end as 0 and not reach the integer conversion.
    const PercentCase percents[] = {
        { 0.0, 0 }, { 0.054, 5 }, { 0.055, 6 }, { 0.5, 50 }, { 1.0, 100 }, { -0.5, 0 }, { 2.0, 100 },
        { std::nan(""), 0 },
    };
    for (const PercentCase& c : percents) {
        EXPECT_EQ(LoadingPercent(c.progress), c.percent) << c.progress;
    }
    EXPECT_DOUBLE_EQ(ClampLoadingFraction(-0.5), 0.0);
    EXPECT_DOUBLE_EQ(ClampLoadingFraction(2.0), 1.0);
    // A gap of 0.05 is closed by 0.006 in one step. From 0.098 just 0.002 is left, and the result
    // lands on the target without overshooting.
    EXPECT_DOUBLE_EQ(EaseLoadingProgress(0.05, 0.1), 0.056);
    EXPECT_DOUBLE_EQ(EaseLoadingProgress(0.098, 0.1), 0.1);
    EXPECT_DOUBLE_EQ(EaseLoadingProgress(0.5, 0.2), 0.2) << "a lower target shows at once";

    EXPECT_EQ(LoadingWindowTitle("Scanning filesystem", 8), "Tavrin - Scanning filesystem 8%");
    EXPECT_EQ(LoadingWindowTitle("", 0), "Tavrin - Loading 0%");
    // 300 characters of step text cannot fit: the whole title is limited to 255, and the prefix at
    // the front has to survive the cut.
    const std::string longTitle = LoadingWindowTitle(std::string(300, 'x'), 42);
    EXPECT_EQ(longTitle.size(), 255u);
    EXPECT_EQ(longTitle.rfind("Tavrin - xxx", 0), 0u);
}

namespace {

// Records what the painter asks for instead of drawing it.
class RecordingCanvas : public LoadingScreenCanvas {
public:
    // The meaning of values depends on kind: x and y pairs for triangles; segments, inner radius,
    // outer radius, start and sweep for an arc; x0, x1 and y1 for a bar; size, x and y for a text.
    // The paint tests read them by index, so the order must stay as the methods below write it.
    struct Call {
        std::string kind;
        GLColor color;
        std::vector<float> values;
        std::string text;
    };

    void FillTriangles(const std::vector<float>& points, const GLColor& color) override
    {
        calls.push_back({ "triangles", color, points, {} });
    }
    void FillArcRing(const GLColor& color, int32_t segmentsPerTurn, float innerRadius, float outerRadius,
        float startAngle, float sweep) override
    {
        calls.push_back(
            { "arc", color, { static_cast<float>(segmentsPerTurn), innerRadius, outerRadius, startAngle, sweep }, {} });
    }
    void FillLoadingBar(const GLColor& color, float x0, float x1, float y1) override
    {
        calls.push_back({ "bar", color, { x0, x1, y1 }, {} });
    }
    bool CanDrawText() const override { return textAvailable; }
    void DrawText(const std::string& text, int32_t size, const GLColor& color, float x, float y) override
    {
        calls.push_back({ "text", color, { static_cast<float>(size), x, y }, text });
    }

    // Set to false to act as a canvas without a text renderer.
    bool textAvailable { true };
    std::vector<Call> calls;
};

} // namespace

TEST(LoadingScreenPaintTest, FrameIsDiscRingHeadBarsAndTextsInOrder)
{
    const LoadingScreenLayout layout = ComputeLoadingScreenLayout(1600, 900, 0.25, 1.0);
    RecordingCanvas canvas;
    PaintLoadingScreen(canvas, layout, "Loading renderer fonts");
    // One disc, two arcs, three bars and three texts. The test stops on another count because the
    // checks below index up to call 8.
    ASSERT_EQ(canvas.calls.size(), 9u);
    // The sizes of the 1600 × 900 row in the layout test above.
    const float r = 0.2025f;
    const float w = 0.6075f;
    const float h = 0.044f;

    const auto& disc = canvas.calls[0];
    EXPECT_EQ(disc.kind, "triangles");
    // 80 triangles of three points with two coordinates each, 480 floats. The rim lies at 0.92 of
    // the radius, the same as the ring's outer edge.
    ASSERT_EQ(disc.values.size(), 80u * 6u);
    EXPECT_NEAR(disc.values[2], 0.92f * r, 1e-6) << "first rim point at angle 0";
    EXPECT_NEAR(disc.values[3], 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(disc.color.a, 0.96f);

    struct Arc {
        size_t call;
        float segments, inner, outer, start, sweep;
    };
    // A quarter of a turn, about 1.571, which is above the ring's floor, so progress alone decides
    // it.
    const float sweep = static_cast<float>(0.25 * 2.0 * std::numbers::pi);
    // The head starts 0.22 before the ring's end and is 0.28 long, so it reaches 0.06 past it. Its
    // band from 0.58 to 0.66 of the radius straddles the ring's inner edge at 0.62.
    const Arc arcs[] = {
        { 1, 96, 0.62f * r, 0.92f * r, 1.0f, sweep },
        { 2, 48, 0.58f * r, 0.66f * r, 1.0f + sweep - 0.22f, 0.28f },
    };
    for (const Arc& arc : arcs) {
        const auto& call = canvas.calls[arc.call];
        // Must stop the test on a mismatch: a bar or text call holds three values, and index 4
        // would be out of range.
        ASSERT_EQ(call.kind, "arc");
        EXPECT_FLOAT_EQ(call.values[0], arc.segments);
        EXPECT_NEAR(call.values[1], arc.inner, 1e-6);
        EXPECT_NEAR(call.values[2], arc.outer, 1e-6);
        EXPECT_NEAR(call.values[3], arc.start, 1e-6);
        EXPECT_NEAR(call.values[4], arc.sweep, 1e-6);
    }
    EXPECT_FLOAT_EQ(canvas.calls[1].color.g, 0.74f);
    EXPECT_FLOAT_EQ(canvas.calls[2].color.a, 0.92f);

    struct Bar {
        size_t call;
        float x0, x1, y1, alpha;
    };
    // Drawing order is layering: the fill goes over the track and the faint highlight over both.
    // At progress 0.25 the fill runs from -0.30375 to -0.30375 + 0.151875 = -0.151875. The
    // highlight covers the top 14% of the height.
    const Bar bars[] = {
        { 3, -w / 2, w / 2, -0.36f - h, 0.94f },            // track
        { 4, -w / 2, w * 0.25f - w / 2, -0.36f - h, 0.96f }, // fill
        { 5, -w / 2, w / 2, -0.36f - 0.14f * h, 0.18f },     // highlight
    };
    for (const Bar& bar : bars) {
        const auto& call = canvas.calls[bar.call];
        ASSERT_EQ(call.kind, "bar");
        EXPECT_NEAR(call.values[0], bar.x0, 1e-5);
        EXPECT_NEAR(call.values[1], bar.x1, 1e-5);
        EXPECT_NEAR(call.values[2], bar.y1, 1e-5);
        EXPECT_FLOAT_EQ(call.color.a, bar.alpha);
    }

    struct Text {
        size_t call;
        const char* text;
        int size;
        float x, y;
    };
    // The step text and the percentage share one line at y 0.1 and one size; the title stands
    // above them in the larger size.
    const Text texts[] = {
        { 6, "Tavrin", 25, -0.6f, 0.18f },
        { 7, "Loading renderer fonts", 18, -0.6f, 0.1f },
        { 8, "25%", 18, 0.2f, 0.1f },
    };
    for (const Text& text : texts) {
        const auto& call = canvas.calls[text.call];
        ASSERT_EQ(call.kind, "text");
        EXPECT_EQ(call.text, text.text);
        EXPECT_FLOAT_EQ(call.values[0], static_cast<float>(text.size));
        EXPECT_FLOAT_EQ(call.values[1], text.x);
        EXPECT_FLOAT_EQ(call.values[2], text.y);
    }
}

TEST(LoadingScreenPaintTest, EmptyStepShowsLoadingAndNoTextRendererDrawsNoText)
{
    const LoadingScreenLayout layout = ComputeLoadingScreenLayout(800, 600, 0.0, 0.0);
    RecordingCanvas withText;
    PaintLoadingScreen(withText, layout, "");
    ASSERT_EQ(withText.calls.size(), 9u);
    EXPECT_EQ(withText.calls[7].text, "Loading");
    EXPECT_EQ(withText.calls[8].text, "0%");
    // Unlike the ring, the bar has no minimum: the fill is still issued, with zero width, so the
    // number of calls stays at nine.
    EXPECT_FLOAT_EQ(withText.calls[4].values[1], withText.calls[4].values[0]) << "an empty fill";

    RecordingCanvas withoutText;
    withoutText.textAvailable = false;
    PaintLoadingScreen(withoutText, layout, "x");
    // The nine calls less the three texts; the shapes are drawn regardless.
    EXPECT_EQ(withoutText.calls.size(), 6u);
}

// Width and Height feed both the layout and the conversion from clip coordinates to pixels in the
// test below, so the two stay in step.
class LoadingScreenFrameTest : public RenderTest {
protected:
    int Width() const override { return 800; }
    int Height() const override { return 450; }
};

TEST_F(LoadingScreenFrameTest, RenderedFrameShowsDiscRingBarAndTexts)
{
    UseBundledFont();
    // Start angle 0 and half progress: the ring covers the upper half of the disc.
    const LoadingScreenLayout layout = ComputeLoadingScreenLayout(Width(), Height(), 0.5, 0.0);
    // As at start-up, before the renderer has taken the window's size.
    m_rend->width = 1920;
    // These values disagree with the 800 × 450 surface on purpose of the check: the pixels sampled
    // below are in the right place only if the frame does not depend on them.
    m_rend->height = 1080;
    // glGetError hands back one recorded error per call, so looping until none is left makes the
    // check after the draw report errors of the draw alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    DrawLoadingScreenFrame(m_rend.get(), layout, "Loading renderer fonts");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // For a human to look at: only into a folder named on purpose, since tests
    // write nothing outside their temporary folder otherwise.
    if (const char* folder = std::getenv("OMBRIX_TEST_PICTURES_DIR"))
        m_gl->SavePng(std::filesystem::path(folder) / "loading-screen.png");

    // The ring band runs from 0.62 to 0.92 of the radius, so 0.77 is its middle. The same distance
    // is sampled above and below the centre, and the centre itself lies inside the ring's hole.
    const float r = layout.spinnerRadius;
    // Background far from everything.
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.9f, 0.9f), 5, 8, 13, 2));
    // Disc where the ring is not: the lower half.
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.0f, -0.77f * r), 10, 15, 25, 4));
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.0f, 0.0f), 10, 15, 25, 4));
    // Ring on the upper half.
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.0f, 0.77f * r), 49, 180, 244, 6));
    // Ring head near the ring's end (angle π − 0.1).
    const float head = 0.62f * r;
    const auto headPixel = PixelAtNdc(head * std::cos(std::numbers::pi_v<float> - 0.1f),
        head * std::sin(std::numbers::pi_v<float> - 0.1f));
    EXPECT_GT(headPixel[0], 200) << "white ring head";
    // Bar: fill on the left half, track on the right, below the top edge.
    const float barY = -0.36f - layout.barHeight * 0.6f;
    // At half progress the fill ends at x = 0, so a quarter of the width to either side hits the
    // middle of the fill and of the bare track. A depth of 60% stays clear of the highlight strip.
    EXPECT_TRUE(ColorNear(PixelAtNdc(-layout.barWidth / 4.0f, barY), 45, 192, 247, 6));
    EXPECT_TRUE(ColorNear(PixelAtNdc(layout.barWidth / 4.0f, barY), 24, 29, 44, 4));

    // Texts: lit pixels inside each text's box and none in an empty band between.
    const std::vector<uint8_t> pixels = m_gl->Pixels();
    // Counts bright pixels in a box given in clip coordinates, with the upper bounds left out. For
    // example, x from -0.6 to -0.3 covers roughly columns 160 to 280 of 800.
    auto litIn = [&](float x0, float x1, float y0, float y1) {
        int lit = 0;
        const int px0 = static_cast<int>((x0 + 1) / 2 * Width());
        const int px1 = static_cast<int>((x1 + 1) / 2 * Width());
        const int py0 = static_cast<int>((y0 + 1) / 2 * Height());
        const int py1 = static_cast<int>((y1 + 1) / 2 * Height());
        for (int y = py0; y < py1; ++y) {
            for (int x = px0; x < px1; ++x) {
                // Four bytes per pixel, rows counted from the bottom as y grows upwards. The first
                // byte is red, and the threshold of 150 is above the red of the disc, ring, track
                // and fill, so light text stands out.
                if (pixels[(static_cast<size_t>(y) * Width() + x) * 4] > 150) {
                    ++lit;
                }
            }
        }
        return lit;
    };
    // The cell height in pixels divided by the window height is half the cell in clip units,
    // because those span 2. The boxes below reach that far above and below the text's y.
    const float titleHalf = static_cast<float>(m_rend->ttf->GetCellHeight(layout.titleSize)) / Height();
    const float stepHalf = static_cast<float>(m_rend->ttf->GetCellHeight(layout.stepSize)) / Height();
    EXPECT_GT(litIn(-0.6f, -0.3f, 0.18f - titleHalf, 0.18f + titleHalf), 20) << "title";
    EXPECT_GT(litIn(-0.6f, -0.3f, 0.1f - stepHalf, 0.1f + stepHalf), 20) << "step text";
    EXPECT_GT(litIn(0.2f, 0.4f, 0.1f - stepHalf, 0.1f + stepHalf), 20) << "percentage";
    // This box ends left of the texts, which start at -0.6, and left of the bar and the disc, so a
    // lit pixel here would be stray drawing.
    EXPECT_EQ(litIn(-0.95f, -0.65f, -0.3f, 0.0f), 0);
}
