// The Start menu's entries: the fixed desktop commands, a separator, then one
// entry per window that has a task button. Pure; the top panel lays them out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct StartMenuEntry {
    std::string command;
    std::string label;
    bool separator { false };
};

// What the menu needs to know about one task-button window.
struct StartMenuWindow {
    int64_t id { 0 };
    bool exists { false };
    std::string title;
    bool active { true };
    bool visible { true };
    bool iconified { false };
};

// Entries in menu order. windows come in task-button order.
std::vector<StartMenuEntry> BuildStartMenuEntries(bool transformEditOn, const std::vector<StartMenuWindow>& windows);
