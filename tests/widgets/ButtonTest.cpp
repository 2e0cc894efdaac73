// The push button through the window's mouse routing and the key dispatch:
// press and release, release outside, right button, disabled, keys, double
// click; and the caption sizing and image fits.
#include "WidgetWindowFixture.h"

#include "widgets/GLButton.h"
#include "widgets/WidgetState.h"

#include <string>
#include <vector>

namespace {

using ombrixtest::WidgetWindowTest;
using EventLog = std::vector<std::string>;

// Drives one child button through simulated frames, each giving a mouse position and the set of
// buttons held. Every callback list of the button appends its own word to one shared log, so a
// test can compare the order of events across lists and not just whether each list ran.
class ButtonTest : public WidgetWindowTest {
protected:
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        // The id 4 shows up again in the default caption, "ButtonID = 4".
        button = AddChildButton(&window, 4);
        // x -0.25..0.25, y 0.25..-0.25.
        Place(button, 0.25, 0.25, 0.75, 0.75);
        // The returned callbacks copy the fixture pointer and the literal's address, so they stay
        // valid after this local helper is gone.
        const auto note = [this](const char* what) { return [this, what] { log.push_back(what); }; };
        button->onClick.push_back(note("click"));
        button->onSecondaryClick.push_back(note("secondary"));
        button->onRelease.push_back(note("release"));
        button->onDoubleClick.push_back(note("double"));
        button->onMouseOver.push_back(note("over"));
        button->onMouseOut.push_back(note("out"));
    }

    // Swapping leaves the log empty, so the next comparison covers only what happened since this
    // call.
    EventLog Take()
    {
        EventLog out;
        out.swap(log);
        return out;
    }

    GLButton* button { nullptr };
    EventLog log;
};

// Hover is reported before any press, the click list runs on the press itself, and the release
// list runs when the button comes up.
TEST_F(ButtonTest, PressAndReleaseOverTheButton)
{
    Frame(0.0, 0.0);
    Frame(0.0, 0.0, { 0 });
    EXPECT_TRUE(button->pressed);
    EXPECT_TRUE(button->focused);
    EXPECT_TRUE(desk.mouseConsumed);
    // The mouse moved by 0.1, so "over" is logged a second time and comes before "release". A
    // frame at an unchanged position adds no "over".
    Frame(0.1, 0.0);
    EXPECT_FALSE(button->pressed);
    EXPECT_EQ(Take(), (EventLog { "over", "click", "over", "release" }));
}

// The position 0.4, 0.4 lies outside the button, which ends at 0.25. Moving there with the button
// held logs nothing; letting go there logs "out" in place of "release".
TEST_F(ButtonTest, ReleaseOutsideRunsMouseOutNotRelease)
{
    Frame(0.0, 0.0, { 0 });
    Frame(0.4, 0.4, { 0 });
    // While the left button is held the window keeps the hover.
    EXPECT_TRUE(button->pressed);
    Frame(0.4, 0.4);
    EXPECT_FALSE(button->pressed);
    EXPECT_FALSE(button->hover);
    EXPECT_EQ(Take(), (EventLog { "over", "click", "out" }));
}

TEST_F(ButtonTest, RightButtonRunsOnlyTheSecondaryList)
{
    Frame(0.0, 0.0, { 2 });
    Frame(0.0, 0.0);
    EXPECT_EQ(Take(), (EventLog { "over", "secondary" }));
    EXPECT_FALSE(button->pressed);
    EXPECT_FALSE(button->focused);
}

// Each pass switches off exactly one flag: first active is false on a visible button, then visible
// is false on an active one.
TEST_F(ButtonTest, DisabledOrHiddenButtonGetsNothing)
{
    for (bool hidden : { false, true }) {
        button->active = hidden;
        button->visible = !hidden;
        Frame(0.0, 0.0, { 0 });
        Frame(0.0, 0.0);
        // Focus is forced on so that the refused key can be put down to the inactive or hidden
        // state and not to missing focus.
        button->focused = true;
        EXPECT_FALSE(button->EventKey(kKeySpace, false, false, false));
        EXPECT_EQ(Take(), EventLog {});
        EXPECT_FALSE(button->pressed);
    }
}

// The second press logs "double" and then still logs "click", so a double click adds to the
// ordinary click and does not replace it.
TEST_F(ButtonTest, DoubleClickRunsItsListBeforeTheClick)
{
    Frame(0.0, 0.0, { 0 });
    Frame(0.0, 0.0);
    env.seconds += 0.3;
    Frame(0.0, 0.0, { 0 });
    EXPECT_EQ(Take(), (EventLog { "over", "click", "release", "double", "click" }));
}

// Shift does not block activation, while Ctrl, Alt or missing focus does. The return value tells
// the dispatcher whether the key was used.
TEST_F(ButtonTest, ActivationKeysNeedFocusAndNoCtrlOrAlt)
{
    const struct {
        int key;
        bool focused, shift, ctrl, alt;
        bool handled;
    } cases[] = {
        { kKeySpace, true, false, false, false, true },
        { kKeyReturn, true, false, false, false, true },
        { kKeyKeypadEnter, true, false, false, false, true },
        { kKeySpace, true, true, false, false, true },
        { kKeySpace, true, false, true, false, false },
        { kKeyReturn, true, false, false, true, false },
        { kKeySpace, false, false, false, false, false },
        { 'a', true, false, false, false, false },
    };
    for (const auto& c : cases) {
        button->focused = c.focused;
        EXPECT_EQ(DispatchKeyToWindow(&window, c.key, c.shift, c.ctrl, c.alt), c.handled) << c.key;
        // One key call runs both lists, press and release together, which is why the button is no
        // longer pressed afterwards.
        EXPECT_EQ(Take(), c.handled ? (EventLog { "click", "release" }) : EventLog {}) << c.key;
        EXPECT_FALSE(button->pressed);
    }
}

// The cases sit on both sides of the limits: going from 10 to 11 characters drops the size from 56
// to 48, and going from 16 to 17 switches to left alignment at the same size.
TEST_F(ButtonTest, CaptionSizeComesFromTheHeightAndLength)
{
    // Without a text renderer the cells are 0 wide, so the fit loop keeps the first size.
    const double h = 100 * 2.0 / 500; // 100 px high
    const struct {
        std::string caption;
        bool wrap;
        int size;
        bool left;
    } cases[] = {
        { "0123456789", false, 56, false },
        { "0123456789a", false, 48, false },
        { "0123456789", true, 38, false },
        { "0123456789abcdef", false, 48, false },
        { "0123456789abcdefg", false, 48, true },
    };
    for (const auto& c : cases) {
        button->caption = c.caption;
        button->wrapCaption = c.wrap;
        const GLButton::CaptionLayout layout = button->LayoutCaption(-0.4, h / 2, 0.4, -h / 2);
        EXPECT_EQ(layout.size, c.size) << c.caption;
        EXPECT_EQ(layout.leftAligned, c.left) << c.caption;
    }
    // The last case left wrapping off, so this shows that a newline splits the caption even then,
    // and that the alignment setting makes a short caption left-aligned.
    button->captionAlign = 1;
    button->caption = "a\nb";
    const GLButton::CaptionLayout two = button->LayoutCaption(-0.4, h / 2, 0.4, -h / 2);
    EXPECT_EQ(two.lines, (std::vector<std::string> { "a", "b" }));
    EXPECT_TRUE(two.leftAligned);
}

TEST_F(ButtonTest, ImageFitsContainAndCover)
{
    // A 0.4 × 0.2 target and a square image.
    const ImageFitResult contain = FitImage(1, -0.2, 0.1, 0.2, -0.1, 100, 100);
    // Contain keeps the full height of 0.2 and gives the square the same width, centred: -0.1 to
    // 0.1.
    EXPECT_NEAR(contain.x1, -0.1, 1e-12);
    EXPECT_NEAR(contain.x2, 0.1, 1e-12);
    EXPECT_NEAR(contain.y1, 0.1, 1e-12);
    EXPECT_NEAR(contain.y2, -0.1, 1e-12);
    const ImageFitResult cover = FitImage(2, -0.2, 0.1, 0.2, -0.1, 100, 100);
    // Cover keeps the whole target and crops the picture. Filling a width of 0.4 needs a height of
    // 0.4, of which 0.2 fits, so the middle half is shown: v from 0.25 to 0.75.
    EXPECT_NEAR(cover.v0, 0.25, 1e-12);
    EXPECT_NEAR(cover.v1, 0.75, 1e-12);
    EXPECT_NEAR(cover.u0, 0.0, 1e-12);
    EXPECT_NEAR(cover.x1, -0.2, 1e-12);
    // A tall target crops the image's width instead.
    const ImageFitResult tall = FitImage(2, -0.1, 0.2, 0.1, -0.2, 100, 100);
    EXPECT_NEAR(tall.u0, 0.25, 1e-12);
    EXPECT_NEAR(tall.v1, 1.0, 1e-12);
}

TEST_F(ButtonTest, MissingImageLeavesTheButtonWithoutOneAndNoState)
{
    EXPECT_FALSE(button->SetImage("/nonexistent/picture.png"));
    EXPECT_FALSE(button->hasImage);
    EXPECT_FALSE(button->imageVisible);
    EXPECT_TRUE(button->imagePath.empty());
    // A failed load does not keep the path, so there is nothing to save and the state stays null.
    EXPECT_TRUE(SaveChildState(button).is_null());
    EXPECT_EQ(button->caption, "ButtonID = 4");
}

} // namespace
