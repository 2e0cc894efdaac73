// Start menu entry table.
#include "desktop/StartMenu.h"

// Builds the menu as plain data: nine fixed commands and a separator, then one row per window in
// the order given. Window rows carry "window:" and the id as their command, so windows sharing a
// title stay distinct.
std::vector<StartMenuEntry> BuildStartMenuEntries(bool transformEditOn, const std::vector<StartMenuWindow>& windows)
{
    std::vector<StartMenuEntry> entries {
        { "help", "Help (F1)", false },
        { "console", "Debug Console (F7)", false },
        { "keybinds", "Keybinds (F8)", false },
        { "save_state", "Save window state", false },
        { "load_state", "Load window state", false },
        { "toggle_transform", std::string("Transform Mode: ") + (transformEditOn ? "ON" : "OFF"), false },
        { "reset_pan", "Reset Pan/Zoom", false },
        { "panel_rows_down", "Panel Rows -", false },
        { "panel_rows_up", "Panel Rows +", false },
        { "", "", true },
    };
    for (const StartMenuWindow& w : windows) {
        const std::string idText = std::to_string(w.id);
        // The window's label with its id in front, as the task list shows it.
        std::string label = "[" + idText + "] ";
        if (w.exists)
            label += w.title.empty() ? "Window " + idText : w.title;
        else
            label += "Window " + idText;
        // Closed wins over hidden, so an inactive, iconified window 7 titled "Chat" reads "[7]
        // Chat [closed]". A window that does not exist gets no state mark, whatever its other
        // flags say.
        if (w.exists && !w.active)
            label += " [closed]";
        else if (w.exists && (!w.visible || w.iconified))
            label += " [hidden]";
        entries.push_back({ "window:" + idText, label, false });
    }
    return entries;
}
