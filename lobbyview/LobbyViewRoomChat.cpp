// VarnelLobbyView: the Room tab's battle chat. The messages of the room chat
// channel are wrapped behind a "[time] sender: " prefix into the box width and
// kept in the view's wrap cache; each frame only the visible lines are drawn,
// clipped to the box, and recorded as selectable text lines. The scroll
// offset counts lines up from the newest one.
#include "lobbyview/VarnelLobbyView.h"

#include "lobby/LobbyText.h"
#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyTextLayout.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/RoomTabLayout.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <algorithm>
#include <cmath>

using namespace lobbyview;

namespace {

const GLColor kChatBoxFill { 0.01f, 0.018f, 0.026f, 0.72f };
const GLColor kChatBoxEdge { 0.045f, 0.12f, 0.145f, 1.0f };
const GLColor kScrollTrack { 0.018f, 0.032f, 0.042f, 1.0f };

constexpr int32_t kChatTextSize = 13;

} // namespace

void VarnelLobbyView::DrawRoomBattleChat(double x1, double bottom, double columnStart, double splitY,
    const std::string& host)
{
    const double S = columnStart;
    const double L = S - 0.014;
    const double B = bottom;
    const double tx = x1 + 0.008;
    const double width = std::max(0.0, (S - 0.042) - tx);
    const double lh = TextLineHeight(kChatTextSize) + 0.006;
    const RoomChatPlaces places = PlaceRoomChat(splitY, B);

    DrawTextPx("Battle chat", 15, LobbyGreenColor, x1, places.caption);
    DrawFilledRect(kChatBoxFill, x1, places.top, L, places.bottom);
    DrawThinLine(kChatBoxEdge, x1, places.top, L, places.top);
    DrawThinLine(kChatBoxEdge, x1, places.bottom, L, places.bottom);

    const varnellobby::ChannelInfo* channel = m_owner ? FindRoomChatChannel(m_owner->lobby.channels) : nullptr;
    RefreshBattleChatCache(roomChatCache, channel, host, width);
    const std::vector<BattleChatLine>& lines = roomChatCache.lines;

    // The visible window: offset 0 shows the newest lines at the bottom. The
    // lines' glyphs stay inside the box.
    const double ct = std::min(splitY - 0.035, places.top - 0.004 - GlyphTop(0.0, kChatTextSize));
    const double cb = std::max(B + 0.169, places.bottom + 0.004 - GlyphBottom(0.0, kChatTextSize));
    const double fit = std::trunc((ct - cb) / lh) + 1.0;
    const int64_t visible = fit < 0.0 ? 0 : static_cast<int64_t>(fit);
    const int64_t count = static_cast<int64_t>(lines.size());
    const int64_t maximum = std::max<int64_t>(0, count - visible);
    ViewScrollBar& bar = roomChatArea.bar;
    bar.maximum = static_cast<int32_t>(maximum);
    bar.offset = std::clamp<int32_t>(bar.offset, 0, bar.maximum);
    const int64_t first = std::max<int64_t>(0, count - visible - bar.offset);
    const int64_t end = std::min(first + visible, count);

    roomChatArea.x0 = x1;
    roomChatArea.top = ct;
    roomChatArea.x1 = L;
    roomChatArea.bottom = places.bottom;
    bar.barX0 = S - 0.032;
    bar.barX1 = S - 0.018;

    ChatLineContext context;
    context.textX = tx;
    context.up = 0.46 * lh;
    context.down = 0.42 * lh;
    if (m_owner)
        context.ownName = varnellobby::ToLowerCopy(m_owner->OwnName());

    {
        ScopedClip clip(tx, S - 0.042, places.bottom, places.top);
        for (int64_t k = 0; first + k < end; ++k) {
            const BattleChatLine& line = lines[static_cast<size_t>(first + k)];
            const double y = ct - static_cast<double>(k) * lh;
            TextLineRecord& record = textLines.emplace_back();
            record.lineIndex = textLineCounter++;
            record.x0 = x1;
            record.top = y + context.up;
            record.x1 = S - 0.036;
            record.bottom = y - context.down;
            record.textX = tx;
            record.text = line.line;
            DrawSelection(record);
            DrawChatLine(context, line, y);
        }
    }

    // Scroll bar: the thumb sits at the bottom for the newest lines.
    DrawFilledRect(kScrollTrack, S - 0.032, places.top - 0.006, S - 0.018, places.bottom + 0.006);
    const double tt = places.top - 0.01;
    const double tb = places.bottom + 0.01;
    bar.trackTop = tt;
    bar.trackBottom = tb;
    if (maximum > 0) {
        PlaceScrollThumb(bar, visible, count, 0.04, true);
        DrawFilledRect(LobbyYellowColor, S - 0.03, bar.thumbTop, S - 0.02, bar.thumbBottom);
    } else {
        bar.thumbTop = tt;
        bar.thumbBottom = tb;
        DrawFilledRect(LobbyGreenColor, S - 0.03, tt, S - 0.02, tb);
    }

    const double sendX = std::min(S - 0.109, L - ButtonWidthFor("Send"));
    DrawTextField("Message", m_owner ? m_owner->chat.chatInput : std::string(), false, kChatInputField, x1, places.inputTop,
        sendX - 0.01);
    DrawButton(clickRegions, "Send", kActionSendChat, 0, sendX, places.inputTop, L, places.inputBottom);
    DrawCopyMenu();
}

void VarnelLobbyView::DrawChatLine(const ChatLineContext& context, const BattleChatLine& line, double y)
{
    const GLColor& body = line.host || line.system ? LobbyYellowColor : LobbyLimeColor;
    const std::string rest = line.line.size() > line.prefix.size() ? line.line.substr(line.prefix.size()) : "";
    double x = context.textX;

    const std::string stamp = "[" + line.time + "] ";
    DrawLinkedText(clickRegions, stamp, LobbySkyColor, std::string(), x, y);
    x += TextWidth(stamp, kChatTextSize);
    const bool own = !context.ownName.empty() && context.ownName == varnellobby::ToLowerCopy(line.name);
    DrawLinkedText(clickRegions, line.name, own ? LobbyRedColor : LobbySkyColor, std::string(), x, y);
    x += TextWidth(line.name, kChatTextSize);
    DrawLinkedText(clickRegions, ": ", LobbySkyColor, std::string(), x, y);
    x += TextWidth(2, kChatTextSize);

    if (!line.link.empty()) {
        // A piece of a split link: the whole piece opens the whole address.
        const double width = TextWidth(rest, kChatTextSize);
        DrawTextDefault(rest, LobbyVioletColor, x, y);
        DrawThinLine(LobbyVioletColor, x, y - context.down, x + width, y - context.down);
        clickRegions.push_back({ x, y + context.up, x + width, y - context.down, kActionOpenLink, 0, line.link });
    } else if (ContainsUrl(line.line) || !context.ownName.empty()) {
        // Links become clickable there, and mentions of the own name (in any
        // letter case) are drawn in red.
        DrawLinkedText(clickRegions, rest, body, context.ownName, x, y);
    } else {
        DrawTextDefault(rest, body, x, y);
    }
}
