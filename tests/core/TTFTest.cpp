// Text renderer tests: size normalisation and cell maths, atlas caching, the
// missing-font paths, quad layout of the drawing forms, and glyphs read back
// from the framebuffer landing in their cells.
#include "RenderFixture.h"
#include "support/Descriptors.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

using namespace ombrixtest;

TEST(TTFSizes, SizesAreClampedAndRoundedUpToEven)
{
    struct Case {
        int32_t requested;
        int32_t normalised;
    };
    // The size is first clamped to 8..256 and an odd one is then raised by one: 13 becomes 14 and
    // 255 becomes 256. Both limits are even, so rounding cannot leave the range.
    const Case cases[] = {
        { -4, 8 }, { 7, 8 }, { 8, 8 }, { 9, 10 }, { 13, 14 }, { 32, 32 }, { 255, 256 }, { 256, 256 }, { 300, 256 },
        { 1000, 256 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TTF::NormalizeSize(c.requested), c.normalised) << c.requested;
    }
}

TEST(TTFSizes, CellFitsTheLargestGlyphWithMarginAndHasAMinimumWidth)
{
    struct Case {
        const char* name;
        GlyphCellInput input;
        int32_t width;
        int32_t height;
    };
    // Smoothing adds 2 to both the ink width and the height. The width is then at least the height
    // times the base ratio, here 16 / 32 = 0.5. In "size floor" the height is 40 + 2 = 42, and 42
    // × 0.5 = 21 beats the ink width of 5 + 2.
    const Case cases[] = {
        // Font height decides the height; the ratio floor (44 × 0.5) beats the 20 + 2 ink width.
        { "font height wins", { 32, 19, 20, 38, 42, 42, 16, 32, true }, 22, 44 },
        // A wide glyph beats the ratio floor.
        { "wide ink", { 16, 30, 12, 16, 18, 18, 16, 32, true }, 32, 20 },
        // Without smoothing there is no margin.
        { "no margin", { 16, 30, 12, 16, 18, 18, 16, 32, false }, 30, 18 },
        // The requested size itself is the floor of the height.
        { "size floor", { 40, 5, 5, 10, 12, 12, 16, 32, true }, 21, 42 },
        // A zero base size uses the ratio 0.5.
        { "no base size", { 20, 1, 1, 1, 1, 1, 0, 0, false }, 10, 20 },
    };
    for (const Case& c : cases) {
        const GlyphCellSize cell = ComputeGlyphCell(c.input);
        EXPECT_EQ(cell.width, c.width) << c.name;
        EXPECT_EQ(cell.height, c.height) << c.name;
    }
}

TEST(TTFLayout, QuadsAdvanceOneCellPerByteAndSkipBytesWithoutACell)
{
    GlyphAtlas atlas;
    // Each code gets its own u range, so a quad's coordinates show which cell it was taken from.
    for (int code = 0; code < 128; ++code) {
        atlas.u0[code] = code * 0.01f;
        atlas.u1[code] = code * 0.01f + 0.005f;
        atlas.v0[code] = 0.25f;
        atlas.v1[code] = 0.5f;
    }
    std::vector<GlyphQuad> quads;
    // The literal is split because a hex escape takes every hex digit that follows, and "B" is
    // one. The text is four bytes: A, two bytes above 127, B.
    const char text[] = "A\xC3\xA9" "B";
    AppendGlyphQuads(atlas, text, std::strlen(text), -0.5f, 0.1f, 0.1f, 0.2f, quads);
    ASSERT_EQ(quads.size(), 2u) << "bytes 128..255 draw nothing";
    EXPECT_FLOAT_EQ(quads[0].x0, -0.5f);
    EXPECT_FLOAT_EQ(quads[0].x1, -0.4f);
    // The given y of 0.1 is the vertical centre: half the cell height of 0.2 on either side gives
    // 0.0 and 0.2.
    EXPECT_FLOAT_EQ(quads[0].y0, 0.0f);
    EXPECT_FLOAT_EQ(quads[0].y1, 0.2f);
    EXPECT_FLOAT_EQ(quads[0].u0, atlas.u0['A']);
    EXPECT_FLOAT_EQ(quads[0].v0, 0.25f);
    EXPECT_FLOAT_EQ(quads[0].v1, 0.5f);
    // 'B' is the fourth byte: three cells to the right of the start.
    EXPECT_NEAR(quads[1].x0, -0.2f, 1e-6);
    EXPECT_FLOAT_EQ(quads[1].u1, atlas.u1['B']);
}

// Adds only a suite name. The fixture loads no font, so each test picks its own with
// UseBundledFont or InitText.
class TTFTest : public RenderTest { };

TEST_F(TTFTest, SameSizeTwiceBuildsOneAtlas)
{
    UseBundledFont();
    ASSERT_TRUE(m_rend->ttf);
    ASSERT_EQ(m_rend->ttf->AtlasCount(), 1u) << "the base size is built at start";

    // 13 is normalised to 14 before the lookup, so this call builds the atlas and the next one
    // finds it. Together with the base size that makes two.
    const uint32_t first = m_rend->ttf->GetAtlasTexture(13);
    const uint32_t second = m_rend->ttf->GetAtlasTexture(14);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(first, second) << "13 and 14 share the atlas of 14";
    EXPECT_EQ(m_rend->ttf->AtlasCount(), 2u);
    EXPECT_EQ(m_rend->ttf->GetCellWidth(13), m_rend->ttf->GetAtlas(14).cellWidth);

    const GlyphAtlas& atlas = m_rend->ttf->GetAtlas(32);
    // 16 columns by 8 rows give one cell for each of the 128 codes.
    EXPECT_EQ(atlas.columns, 16);
    EXPECT_EQ(atlas.rows, 8);
    EXPECT_EQ(atlas.textureWidth, atlas.cellWidth * 16);
    EXPECT_EQ(atlas.textureHeight, atlas.cellHeight * 8);
    // 34 is the requested 32 plus the smoothing margin of 2.
    EXPECT_GE(atlas.cellHeight, 34);
    EXPECT_GE(atlas.cellWidth, std::lround(atlas.cellHeight * 0.5));
    // 'A' is code 65: column 1, row 4, inset half a texel.
    EXPECT_FLOAT_EQ(atlas.u0['A'], (atlas.cellWidth + 0.5f) / atlas.textureWidth);
    EXPECT_FLOAT_EQ(atlas.v0['A'], (4.0f * atlas.cellHeight + 0.5f) / atlas.textureHeight);
}

// The font files stay open while their sizes are in use; no child process may
// inherit them.
TEST_F(TTFTest, OpenFontFilesAreClosedOnExec)
{
    UseBundledFont();
    // Two further sizes are opened besides the base one, so descriptors from later requests are
    // covered as well.
    ASSERT_NE(m_rend->ttf->GetAtlasTexture(20), 0u);
    ASSERT_NE(m_rend->ttf->GetAtlasTexture(40), 0u);
    const std::vector<OpenDescriptor> open = DescriptorsOpenOn(BundledFontPath());
    // Without this the loop could pass over an empty list and check nothing.
    ASSERT_FALSE(open.empty());
    for (const OpenDescriptor& descriptor : open)
        EXPECT_TRUE(descriptor.closeOnExec) << "fd " << descriptor.fd;
}

TEST_F(TTFTest, MissingFontFallsBackToTheBundledOne)
{
    const std::string missing = (Home().Root() / "nope.ttf").string();
    m_rend->InitText(missing, AssetsPath());
    ASSERT_TRUE(m_rend->ttf);
    EXPECT_EQ(m_rend->ttf->fontPath, BundledFontPath());
    EXPECT_NE(m_rend->ttf->GetAtlasTexture(20), 0u);
    // Switching to the bundled font counts as success, so no error may be logged.
    EXPECT_EQ(CountLogLines("<Error>"), 0);
}

TEST_F(TTFTest, FallbackTakenWhenTheFontDisappearsAfterStart)
{
    // The check at start passes; the font is gone when a new size is opened.
    const std::filesystem::path copy = Home().Root() / "copy.ttf";
    std::filesystem::copy_file(BundledFontPath(), copy);
    m_rend->InitText(copy.string(), AssetsPath());
    // Removing the name does not affect files already open, but opening the path again for size 40
    // fails and leads to the fallback.
    std::filesystem::remove(copy);
    EXPECT_NE(m_rend->ttf->GetAtlasTexture(40), 0u);
    EXPECT_EQ(m_rend->ttf->fontPath, BundledFontPath());
}

TEST_F(TTFTest, MissingFontWithoutFallbackIsReportedOncePerSize)
{
    const std::string missing = (Home().Root() / "nope.ttf").string();
    const std::string noAssets = (Home().Root() / "no-assets").string();
    // The assets folder does not exist either, so there is no font to fall back to. The text
    // object must still be created, as callers go on using it.
    m_rend->InitText(missing, noAssets);
    ASSERT_TRUE(m_rend->ttf);
    EXPECT_EQ(CountLogLines("<Error> Font File '" + missing + "' not found."), 1);
    TTF& ttf = *m_rend->ttf;
    const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);

    // Several frames repeat the same requests, so a failure that is not remembered would log again
    // on every pass.
    for (int frame = 0; frame < 3; ++frame) {
        ttf.DrawText("hello", 20, &white, 0.0f, 0.0f);
        ttf.DrawTextPixels("hello", 20, &white, 10.0f, 10.0f);
        EXPECT_EQ(ttf.GetCellWidth(20), 10) << "neutral width is size × 0.5";
        EXPECT_EQ(ttf.GetCellHeight(20), 20);
        // The neutral size comes from the raw request with a floor of 1, while the atlas lookup
        // uses the normalised 8. That is why 0 and -3 return 1 here but share one error for size
        // 8.
        EXPECT_EQ(ttf.GetCellWidth(0), 1);
        EXPECT_EQ(ttf.GetCellHeight(-3), 1);
        ttf.DrawText("hello", 30, &white, 0.0f, 0.0f);
    }
    EXPECT_EQ(CountLogLines("<Error> TTF::"), 3) << "sizes 20, 8 (from 0 and -3) and 30, once each";
    EXPECT_EQ(ttf.AtlasCount(), 0u);
    EXPECT_TRUE(ColorNear(m_gl->Pixel(20, 20), 0, 0, 0));
}

TEST_F(TTFTest, TextRequestsBeforeInitFail)
{
    // Both paths name a font that exists, so only the missing Init can make the requests fail.
    TTF ttf(*m_rend, 32, BundledFontPath(), BundledFontPath());
    EXPECT_EQ(ttf.GetAtlasTexture(20), 0u);
    EXPECT_EQ(CountLogLines("<Error> TTF::GetAtlasTexture() - TTF::Init() was not called"), 1);
    // GetAtlas returns a reference and has no empty value to hand back, so it throws where
    // GetAtlasTexture returns 0.
    EXPECT_THROW(ttf.GetAtlas(20), std::runtime_error);
}

namespace {

// Columns of [x0, x1) × rows [y0, y1) that hold a lit pixel.
bool AnyInk(const std::vector<uint8_t>& pixels, int width, int x0, int x1, int y0, int y1)
{
    // The ranges are half open. x is limited to the width, but y1 is used as given, so callers
    // must keep it within the image height.
    for (int y = std::max(0, y0); y < y1; ++y) {
        for (int x = std::max(0, x0); x < std::min(x1, width); ++x) {
            // The text is white on black, so the red byte alone is enough. The threshold of 60
            // skips the faintest smoothed edges.
            if (pixels[(static_cast<size_t>(y) * width + x) * 4] > 60) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

TEST_F(TTFTest, GlyphsLandInTheirCells)
{
    UseBundledFont();
    TTF& ttf = *m_rend->ttf;
    const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);
    const int cw = ttf.GetCellWidth(24);
    const int ch = ttf.GetCellHeight(24);
    const int left = 20;
    const int top = 200;
    ttf.DrawTextPixels("H H\xE9M", 24, &white, static_cast<float>(left), static_cast<float>(top));
    const std::vector<uint8_t> pixels = m_gl->Pixels();
    // Rows count upwards from the bottom, so the text hangs down from row 200 by one cell height.
    const int bottom = top - ch;

    struct Cell {
        int index;
        bool ink;
    };
    // The string has five bytes. The space and the byte 0xE9 leave cells 1 and 3 empty but still
    // advance, so M lands in cell 4.
    const Cell cells[] = { { 0, true }, { 1, false }, { 2, true }, { 3, false }, { 4, true } };
    for (const Cell& cell : cells) {
        const int x0 = left + cell.index * cw;
        EXPECT_EQ(AnyInk(pixels, Width(), x0, x0 + cw, bottom, top), cell.ink) << "cell " << cell.index;
    }
    // The four strips left, right, above and below the text must stay black, so ink spilling out
    // of the cells is caught on every side.
    EXPECT_FALSE(AnyInk(pixels, Width(), 0, left, 0, Height()));
    EXPECT_FALSE(AnyInk(pixels, Width(), left + 5 * cw, Width(), 0, Height()));
    EXPECT_FALSE(AnyInk(pixels, Width(), 0, Width(), top, Height()));
    EXPECT_FALSE(AnyInk(pixels, Width(), 0, Width(), 0, bottom));
}

TEST_F(TTFTest, NdcFormsPlaceTextByLeftCentreAndRightEdge)
{
    UseBundledFont();
    TTF& ttf = *m_rend->ttf;
    const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);
    const int cw = ttf.GetCellWidth(20);
    const int ch = ttf.GetCellHeight(20);
    // Maps NDC to a pixel column: with a width of 256, -0.5 gives 64, 0 gives 128 and 0.5 gives
    // 192.
    auto toPixel = [&](float ndc) { return static_cast<int>(std::lround((ndc + 1.0f) / 2.0f * Width())); };

    struct Case {
        const char* name;
        int form; // 0 left, 1 centred, 2 right aligned, 3 runs
        float x;
        int expectedLeft; // pixels
    };
    // "MMMM" is four cells wide, so centred text starts two cells left of x and right-aligned text
    // four.
    const Case cases[] = {
        { "left edge", 0, -0.5f, toPixel(-0.5f) },
        { "centred", 1, 0.0f, toPixel(0.0f) - 2 * cw },
        { "right edge", 2, 0.5f, toPixel(0.5f) - 4 * cw },
        { "run", 3, -0.25f, toPixel(-0.25f) },
    };
    for (const Case& c : cases) {
        m_gl->Clear(0.0f, 0.0f, 0.0f, 1.0f);
        switch (c.form) {
        case 0:
            ttf.DrawText("MMMM", 20, &white, c.x, 0.0f);
            break;
        case 1:
            ttf.DrawTextColored("MMMM", 20, &white, c.x, 0.0f);
            break;
        case 2:
            ttf.DrawTextRightAligned("MMMM", 20, &white, c.x, 0.0f);
            break;
        default:
            // The empty run at (0.9, 0.9) must draw nothing; any ink there would fail the checks
            // to the right and above.
            ttf.DrawTextRuns({ { "MMMM", c.x, 0.0f }, { "", 0.9f, 0.9f } }, 20, &white);
            break;
        }
        const std::vector<uint8_t> pixels = m_gl->Pixels();
        const int centre = Height() / 2;
        const int x0 = c.expectedLeft;
        // Ink in the first and the fourth cell pins down both ends of the text, so a wrong advance
        // fails as well as a wrong start.
        EXPECT_TRUE(AnyInk(pixels, Width(), x0, x0 + cw, centre - ch / 2, centre + ch / 2)) << c.name;
        EXPECT_TRUE(AnyInk(pixels, Width(), x0 + 3 * cw, x0 + 4 * cw, centre - ch / 2, centre + ch / 2)) << c.name;
        // One pixel of slack is left on each side, because the NDC position may round to the
        // neighbouring column.
        EXPECT_FALSE(AnyInk(pixels, Width(), 0, x0 - 1, 0, Height())) << c.name;
        EXPECT_FALSE(AnyInk(pixels, Width(), x0 + 4 * cw + 1, Width(), 0, Height())) << c.name;
        EXPECT_FALSE(AnyInk(pixels, Width(), 0, Width(), centre + ch / 2 + 1, Height())) << c.name;
    }
}
