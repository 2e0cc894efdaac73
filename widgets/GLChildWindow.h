// GLChildWindow: the base class of every widget inside a framed GLWindow, with
// its identity, flags, placement and the virtual operations through which
// windows draw it, route events to it and save its state. Also the shared
// callback helpers. Relies on the core's renderer and on the GLDesktop interface.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class GLColor;
class GLWindow;

// Transform-edit grab flags of EdgeFlagsAt.
enum : uint32_t {
    kEdgeMove = 1,
    kEdgeLeft = 2,
    kEdgeRight = 4,
    kEdgeTop = 8,
    kEdgeBottom = 16,
};

class GLChildWindow {
public:
    using json = nlohmann::json;

    GLChildWindow() = default;
    GLChildWindow(const GLChildWindow&) = delete;
    GLChildWindow& operator=(const GLChildWindow&) = delete;
    // Frees only the strings; the owner runs Deinit first, which frees the colours.
    virtual ~GLChildWindow();

    // Creates the background colour and the debug label; the owner calls it
    // after setting the parent.
    virtual bool Init();
    virtual void Deinit();
    // Paints the widget at the rectangle shifted by the offset.
    virtual void Draw(double x1, double y1, double x2, double y2, double offsetX, double offsetY);
    // Receives this frame's rectangle after every child of the window is drawn.
    virtual void Layout(double x1, double y1, double x2, double y2, double offsetX, double offsetY);
    // Paints the background over a rectangle derived from the parent's frame and
    // the fractions; the windows draw children through Draw instead.
    virtual void DrawInWindow(double offsetX, double offsetY);
    virtual void EventMouseOver();
    virtual void EventMouseOut();
    // Click timing, focus and raise; a second click of the same button within
    // 0.3 s ends with EventMouseDoubleClick.
    virtual void EventMouseClick(int button, double x, double y);
    virtual void EventMouseRelease(int button, double x, double y);
    virtual void EventMouseDoubleClick(int button);
    virtual bool OnKey(int key, bool shift, bool ctrl, bool alt);
    virtual bool OnChar(char c);
    // Asked before the normal key dispatch; true takes the key through EventKey.
    virtual bool CapturesKey(int key, bool shift, bool ctrl, bool alt);
    // OnKey / OnChar while the widget is visible and active, else false.
    virtual bool EventKey(int key, bool shift, bool ctrl, bool alt);
    virtual bool EventChar(char c);
    virtual void ForEachChild(std::function<void(GLChildWindow*)> visit);
    virtual void ForEachChildConst(std::function<void(const GLChildWindow*)> visit) const;
    // The widget's state record (WidgetStateJson); containers nest their
    // children's records through saveChild / applyChild.
    virtual void SaveState(json& out, std::function<json(const GLChildWindow*)> saveChild) const;
    virtual void ApplyState(const json& state, std::function<void(GLChildWindow*, const json&)> applyChild);
    virtual const char* StateTypeName() const;
    // Bits: 1 geometry, 2 active, 4 visible, 8 debug overlay, 16 class keys.
    virtual uint32_t StateFlags() const;
    virtual bool HasState() const;
    virtual int StateVersion() const;
    virtual bool SupportsStateVersion(int savedVersion) const;
    // Rewrites a copy of an older record into the current version; false when it cannot.
    virtual bool MigrateState(json& state, int fromVersion) const;
    virtual void SaveExtraState(json& out) const;
    virtual void ApplyExtraState(const json& state);
    // The screen rectangle (drag offset included), edges inclusive.
    virtual bool HitTest(double x, double y) const;
    virtual void MouseProcessing();
    virtual void DrawDebugOverlay(double x1, double y1, double x2, double y2, double offsetX, double offsetY);

    // The desktop's drag offset while the parent window follows the desktop drag, else (0, 0).
    void GetDragOffset(double& dx, double& dy) const;
    // The rectangle plus the drag offset.
    void GetScreenRect(double& outX1, double& outY1, double& outX2, double& outY2) const;
    // The base rectangle test whatever the class overrides (used to tell a hit
    // outside the widget's own rectangle).
    bool ScreenRectContains(double x, double y) const;
    // Transform-edit grab test: 1 move (top-left corner of a movable widget),
    // else left 2, right 4, top 8, bottom 16 combined for a resizable one.
    uint32_t EdgeFlagsAt(double rx1, double ry1, double rx2, double ry2, double mouseX, double mouseY) const;
    // The same test with an edge band of marginPx pixels as given (no zoom, no cap).
    uint32_t EdgeFlagsWithMarginPx(double rx1, double ry1, double rx2, double ry2, double mouseX, double mouseY,
        double marginPx) const;
    // System cursor kind for EdgeFlagsAt flags (9 move, 1..8 resize, 0 arrow).
    static int CursorShapeForEdges(uint32_t flags);

    int64_t id { 0 };
    bool active { true };
    bool visible { true };
    // Absolute rectangle, written every frame by the owner and by Draw.
    double x1 { 0.0 };
    double y1 { 0.0 };
    double x2 { 0.0 };
    double y2 { 0.0 };
    // Placement as fractions of the parent's client rectangle, y from the top down.
    double sx1 { 0.0 };
    double sy1 { 0.0 };
    double sx2 { 1.0 };
    double sy2 { 1.0 };
    GLColor* background { nullptr };
    bool focused { false };
    bool hover { false };
    bool debug_overlay { false };
    GLWindow* parent { nullptr };
    std::string alignment { "CenterMiddle" };
    std::string debugLabel;
    bool resizable { true };
    bool movable { true };
    double minWidthPx { 48.0 };
    double minHeightPx { 28.0 };
    double grabMarginPx { 8.0 };
    // Monotonic seconds of the last click; negative means none.
    double lastClickTime { -1.0 };
    int32_t lastClickButton { -1 };
    // Free for the owner's use (the lobby view keeps its owning window here);
    // the toolkit never reads it.
    void* userData { nullptr };
};

// Calls every callback in insertion order. Entries without a callable are
// skipped; the list is fired from a snapshot, so a callback may append to or
// clear the list it belongs to.
void FireCallbacks(std::vector<std::function<void()>>& callbacks);
// As FireCallbacks, each callback with its own copy of the text.
void FireTextCallbacks(std::vector<std::function<void(const std::string&)>>& callbacks, const std::string& text);
