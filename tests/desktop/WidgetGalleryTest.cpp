// One window holding every everyday widget (label, scroll bar, button,
// toggle, a panel with an auto-laid-out row, a splitter), driven by mouse
// events through the desktop's mouse pass and by keys through the main
// loop's key routing, then drawn and checked pixel by pixel. Needs Xvfb with
// a GL 4.6 context.
#include "core/RenderFixture.h"

#include "core/GLColor.h"
#include "core/KeyRouting.h"
#include "core/MouseState.h"
#include "desktop/Tavrin.h"
#include "widgets/GLButton.h"
#include "widgets/GLLabel.h"
#include "widgets/GLPanel.h"
#include "widgets/GLScrollBarV.h"
#include "widgets/GLSplitter.h"
#include "widgets/GLToggleButton.h"
#include "widgets/ToolkitClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

using ombrixtest::ColorNear;

constexpr int W = 640;
constexpr int H = 400;

// The shell and no application, as the main loop's key routing sees them.
class GalleryKeyTargets : public KeyRouteTargets {
public:
    explicit GalleryKeyTargets(Tavrin& shell)
        : m_shell(shell)
    {
    }
    bool HasShell() const override { return true; }
    std::optional<int64_t> FocusedWindow() override
    {
        GLWindow* window = m_shell.GetFocusedWindow();
        return window ? std::optional<int64_t>(window->id) : std::nullopt;
    }
    std::vector<int64_t> WindowIds() override
    {
        std::vector<int64_t> ids;
        for (const auto& [id, window] : m_shell.windows)
            ids.push_back(id);
        return ids;
    }
    bool OfferToCapturingChildren(int64_t id, const KeyStroke& stroke) override
    {
        GLWindow* window = m_shell.FindWindow(id);
        return window && OfferKeyToCapturingChildren(window->children, stroke);
    }
    bool DispatchKey(int64_t id, int32_t key, bool shift, bool ctrl, bool alt) override
    {
        return DispatchKeyToWindow(m_shell.FindWindow(id), key, shift, ctrl, alt);
    }
    bool DispatchChar(int64_t id, char byte) override { return DispatchCharToWindow(m_shell.FindWindow(id), byte); }
    bool ApplicationKey(int32_t, bool, bool, bool, bool) override { return false; }

private:
    Tavrin& m_shell;
};

class WidgetGalleryTest : public ombrixtest::RenderTest {
protected:
    int Width() const override { return W; }
    int Height() const override { return H; }

    void SetUp() override
    {
        RenderTest::SetUp();
        Core& core = UseCore();
        UseBundledFont();
        toolkitclock::SetMonotonicSource([this] { return seconds; });
        core.mouse = new MouseState;
        shell = std::make_unique<Tavrin>();
        shell->topPanelShown = false;
        core.shell = shell.get();
    }

    void TearDown() override
    {
        for (auto& [id, window] : shell->windows)
            window->Deinit();
        m_core->shell = nullptr;
        shell.reset();
        toolkitclock::SetMonotonicSource({});
        RenderTest::TearDown();
    }

    // One mouse event at a pixel (top-left origin) with these buttons held,
    // through the hook the main loop runs after every mouse event.
    void Mouse(double px, double py, std::initializer_list<int> down = {})
    {
        MouseState& mouse = *m_core->mouse;
        mouse.x = int(std::lround(px));
        mouse.y = int(std::lround(py));
        for (auto& b : mouse.buttons)
            b = 0;
        for (int b : down)
            mouse.buttons[b] = 1;
        OnShellMouseEvent();
        seconds += 0.5; // no two clicks form a double click
    }
    void MouseNdc(double x, double y, std::initializer_list<int> down = {})
    {
        Mouse((x + 1) / 2 * W, (1 - y) / 2 * H, down);
    }
    void ClickNdc(double x, double y)
    {
        MouseNdc(x, y);
        MouseNdc(x, y, { 0 });
        MouseNdc(x, y);
    }
    KeyTaker Key(int key, bool shift = false)
    {
        GalleryKeyTargets targets(*shell);
        return RouteKeyDown(targets, key, 0, shift, false, false, false);
    }

    std::unique_ptr<Tavrin> shell;
    double seconds { 50.0 };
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

} // namespace
