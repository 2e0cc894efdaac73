// Draws one failure toast into an offscreen framebuffer and checks the card's
// accent bar, its background and the untouched screen around it. Needs Xvfb.
#include "core/RenderFixture.h"

#include "desktop/Tavrin.h"
#include "widgets/ToolkitClock.h"

#include <gtest/gtest.h>

namespace {

class NotificationDrawTest : public ombrixtest::RenderTest {
protected:
    int Width() const override { return 400; }
    int Height() const override { return 300; }
    void TearDown() override
    {
        toolkitclock::SetTicksSource({});
        RenderTest::TearDown();
    }
};

TEST_F(NotificationDrawTest, FailureCardIsDrawnInTheTopRightCorner)
{
    UseCore();
    UseBundledFont();
    uint64_t now = 1000;
    toolkitclock::SetTicksSource([&now] { return now; });
    Tavrin shell;
    shell.AddNotification(kNotificationFailure, "Sync failed", "missing map", 8000);
    now = 2000; // fully faded in

    shell.DrawNotifications();

    // 400 px wide: the card spans x 18..382; one line of text makes it 76 px
    // high below y 282 (pixels from the bottom-left corner).
    EXPECT_TRUE(ombrixtest::ColorNear(m_gl->Pixel(21, 240), 235, 77, 77, 6)); // accent bar
    EXPECT_TRUE(ombrixtest::ColorNear(m_gl->Pixel(370, 212), 45, 20, 20, 6)); // card background
    EXPECT_TRUE(ombrixtest::ColorNear(m_gl->Pixel(10, 240), 0, 0, 0, 2)); // left of the card
    EXPECT_TRUE(ombrixtest::ColorNear(m_gl->Pixel(200, 150), 0, 0, 0, 2)); // below the card
    EXPECT_TRUE(ombrixtest::ColorNear(m_gl->Pixel(200, 292), 0, 0, 0, 2)); // above the card
}

TEST_F(NotificationDrawTest, NothingIsDrawnOnTheFirstFrameOfAToast)
{
    UseCore();
    UseBundledFont();
    toolkitclock::SetTicksSource([] { return uint64_t { 500 }; });
    Tavrin shell;
    shell.AddNotification(kNotificationFailure, "Sync failed", "missing map", 8000);
    shell.DrawNotifications();
    EXPECT_TRUE(ombrixtest::ColorNear(m_gl->Pixel(21, 240), 0, 0, 0, 2));
}

} // namespace
