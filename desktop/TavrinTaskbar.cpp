// Tavrin::ToggleWindowFromTaskbar: what a task button does to its window. The
// debug console and the keybind editor are toggled by their own operations,
// which come with the tool windows.
#include "desktop/Tavrin.h"

void Tavrin::ToggleWindowFromTaskbar(int64_t windowId)
{
    if (windowId == kDebugConsoleWindowId) {
        ToggleDebugConsole();
        return;
    }
    if (windowId == kKeybindEditorWindowId) {
        ToggleKeybindEditor();
        return;
    }
    GLWindow* w = FindWindow(windowId);
    if (!w)
        return;
    // A window already in front with the focus is put away; any other comes forward.
    if (w->visible && w->active && !w->iconified && w->focused) {
        w->visible = false;
        ClearFocus();
        return;
    }
    ActivateWindow(windowId, true, true, false);
}
