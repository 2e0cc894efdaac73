// Key and text routing of the main loop: who is offered a key down or a text
// byte, in which order, and what is logged when nobody takes it. The desktop
// and the application are seen through KeyRouteTargets, which the program
// entry adapts to the real shell and tests replace with recording fakes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

struct KeyStroke {
    std::int32_t key { 0 };        // SDL key code of the event
    std::int32_t translated { 0 }; // after the media-key table
    bool shift { false };
    bool ctrl { false };
    bool alt { false };
    bool repeat { false };
};

class KeyRouteTargets {
public:
    virtual ~KeyRouteTargets() = default;
    virtual bool HasShell() const = 0;
    // The shell's focused window (shown, not iconified), if any.
    virtual std::optional<std::int64_t> FocusedWindow() = 0;
    // Every registered window, ascending id.
    virtual std::vector<std::int64_t> WindowIds() = 0;
    // The window's shown child widgets that capture the key, ascending id;
    // true when one of them handled it.
    virtual bool OfferToCapturingChildren(std::int64_t window, const KeyStroke& stroke) = 0;
    virtual bool DispatchKey(std::int64_t window, std::int32_t key, bool shift, bool ctrl, bool alt) = 0;
    virtual bool DispatchChar(std::int64_t window, char byte) = 0;
    virtual bool ApplicationKey(std::int32_t key, bool shift, bool ctrl, bool alt, bool repeat) = 0;
};

enum class KeyTaker { Dropped, CapturingChild, Window, Application, Nobody };

// A key down after the binding registry saw it: repeat filter, media-key
// translation, then capturing children of the focused window, the focused
// window, the other windows by ascending id and the application. Nobody:
// "Key Input: KeySym = '%d'" is logged.
KeyTaker RouteKeyDown(KeyRouteTargets& targets, std::int32_t key, int scancode, bool shift, bool ctrl, bool alt,
    bool repeat);
// Each byte of the text to the focused window, then the others by id; an
// untaken byte is logged. Returns how many bytes were taken.
int RouteText(KeyRouteTargets& targets, const char* text);

// Offers a key to a window's children (a map from id to owning pointer, so
// ascending id): each active and visible child that captures it gets EventKey.
template <class ChildMap>
bool OfferKeyToCapturingChildren(const ChildMap& children, const KeyStroke& stroke)
{
    for (const auto& entry : children) {
        const auto& child = entry.second;
        if (!child || !child->active || !child->visible)
            continue;
        if (child->CapturesKey(stroke.translated, stroke.shift, stroke.ctrl, stroke.alt)
            && child->EventKey(stroke.translated, stroke.shift, stroke.ctrl, stroke.alt))
            return true;
    }
    return false;
}
