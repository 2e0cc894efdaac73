// VarnelLobbyView: the Log tab, the newest lobby log lines that fit, newest at
// the bottom, one screen line each.
#include "lobbyview/VarnelLobbyView.h"

#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyTextLayout.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <algorithm>
#include <cmath>
#include <deque>

using namespace lobbyview;

void VarnelLobbyView::DrawLogTab(double left, double top, double right, double bottom)
{
    if (!m_owner)
        return;
    const std::deque<varnellobby::ChatMessage>& log = m_owner->lobby.lobbyLog;
    const double advance = TextLineHeight(13) + 0.006;
    const double width = std::max(right - left - 0.02, 0.08);
    const double rows = std::floor((top - (bottom + 0.02)) / advance) + 1.0;
    const size_t visible = rows < 0.0 ? 0 : static_cast<size_t>(rows);
    // Only the lines that fit are visited, whatever the length of the log.
    const size_t first = log.size() > visible ? log.size() - visible : 0;
    for (size_t k = 0; first + k < log.size(); ++k) {
        const varnellobby::ChatMessage& entry = log[first + k];
        DrawWrappedText(entry.text, 13, entry.system ? LobbyLimeColor : LobbyYellowColor, 1, left,
            top - static_cast<double>(k) * advance, width);
    }
}
