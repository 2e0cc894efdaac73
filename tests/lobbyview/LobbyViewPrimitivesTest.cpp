// The lobby view's primitives through the recording canvas: text metrics and
// their fallbacks, shortening, the controls' hover, colours and regions, the
// text field (masked, scrolled, chat caret), the scissor helper and the
// settings row.
#include "lobbyview/CanvasFixture.h"

#include "core/UiZoom.h"
#include "lobby/LobbyRecords.h"
#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyViewPrimitives.h"

#include <gtest/gtest.h>

using namespace lobbyview;
using ombrixtest::CanvasTest;
using ombrixtest::kCharWidth;
using ombrixtest::SameColor;

namespace {

class Primitives : public CanvasTest {
protected:
    // The controls append to this list and do not empty it, so tests that draw repeatedly clear it
    // between cases.
    ClickRegions regions;

    void MouseAt(double x, double y)
    {
        canvas.mouseX = x;
        canvas.mouseY = y;
    }
    // The fill of the control: the first rectangle drawn.
    GLColor FirstFill() const
    {
        const auto rects = ItemsOf(DrawnItem::Kind::Rect);
        // Negative components match no palette colour, so a control that drew nothing fails the
        // colour comparison instead of reading from an empty list.
        return rects.empty() ? GLColor(-1, -1, -1, -1) : rects.front().color;
    }
};

TEST_F(Primitives, TextMetricsFollowSizeWindowAndWhatExists)
{
    struct Case {
        const char* what;
        int32_t size;
        int32_t height;
        bool renderer;
        bool platform;
        double lineHeight;
        double charWidth;
    };
    // Sizes are raised to at least 20 and cut at 96, and a line is 1.62 times the size over the
    // window height: 1.62 * 20 / 900 = 0.036. At a height of 1100 that would be about 0.0295, so
    // the floor of 0.032 applies. Without a text renderer a character is simply the size over the
    // width, 20 / 1600.
    const Case cases[] {
        { "13 draws at 20", 13, 900, true, true, 0.036, kCharWidth },
        { "14 draws at 20", 14, 900, true, true, 0.036, kCharWidth },
        { "20", 20, 900, true, true, 0.036, kCharWidth },
        { "24 is larger", 24, 900, true, true, 1.62 * 24 / 900, 2.0 * 14 / 1600 },
        { "above 96 draws at 96", 200, 900, true, true, 1.62 * 96 / 900, 2.0 * 58 / 1600 },
        { "a tall window keeps the floor", 14, 1100, true, true, 0.032, kCharWidth },
        { "no text renderer: size over width", 14, 900, false, true, 0.036, 20.0 / 1600 },
        { "no platform layer: 720 and 0.01", 14, 900, true, false, 1.62 * 20 / 720, 0.01 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        canvas.height = c.height;
        canvas.renderer = c.renderer;
        canvas.platform = c.platform;
        EXPECT_NEAR(TextLineHeight(c.size), c.lineHeight, 1e-9);
        // The string has four characters, so the width must be four times the single advance; this
        // also shows that no extra spacing is added.
        EXPECT_NEAR(TextWidth("abcd", c.size), 4 * c.charWidth, 1e-9);
    }
}

TEST_F(Primitives, TextSizeFollowsTheUiZoom)
{
    SetUiZoom(1.5);
    // The minimum is applied before the zoom: 13 becomes 20, then 20 * 1.5 = 30. The upper limit
    // comes after it: 80 * 1.5 = 120 is cut to 96.
    EXPECT_EQ(EffectiveTextSize(13), 30);
    EXPECT_EQ(EffectiveTextSize(80), 96);
    // The zoom is shared by the whole process, so it has to be put back before other tests measure
    // text.
    SetUiZoom(1.0);
    EXPECT_EQ(EffectiveTextSize(13), 20);
    DrawTextPx("hi", 13, LobbyLimeColor, 0.1, 0.2);
    ASSERT_EQ(canvas.items.size(), 1u);
    EXPECT_EQ(canvas.items[0].width, 20.0f);
}

TEST_F(Primitives, EllipsizeKeepsShortensOrEmpties)
{
    struct Case {
        std::string text;
        double width;
        std::string expected;
    };
    // The three dots count toward the width. Ten characters leave seven for the text, "a text "
    // with its trailing space; three leave none, so just the dots remain; below three even the
    // dots do not fit and the result is empty.
    const Case cases[] {
        { "short", 10 * kCharWidth, "short" },
        { "exactly10!", 10 * kCharWidth, "exactly10!" },
        { "a text far too long", 10 * kCharWidth, "a text ..." },
        { "a text far too long", 2.5 * kCharWidth, "" },
        { "abcdef", 3 * kCharWidth, "..." },
        { "", 10 * kCharWidth, "" },
        { "abc", 0.0, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " @ " + std::to_string(c.width));
        EXPECT_EQ(EllipsizeText(c.text, c.width), c.expected);
    }
}

TEST_F(Primitives, ButtonHoverIsInclusiveAndRegistersItsRegion)
{
    struct Case {
        const char* what;
        bool hasMouse;
        double x;
        double y;
        bool hovered;
    };
    // The button spans x 0.0 to 0.2 and y 0.4 to 0.5, and points on its edges count as inside.
    // Without mouse state a position over the button must not highlight it.
    const Case cases[] {
        { "inside", true, 0.1, 0.45, true },
        { "on the right edge", true, 0.2, 0.45, true },
        { "on the top edge", true, 0.1, 0.5, true },
        { "just outside", true, 0.2001, 0.45, false },
        { "no mouse state", false, 0.1, 0.45, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        canvas.Clear();
        regions.clear();
        canvas.hasMouse = c.hasMouse;
        MouseAt(c.x, c.y);
        DrawButton(regions, "Join", 9, 3, 0.0, 0.5, 0.2, 0.4);
        EXPECT_TRUE(SameColor(FirstFill(), c.hovered ? LobbySlateColor : LobbyNavyColor));
        // The region is recorded in every case, hovered or not. Its text stays empty: the label is
        // drawn but not carried along.
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_EQ(regions[0].action, 9);
        EXPECT_EQ(regions[0].param, 3);
        EXPECT_TRUE(regions[0].text.empty());
        EXPECT_TRUE(Drew("Join"));
    }
}

TEST_F(Primitives, ToggleShowsItsStateAndCarriesNoParameter)
{
    for (bool on : { true, false }) {
        SCOPED_TRACE(on);
        canvas.Clear();
        regions.clear();
        DrawToggleButton(regions, "Auto", on, 20, 0.0, 0.5, 0.4, 0.45);
        EXPECT_TRUE(SameColor(FirstFill(), on ? kToggleOnColor : kToggleOffColor));
        const auto rects = ItemsOf(DrawnItem::Kind::Rect);
        // Two rectangles in a fixed order: the background first, then the small box. Both change
        // colour with the state.
        ASSERT_EQ(rects.size(), 2u);
        EXPECT_TRUE(SameColor(rects[1].color, on ? kToggleBoxOnColor : kToggleBoxOffColor));
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_EQ(regions[0].action, 20);
        // The new state is not passed on; whoever handles the action has to work it out from the
        // current one.
        EXPECT_EQ(regions[0].param, 0);
    }
}

TEST_F(Primitives, SelectorCellsSplitTheWidthAndMarkOnlyAValidSelection)
{
    const std::vector<std::string> options { "one", "two", "three" };
    DrawSelectorButton(regions, options, 1, 22, 0.0, 0.5, 1.0, 0.4);
    ASSERT_EQ(regions.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(regions[i].param, i);
    // Neighbouring cells share their border exactly, so there is no gap in which a click would be
    // lost.
    EXPECT_DOUBLE_EQ(regions[0].x1, regions[1].x0);
    EXPECT_EQ(regions[2].x1, 1.0); // exactly, although 1/3 leaves a remainder
    EXPECT_TRUE(SameColor(canvas.TextItems("two").at(0).color, LobbyYellowColor));
    EXPECT_TRUE(SameColor(canvas.TextItems("one").at(0).color, LobbyLimeColor));

    canvas.Clear();
    regions.clear();
    // Index 3 is one past the last option. No cell is marked, yet all three can still be clicked.
    DrawSelectorButton(regions, options, 3, 22, 0.0, 0.5, 1.0, 0.4);
    EXPECT_EQ(regions.size(), 3u);
    for (const DrawnItem& item : ItemsOf(DrawnItem::Kind::Rect))
        EXPECT_FALSE(SameColor(item.color, kSelectorSelectedColor));
    for (const std::string& option : options)
        EXPECT_TRUE(SameColor(canvas.TextItems(option).at(0).color, LobbyLimeColor));

    canvas.Clear();
    regions.clear();
    DrawSelectorButton(regions, {}, 0, 22, 0.0, 0.5, 1.0, 0.4);
    EXPECT_TRUE(regions.empty());
    EXPECT_TRUE(canvas.items.empty());
}

TEST_F(Primitives, WithoutARendererNothingIsDrawnButRegionsAreStillRecorded)
{
    canvas.renderer = false;
    DrawButton(regions, "OK", 18, 0, 0.0, 0.5, 0.2, 0.4);
    DrawSelectorButton(regions, { "a", "b" }, 0, 22, 0.0, 0.3, 0.2, 0.2);
    DrawTextField(regions, {}, "Host", "example", false, 2, -0.5, 0.1, 0.5);
    EXPECT_TRUE(canvas.items.empty());
    // One region for the button, two for the selector's cells and one for the field. Recording
    // them does not depend on anything having been drawn.
    EXPECT_EQ(regions.size(), 4u);
}

// Field box from x + 0.13 = 0.13 to x1; the text area from 0.138 to x1 - 0.014.
// With x1 = 0.91 it is 0.758 wide: 50 characters.
struct FieldCase {
    const char* what;
    std::string value;
    bool masked;
    int32_t field;
    // In order: whether there is an owner, the focused field and the chat input's caret. An empty
    // context stands for no owner.
    TextFieldContext context;
    std::string shown;
    // Which of the two text colours is expected. It is read only when some text is shown, so it
    // has no effect for the empty chat input.
    bool placeholderColor;
};

TEST_F(Primitives, TextFieldShowsMaskedScrolledAndPlaceholderText)
{
    // A repeating alphabet, not one letter, so that a view scrolled to the wrong start shows a
    // different text.
    const std::string twoHundred = [] {
        std::string text;
        for (int i = 0; i < 200; ++i)
            text += static_cast<char>('a' + i % 26);
        return text;
    }();
    // Fifty characters fit, so a long value shows its last fifty, from 150 on. The chat input
    // starts at its caret instead: 10 gives characters 10 to 59. A caret of 999 is limited so that
    // the field still ends with the text, and without an owner the end is shown as well.
    const FieldCase cases[] {
        { "visible", "example.org", false, 2, {}, "example.org", false },
        { "masked", "abc", true, 5, {}, "***", false },
        { "masked empty", "", true, 5, {}, "(click to edit)", true },
        { "chat input empty", "", false, 9, { true, 9, 0 }, "", true },
        { "long focused field shows its end", twoHundred, false, 8, { true, 8, 0 }, twoHundred.substr(150), false },
        { "chat input from its caret", twoHundred, false, 9, { true, 9, 10 }, twoHundred.substr(10, 50), false },
        { "chat input caret beyond the end", twoHundred, false, 9, { true, 9, 999 }, twoHundred.substr(150), false },
        { "chat input without an owner", twoHundred, false, 9, {}, twoHundred.substr(150), false },
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        canvas.Clear();
        regions.clear();
        DrawTextField(regions, c.context, "Label", c.value, c.masked, c.field, 0.0, 0.5, 0.91);
        // The label, then the shown text (none for an empty chat input).
        const std::vector<std::string> texts = Texts();
        ASSERT_GE(texts.size(), 1u);
        EXPECT_EQ(texts[0], "Label");
        if (c.shown.empty()) {
            EXPECT_EQ(texts.size(), 1u);
        } else {
            ASSERT_GE(texts.size(), 2u);
            EXPECT_EQ(texts[1], c.shown);
            const auto shownItems = canvas.TextItems(c.shown);
            ASSERT_FALSE(shownItems.empty());
            EXPECT_TRUE(SameColor(shownItems[0].color, c.placeholderColor ? LobbyGreenColor : LobbyLimeColor));
        }
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_EQ(regions[0].action, kActionFocusField);
        EXPECT_EQ(regions[0].param, c.field);
        EXPECT_DOUBLE_EQ(regions[0].x0, 0.13); // the box, not the label
        EXPECT_DOUBLE_EQ(regions[0].bottom, 0.5 - 0.042);
    }
}

TEST_F(Primitives, MaskedFieldNeverDrawsTheClearText)
{
    const std::string secret = "hunter2-secret";
    // Once unfocused and once focused, because a focused field draws more and must stay masked
    // too.
    for (int32_t focused : { 0, 5 }) {
        canvas.Clear();
        regions.clear();
        DrawTextField(regions, { true, focused, 0 }, "Password", secret, true, 5, 0.0, 0.5, 0.91);
        EXPECT_TRUE(Drew(std::string(secret.size(), '*')));
        // Searches for the first part of the secret, so that a shortened piece of it would be
        // noticed as well as the whole.
        for (const DrawnItem& item : canvas.items)
            EXPECT_EQ(item.text.find("hunter"), std::string::npos) << item.text;
        EXPECT_TRUE(regions.at(0).text.empty());
    }
}

TEST_F(Primitives, FocusedFieldsShowACursorAndTheChatInputABlinkingCaret)
{
    DrawTextField(regions, { true, 4, 0 }, "User", "bob", false, 4, 0.0, 0.5, 0.91);
    const auto cursor = canvas.TextItems("_");
    ASSERT_EQ(cursor.size(), 1u);
    EXPECT_NEAR(cursor[0].x0, 0.91 - 0.018, 1e-6);
    EXPECT_TRUE(SameColor(cursor[0].color, LobbyYellowColor));

    // Caret at 10 in a 200-character chat input scrolled to start at 10: the
    // caret line stands at the text area's left edge, in even half-seconds only.
    const std::string text(200, 'x');
    auto caretLines = [&](uint64_t ticks) {
        canvas.Clear();
        canvas.ticksMs = ticks;
        DrawTextField(regions, { true, 9, 10 }, "", text, false, 9, 0.0, 0.5, 0.91);
        std::vector<DrawnItem> lines;
        // The caret is told apart from the field's other lines by its width of 1.5.
        for (const DrawnItem& item : ItemsOf(DrawnItem::Kind::Line))
            if (item.width == 1.5f)
                lines.push_back(item);
        return lines;
    };
    // 1000 / 500 = 2 is even, so the caret is shown; 1500 / 500 = 3 is odd, so it is hidden.
    const auto shown = caretLines(1000);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NEAR(shown[0].x0, 0.138, 1e-6);
    EXPECT_NEAR(shown[0].x1, 0.138, 1e-6);
    EXPECT_TRUE(caretLines(1500).empty());
    // The chat input has its caret line in place of the underscore that marks other focused
    // fields.
    EXPECT_TRUE(canvas.TextItems("_").empty());
}

TEST_F(Primitives, ClipToRectSetsThePixelBoxAndIgnoresEmptyRectangles)
{
    canvas.width = 200;
    canvas.height = 100;
    // The arguments are left, right, bottom, top. Left is (-0.5 + 1) / 2 * 200 = 50 and the width
    // is 100. The top falls at 50.5 pixels and is rounded up to 51, so a partly covered row is
    // kept.
    ClipToRect(-0.5, 0.5, -1.0, 0.01);
    EXPECT_EQ(canvas.scissor, (ScissorState { true, 50, 0, 100, 51 }));

    const ScissorState before = canvas.scissor;
    ClipToRect(0.5, 0.5, 0.0, 0.5);  // no width
    ClipToRect(0.5, -0.5, 0.0, 0.5); // inverted
    ClipToRect(-0.5, 0.5, 2.0, 3.0); // collapses to nothing at the top edge
    EXPECT_EQ(canvas.scissor, before);
}

TEST_F(Primitives, NestedClipsRestoreTheOuterState)
{
    canvas.width = 200;
    canvas.height = 100;
    // Starts with the scissor off, so the last check shows that the enabled flag is restored along
    // with the box.
    const ScissorState outside { false, 0, 0, 200, 100 };
    canvas.scissor = outside;
    {
        ScopedClip outer(-1.0, 0.0, -1.0, 1.0);
        const ScissorState outerBox = canvas.scissor;
        EXPECT_EQ(outerBox, (ScissorState { true, 0, 0, 100, 100 }));
        {
            ScopedClip inner(-0.5, -0.25, -0.5, 0.5);
            // The inner clip sets its own box: x from 50 to 75 and y from 25 to 75. When each
            // block ends, the state found at its start comes back, so clips have to end in reverse
            // order.
            EXPECT_EQ(canvas.scissor, (ScissorState { true, 50, 25, 25, 50 }));
        }
        EXPECT_EQ(canvas.scissor, outerBox);
    }
    EXPECT_EQ(canvas.scissor, outside);
}

TEST_F(Primitives, SettingsRowsStackOrSitSideBySideAndStopNearTheLimit)
{
    // The row is both input and output: drawing a setting moves row.y down to where the next one
    // begins.
    TableCellRow row;
    row.y = 0.5;
    row.lowerLimit = 0.0;
    row.labelX = -0.5;
    row.valueX = 0.0;
    row.valueWidth = 0.6;
    row.stackedX = -0.45;
    row.stackedWidth = 0.9;

    // Side by side, label and value share one line, so y drops by 0.036 plus a gap of 0.026. An
    // empty value is shown as "(empty)" so that the row does not look unfinished.
    DrawTableCell(row, "Engine", "", 2, false);
    EXPECT_EQ(Texts(), (std::vector<std::string> { "Engine", "(empty)" }));
    EXPECT_NEAR(row.y, 0.5 - 0.036 - 0.026, 1e-9);

    canvas.Clear();
    row.y = 0.5;
    // Stacked, the value gets its own line at stackedX. The label takes 0.036 + 0.004 and the
    // value 0.036 + 0.03, which brings y from 0.5 to 0.394.
    DrawTableCell(row, "Folder", "/data/varnel", 2, true);
    EXPECT_EQ(Texts(), (std::vector<std::string> { "Folder", "/data/varnel" }));
    const auto folderItems = canvas.TextItems("/data/varnel");
    ASSERT_EQ(folderItems.size(), 1u);
    EXPECT_NEAR(folderItems[0].x0, -0.45, 1e-6);
    EXPECT_NEAR(row.y, 0.5 - (0.036 + 0.004) - 0.036 - 0.03, 1e-9);

    canvas.Clear();
    // Still above the limit of 0.0 but too near to it, so the row is skipped whole and y does not
    // move.
    row.y = 0.119;
    DrawTableCell(row, "Skipped", "value", 2, false);
    EXPECT_TRUE(canvas.items.empty());
    EXPECT_DOUBLE_EQ(row.y, 0.119);
}

TEST_F(Primitives, PercentTextClampsTheHandicap)
{
    struct Case {
        int32_t handicap;
        const char* expected;
    };
    // Values are held between 0 and 127 before the percent sign is added, so 200 reads as "127%"
    // and -4 as "0%".
    for (const Case& c : { Case { 0, "0%" }, Case { 35, "35%" }, Case { 200, "127%" }, Case { -4, "0%" } }) {
        varnellobby::RoomUser user;
        user.handicap = c.handicap;
        EXPECT_EQ(PercentText(user), c.expected);
    }
}

TEST_F(Primitives, RegionsAreFoundFromTheLastDrawn)
{
    // The second region lies over the upper right quarter of the first. Where both contain the
    // point the later one wins; at (0.25, 0.25) just the first does, and beyond the right edge the
    // result is null.
    regions.push_back({ 0.0, 1.0, 1.0, 0.0, 1, 0, {} });
    regions.push_back({ 0.5, 1.0, 1.0, 0.5, 2, 0, {} });
    EXPECT_EQ(FindRegionAt(regions, 0.75, 0.75)->action, 2);
    EXPECT_EQ(FindRegionAt(regions, 0.25, 0.25)->action, 1);
    EXPECT_EQ(FindRegionAt(regions, 1.0, 1.0)->action, 2); // bounds inclusive
    EXPECT_EQ(FindRegionAt(regions, 1.01, 0.5), nullptr);
}

} // namespace
