// Occlusion culling on plain rectangles: cover, alpha-driven opacity, the two
// visibility limits and the cover left behind by a culled window.
#include "desktop/Culling.h"

#include <gtest/gtest.h>

using tavrincull::CullFrontToBack;
using tavrincull::CullRect;
using tavrincull::CullWindow;
using tavrincull::VisibleFraction;

namespace {

const CullRect kScreen { -1, 1, 1, -1 };
// A unit square on the left side of the screen; covers below hide its left part.
const CullRect kUnit { -1, 1, 0, 0 };

// A cover that hides the unit square except a strip of the given width on its right.
CullRect CoverLeaving(double visibleWidth) { return { -1, 1, -visibleWidth, 0 }; }

} // namespace

TEST(Culling, VisibleFractionOfOverlaps)
{
    struct Case {
        const char* name;
        std::vector<CullRect> covers;
        double fraction;
    } cases[] = {
        { "no cover", {}, 1.0 },
        { "full screen cover", { kScreen }, 0.0 },
        { "disjoint cover", { { 0.5, 1, 1, 0.5 } }, 1.0 },
        { "left half", { { -1, 1, -0.5, 0 } }, 0.5 },
        { "hole in the middle", { { -0.75, 0.75, -0.25, 0.25 } }, 0.75 },
        // Two covers overlapping each other must not subtract the shared area twice.
        { "overlapping covers", { { -1, 1, -0.5, 0 }, { -0.75, 1, -0.25, 0 } }, 0.25 },
        { "touching edge only", { { 0, 1, 1, 0 } }, 1.0 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(VisibleFraction(kUnit, c.covers), c.fraction, 1e-12) << c.name;
}

TEST(Culling, LimitsForImportantAndOtherWindows)
{
    struct Case {
        double visible; // visible share of the back window
        bool important;
        bool culled;
    } cases[] = {
        { 0.25, false, true },
        { 0.25, true, false },
        { 0.30, false, true }, // exactly 30 % counts as culled
        { 0.3125, false, false },
        { 0.08, true, true }, // exactly 8 % counts as culled, even when important
        { 0.09375, true, false },
        { 0.05, true, true },
        { 1.0, false, false },
    };
    for (const auto& c : cases) {
        const std::vector<CullWindow> order {
            { CoverLeaving(c.visible), false, true },
            { kUnit, c.important, false },
        };
        const std::vector<bool> culled = CullFrontToBack(order);
        if (c.visible < 1) {
            EXPECT_FALSE(culled[0]);
        }
        EXPECT_EQ(culled[1], c.culled) << "visible " << c.visible << " important " << c.important;
    }
}

TEST(Culling, OnlyOpaqueWindowsCover)
{
    const std::vector<CullWindow> behindTranslucent { { kScreen, false, false }, { kUnit, false, false } };
    EXPECT_EQ(CullFrontToBack(behindTranslucent), (std::vector<bool> { false, false }));

    const std::vector<CullWindow> behindOpaque { { kScreen, false, true }, { kUnit, true, false } };
    EXPECT_EQ(CullFrontToBack(behindOpaque), (std::vector<bool> { false, true }));
}

TEST(Culling, CulledOpaqueWindowStillCovers)
{
    // Front: opaque full screen. Middle: opaque window, culled. Back: a window
    // that only the middle one hides; it must stay hidden.
    const std::vector<CullWindow> order {
        { { -1, 1, 1, 0 }, false, true },
        { { -1, 1, 1, -1 }, false, true },
        { { -1, 0, 1, -1 }, false, false },
    };
    const std::vector<bool> culled = CullFrontToBack(order);
    EXPECT_EQ(culled, (std::vector<bool> { false, false, true }));

    const std::vector<CullWindow> hiddenCover {
        { kScreen, false, true },
        { kUnit, false, true }, // culled, and still a cover
        { { -0.9, 0.9, -0.1, 0.1 }, true, false },
    };
    EXPECT_EQ(CullFrontToBack(hiddenCover), (std::vector<bool> { false, true, true }));
}

TEST(Culling, EmptyWindowsAreAlwaysCulled)
{
    const std::vector<CullWindow> order {
        { { 0, 1, 0, 0 }, true, false },   // zero width
        { { 0, 0.5, 1, 0.5 }, true, false }, // zero height
        { { 1, 1, 0, 0 }, true, false },   // inverted
        { kUnit, false, false },
    };
    EXPECT_EQ(CullFrontToBack(order), (std::vector<bool> { true, true, true, false }));
}
