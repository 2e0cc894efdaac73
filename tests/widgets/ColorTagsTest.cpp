// Colour-tag markup: which braces are tags, what stays visible with which
// byte offsets, and the coloured spans a line is drawn from.
#include "widgets/ColorTags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The offsets run parallel to the visible text: entry i is the byte position in the source of
// visible character i. In "{red}abc{-}d" the "a" is at 5 and the "d" at 11, since the two tags
// take bytes 0 to 4 and 8 to 10.
TEST(ColorTags, VisibleTextAndOffsets)
{
    struct Case {
        const char* name;
        std::string text;
        // End of the mapped range, exclusive; -1 stands for the whole text. With an end of 6,
        // "ab{red}" loses its closing brace at byte 6, so the rest counts as plain text.
        int to;
        std::string visible;
        std::vector<int> offsets;
    };
    const Case cases[] = {
        { "name tag and reset", "{red}abc{-}d", -1, "abcd", { 5, 6, 7, 11 } },
        { "unknown word in braces is text", "{nope}x", -1, "{nope}x", { 0, 1, 2, 3, 4, 5, 6 } },
        { "hash with a non-hex digit is text", "{#12g456}", -1, "{#12g456}", { 0, 1, 2, 3, 4, 5, 6, 7, 8 } },
        { "upper-case hex digits make a tag", "{#A0B0C0}x", -1, "x", { 9 } },
        { "a name in capitals is a tag", "{RED}x", -1, "x", { 5 } },
        { "seven hex digits are text", "{#1234567}", -1, "{#1234567}", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { "empty braces are text", "{}", -1, "{}", { 0, 1 } },
        { "a tag may start inside unrecognised braces", "{{red}x}", -1, "{x}", { 0, 6, 7 } },
        { "a brace closed only on a later line is text", "{red\n}", 4, "{red", { 0, 1, 2, 3 } },
        { "a tag closing at the range end is text", "ab{red}", 6, "ab{red", { 0, 1, 2, 3, 4, 5 } },
        { "grey and gray both exist", "{grey}a{gray}b", -1, "ab", { 6, 13 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string visible;
        std::vector<int> offsets;
        MapVisibleText(c.text, 0, c.to < 0 ? static_cast<int>(c.text.size()) : c.to, visible, &offsets);
        EXPECT_EQ(visible, c.visible);
        EXPECT_EQ(offsets, c.offsets);
    }
}

// The range passed to IsColorTag ends one past the closing brace, so "x{Lime}" is tested from 1 to
// 7. Ranges that leave the text are refused. Tag recognition ignores case, but the name lookup
// itself matches lower case only.
TEST(ColorTags, TagRecognitionAndColours)
{
    EXPECT_TRUE(IsColorTag("{-}", 0, 3));
    EXPECT_TRUE(IsColorTag("x{Lime}", 1, 7));
    EXPECT_FALSE(IsColorTag("{red}", 0, 4));  // not ending in '}'
    EXPECT_FALSE(IsColorTag("{red}", 0, 9));  // beyond the text
    EXPECT_FALSE(IsColorTag("{red}", -1, 5)); // before the text
    EXPECT_EQ(HexDigitValue('7'), 7);
    EXPECT_EQ(HexDigitValue('b'), 11);
    EXPECT_EQ(HexDigitValue('F'), 15);
    EXPECT_EQ(HexDigitValue('g'), -1);
    GLColor colour;
    EXPECT_TRUE(LookupColorName("orange", colour));
    EXPECT_FLOAT_EQ(colour.g, 0.62f);
    EXPECT_FALSE(LookupColorName("Orange", colour)); // callers lower-case first
}

TEST(ColorTags, SpansCarryTheirColoursUntilTheNextTag)
{
    // A grey base differs from the tag colours used here, so a return to it after "{-}" can be
    // told apart.
    const GLColor base(0.5f, 0.5f, 0.5f, 1.0f);
    const std::string line = "{red}ab{-}c{#00FF80}d{nope}";
    const std::vector<ColoredTextSpan> spans = ColoredSpans(line, 0, static_cast<int>(line.size()), base);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].text, "ab");
    EXPECT_FLOAT_EQ(spans[0].color.r, 1.0f);
    EXPECT_FLOAT_EQ(spans[0].color.g, 0.24f);
    EXPECT_EQ(spans[1].text, "c");
    EXPECT_FLOAT_EQ(spans[1].color.r, 0.5f);
    // An unknown word in braces neither ends the span nor changes its colour; it is drawn as part
    // of the text.
    EXPECT_EQ(spans[2].text, "d{nope}");
    EXPECT_FLOAT_EQ(spans[2].color.r, 0.0f);
    EXPECT_FLOAT_EQ(spans[2].color.g, 1.0f);
    EXPECT_FLOAT_EQ(spans[2].color.b, 128.0f / 255.0f);
    // Every line starts again in the base colour.
    const std::string two = "{red}a\nb";
    // Bytes 7 to 8 hold only the "b" after the newline. The red tag lies before the range and has
    // no effect on it.
    const auto second = ColoredSpans(two, 7, 8, base);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_FLOAT_EQ(second[0].color.r, 0.5f);
}

} // namespace
