// GLPanel: a widget that owns other widgets, places them by their fractions
// inside its padded content rectangle, draws them in its z-order (optionally
// clipped), routes the mouse to the topmost child, forwards keys and text,
// cycles focus with Tab, nests its children's saved state in its own, lays
// its children out in a row or column on request, and in transform-edit mode
// lets the user move and resize itself and its children. Relies on the widget
// base and the window's routing helpers.
#pragma once

#include "widgets/GLChildWindow.h"

#include <map>
#include <memory>
#include <vector>

class GLColor;

class GLPanel : public GLChildWindow {
public:
    GLPanel() = default;
    ~GLPanel() override = default;

    bool Init() override;
    // Children's Deinit (ascending id), children freed, drags reset, tab order cleared.
    void Deinit() override;
    void Draw(double x1, double y1, double x2, double y2, double offsetX, double offsetY) override;
    void Layout(double x1, double y1, double x2, double y2, double offsetX, double offsetY) override;
    void DrawInWindow(double offsetX, double offsetY) override;
    void EventMouseOut() override;
    // A left click on an empty part of the panel focuses the panel; children
    // get their clicks from MouseProcessing.
    void EventMouseClick(int button, double x, double y) override;
    // Tab / Shift+Tab cycles the focus through tabOrder.
    bool OnKey(int key, bool shift, bool ctrl, bool alt) override;
    bool EventKey(int key, bool shift, bool ctrl, bool alt) override;
    bool EventChar(char c) override;
    void ForEachChild(std::function<void(GLChildWindow*)> visit) override;
    void ForEachChildConst(std::function<void(const GLChildWindow*)> visit) const override;
    void SaveState(json& out, std::function<json(const GLChildWindow*)> saveChild) const override;
    void ApplyState(const json& state, std::function<void(GLChildWindow*, const json&)> applyChild) override;
    int StateVersion() const override { return 2; }
    bool SupportsStateVersion(int savedVersion) const override;
    bool MigrateState(json& state, int fromVersion) const override;
    void SaveExtraState(json& out) const override;
    void ApplyExtraState(const json& state) override;
    // The panel's own rectangle, or any active, visible child's hit area.
    bool HitTest(double x, double y) const override;
    void MouseProcessing() override;

    // Takes ownership under the id; a same-id child is de-initialised and
    // freed first, and leaves the z-order, the layout maps, a drag and the tab
    // order. The new child goes on top, gets the panel's window and its Init.
    GLChildWindow* AddChild(int id, std::unique_ptr<GLChildWindow> child);
    // De-initialises and frees the child, which leaves the z-order, the layout
    // maps, a drag and the tab order; false when there is none.
    bool RemoveChild(int id);
    GLChildWindow* FindChild(int id) const;
    // The child ids in ascending order.
    std::vector<int> ChildIds() const;

    // The stored rectangle inset by half the padding in pixels.
    void ContentRect(double& cx1, double& cy1, double& cx2, double& cy2) const;
    // Writes the child's rectangle from its fractions of the content rectangle.
    void PlaceChild(GLChildWindow& child) const;
    // Sets the fractions of the visible children in a row (mode 1) or column (mode 2).
    void RunAutoLayout();

    void ResetChildDrag();
    void ResetPanelDrag();

    GLColor* backgroundColor { nullptr };
    GLColor* borderColor { nullptr };
    bool drawBackground { true };
    bool drawBorder { true };
    bool insetBorder { false };
    bool clipChildren { true };
    double borderWidthPx { 5.0 };
    double paddingPx { 8.0 };
    double spacingPx { 8.0 };
    // 0 none, 1 row, 2 column.
    int32_t autoLayoutMode { 0 };
    bool autoLayout { false };
    std::map<int, std::unique_ptr<GLChildWindow>> children;
    // First drawn first; the last is on top.
    std::vector<int> zOrder;
    // Absent: 1.0.
    std::map<int, double> autoLayoutWeights;
    // Absent or 0: flexible.
    std::map<int, double> autoLayoutFixedPx;
    // 0 none, 1 a child is dragged, 2 the panel itself.
    int32_t dragMode { 0 };
    int32_t dragChildId { -1 };
    // 1 move, 2 left, 4 right, 8 top, 16 bottom.
    int32_t dragEdges { 0 };
    double dragStartX { 0.0 };
    double dragStartY { 0.0 };
    double dragStartSx1 { 0.0 };
    double dragStartSy1 { 0.0 };
    double dragStartSx2 { 1.0 };
    double dragStartSy2 { 1.0 };
    // Widgets Tab cycles through; filled by the owner, not owned.
    std::vector<GLChildWindow*> tabOrder;

private:
    // Marks a dispatch to the children: a child replaced or removed by one of
    // its own handlers meanwhile is freed only when the outermost dispatch
    // ends, so the handler's widget never runs on freed memory.
    class DispatchScope {
    public:
        explicit DispatchScope(GLPanel& panel);
        ~DispatchScope();
        DispatchScope(const DispatchScope&) = delete;
        DispatchScope& operator=(const DispatchScope&) = delete;

    private:
        GLPanel& m_panel;
    };

    // De-initialises a child taken out of the map after cleaning every
    // reference to it, and frees it (later, during a dispatch).
    void DiscardChild(int id, std::unique_ptr<GLChildWindow> old);
    // Mode 1 a child, 2 the panel; remembers the mouse and the widget's fractions.
    void BeginDrag(int32_t mode, int32_t childId, uint32_t edges, double x, double y, const GLChildWindow& widget);
    // Offers an event to the children in ascending id until one takes it.
    template <typename Offer>
    bool OfferToChildren(Offer offer);
    // The panel's transform-edit grab test: the widget's margin, at least 2 px, unscaled.
    uint32_t PanelEdgeFlags(const GLChildWindow& widget, double rx1, double ry1, double rx2, double ry2, double x,
        double y) const;

    int m_dispatchDepth { 0 };
    std::vector<std::unique_ptr<GLChildWindow>> m_retired;
};

// Move and resize rules on fractions of a container (y downward). Results
// stay within 0..1 and keep the minimum size.
struct FractionRect {
    double sx1 { 0 };
    double sy1 { 0 };
    double sx2 { 1 };
    double sy2 { 1 };
};
// Shifts by (dx, dy) fractions, keeping the size (at least the minimum).
FractionRect MoveFractions(const FractionRect& start, double dx, double dy, double minW, double minH);
// Edges 2 left, 4 right, 8 top, 16 bottom go to the matching target.
FractionRect ResizeFractions(const FractionRect& start, uint32_t edges, double left, double right, double top,
    double bottom, double minW, double minH);
