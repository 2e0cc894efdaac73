// The Room tab's battle chat painted through the recording canvas: the wrap
// cache and when it is rebuilt, the visible window and the scroll bar, the
// colours of host, system, own and other lines, links, the recorded text lines
// and the input row.
#include "lobbyview/CanvasFixture.h"

#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/RoomTabLayout.h"
#include "lobbyview/VarnelLobbyView.h"
#include "lobbyview/VarnelLobbyWindow.h"
#include "support/LobbyWindowHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

using namespace lobbyview;
using ombrixtest::CanvasTest;
using ombrixtest::SameColor;

namespace {

// The canvas is 1600 × 900: a character is 0.015 wide. A chat line advances
// its glyph box (size 13) plus 0.006; the box between the split and the input
// row holds 10 of them. Its text is 0.458 + 0.892 = 1.35 wide, 90 characters.
constexpr double kLeft = -0.9;
constexpr double kBottom = -0.9;
constexpr double kColumn = 0.5;
constexpr double kSplit = kBottom + 0.934;
constexpr int32_t kChatSize = 13;

class RoomBattleChat : public CanvasTest {
protected:
    void SetUp() override
    {
        window = &harness.window;
        window->lobby.ownName = "carol";
        view = std::make_unique<VarnelLobbyView>(window);
    }

    varnellobby::ChannelInfo& Battle() { return window->lobby.FindOrAddChannel("battle"); }
    void Say(const std::string& user, const std::string& text, bool system = false, const std::string& time = "12:00:00")
    {
        window->lobby.AppendChannelMessage({ "battle", user, text, system, time });
    }

    // One frame of the chat, as the Room tab paints it after emptying the
    // recorded text lines.
    void Paint(double column = kColumn, double split = kSplit, const std::string& host = "alice")
    {
        canvas.Clear();
        view->clickRegions.clear();
        view->textLines.clear();
        view->textLineCounter = 0;
        view->DrawRoomBattleChat(kLeft, kBottom, column, split, host);
    }

    // Where the lines go for a split: the advance, the first line's centre
    // (its glyphs just inside the box's top) and the lowest usable centre.
    static double LineAdvance() { return TextLineHeight(kChatSize) + 0.006; }
    static double FirstCentre(double split = kSplit)
    {
        const RoomChatPlaces places = PlaceRoomChat(split, kBottom);
        return std::min(split - 0.035, places.top - 0.004 - GlyphTop(0.0, kChatSize));
    }
    static double LowestCentre()
    {
        const RoomChatPlaces places = PlaceRoomChat(kSplit, kBottom);
        return std::max(kBottom + 0.169, places.bottom + 0.004 - GlyphBottom(0.0, kChatSize));
    }

    std::vector<std::string> RecordedTexts() const
    {
        std::vector<std::string> texts;
        for (const TextLineRecord& record : view->textLines)
            texts.push_back(record.text);
        return texts;
    }
    // The colour of the one text item equal to `text`.
    GLColor ColorOf(const std::string& text) const
    {
        const std::vector<DrawnItem> items = canvas.TextItems(text);
        EXPECT_EQ(items.size(), 1u) << text;
        return items.empty() ? GLColor(-1, -1, -1, -1) : items.front().color;
    }

    ombrixtest::LobbyWindowHarness harness;
    VarnelLobbyWindow* window { nullptr };
    std::unique_ptr<VarnelLobbyView> view;
};

TEST_F(RoomBattleChat, WrapCacheIsRebuiltOnlyWhenItsKeyChanges)
{
    Say("bob", "hello");
    struct Step {
        const char* what;
        std::function<void()> change;
        double column;
        std::string host;
        bool rebuilt;
    };
    const Step steps[] {
        { "first frame", [] {}, kColumn, "alice", true },
        { "nothing changed", [] {}, kColumn, "alice", false },
        { "a message arrived", [&] { Say("bob", "again"); }, kColumn, "alice", true },
        { "the unread counter alone changed", [&] { Battle().unread = 0; }, kColumn, "alice", true },
        { "width moved inside one thousandth", [] {}, kColumn + 0.0004, "alice", false },
        { "width changed", [] {}, kColumn - 0.1, "alice", true },
        { "host changed", [] {}, kColumn - 0.1, "dave", true },
        { "a message was removed", [&] { Battle().messages.pop_back(); }, kColumn - 0.1, "dave", true },
        { "the text of a message changed", [&] { Battle().messages[0].text = "changed"; }, kColumn - 0.1, "dave",
            false },
    };
    uint64_t rebuilds = view->roomChatCache.rebuilds;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        Paint(step.column, kSplit, step.host);
        EXPECT_EQ(view->roomChatCache.rebuilds - rebuilds, step.rebuilt ? 1u : 0u);
        rebuilds = view->roomChatCache.rebuilds;
    }
    // The kept lines are those of the last rebuild: one message, not rewrapped
    // for the changed text.
    ASSERT_EQ(view->roomChatCache.lines.size(), 1u);
    EXPECT_EQ(view->roomChatCache.lines[0].line, "[12:00:00] bob: hello");
}

TEST_F(RoomBattleChat, LongMessagesWrapBehindTheirPrefixAndNewestLinesShowAtTheBottom)
{
    // 110 + 16 characters of prefix need two lines of 90.
    std::string longText;
    for (int i = 0; i < 22; ++i)
        longText += "word ";
    longText.pop_back();
    Say("bob", "first");
    Say("bob", longText);
    Say("alice", "last");
    Paint();
    const std::vector<std::string> texts = RecordedTexts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "[12:00:00] bob: first");
    EXPECT_EQ(texts[1].rfind("[12:00:00] bob: word", 0), 0u);
    EXPECT_EQ(texts[2].rfind("[12:00:00] bob: word", 0), 0u);
    EXPECT_LE(texts[1].size(), 90u);
    EXPECT_EQ(texts[3], "[12:00:00] alice: last");
    // Lines are recorded top down, one advance apart, with increasing indices.
    const double advance = LineAdvance();
    for (size_t k = 0; k < view->textLines.size(); ++k) {
        const TextLineRecord& record = view->textLines[k];
        EXPECT_EQ(record.lineIndex, static_cast<int32_t>(k));
        const double centre = FirstCentre() - static_cast<double>(k) * advance;
        EXPECT_NEAR(record.top, centre + 0.46 * advance, 1e-9);
        EXPECT_NEAR(record.bottom, centre - 0.42 * advance, 1e-9);
        EXPECT_NEAR(record.textX, kLeft + 0.008, 1e-9);
        EXPECT_NEAR(record.x1, kColumn - 0.036, 1e-9);
    }
    EXPECT_EQ(view->textLineCounter, 4);
}

TEST_F(RoomBattleChat, OffsetChoosesTheLinesAndPlacesTheThumb)
{
    for (int i = 1; i <= 30; ++i)
        Say("bob", "message " + std::to_string(i));
    const RoomChatPlaces places = PlaceRoomChat(kSplit, kBottom);
    // The box holds exactly the ten lines the cases expect.
    ASSERT_EQ(std::trunc((FirstCentre() - LowestCentre()) / LineAdvance()) + 1.0, 10.0);
    const double trackTop = places.top - 0.01;
    const double trackBottom = places.bottom + 0.01;
    // Thumb height: 10 of 30 lines of the track, at least 0.04.
    const double thumb = std::max(10.0 * (trackTop - trackBottom) / 30.0, 0.04);
    struct Case {
        int32_t offset;
        int32_t clamped;
        int first;
        double thumbTop;
    };
    const Case cases[] {
        { 0, 0, 21, trackBottom + thumb },
        { 20, 20, 1, trackTop },
        { 35, 20, 1, trackTop },
        { -4, 0, 21, trackBottom + thumb },
        { 10, 10, 11, trackTop - 0.5 * (trackTop - trackBottom - thumb) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        view->roomChatArea.bar.offset = c.offset;
        Paint();
        const ViewScrollBar& bar = view->roomChatArea.bar;
        EXPECT_EQ(bar.maximum, 20);
        EXPECT_EQ(bar.offset, c.clamped);
        const std::vector<std::string> texts = RecordedTexts();
        ASSERT_EQ(texts.size(), 10u);
        EXPECT_EQ(texts.front(), "[12:00:00] bob: message " + std::to_string(c.first));
        EXPECT_EQ(texts.back(), "[12:00:00] bob: message " + std::to_string(c.first + 9));
        EXPECT_NEAR(bar.thumbTop, c.thumbTop, 1e-9);
        EXPECT_NEAR(bar.thumbTop - bar.thumbBottom, thumb, 1e-9);
        EXPECT_NEAR(bar.trackTop, trackTop, 1e-9);
        EXPECT_NEAR(bar.trackBottom, trackBottom, 1e-9);
        // Only the shown lines are drawn.
        EXPECT_EQ(canvas.TextItems("message " + std::to_string(c.first)).size(), 1u);
        EXPECT_EQ(std::count_if(canvas.items.begin(), canvas.items.end(),
                      [](const DrawnItem& item) { return item.text.rfind("message ", 0) == 0; }),
            10);
    }
    // The published area and bar for the mouse handling.
    EXPECT_NEAR(view->roomChatArea.x0, kLeft, 1e-9);
    EXPECT_NEAR(view->roomChatArea.top, FirstCentre(), 1e-9);
    EXPECT_NEAR(view->roomChatArea.x1, kColumn - 0.014, 1e-9);
    EXPECT_NEAR(view->roomChatArea.bottom, places.bottom, 1e-9);
    EXPECT_NEAR(view->roomChatArea.bar.barX0, kColumn - 0.032, 1e-9);
    EXPECT_NEAR(view->roomChatArea.bar.barX1, kColumn - 0.018, 1e-9);
}

TEST_F(RoomBattleChat, NothingToScrollShowsTheFullGreenThumb)
{
    struct Case {
        const char* what;
        int messages;
        double split;
        int32_t maximum;
        size_t shown;
    };
    // A split 0.144 above the bottom puts the first line's centre more than
    // an advance below the lowest usable one: the box shows no line, every
    // cached line can be scrolled and the thumb keeps its minimum height.
    ASSERT_LT(FirstCentre(kBottom + 0.144), LowestCentre() - LineAdvance());
    const Case cases[] {
        { "no battle channel", -1, kSplit, 0, 0 },
        { "fewer lines than room", 3, kSplit, 0, 3 },
        { "box too small for a line", 3, kBottom + 0.144, 3, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->lobby.channels.clear();
        for (int i = 0; i < c.messages; ++i)
            Say("bob", "line " + std::to_string(i));
        view->roomChatArea.bar.offset = 0;
        Paint(kColumn, c.split);
        const ViewScrollBar& bar = view->roomChatArea.bar;
        EXPECT_EQ(bar.maximum, c.maximum);
        EXPECT_EQ(view->textLines.size(), c.shown);
        bool thumbFound = false;
        for (const DrawnItem& rect : ItemsOf(DrawnItem::Kind::Rect)) {
            if (std::abs(rect.x0 - (kColumn - 0.03)) > 1e-6)
                continue;
            thumbFound = true;
            EXPECT_TRUE(SameColor(rect.color, c.maximum > 0 ? LobbyYellowColor : LobbyGreenColor));
            const double height = c.maximum > 0 ? 0.04 : bar.trackTop - bar.trackBottom;
            EXPECT_NEAR(rect.y0 - rect.y1, height, 1e-6);
        }
        EXPECT_TRUE(thumbFound);
    }
}

TEST_F(RoomBattleChat, HostSystemOwnAndOtherLinesHaveTheirColours)
{
    Say("alice", "host speaks");
    Say("bob", "guest speaks");
    Say("bob", "flagged note", true);
    Say("system", "plain system");
    Say("dave", "hi CAROL and Carol!");
    Say("carol", "own words");
    Say("twentycharacternamex", "long name");
    Paint();

    struct Case {
        const char* body;
        GLColor color;
    };
    const Case cases[] {
        { "host speaks", LobbyYellowColor },
        { "guest speaks", LobbyLimeColor },
        { "flagged note", LobbyYellowColor },
        { "plain system", LobbyYellowColor },
        { "own words", LobbyLimeColor },
    };
    for (const Case& c : cases)
        EXPECT_TRUE(SameColor(ColorOf(c.body), c.color)) << c.body;
    // Senders in sky, the own name in red, a long name cut to 16 characters.
    EXPECT_TRUE(SameColor(ColorOf("alice"), LobbySkyColor));
    EXPECT_TRUE(SameColor(ColorOf("carol"), LobbyRedColor));
    EXPECT_TRUE(SameColor(ColorOf("twentycharactern"), LobbySkyColor));
    EXPECT_TRUE(canvas.TextItems("twentycharacternamex").empty());
    EXPECT_TRUE(SameColor(canvas.TextItems("[12:00:00] ").at(0).color, LobbySkyColor));
    // Mentions of the own name in any letter case are red, the rest lime.
    EXPECT_TRUE(SameColor(ColorOf("CAROL"), LobbyRedColor));
    EXPECT_TRUE(SameColor(ColorOf("Carol"), LobbyRedColor));
    EXPECT_TRUE(SameColor(ColorOf("hi "), LobbyLimeColor));
    EXPECT_TRUE(SameColor(ColorOf(" and "), LobbyLimeColor));
    // The body starts right after "[time] name: ".
    const DrawnItem body = canvas.TextItems("guest speaks").at(0);
    EXPECT_NEAR(body.x0, kLeft + 0.008 + 16 * ombrixtest::kCharWidth, 1e-6);
}

TEST_F(RoomBattleChat, OwnNameLongerThanTheNameColumnIsNeverRed)
{
    window->lobby.ownName = "averyveryverylongname";
    Say("averyveryverylongname", "mine");
    Paint();
    EXPECT_TRUE(SameColor(ColorOf("averyveryverylon"), LobbySkyColor));
}

TEST_F(RoomBattleChat, LinksAreVioletAndClickableWithTheWholeAddress)
{
    const std::string split = "https://example.invalid/" + std::string(120, 'a');
    Say("bob", "see https://maps.invalid/x.zip now");
    Say("bob", split);
    Paint();

    std::vector<ClickRegion> links;
    for (const ClickRegion& region : view->clickRegions)
        if (region.action == kActionOpenLink)
            links.push_back(region);
    // The link that fits its line, then the two pieces of the split one.
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].text, "https://maps.invalid/x.zip");
    EXPECT_EQ(links[1].text, split);
    EXPECT_EQ(links[2].text, split);
    EXPECT_TRUE(SameColor(ColorOf("https://maps.invalid/x.zip"), LobbyVioletColor));
    EXPECT_TRUE(SameColor(ColorOf(" now"), LobbyLimeColor));
    // Each piece of the split link is drawn in violet and underlined.
    const std::vector<std::string> texts = RecordedTexts();
    ASSERT_EQ(texts.size(), 3u);
    const std::string piece = texts[1].substr(16);
    EXPECT_TRUE(SameColor(ColorOf(piece), LobbyVioletColor));
    const double underline = links[1].bottom;
    bool underlined = false;
    for (const DrawnItem& line : ItemsOf(DrawnItem::Kind::Line))
        underlined = underlined
            || (SameColor(line.color, LobbyVioletColor) && std::abs(line.y0 - underline) < 1e-6
                && std::abs(line.x1 - links[1].x1) < 1e-6);
    EXPECT_TRUE(underlined);
}

TEST_F(RoomBattleChat, InputRowAndClipping)
{
    window->chat.chatInput = "gg";
    const ScissorState before { true, 1, 2, 3, 4 };
    canvas.scissor = before;
    Say("bob", "hi");
    Paint();
    // The scissor state in force before is back after the lines.
    EXPECT_EQ(canvas.scissor, before);

    const ClickRegion* send = nullptr;
    const ClickRegion* field = nullptr;
    for (const ClickRegion& region : view->clickRegions) {
        if (region.action == kActionSendChat)
            send = &region;
        if (region.action == kActionFocusField)
            field = &region;
    }
    ASSERT_NE(send, nullptr);
    ASSERT_NE(field, nullptr);
    // Send ends at the box's right edge, at least as wide as its label; the
    // field stops 0.01 before it. The row is as high as a field.
    const RoomChatPlaces places = PlaceRoomChat(kSplit, kBottom);
    const double sendX = std::min(kColumn - 0.109, kColumn - 0.014 - ButtonWidthFor("Send"));
    EXPECT_NEAR(send->x0, sendX, 1e-9);
    EXPECT_NEAR(send->top, places.inputTop, 1e-9);
    EXPECT_NEAR(send->x1, kColumn - 0.014, 1e-9);
    EXPECT_NEAR(send->bottom, kBottom + 0.03, 1e-9);
    EXPECT_GE(places.inputTop - places.inputBottom, std::max(0.044, FieldHeight()) - 1e-9);
    EXPECT_EQ(field->param, kChatInputField);
    EXPECT_NEAR(field->x1, sendX - 0.01, 1e-9);
    EXPECT_TRUE(Drew("gg"));
    EXPECT_TRUE(Drew("Message"));
    EXPECT_TRUE(SameColor(ColorOf("Battle chat"), LobbyGreenColor));
}

TEST_F(RoomBattleChat, MessagesWithoutTimeShowTheTimeOfTheRebuild)
{
    Say("bob", "untimed", false, "");
    Paint();
    ASSERT_EQ(view->roomChatCache.lines.size(), 1u);
    const std::string& time = view->roomChatCache.lines[0].time;
    ASSERT_EQ(time.size(), 8u);
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
    EXPECT_EQ(view->roomChatCache.lines[0].line, "[" + time + "] bob: untimed");
}

} // namespace
