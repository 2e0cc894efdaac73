// UI zoom and clamp helpers.
#include "core/UiZoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks that one global zoom factor is limited to 0.2 to 3.0 and then applied by the scaling
// helpers. SetUiZoom stores the factor in uiZoom, and ScaleUiPixels and ScaleUiValue read it on
// later calls, so a test sets the zoom before it scales. The clamp helpers take their bounds as
// arguments and need no fixture.
class UiZoomTest : public ::testing::Test {
protected:
    // The zoom outlives a test, so it is put back to 1.0 for whichever test runs next.
    void TearDown() override { SetUiZoom(1.0); }
};

} // namespace

TEST_F(UiZoomTest, ZoomIsKeptInRangeAndNonFiniteValuesAreRefused)
{
    struct Case {
        double requested;
        double stored;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The order of the rows matters: the three refused values expect 3.0 only because the row
    // before them stored 3.0.
    const Case cases[] = {
        { 1.5, 1.5 }, { 0.1, 0.2 }, { 5.0, 3.0 }, { 0.2, 0.2 }, { 3.0, 3.0 },
        { nan, 3.0 }, { inf, 3.0 }, { -inf, 3.0 }, // refused: the previous value stays
        { 0.75, 0.75 },
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(SetUiZoom(c.requested), c.stored) << c.requested;
        EXPECT_DOUBLE_EQ(uiZoom, c.stored) << c.requested;
    }
}

TEST_F(UiZoomTest, PixelsScaleRoundAndClamp)
{
    struct Case {
        double zoom;
        double value;
        int min;
        int max;
        int expected;
    };
    const Case cases[] = {
        { 1.5, 10, 8, 14, 14 },  // 15 limited to 14
        { 1.5, 10, 20, 14, 20 }, // the maximum is raised to the minimum
        { 1.0, 2.5, 0, 100, 3 }, // halves away from zero
        { 1.0, -2.5, -10, 100, -3 },
        { 0.5, 9, 1, 100, 5 },   // 4.5 rounds up
        { 2.0, 7, 1, 100, 14 },
        { 1.0, std::numeric_limits<double>::quiet_NaN(), 4, 9, 4 },
    };
    for (const Case& c : cases) {
        SetUiZoom(c.zoom);
        EXPECT_EQ(ScaleUiPixels(c.value, c.min, c.max), c.expected) << c.zoom << " × " << c.value;
    }
}

TEST_F(UiZoomTest, ValuesScaleWithoutRounding)
{
    SetUiZoom(1.5);
    EXPECT_DOUBLE_EQ(ScaleUiValue(3.0, 0.0, 10.0), 4.5);
    // 3.0 × 1.5 is 4.5, which is below the minimum of 5.0.
    EXPECT_DOUBLE_EQ(ScaleUiValue(3.0, 5.0, 10.0), 5.0);
    EXPECT_DOUBLE_EQ(ScaleUiValue(30.0, 0.0, 10.0), 10.0);
    // The maximum of 10 is first raised to the minimum of 50, so 45 ends up as 50.
    EXPECT_DOUBLE_EQ(ScaleUiValue(30.0, 50.0, 10.0), 50.0);
}

TEST(ClampTest, ClampsRaiseTheirBoundsFirst)
{
    struct IntCase {
        int value, min, max, expected;
    };
    // An integer minimum below 1 is raised to 1, so 0 in -4..10 gives 1.
    const IntCase ints[] = { { 5, 0, 3, 3 }, { 0, -4, 10, 1 }, { 7, 2, 1, 2 }, { 4, 2, 9, 4 } };
    for (const IntCase& c : ints) {
        EXPECT_EQ(ClampInt(c.value, c.min, c.max), c.expected) << c.value << " in " << c.min << ".." << c.max;
    }
    struct DoubleCase {
        double value, min, max, expected;
    };
    // Here a negative minimum stands: -1 stays -1, and -9 stops at -4.
    const DoubleCase doubles[] = { { 5, 0, 3, 3 }, { -1, -4, 10, -1 }, { 7, 2, 1, 2 }, { -9, -4, 10, -4 } };
    for (const DoubleCase& c : doubles) {
        EXPECT_DOUBLE_EQ(ClampDouble(c.value, c.min, c.max), c.expected) << c.value;
    }
}
