// The lobby view's frame painted through the recording canvas: the tab strip
// in a wide and a narrow window, custom labels, the active, hovered and
// blinking tabs, the content column beside the side panel, the Log tab, the
// frame-rate footer and the modal box.
#include "lobbyview/CanvasFixture.h"

#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/VarnelLobbyView.h"
#include "lobbyview/VarnelLobbyWindow.h"
#include "support/LobbyWindowHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace lobbyview;
using ombrixtest::CanvasTest;
using ombrixtest::SameColor;

namespace {

const GLColor kTabFill { 0.5f, 0.02f, 0.02f, 1.0f };
const GLColor kTabActiveFill { 0.8f, 0.1f, 0.1f, 1.0f };
const GLColor kTabHoverFill { 0.08f, 0.78f, 0.08f, 1.0f };
const GLColor kTabYellow { 1.0f, 1.0f, 0.0f, 1.0f };

class ViewFrame : public CanvasTest {
protected:
    void SetUp() override
    {
        window = &harness.window;
        view = std::make_unique<VarnelLobbyView>(window);
    }

    // Paints one frame over the whole window, or over the given x range.
    void Paint(double left = -1.0, double right = 1.0)
    {
        canvas.Clear();
        view->Draw(left, 1.0, right, -1.0, 0.0, 0.0);
    }
    std::vector<ClickRegion> RegionsOf(int32_t action) const
    {
        std::vector<ClickRegion> found;
        for (const ClickRegion& region : view->clickRegions)
            if (region.action == action)
                found.push_back(region);
        return found;
    }
    // The fill drawn over exactly the region's rectangle.
    GLColor FillOf(const ClickRegion& region) const
    {
        for (const DrawnItem& item : ItemsOf(DrawnItem::Kind::Rect))
            if (std::abs(item.x0 - region.x0) < 1e-6 && std::abs(item.x1 - region.x1) < 1e-6
                && std::abs(item.y0 - region.top) < 1e-6)
                return item.color;
        return GLColor(-1, -1, -1, -1);
    }
    // Texts drawn with their left edge at x.
    std::vector<DrawnItem> TextsAt(double x) const
    {
        std::vector<DrawnItem> found;
        for (const DrawnItem& item : ItemsOf(DrawnItem::Kind::Text))
            if (std::abs(item.x0 - x) < 1e-6)
                found.push_back(item);
        return found;
    }

    ombrixtest::LobbyWindowHarness harness;
    VarnelLobbyWindow* window { nullptr };
    std::unique_ptr<VarnelLobbyView> view;
};

TEST_F(ViewFrame, TabStripShowsWhatFitsBeforeTheSidePanel)
{
    struct Case {
        const char* what;
        double left;
        double right;
        size_t tabs;
    };
    // 1600 px wide: a character is 0.015 wide and a pixel 0.00125, so the
    // eight tabs take 1.0675 of a content column that runs from -0.976 to 0.536.
    // The narrow view's column ends at -0.534, after four tabs.
    const Case cases[] { { "wide", -1.0, 1.0, 8 }, { "narrow", -1.0, -0.2, 4 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Paint(c.left, c.right);
        const auto tabs = RegionsOf(kActionTab);
        ASSERT_EQ(tabs.size(), c.tabs);
        double x = -0.966;
        for (size_t i = 0; i < tabs.size(); ++i) {
            EXPECT_EQ(tabs[i].param, static_cast<int32_t>(i));
            EXPECT_NEAR(tabs[i].x0, x, 1e-9);
            // Below the "Lobby" caption: a pixel under the column's top
            // line, its 27 pixels of glyphs and a pixel; as tall as a label
            // (0.06) with room for the active tab's underline.
            EXPECT_NEAR(tabs[i].top, 1.0 - 0.014 - 0.012 - 29 * 2.0 / 900, 1e-9);
            EXPECT_NEAR(tabs[i].top - tabs[i].bottom, 0.06 + 0.012, 1e-9);
            x = tabs[i].x1 + 4 * 0.00125;
        }
        const std::vector<std::string> labels { "Login", "Log", "Chat", "Battles", "Room", "Sync", "Downloads",
            "Settings" };
        for (size_t i = 0; i < labels.size(); ++i)
            EXPECT_EQ(canvas.TextItems(labels[i]).size(), i < c.tabs ? 1u : 0u) << labels[i];
    }
    // "Battles" is wider than the minimum of 92 pixels; "Log" is not.
    Paint();
    const auto tabs = RegionsOf(kActionTab);
    EXPECT_NEAR(tabs[1].x1 - tabs[1].x0, 92 * 0.00125, 1e-9);
    EXPECT_NEAR(tabs[3].x1 - tabs[3].x0, 7 * 0.015 + 26 * 0.00125, 1e-9);
}

TEST_F(ViewFrame, CustomLabelsReplaceOnlyNonEmptyEntries)
{
    window->settings.lobby_top_buttons = { "A", "", "C" };
    Paint();
    const std::vector<std::string> expected { "A", "Log", "C", "Battles", "Room", "Sync", "Downloads", "Settings" };
    for (const std::string& label : expected)
        EXPECT_EQ(canvas.TextItems(label).size(), 1u) << label;
    EXPECT_TRUE(canvas.TextItems("Login").empty());
    EXPECT_TRUE(canvas.TextItems("Chat").empty());
}

TEST_F(ViewFrame, ActiveAndHoveredTabsAreMarked)
{
    window->activeTab = 3;
    Paint();
    auto tabs = RegionsOf(kActionTab);
    EXPECT_TRUE(SameColor(FillOf(tabs[3]), kTabActiveFill));
    EXPECT_TRUE(SameColor(FillOf(tabs[2]), kTabFill));
    int underlines = 0;
    for (const DrawnItem& line : ItemsOf(DrawnItem::Kind::Line))
        if (std::abs(line.y0 - (tabs[3].bottom + 0.005)) < 1e-6 && line.width == 2.0f)
            ++underlines;
    EXPECT_EQ(underlines, 1);

    // The mouse on a tab's bottom-right corner hovers it (bounds inclusive).
    canvas.mouseX = tabs[5].x1;
    canvas.mouseY = tabs[5].bottom;
    Paint();
    tabs = RegionsOf(kActionTab);
    EXPECT_TRUE(SameColor(FillOf(tabs[5]), kTabHoverFill));
    EXPECT_TRUE(SameColor(FillOf(tabs[3]), kTabActiveFill));
}

TEST_F(ViewFrame, ChatTabBlinksDuringAPrivateMessageFlash)
{
    struct Case {
        uint64_t ticks;
        bool blink;
    };
    window->privateMessageFlashUntil = 10.0;
    window->activeTab = 2;
    // 5200 / 260 = 20 (even): blink style; 21 (odd): normal; after 10 s: normal.
    for (const Case& c : { Case { 5200, true }, Case { 5460, false }, Case { 5719, false }, Case { 11180, false } }) {
        SCOPED_TRACE(c.ticks);
        canvas.ticksMs = c.ticks;
        Paint();
        const ClickRegion chat = RegionsOf(kActionTab).at(2);
        EXPECT_TRUE(SameColor(FillOf(chat), c.blink ? LobbyRedColor : kTabActiveFill));
        EXPECT_TRUE(SameColor(canvas.TextItems("Chat").at(0).color, c.blink ? LobbyLimeColor : kTabYellow));
        // The active Chat tab keeps its underline in both styles.
        bool underlined = false;
        for (const DrawnItem& line : ItemsOf(DrawnItem::Kind::Line))
            underlined = underlined || (std::abs(line.y0 - (chat.bottom + 0.005)) < 1e-6 && line.width == 2.0f);
        EXPECT_TRUE(underlined);
    }
}

TEST_F(ViewFrame, ContentColumnLeavesRoomForTheSidePanelExceptOnTheRoomTab)
{
    struct Case {
        const char* what;
        double left;
        double right;
        int32_t tab;
        double columnRight;
    };
    // Inner widths 0.772 and 1.972: panel widths 0.3 and 0.43, the narrow one
    // widened to 0.336 for its second row of buttons ("Ready", "Spectate" and
    // "Sync" as wide as their labels, from 0.012 to 0.324, and a margin).
    const Case cases[] {
        { "narrow", -1.0, -0.2, 0, -0.214 - 0.01 - 0.336 - 0.01 },
        { "wide", -1.0, 1.0, 1, 0.986 - 0.01 - 0.43 - 0.01 },
        { "room tab", -1.0, 1.0, 4, 0.986 - 0.01 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->activeTab = c.tab;
        Paint(c.left, c.right);
        // The "Lobby" section header strip spans the content column; the side
        // panel's header, where there is one, reaches 0.01 short of the inner
        // frame's right edge.
        const double contentLeft = c.left + 0.024;
        bool found = false;
        int panels = 0;
        for (const DrawnItem& item : ItemsOf(DrawnItem::Kind::Rect)) {
            if (!SameColor(item.color, kSectionHeaderFillColor))
                continue;
            if (std::abs(item.x0 - contentLeft) < 1e-6) {
                EXPECT_NEAR(item.x1, c.columnRight, 1e-6);
                found = true;
            } else {
                EXPECT_NEAR(item.x1, c.right - 0.024, 1e-6);
                ++panels;
            }
        }
        EXPECT_TRUE(found);
        EXPECT_EQ(panels, c.tab == 4 ? 0 : 1);
        EXPECT_EQ(Drew("Map / Battle Options"), c.tab != 4);
    }
}

TEST_F(ViewFrame, LogTabShowsTheNewestLinesThatFitNewestAtTheBottom)
{
    window->activeTab = 1;
    for (int i = 0; i < 10000; ++i)
        window->lobby.AppendLobbyLog("entry " + std::to_string(i), i % 2 == 0);
    window->lobby.AppendLobbyLog(std::string(300, 'w'), false);
    Paint();

    // The body runs from -0.956 (left) down to -0.956 below the tab strip;
    // the lines stand a line advance apart (the glyphs' 0.06 and 0.006), the
    // first one's glyphs 0.004 below the body's top, and as many as end above
    // the body's bottom show: the newest ones, the newest at the bottom.
    const auto lines = TextsAt(-0.956);
    ASSERT_GE(lines.size(), 20u);
    const double advance = 0.066;
    const double bodyTop = view->logArea.top;
    EXPECT_NEAR(GlyphTop(lines.front().y0, 13), bodyTop - 0.004, 1e-6);
    EXPECT_GE(GlyphBottom(lines.back().y0, 13), -0.956 + 0.02 - 1e-9);
    EXPECT_LT(GlyphBottom(lines.back().y0 - advance, 13), -0.956 + 0.02);
    const size_t shown = lines.size();
    for (size_t k = 0; k + 1 < shown; ++k) {
        const int entry = 10000 - static_cast<int>(shown) + 1 + static_cast<int>(k);
        EXPECT_EQ(lines[k].text, "entry " + std::to_string(entry));
        EXPECT_NEAR(lines[k].y0, lines.front().y0 - advance * k, 1e-6);
        EXPECT_TRUE(SameColor(lines[k].color, entry % 2 == 0 ? LobbyLimeColor : LobbyYellowColor));
    }
    // The newest, far too long for the width, is cut to one line with "...":
    // the width ends short of the scroll bar (the body's right edge 0.516,
    // less the bar's 0.014 and two margins).
    const std::string& last = lines.back().text;
    EXPECT_EQ(last.substr(last.size() - 3), "...");
    EXPECT_NEAR(TextWidth(last, 13), 0.516 - 0.014 - 0.01 + 0.956 - 0.02, 0.016);

    // On another tab the log is not drawn.
    window->activeTab = 0;
    Paint();
    EXPECT_FALSE(AnyTextContains("entry "));
}

TEST_F(ViewFrame, RateFooterShowsFramesDrawnPerSecondSampledAtMostEvery200Milliseconds)
{
    window->showRateFooter = true;
    canvas.rate = 60.4f;
    struct Step {
        uint64_t ticks;
        uint64_t framesDrawn;
        const char* shown;
    };
    const Step steps[] {
        { 1000, 50, "FPS 0.0 | Rate 60" }, // the first sample: nothing measured yet
        { 1150, 55, "FPS 0.0 | Rate 60" },
        { 1199, 56, "FPS 0.0 | Rate 60" },
        { 1250, 62, "FPS 48.0 | Rate 60" }, // 12 frames in 250 ms
        { 1400, 62, "FPS 48.0 | Rate 60" },
        { 1600, 62, "FPS 0.0 | Rate 60" }, // none drawn in 350 ms
        { 900, 70, "FPS 0.0 | Rate 60" },  // the clock went back: sample anew
        { 1900, 90, "FPS 20.0 | Rate 60" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.ticks);
        canvas.ticksMs = step.ticks;
        canvas.framesDrawn = step.framesDrawn;
        Paint();
        const auto footer = canvas.TextItems(step.shown);
        ASSERT_EQ(footer.size(), 1u);
        EXPECT_EQ(footer[0].kind, DrawnItem::Kind::TextRight);
        EXPECT_EQ(footer[0].width, 22.0f);
        // Its own refresh never makes a frame: the text does not count as a
        // change, and nothing else of the frame is exempt.
        EXPECT_TRUE(footer[0].uncounted);
        for (const DrawnItem& item : canvas.items)
            EXPECT_EQ(item.uncounted, item.kind == DrawnItem::Kind::TextRight && item.text == step.shown) << item.text;
    }
    EXPECT_EQ(RegionsOf(kActionRateDown).size(), 1u);
    EXPECT_EQ(RegionsOf(kActionRateUp).size(), 1u);
    EXPECT_LT(RegionsOf(kActionRateDown)[0].x1, RegionsOf(kActionRateUp)[0].x0);

    window->showRateFooter = false;
    Paint();
    EXPECT_TRUE(RegionsOf(kActionRateUp).empty());
    EXPECT_FALSE(AnyTextContains("FPS"));
}

TEST_F(ViewFrame, WithoutARendererTheFrameStillRecordsItsRegions)
{
    window->showRateFooter = true;
    window->modal.modalOpen = true;
    canvas.renderer = false;
    Paint();
    EXPECT_TRUE(canvas.items.empty());
    EXPECT_EQ(RegionsOf(kActionTab).size(), 8u);
    EXPECT_EQ(RegionsOf(kActionCloseModal).size(), 1u);
    // The footer needs the renderer.
    EXPECT_TRUE(RegionsOf(kActionRateUp).empty());
}

TEST_F(ViewFrame, ModalShowsAtMostTwelveNonEmptyLines)
{
    window->modal.modalOpen = true;
    std::string text;
    for (int i = 1; i <= 20; ++i)
        text += "line " + std::to_string(i) + "\n\n";
    window->modal.modalText = text;
    Paint();

    std::vector<std::string> body;
    for (const std::string& t : Texts())
        if (t.rfind("line ", 0) == 0)
            body.push_back(t);
    ASSERT_EQ(body.size(), 12u);
    EXPECT_EQ(body.front(), "line 1");
    EXPECT_EQ(body.back(), "line 12");
    EXPECT_TRUE(SameColor(canvas.TextItems("line 1")[0].color, LobbyYellowColor));
    EXPECT_TRUE(SameColor(canvas.TextItems("line 2")[0].color, LobbyLimeColor));
    // Blank lines take no room: consecutive lines are one line advance (the
    // glyphs' 0.06) plus 0.006 apart.
    EXPECT_NEAR(canvas.TextItems("line 1")[0].y0 - canvas.TextItems("line 2")[0].y0, 0.06 + 0.006, 1e-6);
    EXPECT_TRUE(Drew("Sync failed"));
    EXPECT_TRUE(Drew("The lobby could not sync one or more required content items."));
    EXPECT_FALSE(Drew("Unable to find a working download source."));
    ASSERT_EQ(RegionsOf(kActionCloseModal).size(), 1u);
    EXPECT_TRUE(Drew("OK"));
    EXPECT_TRUE(RegionsOf(kActionAcceptModal).empty());
}

TEST_F(ViewFrame, ModalTitlesButtonsAndTheEmptyText)
{
    struct Case {
        const char* what;
        bool confirm;
        std::string title;
        std::string text;
        std::vector<std::string> expected;
        size_t noButtons;
        size_t yesButtons;
    };
    const Case cases[] {
        { "confirm", true, "", "Delete the cache?",
            { "Confirm", "This action modifies local Varnel RTS data files.", "Delete the cache?", "No", "Yes" }, 1,
            1 },
        { "own title, only blank lines", false, "Map missing", "\n\n \n",
            { "Map missing", "Unable to find a working download source.", "OK" }, 1, 0 },
        { "empty text", false, "", "", { "Sync failed", "Unable to find a working download source." }, 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->modal.modalOpen = true;
        window->modal.modalConfirm = c.confirm;
        window->modal.modalTitle = c.title;
        window->modal.modalText = c.text;
        Paint();
        for (const std::string& expected : c.expected)
            EXPECT_TRUE(Drew(expected)) << expected;
        EXPECT_EQ(RegionsOf(kActionCloseModal).size(), c.noButtons);
        EXPECT_EQ(RegionsOf(kActionAcceptModal).size(), c.yesButtons);
    }
    // The modal's regions come last, so they win over the tabs below them.
    const ClickRegion& top = view->clickRegions.back();
    EXPECT_EQ(top.action, kActionCloseModal);
}

} // namespace
