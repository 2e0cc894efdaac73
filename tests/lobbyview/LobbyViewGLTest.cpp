// The lobby view's primitives through the core's real renderer, read back as
// pixels: nested clips limit drawing and put the scissor state back, and text
// leaves the texturing switch as it found it.
#include "core/RenderFixture.h"

#include "lobbyview/LobbyViewPrimitives.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

using namespace lobbyview;

namespace {

class ViewGL : public ombrixtest::RenderTest { };

TEST_F(ViewGL, NestedClipsLimitDrawingAndRestoreTheScissor)
{
    UseCore();
    const GLColor green { 0.0f, 1.0f, 0.0f, 1.0f };
    const GLColor red { 1.0f, 0.0f, 0.0f, 1.0f };
    const GLColor blue { 0.0f, 0.0f, 1.0f, 1.0f };
    const GLColor white { 1.0f, 1.0f, 1.0f, 1.0f };
    glDisable(GL_SCISSOR_TEST);
    {
        ScopedClip outer(-1.0, 0.0, -1.0, 1.0); // the left half
        DrawFilledRect(green, -1.0, 1.0, 1.0, -1.0);
        {
            ScopedClip inner(-1.0, -0.5, -1.0, 0.0); // the lower left quarter of it
            DrawFilledRect(red, -1.0, 1.0, 1.0, -1.0);
        }
        // Back to the outer clip: a band across the top stays in the left half.
        DrawFilledRect(blue, -1.0, 1.0, 1.0, 0.5);
    }
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_FALSE);
    DrawFilledRect(white, -1.0, -0.9, 1.0, -1.0);

    EXPECT_TRUE(ombrixtest::ColorNear(PixelAtNdc(-0.75, 0.75), 0, 0, 255));
    EXPECT_TRUE(ombrixtest::ColorNear(PixelAtNdc(0.5, 0.75), 0, 0, 0));
    EXPECT_TRUE(ombrixtest::ColorNear(PixelAtNdc(-0.75, -0.5), 255, 0, 0));
    EXPECT_TRUE(ombrixtest::ColorNear(PixelAtNdc(-0.25, -0.5), 0, 255, 0));
    EXPECT_TRUE(ombrixtest::ColorNear(PixelAtNdc(0.5, -0.5), 0, 0, 0));
    EXPECT_TRUE(ombrixtest::ColorNear(PixelAtNdc(0.5, -0.95), 255, 255, 255));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ViewGL, TextDrawsAndLeavesTexturingAsItWas)
{
    UseCore();
    UseBundledFont();
    const GLColor yellow { 1.0f, 1.0f, 0.0f, 1.0f };
    for (bool texturing : { false, true }) {
        SCOPED_TRACE(texturing);
        m_gl->Clear(0.0f, 0.0f, 0.0f, 1.0f);
        if (texturing)
            glEnable(GL_TEXTURE_2D);
        else
            glDisable(GL_TEXTURE_2D);
        DrawTextPx("MMMMMMMM", 14, yellow, -0.9, 0.0);
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D) == GL_TRUE, texturing);

        int lit = 0;
        const std::vector<uint8_t> pixels = m_gl->Pixels();
        for (size_t i = 0; i + 3 < pixels.size(); i += 4)
            lit += pixels[i] > 128 && pixels[i + 1] > 128 && pixels[i + 2] < 64 ? 1 : 0;
        EXPECT_GT(lit, 50);
        // The text stays within its cells: eight cells from x = -0.9.
        const double right = -0.9 + TextWidth("MMMMMMMM", 14);
        EXPECT_TRUE(ombrixtest::ColorNear(PixelAtNdc(static_cast<float>(right + 0.1), 0.0f), 0, 0, 0));
    }
    glDisable(GL_TEXTURE_2D);
}

} // namespace
