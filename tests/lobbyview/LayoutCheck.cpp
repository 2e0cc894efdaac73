// The layout rules of LayoutCheck.h over the items of a recording canvas.
#include "lobbyview/LayoutCheck.h"

#include <algorithm>
#include <cstdio>

namespace ombrixtest {
namespace {

using lobbyview::DrawnItem;
using lobbyview::TextBounds;

// In view coordinates, where y grows upwards, so top is not below bottom. The braces elsewhere
// rely on this member order: left, top, right, bottom.
struct Rect {
    double x0 { 0.0 };
    double top { 0.0 };
    double x1 { 0.0 };
    double bottom { 0.0 };
};

struct Box {
    std::string kind;
    Rect rect;
};

// A text with what held when it was drawn. The box means something only with inBox set, and the
// clip only with clipped set.
struct PlacedText {
    size_t index { 0 };
    int layer { 0 };
    std::string text;
    Rect rect;
    bool inBox { false };
    Box box;
    bool clipped { false };
    Rect clip;
};

// The index is the place in the canvas's item list, comparable with that of a text, and so tells
// which was drawn first.
struct Fill {
    size_t index { 0 };
    int layer { 0 };
    Rect rect;
};

std::string Describe(const Rect& r)
{
    char text[96];
    std::snprintf(text, sizeof text, "[%.4f, %.4f .. %.4f, %.4f]", r.x0, r.top, r.x1, r.bottom);
    return text;
}

// Cuts the text at 60 bytes so that a long one does not swamp the message.
std::string Quote(const PlacedText& text)
{
    const size_t limit = 60;
    std::string shown = text.text.size() > limit ? text.text.substr(0, limit) + "[...]" : text.text;
    return "\"" + shown + "\" " + Describe(text.rect);
}

// Overlap beyond the tolerance in both directions.
bool Overlap(const Rect& a, const Rect& b, double ex, double ey)
{
    // The shared span runs from the greater left edge to the lesser right edge and is negative
    // when the two lie apart. Rectangles that merely touch share 0 and pass.
    return std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > ex && std::min(a.top, b.top) - std::max(a.bottom, b.bottom) > ey;
}

// a lies within b, up to the tolerance.
bool Within(const Rect& a, const Rect& b, double ex, double ey)
{
    return a.x0 >= b.x0 - ex && a.x1 <= b.x1 + ex && a.top <= b.top + ey && a.bottom >= b.bottom - ey;
}

Rect Normalised(double x0, double y0, double x1, double y1)
{
    // Accepts the corners in either order; the comparisons above need them sorted.
    return { std::min(x0, x1), std::max(y0, y1), std::max(x0, x1), std::min(y0, y1) };
}

} // namespace

// Works in two passes. The first walks the items in drawing order and gives each text the layer,
// box and clip in force at that point. The second compares, because a text can be covered by
// something that comes later in the list.
std::vector<std::string> CheckLayout(lobbyview::RecordingCanvas& canvas)
{
    // At least 1, as both sizes are divisors below.
    const int32_t width = std::max(canvas.WindowWidth(), 1);
    const int32_t height = std::max(canvas.WindowHeight(), 1);
    // Half a pixel either way is rounding, not a collision.
    const double ex = 1.0 / width;
    // The view is 2 high, so a pixel is 2 / height and half of one is 1 / height: about 0.0011 at
    // 900 pixels.
    const double ey = 1.0 / height;

    std::vector<PlacedText> texts;
    std::vector<Fill> fills;
    // A stack of the open boxes, so that a text is held to the innermost one.
    std::vector<Box> boxes;
    // 0 is the frame; each overlay gets a layer of its own.
    int layer = 0;
    // Counts up and is not set back when an overlay ends, so two overlays in turn do not share a
    // layer.
    int overlays = 0;
    for (size_t i = 0; i < canvas.items.size(); ++i) {
        const DrawnItem& item = canvas.items[i];
        switch (item.kind) {
        case DrawnItem::Kind::BoxBegin:
            boxes.push_back({ item.text, Normalised(item.x0, item.y0, item.x1, item.y1) });
            break;
        case DrawnItem::Kind::BoxEnd:
            // An end without a beginning is passed over, since pop_back on an empty vector is
            // undefined.
            if (!boxes.empty())
                boxes.pop_back();
            break;
        case DrawnItem::Kind::Overlay:
            layer = ++overlays;
            break;
        case DrawnItem::Kind::OverlayEnd:
            // Goes back to the frame itself, not to an overlay that was open before.
            layer = 0;
            break;
        case DrawnItem::Kind::Rect:
            fills.push_back({ i, layer, Normalised(item.x0, item.y0, item.x1, item.y1) });
            break;
        case DrawnItem::Kind::Text:
        case DrawnItem::Kind::TextRight: {
            // Blanks at either end have no ink.
            const size_t first = item.text.find_first_not_of(' ');
            // Empty or all blanks: nothing visible that could collide.
            if (first == std::string::npos)
                break;
            const size_t last = item.text.find_last_not_of(' ');
            const GlyphCellMetrics cell = canvas.GlyphCell(static_cast<int32_t>(item.width));
            const bool right = item.kind == DrawnItem::Kind::TextRight;
            const TextBounds whole
                = lobbyview::MeasureText(cell, width, height, item.text.size(), item.x0, item.y0, right);
            // One glyph cell in view units, counted per byte of the text.
            const double cw = cell.cellWidth * 2.0 / width;
            PlacedText placed;
            placed.index = i;
            placed.layer = layer;
            placed.text = item.text;
            // Trims the blanks at both ends. In "  ab " first is 2 and last is 3, so the ink runs
            // from 2 to 4 cells after the start.
            placed.rect = { whole.x0 + static_cast<double>(first) * cw, whole.top,
                whole.x0 + static_cast<double>(last + 1) * cw, whole.bottom };
            if (!boxes.empty()) {
                placed.inBox = true;
                placed.box = boxes.back();
            }
            if (item.clip.enabled) {
                placed.clipped = true;
                // The clip is in pixels with y counted from the bottom, so y plus height is its
                // top. At a width of 1600, x = 400 becomes 2 * 400 / 1600 - 1 = -0.5.
                placed.clip = { 2.0 * item.clip.x / width - 1.0, 2.0 * (item.clip.y + item.clip.height) / height - 1.0,
                    2.0 * (item.clip.x + item.clip.width) / width - 1.0, 2.0 * item.clip.y / height - 1.0 };
            }
            texts.push_back(placed);
            break;
        }
        // Other kinds of item play no part in the rules.
        default:
            break;
        }
    }

    // What is drawn later on an overlay of its own covers what lies under it
    // on purpose; anything else drawn later must keep clear of a text.
    const auto mayCover = [](int earlier, int later) { return later != 0 && later != earlier; };
    std::vector<std::string> problems;
    const Rect view { -1.0, 1.0, 1.0, -1.0 };
    // The texts are stored in drawing order, so b is the later of a pair and each pair is looked
    // at once.
    for (size_t a = 0; a < texts.size(); ++a) {
        const PlacedText& text = texts[a];
        for (size_t b = a + 1; b < texts.size(); ++b)
            if (!mayCover(text.layer, texts[b].layer) && Overlap(text.rect, texts[b].rect, ex, ey))
                problems.push_back("text " + Quote(text) + " overlaps text " + Quote(texts[b]));
        if (text.inBox && !Within(text.rect, text.box.rect, ex, ey))
            problems.push_back("text " + Quote(text) + " runs outside its " + text.box.kind + " "
                + Describe(text.box.rect));
        // A fill drawn before the text is its background and is passed over. One drawn later on
        // the frame still counts against a text on an overlay, as layer 0 may not cover anything.
        for (const Fill& fill : fills)
            if (fill.index > text.index && !mayCover(text.layer, fill.layer) && Overlap(text.rect, fill.rect, ex, ey))
                problems.push_back("text " + Quote(text) + " is covered by a fill drawn after it " + Describe(fill.rect));
        if (!Within(text.rect, view, ex, ey))
            problems.push_back("text " + Quote(text) + " runs outside the view");
        if (text.clipped && !Within(text.rect, text.clip, ex, ey))
            problems.push_back("text " + Quote(text) + " runs outside its clip " + Describe(text.clip));
    }
    return problems;
}

} // namespace ombrixtest
