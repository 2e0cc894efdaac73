// The label's text size from its height and the factory's replacement of a same-id child.
#include "WidgetWindowFixture.h"

#include "core/GLColor.h"
#include "core/UiZoom.h"
#include "widgets/GLButton.h"
#include "widgets/GLLabel.h"
#include "widgets/WidgetState.h"

namespace {

using ombrixtest::WidgetWindowTest;
using LabelTest = WidgetWindowTest;

TEST_F(LabelTest, FontSizeFollowsTheHeightOrTheFixedSize)
{
    GLLabel* label = AddChildLabel(&window, 2);
    // Without a renderer the base font size counts as 32, so 1.2 × 32 = 38.4 px is ratio 1.
    const struct {
        int fontPx;
        bool scale;
        double heightPx;
        double zoom;
        int want;
    } cases[] = {
        { 0, true, 40, 1.0, 26 },    // 0.65 × 40
        { 0, true, 40, 1.5, 39 },    // then the UI zoom
        { 0, true, 5, 1.0, 8 },      // never below 8
        { 14, false, 200, 1.0, 14 }, // fixed
        { 14, true, 76.8, 1.0, 28 }, // ratio 2
        { 14, true, 500, 1.0, 56 },  // ratio capped at 4
        { 20, true, 5, 1.0, 10 },    // ratio floored at 0.5
    };
    for (const auto& c : cases) {
        label->fontPx = c.fontPx;
        label->scaleFontWithHeight = c.scale;
        SetUiZoom(c.zoom);
        EXPECT_EQ(label->FontSizeForHeight(c.heightPx), c.want) << c.fontPx << " " << c.heightPx;
    }
}

TEST_F(LabelTest, FactoryReplacesTheSameIdAndLabelsKeepNoState)
{
    GLButton* button = AddChildButton(&window, 2);
    ASSERT_NE(button->fillColor, nullptr);
    GLLabel* label = AddChildLabel(&window, 2);
    EXPECT_EQ(window.FindChild(2), label);
    EXPECT_EQ(label->text, "Label");
    EXPECT_EQ(label->parent, &window);
    EXPECT_EQ(label->debugLabel, "7:2:");
    EXPECT_TRUE(SaveChildState(label).is_null());

    label->ApplyDefaultStyle();
    EXPECT_TRUE(label->drawBackground);
    EXPECT_EQ(label->fontPx, 14);
    EXPECT_FLOAT_EQ(label->borderColor->b, 0.86f);
}

} // namespace
