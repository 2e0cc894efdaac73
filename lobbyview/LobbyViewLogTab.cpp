// VarnelLobbyView: the Log tab, one screen line per lobby log entry, newest
// at the bottom, in a list that scrolls with the wheel and its scroll bar. At
// the bottom it follows the newest line; scrolled up it stays on the lines it
// shows while new ones arrive (and while the oldest are dropped).
#include "lobbyview/VarnelLobbyView.h"

#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyTextLayout.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <algorithm>
#include <cmath>
#include <deque>

using namespace lobbyview;

namespace {

const GLColor kTrackColor { 0.018f, 0.032f, 0.042f, 1.0f };

bool SameEntry(const varnellobby::ChatMessage& a, const varnellobby::ChatMessage& b)
{
    return a.system == b.system && a.time == b.time && a.text == b.text;
}

} // namespace

void VarnelLobbyView::DrawLogTab(double left, double top, double right, double bottom)
{
    if (!m_owner)
        return;
    const std::deque<varnellobby::ChatMessage>& log = m_owner->lobby.lobbyLog;
    const double advance = TextLineHeight(13) + 0.006;
    // The scroll bar takes the right edge; the lines the rest.
    const double barX0 = right - 0.014;
    const double barX1 = right - 0.004;
    const double width = std::max(barX0 - 0.01 - left - 0.02, 0.08);
    // The first line's glyphs start at the body's top, the last ones end
    // above its bottom.
    const double firstY = std::min(top, LineBelow(top, 0.004, 13));
    const double lowestY = bottom + 0.02 - GlyphBottom(0.0, 13);
    const double rows = std::floor((firstY - lowestY) / advance) + 1.0;
    const int64_t visible = rows < 0.0 ? 0 : static_cast<int64_t>(rows);
    const int64_t count = static_cast<int64_t>(log.size());

    ViewScrollBar& bar = logArea.bar;
    bar.maximum = static_cast<int32_t>(std::max<int64_t>(0, count - visible));
    // Scrolled up, the list keeps showing the entry it showed first, wherever
    // new entries at the end or dropped ones at the start moved it; a scroll
    // by the user since the last frame goes first.
    if (bar.offset > 0 && bar.offset == m_logOffsetShown && m_logFirstShown >= 0) {
        int64_t at = std::min<int64_t>(m_logFirstShown, count - 1);
        while (at >= 0 && !SameEntry(log[static_cast<size_t>(at)], m_logFirstEntry))
            --at;
        if (at >= 0)
            bar.offset = static_cast<int32_t>(std::clamp<int64_t>(count - visible - at, 0, bar.maximum));
    }
    bar.offset = std::clamp(bar.offset, 0, bar.maximum);
    const int64_t first = std::max<int64_t>(count - visible - bar.offset, 0);
    m_logOffsetShown = bar.offset;
    m_logFirstShown = count > 0 ? first : -1;
    if (count > 0)
        m_logFirstEntry = log[static_cast<size_t>(first)];

    logArea.x0 = left;
    logArea.top = top;
    logArea.x1 = barX1;
    logArea.bottom = bottom;
    // Only the lines that fit are visited, whatever the length of the log.
    for (int64_t k = 0; k < visible && first + k < count; ++k) {
        const varnellobby::ChatMessage& entry = log[static_cast<size_t>(first + k)];
        DrawWrappedText(entry.text, 13, entry.system ? LobbyLimeColor : LobbyYellowColor, 1, left,
            firstY - static_cast<double>(k) * advance, width);
    }

    // The scroll bar; the thumb sits at the bottom while the newest lines show.
    bar.barX0 = barX0;
    bar.barX1 = barX1;
    bar.trackTop = top;
    bar.trackBottom = bottom;
    DrawScrollBar(bar, kTrackColor, visible, count, 0.04, true);
}
