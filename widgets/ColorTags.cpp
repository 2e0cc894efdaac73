// Recognising colour tags, stripping them and cutting a line into coloured spans.
#include "widgets/ColorTags.h"

#include <algorithm>
#include <cctype>

namespace {

// Turns colour markup inside a line into either plain visible text or coloured spans. Both
// scanners walk the bytes once: at a '{' they look for a nearby '}', have ParseTagInner judge what
// lies between, and then skip the tag or keep the brace as text. MapVisibleText goes through
// FindColorTagEnd and IsColorTag, while ColoredSpans calls the parser directly because it needs
// the colour too. Nothing is kept between calls; the name table is constant.
struct NamedColor {
    const char* name;
    GLColor color;
};

const NamedColor kNamedColors[] = {
    { "red", { 1.0f, 0.24f, 0.24f, 1.0f } },
    { "green", { 0.28f, 0.96f, 0.40f, 1.0f } },
    { "yellow", { 1.0f, 0.88f, 0.20f, 1.0f } },
    { "blue", { 0.34f, 0.66f, 1.0f, 1.0f } },
    { "cyan", { 0.24f, 0.96f, 1.0f, 1.0f } },
    { "magenta", { 0.96f, 0.36f, 0.90f, 1.0f } },
    { "white", { 1.0f, 1.0f, 1.0f, 1.0f } },
    { "black", { 0.05f, 0.05f, 0.05f, 1.0f } },
    { "orange", { 1.0f, 0.62f, 0.16f, 1.0f } },
    { "lime", { 0.70f, 1.0f, 0.20f, 1.0f } },
    { "grey", { 0.72f, 0.74f, 0.78f, 1.0f } },
    { "gray", { 0.72f, 0.74f, 0.78f, 1.0f } },
};

// What a tag's inner text means.
enum class TagKind { None, Reset, Colour };

// Needs from <= to, since the unsigned length would wrap otherwise. Writes color only when it
// returns Colour, so a caller must not use it after Reset or None.
TagKind ParseTagInner(const std::string& text, size_t from, size_t to, GLColor& color)
{
    const size_t length = to - from;
    if (length == 1 && text[from] == '-')
        return TagKind::Reset;
    // For "#ff8000" the digit pairs give 255, 128 and 0, so the colour is 1.0, about 0.502 and 0.0
    // with full alpha. One bad digit makes the whole tag ordinary text.
    if (length == 7 && text[from] == '#') {
        int digits[6];
        for (size_t i = 0; i < 6; ++i) {
            digits[i] = HexDigitValue(text[from + 1 + i]);
            if (digits[i] < 0)
                return TagKind::None;
        }
        color = GLColor((digits[0] * 16 + digits[1]) / 255.0f, (digits[2] * 16 + digits[3]) / 255.0f,
            (digits[4] * 16 + digits[5]) / 255.0f, 1.0f);
        return TagKind::Colour;
    }
    // The longest name has seven letters: longer inner texts need no lower-cased copy.
    if (length == 0 || length > 7)
        return TagKind::None;
    std::string name = text.substr(from, length);
    // The table holds lower-case names, so "{Red}" matches only after this step. The cast to
    // unsigned char matters because tolower is undefined for negative values other than EOF, which
    // bytes above 127 can be.
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return LookupColorName(name, color) ? TagKind::Colour : TagKind::None;
}

// The longest tag, "{#rrggbb}", has nine bytes: a '}' further away than that
// can close no tag, so the search for it stops there.
constexpr int kLongestTag = 9;

// The first '}' in text[open + 1, min(to, open + kLongestTag)), or -1.
int FindTagClose(const std::string& text, int open, int to)
{
    // With open at 0 the last index tried is 8, exactly where "{#rrggbb}" has its brace. The bound
    // by to keeps a tag cut off by the range from counting.
    const int limit = std::min(to, open + kLongestTag);
    for (int i = open + 1; i < limit; ++i) {
        if (text[static_cast<size_t>(i)] == '}')
            return i;
    }
    return -1;
}

} // namespace

int FindColorTagEnd(const std::string& text, int open, int to)
{
    // These checks come first because FindTagClose indexes the text without testing its bounds.
    if (open < 0 || open >= to || to > static_cast<int>(text.size()) || text[static_cast<size_t>(open)] != '{')
        return -1;
    const int close = FindTagClose(text, open, to);
    return close >= 0 && IsColorTag(text, open, close + 1) ? close + 1 : -1;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Compares exactly, so the caller lower-cases first. A miss leaves color untouched.
bool LookupColorName(const std::string& name, GLColor& color)
{
    for (const NamedColor& entry : kNamedColors) {
        if (name == entry.name) {
            color = entry.color;
            return true;
        }
    }
    return false;
}

bool IsColorTag(const std::string& text, int open, int end)
{
    if (open < 0 || open >= end || end > static_cast<int>(text.size()))
        return false;
    // The minimum of two bytes keeps the inner range from running backwards; "{}" passes here and
    // is refused by the parser as empty.
    if (text[static_cast<size_t>(open)] != '{' || text[static_cast<size_t>(end - 1)] != '}' || end - open < 2)
        return false;
    GLColor unused;
    return ParseTagInner(text, static_cast<size_t>(open + 1), static_cast<size_t>(end - 1), unused) != TagKind::None;
}

void MapVisibleText(const std::string& text, int from, int to, std::string& visible, std::vector<int>* offsets)
{
    const int size = static_cast<int>(text.size());
    from = std::clamp(from, 0, size);
    to = std::clamp(to, from, size);
    visible.clear();
    if (offsets)
        offsets->clear();
    int pos = from;
    while (pos < to) {
        if (text[static_cast<size_t>(pos)] == '{') {
            // The shortest tag, "{-}", ends at least three bytes after pos, so a found end is
            // above 0 and the loop moves on.
            const int end = FindColorTagEnd(text, pos, to);
            if (end > 0) {
                pos = end;
                continue;
            }
        }
        visible += text[static_cast<size_t>(pos)];
        if (offsets)
            offsets->push_back(pos);
        ++pos;
    }
}

std::vector<ColoredTextSpan> ColoredSpans(const std::string& text, int from, int to, const GLColor& base)
{
    const int size = static_cast<int>(text.size());
    from = std::clamp(from, 0, size);
    to = std::clamp(to, from, size);
    std::vector<ColoredTextSpan> spans;
    std::string pending;
    GLColor current = base;
    // Captures by reference, so it reads the colour in force at the moment of the call. The empty
    // test means neighbouring tags such as "{red}{blue}" add no empty span.
    const auto flush = [&] {
        if (!pending.empty()) {
            spans.push_back({ pending, current });
            pending.clear();
        }
    };
    int pos = from;
    while (pos < to) {
        const char c = text[static_cast<size_t>(pos)];
        if (c == '{') {
            const int close = FindTagClose(text, pos, to);
            if (close >= 0) {
                GLColor color;
                const TagKind kind = ParseTagInner(text, static_cast<size_t>(pos) + 1, static_cast<size_t>(close), color);
                if (kind != TagKind::None) {
                    // The text gathered so far belongs to the old colour and must be flushed
                    // before current changes. With "a{red}b{-}c" this yields a in base, b in red
                    // and c in base.
                    flush();
                    current = kind == TagKind::Reset ? base : color;
                    pos = static_cast<int>(close) + 1;
                    continue;
                }
            }
        }
        pending += c;
        ++pos;
    }
    flush();
    return spans;
}
