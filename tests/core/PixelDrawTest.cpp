// Pixel-space helpers: conversions, shapes and centred text read back from the
// framebuffer, and the text measurements with and without a text renderer.
#include "RenderFixture.h"

#include "core/PixelDraw.h"
#include "core/Theme.h"

using namespace ombrixtest;

TEST(PixelDrawWithoutCore, MeasurementsFallBackToSizeEstimates)
{
    ASSERT_EQ(g_core, nullptr);
    EXPECT_DOUBLE_EQ(MeasureTextPixels("ab", 20), 22.0);
    EXPECT_DOUBLE_EQ(MeasureTextPixels("a", 20), 18.0);
    EXPECT_DOUBLE_EQ(MeasureTextPixels("abcdefghij", 20), 110.0);

    const PixelRect rect { 0.0, 0.0, 100.0, 30.0 };
    EXPECT_EQ(FitTextSize("abcd", rect, 40, 8, 0.0, 0.0), 30) << "height-bound";
    EXPECT_EQ(FitTextSize("abcdefghij", rect, 40, 8, 0.0, 0.0), 18) << "width-bound: 10 × 18 × 0.55 = 99";
    EXPECT_EQ(FitTextSize("abcdefghij", rect, 40, 8, 10.0, 0.0), 14) << "padding counts twice";
    EXPECT_EQ(FitTextSize("a", rect, 4, 12, 0.0, 0.0), 12) << "maximum below the minimum";
    EXPECT_EQ(FitTextSize(std::string(100, 'a'), rect, 40, 8, 0.0, 0.0), 8) << "nothing fits";
    // Without a platform layer the window is 1 × 1.
    EXPECT_FLOAT_EQ(PixelToNdcX(0.0), -1.0f);
    EXPECT_FLOAT_EQ(PixelToNdcY(1.0), 1.0f);
}

TEST(PixelDrawWithoutCore, CircleSegmentsGrowWithTheRadius)
{
    struct Case {
        double radius;
        int segments;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = { { -1.0, 0 }, { 0.0, 0 }, { 10.0, 24 }, { 28.0, 24 }, { 30.0, 26 }, { 100.0, 85 },
        { 1e6, kMaxCircleSegments }, { 1e300, kMaxCircleSegments }, { inf, 0 }, { -inf, 0 },
        { std::numeric_limits<double>::quiet_NaN(), 0 } };
    for (const Case& c : cases) {
        EXPECT_EQ(CircleSegmentCount(c.radius), c.segments) << c.radius;
    }
}

TEST(ThemeTest, SharedColoursHaveTheThemeValues)
{
    EXPECT_EQ(ThemeAccentColor(), ThemeAccentColor());
    EXPECT_FLOAT_EQ(ThemeAccentColor()->b, 0.0f);
    EXPECT_FLOAT_EQ(ThemeAccentColor()->g, 1.0f);
    EXPECT_FLOAT_EQ(ThemePanelColor()->r, 0.96f);
    EXPECT_FLOAT_EQ(ThemePanelColor()->g, 0.98f);
    EXPECT_FLOAT_EQ(ThemeBorderColor()->r, 0.70f);
    EXPECT_FLOAT_EQ(ThemeBorderColor()->b, 0.92f);
}

class PixelDrawTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        UseCore();
    }
};

TEST_F(PixelDrawTest, PixelsCountFromTheBottomLeftCorner)
{
    struct Case {
        double pixel;
        float ndc;
    };
    const Case cases[] = { { 0.0, -1.0f }, { 64.0, -0.5f }, { 128.0, 0.0f }, { 256.0, 1.0f } };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(PixelToNdcX(c.pixel), c.ndc);
        EXPECT_FLOAT_EQ(PixelToNdcY(c.pixel), c.ndc);
    }
    EXPECT_EQ(PixelPointsToNdc({ 0.0, 256.0, 128.0, 64.0 }), (std::vector<float> { -1.0f, 1.0f, 0.0f, -0.5f }));
}

TEST_F(PixelDrawTest, ShapesFillTheirPixels)
{
    FillPixelRect({ 10.0, 20.0, 50.0, 60.0 }, 1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(ColorNear(m_gl->Pixel(30, 40), 255, 0, 0));
    EXPECT_TRUE(ColorNear(m_gl->Pixel(30, 70), 0, 0, 0));
    EXPECT_TRUE(ColorNear(m_gl->Pixel(5, 40), 0, 0, 0));

    FillCirclePixels(180.0, 180.0, 40.0, 0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_TRUE(ColorNear(m_gl->Pixel(180, 180), 0, 255, 0));
    EXPECT_TRUE(ColorNear(m_gl->Pixel(180 + 35, 180), 0, 255, 0));
    EXPECT_TRUE(ColorNear(m_gl->Pixel(180, 180 - 35), 0, 255, 0));
    EXPECT_TRUE(ColorNear(m_gl->Pixel(180 + 30, 180 + 30), 0, 0, 0)) << "outside the circle, inside its box";

    const GLColor blue(0.0f, 0.0f, 1.0f, 1.0f);
    FillPixelRectIfMaskBit(0x04, &blue, 2, { 100.0, 10.0, 110.0, 20.0 });
    FillPixelRectIfMaskBit(0x04, &blue, 1, { 120.0, 10.0, 130.0, 20.0 });
    EXPECT_TRUE(ColorNear(m_gl->Pixel(105, 15), 0, 0, 255));
    EXPECT_TRUE(ColorNear(m_gl->Pixel(125, 15), 0, 0, 0));

    // Against a half-size viewport the same pixel numbers cover twice the area.
    FillRectInViewport(&blue, 128.0, 128.0, 0.0, 64.0, 32.0, 128.0);
    EXPECT_TRUE(ColorNear(m_gl->Pixel(60, 250), 0, 0, 255));
    EXPECT_TRUE(ColorNear(m_gl->Pixel(70, 250), 0, 0, 0));
}

TEST_F(PixelDrawTest, TextIsMeasuredInCellsAndCentredInItsRect)
{
    UseBundledFont();
    TTF& ttf = *m_rend->ttf;
    const int cw = ttf.GetCellWidth(20);
    const int ch = ttf.GetCellHeight(20);
    EXPECT_DOUBLE_EQ(MeasureTextPixels("abc", 20), 3.0 * cw);
    EXPECT_EQ(FitTextSize("abc", { 0.0, 0.0, 1000.0, ch + 1.0 }, 40, 8, 0.0, 0.0), 20)
        << "the largest size whose cell height fits";

    const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);
    DrawTextCenteredInRect("MM", { 0.0, 0.0, 256.0, 100.0 }, 20, &white, 0.0, 0.0);
    const int left = (256 - 2 * cw) / 2;
    const int top = (100 + ch) / 2 + 1;
    const std::vector<uint8_t> pixels = m_gl->Pixels();
    int inkLeft = Width();
    int inkRight = -1;
    int inkBottom = Height();
    int inkTop = -1;
    for (int y = 0; y < Height(); ++y) {
        for (int x = 0; x < Width(); ++x) {
            if (pixels[(static_cast<size_t>(y) * Width() + x) * 4] > 60) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
                inkBottom = std::min(inkBottom, y);
                inkTop = std::max(inkTop, y);
            }
        }
    }
    ASSERT_GE(inkRight, 0) << "text was drawn";
    EXPECT_GE(inkLeft, left - 1);
    EXPECT_LE(inkRight, left + 2 * cw);
    EXPECT_GE(inkBottom, top - ch - 1);
    EXPECT_LE(inkTop, top);
    EXPECT_NEAR((inkLeft + inkRight) / 2.0, 128.0, 3.0);
}
