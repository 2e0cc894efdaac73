// The panel: child replacement and removal, auto-layout as a table, nested
// state records, Tab focus, and its mouse handling through the window's
// routing: topmost child, raise on click, focus on empty space and the
// transform-edit drags.
#include "WidgetWindowFixture.h"

#include "core/UiZoom.h"
#include "widgets/GLButton.h"
#include "widgets/GLContextMenu.h"
#include "widgets/GLLabel.h"
#include "widgets/GLPanel.h"
#include "widgets/GLToggleButton.h"
#include "widgets/WidgetState.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using ombrixtest::WidgetWindowTest;
using ombrixtest::EventLog;
using ombrixtest::RecordingWidget;

class PanelTest : public WidgetWindowTest {
protected:
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        panel = static_cast<GLPanel*>(window.AddChild(1, std::make_unique<GLPanel>()));
        // The whole client area: x -0.5..0.5 (500 px), y 0.5..-0.5 (250 px).
        panel->paddingPx = 0.0;
    }

    RecordingWidget* AddRecording(int childId, double sx1, double sy1, double sx2, double sy2)
    {
        auto w = std::make_unique<RecordingWidget>(log);
        Place(w.get(), sx1, sy1, sx2, sy2);
        return static_cast<RecordingWidget*>(panel->AddChild(childId, std::move(w)));
    }

    EventLog Take()
    {
        EventLog out;
        out.swap(log);
        return out;
    }

    GLPanel* panel { nullptr };
    EventLog log;
};

TEST_F(PanelTest, ReplacingAChildForgetsItEverywhere)
{
    AddRecording(2, 0, 0, 1, 1);
    RecordingWidget* old = AddRecording(3, 0, 0, 1, 1);
    AddRecording(4, 0, 0, 1, 1);
    panel->autoLayoutWeights[3] = 2.0;
    panel->autoLayoutFixedPx[3] = 50.0;
    panel->tabOrder = { panel->FindChild(2), old, panel->FindChild(4) };
    panel->dragMode = 1;
    panel->dragChildId = 3;
    panel->dragEdges = 2;
    Take();

    RecordingWidget* fresh = AddRecording(3, 0, 0, 1, 1);
    EXPECT_EQ(Take(), EventLog { "3:deinit" });
    EXPECT_EQ(panel->zOrder, (std::vector<int> { 2, 4, 3 }));
    EXPECT_FALSE(panel->autoLayoutWeights.count(3));
    EXPECT_FALSE(panel->autoLayoutFixedPx.count(3));
    EXPECT_EQ(panel->dragMode, 0);
    EXPECT_EQ(panel->dragChildId, -1);
    // No pointer to the freed child stays in the tab order.
    EXPECT_EQ(panel->tabOrder, (std::vector<GLChildWindow*> { panel->FindChild(2), panel->FindChild(4) }));
    EXPECT_EQ(fresh->parent, &window);

    // A nested widget of a removed child leaves the tab order too.
    auto inner = std::make_unique<GLPanel>();
    GLPanel* innerPanel = static_cast<GLPanel*>(panel->AddChild(5, std::move(inner)));
    GLChildWindow* nested = innerPanel->AddChild(1, std::make_unique<GLButton>());
    EXPECT_EQ(nested->parent, &window);
    panel->tabOrder.push_back(nested);
    EXPECT_TRUE(panel->RemoveChild(5));
    EXPECT_FALSE(panel->RemoveChild(5));
    EXPECT_EQ(panel->tabOrder.size(), 2u);
    EXPECT_EQ(panel->zOrder, (std::vector<int> { 2, 4, 3 }));
}

TEST_F(PanelTest, AutoLayoutSizesAsATable)
{
    struct Child {
        double fixedPx;  // 0 flexible
        double weight;   // negative: no entry
        bool visible { true };
    };
    const struct {
        const char* name;
        int mode;
        double extentPx;
        std::vector<Child> children;
        std::vector<std::pair<double, double>> want; // start and size in px along the axis
    } cases[] = {
        { "weights 1 1 2", 1, 400, { { 0, 1 }, { 0, 1 }, { 0, 2 } }, { { 0, 96 }, { 100, 96 }, { 200, 192 } } },
        { "no weights given", 1, 400, { { 0, -1 }, { 0, -1 } }, { { 0, 196 }, { 200, 196 } } },
        { "fixed scaled down", 1, 266, { { 300, -1 }, { 200, -1 }, { 0, 1 } },
            { { 0, 150 }, { 154, 100 }, { 258, 0 } } },
        { "all weights zero", 1, 400, { { 0, 0 }, { 0, 0 } }, { { 0, 196 }, { 200, 196 } } },
        { "zero weight beside one", 1, 400, { { 0, 0 }, { 0, 1 } }, { { 0, 0 }, { 4, 392 } } },
        { "fixed and flexible", 1, 400, { { 100, -1 }, { 0, 1 }, { 0, 1 } },
            { { 0, 100 }, { 104, 142 }, { 250, 142 } } },
        { "hidden left out", 1, 400, { { 0, 1 }, { 0, 1, false }, { 0, 1 } }, { { 0, 196 }, { 0, 0 }, { 200, 196 } } },
        { "column", 2, 200, { { 0, 1 }, { 0, 3 } }, { { 0, 48 }, { 52, 144 } } },
    };
    for (const auto& c : cases) {
        panel->Deinit();
        panel->Init();
        panel->paddingPx = 0.0;
        panel->spacingPx = 8.0;
        panel->autoLayout = true;
        panel->autoLayoutMode = c.mode;
        // The extent along the axis; 1000 × 500 screen.
        const double span = c.mode == 1 ? c.extentPx * 2 / 1000 : c.extentPx * 2 / 500;
        panel->x1 = -0.9;
        panel->y1 = 0.9;
        panel->x2 = c.mode == 1 ? -0.9 + span : 0.9;
        panel->y2 = c.mode == 1 ? -0.9 : 0.9 - span;
        for (size_t i = 0; i < c.children.size(); ++i) {
            const int childId = int(10 - i); // z-order, not id order, decides the sequence
            GLChildWindow* w = panel->AddChild(childId, std::make_unique<GLChildWindow>());
            w->visible = c.children[i].visible;
            if (c.children[i].fixedPx > 0)
                panel->autoLayoutFixedPx[childId] = c.children[i].fixedPx;
            if (c.children[i].weight >= 0)
                panel->autoLayoutWeights[childId] = c.children[i].weight;
        }
        panel->RunAutoLayout();
        for (size_t i = 0; i < c.children.size(); ++i) {
            if (!c.children[i].visible)
                continue;
            const GLChildWindow* w = panel->FindChild(int(10 - i));
            const double a = c.mode == 1 ? w->sx1 : w->sy1;
            const double b = c.mode == 1 ? w->sx2 : w->sy2;
            EXPECT_NEAR(a * c.extentPx, c.want[i].first, 1e-6) << c.name << " child " << i;
            EXPECT_NEAR((b - a) * c.extentPx, c.want[i].second, 1e-6) << c.name << " child " << i;
            EXPECT_DOUBLE_EQ(c.mode == 1 ? w->sy2 - w->sy1 : w->sx2 - w->sx1, 1.0) << c.name;
        }
    }
}

TEST_F(PanelTest, ClosedContextMenuIsLeftOutOfTheLayout)
{
    panel->autoLayout = true;
    panel->autoLayoutMode = 1;
    panel->spacingPx = 0.0;
    auto* menu = static_cast<GLContextMenu*>(panel->AddChild(2, std::make_unique<GLContextMenu>()));
    GLChildWindow* other = panel->AddChild(3, std::make_unique<GLChildWindow>());
    panel->x1 = -0.5;
    panel->x2 = 0.5;
    panel->y1 = 0.5;
    panel->y2 = -0.5;
    panel->RunAutoLayout();
    EXPECT_DOUBLE_EQ(other->sx2 - other->sx1, 1.0);
    menu->open = true;
    panel->RunAutoLayout();
    EXPECT_DOUBLE_EQ(other->sx2 - other->sx1, 0.5);
}

TEST_F(PanelTest, StateNestsChildRecordsAndLayoutMaps)
{
    auto* toggle = static_cast<GLToggleButton*>(panel->AddChild(3, std::make_unique<GLToggleButton>()));
    panel->AddChild(4, std::make_unique<GLLabel>());
    toggle->SetChecked(true, false);
    panel->autoLayoutWeights = { { 3, 2.5 } };
    panel->sx2 = 0.75;
    const WidgetStateJson saved = SaveChildState(panel);
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved["state_version"], 2);
    EXPECT_EQ(saved["auto_layout_weights"], (WidgetStateJson { { "3", 2.5 } }));
    EXPECT_FALSE(saved.contains("auto_layout_fixed_px"));
    // The stateless label is left out.
    ASSERT_EQ(saved["children"].size(), 1u);
    EXPECT_EQ(saved["children"][0]["key"], 3);

    // A version-1 record of another panel: migrated and applied, odd entries skipped.
    GLPanel* other = static_cast<GLPanel*>(window.AddChild(2, std::make_unique<GLPanel>()));
    auto* otherToggle = static_cast<GLToggleButton*>(other->AddChild(3, std::make_unique<GLToggleButton>()));
    WidgetStateJson record = saved;
    record["state_version"] = 1;
    record["auto_layout_weights"] = { { "3", 2.5 }, { "x", 1 }, { "4", -1 }, { "5", "big" } };
    record["children"].push_back({ { "key", 9 }, { "state", { { "checked", false } } } });
    record["children"].push_back({ { "key", 3.0 }, { "state", { { "checked", false } } } });
    record["children"].push_back({ { "key", 3 }, { "state", "not an object" } });
    ApplyChildState(other, record);
    EXPECT_DOUBLE_EQ(other->sx2, 0.75);
    EXPECT_TRUE(otherToggle->checked);
    EXPECT_EQ(other->autoLayoutWeights, (std::map<int, double> { { 3, 2.5 }, { 4, 0.0 } }));

    // An empty map in a record keeps the current one.
    record["auto_layout_weights"] = WidgetStateJson::object();
    ApplyChildState(other, record);
    EXPECT_EQ(other->autoLayoutWeights.size(), 2u);
}

TEST_F(PanelTest, TabCyclesThroughUsableEntries)
{
    GLChildWindow* a = panel->AddChild(2, std::make_unique<GLButton>());
    GLChildWindow* b = panel->AddChild(3, std::make_unique<GLButton>());
    GLChildWindow* c = panel->AddChild(4, std::make_unique<GLButton>());
    panel->tabOrder = { a, nullptr, b, c };
    const auto focusedEntry = [&]() -> GLChildWindow* {
        for (GLChildWindow* w : { a, b, c })
            if (w->focused)
                return w;
        return nullptr;
    };
    // Nothing focused: Tab is not the panel's.
    EXPECT_FALSE(panel->EventKey(9, false, false, false));

    b->visible = false;
    const struct {
        GLChildWindow* from; // null: the panel itself is focused
        bool shift;
        GLChildWindow* to;
    } cases[] = {
        { nullptr, false, a },
        { nullptr, true, c },
        { a, false, c },
        { c, false, a },
        { a, true, c },
        { c, true, a },
    };
    for (const auto& k : cases) {
        for (GLChildWindow* w : { a, b, c })
            w->focused = false;
        panel->focused = k.from == nullptr;
        if (k.from)
            k.from->focused = true;
        EXPECT_TRUE(panel->EventKey(9, k.shift, false, false));
        EXPECT_EQ(focusedEntry(), k.to);
        EXPECT_FALSE(panel->focused);
    }
    EXPECT_FALSE(panel->EventKey(9, false, true, false));
}

TEST_F(PanelTest, TopmostChildTakesTheClickAndIsRaised)
{
    AddRecording(2, 0.0, 0.0, 0.6, 0.6);
    AddRecording(3, 0.4, 0.4, 1.0, 1.0);
    // On the overlap (x 0.4..0.6 of the width is -0.1..0.1; y the same band).
    Frame(0.0, 0.0);
    Take();
    Frame(0.0, 0.0, { 0 });
    Frame(0.0, 0.0);
    EXPECT_EQ(Take(), (EventLog { "3:click0", "3:proc", "3:release0", "3:proc" }));
    EXPECT_EQ(panel->zOrder, (std::vector<int> { 2, 3 }));

    // Only on the lower child: it gets the click and comes to the top.
    Frame(-0.3, 0.3);
    Take();
    env.seconds += 1;
    Frame(-0.3, 0.3, { 0 });
    // Nothing consumed the press before the walk, so both children run their processing.
    EXPECT_EQ(Take(), (EventLog { "2:click0", "3:proc", "2:proc" }));
    EXPECT_EQ(panel->zOrder, (std::vector<int> { 3, 2 }));
    EXPECT_FALSE(panel->focused);
    Frame(-0.3, 0.3);
    Take();

    // With auto-layout on (no mode) the order stays.
    panel->autoLayout = true;
    Frame(0.3, -0.3);
    Frame(0.3, -0.3, { 0 });
    EXPECT_EQ(panel->zOrder, (std::vector<int> { 3, 2 }));
    Frame(0.3, -0.3);

    // Empty space: the panel itself takes the focus.
    Frame(0.4, 0.4, { 0 });
    EXPECT_TRUE(panel->focused);
}

TEST_F(PanelTest, ReplacingTheClickedChildFromItsCallbackIsSafe)
{
    GLButton* first = static_cast<GLButton*>(panel->AddChild(2, CreateGLButton(2)));
    Place(first, 0.2, 0.2, 0.8, 0.8);
    panel->tabOrder = { first };
    int replaced = 0;
    first->onClick.push_back([&] {
        auto next = CreateGLButton(2);
        Place(next.get(), 0.2, 0.2, 0.8, 0.8);
        panel->AddChild(2, std::move(next));
        ++replaced;
    });
    Frame(0.0, 0.0);
    Frame(0.0, 0.0, { 0 });
    Frame(0.0, 0.0);
    EXPECT_EQ(replaced, 1);
    EXPECT_NE(panel->FindChild(2), nullptr);
    EXPECT_NE(panel->FindChild(2), static_cast<GLChildWindow*>(first));
    EXPECT_TRUE(panel->tabOrder.empty());
    EXPECT_EQ(panel->zOrder, (std::vector<int> { 2 }));

    // The same from the keyboard: onClick replaces the button, onRelease still runs.
    auto* keyed = static_cast<GLButton*>(panel->FindChild(2));
    int releases = 0;
    keyed->onClick.push_back([&] { panel->AddChild(2, CreateGLButton(2)); });
    keyed->onRelease.push_back([&] { ++releases; });
    keyed->focused = true;
    EXPECT_TRUE(DispatchKeyToWindow(&window, kKeySpace, false, false, false));
    EXPECT_EQ(releases, 1);
    EXPECT_NE(panel->FindChild(2), static_cast<GLChildWindow*>(keyed));
}

class PanelEditTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // 20 px of content inset keeps the children away from the panel's own grab band.
        panel->paddingPx = 40.0;
        desk.transformEdit = true;
    }
};

TEST_F(PanelEditTest, LeftEdgeResizeStaysInsideAndKeepsMinimumWidth)
{
    RecordingWidget* child = AddRecording(2, 0.2, 0.2, 0.6, 0.6);
    Frame(0.0, 0.0);
    // The child's left edge, halfway down.
    const double left = child->x1;
    const double middle = (child->y1 + child->y2) / 2;
    Frame(left, middle, { 0 });
    EXPECT_EQ(panel->dragMode, 1);
    EXPECT_EQ(panel->dragEdges, 2);
    Take();
    // Far left of the content: the fraction stops at 0.
    Frame(-0.95, middle, { 0 });
    EXPECT_DOUBLE_EQ(child->sx1, 0.0);
    EXPECT_DOUBLE_EQ(child->sx2, 0.6);
    // Past the right edge: the minimum width (48 px of a 460 px content) remains.
    Frame(0.45, middle, { 0 });
    EXPECT_NEAR(child->sx2 - child->sx1, 96.0 / 1000 / 0.92, 1e-9);
    EXPECT_TRUE(Take().empty()); // the child gets no events during the drag
    Frame(0.45, middle);
    EXPECT_EQ(panel->dragMode, 0);

    // Leaving transform-edit mode ends a drag at once.
    Frame(child->x1, middle, { 0 });
    EXPECT_EQ(panel->dragMode, 1);
    desk.transformEdit = false;
    Frame(-0.2, middle, { 0 });
    EXPECT_EQ(panel->dragMode, 0);
}

TEST_F(PanelEditTest, MovePinsInsideAndAutoLayoutOnlyResizes)
{
    RecordingWidget* child = AddRecording(2, 0.2, 0.2, 0.6, 0.6);
    Frame(0.0, 0.0);
    Frame(child->x1, child->y1, { 0 }); // top-left corner: move
    EXPECT_EQ(panel->dragEdges, 1);
    Frame(0.9, -0.9, { 0 });
    EXPECT_DOUBLE_EQ(child->sx2, 1.0);
    EXPECT_DOUBLE_EQ(child->sy2, 1.0);
    EXPECT_NEAR(child->sx2 - child->sx1, 0.4, 1e-12);
    Frame(0.9, -0.9);

    panel->autoLayout = true;
    panel->autoLayoutMode = 1;
    RecordingWidget* second = AddRecording(3, 0, 0, 1, 1);
    Frame(0.0, 0.0);
    const double before1 = second->sx1;
    Frame(second->x1, second->y1, { 0 }); // corner press: a move, refused
    EXPECT_EQ(panel->dragEdges, 1);
    Frame(second->x1 + 0.1, second->y1 - 0.1, { 0 });
    EXPECT_DOUBLE_EQ(second->sx1, before1);
    Frame(0.0, 0.0);
    // A right-edge resize stores the new width as the child's fixed size.
    const double middle = (second->y1 + second->y2) / 2;
    Frame(second->x2, middle, { 0 });
    EXPECT_EQ(panel->dragEdges, 4);
    Frame(second->x2 - 0.1, middle, { 0 });
    ASSERT_TRUE(panel->autoLayoutFixedPx.count(3));
    EXPECT_NEAR(panel->autoLayoutFixedPx[3], (second->sx2 - second->sx1) * 0.92 * 1000 / 2, 1e-9);
    Frame(second->x2, middle);
}

TEST_F(PanelEditTest, PanelEdgeDragResizesThePanelInItsWindow)
{
    // The window grabs its widgets' edges in a zoom-scaled band, the panel in
    // an unscaled one: at zoom 0.5 the window's band is 4 px, the panel's 8 px.
    SetUiZoom(0.5);
    Frame(0.0, 0.0);
    // 6 px inside the panel's right edge, halfway down.
    Frame(0.488, 0.0, { 0 });
    EXPECT_EQ(window.childEditMode, 0);
    EXPECT_EQ(panel->dragMode, 2);
    EXPECT_EQ(panel->dragEdges, 4);
    EXPECT_TRUE(panel->focused);
    Frame(0.288, 0.0, { 0 });
    EXPECT_NEAR(panel->sx2, 0.8, 1e-12);
    // Released on the window's own band, the panel never sees the release;
    // the next frame with the button up ends the drag all the same.
    Frame(0.3, 0.0);
    EXPECT_EQ(panel->dragMode, 2);
    Frame(0.0, 0.0);
    EXPECT_EQ(panel->dragMode, 0);
    Frame(-0.2, 0.0, { 0 });
    EXPECT_NEAR(panel->sx2, 0.8, 1e-12);
}

} // namespace
