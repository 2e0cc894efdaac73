// The Start menu's entry table.
#include "desktop/StartMenu.h"

#include <gtest/gtest.h>

// Feeds BuildStartMenuEntries windows in several states and compares the whole table it returns:
// nine fixed commands, a blank separator, then one "window:" command per window in the order
// given. Labels carry the id in brackets, fall back to "Window" plus the id when the title is
// empty, and end in a state suffix where one applies.
TEST(StartMenu, FixedEntriesThenSeparatorThenWindows)
{
    // The flags after the title read open, shown and iconified: window 8 lacks only the second,
    // and window 9 is hidden by its last flag alone.
    const std::vector<StartMenuWindow> windows {
        { 892, true, "Debug Console", true, true, false },
        { 5, true, "", true, true, false },
        { 7, true, "Chat", false, false, false }, // closed wins over hidden
        { 8, true, "Map", true, false, false },
        { 9, true, "Iconic", true, true, true },
        { 12, false, "", true, true, false },
    };
    const std::vector<StartMenuEntry> entries = BuildStartMenuEntries(false, windows);
    const std::vector<std::pair<std::string, std::string>> expected {
        { "help", "Help (F1)" },
        { "console", "Debug Console (F7)" },
        { "keybinds", "Keybinds (F8)" },
        { "save_state", "Save window state" },
        { "load_state", "Load window state" },
        { "toggle_transform", "Transform Mode: OFF" },
        { "reset_pan", "Reset Pan/Zoom" },
        { "panel_rows_down", "Panel Rows -" },
        { "panel_rows_up", "Panel Rows +" },
        { "", "" },
        { "window:892", "[892] Debug Console" },
        { "window:5", "[5] Window 5" },
        { "window:7", "[7] Chat [closed]" },
        { "window:8", "[8] Map [hidden]" },
        { "window:9", "[9] Iconic [hidden]" },
        { "window:12", "[12] Window 12" },
    };
    // Stops on a size mismatch, because the loop indexes entries by the expected length.
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].command, expected[i].first) << i;
        EXPECT_EQ(entries[i].label, expected[i].second) << i;
        EXPECT_EQ(entries[i].separator, i == 9) << i;
    }
    EXPECT_EQ(BuildStartMenuEntries(true, {})[5].label, "Transform Mode: ON");
    // Nine commands plus the separator, which stays even when no windows follow it.
    EXPECT_EQ(BuildStartMenuEntries(true, {}).size(), 10u);
}
