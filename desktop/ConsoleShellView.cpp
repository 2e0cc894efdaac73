// Builds the console's view of the shell from its window map and draw order.
#include "desktop/ConsoleShellView.h"

#include "desktop/Tavrin.h"
#include "widgets/GLWindow.h"

// Copies the shell's window ids, titles and flags into a snapshot; a null shell yields the default
// view, and no focused window leaves the focus fields at their defaults.
ConsoleShellView BuildConsoleShellView(const Tavrin* shell)
{
    ConsoleShellView view;
    if (!shell)
        return view;
    view.drawOrderLength = shell->drawOrder.size();
    if (const GLWindow* focused = shell->GetFocusedWindow()) {
        view.focusedWindowId = focused->id;
        view.focusedWindowTitle = focused->title;
    }
    for (const auto& [id, window] : shell->windows) {
        ConsoleWindowInfo info;
        info.id = id;
        // A null map entry is still listed by id, with exists false and the other fields at their
        // defaults.
        info.exists = window != nullptr;
        if (window) {
            info.title = window->title;
            info.visible = window->visible;
            info.active = window->active;
            info.iconified = window->iconified;
        }
        view.windows.push_back(std::move(info));
    }
    return view;
}
