// VarnelLobbyView: text selection over the chat lines drawn this frame, its
// highlight, the small copy menu and copying to the clipboard. Positions are
// screen lines of the current frame, so a kept selection marks places on the
// screen, not messages.
#include "lobbyview/VarnelLobbyView.h"

#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "widgets/ToolkitInput.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace lobbyview;

namespace {

// The column hit test and the highlight both measure text with this size, so clicked columns and
// highlight edges agree.
constexpr int32_t kSelectionTextSize = 13;
constexpr double kMenuWidth = 0.17;
constexpr double kMenuItemHeight = 0.05;
const GLColor kSelectionFill { 0.15f, 0.26f, 0.34f, 0.62f };
const GLColor kMenuFill { 0.02f, 0.03f, 0.04f, 0.98f };

// The character range of one line that the ordered selection (first, last) covers.
void LineRange(const TextLineRecord& record, const TextPos& first, const TextPos& last, int32_t& c0, int32_t& c1)
{
    // Columns are offsets into the text, and the end column is one past the last character taken.
    const int32_t length = static_cast<int32_t>(record.text.size());
    c0 = record.lineIndex == first.line ? first.column : 0;
    c1 = record.lineIndex == last.line ? last.column : length;
    // A kept column can lie beyond the text now shown on that line: column 40 on a 12-character
    // line becomes 12, which keeps the later substr in range.
    c0 = std::clamp(c0, 0, length);
    c1 = std::clamp(c1, 0, length);
    if (record.lineIndex == first.line && record.lineIndex == last.line && c1 < c0)
        std::swap(c0, c1);
}

} // namespace

namespace lobbyview {

// The line decides before the column, so (2, 9) comes before (3, 0). Callers swap their ends only
// on a positive result.
int CompareTextPos(const TextPos& a, const TextPos& b)
{
    if (a.line != b.line)
        return a.line > b.line ? 1 : -1;
    if (a.column != b.column)
        return a.column > b.column ? 1 : -1;
    return 0;
}

} // namespace lobbyview

int32_t VarnelLobbyView::HitTestTextLine(double x, double y) const
{
    // Searches from the back, so where line rectangles overlap or share an edge the record added
    // last wins. The result is a lineIndex, not a position in textLines.
    for (auto it = textLines.rbegin(); it != textLines.rend(); ++it) {
        if (it->x0 <= x && x <= it->x1 && it->bottom <= y && y <= it->top)
            return it->lineIndex;
    }
    return -1;
}

int32_t VarnelLobbyView::HitTestTextColumn(int32_t line, double x) const
{
    for (const TextLineRecord& record : textLines) {
        if (record.lineIndex != line)
            continue;
        // The lower bound keeps the division below away from a zero width.
        const double c = std::max(TextWidth("M", kSelectionTextSize), 0.0001);
        // Rounds to the nearest gap between characters, counting each as wide as an "M": 2.4
        // widths into the text gives column 2, 2.6 gives column 3.
        const double column = std::round((x - record.textX) / c);
        // Clamping comes before the cast, so a point far outside the line still yields 0 or the
        // text length.
        return static_cast<int32_t>(std::clamp(column, 0.0, static_cast<double>(record.text.size())));
    }
    return 0;
}

bool VarnelLobbyView::IsLineSelected(int32_t line) const
{
    // A negative line at either end means there is no selection.
    if (selectionStartLine < 0 || selectionEndLine < 0)
        return false;
    return std::min(selectionStartLine, selectionEndLine) <= line && line <= std::max(selectionStartLine, selectionEndLine);
}

void VarnelLobbyView::DrawSelection(const TextLineRecord& record)
{
    if (!IsLineSelected(record.lineIndex))
        return;
    // The ends are put in order on local copies, so a selection dragged upwards keeps its stored
    // start and end.
    TextPos first { selectionStartLine, selectionStartColumn };
    TextPos last { selectionEndLine, selectionEndColumn };
    if (CompareTextPos(first, last) > 0)
        std::swap(first, last);
    int32_t c0 = 0;
    int32_t c1 = 0;
    LineRange(record, first, last, c0, c1);
    // Equal ends, as after a click without a drag, and blank lines leave nothing to fill.
    if (c0 >= c1)
        return;
    const double x0 = record.textX + TextWidth(static_cast<size_t>(c0), kSelectionTextSize);
    const double x1 = record.textX + TextWidth(static_cast<size_t>(c1), kSelectionTextSize);
    // The fill is cut to the record's own rectangle, even where the measured text runs past it.
    DrawFilledRect(kSelectionFill, std::max(x0, record.x0), record.top, std::min(x1, record.x1), record.bottom);
}

void VarnelLobbyView::DrawCopyMenu()
{
    if (!copyMenuOpen)
        return;
    const OverlayLayer layer("copy menu");
    const double x = copyMenuX;
    const double y = copyMenuY;
    const bool withLink = !copyMenuLink.empty();
    // Items as tall and the menu as wide as their labels need.
    const double item = FitHeight(kMenuItemHeight);
    // Y grows upwards, so the menu hangs down from its anchor by one or two items.
    const double bottom = y - item * (withLink ? 2 : 1);
    const double right = x + std::max(kMenuWidth, 0.024 + TextWidth(withLink ? "Copy Link" : "Copy", 20));
    DrawFilledRect(kMenuFill, x, y, right, bottom);
    DrawBorderLine(x, y, right, y, 1.1);
    DrawBorderLine(x, bottom, right, bottom, 1.1);
    DrawBorderLine(x, y, x, bottom, 1.1);
    DrawBorderLine(right, y, right, bottom, 1.1);
    {
        const LayoutBox box("menu item", x, y, right, y - item);
        DrawTextDefault("Copy", LobbyLimeColor, x + 0.012, TextCentreY(y, y - item));
    }
    // The click region has the same corners as the drawn item; change both together.
    clickRegions.push_back({ x, y, right, y - item, kActionCopySelection, 0, {} });
    if (withLink) {
        DrawBorderLine(x, y - item, right, y - item, 1.0);
        const LayoutBox box("menu item", x, y - item, right, y - 2 * item);
        DrawTextDefault("Copy Link", LobbyVioletColor, x + 0.012, TextCentreY(y - item, y - 2 * item));
        // The link travels inside the region, so the click handler gets it along with the action.
        clickRegions.push_back({ x, y - item, right, y - 2 * item, kActionCopyLink, 0, copyMenuLink });
    }
}

bool VarnelLobbyView::CopySelectionToClipboard()
{
    if (selectionStartLine < 0 || selectionEndLine < 0)
        return false;
    TextPos first { selectionStartLine, selectionStartColumn };
    TextPos last { selectionEndLine, selectionEndColumn };
    if (CompareTextPos(first, last) > 0)
        std::swap(first, last);
    std::string gathered;
    for (const TextLineRecord& record : textLines) {
        // Only lines recorded in textLines can be copied, and they are joined in the order of that
        // list.
        if (record.lineIndex < first.line || record.lineIndex > last.line)
            continue;
        int32_t c0 = 0;
        int32_t c1 = 0;
        LineRange(record, first, last, c0, c1);
        const std::string piece = c0 < c1 ? record.text.substr(static_cast<size_t>(c0), static_cast<size_t>(c1 - c0)) : "";
        // The newline goes in only once some text is gathered, so leading blank lines vanish while
        // inner ones stay: "", "ab", "", "cd" becomes "ab", a blank line, "cd".
        if (!gathered.empty())
            gathered += '\n';
        gathered += piece;
    }
    // With nothing gathered, the clipboard keeps what it had and the caller gets false.
    if (gathered.empty())
        return false;
    ToolkitWriteClipboard(gathered);
    return true;
}
