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
