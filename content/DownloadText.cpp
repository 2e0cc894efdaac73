// Text helpers of the download jobs; pure byte-string functions.
#include "content/DownloadText.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace varnellobby {

namespace {

// Turns byte strings from tools, settings and servers into cleaned, parsed or quoted forms. Every
// function works on its arguments alone, with no shared state and no order of calls. Character
// classes are spelled out as ASCII ranges, so results do not depend on the locale and UTF-8 bytes
// of 128 and up belong to no class. The two predicates serve the trimming in CleanOutputLine and
// the escaping in UrlEncode.
bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

std::string CleanOutputLine(const std::string& line)
{
    std::string kept;
    kept.reserve(line.size());
    for (unsigned char c : line) {
        if (c < 32 && c != '\t')
            continue;
        kept.push_back(static_cast<char>(c));
    }
    size_t begin = 0;
    size_t end = kept.size();
    while (begin < end && IsBlank(static_cast<unsigned char>(kept[begin])))
        ++begin;
    while (end > begin && IsBlank(static_cast<unsigned char>(kept[end - 1])))
        --end;
    return kept.substr(begin, end - begin);
}

int PercentFromText(const std::string& text)
{
    // Only the first percent sign counts: "% 40%" gives -1, although a number stands before the
    // second one.
    const size_t percent = text.find('%');
    if (percent == std::string::npos)
        return -1;
    // Walks back over digits and dots: in "[ 42.7%]" it stops at the blank, leaving "42.7", which
    // gives 42.
    size_t start = percent;
    while (start > 0) {
        const char c = text[start - 1];
        if ((c >= '0' && c <= '9') || c == '.')
            --start;
        else
            break;
    }
    if (start == percent)
        return -1;
    double value = 0.0;
    const char* first = text.data() + start;
    const char* last = text.data() + percent;
    // The range needs no terminator. A lone "." fails to parse and gives -1.
    const auto parsed = std::from_chars(first, last, value, std::chars_format::fixed);
    if (parsed.ec != std::errc {} || std::isnan(value))
        return -1;
    value = std::trunc(value);
    if (value < 0.0)
        return 0;
    // The clamp comes before the cast, because converting a double beyond the range of int is
    // undefined.
    if (value > 100.0)
        return 100;
    return static_cast<int>(value);
}

std::string UrlEncode(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded.push_back(static_cast<char>(c));
        } else {
            encoded.push_back('%');
            // High half first: "/" is 0x2F and becomes "%2F", so callers must encode path segments
            // one by one.
            encoded.push_back(kHex[c >> 4]);
            encoded.push_back(kHex[c & 0x0f]);
        }
    }
    return encoded;
}

std::string ShellQuoteCommand(const std::vector<std::string>& parts)
{
    static constexpr std::string_view kSafe =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_+-=.,/:@%";
    std::string line;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            line.push_back(' ');
        const std::string& part = parts[i];
        // An empty part must be quoted as '', or the argument would vanish from the line.
        if (!part.empty() && part.find_first_not_of(kSafe) == std::string::npos) {
            line += part;
            continue;
        }
        line.push_back('\'');
        for (char c : part) {
            // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
            // added and a new one opened: it's becomes 'it'\''s'.
            if (c == '\'')
                line += "'\\''";
            else
                line.push_back(c);
        }
        line.push_back('\'');
    }
    return line;
}

std::string ToLower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

} // namespace varnellobby
