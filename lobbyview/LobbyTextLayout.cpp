// Wrapping, link cutting and linked text of the lobby view.
#include "lobbyview/LobbyTextLayout.h"

#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyViewPrimitives.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace lobbyview {
namespace {

constexpr size_t kEllipsisLength = 3;
// The longest link whose pieces each carry the whole address when it is split.
constexpr size_t kMaxSplitLinkBytes = 2048;
const char* const kEllipsis = "...";
// A long word is preferably broken after one of these.
const char* const kBreakAfter = "&-./:=?\\_";

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool StartsWithLink(std::string_view word)
{
    return word.starts_with("http://") || word.starts_with("https://");
}

// Width tests for one size, with the character width read once.
class FitTest {
public:
    FitTest(int32_t size, double width)
        : m_charWidth(CharWidth(size))
        , m_width(width)
    {
    }
    bool Fits(size_t length) const { return static_cast<double>(length) * m_charWidth <= m_width; }
    // The longest length in low..high that fits (low when none does), by
    // binary search with the middle rounded up.
    size_t Longest(size_t low, size_t high, size_t extra = 0) const
    {
        while (low < high) {
            const size_t middle = (low + high + 1) / 2;
            if (Fits(middle + extra))
                low = middle;
            else
                high = middle - 1;
        }
        return low;
    }

private:
    double m_charWidth;
    double m_width;
};

// Where a word that does not fit is cut: the longest fitting prefix, moved
// back to just after a break character that lies in its second half.
size_t SplitPoint(std::string_view word, const FitTest& fit)
{
    size_t h = fit.Longest(1, word.size());
    const size_t floor = std::max<size_t>(h / 2, 1);
    for (size_t k = h; k > floor; --k) {
        if (std::strchr(kBreakAfter, word[k - 1]) != nullptr) {
            h = k;
            break;
        }
    }
    return h;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::vector<std::string> LayoutWrappedText(const std::string& text, int32_t size, int32_t maxLines, double width)
{
    std::vector<std::string> lines;
    if (text.empty() || width <= 0.0 || maxLines <= 0)
        return lines;
    const size_t limit = static_cast<size_t>(maxLines);
    const FitTest fit(size, width);
    std::string current;
    bool cut = false;
    auto addLine = [&](std::string line) {
        if (lines.size() < limit)
            lines.push_back(std::move(line));
        else
            cut = true;
    };

    const size_t end = text.size();
    size_t pos = 0;
    bool stop = false;
    while (!stop) {
        bool sawBreak = false;
        while (pos < end && IsSpace(text[pos])) {
            sawBreak = sawBreak || text[pos] == '\n' || text[pos] == '\r';
            ++pos;
        }
        if (sawBreak && !current.empty()) {
            addLine(std::move(current));
            current.clear();
            if (lines.size() == limit) {
                cut = true;
                break;
            }
        }
        if (pos >= end || lines.size() >= limit)
            break;
        size_t wordEnd = pos;
        while (wordEnd < end && !IsSpace(text[wordEnd]))
            ++wordEnd;
        const size_t wordLength = wordEnd - pos;

        const size_t candidate = current.empty() ? wordLength : current.size() + 1 + wordLength;
        if (fit.Fits(candidate)) {
            if (!current.empty())
                current += ' ';
            current.append(text, pos, wordLength);
            pos = wordEnd;
            continue;
        }
        if (!current.empty()) {
            addLine(std::move(current));
            current.clear();
            if (lines.size() == limit) {
                cut = true;
                break;
            }
        }
        // The word is cut from the front by moving a view along it, so a word
        // of any length costs time in proportion to its length.
        std::string_view word(text.data() + pos, wordLength);
        pos = wordEnd;
        while (!word.empty()) {
            if (fit.Fits(word.size())) {
                current = std::string(word);
                break;
            }
            const size_t h = SplitPoint(word, fit);
            addLine(std::string(word.substr(0, h)));
            word.remove_prefix(h);
            if (lines.size() == limit) {
                if (!word.empty() || wordEnd != end)
                    cut = true;
                stop = true;
                break;
            }
        }
    }
    if (!current.empty())
        addLine(std::move(current));

    if (cut && !lines.empty()) {
        std::string& last = lines.back();
        if (fit.Fits(last.size() + kEllipsisLength)) {
            last += kEllipsis;
        } else if (fit.Fits(kEllipsisLength)) {
            last = last.substr(0, fit.Longest(0, last.size(), kEllipsisLength)) + kEllipsis;
        } else {
            last.clear();
        }
    }
    return lines;
}

double DrawWrappedText(const std::string& text, int32_t size, const GLColor& color, int32_t maxLines, double x,
    double y, double width)
{
    const std::vector<std::string> lines = LayoutWrappedText(text, size, maxLines, width);
    if (lines.empty())
        return y;
    const double advance = TextLineHeight(size);
    for (const std::string& line : lines) {
        DrawTextPx(line, size, color, x, y);
        y -= advance;
    }
    return y;
}

std::vector<WrappedLine> WrapText(const std::string& prefix, const std::string& text, double width)
{
    if (width <= 0.0)
        return { { prefix + text, {} } };
    const FitTest fit(13, width);
    const size_t prefixLength = prefix.size();
    std::vector<WrappedLine> lines;
    std::string current;
    auto emit = [&](const std::string& piece, const std::string& link) { lines.push_back({ prefix + piece, link }); };

    size_t pos = 0;
    const size_t end = text.size();
    while (pos < end) {
        while (pos < end && IsSpace(text[pos]))
            ++pos;
        if (pos >= end)
            break;
        size_t wordEnd = pos;
        while (wordEnd < end && !IsSpace(text[wordEnd]))
            ++wordEnd;
        const std::string_view original(text.data() + pos, wordEnd - pos);
        std::string_view word = original;
        pos = wordEnd;
        // Each piece of a split link holds the whole address, so a link longer
        // than any address one would open is wrapped as plain text: its
        // copies would cost the square of its length.
        const bool linkWord = StartsWithLink(original) && original.size() <= kMaxSplitLinkBytes;
        bool split = false;
        while (!word.empty()) {
            const size_t candidate = current.empty() ? word.size() : current.size() + 1 + word.size();
            // The last piece of a split link keeps its own line, so that every
            // piece of it carries the whole address.
            if (fit.Fits(prefixLength + candidate) && !(split && linkWord)) {
                if (!current.empty())
                    current += ' ';
                current += word;
                break;
            }
            if (!current.empty()) {
                emit(current, {});
                current.clear();
                continue;
            }
            const size_t e = fit.Longest(1, word.size(), prefixLength);
            emit(std::string(word.substr(0, e)), linkWord ? std::string(original) : std::string());
            word.remove_prefix(e);
            split = true;
        }
    }
    if (!current.empty())
        emit(current, {});
    if (lines.empty())
        lines.push_back({ prefix, {} });
    return lines;
}

std::vector<TextRunPiece> SplitLinkRuns(const std::string& text)
{
    std::vector<TextRunPiece> runs;
    if (text.empty()) {
        runs.push_back({ {}, false });
        return runs;
    }
    size_t i = 0;
    const size_t n = text.size();
    // The next "http://" and "https://" at or after i, each searched again
    // only once i has passed it, so that the text is read once whatever the
    // number of links.
    size_t plain = text.find("http://");
    size_t secure = text.find("https://");
    while (i < n) {
        if (plain != std::string::npos && plain < i)
            plain = text.find("http://", i);
        if (secure != std::string::npos && secure < i)
            secure = text.find("https://", i);
        const size_t start = std::min(plain, secure);
        if (start == std::string::npos) {
            runs.push_back({ text.substr(i), false });
            break;
        }
        if (start > i)
            runs.push_back({ text.substr(i, start - i), false });
        size_t stop = text.find_first_of("\t\n\r <>", start);
        if (stop == std::string::npos)
            stop = n;
        while (stop > start && std::strchr("!),.:;?]}", text[stop - 1]) != nullptr)
            --stop;
        runs.push_back({ text.substr(start, stop - start), true });
        i = stop;
    }
    return runs;
}

void DrawLinkedText(ClickRegions& regions, const std::string& text, const GLColor& color, const std::string& name,
    double x, double y)
{
    constexpr int32_t size = 13;
    const double u = TextLineHeight(size) + 0.006;
    const double areaTop = y + 0.46 * u;
    const double areaBottom = y - 0.46 * u;
    const double underline = y - 0.42 * u;
    const std::string lowerName = Lower(name);

    for (const TextRunPiece& run : SplitLinkRuns(text)) {
        const double width = TextWidth(run.text, size);
        if (run.link) {
            DrawTextDefault(run.text, LobbyVioletColor, x, y);
            DrawThinLine(LobbyVioletColor, x, underline, x + width, underline);
            regions.push_back({ x, areaTop, x + width, areaBottom, kActionOpenLink, 0, run.text });
        } else if (lowerName.empty()) {
            DrawTextDefault(run.text, color, x, y);
        } else {
            const std::string lowerRun = Lower(run.text);
            size_t from = 0;
            while (from < run.text.size()) {
                const size_t hit = lowerRun.find(lowerName, from);
                const size_t plainEnd = hit == std::string::npos ? run.text.size() : hit;
                if (plainEnd > from)
                    DrawTextDefault(run.text.substr(from, plainEnd - from), color, x + TextWidth(from, size), y);
                if (hit == std::string::npos)
                    break;
                DrawTextDefault(run.text.substr(hit, lowerName.size()), LobbyRedColor, x + TextWidth(hit, size), y);
                from = hit + lowerName.size();
            }
        }
        x += width;
    }
}

bool ContainsUrl(const std::string& text)
{
    return text.find("http://") != std::string::npos || text.find("https://") != std::string::npos;
}

} // namespace lobbyview
