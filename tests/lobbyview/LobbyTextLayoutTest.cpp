// Text layout of the lobby view: wrapping into a box with a line limit and
// "...", chat wrapping behind a prefix with split links, link cutting and the
// drawing of linked text with a highlighted name.
#include "lobbyview/CanvasFixture.h"

#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyTextLayout.h"
#include "lobbyview/LobbyViewPrimitives.h"

#include <gtest/gtest.h>

using namespace lobbyview;
using ombrixtest::CanvasTest;
using ombrixtest::kCharWidth;
using ombrixtest::SameColor;

namespace {

using Lines = std::vector<std::string>;

class TextLayout : public CanvasTest { };

double Chars(int count)
{
    return count * kCharWidth;
}

TEST_F(TextLayout, WrappedTextBreaksCutsAndEllipsizes)
{
    struct Case {
        const char* what;
        std::string text;
        int32_t maxLines;
        int width;
        Lines expected;
    };
    const Case cases[] {
        { "words fill lines", "alpha beta gamma delta", 3, 11, { "alpha beta", "gamma delta" } },
        { "one line allowed, cut with ...", "the quick brown fox jumps", 1, 10, { "the qui..." } },
        { "not even ... fits", "abcdef", 1, 2, { "" } },
        { "a line break after the last allowed line cuts", "word\n", 1, 10, { "word..." } },
        { "line breaks end a line once", "one\n\n\ntwo", 5, 10, { "one", "two" } },
        { "a long link breaks after a slash in its second half", "http://example.org/path/file", 3, 20,
            { "http://example.org/", "path/file" } },
        { "a split word with more left is cut", "abcdefghijkl more", 1, 10, { "abcdefg..." } },
        { "a word that fills the width exactly", "abcdefghij", 1, 10, { "abcdefghij" } },
        { "a break character in the first half is not used", "ab/cdefghijklmn", 2, 10, { "ab/cdefghi", "jklmn" } },
        { "empty text", "", 3, 10, {} },
        { "no lines allowed", "text", 0, 10, {} },
        { "no width", "text", 2, 0, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LayoutWrappedText(c.text, 13, c.maxLines, Chars(c.width)), c.expected);
    }
}

TEST_F(TextLayout, DrawWrappedTextDrawsLinesDownwardAndReturnsTheNextY)
{
    const double advance = TextLineHeight(13);
    const double next = DrawWrappedText("alpha beta gamma delta", 13, LobbyLimeColor, 3, -0.5, 0.4, Chars(11));
    EXPECT_NEAR(next, 0.4 - 2 * advance, 1e-9);
    ASSERT_EQ(Texts(), (Lines { "alpha beta", "gamma delta" }));
    EXPECT_NEAR(canvas.items[1].y0, 0.4 - advance, 1e-6);
    EXPECT_NEAR(canvas.items[1].x0, -0.5, 1e-6);
    EXPECT_TRUE(SameColor(canvas.items[1].color, LobbyLimeColor));

    canvas.Clear();
    EXPECT_DOUBLE_EQ(DrawWrappedText("", 13, LobbyLimeColor, 3, 0.0, 0.25, 1.0), 0.25);
    EXPECT_TRUE(canvas.items.empty());
}

TEST_F(TextLayout, WrapTextRepeatsThePrefixAndKeepsSplitLinks)
{
    const std::string prefix = "[12:00] bob: ";
    EXPECT_EQ(WrapText(prefix, "hello there general kenobi", Chars(25)),
        (std::vector<WrappedLine> {
            { prefix + "hello there", "" }, { prefix + "general", "" }, { prefix + "kenobi", "" } }));
    EXPECT_EQ(WrapText(prefix, "hello there general kenobi", 0.0),
        (std::vector<WrappedLine> { { prefix + "hello there general kenobi", "" } }));
    EXPECT_EQ(WrapText(prefix, " \t\n ", Chars(25)), (std::vector<WrappedLine> { { prefix, "" } }));

    // A link of 28 characters behind a 2-character prefix in 12 columns runs
    // over three lines, each carrying the whole address.
    const std::string link = "http://example.org/abcdefghi";
    EXPECT_EQ(WrapText("> ", "see " + link + " ok", Chars(12)),
        (std::vector<WrappedLine> { { "> see", "" }, { "> http://exa", link }, { "> mple.org/a", link },
            { "> bcdefghi", link }, { "> ok", "" } }));
    // The same link on one line is not marked.
    EXPECT_EQ(WrapText("> ", "see " + link + " ok", Chars(40)),
        (std::vector<WrappedLine> { { "> see " + link + " ok", "" } }));
    // A long plain word is split without a link.
    EXPECT_EQ(WrapText("", "abcdefghijklmno", Chars(10)),
        (std::vector<WrappedLine> { { "abcdefghij", "" }, { "klmno", "" } }));
}

TEST_F(TextLayout, LinkRunsEndAtSeparatorsAndGiveBackTrailingPunctuation)
{
    struct Case {
        std::string text;
        std::vector<TextRunPiece> expected;
    };
    const Case cases[] {
        { "look (http://x.org/a).", { { "look (", false }, { "http://x.org/a", true }, { ").", false } } },
        { "http:// next", { { "http://", true }, { " next", false } } },
        { "a https://s.io/x<b>", { { "a ", false }, { "https://s.io/x", true }, { "<b>", false } } },
        { "two http://a.io and https://b.io!",
            { { "two ", false }, { "http://a.io", true }, { " and ", false }, { "https://b.io", true },
                { "!", false } } },
        { "no links here", { { "no links here", false } } },
        { "", { { "", false } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitLinkRuns(c.text), c.expected);
    }
    EXPECT_TRUE(ContainsUrl("go to https://x.io"));
    EXPECT_TRUE(ContainsUrl("xhttp://"));
    EXPECT_FALSE(ContainsUrl("http:/ nope"));
}

TEST_F(TextLayout, LinkedTextUnderlinesLinksAndHighlightsTheNameInAnyCase)
{
    ClickRegions regions;
    const double x = -0.5;
    const double y = 0.2;
    DrawLinkedText(regions, "hi BOB, see http://x.org/a. bob!", LobbyLimeColor, "Bob", x, y);

    EXPECT_EQ(Texts(), (Lines { "hi ", "BOB", ", see ", "http://x.org/a", ". ", "bob", "!" }));
    for (const char* name : { "BOB", "bob" })
        EXPECT_TRUE(SameColor(canvas.TextItems(name)[0].color, LobbyRedColor)) << name;
    EXPECT_TRUE(SameColor(canvas.TextItems(", see ")[0].color, LobbyLimeColor));
    EXPECT_NEAR(canvas.TextItems("bob")[0].x0, x + Chars(28), 1e-6);

    const auto link = canvas.TextItems("http://x.org/a");
    ASSERT_EQ(link.size(), 1u);
    EXPECT_TRUE(SameColor(link[0].color, LobbyVioletColor));
    const double linkX = x + Chars(12);
    EXPECT_NEAR(link[0].x0, linkX, 1e-6);

    const double u = TextLineHeight(13) + 0.006;
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].action, kActionOpenLink);
    EXPECT_EQ(regions[0].text, "http://x.org/a");
    EXPECT_NEAR(regions[0].x0, linkX, 1e-9);
    EXPECT_NEAR(regions[0].x1, linkX + Chars(14), 1e-9);
    EXPECT_NEAR(regions[0].top, y + 0.46 * u, 1e-9);
    EXPECT_NEAR(regions[0].bottom, y - 0.46 * u, 1e-9);

    const auto lines = ItemsOf(DrawnItem::Kind::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(SameColor(lines[0].color, LobbyVioletColor));
    EXPECT_NEAR(lines[0].y0, y - 0.42 * u, 1e-6);
    EXPECT_NEAR(lines[0].x1 - lines[0].x0, Chars(14), 1e-6);

    canvas.Clear();
    regions.clear();
    DrawLinkedText(regions, "hi bob", LobbySkyColor, "", x, y);
    EXPECT_EQ(Texts(), (Lines { "hi bob" }));
    EXPECT_TRUE(SameColor(canvas.items[0].color, LobbySkyColor));
    EXPECT_TRUE(regions.empty());
}

} // namespace
