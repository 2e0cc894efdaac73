// The renderer's batching through its counting seam (RenderStats): how many
// draws, uploads and binds a recording costs, that merged and reordered draws
// put the same pixels on the screen as drawing one primitive at a time, that
// opaque rectangles drop what they hide, that the blur lives in a program of
// its own, and that a frame equal to the last one drawn is not drawn again.
#include "core/RenderFixture.h"

#include "support/ReferenceDrawer.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using ombrixtest::ColorNear;

class RendBatch : public ombrixtest::RenderTest {
protected:
    void TearDown() override
    {
        for (uint32_t texture : m_textures)
            m_rend->DeleteTexture(texture);
        RenderTest::TearDown();
    }

    // A 2 x 2 texture of one colour.
    uint32_t SolidTexture(uint8_t r, uint8_t g, uint8_t b)
    {
        const uint8_t texels[16] = { r, g, b, 255, r, g, b, 255, r, g, b, 255, r, g, b, 255 };
        const uint32_t texture = m_rend->CreateTextureRGBA(texels, 2, 2, false);
        m_textures.push_back(texture);
        return texture;
    }

    // Records the drawing as one batch and submits it; its cost.
    RenderStats Batch(const std::function<void()>& draw)
    {
        m_rend->modern->list.KeepJournal(true);
        EXPECT_TRUE(m_rend->BeginModernBatch());
        draw();
        m_rend->EndModernBatch();
        return m_rend->LastStats();
    }

    // Channels further apart than one colour level between the batched
    // pixels and the journal drawn one primitive at a time.
    size_t DifferenceFromReference()
    {
        const std::vector<uint8_t> batched = m_gl->Pixels();
        m_gl->Clear(0.0f, 0.0f, 0.0f, 1.0f);
        ombrixtest::ReferenceDrawer reference;
        EXPECT_TRUE(reference.Ready());
        reference.Draw(m_rend->modern->list, Width(), Height());
        const std::vector<uint8_t> drawn = m_gl->Pixels();
        size_t apart = 0;
        for (size_t i = 0; i < batched.size(); ++i)
            apart += std::abs(int(batched[i]) - int(drawn[i])) > 1;
        return apart;
    }

    std::vector<uint32_t> m_textures;
};

TEST_F(RendBatch, DrawsAreMergedUntilTheStateChanges)
{
    const GLColor red(1.0f, 0.0f, 0.0f, 1.0f);
    const GLColor blue(0.0f, 0.0f, 1.0f, 0.5f);
    const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);
    const uint32_t stone = SolidTexture(120, 120, 120);
    const uint32_t sand = SolidTexture(200, 180, 90);
    // Ten small rectangles in a row across the window.
    const auto rects = [&](const GLColor& color) {
        for (int i = 0; i < 10; ++i)
            m_rend->FillRect(&color, -0.95f + 0.19f * i, 0.9f, -0.8f + 0.19f * i, 0.7f);
    };
    struct Case {
        const char* name;
        std::function<void()> draw;
        uint64_t draws;
    };
    const Case cases[] = {
        { "rectangles of one colour", [&] { rects(red); }, 1 },
        { "rectangles of two colours", [&] { rects(red); rects(blue); }, 1 },
        { "textured rectangles of one texture",
            [&] {
                for (int i = 0; i < 6; ++i)
                    m_rend->DrawTexturedRect(stone, &white, -0.9f + 0.3f * i, 0.0f, -0.7f + 0.3f * i, -0.2f, 0, 0, 1, 1);
            },
            1 },
        { "a texture change over them",
            [&] {
                rects(red);
                m_rend->DrawTexturedRect(stone, &white, -1.0f, 1.0f, 1.0f, 0.5f, 0, 0, 1, 1);
            },
            2 },
        { "a scissor change over them",
            [&] {
                rects(red);
                m_rend->SetScissor({ true, 0, 0, 128, 256 });
                rects(blue);
                m_rend->SetScissor({});
            },
            2 },
        { "a line width change over them",
            [&] {
                for (int i = 0; i < 5; ++i)
                    m_rend->DrawLine(&red, -1.0f, 0.1f * i, 1.0f, 0.1f * i, 1.0f);
                m_rend->DrawLine(&red, 0.0f, -1.0f, 0.0f, 1.0f, 3.0f);
            },
            2 },
        { "blending switched off over them",
            [&] {
                rects(blue);
                m_rend->SetBlendEnabled(false);
                rects(red);
            },
            2 },
        { "fill, texture over it, fill over that: the order holds",
            [&] {
                m_rend->FillRect(&red, -1.0f, 1.0f, 0.0f, 0.0f);
                m_rend->DrawTexturedRect(stone, &white, -0.5f, 0.5f, 0.5f, -0.5f, 0, 0, 1, 1);
                m_rend->FillRect(&blue, -0.2f, 0.2f, 0.2f, -0.2f);
            },
            3 },
        { "a fill apart from the texture joins the first fill",
            [&] {
                m_rend->FillRect(&red, -1.0f, 1.0f, -0.6f, 0.6f);
                m_rend->DrawTexturedRect(stone, &white, -0.5f, 0.5f, 0.0f, 0.0f, 0, 0, 1, 1);
                m_rend->FillRect(&blue, 0.5f, -0.5f, 1.0f, -1.0f);
            },
            2 },
        { "two textures taking turns apart from each other",
            [&] {
                for (int i = 0; i < 4; ++i) {
                    m_rend->DrawTexturedRect(stone, &white, -0.9f + 0.4f * i, 0.9f, -0.8f + 0.4f * i, 0.8f, 0, 0, 1, 1);
                    m_rend->DrawTexturedRect(sand, &white, -0.9f + 0.4f * i, -0.8f, -0.8f + 0.4f * i, -0.9f, 0, 0, 1, 1);
                }
            },
            2 },
        { "fills and textures over each other: the fills go first, the depth keeps the order",
            [&] {
                m_rend->FillRect(&red, -1.0f, 1.0f, 0.0f, -1.0f);
                m_rend->DrawTexturedRect(stone, &white, -0.5f, 0.5f, 0.5f, -0.5f, 0, 0, 1, 1);
                m_rend->FillRect(&white, -0.2f, 0.2f, 0.2f, -0.2f);
                m_rend->DrawTexturedRect(stone, &white, 0.6f, 0.9f, 0.9f, 0.6f, 0, 0, 1, 1);
            },
            2 },
        { "a stencil clip between them",
            [&] {
                rects(red);
                m_rend->SetStencilTest(true);
                m_rend->SetStencilClipRect(-1.0f, 1.0f, 0.0f, -1.0f);
                rects(blue);
                m_rend->SetStencilTest(false);
            },
            3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_gl->Clear(0.0f, 0.0f, 0.0f, 1.0f);
        const RenderStats stats = Batch(c.draw);
        EXPECT_EQ(stats.drawCalls, c.draws);
        EXPECT_EQ(stats.vertexUploads, 1u);
        EXPECT_EQ(stats.indexUploads, 1u);
        EXPECT_EQ(stats.programBinds, 1u);
        EXPECT_EQ(stats.vertexArrayBinds, 1u);
        EXPECT_EQ(DifferenceFromReference(), 0u);
    }
}

TEST_F(RendBatch, OpaqueRectanglesDropWhatTheyHide)
{
    const GLColor green(0.0f, 1.0f, 0.0f, 1.0f);
    const GLColor ink(0.1f, 0.1f, 0.2f, 1.0f);
    const GLColor veil(0.1f, 0.1f, 0.2f, 0.96f);
    struct Case {
        const char* name;
        const GLColor* cover;
        bool scissored;
        uint64_t hidden;
    };
    const Case cases[] = {
        { "an opaque fill over the whole window", &ink, false, 2 },
        { "a translucent fill hides nothing", &veil, false, 0 },
        { "a fill cut by the scissor hides only what lies inside the box", &ink, true, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_gl->Clear(0.0f, 0.0f, 0.0f, 1.0f);
        const RenderStats stats = Batch([&] {
            m_rend->FillRect(&green, -1.0f, 1.0f, 1.0f, -1.0f);
            m_rend->FillRect(&green, 0.5f, 0.9f, 0.9f, 0.5f);
            if (c.scissored)
                m_rend->SetScissor({ true, 128, 128, 128, 128 });
            m_rend->FillRect(c.cover, -1.0f, 1.0f, 1.0f, -1.0f);
            m_rend->SetScissor({});
        });
        EXPECT_EQ(stats.primitivesHidden, c.hidden);
        EXPECT_EQ(DifferenceFromReference(), 0u);
    }
    // A full-window fill under the cover counts as drawn no more: 1 window-full.
    m_gl->Clear(0.0f, 0.0f, 0.0f, 1.0f);
    const RenderStats stats = Batch([&] {
        m_rend->FillRect(&green, -1.0f, 1.0f, 1.0f, -1.0f);
        m_rend->FillRect(&ink, -1.0f, 1.0f, 1.0f, -1.0f);
    });
    EXPECT_NEAR(stats.pixelsFilled, 1.0, 0.01);
}

TEST_F(RendBatch, ALargeFillKeepsOnlyWhatLaterFillsLeaveOfIt)
{
    const GLColor table(0.2f, 0.2f, 0.3f, 1.0f);
    const GLColor even(0.3f, 0.3f, 0.4f, 1.0f);
    const GLColor odd(0.25f, 0.25f, 0.35f, 1.0f);
    const GLColor text(1.0f, 1.0f, 0.0f, 0.8f);
    // A table's background, most of it under rows drawn after it, with
    // translucent marks between that must still blend over the background.
    const RenderStats stats = Batch([&] {
        m_rend->FillRect(&table, -1.0f, 1.0f, 1.0f, -1.0f);
        for (int k = 0; k < 6; ++k) {
            const float top = 0.9f - 0.25f * static_cast<float>(k);
            m_rend->FillRect(k % 2 ? &odd : &even, -0.9f, top, 0.8f, top - 0.25f);
            m_rend->FillRect(&text, -0.85f, top - 0.05f, -0.5f, top - 0.2f);
        }
        m_rend->FillRect(&text, 0.85f, 0.9f, 0.95f, -0.9f);
    });
    // Marks 6 x 0.35 x 0.15 + 0.1 x 1.8 of 2 x 2: the background adds only
    // what the rows (1.7 x 1.5, 0.64 window-fulls) leave of it, and a seam
    // a pixel wide inside each row's edges.
    const double marks = (6 * 0.35 * 0.15 + 0.1 * 1.8) / 4.0;
    EXPECT_NEAR(stats.pixelsFilled, 1.0 + marks, 0.06);
    EXPECT_EQ(DifferenceFromReference(), 0u);
}

TEST_F(RendBatch, EveryPixelALineTouchesLiesWithinItsBounds)
{
    // Merging trusts these bounds to tell which primitives share no pixel.
    const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);
    struct Case {
        float x0, y0, x1, y1;
    };
    const Case cases[] = {
        { -0.8f, 0.1013f, 0.7f, 0.1013f },  // across, between pixel rows
        { -0.8f, 0.1016f, 0.7f, 0.1016f },  // across, on a pixel row
        { 0.3071f, -0.9f, 0.3071f, 0.6f },  // up
        { -0.7f, -0.6f, 0.5f, 0.45f },      // slanted
        { -0.2133f, 0.2f, -0.2133f, 0.2f }, // a point
    };
    for (float width : { 1.0f, 1.2f, 1.4f, 2.0f, 3.0f }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "width " << width << " from " << c.x0 << "," << c.y0);
            m_gl->Clear(0.0f, 0.0f, 0.0f, 1.0f);
            Batch([&] { m_rend->DrawLine(&white, c.x0, c.y0, c.x1, c.y1, width); });
            const std::vector<DrawList::Command>& commands = m_rend->modern->list.Commands();
            ASSERT_EQ(commands.size(), 1u);
            const PixelBounds bounds = commands[0].bounds;
            const std::vector<uint8_t> pixels = m_gl->Pixels();
            size_t touched = 0;
            size_t outside = 0;
            for (int y = 0; y < Height(); ++y) {
                for (int x = 0; x < Width(); ++x) {
                    if (pixels[(static_cast<size_t>(y) * Width() + x) * 4] == 0)
                        continue;
                    ++touched;
                    const PixelBounds square { float(x), float(y), float(x + 1), float(y + 1) };
                    outside += !bounds.Contains(square);
                }
            }
            EXPECT_EQ(outside, 0u);
            if (c.x0 != c.x1 || c.y0 != c.y1) {
                EXPECT_GT(touched, 0u);
            }
        }
    }
}

TEST_F(RendBatch, TheBlurHasAProgramOfItsOwn)
{
    ASSERT_TRUE(m_rend->modern->Init());
    EXPECT_EQ(glGetUniformLocation(m_rend->modern->program, "uBlurSigma"), -1);
    EXPECT_GE(glGetUniformLocation(m_rend->modern->blurProgram, "uBlurSigma"), 0);

    // A 4 x 4 checkerboard, black and white: sharp as it is, grey blurred.
    uint8_t texels[64];
    for (int i = 0; i < 16; ++i) {
        const uint8_t value = ((i % 4) + (i / 4)) % 2 ? 255 : 0;
        texels[i * 4] = texels[i * 4 + 1] = texels[i * 4 + 2] = value;
        texels[i * 4 + 3] = 255;
    }
    const uint32_t checker = m_rend->CreateTextureRGBA(texels, 4, 4, false);
    m_textures.push_back(checker);
    const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);
    const RenderStats stats = Batch([&] {
        m_rend->DrawTexturedRect(checker, &white, -1.0f, 1.0f, 0.0f, -1.0f, 0, 0, 1, 1);
        m_rend->DrawBlurredTexturedRect(checker, &white, 0.0f, 1.0f, 1.0f, -1.0f, 0, 0, 1, 1, 2.0f);
    });
    EXPECT_EQ(stats.drawCalls, 2u);
    EXPECT_EQ(stats.programBinds, 2u);
    const auto sharp = PixelAtNdc(-0.5f + 0.125f, 0.5f + 0.125f);
    EXPECT_TRUE(sharp[0] == 0 || sharp[0] == 255) << int(sharp[0]);
    const auto blurred = PixelAtNdc(0.5f + 0.125f, 0.5f + 0.125f);
    EXPECT_GT(blurred[0], 40);
    EXPECT_LT(blurred[0], 215);
    EXPECT_EQ(DifferenceFromReference(), 0u);
}

TEST_F(RendBatch, AFrameEqualToTheLastDrawnIsNotDrawnAgain)
{
    const GLColor red(1.0f, 0.0f, 0.0f, 1.0f);
    GLColor moving(0.0f, 0.0f, 1.0f, 1.0f);
    float left = -0.5f;
    bool withFooter = false;
    std::string footer = "FPS 60.0";
    UseCore();
    UseBundledFont();
    // The text's atlas exists before the first frame (making it is a change).
    ASSERT_GT(m_rend->ttf->GetCellWidth(20), 0);
    const auto frame = [&] {
        m_rend->BeginFrame();
        m_rend->FillRect(&red, -1.0f, 1.0f, 1.0f, 0.0f);
        m_rend->FillRect(&moving, left, -0.5f, left + 0.2f, -0.7f);
        if (withFooter) {
            m_rend->SetDigestExempt(true);
            m_rend->DrawText(footer.c_str(), 20, &red, -0.9f, -0.9f);
            m_rend->SetDigestExempt(false);
        }
        const bool changed = m_rend->EndFrame();
        if (changed)
            m_rend->SubmitFrame();
        return changed;
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        bool drawn;
    };
    const Step steps[] = {
        { "the first frame", [] {}, true },
        { "nothing changed", [] {}, false },
        { "a rectangle moved", [&] { left = -0.4f; }, true },
        { "a colour changed", [&] { moving.g = 0.5f; }, true },
        { "nothing changed again", [] {}, false },
        { "a text that does not count appeared", [&] { withFooter = true; }, false },
        { "only the uncounted text changed", [&] { footer = "FPS 59.0"; }, false },
        { "the system asked for a redraw", [&] { m_rend->RequestRedraw(); }, true },
        { "a texture was made", [&] { m_textures.push_back(SolidTexture(1, 2, 3)); }, true },
        { "the window was resized", [&] { m_rend->width = Width() - 8; }, true },
    };
    uint64_t drawn = m_rend->framesDrawn;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(frame(), step.drawn);
        EXPECT_EQ(m_rend->framesDrawn - drawn, step.drawn ? 1u : 0u);
        drawn = m_rend->framesDrawn;
    }
}

} // namespace
