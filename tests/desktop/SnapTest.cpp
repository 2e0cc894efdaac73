// Snap zones of a dropped window: work area, corner-before-edge priority and
// the inclusive threshold.
#include "desktop/Snap.h"

#include <gtest/gtest.h>

using namespace tavrinsnap;

namespace {

constexpr int W = 1600;
constexpr int H = 900;

double Px(double px) { return 2 * px / W; }
double Py(double px) { return 2 * px / H; }

} // namespace

TEST(Snap, WorkAreaReservesMarginPanelAndStatusBand)
{
    const WorkArea withPanel = ComputeWorkArea(W, H, 118, 69);
    EXPECT_DOUBLE_EQ(withPanel.left, 2 * 8.0 / W - 1);
    EXPECT_DOUBLE_EQ(withPanel.right, 1 - 2 * 8.0 / W);
    EXPECT_DOUBLE_EQ(withPanel.top, 1 - 2 * 126.0 / H);
    EXPECT_DOUBLE_EQ(withPanel.bottom, 2 * 77.0 / H - 1);

    const WorkArea noPanel = ComputeWorkArea(W, H, 0, 69);
    EXPECT_DOUBLE_EQ(noPanel.top, 1 - 2 * 8.0 / H);

    // The status band is at least 44 and at most 256 px.
    EXPECT_DOUBLE_EQ(ComputeWorkArea(W, H, 0, 10).bottom, 2 * 52.0 / H - 1);
    EXPECT_DOUBLE_EQ(ComputeWorkArea(W, H, 0, 1000).bottom, 2 * 264.0 / H - 1);
    // A zero-sized screen counts as 1 x 1.
    EXPECT_DOUBLE_EQ(ComputeWorkArea(0, 0, 0, 69).left, 15.0);
}

TEST(Snap, ThresholdFollowsZoomWithinLimits)
{
    EXPECT_DOUBLE_EQ(SnapThresholdPx(1.0), 18.0);
    EXPECT_DOUBLE_EQ(SnapThresholdPx(0.2), 8.0);
    EXPECT_DOUBLE_EQ(SnapThresholdPx(2.0), 36.0);
    EXPECT_DOUBLE_EQ(SnapThresholdPx(3.0), 54.0);
}

TEST(Snap, ZonesInPriorityOrder)
{
    const WorkArea a = ComputeWorkArea(W, H, 0, 69);
    const double tx = Px(18), ty = Py(18);
    const double mx = a.MidX(), my = a.MidY();
    // A window in the middle of the screen, 0.4 wide and 0.4 high.
    const double w = 0.4, h = 0.4;
    struct Case {
        const char* name;
        double x1, y1; // top-left of the dropped window
        int code;
        double rx1, ry1, rx2, ry2;
    } cases[] = {
        { "top-left corner", a.left + tx / 2, a.top - ty / 2, SnapTopLeft, a.left, a.top, mx, my },
        { "top-right corner", a.right - w - tx / 2, a.top + ty / 2, SnapTopRight, mx, a.top, a.right, my },
        { "bottom-left corner", a.left - tx / 2, a.bottom + h, SnapBottomLeft, a.left, my, mx, a.bottom },
        { "bottom-right corner", a.right - w, a.bottom + h - ty / 2, SnapBottomRight, mx, my, a.right, a.bottom },
        { "top edge maximizes", -0.2, a.top, SnapMaximize, a.left, a.top, a.right, a.bottom },
        { "left half", a.left, 0.2, SnapLeftHalf, a.left, a.top, mx, a.bottom },
        { "right half", a.right - w, 0.2, SnapRightHalf, mx, a.top, a.right, a.bottom },
        { "bottom edge keeps x and height", -0.1, a.bottom + h + ty / 2, SnapBottomEdge, -0.1, a.bottom + h, -0.1 + w, a.bottom },
    };
    for (const Case& c : cases) {
        double x1 = c.x1, y1 = c.y1, x2 = c.x1 + w, y2 = c.y1 - h;
        int code = 0;
        EXPECT_TRUE(SnapToWorkArea(a, tx, ty, x1, y1, x2, y2, code)) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_NEAR(x1, c.rx1, 1e-12) << c.name;
        EXPECT_NEAR(y1, c.ry1, 1e-12) << c.name;
        EXPECT_NEAR(x2, c.rx2, 1e-12) << c.name;
        EXPECT_NEAR(y2, c.ry2, 1e-12) << c.name;
    }
}

TEST(Snap, ThresholdIsInclusiveAndNothingBeyond)
{
    const WorkArea a = ComputeWorkArea(W, H, 0, 69);
    const double tx = Px(18), ty = Py(18);
    // Exactly the threshold away from the left edge still snaps.
    double x1 = a.left + tx, y1 = 0.2, x2 = x1 + 0.4, y2 = -0.2;
    int code = 0;
    EXPECT_TRUE(SnapToWorkArea(a, tx, ty, x1, y1, x2, y2, code));
    EXPECT_EQ(code, SnapLeftHalf);

    // One pixel further away, nothing happens and the rectangle stays.
    x1 = a.left + Px(19);
    x2 = x1 + 0.4;
    y1 = 0.2;
    y2 = -0.2;
    const double keep[4] = { x1, y1, x2, y2 };
    code = 0;
    EXPECT_FALSE(SnapToWorkArea(a, tx, ty, x1, y1, x2, y2, code));
    EXPECT_EQ(code, SnapNone);
    EXPECT_EQ(x1, keep[0]);
    EXPECT_EQ(y1, keep[1]);
    EXPECT_EQ(x2, keep[2]);
    EXPECT_EQ(y2, keep[3]);
}

TEST(Snap, BottomEdgeKeepsAnIncomingCode)
{
    const WorkArea a = ComputeWorkArea(W, H, 0, 69);
    double x1 = -0.1, y1 = a.bottom + 0.4, x2 = 0.3, y2 = a.bottom;
    int code = SnapLeftHalf;
    EXPECT_TRUE(SnapToWorkArea(a, Px(18), Py(18), x1, y1, x2, y2, code));
    EXPECT_EQ(code, SnapLeftHalf);
    EXPECT_DOUBLE_EQ(y2, a.bottom);
}

TEST(Snap, DashedSegmentsMarchWithPhase)
{
    auto segs = DashedSegments(0, 50, 14, 9, 0);
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_DOUBLE_EQ(segs[0].from, 0);
    EXPECT_DOUBLE_EQ(segs[0].to, 14);
    EXPECT_DOUBLE_EQ(segs[1].from, 23);
    EXPECT_DOUBLE_EQ(segs[2].from, 46);
    EXPECT_DOUBLE_EQ(segs[2].to, 50); // cut at the end

    // A phase shifts the pattern back: the first dash is cut at the start.
    segs = DashedSegments(0, 50, 14, 9, 3.5);
    ASSERT_FALSE(segs.empty());
    EXPECT_DOUBLE_EQ(segs[0].from, 0);
    EXPECT_DOUBLE_EQ(segs[0].to, 10.5);
    EXPECT_DOUBLE_EQ(segs[1].from, 19.5);

    // A phase inside the gap leaves no empty piece at the start.
    segs = DashedSegments(0, 50, 14, 9, 20);
    ASSERT_FALSE(segs.empty());
    EXPECT_DOUBLE_EQ(segs[0].from, 3);
    for (const auto& s : segs)
        EXPECT_GT(s.to, s.from);
    EXPECT_TRUE(DashedSegments(5, 5, 14, 9, 0).empty());
}
