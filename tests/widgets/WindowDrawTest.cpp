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

} // namespace
