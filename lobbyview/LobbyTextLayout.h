// Text layout of the lobby view: wrapping a text into a box with a line limit
// (ending in "..." when it did not fit), wrapping chat messages behind a
// repeated prefix while keeping the full address of a split link, and drawing
// one line of chat text with clickable links and a highlighted name. The font
// is monospaced, so widths are bytes times one character width. Main thread
// only, during the view's draw.
#pragma once

#include "core/GLColor.h"
#include "lobbyview/LobbyClickRegion.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lobbyview {

// The lines DrawWrappedText draws: at most maxLines, the last one ending in
// "..." (or emptied when even that does not fit) when the text was cut. Empty
// for an empty text, a width of 0 or less, or maxLines of 0 or less.
std::vector<std::string> LayoutWrappedText(const std::string& text, int32_t size, int32_t maxLines, double width);

// Draws the lines of LayoutWrappedText from (x, y) downward, one line advance
// apart, and returns the y below the last line (y itself when nothing was laid
// out).
double DrawWrappedText(const std::string& text, int32_t size, const GLColor& color, int32_t maxLines, double x,
    double y, double width);

// One line of a wrapped chat message; `link` holds the whole address when the
// line is a piece of a link that had to be split, and is empty otherwise. A
// link longer than 2,048 bytes is wrapped as plain text.
struct WrappedLine {
    std::string text;
    std::string link;

    bool operator==(const WrappedLine&) const = default;
};

// Breaks the text at whitespace into lines of the width (measured at size 13,
// prefix included), each starting with the prefix. A width of 0 or less gives
// one line with the whole text; a text without words one line with the prefix.
std::vector<WrappedLine> WrapText(const std::string& prefix, const std::string& text, double width);

// One piece of a chat line: plain text or a link.
struct TextRunPiece {
    std::string text;
    bool link { false };

    bool operator==(const TextRunPiece&) const = default;
};

// Cuts the text into plain and link runs: a link starts at "http://" or
// "https://", runs to the next tab, line break, blank, "<" or ">", and gives
// trailing ! ) , . : ; ? ] } back to the text after it.
std::vector<TextRunPiece> SplitLinkRuns(const std::string& text);

// Draws one line of chat text from (x, y): links underlined in violet with a
// click region each (action 29, the link in the region's text), every
// occurrence of `name` (any letter case) in red, the rest in the colour.
void DrawLinkedText(ClickRegions& regions, const std::string& text, const GLColor& color, const std::string& name,
    double x, double y);

// Whether the text contains "http://" or "https://" anywhere.
bool ContainsUrl(const std::string& text);

} // namespace lobbyview
