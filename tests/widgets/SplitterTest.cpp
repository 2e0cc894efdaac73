// The splitter: ratio limits and the bar drag with its callbacks, routing of
// mouse events and keys to the panes, layout, and the nested state records.
#include "WidgetWindowFixture.h"

#include "widgets/GLButton.h"
#include "widgets/GLSplitter.h"
#include "widgets/GLToggleButton.h"
#include "widgets/WidgetState.h"

#include <memory>
#include <vector>

namespace {

using ombrixtest::EventLog;
using ombrixtest::RecordingWidget;
using ombrixtest::WidgetWindowTest;

class SplitterTest : public WidgetWindowTest {
protected:
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        splitter = static_cast<GLSplitter*>(window.AddChild(2, std::make_unique<GLSplitter>()));
        splitter->ratioCallbacks.push_back([this](double r) { ratios.push_back(r); });
    }

    // Both panes record; the splitter covers the client area x -0.5..0.5,
    // and its 10 px bar value is 0.01 NDC wide.
    void RecordingPanes()
    {
        auto first = std::make_unique<RecordingWidget>(log);
        first->id = 10;
        splitter->SetFirstPane(std::move(first));
        auto second = std::make_unique<RecordingWidget>(log);
        second->id = 11;
        splitter->SetSecondPane(std::move(second));
    }

    // The bar's centre for the current ratio, side by side.
    double BarX() const { return -0.5 + 0.99 * splitter->ratio + 0.005; }

    EventLog Take()
    {
        EventLog out;
        out.swap(log);
        return out;
    }

    GLSplitter* splitter { nullptr };
    std::vector<double> ratios;
    EventLog log;
};

TEST_F(SplitterTest, ClampLayoutOrdersLimitsAndRaisesTheBar)
{
    const struct {
        double minimum, maximum, ratio, bar;
        double wantMinimum, wantMaximum, wantRatio, wantBar;
    } cases[] = {
        { 0.8, 0.2, 0.5, 10, 0.2, 0.8, 0.5, 10 },
        { 0.22, 0.44, 0.9, 1, 0.22, 0.44, 0.44, 2 },
        { -0.5, 1.5, 1.2, 3, 0.0, 1.0, 1.0, 3 },
        { 0.3, 0.6, 0.1, 2, 0.3, 0.6, 0.3, 2 },
    };
    for (const auto& c : cases) {
        splitter->minimumRatio = c.minimum;
        splitter->maximumRatio = c.maximum;
        splitter->ratio = c.ratio;
        splitter->barPx = c.bar;
        splitter->ClampLayout();
        EXPECT_DOUBLE_EQ(splitter->minimumRatio, c.wantMinimum);
        EXPECT_DOUBLE_EQ(splitter->maximumRatio, c.wantMaximum);
        EXPECT_DOUBLE_EQ(splitter->ratio, c.wantRatio);
        EXPECT_DOUBLE_EQ(splitter->barPx, c.wantBar);
    }
}

TEST_F(SplitterTest, LayoutSplitsTheLengthLeftBesideTheBar)
{
    splitter->x1 = -0.5;
    splitter->y1 = 0.5;
    splitter->x2 = 0.5;
    splitter->y2 = -0.5;
    splitter->ratio = 0.25;
    GLSplitter::Rect first, bar, second;
    splitter->ComputeLayout(first, bar, second);
    EXPECT_DOUBLE_EQ(first.x2, -0.5 + 0.99 * 0.25);
    EXPECT_NEAR(bar.x2 - bar.x1, 0.01, 1e-12);
    EXPECT_DOUBLE_EQ(second.x1, bar.x2);
    EXPECT_DOUBLE_EQ(second.x2, 0.5);
    splitter->orientation = 1;
    splitter->ComputeLayout(first, bar, second);
    EXPECT_DOUBLE_EQ(first.y2, 0.5 - (1.0 - 0.02) * 0.25);
    EXPECT_NEAR(bar.y1 - bar.y2, 0.02, 1e-12);
    EXPECT_DOUBLE_EQ(second.y1, bar.y2);
    EXPECT_DOUBLE_EQ(first.x1, -0.5);
}

TEST_F(SplitterTest, BarDragStopsAtTheLimitsAndNotifiesOnlyChanges)
{
    RecordingPanes();
    splitter->minimumRatio = 0.22;
    splitter->maximumRatio = 0.44;
    splitter->ratio = 0.3;
    Frame(BarX(), 0.0);
    Take();
    Frame(BarX(), 0.0, { 0 });
    EXPECT_EQ(splitter->dragState, 1);
    EXPECT_TRUE(splitter->focused);
    ratios.clear();
    Frame(0.45, 0.0, { 0 });
    EXPECT_DOUBLE_EQ(splitter->ratio, 0.44);
    EXPECT_EQ(ratios, (std::vector<double> { 0.44 }));
    Frame(0.49, 0.2, { 0 });
    EXPECT_EQ(ratios.size(), 1u);
    Frame(-0.49, 0.2, { 0 });
    EXPECT_DOUBLE_EQ(splitter->ratio, 0.22);
    Frame(-0.49, 0.2);
    EXPECT_EQ(splitter->dragState, 0);
    // Neither the press on the bar nor the drag reached a pane.
    for (const std::string& entry : Take())
        EXPECT_EQ(entry.find("click"), std::string::npos) << entry;
}

TEST_F(SplitterTest, PaneClicksReachOnlyTheActivePaneUnderTheMouse)
{
    RecordingPanes();
    Frame(0.25, 0.0);
    Take();
    Frame(0.25, 0.0, { 0 });
    Frame(0.25, 0.0);
    EXPECT_EQ(Take(), (EventLog { "11:click0", "10:proc", "11:proc", "11:release0", "10:proc", "11:proc" }));
    // The pane took the focus, not the splitter (it is focused only from its bar).
    EXPECT_TRUE(splitter->secondPane->focused);
    EXPECT_FALSE(splitter->focused);

    // An inactive pane is left out of events (even the mouse-out) and processing.
    splitter->secondPane->active = false;
    Frame(0.3, 0.0, { 0 });
    Frame(0.3, 0.0);
    EXPECT_EQ(Take(), (EventLog { "10:proc", "10:proc" }));
}

TEST_F(SplitterTest, KeysGoToTheFirstPaneFirst)
{
    std::vector<int> presses;
    for (int pane = 0; pane < 2; ++pane) {
        auto button = CreateGLButton(pane);
        button->onClick.push_back([&presses, pane] { presses.push_back(pane); });
        button->focused = true;
        if (pane == 0)
            splitter->SetFirstPane(std::move(button));
        else
            splitter->SetSecondPane(std::move(button));
    }
    splitter->firstPane->focused = true;
    splitter->secondPane->focused = true;
    EXPECT_TRUE(DispatchKeyToWindow(&window, kKeySpace, false, false, false));
    splitter->firstPane->focused = false;
    EXPECT_TRUE(DispatchKeyToWindow(&window, kKeySpace, false, false, false));
    EXPECT_EQ(presses, (std::vector<int> { 0, 1 }));
    splitter->secondPane->focused = false;
    EXPECT_FALSE(DispatchKeyToWindow(&window, kKeySpace, false, false, false));
}

TEST_F(SplitterTest, StateNestsBothPanes)
{
    auto* first = static_cast<GLToggleButton*>(splitter->SetFirstPane(std::make_unique<GLToggleButton>()));
    auto* second = static_cast<GLToggleButton*>(splitter->SetSecondPane(std::make_unique<GLToggleButton>()));
    EXPECT_EQ(first->parent, &window);
    first->SetChecked(true, false);
    splitter->ratio = 0.35;
    const WidgetStateJson saved = SaveChildState(splitter);
    EXPECT_DOUBLE_EQ(saved["split_ratio"].get<double>(), 0.35);
    EXPECT_EQ(saved["first"]["checked"], true);
    EXPECT_EQ(saved["second"]["checked"], false);

    // A splitter with only a first pane takes the ratio (clamped) and ignores "second".
    auto* other = static_cast<GLSplitter*>(window.AddChild(3, std::make_unique<GLSplitter>()));
    auto* otherFirst = static_cast<GLToggleButton*>(other->SetFirstPane(std::make_unique<GLToggleButton>()));
    WidgetStateJson record = saved;
    record["split_ratio"] = 0.95;
    ApplyChildState(other, record);
    EXPECT_TRUE(otherFirst->checked);
    EXPECT_DOUBLE_EQ(other->ratio, 0.9);
    EXPECT_EQ(other->secondPane, nullptr);

    // A "first" that is not an object and a ratio that is not a number change nothing.
    record["first"] = true;
    record["split_ratio"] = "wide";
    otherFirst->SetChecked(false, false);
    ApplyChildState(other, record);
    EXPECT_FALSE(otherFirst->checked);
    EXPECT_DOUBLE_EQ(other->ratio, 0.9);
    EXPECT_FALSE(second->checked);
}

} // namespace
