// Tavrin::ExecuteCommand: the named desktop commands behind the Start menu.
#include "desktop/Tavrin.h"

#include "core/Core.h"
#include "core/Paths.h"
#include "core/UiZoom.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cmath>

namespace {

// ExecuteCommand cuts seven characters, the length of this prefix, so the two must change
// together.
constexpr const char* kWindowPrefix = "window:";

// Leading blanks skipped, digits up to the first other character; 0 without digits.
int64_t ParseWindowId(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    uint64_t id = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // The test runs before the multiplication, so id cannot pass INT64_MAX. With id at
        // 922337203685477580 a next digit 7 still fits, while 8 lowers the limit to ...579 and
        // gives 0.
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // Too long a number names no window.
        if (id > (uint64_t(INT64_MAX) - digit) / 10)
            return 0;
        id = id * 10 + digit;
    }
    return static_cast<int64_t>(id);
}

} // namespace

// Commands match exactly and by case; an unknown one falls through every branch without effect or
// message.
void Tavrin::ExecuteCommand(const std::string& command)
{
    const auto stateToast = [this](bool ok, const char* done, const char* failed) {
        if (ok)
            AddNotification(kNotificationSuccess, "Window State", done, 1800);
        else
            AddNotification(kNotificationFailure, "Window State", failed, 3200);
    };
    // Compares with the stored topPanelRows, not the clamped rows. A stored 9 is clamped to 6, so
    // "up" yields 6, differs from 9 and is saved; a stored 6 yields 6 and ends without toast or
    // autosave.
    const auto changeRows = [this](uint32_t rows) {
        if (rows == topPanelRows)
            return;
        topPanelRows = rows;
        AddNotification(kNotificationInfo, "Top Panel", "Rows: " + std::to_string(rows), 1500);
        AutosaveTopPanel();
    };
    const uint32_t rows = std::clamp<uint32_t>(topPanelRows, 1, 6);

    if (command == "help") {
        ToggleHelpWindow();
    } else if (command == "console") {
        ToggleDebugConsole();
    } else if (command == "keybinds") {
        ToggleKeybindEditor();
    } else if (command == "save_state") {
        stateToast(SaveWindowState(Paths::WindowStateFile()), "Saved window state", "Failed to save window state");
    } else if (command == "load_state") {
        stateToast(LoadWindowState(Paths::WindowStateFile()), "Loaded window state", "Failed to load window state");
    } else if (command == "toggle_transform") {
        SetTransformMode(!transformEdit);
    } else if (command == "reset_pan") {
        // Windows are scaled by the inverse of the current zoom, 0.8 for a zoom of 1.25, so the
        // factor has to be taken before SetUiZoom. The first test keeps the division from meeting
        // zero.
        if (uiZoom > 0 && std::fabs(uiZoom - 1.0) > 1e-9) {
            ScaleWindows(1.0 / uiZoom);
            SetUiZoom(1.0);
        }
        // A running middle-button pan computes panX from its start values on each event and would
        // undo the reset, so the drag ends here too.
        dragMode = 0;
        dragStartPanX = dragStartPanY = 0.0;
        dragStartPixelX = dragStartPixelY = 0.0;
        panX = panY = 0.0;
        SetCursor(0, false);
        if (g_core) {
            Core::Printf("Tavrin global pan/zoom reset\n");
            AddNotification(kNotificationInfo, "Global Pan", "Reset to zero and zoom 100%", 1800);
        }
        SaveWindowState(Paths::WindowStateFile());
    } else if (command == "panel_rows_down") {
        changeRows(std::max<uint32_t>(rows - 1, 1));
    } else if (command == "panel_rows_up") {
        changeRows(std::min<uint32_t>(rows + 1, 6));
    } else if (command.rfind(kWindowPrefix, 0) == 0) {
        ActivateWindow(ParseWindowId(command.substr(7)), true, true, true);
    }
}
