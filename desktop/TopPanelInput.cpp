// The top panel's share of the desktop's mouse handling (Start button, Start
// menu, task buttons) and its autosave hook.
#include "desktop/TopPanel.h"

#include "core/AppBase.h"
#include "core/Core.h"
#include "desktop/Tavrin.h"

namespace {

// Searches the first row before the others and returns null on a miss. The pointer refers into the
// layout passed in, so it is good only while that layout lives.
const TaskButton* TaskButtonAt(const TopPanelLayout& layout, double x, double y)
{
    for (const auto* list : { &layout.firstRowButtons, &layout.otherRowButtons })
        for (const TaskButton& button : *list)
            if (PixelRectContains(button.rect, x, y))
                return &button;
    return nullptr;
}

} // namespace

bool Tavrin::TopPanelMouseEvent(double x, double y, bool leftPressed)
{
    // Built with the menu state as it is before this event, so a press is tested against the menu
    // as it stood when the press came.
    const TopPanelLayout layout = BuildTopPanel(startMenuOpen);
    const bool inPanel = PixelRectContains(layout.panel, x, y);
    if (startMenuOpen) {
        // While open the menu takes every event; a press anywhere but on an
        // empty part of the panel closes it.
        const bool inMenu = PixelRectContains(layout.startMenu, x, y);
        SetCursor(0, false);
        if (!leftPressed)
            return true;
        if (PixelRectContains(layout.startButton, x, y)) {
            startMenuOpen = false;
            return true;
        }
        for (const StartMenuItem& item : layout.startMenuItems) {
            // A press on a separator matches no item and, being inside the menu, leaves it open.
            if (!item.separator && PixelRectContains(item.rect, x, y)) {
                // Closed before the command runs, so a command that sets the menu state itself has
                // the last word. The item belongs to the local layout and outlives the change.
                startMenuOpen = false;
                ExecuteCommand(item.command);
                return true;
            }
        }
        if (const TaskButton* button = TaskButtonAt(layout, x, y)) {
            startMenuOpen = false;
            ToggleWindowFromTaskbar(button->windowId);
            return true;
        }
        if (!inPanel && !inMenu)
            startMenuOpen = false;
        return true;
    }
    // The one case that is left to the rest of the desktop: menu closed and the point off the
    // panel.
    if (!inPanel)
        return false;
    SetCursor(0, false);
    if (!leftPressed)
        return true;
    if (PixelRectContains(layout.startButton, x, y))
        startMenuOpen = true;
    else if (const TaskButton* button = TaskButtonAt(layout, x, y))
        ToggleWindowFromTaskbar(button->windowId);
    return true;
}

void Tavrin::AutosaveTopPanel()
{
    if (!g_core || !g_core->app)
        return;
    std::string error;
    if (!g_core->app->Autosave(&error) && !error.empty())
        Core::Printf("(WW) Top panel autosave failed: %s\n", error.c_str());
}
