// The colour-tag markup of the text area: "{-}" resets to the text colour,
// "{#rrggbb}" sets a hexadecimal colour and "{name}" one of the named colours
// (any case). Tags take no column and are never drawn; a brace that starts no
// complete tag is ordinary text. Relies on GLColor only.
#pragma once

#include "core/GLColor.h"

#include <string>
#include <vector>

// A piece of visible text with the colour that draws it.
struct ColoredTextSpan {
    std::string text;
    GLColor color;
};

// 0..15 for a hexadecimal digit, else -1.
int HexDigitValue(char c);
// Fills the colour of a lower-case table name; false when the name is not in the table.
bool LookupColorName(const std::string& name, GLColor& color);
// Whether text[open, end) is one complete tag.
bool IsColorTag(const std::string& text, int open, int end);
// The end (one past the '}') of the complete tag opening at text[open] and
// closing before `to`, or -1 when no tag starts there.
int FindColorTagEnd(const std::string& text, int open, int to);
// The visible text of text[from, to) with the byte offset of each visible byte.
void MapVisibleText(const std::string& text, int from, int to, std::string& visible, std::vector<int>* offsets);
// The visible bytes of text[from, to) as spans in their colours; the line
// starts in `base`, and a tag's colour lasts until the next tag. A tag must
// close before `to`.
std::vector<ColoredTextSpan> ColoredSpans(const std::string& text, int from, int to, const GLColor& base);
