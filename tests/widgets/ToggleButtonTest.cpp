// The toggle button: state changes from mouse and keys in normal and
// momentary mode, the caption following the state, the saved state and the
// state box.
#include "WidgetWindowFixture.h"

#include "widgets/GLToggleButton.h"
#include "widgets/WidgetState.h"

#include <string>
#include <vector>

namespace {

using ombrixtest::WidgetWindowTest;

// Drives a toggle button in a window with mouse frames, key dispatches and direct calls, then
// compares its checked flag, caption and callbacks with expected values. SetUp hooks three
// recorders onto the button: notified keeps the onToggled values in order, clicks and releases
// count the other two callbacks. The base SetUp runs first because it initialises the window the
// button is added to. Frame carries the previous buttons over, so a press or release is a change
// between two successive frames.
class ToggleButtonTest : public WidgetWindowTest {
protected:
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        toggle = AddChildToggleButton(&window, 5);
        Place(toggle, 0.25, 0.25, 0.75, 0.75); // x -0.25..0.25, y 0.25..-0.25
        toggle->onToggled.push_back([this](bool value) { notified.push_back(value); });
        toggle->onClick.push_back([this] { ++clicks; });
        toggle->onRelease.push_back([this] { ++releases; });
    }

    GLToggleButton* toggle { nullptr };
    std::vector<bool> notified;
    int clicks { 0 };
    int releases { 0 };
};

TEST_F(ToggleButtonTest, MouseSequencesInNormalAndMomentaryMode)
{
    struct Step {
        double x, y;
        std::vector<int> down;
    };
    // The leading frame without buttons brings the mouse over the button before the press. (0.4,
    // 0.4) is inside the window but outside the button, whose right edge is at 0.25.
    const std::vector<Step> pressRelease { { 0, 0, {} }, { 0, 0, { 0 } }, { 0, 0, {} } };
    const std::vector<Step> releaseElsewhere { { 0, 0, {} }, { 0, 0, { 0 } }, { 0.4, 0.4, { 0 } }, { 0.4, 0.4, {} } };
    const std::vector<Step> rightButton { { 0, 0, {} }, { 0, 0, { 2 } }, { 0, 0, {} } };
    // A normal toggle flips on a release over the button, while onClick already runs at the press:
    // released elsewhere it gives one click and no notification. A momentary toggle turns on at
    // the press and off at the release over it; released elsewhere it stays on.
    const struct {
        const char* name;
        bool momentary;
        const std::vector<Step>& steps;
        std::vector<bool> notified;
        bool checked;
        int clicks;
    } cases[] = {
        { "normal press and release", false, pressRelease, { true }, true, 1 },
        { "momentary press and release", true, pressRelease, { true, false }, false, 1 },
        { "normal release elsewhere", false, releaseElsewhere, {}, false, 1 },
        { "momentary release elsewhere", true, releaseElsewhere, { true }, true, 1 },
        { "right button", false, rightButton, {}, false, 0 },
    };
    for (const auto& c : cases) {
        // This silent reset must also refresh the caption: the right-button case follows one that
        // ended checked, and expects OFF.
        toggle->SetChecked(false, false);
        toggle->momentary = c.momentary;
        toggle->pressed = false;
        notified.clear();
        clicks = 0;
        for (const Step& s : c.steps) {
            // Frame takes an initializer list, which cannot be built from a vector, so the first
            // button picks a literal list; a value other than 0 is sent as button 2.
            if (s.down.empty())
                Frame(s.x, s.y);
            else if (s.down[0] == 0)
                Frame(s.x, s.y, { 0 });
            else
                Frame(s.x, s.y, { 2 });
        }
        Frame(0.45, -0.45); // away, so the next case starts with a mouse-over
        EXPECT_EQ(notified, c.notified) << c.name;
        EXPECT_EQ(toggle->checked, c.checked) << c.name;
        EXPECT_EQ(toggle->caption, c.checked ? "ON" : "OFF") << c.name;
        EXPECT_EQ(clicks, c.clicks) << c.name;
        env.seconds += 1.0; // no double clicks between cases
    }
}

TEST_F(ToggleButtonTest, KeysFlipANormalToggleOnly)
{
    toggle->focused = true;
    EXPECT_TRUE(DispatchKeyToWindow(&window, kKeySpace, false, false, false));
    EXPECT_TRUE(toggle->checked);
    EXPECT_EQ(notified, (std::vector<bool> { true }));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(releases, 1);
    EXPECT_FALSE(DispatchKeyToWindow(&window, kKeySpace, false, true, false));

    toggle->momentary = true;
    EXPECT_TRUE(DispatchKeyToWindow(&window, kKeyReturn, false, false, false));
    EXPECT_TRUE(toggle->checked);
    EXPECT_EQ(notified.size(), 1u);
    // The refused key added no click: 1 from space, 0 from the refusal, 1 from return.
    EXPECT_EQ(clicks, 2);
}

TEST_F(ToggleButtonTest, SettingTheSameValueNotifiesNothing)
{
    toggle->SetChecked(false, true);
    toggle->SetChecked(true, true);
    toggle->SetChecked(true, true);
    EXPECT_EQ(notified, (std::vector<bool> { true }));
    toggle->captionFollowsState = false;
    toggle->caption = "Mine";
    toggle->SetChecked(false, true);
    EXPECT_EQ(toggle->caption, "Mine");
}

TEST_F(ToggleButtonTest, StateRoundTripAndRejectedRecords)
{
    toggle->SetChecked(true, false);
    const WidgetStateJson saved = SaveChildState(toggle);
    EXPECT_EQ(saved, (WidgetStateJson { { "id", 5u }, { "type", "widget" }, { "state_version", 1 }, { "checked", true } }));

    GLToggleButton* fresh = AddChildToggleButton(&window, 6);
    std::vector<bool> freshNotified;
    fresh->onToggled.push_back([&](bool v) { freshNotified.push_back(v); });
    // Loading sets the value and the caption without running onToggled.
    ApplyChildState(fresh, saved);
    EXPECT_TRUE(fresh->checked);
    EXPECT_EQ(fresh->caption, "ON");
    EXPECT_TRUE(freshNotified.empty());

    // The button is checked at this point, so a record wrongly taken as false would show.
    const struct {
        const char* name;
        WidgetStateJson record;
    } rejected[] = {
        { "number", { { "checked", 0 } } },
        { "string", { { "checked", "false" } } },
        { "missing", WidgetStateJson::object() },
        { "other version", { { "checked", false }, { "state_version", 2 } } },
    };
    for (const auto& r : rejected) {
        fresh->caption = "stale";
        ApplyChildState(fresh, r.record);
        EXPECT_TRUE(fresh->checked) << r.name;
    }
    // A rejected value still refreshes the caption; another version applies nothing.
    fresh->caption = "stale";
    ApplyChildState(fresh, { { "checked", 1 } });
    EXPECT_EQ(fresh->caption, "ON");
}

TEST_F(ToggleButtonTest, StateBoxKeepsItsMinimumWidthInsideTheButton)
{
    const double px = 2.0 / 1000;
    double bx1, by1, bx2, by2;
    // 20 px wide: 16 % would be 3.2 px, the box reaches 5 px from the left edge.
    toggle->StateBoxRect(0.0, 0.1, 20 * px, -0.1, bx1, by1, bx2, by2);
    EXPECT_NEAR(bx1 / px, 2.0, 1e-9);
    EXPECT_NEAR(bx2 / px, 5.0, 1e-9);
    // 6 px wide: it stops 2 px short of the right edge.
    toggle->StateBoxRect(0.0, 0.1, 6 * px, -0.1, bx1, by1, bx2, by2);
    EXPECT_NEAR(bx2 / px, 4.0, 1e-9);
    // 200 px wide: 16 % of the width.
    toggle->StateBoxRect(0.0, 0.1, 200 * px, -0.1, bx1, by1, bx2, by2);
    EXPECT_NEAR(bx2 / px, 32.0, 1e-9);
    // A vertical pixel is 2/500 = 0.004 NDC, twice a horizontal one, so the 2 px top inset puts
    // by1 at 0.092.
    EXPECT_NEAR((0.1 - by1) / (2.0 / 500), 2.0, 1e-9);
}

} // namespace
