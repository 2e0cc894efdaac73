// Line splitting and word wrapping as tables of cases.
#include "widgets/TextLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

TEST(TextLinesTest, SplitLinesKeepsEmptyPartsAndCarriageReturns)
{
    const struct {
        std::string text;
        Lines lines;
    } cases[] = {
        { "", { "" } },
        { "one", { "one" } },
        { "a\nb", { "a", "b" } },
        { "a\n", { "a", "" } },
        { "\n\n", { "", "", "" } },
        { "a\r\nb", { "a\r", "b" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitLines(c.text), c.lines) << "text: " << c.text;
}

TEST(TextLinesTest, WrapLinesBreaksAtSpacesAfterThePieceStart)
{
    const struct {
        std::string text;
        int width;
        Lines lines;
    } cases[] = {
        // Two words of five fit exactly; one byte less cuts the words hard.
        { "hello world", 5, { "hello", "world" } },
        { "hello world", 4, { "hell", "o", "worl", "d" } },
        // Exact fit keeps the line whole, leading blanks included.
        { "  abc", 5, { "  abc" } },
        // A longer line of blanks vanishes; only such lines give one empty line.
        { "      ", 3, { "" } },
        { "     \n      ", 2, { "" } },
        { "", 4, { "" } },
        // A long word is cut at the width.
        { "abcdefghij", 4, { "abcd", "efgh", "ij" } },
        // Blanks at a piece start are skipped; a tab breaks nothing inside a piece.
        { "ab\tcd ef gh", 5, { "ab\tcd", "ef gh" } },
        // The break falls on the last space within the window, so earlier blanks stay.
        { "aaa   bbb", 4, { "aaa ", "bbb" } },
        // Each source line wraps on its own; short ones stay as they are.
        { "short\nlonger words here", 6, { "short", "longer", "words", "here" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapLines(c.text, c.width), c.lines) << "text: '" << c.text << "' width " << c.width;
}

} // namespace
