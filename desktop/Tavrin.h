// Tavrin: the desktop shell. Owns every top-level window and keeps their draw
// order, focus and activation, the cursor the desktop shows, the UI zoom and
// pan, the transform-edit switch, the mouse-input bookkeeping and the
// notifications. Drawing, mouse handling, the top panel, the desktop commands
// and the window-state file live in their own source files. Relies on the core
// (platform layer, mouse state, renderer, log) and on the widget layer.
#pragma once

#include "desktop/Notifications.h"
#include "widgets/GLDesktop.h"
#include "widgets/GLWindow.h"
#include "widgets/ResizeCursor.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class Stopwatch;
class DebugConsoleWindow;
class KeybindEditorWindow;
struct TopPanelLayout;

// Smoothed load of one CPU core for the top panel.
struct CpuCoreSample {
    uint64_t totalTime { 0 };
    uint64_t idleTime { 0 };
    float usage { 0.0f };
};

// Result of the desktop's resize-edge hit test.
struct ResizeEdgeHit {
    bool found { false };
    int64_t windowId { 0 };
    // 1 left, 2 right, 4 top, 8 bottom, 5 top-left, 6 top-right, 9 bottom-left, 10 bottom-right.
    int edges { 0 };
};

// Window ids the system gives meaning to.
constexpr int64_t kLobbyWindowId = 1;
constexpr int64_t kKeybindEditorWindowId = 891;
constexpr int64_t kDebugConsoleWindowId = 892;
constexpr int64_t kHelpWindowId = 9001;
// Tool windows from this id up get no task button.
constexpr int64_t kFirstToolWindowId = 9000;

class Tavrin : public GLDesktop {
public:
    using json = nlohmann::json;

    // Registers itself as the widgets' desktop.
    Tavrin();
    Tavrin(const Tavrin&) = delete;
    Tavrin& operator=(const Tavrin&) = delete;
    // Frees the CPU samples, the toasts, the double-click timer, the culled ids,
    // the draw order and last the windows.
    ~Tavrin() override;

    // Window registry. Null for an absent id.
    GLWindow* FindWindow(int64_t windowId) const;
    GLWindow* GetWindow(int64_t windowId) const;
    // Takes ownership (replacing a window with the same id) and puts the id at
    // the front of the draw order. Returns the window.
    GLWindow* InsertWindow(std::unique_ptr<GLWindow> window);

    // Focus and activation.
    // The front-most shown window that has the focus itself or in a direct child.
    GLWindow* GetFocusedWindow() const;
    void ClearFocus() override;
    bool RaiseWindow(int64_t windowId) override;
    // Focus, front of the draw order, active window id; restore clears the
    // iconified flag, force shows a closed window; notify shows a toast.
    void ActivateWindow(int64_t windowId, bool restore, bool force, bool notify);

    // Cursor. SetCursor only calls the platform on a change of kind.
    void SetCursor(int kind, bool claim) override;
    void RequestCursor(int kind) override;

    // Zoom and pan. Direction 3 zooms in by 0.1, anything else out; 0.2..3.0.
    void StepZoom(int direction);
    // Scales every window's geometry about the screen centre, and the pan.
    void ScaleWindows(double factor);
    // Back to zoom 1 (the windows scaled back with it) and no pan.
    void ResetPanAndZoom();

    // Transform edit: toast and window-state save on every change.
    void SetTransformMode(bool on);

    // Ends one desktop mouse pass: clears the consumed and claimed flags and
    // makes the current mouse state the previous one.
    void BeginInputFrame();

    // Work area for maximize and snap, in NDC.
    void WorkArea(double& left, double& top, double& right, double& bottom) const override;

    // Notifications. Keeps the newest four.
    void AddNotification(int32_t kind, const std::string& title, const std::string& text, uint64_t durationMs);
    // Removes the toasts whose time has passed.
    void ExpireNotifications();
    // Draws the toasts over everything, newest at the top right.
    void DrawNotifications();

    // Drawing with occlusion culling (own source file).
    void CullAndDrawWindows();

    // Mouse handling (own source files).
    void EventMouseClick();
    void MouseProcessing();
    ResizeEdgeHit HitTestResizeEdge() const;
    bool WindowContainsPoint(const GLWindow* window, double x, double y) const;
    bool IsWindowOccludedAtMouse(int64_t windowId) const override;
    void ToggleWindowFromTaskbar(int64_t windowId);
    void SendMouseOut(int64_t windowId);
    void ResetDrag();
    // The top panel's and Start menu's share of one mouse event (pixels from
    // the bottom-left corner): true when the panel or the open menu took it.
    bool TopPanelMouseEvent(double x, double y, bool leftPressed);
    DebugConsoleWindow* FindDebugConsole() const;
    KeybindEditorWindow* FindKeybindEditor() const;

    // Top panel and status bar (own source files).
    TopPanelLayout BuildTopPanel(bool menuOpen) const;
    void DrawStatusBar();
    std::vector<int64_t> TaskButtonWindowIds() const;
    // Saves the panel's settings through the application's autosave.
    void AutosaveTopPanel();
    // The panel's meters, each reading its status file only when its interval
    // has passed; true when a reading was taken.
    bool SampleCpu();
    bool SampleMemory();
    bool RefreshFrameRate();
    // Milliseconds of the steady clock the sampling runs on.
    uint64_t StatusClockMs() const;

    // Desktop commands and the tool windows (own source files).
    void ExecuteCommand(const std::string& command);
    void ToggleDebugConsole();
    void ToggleKeybindEditor();
    void ToggleHelpWindow();

    // Window-state file (own source file).
    json BuildWindowStateJson() const;
    bool SaveWindowState(const std::string& path);
    bool LoadWindowState(const std::string& path);
    bool ApplyWindowStateJson(const json& doc);

    // Every top-level window; ascending id is the visiting order.
    std::map<int64_t, std::unique_ptr<GLWindow>> windows;
    // Ids culled in the current frame.
    std::vector<int64_t> culledIds;
    bool mouseInActiveWindow { false };
    bool titleButtonPressed[4] { false, false, false, false };
    // Time between two presses in a window; given by the core during start-up.
    std::unique_ptr<Stopwatch> doubleClickTimer;
    bool cursorSetThisCall { false };
    bool cursorSetLastCall { false };
    double dragStartMouseX { 0.0 };
    double dragStartMouseY { 0.0 };
    // Window pixels, y counted from the bottom.
    double dragStartPixelX { 0.0 };
    double dragStartPixelY { 0.0 };
    double dragStartStatusBarHeight { 0.0 };
    double dragStartPanX { 0.0 };
    double dragStartPanY { 0.0 };
    bool topPanelShown { true };
    bool statusBarShown { true };
    bool panelInput { true };
    bool statusBarResize { true };
    // Pixels of the global status bar band at the bottom of the screen.
    double statusBarHeight { 69.0 };
    bool snapPreviewShown { false };
    double snapPreviewX1 { 0.0 };
    double snapPreviewY1 { 0.0 };
    double snapPreviewX2 { 0.0 };
    double snapPreviewY2 { 0.0 };
    uint64_t frameRateTick { 0 };
    bool frameRateValid { false };
    double frameRateValue { 0.0 };
    int activeSpinner { 0 };
    bool spinnerDirection { false };
    uint64_t nextRepeatTick { 0 };
    // Rows of task buttons, used as 1..6.
    uint32_t topPanelRows { 3 };
    // The system cursor kind the desktop set last; 0 is the arrow.
    int cursorKind { 0 };
    // Oldest first, never more than four.
    std::vector<Notification> toasts;
    std::vector<CpuCoreSample> cpuSamples;
    uint64_t lastCpuSampleTime { 0 };
    float memoryUsage { 0.0f };
    uint64_t lastMemorySampleTime { 0 };
    bool memorySampleValid { false };
    // Folder holding the kernel's "stat" and "meminfo" files.
    std::string statusFilesRoot { "/proc" };
    // Replaces the steady clock of the sampling when set.
    std::function<uint64_t()> statusClock;
    // A press was armed; the next pass that sees the button up handles the release.
    bool releasePending { false };
    bool startMenuOpen { false };
    // Window whose title-bar button the current left press began on.
    int64_t titleButtonPressWindowId { 0 };
    uint64_t nextNotificationId { 1 };
    // Windows hidden behind opaque ones are left out of the frame; always on.
    bool occlusionCulling { true };
};

// Counts as opaque for culling and for the lobby's cover test: visible, not
// iconified, and either flagged opaque or with a background alpha of at least 0.95.
bool IsWindowOpaqueForCulling(const GLWindow* window);
// Moves the id to the front of the draw order, adding it when absent.
void PutWindowInFront(Tavrin& shell, int64_t windowId);
// Clears the focused flag of the widget and its whole subtree.
void ClearWindowFocusRecursive(GLChildWindow* child);
// Scales one window's rectangle about the screen centre, keeping its minimum
// size; the rectangle comes out normalised (x1 <= x2, y1 >= y2).
void ScaleWindowGeometry(GLWindow& window, double factor);
// Height of the top panel in pixels for a row count (0 counts as 1, above 6 as 6).
double TopPanelHeight(uint32_t rows);

// The hook the main loop runs after every mouse event: the mouse state's NDC
// update, then the desktop's click handling and mouse processing.
void OnShellMouseEvent();
// Snaps a candidate rectangle to the work area; true when a zone matched.
bool SnapZoneAt(double& x1, double& y1, double& x2, double& y2, int& code);
void DrawDashedHLine(double xFrom, double xTo, double y, double phase);
void DrawDashedVLine(double x, double yFrom, double yTo, double phase);

// Window-state file readers: the default for a missing key, a null or a value
// of the wrong type; they never throw.
int JsonIntOr(const nlohmann::json& object, const char* key, int fallback);
double JsonDoubleOr(const nlohmann::json& object, const char* key, double fallback);
bool JsonBoolOr(const nlohmann::json& object, const char* key, bool fallback);
std::string GfxPresetOr(const nlohmann::json& object, const std::string& fallback);
// A --windows text or a --window-session list other than "all" is active.
bool IsFilteredWindowSession();
// Gives the panel with id 18002 its current auto-layout weights, in place at any depth.
void MigrateWidgetLayoutState(nlohmann::json& value);
