// Window drawing read back from an offscreen framebuffer: background, a child
// clipped to the window, the status bar band, and an iconified window's title
// band only. Needs a display (Xvfb) with a GL 4.6 context.
#include "core/RenderFixture.h"
#include "support/ToolkitTestEnv.h"

#include "core/GLColor.h"
#include "widgets/GLWindow.h"

#include <memory>

using namespace ombrixtest;

namespace {

class WindowDrawTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        UseCore();
        window.Init();
        window.hasFrame = false;
        window.frameShown = false;
        window.hasTitleBar = false;
        window.x1 = -0.5;
        window.y1 = 0.5;
        window.x2 = 0.5;
        window.y2 = -0.5;
        window.background->Set(1.0f, 0.0f, 0.0f, 1.0f);
        // The child starts in the middle of the window and reaches far beyond it.
        auto child = std::make_unique<GLChildWindow>();
        child->sx1 = 0.5;
        child->sy1 = 0.5;
        child->sx2 = 2.0;
        child->sy2 = 2.0;
        GLChildWindow* added = window.AddChild(1, std::move(child));
        added->background->Set(0.0f, 0.0f, 1.0f, 1.0f);
    }
    void TearDown() override
    {
        window.Deinit();
        RenderTest::TearDown();
    }

    ToolkitTestEnv env { kWidth, kHeight };
    GLWindow window { 5 };
};

TEST_F(WindowDrawTest, ChildIsClippedToTheWindow)
{
    window.Draw(0.0, 0.0);
    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.25f, 0.25f), 255, 0, 0)); // window background
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.25f, -0.25f), 0, 0, 255)); // the child inside the window
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.75f, -0.75f), 0, 0, 0));   // the child's overhang is clipped
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.25f, -0.75f), 0, 0, 0));
    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.75f, 0.75f), 0, 0, 0));
}

TEST_F(WindowDrawTest, OffsetShiftsEverythingAndStatusBarCoversTheBottom)
{
    window.statusBarShown = true;
    window.Draw(0.25, 0.0);
    // The status bar band (22 px) at the bottom, left of the child: its 95 %
    // dark fill over the red background.
    const auto status = PixelAtNdc(-0.1f, -0.375f);
    EXPECT_TRUE(ColorNear(status, 37, 24, 34, 6)) << int(status[0]) << "," << int(status[1]) << "," << int(status[2]);
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.5f, -0.1f), 0, 0, 255));
    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.4f, 0.25f), 0, 0, 0)); // left of the shifted window
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.7f, 0.25f), 255, 0, 0));
}

TEST_F(WindowDrawTest, IconifiedWindowShowsOnlyItsTitleBand)
{
    window.hasTitleBar = true;
    window.iconified = true;
    window.Draw(0.0, 0.0);
    const double titleMiddle = 0.5 - window.FrameInsetY() - window.TitleBarHeight() / 2;
    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.45f, float(titleMiddle)), 191, 191, 0)); // title bar colour
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.25f, -0.25f), 0, 0, 0));                   // no child
    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.25f, 0.0f), 0, 0, 0));                    // no background below
}

TEST_F(WindowDrawTest, TitleBarShowsCaptionAndButtonGlyphs)
{
    UseBundledFont();
    window.hasTitleBar = true;
    window.x1 = -0.9;
    window.x2 = 0.9;
    window.y1 = 0.9;
    window.y2 = -0.9;
    window.titleHeight = 0.2; // about 26 px at 256 px
    // Counts pixels near a colour inside an NDC rectangle.
    auto count = [this](double l, double t, double r, double b, int red, int green, int blue) {
        int n = 0;
        for (double y = b; y < t; y += 1.0 / kHeight)
            for (double x = l; x < r; x += 1.0 / kWidth)
                n += ColorNear(PixelAtNdc(float(x), float(y)), red, green, blue, 40);
        return n;
    };
    const double top = 0.9 - window.FrameInsetY(), bottom = top - window.TitleBarHeight();
    double ml, mt, mr, mb, cl, ct, cr, cb;
    ASSERT_TRUE(window.TitleButtonRect(kTitleButtonMaximize, ml, mt, mr, mb));
    ASSERT_TRUE(window.TitleButtonRect(kTitleButtonClose, cl, ct, cr, cb));

    window.title.clear();
    window.Draw(0.0, 0.0);
    EXPECT_EQ(count(-0.85, top, ml, bottom, 0, 0, 0), 0);
    EXPECT_GT(count(cl, ct, cr, cb, 128, 128, 128), 0); // the close glyph

    m_gl->Clear(0.0f, 0.0f, 0.0f, 1.0f);
    window.title = "Lobby";
    window.Draw(0.0, 0.0);
    EXPECT_GT(count(-0.85, top, ml, bottom, 0, 0, 0), 10); // black caption on the yellow bar
}

} // namespace
