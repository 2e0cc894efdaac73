// Text helpers: printf-style formatting into a string, lower-casing, trimming,
// and the escaping and shortening of outside text.
#include "core/TextUtil.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Byte-indexed tables, independent of the C library's locale. They are plain
// arrays of 256 entries, so an index that was not first made unsigned is out
// of bounds (and reported by the sanitizers) rather than silently wrapped.
struct ByteTables {
    char lower[256];
    bool space[256];
};

constexpr ByteTables MakeByteTables()
{
    ByteTables tables {};
    for (int c = 0; c < 256; ++c) {
        tables.lower[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        tables.space[c] = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
    return tables;
}

constexpr ByteTables kBytes = MakeByteTables();

} // namespace

std::string FormatString(const char* format, va_list args)
{
    if (!format)
        return {};
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0)
        return {};
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    va_list print;
    va_copy(print, args);
    std::vsnprintf(buffer.data(), buffer.size(), format, print);
    va_end(print);
    // A %c with a NUL byte ends the text early, as a C string would.
    std::string text(buffer.data());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::string FormatStringF(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatString(format, args);
    va_end(args);
    return text;
}

std::string ToLower(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered)
        c = kBytes.lower[static_cast<unsigned char>(c)];
    return lowered;
}

std::string Trim(std::string_view text)
{
    auto isSpace = [](char c) { return kBytes.space[static_cast<unsigned char>(c)]; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendHexEscape(std::string& out, unsigned char byte)
{
    out.push_back('\\');
    out.push_back('x');
    out.push_back(kHexDigits[byte >> 4]);
    out.push_back(kHexDigits[byte & 0x0f]);
}

bool IsC1Lead(std::string_view text, std::size_t i)
{
    return static_cast<unsigned char>(text[i]) == 0xc2 && i + 1 < text.size()
        && static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9f;
}

// Appends the shown form of the character at i and returns how many bytes of
// the text it took.
std::size_t AppendShownCharacter(std::string& out, std::string_view text, std::size_t i, bool keepTabs)
{
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 32 && byte != 127) {
        if (byte == 0xc2 && IsC1Lead(text, i)) {
            AppendHexEscape(out, byte);
            AppendHexEscape(out, static_cast<unsigned char>(text[i + 1]));
            return 2;
        }
        out.push_back(static_cast<char>(byte));
        return 1;
    }
    if (byte == '\t' && keepTabs) {
        out.push_back('\t');
    } else if (byte == '\n') {
        out += "\\n";
    } else if (byte == '\r') {
        out += "\\r";
    } else if (byte == '\t') {
        out += "\\t";
    } else {
        AppendHexEscape(out, byte);
    }
    return 1;
}

bool IsUtf8Continuation(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xc0;
}

} // namespace

std::string EscapeControlCharacters(std::string_view text, bool keepTabs)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size();)
        i += AppendShownCharacter(escaped, text, i, keepTabs);
    return escaped;
}

std::string ShownText(std::string_view text, std::size_t maxBytes)
{
    maxBytes = std::max<std::size_t>(maxBytes, 64);
    std::string shown;
    shown.reserve(std::min(text.size(), maxBytes) + 8);
    // The last place where the text may be cut: between two shown
    // characters, and not before a UTF-8 continuation byte (unless a run of
    // them is longer than any character, which only broken text has).
    const std::string marker = "... (" + std::to_string(text.size()) + " bytes)";
    const std::size_t budget = maxBytes - marker.size();
    std::size_t cut = 0;
    std::size_t continuationRun = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        continuationRun = IsUtf8Continuation(byte) ? continuationRun + 1 : 0;
        if (shown.size() <= budget && (continuationRun == 0 || continuationRun > 3))
            cut = shown.size();
        i += AppendShownCharacter(shown, text, i, false);
        if (shown.size() > maxBytes) {
            shown.resize(cut);
            shown += marker;
            return shown;
        }
    }
    return shown;
}
