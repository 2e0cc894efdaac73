// A button drawn into an offscreen framebuffer: a contained image between the
// fill bands, and the bevel's inner outline only on a button 44 px or more on
// its shorter side. Needs a display (Xvfb) with a GL 4.6 context.
#include "core/RenderFixture.h"
#include "support/ToolkitTestEnv.h"

#include "core/GLColor.h"
#include "widgets/GLButton.h"

#include <SDL.h>

#include <memory>
#include <string>

using namespace ombrixtest;

namespace {

class ButtonDrawTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        UseCore();
        button = CreateGLButton(1);
        button->Init();
        button->caption.clear();
    }
    void TearDown() override
    {
        button->Deinit();
        button.reset();
        RenderTest::TearDown();
    }

    // A solid 4 × 4 picture written as BMP below the temporary home.
    std::string WritePicture(uint8_t r, uint8_t g, uint8_t b)
    {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, r, g, b, 255));
        const std::string path = (Home().Root() / "picture.bmp").string();
        SDL_SaveBMP(surface, path.c_str());
        SDL_FreeSurface(surface);
        return path;
    }

    ToolkitTestEnv env { kWidth, kHeight };
    std::unique_ptr<GLButton> button;
};

TEST_F(ButtonDrawTest, ContainedImageSitsInTheMiddleOfTheFill)
{
    ASSERT_TRUE(button->SetImage(WritePicture(0, 0, 255)));
    ASSERT_NE(button->imageTexture, 0u);
    button->imageFit = 1;
    // 128 × 64 px: the square picture covers the middle 64 px.
    button->Draw(-0.5, 0.25, 0.5, -0.25, 0.0, 0.0);
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.0f, 0.0f), 0, 0, 255));
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.2f, 0.1f), 0, 0, 255));
    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.4f, 0.0f), 153, 77, 0));
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.4f, -0.1f), 153, 77, 0));
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.0f, 0.4f), 0, 0, 0)); // outside the button

    button->ReleaseImage();
    EXPECT_EQ(button->imageTexture, 0u);
    EXPECT_FALSE(button->hasImage);
}

TEST_F(ButtonDrawTest, InnerBevelOutlineOnlyOnLargerButtons)
{
    button->bevel = true;
    button->bevelKind = 1;
    button->borderColor->a = 0.0f; // no frame over the bevel
    const double px = 2.0 / kWidth;
    // The inner outline of a sunken bevel runs 6 px inside the left edge, in the light colour.
    const auto outlineLit = [&](double heightPx) {
        m_gl->Clear(0.0f, 0.0f, 0.0f, 1.0f);
        button->Draw(-0.5, heightPx * px / 2, 0.5, -heightPx * px / 2, 0.0, 0.0);
        for (int column = 4; column <= 7; ++column) {
            const auto p = m_gl->Pixel(64 + column, kHeight / 2);
            if (p[0] > 220 && p[1] > 220 && p[2] > 220)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(outlineLit(60));
    EXPECT_FALSE(outlineLit(43));
    // Both sizes draw the dark left band 2..4 px inside the edge.
    EXPECT_TRUE(ColorNear(m_gl->Pixel(64 + 3, kHeight / 2), 0, 0, 0));
}

} // namespace
