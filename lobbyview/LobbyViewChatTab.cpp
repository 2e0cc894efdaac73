// VarnelLobbyView: the Chat tab. On the left the private conversations, the
// users online and the collapsible channel list with its scroll bar; on the
// right the messages of the current channel or conversation, newest at the
// bottom, with links, selectable lines, a scroll bar, the message input and
// its Send button.
//
// The messages are wrapped once and kept (ChatWrapCache): a frame only draws
// the lines in view, so a long channel costs no more than a short one. New
// messages appended to the shown list are wrapped on the frame they arrive;
// another channel, another width or a replaced list wraps everything again.
#include "lobbyview/VarnelLobbyView.h"

#include "lobby/LobbyText.h"
#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyTextLayout.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

using namespace lobbyview;
using varnellobby::ChannelInfo;
using varnellobby::ChatMessage;

namespace {

const GLColor kCurrentRowColor { 0.08f, 0.15f, 0.08f, 1.0f };
const GLColor kPanelColor { 0.01f, 0.018f, 0.026f, 0.54f };
const GLColor kPanelLineColor { 0.045f, 0.12f, 0.145f, 1.0f };
const GLColor kTrackColor { 0.018f, 0.032f, 0.042f, 1.0f };

constexpr size_t kMaxPrivateRows = 6;
constexpr size_t kMaxUserRows = 10;
constexpr size_t kRowNameLength = 20;
constexpr size_t kChannelNameLength = 19;
constexpr double kMinThumb = 0.04;

// The integer part of a number of rows, never below 0.
int32_t WholeRows(double rows)
{
    return std::max(0, static_cast<int32_t>(rows));
}

// The channel of the given name, or null.
const ChannelInfo* FindChannel(const std::vector<ChannelInfo>& channels, const std::string& name)
{
    for (const ChannelInfo& channel : channels)
        if (channel.name == name)
            return &channel;
    return nullptr;
}

bool SameMessage(const ChatMessage& a, const ChatMessage& b)
{
    return a.text == b.text && a.user == b.user && a.channel == b.channel;
}

// The prefix each wrapped line of a message starts with.
std::string MessagePrefix(const ChatMessage& message, bool privateConversation)
{
    std::string prefix = privateConversation ? std::string("[PM] ") : "[" + message.channel + "] ";
    prefix += message.user;
    prefix += ": ";
    return prefix;
}

void AppendWrapped(std::vector<WrappedLine>& lines, const std::deque<ChatMessage>& messages, size_t from,
    bool privateConversation, double width)
{
    for (size_t i = from; i < messages.size(); ++i) {
        std::vector<WrappedLine> wrapped
            = WrapText(MessagePrefix(messages[i], privateConversation), messages[i].text, width);
        for (WrappedLine& line : wrapped)
            lines.push_back(std::move(line));
    }
}

} // namespace

void VarnelLobbyView::DrawChatTab(double x0, double y0, double x1, double yb)
{
    textLines.clear();
    textLineCounter = 0;
    if (!m_owner)
        return;
    // From the bottom up: the hint line, whose glyphs end at the body's
    // bottom, then the input row, then the lists.
    const double hintY = std::max(yb + 0.02, yb - GlyphBottom(0.0));
    const double aboveHint = GlyphTop(hintY) + 0.008;
    const double columnRight = DrawChatColumn(x0, y0, x1, aboveHint);
    DrawChatMessages(columnRight, y0, x1, aboveHint);

    const std::string& current = m_owner->lobby.currentChannel;
    const std::string hint = varnellobby::IsPmChannelName(current)
        ? "Enter sends private message to @" + varnellobby::StripPmChannelPrefix(current) + "."
        : "Enter sends to #" + current + ".";
    // The whole name is in the title above the messages.
    DrawTextDefault(EllipsizeText(hint, x1 - x0), LobbyGreenColor, x0, hintY);
    DrawCopyMenu();
}

// The left column down to `lowest`; returns its right edge. Names too long
// for it end in "...": the conversation's title shows them whole.
double VarnelLobbyView::DrawChatColumn(double x0, double y0, double x1, double lowest)
{
    const double yb = lowest - 0.02;
    const varnellobby::LobbyStateModel& lobby = m_owner->lobby;
    const double cr = x0 + std::clamp((x1 - x0) * 0.26, 0.22, 0.34);
    const double rh = TextLineHeight(13) + 0.006;
    const double hr = 0.46 * rh;
    const double gap = TextLineHeight(15) + 0.008;
    const double rowLeft = x0 - 0.004;
    const double rowRight = cr - 0.012;
    const double textX = x0 + 0.006;
    const double textWidth = rowRight - textX;

    std::vector<const ChannelInfo*> privates;
    std::vector<const ChannelInfo*> channels;
    for (const ChannelInfo& channel : lobby.channels)
        (varnellobby::IsPmChannelName(channel.name) ? privates : channels).push_back(&channel);

    // Private conversations.
    const double captionY = std::min(y0 - 0.012, y0 - GlyphTop(0.0, 15));
    DrawTextPx("Private", 15, LobbyYellowColor, x0, captionY);
    double y = captionY - gap;
    // The private rows and the user rows leave room below them for what
    // follows: the users' caption and rows, the channel list's caption.
    const double privateFloor = yb + std::max(0.28, 6.0 * rh + 0.07);
    const double userFloor = yb + std::max(0.22, 4.0 * rh + 0.05);
    for (size_t i = 0; i < privates.size() && i < kMaxPrivateRows && y >= privateFloor; ++i) {
        const std::string& name = privates[i]->name;
        const bool isCurrent = name == lobby.currentChannel;
        if (isCurrent)
            DrawFilledRect(kCurrentRowColor, rowLeft, y + hr, rowRight, y - hr);
        DrawTextDefault(EllipsizeText("@" + varnellobby::StripPmChannelPrefix(name).substr(0, kRowNameLength), textWidth),
            isCurrent ? LobbyYellowColor : LobbyLimeColor, textX, y);
        clickRegions.push_back({ rowLeft, y + hr, rowRight, y - hr, kActionOpenChannel, 0, name });
        y -= rh;
    }
    if (privates.size() > kMaxPrivateRows) {
        DrawTextPx(EllipsizeText("+" + std::to_string(privates.size() - kMaxPrivateRows) + " private", textWidth), 12,
            LobbyGreenColor, textX, y);
        y -= rh;
    }

    // Users online.
    y -= 0.018;
    DrawTextDefault(EllipsizeText("Online " + std::to_string(lobby.users.size()), rowRight - x0), LobbyGreenColor, x0, y);
    y -= rh;
    size_t usersDrawn = 0;
    for (; usersDrawn < lobby.users.size() && usersDrawn < kMaxUserRows && y >= userFloor; ++usersDrawn) {
        const varnellobby::LobbyUser& user = lobby.users[usersDrawn];
        // The name gives way to the " game" and " away" marks, but keeps six
        // characters; the conversation's title shows it whole.
        std::string marks;
        if (user.inGame)
            marks += " game";
        if (user.away)
            marks += " away";
        const std::string name = user.name.substr(0, kRowNameLength);
        const double nameRoom = textWidth - TextWidth(marks, 20);
        const std::string text = TextWidth(name + marks, 20) <= textWidth ? name + marks
            : nameRoom >= TextWidth(6 + 3, 20)                       ? EllipsizeText(name, nameRoom) + marks
                                                                     : EllipsizeText(name + marks, textWidth);
        DrawTextDefault(text, user.away ? LobbyGreenColor : LobbyLimeColor, textX, y);
        clickRegions.push_back({ rowLeft, y + hr, rowRight, y - hr, kActionOpenChannel, 0, "pm:" + user.name });
        y -= rh;
    }
    if (usersDrawn < lobby.users.size()) {
        DrawTextPx(EllipsizeText("+" + std::to_string(lobby.users.size() - usersDrawn) + " online", textWidth), 12,
            LobbyGreenColor, textX, y);
        y -= rh;
    }

    // Channel list header.
    y -= 0.018;
    // The square is as wide as its mark needs, the caption follows it.
    const double square = std::max(0.026, 0.016 + CharWidth(14));
    DrawFilledRect(channelListCollapsed ? LobbyNavyColor : LobbySlateColor, x0, y + hr, x0 + square, y - hr);
    DrawBorderLine(x0, y + hr, x0 + square, y + hr, 1.0);
    DrawBorderLine(x0, y - hr, x0 + square, y - hr, 1.0);
    DrawTextPx(channelListCollapsed ? "+" : "-", 14, LobbyYellowColor, x0 + 0.008, y);
    DrawTextPx(EllipsizeText("Channels " + std::to_string(channels.size()), rowRight - (x0 + square + 0.008)), 15,
        LobbyYellowColor, x0 + square + 0.008, y);
    clickRegions.push_back({ rowLeft, y + hr, rowRight, y - hr, kActionToggleChannelList, 0, {} });

    // Channel list.
    const double yl = y - gap;
    const double lb = lowest;
    // The lowest row's glyphs end at the list's bottom.
    const double lowestRow = lowest - GlyphBottom(0.0);
    ScrollArea& area = chatChannelArea;
    area.x0 = rowLeft;
    area.top = yl + hr;
    area.x1 = rowRight;
    area.bottom = lb;
    ViewScrollBar& bar = area.bar;
    bar.barX0 = cr - 0.026;
    bar.barX1 = cr - 0.014;
    bar.trackTop = yl + hr;
    bar.trackBottom = lb;
    bar.thumbTop = bar.trackTop;
    bar.thumbBottom = bar.trackBottom;
    if (channelListCollapsed) {
        bar.offset = 0;
        bar.maximum = 0;
        return cr;
    }
    const int32_t count = static_cast<int32_t>(channels.size());
    const int32_t visible = WholeRows((yl - lowestRow) / rh + 1.0);
    bar.maximum = std::max(0, count - visible);
    bar.offset = std::clamp(bar.offset, 0, bar.maximum);
    const double rowEnd = count > visible ? cr - 0.032 : rowRight;
    for (int32_t k = 0; k < visible && bar.offset + k < count; ++k) {
        const ChannelInfo& channel = *channels[static_cast<size_t>(bar.offset + k)];
        const double rowY = yl - k * rh;
        const bool isCurrent = channel.name == lobby.currentChannel;
        if (isCurrent)
            DrawFilledRect(kCurrentRowColor, rowLeft, rowY + hr, rowEnd, rowY - hr);
        // The name gives way to the user count.
        const std::string users = " (" + std::to_string(channel.users.size()) + ")";
        const std::string name = "#" + channel.name.substr(0, kChannelNameLength);
        const double room = rowEnd - textX;
        DrawTextDefault(TextWidth(name + users, 20) <= room
                ? name + users
                : EllipsizeText(name, std::max(room - TextWidth(users, 20), 0.0)) + users,
            isCurrent ? LobbyYellowColor : LobbyLimeColor, textX, rowY);
        clickRegions.push_back({ rowLeft, rowY + hr, rowEnd, rowY - hr, kActionOpenChannel, 0, channel.name });
    }
    if (bar.maximum > 0) {
        DrawFilledRect(kTrackColor, bar.barX0, bar.trackTop, bar.barX1, bar.trackBottom);
        PlaceScrollThumb(bar, visible, count, kMinThumb, false);
        DrawFilledRect(LobbyYellowColor, bar.barX0 + 0.002, bar.thumbTop, bar.barX1 - 0.002, bar.thumbBottom);
    }
    return cr;
}

// The wrapped lines of the shown message list, from the cache when it still
// matches the list, the conversation kind and the width.
const std::vector<WrappedLine>& VarnelLobbyView::WrappedChatLines(double wrapWidth)
{
    const varnellobby::LobbyStateModel& lobby = m_owner->lobby;
    const ChannelInfo* channel = FindChannel(lobby.channels, lobby.currentChannel);
    const std::deque<ChatMessage>& messages = channel ? channel->messages : m_owner->chatLines;
    const bool privateConversation = varnellobby::IsPmChannelName(lobby.currentChannel);
    const double charWidth = CharWidth(13);

    ChatWrapCache& cache = m_chatWrap;
    const bool sameSource = cache.valid && cache.fromChatLines == (channel == nullptr)
        && (channel == nullptr || cache.channel == channel->name) && cache.privateConversation == privateConversation
        && cache.wrapWidth == wrapWidth && cache.charWidth == charWidth;
    // Messages are only ever appended; the list still starts and continues
    // with what was wrapped when its first and last wrapped messages match.
    const bool appended = sameSource && messages.size() >= cache.messageCount
        && (cache.messageCount == 0
            || (SameMessage(messages.front(), cache.first)
                && SameMessage(messages[cache.messageCount - 1], cache.last)));
    if (appended && messages.size() == cache.messageCount)
        return cache.lines;

    size_t from = 0;
    if (appended) {
        from = cache.messageCount;
    } else {
        cache.lines.clear();
        cache.valid = true;
        cache.fromChatLines = channel == nullptr;
        cache.channel = channel ? channel->name : std::string();
        cache.privateConversation = privateConversation;
        cache.wrapWidth = wrapWidth;
        cache.charWidth = charWidth;
    }
    AppendWrapped(cache.lines, messages, from, privateConversation, wrapWidth);
    cache.messageCount = messages.size();
    cache.first = messages.empty() ? ChatMessage() : messages.front();
    cache.last = messages.empty() ? ChatMessage() : messages.back();
    return cache.lines;
}

// The title, the message panel with its lines and scroll bar, and the input
// row, right of the column and above `lowest`.
void VarnelLobbyView::DrawChatMessages(double columnRight, double y0, double x1, double lowest)
{
    const varnellobby::LobbyStateModel& lobby = m_owner->lobby;
    const std::string& current = lobby.currentChannel;
    const bool privateConversation = varnellobby::IsPmChannelName(current);
    const double mx = columnRight + 0.026;
    // The title's glyphs start at the body's top.
    const double titleY = std::min(y0 - 0.01, y0 - GlyphTop(0.0, 16));
    DrawTextPx(privateConversation ? "Private @" + varnellobby::StripPmChannelPrefix(current) : "Channel #" + current,
        16, LobbyYellowColor, mx, titleY);

    // The input row sits on `lowest`, the panel above it.
    const double sendWidth = std::max(0.1, ButtonWidthFor("Send"));
    const double inputTop = std::max(lowest + 0.044 + 0.016, lowest + FieldHeight());
    const double inputBottom = inputTop - std::max(0.044, FieldHeight());
    ScrollArea& area = chatMessagesArea;
    area.x0 = mx - 0.006;
    area.top = std::min(y0 - 0.024, GlyphBottom(titleY, 16) - 0.004);
    area.x1 = x1;
    area.bottom = inputTop + 0.02;
    ViewScrollBar& bar = area.bar;
    bar.barX0 = x1 - 0.014;
    bar.barX1 = x1 - 0.004;
    bar.trackTop = area.top - 0.006;
    bar.trackBottom = area.bottom + 0.006;
    // The lines' glyphs stay inside the panel.
    const double base = std::max(area.bottom + 0.012, area.bottom + 0.004 - GlyphBottom(0.0));
    const double topLimit = std::min(area.top - 0.018, area.top - 0.004 - GlyphTop(0.0));
    const double wrapWidth = std::max(x1 - 0.022 - mx, 0.0);

    const std::vector<WrappedLine>& lines = WrappedChatLines(wrapWidth);
    const int32_t count = static_cast<int32_t>(lines.size());
    const double lh = TextLineHeight(13) + 0.006;
    const double half = 0.46 * lh;
    const int32_t visible = WholeRows((topLimit - base) / lh + 1.0);
    bar.maximum = std::max(0, count - visible);
    bar.offset = std::clamp(bar.offset, 0, bar.maximum);

    DrawFilledRect(kPanelColor, area.x0, area.top, area.x1, area.bottom);
    DrawThinLine(kPanelLineColor, area.x0, area.top, area.x1, area.top);
    DrawThinLine(kPanelLineColor, area.x0, area.bottom, area.x1, area.bottom);

    // The newest `offset` lines are scrolled out below; the lines in view sit
    // upward from the base, newest lowest. They are recorded from the top
    // down, so line indices grow down the screen as in reading order, which
    // the selection and the copy rely on.
    const std::string ownName = varnellobby::ToLowerCopy(m_owner->OwnName());
    const int32_t shown = std::min(visible, count - bar.offset);
    const int32_t newest = count - 1 - bar.offset;
    for (int32_t k = shown - 1; k >= 0; --k) {
        const WrappedLine& line = lines[static_cast<size_t>(newest - k)];
        const double y = base + k * lh;
        textLines.push_back({ textLineCounter++, area.x0, y + half, x1 - 0.018, y - half, mx, line.text });
        DrawSelection(textLines.back());
        if (!line.link.empty()) {
            const double width = TextWidth(line.text, 13);
            DrawTextDefault(line.text, LobbyVioletColor, mx, y);
            DrawThinLine(LobbyVioletColor, mx, y - 0.013, mx + width, y - 0.013);
            clickRegions.push_back({ mx, y + half, mx + width, y - half, kActionOpenLink, 0, line.link });
        } else if (ContainsUrl(line.text)) {
            DrawLinkedText(clickRegions, line.text, LobbyLimeColor, ownName, mx, y);
        } else {
            DrawTextDefault(line.text, LobbyLimeColor, mx, y);
        }
    }

    // The thumb sits at the bottom while the newest lines show and rises as
    // older lines are scrolled in.
    DrawScrollBar(bar, kTrackColor, visible, count, kMinThumb, true);

    DrawTextField("Message", m_owner->chat.chatInput, false, kFieldChatInput, mx, inputTop, x1 - sendWidth - 0.01);
    DrawButton(clickRegions, "Send", kActionSendChat, 0, x1 - sendWidth, inputTop, x1, inputBottom);
}
