// Text helpers: printf-style formatting into a string, lower-casing and trimming.
#include "core/TextUtil.h"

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
