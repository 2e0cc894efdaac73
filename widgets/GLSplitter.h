// GLSplitter: a widget that divides its rectangle into two panes separated by
// a draggable bar. It owns, lays out, draws (clipped) and feeds the widget of
// each pane; dragging the bar changes the split ratio within its limits and
// tells listeners. Relies on the widget base and the window's routing helpers.
#pragma once

#include "widgets/GLChildWindow.h"

#include <functional>
#include <memory>
#include <vector>

class GLColor;

class GLSplitter : public GLChildWindow {
public:
    GLSplitter() = default;
    ~GLSplitter() override = default;

    bool Init() override;
    // The panes' Deinit, the panes freed, then the colours.
    void Deinit() override;
    void Draw(double x1, double y1, double x2, double y2, double offsetX, double offsetY) override;
    void DrawInWindow(double offsetX, double offsetY) override;
    void EventMouseOut() override;
    // Only a left click on the bar counts for the splitter itself.
    void EventMouseClick(int button, double x, double y) override;
    // The splitter, then the first pane, then the second.
    bool EventKey(int key, bool shift, bool ctrl, bool alt) override;
    bool EventChar(char c) override;
    void ForEachChild(std::function<void(GLChildWindow*)> visit) override;
    void ForEachChildConst(std::function<void(const GLChildWindow*)> visit) const override;
    void SaveState(json& out, std::function<json(const GLChildWindow*)> saveChild) const override;
    void ApplyState(const json& state, std::function<void(GLChildWindow*, const json&)> applyChild) override;
    void MouseProcessing() override;

    // Limits within 0..1 and in order, the ratio within them, the bar at least 2.
    void ClampLayout();
    struct Rect {
        double x1 { 0 };
        double y1 { 0 };
        double x2 { 0 };
        double y2 { 0 };
    };
    void ComputeLayout(Rect& first, Rect& bar, Rect& second) const;
    void FireRatioCallbacks();

    // An existing pane is de-initialised and freed; the new one gets the
    // splitter's window and its Init.
    GLChildWindow* SetFirstPane(std::unique_ptr<GLChildWindow> pane);
    GLChildWindow* SetSecondPane(std::unique_ptr<GLChildWindow> pane);

    // 0 side by side (bar vertical), anything else stacked.
    int32_t orientation { 0 };
    double ratio { 0.5 };
    double minimumRatio { 0.1 };
    double maximumRatio { 0.9 };
    double barPx { 10.0 };
    double outlineWidth { 5.0 };
    bool outlineShown { true };
    GLColor* barColor { nullptr };
    GLColor* barHoverColor { nullptr };
    GLColor* outlineColor { nullptr };
    std::vector<std::function<void(double)>> ratioCallbacks;
    std::unique_ptr<GLChildWindow> firstPane;
    std::unique_ptr<GLChildWindow> secondPane;
    // 1 while the bar is dragged.
    int32_t dragState { 0 };
    bool barHover { false };

private:
    GLChildWindow* SetPane(std::unique_ptr<GLChildWindow>& slot, std::unique_ptr<GLChildWindow> pane);
    void AdoptPanes();
};
