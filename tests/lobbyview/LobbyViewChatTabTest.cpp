// The Chat tab painted through the recording canvas: the private conversations
// and users of the left column, the collapsible channel list with its offset
// and thumb, the message sources and prefixes, wrapping, scrolling from the
// newest line with the thumb at the bottom, links, the input row, and that the
// kept wrapped lines paint what a fresh view paints.
#include "lobbyview/ViewTabFixture.h"

#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyViewPrimitives.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace lobbyview;
using ombrixtest::SameColor;
using varnellobby::ChannelInfo;
using varnellobby::ChatMessage;
using varnellobby::LobbyUser;

namespace {

const GLColor kCurrentRowColor { 0.08f, 0.15f, 0.08f, 1.0f };
const GLColor kTrackColor { 0.018f, 0.032f, 0.042f, 1.0f };

// The body painted in most tests: x from -0.9 to 0.5 and y from 0.9 down to
// -0.9. A character is 0.015 wide and a line's glyphs 0.06 high, so rows and
// message lines are 0.066 apart. The column is 0.34 wide (right edge -0.56);
// messages start at -0.534 and wrap at 1.012, 67 characters.
//
// From the bottom up: the hint's glyphs end at the body's bottom (its centre
// 0.03 above it), the input row sits 0.008 above the hint's glyphs and is as
// high as a line (0.06 and a pixel either side), the message panel ends 0.02
// above it, and the lowest message line's glyphs end 0.004 above that. From
// the top: the title's glyphs start at the body's top, the panel 0.004 below
// them; 23 message lines fit.
constexpr double kX0 = -0.9;
constexpr double kY0 = 0.9;
constexpr double kX1 = 0.5;
constexpr double kYb = -0.9;
constexpr double kRow = 0.066;
constexpr double kHalfRow = 0.46 * kRow;
constexpr double kColumnRight = -0.56;
constexpr double kTextX = -0.534;
constexpr double kLowest = kYb + 0.06 + 0.008;
constexpr double kField = 0.06 + 4.0 / 900;
constexpr double kInputTop = kLowest + kField;
constexpr double kPanelBottom = kInputTop + 0.02;
constexpr double kPanelTop = kY0 - 0.06 - 0.004;
constexpr double kBase = kPanelBottom + 0.004 + 0.03;
constexpr int kVisible = 23;

class ChatTab : public ombrixtest::ViewTabTest {
protected:
    void SetUp() override
    {
        ViewTabTest::SetUp();
        window->activeTab = kTabChat;
    }
    void Paint(double yb = kYb, double x1 = kX1)
    {
        StartFrame();
        view->DrawChatTab(kX0, kY0, x1, yb);
    }
    ChannelInfo& AddChannel(const std::string& name, size_t users = 0)
    {
        ChannelInfo& channel = window->lobby.FindOrAddChannel(name);
        for (size_t i = 0; i < users; ++i)
            channel.users.push_back("user" + std::to_string(i));
        return channel;
    }
    void Say(const std::string& channel, const std::string& user, const std::string& text)
    {
        window->lobby.AppendChannelMessage({ channel, user, text, false, "" });
    }
    std::vector<std::string> RecordedLines() const
    {
        std::vector<std::string> texts;
        for (const TextLineRecord& record : view->textLines)
            texts.push_back(record.text);
        return texts;
    }
};

TEST_F(ChatTab, ColumnShowsSixPrivateConversationsAndTenUsers)
{
    for (int i = 0; i < 9; ++i)
        AddChannel("pm:friend" + std::to_string(i));
    AddChannel("main");
    window->lobby.currentChannel = "pm:friend1";
    window->lobby.users.push_back(LobbyUser { "gamer", "", true, true, -1 });
    window->lobby.users.push_back(LobbyUser { "a-very-long-user-name-indeed", "", false, false, -1 });
    for (int i = 0; i < 10; ++i)
        window->lobby.users.push_back(LobbyUser { "u" + std::to_string(i), "", i == 0, false, -1 });
    Paint();

    const std::vector<DrawnItem> rows = TextsAt(kX0 + 0.006);
    // Six conversations, the overflow line, ten users and their overflow line.
    ASSERT_EQ(rows.size(), 18u);
    // The caption's glyphs start at the body's top; rows follow a line and
    // 0.008 below it.
    const double first = kY0 - 0.03 - (0.06 + 0.008);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rows[i].text, "@friend" + std::to_string(i));
        EXPECT_NEAR(rows[i].y0, first - i * kRow, 1e-6);
        EXPECT_TRUE(SameColor(rows[i].color, i == 1 ? LobbyYellowColor : LobbyLimeColor));
    }
    EXPECT_EQ(rows[6].text, "+3 private");
    EXPECT_TRUE(SameColor(rows[6].color, LobbyGreenColor));
    EXPECT_EQ(rows[7].text, "gamer game away");
    EXPECT_TRUE(SameColor(rows[7].color, LobbyGreenColor));
    EXPECT_EQ(rows[8].text, "a-very-long-user-nam");
    EXPECT_EQ(rows[9].text, "u0 game");
    EXPECT_TRUE(SameColor(rows[9].color, LobbyLimeColor));
    EXPECT_EQ(rows[17].text, "+2 online");
    EXPECT_EQ(canvas.TextItems("Online 12").size(), 1u);

    // Only the current conversation's row is filled, over its click area.
    const std::vector<ClickRegion> opens = RegionsOf(kActionOpenChannel);
    ASSERT_EQ(opens.size(), 6u + 10u);
    EXPECT_EQ(opens[1].text, "pm:friend1");
    const std::vector<DrawnItem> current = RectsIn(kCurrentRowColor);
    ASSERT_EQ(current.size(), 1u);
    EXPECT_NEAR(current[0].x0, opens[1].x0, 1e-6);
    EXPECT_NEAR(current[0].y0, opens[1].top, 1e-6);
    EXPECT_NEAR(current[0].x1, opens[1].x1, 1e-6);
    EXPECT_NEAR(opens[1].x0, kX0 - 0.004, 1e-9);
    EXPECT_NEAR(opens[1].x1, kColumnRight - 0.012, 1e-9);
    EXPECT_NEAR(opens[1].top - opens[1].bottom, 2 * kHalfRow, 1e-9);
    EXPECT_EQ(opens[6].text, "pm:gamer");
    EXPECT_EQ(opens[7].text, "pm:a-very-long-user-name-indeed");
}

TEST_F(ChatTab, ChannelListRowsOffsetAndThumb)
{
    // One conversation above the list (caption, one row, 0.018, "Online 0",
    // 0.018, the list's caption); with the body's bottom at -0.13 the list
    // runs from 0.566 down to -0.062 (the hint's glyphs and 0.008), room for
    // 10 rows.
    constexpr double yb = -0.13;
    constexpr double listTop = kY0 - 0.03 - 0.068 - kRow - 0.018 - kRow - 0.018 - 0.068;
    struct Case {
        const char* what;
        bool collapsed;
        int channels;
        int32_t stored;
        int32_t maximum;
        int32_t offset;
        int rows;
        double rowEnd;
    };
    const Case cases[] {
        { "collapsed", true, 30, 7, 0, 0, 0, 0.0 },
        { "open, clamped", false, 30, 25, 20, 20, 10, kColumnRight - 0.032 },
        { "open, first rows", false, 30, 0, 20, 0, 10, kColumnRight - 0.032 },
        { "open, all fit", false, 5, 3, 0, 0, 5, kColumnRight - 0.012 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->lobby.channels.clear();
        AddChannel("pm:pal");
        for (int i = 0; i < c.channels; ++i)
            AddChannel("c" + std::to_string(i), 2);
        window->lobby.currentChannel = "c" + std::to_string(c.offset + 1);
        view->channelListCollapsed = c.collapsed;
        view->chatChannelArea.bar.offset = c.stored;
        Paint(yb);

        const ViewScrollBar& bar = view->chatChannelArea.bar;
        EXPECT_EQ(bar.maximum, c.maximum);
        EXPECT_EQ(bar.offset, c.offset);
        EXPECT_EQ(canvas.TextItems(c.collapsed ? "+" : "-").size(), 1u);
        EXPECT_EQ(canvas.TextItems("Channels " + std::to_string(c.channels)).size(), 1u);
        ASSERT_EQ(RegionsOf(kActionToggleChannelList).size(), 1u);
        EXPECT_NEAR(view->chatChannelArea.top, listTop + kHalfRow, 1e-9);
        EXPECT_NEAR(view->chatChannelArea.bottom, yb + 0.06 + 0.008, 1e-9);
        EXPECT_NEAR(bar.barX0, kColumnRight - 0.026, 1e-9);

        std::vector<ClickRegion> rows;
        for (const ClickRegion& region : RegionsOf(kActionOpenChannel))
            if (region.text[0] == 'c')
                rows.push_back(region);
        ASSERT_EQ(static_cast<int>(rows.size()), c.rows);
        for (int k = 0; k < c.rows; ++k) {
            EXPECT_EQ(rows[k].text, "c" + std::to_string(c.offset + k));
            EXPECT_NEAR(rows[k].x1, c.rowEnd, 1e-9);
            EXPECT_NEAR(rows[k].top, listTop - k * kRow + kHalfRow, 1e-9);
            EXPECT_EQ(canvas.TextItems("#c" + std::to_string(c.offset + k) + " (2)").size(), 1u);
        }
        if (c.rows > 1) {
            EXPECT_TRUE(SameColor(canvas.TextItems("#c" + std::to_string(c.offset + 1) + " (2)")[0].color,
                LobbyYellowColor));
        }

        const double track = bar.trackTop - bar.trackBottom;
        if (c.maximum > 0) {
            // The thumb is a third of the track, at the top for the first rows
            // and at the bottom for the last ones.
            const double thumb = track / 3.0;
            EXPECT_NEAR(bar.thumbTop - bar.thumbBottom, thumb, 1e-9);
            EXPECT_NEAR(bar.thumbTop, bar.trackTop - c.offset / 20.0 * (track - thumb), 1e-9);
            EXPECT_EQ(RectsIn(kTrackColor).size(), 2u);
        } else {
            EXPECT_EQ(bar.thumbTop, bar.trackTop);
            EXPECT_EQ(bar.thumbBottom, bar.trackBottom);
            // Only the message panel's track.
            EXPECT_EQ(RectsIn(kTrackColor).size(), 1u);
        }
    }

    // A short list never gets a thumb below the minimum length.
    window->lobby.channels.clear();
    for (int i = 0; i < 400; ++i)
        AddChannel("c" + std::to_string(i));
    view->channelListCollapsed = false;
    Paint(0.302);
    EXPECT_NEAR(view->chatChannelArea.bar.thumbTop - view->chatChannelArea.bar.thumbBottom, 0.04, 1e-9);
}

TEST_F(ChatTab, MessagesComeFromTheCurrentChannelOrTheChatLines)
{
    Say("main", "alice", "hello");
    Say("pm:bob", "bob", "hi there");
    window->chatLines = { { "x", "u", "one", false, "" }, { "y", "v", "two", false, "" } };
    struct Case {
        const char* current;
        const char* title;
        std::vector<std::string> lines;
        const char* hint;
    };
    const Case cases[] {
        { "main", "Channel #main", { "[main] alice: hello" }, "Enter sends to #main." },
        { "pm:bob", "Private @bob", { "[PM] bob: hi there" }, "Enter sends private message to @bob." },
        { "nowhere", "Channel #nowhere", { "[x] u: one", "[y] v: two" }, "Enter sends to #nowhere." },
        { "pm:ghost", "Private @ghost", { "[PM] u: one", "[PM] v: two" }, "Enter sends private message to @ghost." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        window->lobby.currentChannel = c.current;
        Paint();
        EXPECT_EQ(RecordedLines(), c.lines);
        const std::vector<DrawnItem> title = canvas.TextItems(c.title);
        ASSERT_EQ(title.size(), 1u);
        EXPECT_NEAR(title[0].x0, kTextX, 1e-6);
        ASSERT_EQ(canvas.TextItems(c.hint).size(), 1u);
        EXPECT_NEAR(canvas.TextItems(c.hint)[0].x0, kX0, 1e-6);
    }

    // The input row: the field's box (action 28, field 9) and Send (24).
    const std::vector<ClickRegion> field = RegionsOf(kActionFocusField);
    ASSERT_EQ(field.size(), 1u);
    EXPECT_EQ(field[0].param, kFieldChatInput);
    EXPECT_NEAR(field[0].x0, kTextX + 0.13, 1e-9);
    EXPECT_NEAR(field[0].x1, kX1 - 0.11, 1e-9);
    EXPECT_NEAR(field[0].top, kInputTop, 1e-9);
    const std::vector<ClickRegion> send = RegionsOf(kActionSendChat);
    ASSERT_EQ(send.size(), 1u);
    EXPECT_NEAR(send[0].x0, kX1 - 0.1, 1e-9);
    EXPECT_NEAR(send[0].bottom, kLowest, 1e-9);
}

TEST_F(ChatTab, WrappedLinesScrollFromTheNewestWithTheThumbAtTheBottom)
{
    // A message of 30 words wraps into 3 lines (11, 11 and 8 words behind the
    // prefix); with 99 one-line messages after it there are 102 lines, 23 in
    // view, so the offset runs up to 79.
    std::string words;
    for (int i = 0; i < 30; ++i)
        words += (i ? " " : "") + std::string("abcd");
    Say("main", "u", words);
    for (int i = 1; i < 100; ++i)
        Say("main", "u", "m" + std::to_string(i));
    struct Case {
        int32_t stored;
        int32_t offset;
        std::string top;
        std::string bottom;
    };
    const std::string eleven = "[main] u: abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd";
    const Case cases[] {
        { 0, 0, "[main] u: m77", "[main] u: m99" },
        { 30, 30, "[main] u: m47", "[main] u: m69" },
        { 79, 79, eleven, "[main] u: m20" },
        { 500, 79, eleven, "[main] u: m20" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        view->chatMessagesArea.bar.offset = c.stored;
        Paint();
        const ViewScrollBar& bar = view->chatMessagesArea.bar;
        EXPECT_EQ(bar.maximum, 79);
        EXPECT_EQ(bar.offset, c.offset);

        // 23 records from the top down, line indices growing downward.
        ASSERT_EQ(view->textLines.size(), static_cast<size_t>(kVisible));
        const TextLineRecord& top = view->textLines.front();
        const TextLineRecord& bottom = view->textLines.back();
        EXPECT_EQ(top.text, c.top);
        EXPECT_EQ(bottom.text, c.bottom);
        EXPECT_EQ(top.lineIndex, 0);
        EXPECT_EQ(bottom.lineIndex, kVisible - 1);
        EXPECT_NEAR(bottom.top, kBase + kHalfRow, 1e-9);
        EXPECT_NEAR(top.bottom, kBase + (kVisible - 1) * kRow - kHalfRow, 1e-9);
        // The top line's glyphs stay 0.004 inside the panel.
        EXPECT_LE(GlyphTop(kBase + (kVisible - 1) * kRow), kPanelTop - 0.004 + 1e-9);
        EXPECT_NEAR(top.x0, kTextX - 0.006, 1e-9);
        EXPECT_NEAR(top.x1, kX1 - 0.018, 1e-9);
        EXPECT_NEAR(top.textX, kTextX, 1e-9);
        EXPECT_EQ(canvas.TextItems(c.bottom).at(0).y0, static_cast<float>(kBase));

        // The thumb is 23/102 of the track; offset 0 puts it at the bottom,
        // the largest offset at the top.
        EXPECT_NEAR(bar.trackTop, kPanelTop - 0.006, 1e-9);
        EXPECT_NEAR(bar.trackBottom, kPanelBottom + 0.006, 1e-9);
        const double track = bar.trackTop - bar.trackBottom;
        const double thumb = 23.0 / 102.0 * track;
        EXPECT_NEAR(bar.thumbTop - bar.thumbBottom, thumb, 1e-9);
        EXPECT_NEAR(bar.thumbBottom, bar.trackBottom + c.offset / 79.0 * (track - thumb), 1e-9);
        EXPECT_EQ(RectsIn(LobbyYellowColor).size(), 1u);
    }
    EXPECT_EQ(canvas.TextItems("[main] u: abcd abcd abcd abcd abcd abcd abcd abcd").size(), 1u);

    // Too few lines to scroll: a green thumb over the whole track.
    window->lobby.channels.clear();
    Say("main", "u", "alone");
    Paint();
    const ViewScrollBar& bar = view->chatMessagesArea.bar;
    EXPECT_EQ(bar.maximum, 0);
    EXPECT_EQ(bar.offset, 0);
    const std::vector<DrawnItem> green = RectsIn(LobbyGreenColor);
    ASSERT_EQ(green.size(), 1u);
    EXPECT_NEAR(green[0].y0, bar.trackTop - 0.004, 1e-6);
    EXPECT_NEAR(green[0].y1, bar.trackBottom + 0.004, 1e-6);
    EXPECT_NEAR(green[0].x0, bar.barX0 + 0.002, 1e-6);
}

TEST_F(ChatTab, LinksAreVioletUnderlinedAndClickable)
{
    // A link of 80 characters is split into two lines that both carry it.
    const std::string longLink = "https://maps.ombrix.invalid/" + std::string(52, 'x');
    Say("main", "u", longLink);
    Say("main", "u", "see http://ombrix.invalid/a. ME");
    Say("main", "u", "plain ME");
    Paint();

    std::vector<ClickRegion> links = RegionsOf(kActionOpenLink);
    ASSERT_EQ(links.size(), 3u);
    const std::vector<TextLineRecord>& lines = view->textLines;
    ASSERT_EQ(lines.size(), 4u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(links[i].text, longLink);
        const std::vector<DrawnItem> drawn = canvas.TextItems(lines[i].text);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_TRUE(SameColor(drawn[0].color, LobbyVioletColor));
        EXPECT_NEAR(links[i].x0, kTextX, 1e-9);
        EXPECT_NEAR(links[i].x1, kTextX + lines[i].text.size() * 0.015, 1e-9);
        bool underlined = false;
        for (const DrawnItem& line : ItemsOf(DrawnItem::Kind::Line))
            underlined = underlined
                || (SameColor(line.color, LobbyVioletColor) && std::abs(line.y0 - (drawn[0].y0 - 0.013)) < 1e-6
                    && std::abs(line.x1 - links[i].x1) < 1e-6);
        EXPECT_TRUE(underlined);
    }
    // A link inside a line: only the address is clickable, and the own name
    // is highlighted on such a line only.
    EXPECT_EQ(links[2].text, "http://ombrix.invalid/a");
    EXPECT_NEAR(links[2].x0, kTextX + std::string("[main] u: see ").size() * 0.015, 1e-9);
    ASSERT_EQ(canvas.TextItems("ME").size(), 1u);
    EXPECT_TRUE(SameColor(canvas.TextItems("ME")[0].color, LobbyRedColor));
    ASSERT_EQ(canvas.TextItems("[main] u: plain ME").size(), 1u);
    EXPECT_TRUE(SameColor(canvas.TextItems("[main] u: plain ME")[0].color, LobbyLimeColor));
}

TEST_F(ChatTab, KeptLinesPaintWhatAFreshViewPaints)
{
    for (int i = 0; i < 60; ++i)
        Say("main", "u" + std::to_string(i % 7), "message " + std::to_string(i) + " http://ombrix.invalid/" +
            std::string(static_cast<size_t>(i % 40), 'p'));
    Say("other", "w", "elsewhere");
    view->chatMessagesArea.bar.offset = 5;
    Paint();

    // Each step changes what the lines are wrapped from; the view that kept
    // its lines must paint exactly what a new view paints.
    struct Step {
        const char* what;
        std::function<void()> change;
        double x1;
    };
    const Step steps[] {
        { "appended", [&] { Say("main", "late", "a newer message that wraps " + std::string(90, 'w')); }, kX1 },
        { "unchanged", [] {}, kX1 },
        { "narrower", [] {}, 0.2 },
        { "replaced, same length",
            [&] {
                for (ChatMessage& message : window->lobby.FindOrAddChannel("main").messages)
                    message.text = "swapped " + message.text;
            },
            0.2 },
        { "other channel", [&] { window->lobby.currentChannel = "other"; }, 0.2 },
        { "private, from the chat lines",
            [&] {
                window->lobby.currentChannel = "pm:nobody";
                window->chatLines = { { "main", "u", "kept in the chat lines", false, "" } };
            },
            0.2 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        Paint(kYb, step.x1);
        const std::vector<DrawnItem> kept = canvas.items;
        const ClickRegions keptRegions = view->clickRegions;
        const int32_t offset = view->chatMessagesArea.bar.offset;

        VarnelLobbyView fresh(window);
        fresh.chatMessagesArea.bar.offset = offset;
        canvas.Clear();
        fresh.DrawChatTab(kX0, kY0, step.x1, kYb);
        ombrixtest::ExpectSamePaint(kept, canvas.items);
        ombrixtest::ExpectSameRegions(keptRegions, fresh.clickRegions);
    }
}

} // namespace
