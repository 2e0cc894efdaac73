// GLWindow: the framed top-level window. It owns its widgets by id, places them
// by their fractions of its client rectangle, and offers the geometry of its
// frame, title bar, buttons and status bar, maximize and restore, edge resizing,
// flashing and the status text. Drawing and mouse routing to widgets live in
// their own source files. Relies on the core (renderer, mouse state, UI zoom)
// and on the GLDesktop interface.
#pragma once

#include "widgets/GLChildWindow.h"
#include "widgets/ToolkitEnv.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

class GLColor;

// One named entry of the window's status bar.
struct StatusItem {
    std::string name;
    // May hold "\n" for up to three lines.
    std::string text;
    // 0 left zone, 1 centre zone, 2 right zone.
    int32_t alignment { 0 };
    // Sort key within a zone (ties by name).
    int32_t order { 0 };
    bool visible { true };
};

// Title-bar button indexes; the iconify button has no rectangle.
enum : int {
    kTitleButtonClose = 0,
    kTitleButtonIconify = 1,
    kTitleButtonWindowed = 2,
    kTitleButtonMaximize = 3,
};

class GLWindow {
public:
    using json = nlohmann::json;

    // Builds a window with no colours, no rectangle and no widgets.
    explicit GLWindow(int64_t windowId);
    GLWindow(const GLWindow&) = delete;
    GLWindow& operator=(const GLWindow&) = delete;
    // Deletes any remaining children without calling Deinit.
    virtual ~GLWindow();

    // Creates the colours, the default title "WindowID = <id>" and the id
    // prefix "<id>:". Subclasses call it first.
    virtual bool Init();
    // Deinit of every child (ascending id), then the children and colours are freed.
    virtual void Deinit();
    // Draws the window and its children, shifted by the offset plus the desktop pan.
    virtual void Draw(double offsetX, double offsetY);
    virtual void EventMouseOver();
    virtual void EventMouseOut();
    virtual void EventMouseClick(int button, double x, double y);
    virtual void EventMouseRelease(int button, double x, double y);
    // Children first (deepest under the mouse), then the title-bar maximize/restore toggle.
    virtual void EventMouseDoubleClick(int button);
    virtual bool OnKey(int key, bool shift, bool ctrl, bool alt);
    // The window's "extra" object in the window-state file.
    virtual void SaveExtraState(json& out) const;
    virtual void ApplyExtraState(const json& extra);
    // Once a frame from the desktop.
    virtual void MouseProcessing();

    // Geometry, all in NDC. W and H are the screen size in pixels, at least 1.
    double FrameInsetX() const;
    double FrameInsetY() const;
    // Never more than 45 % of the window height.
    double TitleBarHeight() const;
    double StatusBarHeight() const;
    double MinWidthNdc() const;
    double MinHeightNdc() const;
    void ClientRect(double& outX1, double& outY1, double& outX2, double& outY2) const;
    // The zero rectangle for a null child; fractions are not clamped.
    void ChildRect(const GLChildWindow* child, double& outX1, double& outY1, double& outX2, double& outY2) const;
    bool StatusBarRect(double& outX1, double& outY1, double& outX2, double& outY2) const;
    // Buttons 0 close, 2 windowed, 3 maximize; 1 and any other index have none.
    bool TitleButtonRect(int index, double& outX1, double& outY1, double& outX2, double& outY2) const;
    bool IsOnTitleButton(int index, double x, double y) const;
    // The title band between the frame insets (the move grip of a titled window).
    bool IsOnTitleBar(double x, double y) const;
    // Grows the rectangle about its centre to the minimum size.
    void EnforceMinimumSize();
    // Fills the desktop's work area; the first maximize keeps the rectangle to restore.
    void Maximize();
    // Back to the restore rectangle (when there is one); always clears maximized.
    void Restore();
    // Edges 1 left, 2 right, 4 top, 8 bottom follow the mouse, keeping the minimum size.
    void ResizeByEdges(uint32_t edges);
    // The move handle of a movable window without a title bar.
    bool IsOnTopLeftCorner(int screenWidth, int screenHeight, double x, double y) const;
    // With flash on click, shows the frame outline for flash seconds.
    void StartFlash();
    // Sets the plain status text and splits a one-line text at "|" into the
    // left, centre and right legacy items.
    void SetStatusText(const std::string& text);
    void SetStatusItem(const std::string& name, const std::string& text, int alignment);
    // Adds a widget: a same-id child is de-initialised and replaced, the parent
    // is set and Init runs. Returns the widget, which the window owns.
    GLChildWindow* AddChild(int64_t childId, std::unique_ptr<GLChildWindow> child);
    // The child with that id, or null.
    GLChildWindow* FindChild(int64_t childId) const;
    // The lobby's map preview treats the window as being dragged while it follows the desktop drag.
    bool IsBeingDragged() const { return followsDesktopDrag; }

    // Per-frame routing of the mouse to the children, transform-edit drags of
    // widgets and of the status bar, and the start of a desktop resize from the
    // window's edges.
    void ChildWindowMouseProcessingScaling();

    int64_t id { 0 };
    bool active { true };
    bool visible { true };
    // Only the title band is drawn; children get no input.
    bool iconified { false };
    // Counts as opaque for occlusion culling whatever the background alpha.
    bool opaque { false };
    double x1 { 0.0 };
    double y1 { 0.0 };
    double x2 { 0.0 };
    double y2 { 0.0 };
    GLColor* background { nullptr };
    GLColor* borderColor { nullptr };
    GLColor* activeBorderColor { nullptr };
    bool focused { false };
    bool debug_overlay { false };
    bool frameShown { true };
    double borderPx { 20.0 };
    double grabMarginPx { 8.0 };
    double minWidthPx { 0.0 };
    double minHeightPx { 0.0 };
    bool flashOnClick { false };
    double flashSeconds { 5.0 };
    bool resizable { true };
    bool movable { true };
    bool hasFrame { true };
    // While set the window and its widgets are drawn and hit-tested shifted by
    // the desktop's drag offset.
    bool followsDesktopDrag { false };
    bool hasTitleBar { true };
    bool hover { false };
    bool maximized { false };
    std::string title;
    GLColor* titleBarColor { nullptr };
    GLColor* titleTextColor { nullptr };
    // NDC height before UI zoom.
    double titleHeight { 0.0675 };
    bool statusBarShown { false };
    std::string statusText;
    GLColor* statusBackgroundColor { nullptr };
    GLColor* statusAccentColor { nullptr };
    GLColor* statusTextColor { nullptr };
    double statusBarHeightPx { 22.0 };
    double statusOutlinePx { 5.0 };
    double statusPaddingPx { 6.0 };
    // 0 derives the font size from the bar height.
    int32_t statusFontPx { 0 };
    std::map<std::string, StatusItem> statusItems;
    // Ascending id is the draw and event order.
    std::map<int, std::unique_ptr<GLChildWindow>> children;
    std::string idPrefix;
    // 0 none, 1 a child is moved or resized, 2 the status bar height is dragged.
    int32_t childEditMode { 0 };
    int32_t editedChildId { -1 };
    int32_t editedChildEdges { 0 };
    double editStartMouseX { 0.0 };
    double editStartMouseY { 0.0 };
    double editStartX1 { 0.0 };
    double editStartY1 { 0.0 };
    double editStartX2 { 0.0 };
    double editStartY2 { 0.0 };
    double editStartStatusHeight { 0.0 };
    bool hasRestoreRect { false };
    double restoreX1 { 0.0 };
    double restoreY1 { 0.0 };
    double restoreX2 { 0.0 };
    double restoreY2 { 0.0 };
    // Tick (toolkitclock::TicksMs) at which the frame highlight ends.
    uint64_t flashEndTick { 0 };
    // Preferred size the owner may keep for its own layout; the toolkit never reads it.
    double width { 0.0 };
    double height { 0.0 };
};

// The margin times the UI zoom, clamped to 2..128 pixels.
double ClampResizeMarginPx(double px);

// The topmost child at the point: the highest id whose HitTest accepts it,
// except that a child accepting a point outside its own rectangle wins at once.
// Result (-1, null, false) when nothing is hit.
std::tuple<int, GLChildWindow*, bool> FindTopmostChildAt(const std::vector<int>& ids,
    const std::function<GLChildWindow*(int)>& lookup, const std::function<void(GLChildWindow*)>& visitor,
    double x, double y);
// True when the child contains the point and it or a descendant took the double click.
bool DispatchDoubleClickToDeepestChild(GLChildWindow* child, int button, double x, double y);
// The window's OnKey, then its children's EventKey in ascending id.
bool DispatchKeyToWindow(GLWindow* window, int key, bool shift, bool ctrl, bool alt);
// The children's EventChar in ascending id.
bool DispatchCharToWindow(GLWindow* window, char c);
// Sets the parent window of a widget and all its descendants.
void PropagateParentWindowRecursive(GLChildWindow* child, GLWindow* window);

// Drawing helpers over the core's renderer (each opens its own batch).
bool FillColorRect(const GLColor* color, double x1, double y1, double x2, double y2);
bool DrawColorLine(const GLColor* color, double x1, double y1, double x2, double y2, double width);
void DrawRectOutline(const GLColor* color, double x1, double y1, double x2, double y2, double width);
