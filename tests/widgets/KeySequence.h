// Key sequences for the text widgets' tests, written as space-separated
// tokens: a key name ("Left", "Home", "BS", "Del", "Ret", "Tab", "Esc", "Up",
// "Down", "PgUp", "PgDn", "F2") optionally prefixed by "S-" (Shift) and/or
// "C-" (Ctrl), "C-a" style Ctrl letters, and "'text'" for typed characters
// (one OnChar per byte; "_" stands for a space).
#pragma once

#include "widgets/GLChildWindow.h"
#include "widgets/ToolkitInput.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace ombrixtest {

inline int KeyCodeByName(const std::string& name)
{
    using namespace toolkitkeys;
    static const std::map<std::string, int> keys = {
        { "Left", kLeft }, { "Right", kRight }, { "Up", kUp }, { "Down", kDown }, { "Home", kHome },
        { "End", kEnd }, { "PgUp", kPageUp }, { "PgDn", kPageDown }, { "BS", kBackspace }, { "Del", kDelete },
        { "Ret", kReturn }, { "Enter", kKeypadEnter }, { "Tab", kTab }, { "Esc", kEscape }, { "F2", kF2 },
    };
    const auto it = keys.find(name);
    if (it != keys.end())
        return it->second;
    if (name.size() == 1)
        return static_cast<unsigned char>(name[0]);
    ADD_FAILURE() << "unknown key name " << name;
    return 0;
}

// Runs the sequence through the widget's key and character handlers.
inline void RunKeys(GLChildWindow& widget, const std::string& sequence)
{
    std::istringstream tokens(sequence);
    std::string token;
    while (tokens >> token) {
        if (token.size() >= 2 && token.front() == '\'' && token.back() == '\'') {
            for (char c : token.substr(1, token.size() - 2))
                widget.OnChar(c == '_' ? ' ' : c);
            continue;
        }
        bool shift = false;
        bool ctrl = false;
        while (token.size() > 2 && token[1] == '-' && (token[0] == 'S' || token[0] == 'C')) {
            (token[0] == 'S' ? shift : ctrl) = true;
            token.erase(0, 2);
        }
        widget.OnKey(KeyCodeByName(token), shift, ctrl, false);
    }
}

} // namespace ombrixtest
