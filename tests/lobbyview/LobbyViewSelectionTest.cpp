// Text selection in the chat areas: dragging a selection over recorded lines,
// its highlight, the copy menu with and without a link, copying through the
// menu and through the window's Ctrl+C.
#include "lobbyview/LobbyViewMouseFixture.h"

#include "lobbyview/LobbyViewPrimitives.h"

#include <SDL.h>

using namespace lobbyview;
using ombrixtest::LobbyViewMouseTest;

namespace {

class ViewSelection : public LobbyViewMouseTest {
protected:
    // Three chat lines in the Chat tab's message area, 0.05 high from y 0.3 down.
    void PaintChat()
    {
        window->activeTab = kTabChat;
        Paint();
        view->chatMessagesArea = { -0.9, 0.5, 0.5, -0.5, {} };
        view->textLines.clear();
        const char* texts[] = { "hello world", "second line", "third one" };
        for (int32_t i = 0; i < 3; ++i)
            view->textLines.push_back({ i, -0.9, 0.3 - 0.05 * i, 0.5, 0.25 - 0.05 * i, kTextX, texts[i] });
    }
    // The point over column `column` of line `line`.
    static Point At(int32_t line, int32_t column)
    {
        return { kTextX + column * TextWidth("M", 13) + 0.001, 0.275 - 0.05 * line };
    }
    bool CtrlC() { return window->OnKey(SDLK_c, false, true, false); }

    static constexpr double kTextX = -0.85;
};

} // namespace

TEST_F(ViewSelection, DraggingAcrossThreeLinesCopiesTailWholeAndHead)
{
    PaintChat();
    Press(At(0, 6));
    EXPECT_TRUE(view->selecting);
    Hold(At(1, 2));
    Hold({ 0.0, -0.4 }); // below the lines: the end stays where it was
    Hold(At(2, 5));
    Release(At(2, 5));
    EXPECT_FALSE(view->selecting);

    EXPECT_TRUE(CtrlC());
    EXPECT_EQ(env.clipboard.value_or(""), "world\nsecond line\nthird");

    // Dragged upward the ends are ordered the same way.
    env.clipboard.reset();
    Press(At(2, 5));
    Hold(At(0, 6));
    Release(At(0, 6));
    EXPECT_TRUE(view->CopySelectionToClipboard());
    EXPECT_EQ(env.clipboard.value_or(""), "world\nsecond line\nthird");
}

TEST_F(ViewSelection, APressBesideTheLinesRemovesTheSelectionAndNothingIsCopied)
{
    PaintChat();
    Press(At(1, 0));
    Hold(At(1, 6));
    Release(At(1, 6));
    EXPECT_TRUE(view->IsLineSelected(1));

    Click({ 0.0, -0.4 });
    EXPECT_FALSE(view->IsLineSelected(1));
    EXPECT_EQ(view->selectionStartLine, -1);
    EXPECT_FALSE(CtrlC());
    // A single point selects no characters either.
    Click(At(0, 3));
    EXPECT_FALSE(view->CopySelectionToClipboard());
    EXPECT_FALSE(env.clipboard.has_value());
}

TEST_F(ViewSelection, OnlyTheChatAndRoomTabsSelect)
{
    PaintChat();
    window->activeTab = kTabBattles;
    Press(At(0, 2));
    EXPECT_FALSE(view->selecting);
    EXPECT_EQ(view->selectionStartLine, -1);
    Release(At(0, 2));

    window->activeTab = kTabRoom;
    view->roomChatArea = view->chatMessagesArea;
    Press(At(0, 2));
    EXPECT_TRUE(view->selecting);
}

TEST_F(ViewSelection, ARightPressKeepsASelectedLineAndCollapsesOnAnOtherOne)
{
    PaintChat();
    Press(At(0, 2));
    Hold(At(1, 4));
    Release(At(1, 4));

    Click(At(1, 1), 2);
    EXPECT_TRUE(view->copyMenuOpen);
    EXPECT_EQ(view->copyMenuLink, "");
    EXPECT_EQ(view->selectionStartLine, 0);
    EXPECT_EQ(view->selectionEndColumn, 4);

    Click(At(2, 3), 2);
    EXPECT_TRUE(view->copyMenuOpen);
    EXPECT_EQ(view->selectionStartLine, 2);
    EXPECT_EQ(view->selectionEndLine, 2);
    EXPECT_EQ(view->selectionStartColumn, 3);
    EXPECT_EQ(view->selectionEndColumn, 3);

    // Outside the copy area the menu closes.
    Click({ 0.8, -0.8 }, 2);
    EXPECT_FALSE(view->copyMenuOpen);
}

TEST_F(ViewSelection, TheCopyMenuOfALinkCopiesTheLinkOrTheSelection)
{
    PaintChat();
    Press(At(0, 0));
    Hold(At(0, 5));
    Release(At(0, 5));
    const Point onLink = At(1, 3);
    AddRegion(kActionOpenLink, 0, "https://example.invalid/x", kTextX, 0.25, kTextX + 0.1, 0.2);
    Click(onLink, 2);
    ASSERT_TRUE(view->copyMenuOpen);
    EXPECT_EQ(view->copyMenuLink, "https://example.invalid/x");
    EXPECT_EQ(view->selectionStartLine, 1); // the unselected line under the link

    // The menu paints both items at the press and records their regions.
    canvas.Clear();
    view->DrawCopyMenu();
    EXPECT_EQ(canvas.Texts(), (std::vector<std::string> { "Copy", "Copy Link" }));
    const std::vector<ClickRegion> copyLink = RegionsOf(kActionCopyLink);
    ASSERT_EQ(copyLink.size(), 1u);
    EXPECT_DOUBLE_EQ(copyLink[0].x0, onLink.first);
    // Each item is as tall as a line of text needs, at least 0.05, and the
    // menu as wide as its longest label.
    const double item = FitHeight(0.05);
    EXPECT_DOUBLE_EQ(copyLink[0].top, onLink.second - item);
    EXPECT_DOUBLE_EQ(copyLink[0].bottom, onLink.second - 2 * item);
    EXPECT_GE(copyLink[0].x1 - copyLink[0].x0, TextWidth("Copy Link", 20) + 0.024 - 1e-9);
    EXPECT_EQ(copyLink[0].text, "https://example.invalid/x");

    Click(Centre(copyLink[0]));
    EXPECT_FALSE(view->copyMenuOpen);
    EXPECT_EQ(env.clipboard.value_or(""), "https://example.invalid/x");

    // Without a link the menu has "Copy" alone, which copies the selection.
    PaintChat();
    Press(At(2, 0));
    Hold(At(2, 5));
    Release(At(2, 5));
    Click(At(2, 1), 2);
    EXPECT_EQ(view->copyMenuLink, "");
    view->DrawCopyMenu();
    EXPECT_TRUE(RegionsOf(kActionCopyLink).empty());
    Click(Centre(RegionsOf(kActionCopySelection).front()));
    EXPECT_EQ(env.clipboard.value_or(""), "third");
    EXPECT_EQ(view->selectionStartLine, 2); // the menu press started no new selection
}

TEST_F(ViewSelection, TheHighlightCoversTheSelectedCharactersOfEachLine)
{
    PaintChat();
    view->selectionStartLine = 2;
    view->selectionStartColumn = 4;
    view->selectionEndLine = 0;
    view->selectionEndColumn = 6;
    const double c = TextWidth("M", 13);
    struct Case {
        int32_t line;
        double x0;
        double x1;
    };
    // First line from its column, middle line whole (kept inside the record), last line up to its column.
    const Case cases[] = {
        { 0, kTextX + 6 * c, kTextX + 11 * c },
        { 1, kTextX, kTextX + 11 * c },
        { 2, kTextX, kTextX + 4 * c },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        canvas.Clear();
        view->DrawSelection(view->textLines[static_cast<size_t>(k.line)]);
        const auto rects = canvas.items;
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_NEAR(rects[0].x0, k.x0, 1e-6);
        EXPECT_NEAR(rects[0].x1, k.x1, 1e-6);
        EXPECT_NEAR(rects[0].color.a, 0.62f, 1e-6);
    }
    // An unselected line and an empty range draw nothing.
    view->selectionStartLine = view->selectionEndLine = 1;
    view->selectionStartColumn = view->selectionEndColumn = 3;
    canvas.Clear();
    view->DrawSelection(view->textLines[0]);
    view->DrawSelection(view->textLines[1]);
    EXPECT_TRUE(canvas.items.empty());
}

TEST(ViewSelectionMath, PositionsCompareByLineThenColumn)
{
    struct Case {
        TextPos a;
        TextPos b;
        int expected;
    };
    const Case cases[] = {
        { { 1, 9 }, { 2, 0 }, -1 },
        { { 2, 0 }, { 1, 9 }, 1 },
        { { 3, 4 }, { 3, 5 }, -1 },
        { { 3, 5 }, { 3, 4 }, 1 },
        { { 3, 4 }, { 3, 4 }, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareTextPos(c.a, c.b), c.expected) << c.a.line << ":" << c.a.column;
}

TEST_F(ViewSelection, HitTestsPreferTheLastLineAndKeepColumnsInTheText)
{
    PaintChat();
    // An overlapping record appended later wins the line test.
    view->textLines.push_back({ 7, -0.9, 0.3, 0.5, 0.25, kTextX, "ab" });
    EXPECT_EQ(view->HitTestTextLine(0.0, 0.27), 7);
    EXPECT_EQ(view->HitTestTextLine(0.0, 0.9), -1);
    const double c = TextWidth("M", 13);
    EXPECT_EQ(view->HitTestTextColumn(1, kTextX + 2.4 * c), 2);
    EXPECT_EQ(view->HitTestTextColumn(1, kTextX + 2.6 * c), 3);
    EXPECT_EQ(view->HitTestTextColumn(1, kTextX - 1.0), 0);
    EXPECT_EQ(view->HitTestTextColumn(7, kTextX + 40 * c), 2);
    EXPECT_EQ(view->HitTestTextColumn(42, kTextX + 3 * c), 0);
}
