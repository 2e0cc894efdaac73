// One window holding every everyday widget (label, scroll bar, button,
// toggle, a panel with an auto-laid-out row, a splitter) and one holding the
// text and list widgets (search box, text area with colour tags and a bar,
// table), driven by mouse events through the desktop's mouse pass and by keys
// and text through the main loop's key routing, then drawn and checked pixel
// by pixel. Needs Xvfb with a GL 4.6 context.
#include "desktop/DesktopFixture.h"

#include "core/GLColor.h"
#include "core/KeyRouting.h"
#include "core/MouseState.h"
#include "desktop/Tavrin.h"
#include "widgets/GLButton.h"
#include "widgets/GLLabel.h"
#include "widgets/GLPanel.h"
#include "widgets/GLScrollBarV.h"
#include "widgets/GLSearchBox.h"
#include "widgets/GLSplitter.h"
#include "widgets/GLTable.h"
#include "widgets/GLTextArea.h"
#include "widgets/GLTextInput.h"
#include "widgets/GLToggleButton.h"
#include "widgets/ToolkitClock.h"
#include "widgets/ToolkitInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

using ombrixtest::ColorNear;

constexpr int W = 640;
constexpr int H = 400;

class WidgetGalleryTest : public ombrixtest::DesktopTest {
protected:
    int Width() const override { return W; }
    int Height() const override { return H; }

    GLWindow* AddGalleryWindow(int64_t id)
    {
        auto owned = std::make_unique<GLWindow>(id);
        owned->Init();
        owned->title = "Gallery";
        owned->x1 = -0.95;
        owned->y1 = 0.95;
        owned->x2 = 0.95;
        owned->y2 = -0.95;
        owned->background->Set(0.0f, 0.0f, 0.0f, 1.0f);
        return shell->InsertWindow(std::move(owned));
    }
    static void Place(GLChildWindow* w, double sx1, double sy1, double sx2, double sy2)
    {
        w->sx1 = sx1;
        w->sy1 = sy1;
        w->sx2 = sx2;
        w->sy2 = sy2;
    }

};

TEST_F(WidgetGalleryTest, EveryWidgetAnswersTheMouseAndKeysAndDraws)
{
    auto owned = std::make_unique<GLWindow>(7);
    owned->Init();
    owned->title = "Gallery";
    owned->x1 = -0.95;
    owned->y1 = 0.95;
    owned->x2 = 0.95;
    owned->y2 = -0.95;
    owned->background->Set(0.0f, 0.0f, 0.0f, 1.0f);
    GLWindow* window = shell->InsertWindow(std::move(owned));
    const auto place = [](GLChildWindow* w, double sx1, double sy1, double sx2, double sy2) {
        w->sx1 = sx1;
        w->sy1 = sy1;
        w->sx2 = sx2;
        w->sy2 = sy2;
    };

    GLLabel* label = AddChildLabel(window, 1);
    place(label, 0.02, 0.02, 0.45, 0.3);
    label->text = "A label whose words wrap inside its rectangle";
    label->wrapText = true;
    label->fontPx = 14;
    label->scaleFontWithHeight = false;
    label->verticalAlign = 1;
    label->drawBackground = true;
    label->backgroundColor->Set(0.0f, 0.0f, 0.5f, 1.0f);

    GLScrollBarV* bar = AddChildScrollBar(window, 2);
    place(bar, 0.93, 0.02, 0.98, 0.98);
    bar->thumbSize = 0.25;

    GLButton* button = AddChildButton(window, 3);
    place(button, 0.5, 0.02, 0.9, 0.2);
    button->caption = "Press";
    int buttonClicks = 0;
    button->onClick.push_back([&] { ++buttonClicks; });

    GLToggleButton* toggle = AddChildToggleButton(window, 4);
    place(toggle, 0.5, 0.24, 0.9, 0.4);
    std::vector<bool> toggled;
    toggle->onToggled.push_back([&](bool on) { toggled.push_back(on); });

    auto* panel = static_cast<GLPanel*>(window->AddChild(5, std::make_unique<GLPanel>()));
    place(panel, 0.02, 0.45, 0.9, 0.65);
    panel->autoLayout = true;
    panel->autoLayoutMode = 1;
    panel->backgroundColor->Set(0.3f, 0.3f, 0.3f, 1.0f);
    auto* left = static_cast<GLButton*>(panel->AddChild(1, CreateGLButton(1)));
    auto* right = static_cast<GLButton*>(panel->AddChild(2, CreateGLButton(2)));
    panel->autoLayoutWeights[2] = 3.0;
    panel->tabOrder = { left, right };
    int rightClicks = 0;
    right->onClick.push_back([&] { ++rightClicks; });

    auto* splitter = static_cast<GLSplitter*>(window->AddChild(6, std::make_unique<GLSplitter>()));
    place(splitter, 0.02, 0.7, 0.9, 0.98);
    auto* first = static_cast<GLLabel*>(splitter->SetFirstPane(std::make_unique<GLLabel>()));
    auto* second = static_cast<GLLabel*>(splitter->SetSecondPane(std::make_unique<GLLabel>()));
    for (GLLabel* pane : { first, second })
        pane->drawBackground = true;
    first->backgroundColor->Set(0.6f, 0.0f, 0.0f, 1.0f);
    second->backgroundColor->Set(0.0f, 0.6f, 0.0f, 1.0f);
    std::vector<double> ratios;
    splitter->ratioCallbacks.push_back([&](double r) { ratios.push_back(r); });

    // One frame of drawing and a resting mouse pass place every widget.
    shell->CullAndDrawWindows();
    MouseNdc(0.0, 0.0);

    // Button and toggle: a click each.
    ClickNdc((button->x1 + button->x2) / 2, (button->y1 + button->y2) / 2);
    EXPECT_EQ(buttonClicks, 1);
    ClickNdc((toggle->x1 + toggle->x2) / 2, (toggle->y1 + toggle->y2) / 2);
    EXPECT_EQ(toggled, (std::vector<bool> { true }));
    // Keys reach the focused toggle through the routing: Space flips it back and again.
    EXPECT_EQ(Key(32), KeyTaker::Window);
    EXPECT_EQ(Key(32), KeyTaker::Window);
    EXPECT_EQ(toggled, (std::vector<bool> { true, false, true }));

    // Panel: the wider right child takes a click; Tab then moves the focus back to the left one.
    ClickNdc((right->x1 + right->x2) / 2, (right->y1 + right->y2) / 2);
    EXPECT_EQ(rightClicks, 1);
    EXPECT_TRUE(right->focused);
    EXPECT_EQ(Key(9), KeyTaker::Window);
    EXPECT_TRUE(left->focused);
    EXPECT_FALSE(right->focused);

    // Scroll bar: drag the thumb from the bottom to the top.
    double tx1, ty1, tx2, ty2;
    bar->ThumbRect(tx1, ty1, tx2, ty2);
    const double barX = (tx1 + tx2) / 2;
    MouseNdc(barX, (ty1 + ty2) / 2);
    MouseNdc(barX, (ty1 + ty2) / 2, { 0 });
    MouseNdc(barX, bar->y1 + 0.2, { 0 });
    MouseNdc(barX, bar->y1 + 0.2);
    EXPECT_DOUBLE_EQ(bar->position, 1.0);

    // Splitter: drag the bar to the far left; the ratio stops at its minimum.
    GLSplitter::Rect paneA, barRect, paneB;
    splitter->ComputeLayout(paneA, barRect, paneB);
    const double splitY = (splitter->y1 + splitter->y2) / 2;
    MouseNdc((barRect.x1 + barRect.x2) / 2, splitY);
    MouseNdc((barRect.x1 + barRect.x2) / 2, splitY, { 0 });
    MouseNdc(splitter->x1 - 0.1, splitY, { 0 });
    MouseNdc(splitter->x1 - 0.1, splitY);
    EXPECT_DOUBLE_EQ(splitter->ratio, 0.1);
    ASSERT_FALSE(ratios.empty());
    EXPECT_DOUBLE_EQ(ratios.back(), 0.1);

    // The screenshot.
    m_gl->Clear(0.0f, 0.0f, 0.0f, 1.0f);
    shell->CullAndDrawWindows();
    const auto at = [this](double x, double y) { return PixelAtNdc(float(x), float(y)); };
    const auto mid = [](double a, double b) { return (a + b) / 2; };

    // The label's blue background, with text wrapped over several lines: lit
    // pixels in the top quarter and again in the second quarter of its height.
    EXPECT_TRUE(ColorNear(at(label->x2 - 0.01, label->y2 + 0.01), 0, 0, 128, 4));
    const auto textPixels = [&](double top, double bottom) {
        int count = 0;
        for (double x = label->x1; x < label->x2; x += 0.003)
            for (double y = bottom; y < top; y += 0.005) {
                const auto p = at(x, y);
                count += p[0] > 128 && p[1] > 128 ? 1 : 0;
            }
        return count;
    };
    const double quarter = (label->y1 - label->y2) / 4;
    EXPECT_GT(textPixels(label->y1, label->y1 - quarter), 20);
    EXPECT_GT(textPixels(label->y1 - quarter, label->y1 - 2 * quarter), 20);

    // The toggle is on: its state box is the on colour, its fill the checked fill (hover lightened).
    double bx1, by1, bx2, by2;
    toggle->StateBoxRect(toggle->x1, toggle->y1, toggle->x2, toggle->y2, bx1, by1, bx2, by2);
    EXPECT_TRUE(ColorNear(at(bx1 + 0.006, by2 + 0.015), 51, 242, 89, 6));
    // The scroll bar's thumb sits at the top now: thumb colour near the top, track colour low.
    EXPECT_TRUE(ColorNear(at(barX, bar->y1 - 0.03), 51, 179, 242, 6));
    EXPECT_TRUE(ColorNear(at(barX, bar->y2 + 0.05), 64, 64, 64, 6));
    // The button's resting fill (the mouse is elsewhere and it lost the focus).
    EXPECT_TRUE(ColorNear(at(button->x1 + 0.02, button->y2 + 0.02), 153, 77, 0, 6));
    // The panel's grey shows in the gap between its two auto-laid-out children.
    EXPECT_TRUE(ColorNear(at(mid(left->x2, right->x1), mid(panel->y1, panel->y2)), 77, 77, 77, 6));
    EXPECT_GT(right->x2 - right->x1, 2.5 * (left->x2 - left->x1));
    // The splitter: a narrow red first pane, then the bar, then the green second pane.
    splitter->ComputeLayout(paneA, barRect, paneB);
    EXPECT_TRUE(ColorNear(at(mid(paneA.x1, paneA.x2), splitY), 153, 0, 0, 6));
    EXPECT_TRUE(ColorNear(at(mid(paneB.x1, paneB.x2), splitY), 0, 153, 0, 6));
    EXPECT_TRUE(ColorNear(at(mid(barRect.x1, barRect.x2), splitY), 56, 77, 122, 8));
}

TEST_F(WidgetGalleryTest, TextAndListWidgetsAnswerTheMouseAndKeysAndDraw)
{
    using namespace toolkitkeys;
    GLWindow* window = AddGalleryWindow(8);

    GLSearchBox* search = AddChildSearchBox(window, 1);
    Place(search, 0.02, 0.02, 0.6, 0.14);
    std::vector<std::string> searched;
    int cleared = 0;
    std::vector<std::string> submitted;
    search->onTextChanged.push_back([&](const std::string& t) { searched.push_back(t); });
    search->onCleared.push_back([&] { ++cleared; });
    search->onSubmit.push_back([&](const std::string& t) { submitted.push_back(t); });

    auto* area = static_cast<GLTextArea*>(window->AddChild(2, std::make_unique<GLTextArea>(2)));
    Place(area, 0.02, 0.18, 0.45, 0.95);
    area->markup_mode = 1;
    area->read_only = true;
    std::string log;
    for (int i = 0; i < 40; ++i)
        log += i == 3 ? "{red}RED RED{-} plain\n" : "plain line " + std::to_string(i) + "\n";
    area->SetText(log, false);
    GLScrollBarV* bar = AddChildScrollBar(window, 3);
    Place(bar, 0.46, 0.18, 0.5, 0.95);
    area->AttachScrollBar(bar);

    auto* table = static_cast<GLTable*>(window->AddChild(4, std::make_unique<GLTable>(4)));
    Place(table, 0.52, 0.18, 0.98, 0.95);
    table->model->columns = { "Action", "Key" };
    for (int r = 0; r < 30; ++r)
        table->model->rows.push_back({ "action " + std::to_string(r), std::string(1, char('a' + r % 26)) });
    std::vector<std::pair<int, int>> cellClicks;
    table->on_cell_clicked.push_back([&](int r, int c) { cellClicks.emplace_back(r, c); });

    shell->CullAndDrawWindows();
    MouseNdc(0.0, 0.0);

    // Search box: typing reaches its input through the routing; Return submits;
    // the Clear button empties the field and reports it twice.
    GLTextInput* input = search->input;
    ClickNdc((input->x1 + input->x2) / 2, (input->y1 + input->y2) / 2);
    ASSERT_TRUE(input->focused);
    Type("key");
    EXPECT_EQ(searched, (std::vector<std::string> { "k", "ke", "key" }));
    EXPECT_EQ(Key(kReturn), KeyTaker::Window);
    EXPECT_EQ(submitted, std::vector<std::string> { "key" });
    GLButton* clear = search->clearButton;
    ClickNdc((clear->x1 + clear->x2) / 2, (clear->y1 + clear->y2) / 2);
    EXPECT_EQ(input->text, "");
    EXPECT_EQ(searched.back(), "");
    EXPECT_EQ(cleared, 2);
    EXPECT_TRUE(input->focused);

    // Text area: a wheel step down over it scrolls three rows; the bar follows.
    const double areaX = (area->x1 + area->x2) / 2;
    const double areaY = (area->y1 + area->y2) / 2;
    MouseNdc(areaX, areaY, { 4 });
    MouseNdc(areaX, areaY);
    EXPECT_EQ(area->first_row, 3);
    EXPECT_LT(bar->position, 1.0);
    EXPECT_TRUE(bar->visible);

    // Table: a click selects a cell, Shift+Down grows the range through the routing.
    const std::vector<double> edges = table->ColumnEdges();
    const double rowY = table->y1 - table->HeaderHeight() - 2.5 * table->RowHeight();
    ClickNdc((edges[1] + edges[2]) / 2, rowY);
    ASSERT_FALSE(cellClicks.empty());
    EXPECT_EQ(cellClicks.back(), std::make_pair(2, 1));
    EXPECT_EQ(Key(kDown, true), KeyTaker::Window);
    EXPECT_EQ(std::vector<int>({ table->sel_start_row, table->sel_end_row, table->sel_start_col, table->sel_end_col }),
        std::vector<int>({ 2, 3, 1, 1 }));
    EXPECT_FALSE(input->focused);

    // The screenshot.
    m_gl->Clear(0.0f, 0.0f, 0.0f, 1.0f);
    shell->CullAndDrawWindows();
    const auto at = [this](double x, double y) { return PixelAtNdc(float(x), float(y)); };
    // The search field's own fill right of its (empty) placeholder text.
    EXPECT_TRUE(ColorNear(at(input->x2 - 0.02, (input->y1 + input->y2) / 2), 20, 28, 46, 6));
    // The text area's first shown row is the tagged line: red glyph pixels on it.
    const int32_t px = area->EffectiveFontPx();
    const double rowTop = area->y1 - area->padding_px / H;
    const double rowBottom = rowTop - area->LineHeightNdc(px);
    int red = 0;
    int white = 0;
    for (double x = area->x1; x < area->x2; x += 0.002)
        for (double y = rowBottom; y < rowTop; y += 0.004) {
            const auto p = at(x, y);
            red += p[0] > 180 && p[1] < 110 && p[2] < 110 ? 1 : 0;
            white += p[0] > 180 && p[1] > 180 && p[2] > 180 ? 1 : 0;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(white, 10); // " plain" in the text colour on the same row
    // The table: header band and a selected cell (right of its text).
    EXPECT_TRUE(ColorNear(at(table->x2 - 0.03, table->y1 - table->HeaderHeight() / 2), 36, 51, 89, 6));
    EXPECT_TRUE(ColorNear(at(edges[2] - 0.02, rowY - table->RowHeight()), 77, 117, 199, 6));
    EXPECT_FALSE(ColorNear(at(edges[2] - 0.02, rowY - 2 * table->RowHeight()), 77, 117, 199, 6));
}

} // namespace
