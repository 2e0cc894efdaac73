// Text helpers: formatting with trailing line ends removed, byte-wise
// lower-casing (bytes above 127 included) and trimming.
#include "core/TextUtil.h"

#include <gtest/gtest.h>

TEST(TextUtil, FormatStringFormatsAndDropsTrailingLineEnds)
{
    EXPECT_EQ(FormatStringF("a=%d b=%s", 3, "x"), "a=3 b=x");
    EXPECT_EQ(FormatStringF("line\n"), "line");
    EXPECT_EQ(FormatStringF("line\r\n\r\n"), "line");
    EXPECT_EQ(FormatStringF("\ninner\nkept"), "\ninner\nkept");
    EXPECT_EQ(FormatStringF("%s", ""), "");
    EXPECT_EQ(FormatStringF("%s", "\n\r"), "");
    // Longer than any small fixed buffer.
    const std::string big(5000, 'z');
    EXPECT_EQ(FormatStringF("%s!", big.c_str()), big + "!");
    // A NUL produced by %c ends the text there.
    EXPECT_EQ(FormatStringF("ab%cde", 0), "ab");
}

TEST(TextUtil, FormatStringOfNullFormatIsEmpty)
{
    va_list none {};
    const char* volatile noFormat = nullptr;
    EXPECT_EQ(FormatString(noFormat, none), "");
}

TEST(TextUtil, ToLowerHandlesEveryByte)
{
    EXPECT_EQ(ToLower("MiXeD 123 <ERROR>"), "mixed 123 <error>");
    std::string all;
    for (int c = 0; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    const std::string lowered = ToLower(all);
    ASSERT_EQ(lowered.size(), 256u);
    for (int c = 0; c < 256; ++c) {
        const char expected = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c);
        EXPECT_EQ(lowered[static_cast<std::size_t>(c)], expected) << c;
    }
}

TEST(TextUtil, TrimRemovesOuterWhitespaceOnly)
{
    const std::pair<std::string, std::string> cases[] = {
        { "  a b  ", "a b" },
        { "\t\r\n\v\fkey = value\r\n", "key = value" },
        { "", "" },
        { " \t\n", "" },
        { "x", "x" },
        { "\xA0" "a" "\xA0", "\xA0" "a" "\xA0" },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(Trim(input), expected) << '[' << input << ']';
}

TEST(TextUtil, EscapeControlCharactersMakesEveryControlVisible)
{
    struct Case {
        std::string text;
        bool keepTabs;
        std::string escaped;
    };
    const Case cases[] = {
        { "plain name.vd7", false, "plain name.vd7" },
        { "a\nsync: forged line", false, "a\\nsync: forged line" },
        { "cr\rtab\t", false, "cr\\rtab\\t" },
        { "cr\rtab\t", true, "cr\\rtab\t" },
        { std::string("nul\0esc\x1b[2Jdel\x7f", 15), false, "nul\\x00esc\\x1b[2Jdel\\x7f" },
        // UTF-8 stays, but a C1 control (here CSI, U+009B) in its UTF-8 form does not.
        { "\xc3\xa9t\xc3\xa9 \xd0\x96", false, "\xc3\xa9t\xc3\xa9 \xd0\x96" },
        { "a\xc2\x9b" "2Jb \xc2\xa0", false, "a\\xc2\\x9b2Jb \xc2\xa0" },
        // Escaping again changes nothing.
        { "a\\nb\\x1b", false, "a\\nb\\x1b" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeControlCharacters(c.text, c.keepTabs), c.escaped) << c.escaped;
}

TEST(TextUtil, ShownTextIsEscapedAndShortenedWithoutCuttingACharacter)
{
    EXPECT_EQ(ShownText("map 'x'\r\n[Ombrix] forged"), "map 'x'\\r\\n[Ombrix] forged");

    const std::string name(60000, 'n');
    const std::string shown = ShownText(name);
    EXPECT_EQ(shown.size(), kShownTextMaxBytes);
    EXPECT_EQ(shown, std::string(kShownTextMaxBytes - 17, 'n') + "... (60000 bytes)");
    EXPECT_EQ(ShownText(shown), shown);

    // A text of exactly the limit is kept; one byte more is cut.
    EXPECT_EQ(ShownText(std::string(300, 'a')), std::string(300, 'a'));
    EXPECT_EQ(ShownText(std::string(301, 'a')), std::string(285, 'a') + "... (301 bytes)");

    struct Case {
        std::string text;
        std::size_t kept; // bytes of the shown form before the marker
    };
    // Escapes and two-byte characters that straddle the cut are dropped whole.
    const std::string escapes = std::string(280, 'a') + std::string(40, '\x1b');
    const std::string letters = std::string(283, 'a') + "\xc3\xa9" + std::string(40, 'z');
    const std::string accents = std::string(284, 'a') + "\xc3\xa9\xc3\xa9\xc3\xa9" + std::string(40, 'z');
    for (const auto& [text, kept] : { Case { escapes, 284 }, Case { letters, 285 }, Case { accents, 284 } }) {
        const std::string cut = ShownText(text);
        EXPECT_LE(cut.size(), kShownTextMaxBytes);
        EXPECT_EQ(cut.substr(kept), "... (" + std::to_string(text.size()) + " bytes)");
        EXPECT_EQ(cut.substr(0, kept), EscapeControlCharacters(text).substr(0, kept));
    }
    // A bound below 64 is raised to 64.
    EXPECT_EQ(ShownText(std::string(100, 'b'), 10).size(), 64u);
}
