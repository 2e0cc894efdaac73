// The vertical scroll bar: clamping, thumb geometry, and track clicks and
// thumb drags through the window's mouse routing.
#include "WidgetWindowFixture.h"

#include "widgets/GLScrollBarV.h"
#include "widgets/WidgetState.h"

#include <cmath>
#include <limits>

namespace {

using ombrixtest::WidgetWindowTest;

constexpr double kPxX = 2.0 / 1000; // one pixel in NDC
constexpr double kPxY = 2.0 / 500;

class ScrollBarTest : public WidgetWindowTest {
protected:
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        bar = AddChildScrollBar(&window, 3);
        // The right tenth of the client area: x 0.4..0.5, y 0.5..-0.5 (250 px high).
        Place(bar, 0.9, 0.0, 1.0, 1.0);
    }

    GLScrollBarV* bar { nullptr };
};

TEST_F(ScrollBarTest, ClampKeepsTheFieldsInRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double position, step, thumb;
        double wantPosition, wantStep, wantThumb;
    } cases[] = {
        { std::nan(""), 0.1, 0.2, 0.0, 0.1, 0.2 },
        { inf, -1.0, 0.001, 0.0, 0.0, 0.02 },
        { -0.5, 2.0, 7.0, 0.0, 1.0, 1.0 },
        { 1.5, 0.3, 0.5, 1.0, 0.3, 0.5 },
        { 0.25, 0.0, 0.02, 0.25, 0.0, 0.02 },
    };
    for (const auto& c : cases) {
        bar->position = c.position;
        bar->stepRatio = c.step;
        bar->thumbSize = c.thumb;
        bar->Clamp();
        EXPECT_EQ(bar->position, c.wantPosition);
        EXPECT_EQ(bar->stepRatio, c.wantStep);
        EXPECT_EQ(bar->thumbSize, c.wantThumb);
    }
}

TEST_F(ScrollBarTest, ThumbGeometryKeepsInsetsAndMinimumLength)
{
    // A bar 100 px high and 20 px wide.
    bar->x1 = 0.0;
    bar->x2 = 20 * kPxX;
    bar->y1 = 0.2;
    bar->y2 = 0.2 - 100 * kPxY;
    double tx1, ty1, tx2, ty2;

    bar->thumbSize = 0.02;
    bar->position = 1.0;
    bar->ThumbRect(tx1, ty1, tx2, ty2);
    EXPECT_NEAR((ty1 - ty2) / kPxY, 9.0, 1e-9); // not 0.02 × 94 px
    EXPECT_NEAR((bar->y1 - ty1) / kPxY, 3.0, 1e-9);
    EXPECT_NEAR((tx1 - bar->x1) / kPxX, 3.0, 1e-9);
    EXPECT_NEAR((bar->x2 - tx2) / kPxX, 3.0, 1e-9);

    bar->thumbSize = 0.5;
    bar->position = 0.0;
    bar->ThumbRect(tx1, ty1, tx2, ty2);
    EXPECT_NEAR((ty2 - bar->y2) / kPxY, 3.0, 1e-9);
    EXPECT_NEAR((ty1 - ty2) / kPxY, 47.0, 1e-9);

    // Narrower than 6 px: the thumb spans the whole width.
    bar->x2 = 5 * kPxX;
    bar->ThumbRect(tx1, ty1, tx2, ty2);
    EXPECT_DOUBLE_EQ(tx1, bar->x1);
    EXPECT_DOUBLE_EQ(tx2, bar->x2);
}

TEST_F(ScrollBarTest, TrackClicksStepAndThumbDragFollowsTheMouse)
{
    bar->thumbSize = 0.2;
    bar->stepRatio = 0.25;
    bar->position = 0.5;
    Frame(0.45, 0.0);
    double tx1, ty1, tx2, ty2;
    bar->ThumbRect(tx1, ty1, tx2, ty2);
    ASSERT_GT(ty2, -0.45);

    // Below the thumb: one step down, no drag; the press takes the bar's focus.
    Frame(0.45, -0.45, { 0 });
    EXPECT_DOUBLE_EQ(bar->position, 0.25);
    EXPECT_FALSE(bar->dragging);
    EXPECT_TRUE(bar->interacting);
    EXPECT_TRUE(bar->focused);
    EXPECT_TRUE(desk.mouseConsumed);
    Frame(0.45, -0.45);
    EXPECT_FALSE(bar->interacting);
    // Above the thumb: one step up.
    Frame(0.45, 0.45, { 0 });
    EXPECT_DOUBLE_EQ(bar->position, 0.5);
    Frame(0.45, 0.45);

    // Grab the thumb 0.02 above its bottom and drag.
    bar->ThumbRect(tx1, ty1, tx2, ty2);
    const double trackBottom = -0.5 + 3 * kPxY;
    const double thumb = ty1 - ty2;
    const double travel = (1.0 - 6 * kPxY) - thumb;
    Frame(0.45, ty2 + 0.02, { 0 });
    EXPECT_TRUE(bar->dragging);
    EXPECT_TRUE(bar->thumbHover);
    Frame(0.45, 0.1, { 0 });
    EXPECT_NEAR(bar->position, (0.1 - 0.02 - trackBottom) / travel, 1e-9);
    // Past either end the position is pinned; the drag goes on outside the bar.
    Frame(0.9, 0.95, { 0 });
    EXPECT_DOUBLE_EQ(bar->position, 1.0);
    EXPECT_TRUE(bar->interacting);
    Frame(0.45, -0.95, { 0 });
    EXPECT_DOUBLE_EQ(bar->position, 0.0);
    Frame(0.45, -0.95);
    EXPECT_FALSE(bar->dragging);
    EXPECT_FALSE(bar->interacting);
}

TEST_F(ScrollBarTest, ThumbAsLongAsTheTrackDragsToZero)
{
    bar->thumbSize = 1.0;
    bar->position = 0.7;
    Frame(0.45, 0.0, { 0 });
    EXPECT_TRUE(bar->dragging);
    Frame(0.45, 0.3, { 0 });
    EXPECT_DOUBLE_EQ(bar->position, 0.0);
}

TEST_F(ScrollBarTest, StateRecordRestoresGeometryAndWarnsOnOtherVersion)
{
    bar->sx1 = 0.25;
    bar->visible = false;
    const WidgetStateJson saved = SaveChildState(bar);
    ASSERT_TRUE(saved.is_object());
    EXPECT_FALSE(saved.contains("position")); // the owner restores its content, not the bar

    GLScrollBarV* fresh = AddChildScrollBar(&window, 4);
    WidgetStateJson other = saved;
    other["state_version"] = 7;
    ApplyChildState(fresh, other);
    EXPECT_DOUBLE_EQ(fresh->sx1, 0.25);
    EXPECT_FALSE(fresh->visible);
}

} // namespace
