// GLDesktop: what the widgets and windows need of the desktop shell that owns
// them, so the widget layer never depends on the shell itself. The shell
// derives from it and registers itself; widgets reach it through CurrentDesktop().
#pragma once

#include <cstdint>
#include <list>

class GLDesktop {
public:
    GLDesktop() = default;
    GLDesktop(const GLDesktop&) = delete;
    GLDesktop& operator=(const GLDesktop&) = delete;
    virtual ~GLDesktop() = default;

    // Every window and widget loses its focus flag.
    virtual void ClearFocus() = 0;
    // Moves the id to the front of the draw order; nothing when it is not listed.
    virtual bool RaiseWindow(int64_t id) = 0;
    // Shows the cursor kind (0 arrow, 1..8 resize shapes, 9 move, 10 hand);
    // with claim the kind survives the end of the current mouse event.
    virtual void SetCursor(int kind, bool claim) = 0;
    virtual void RequestCursor(int kind) = 0;
    // True when a window nearer the front than this one contains the mouse.
    virtual bool IsWindowOccludedAtMouse(int64_t id) const = 0;
    // The work area that maximizing and snapping fill, in NDC (top above bottom).
    virtual void WorkArea(double& left, double& top, double& right, double& bottom) const = 0;

    // Front = topmost: drawn last, hit first. A window id stands here at most once.
    std::list<int64_t> drawOrder;
    // Id of the window last activated or last entered by the mouse.
    int64_t activeWindowId { 0 };
    // Hover flags of the active window's close, iconify, windowed and maximize buttons.
    bool titleButtonHover[4] { false, false, false, false };
    // 0 none, 1 move window, 2 resize window, 3 resize status bar, 4 pan.
    int dragMode { 0 };
    int64_t draggedWindowId { 0 };
    // Resized edges: 1 left, 2 right, 4 top, 8 bottom.
    int edgeFlags { 0 };
    // Offset of the window being moved from its stored rectangle.
    double dragOffsetX { 0.0 };
    double dragOffsetY { 0.0 };
    double panX { 0.0 };
    double panY { 0.0 };
    bool transformEdit { false };
    // A left press on the desktop is in progress.
    bool leftButtonHeld { false };
    // A window or widget took the current mouse event.
    bool mouseConsumed { false };
    // A widget asked for a non-arrow cursor during the current mouse event.
    bool cursorClaimed { false };
    // A window resize runs or the mouse rests on a resize edge: widgets take no
    // focus from clicks meanwhile.
    bool windowInputSuppressed { false };
};

// The registered desktop, or null when none exists.
GLDesktop* CurrentDesktop();
// The shell registers itself on construction and clears the registration on
// destruction (only when it is still the registered one).
void SetCurrentDesktop(GLDesktop* desktop);
