// The desktop's two developer tool windows: lookups and show/hide toggles.
// Each window is made on first use and afterwards only shown or hidden.
#include "desktop/DebugConsoleWindow.h"
#include "desktop/KeybindEditorWindow.h"
#include "desktop/Tavrin.h"

#include <memory>

namespace {

// Shows or hides the tool window under its fixed id; `make` builds it the
// first time (or in place of a window of another class under that id).
template <typename Tool>
void ToggleToolWindow(Tavrin& shell, Tool* existing, int64_t windowId, double x1, double y1, double x2, double y2)
{
    GLWindow* window = existing;
    bool show = true;
    if (existing) {
        show = !existing->visible;
    } else {
        auto owned = std::make_unique<Tool>();
        window = owned.get();
        auto it = shell.windows.find(windowId);
        if (it != shell.windows.end() && it->second)
            it->second->Deinit();
        shell.windows[windowId] = std::move(owned);
        window->Init();
        window->x1 = x1;
        window->y1 = y1;
        window->x2 = x2;
        window->y2 = y2;
        window->borderPx = 8.0;
        window->titleHeight = 0.075;
        PutWindowInFront(shell, windowId);
    }
    window->visible = show;
    window->active = show;
    if (show) {
        shell.ClearFocus();
        window->focused = true;
        PutWindowInFront(shell, windowId);
    }
}

} // namespace

DebugConsoleWindow* Tavrin::FindDebugConsole() const
{
    return dynamic_cast<DebugConsoleWindow*>(FindWindow(kDebugConsoleWindowId));
}

KeybindEditorWindow* Tavrin::FindKeybindEditor() const
{
    return dynamic_cast<KeybindEditorWindow*>(FindWindow(kKeybindEditorWindowId));
}

void Tavrin::ToggleDebugConsole()
{
    ToggleToolWindow(*this, FindDebugConsole(), kDebugConsoleWindowId, -0.88, 0.88, 0.88, -0.78);
}

void Tavrin::ToggleKeybindEditor()
{
    ToggleToolWindow(*this, FindKeybindEditor(), kKeybindEditorWindowId, -0.86, 0.82, 0.86, -0.74);
}
