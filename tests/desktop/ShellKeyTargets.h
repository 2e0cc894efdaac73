// The desktop and no application, as the main loop's key routing sees them,
// for suites that drive windows by keys through the real routing.
#pragma once

#include "core/KeyRouting.h"
#include "desktop/Tavrin.h"

#include <optional>
#include <vector>

namespace ombrixtest {

class ShellKeyTargets : public KeyRouteTargets {
public:
    explicit ShellKeyTargets(Tavrin& shell)
        : m_shell(shell)
    {
    }
    bool HasShell() const override { return true; }
    std::optional<int64_t> FocusedWindow() override
    {
        GLWindow* window = m_shell.GetFocusedWindow();
        return window ? std::optional<int64_t>(window->id) : std::nullopt;
    }
    std::vector<int64_t> WindowIds() override
    {
        std::vector<int64_t> ids;
        for (const auto& [id, window] : m_shell.windows)
            ids.push_back(id);
        return ids;
    }
    bool OfferToCapturingChildren(int64_t id, const KeyStroke& stroke) override
    {
        GLWindow* window = m_shell.FindWindow(id);
        return window && OfferKeyToCapturingChildren(window->children, stroke);
    }
    bool DispatchKey(int64_t id, int32_t key, bool shift, bool ctrl, bool alt) override
    {
        return DispatchKeyToWindow(m_shell.FindWindow(id), key, shift, ctrl, alt);
    }
    bool DispatchChar(int64_t id, char byte) override { return DispatchCharToWindow(m_shell.FindWindow(id), byte); }
    bool ApplicationKey(int32_t, bool, bool, bool, bool) override { return false; }

private:
    Tavrin& m_shell;
};


// A key press and, for a printable key, its text, as the main loop sees typing.
inline KeyTaker PressKey(Tavrin& shell, int key, bool shift = false, bool ctrl = false, bool alt = false)
{
    ShellKeyTargets targets(shell);
    return RouteKeyDown(targets, key, 0, shift, ctrl, alt, false);
}
inline void TypeText(Tavrin& shell, const char* text)
{
    ShellKeyTargets targets(shell);
    for (const char* c = text; *c; ++c) {
        RouteKeyDown(targets, *c, 0, false, false, false, false);
        const char one[2] = { *c, 0 };
        RouteText(targets, one);
    }
}

} // namespace ombrixtest
