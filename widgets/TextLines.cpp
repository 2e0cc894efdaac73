// Line splitting and word wrapping for the text widgets.
#include "widgets/TextLines.h"

#include <algorithm>

namespace {

// A fixed set instead of isspace, which depends on the locale and is undefined for negative char
// values.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t newline = text.find('\n', start);
        if (newline == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, newline - start));
        // May equal the text's size after a final newline; substr then gives the empty last line,
        // so "a\n" yields "a" and "".
        start = newline + 1;
    }
    return lines;
}

std::vector<std::string> WrapLines(const std::string& text, int width)
{
    // A width below 1 could never make progress; one byte per piece is the least.
    const size_t limit = size_t(std::max(width, 1));
    std::vector<std::string> result;
    for (const std::string& line : SplitLines(text)) {
        // Lines that fit keep their blanks, including leading ones.
        if (line.size() <= limit) {
            result.push_back(line);
            continue;
        }
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && IsBlank(line[i]))
                ++i;
            if (i >= line.size())
                break;
            size_t end = std::min(line.size(), i + limit);
            if (i + limit < line.size()) {
                // The search includes the byte just after the window, so "hello world" at width 5
                // splits into "hello" and "world".
                const size_t space = line.rfind(' ', end);
                // A space at or before i would give an empty piece and no progress, so the line is
                // cut hard instead.
                if (space != std::string::npos && space > i)
                    end = space;
            }
            result.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    if (result.empty())
        result.emplace_back();
    return result;
}
