// What the default console commands need from layers above the core: a view
// of the desktop shell's windows, filled in by the application at start-up,
// and the on/off argument rule shared by the toggling commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class Tavrin;

struct ConsoleWindowInfo {
    std::int64_t id { 0 };
    // False for a map entry without a window object: printed as an empty
    // title and three zeros.
    bool exists { true };
    std::string title;
    bool visible { false };
    bool active { false };
    bool iconified { false };
};

// A snapshot of the shell for the "camera" and "scene" commands.
struct ConsoleShellView {
    std::optional<std::int64_t> focusedWindowId;
    std::string focusedWindowTitle;
    std::size_t drawOrderLength { 0 };
    std::vector<ConsoleWindowInfo> windows; // ascending id
};

using ConsoleShellProvider = std::function<ConsoleShellView(const Tavrin* shell)>;

// Set once by the application (the desktop layer knows the shell); without a
// provider the shell commands report that no shell is available.
void SetConsoleShellProvider(ConsoleShellProvider provider);

// No argument toggles; "on", "1", "true" switch on; "off", "0", "false"
// switch off (whole word, any case); any other word toggles.
bool ParseToggleArgument(const std::vector<std::string>& arguments, bool current);
