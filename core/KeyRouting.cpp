// Key and text routing of the main loop; see KeyRouting.h.
#include "core/KeyRouting.h"

#include "core/Core.h"
#include "core/FrameLoop.h"

// Offers the key to one receiver after another and stops at the first that takes it: capturing
// children of the focused window, the focused window, the other windows, then the application. The
// return value names the taker.
KeyTaker RouteKeyDown(KeyRouteTargets& targets, std::int32_t key, int scancode, bool shift, bool ctrl, bool alt,
    bool repeat)
{
    // Dropped repeats end here, before any receiver or the log sees them.
    if (IsDroppedKeyRepeat(key, ctrl, repeat))
        return KeyTaker::Dropped;

    KeyStroke stroke;
    stroke.key = key;
    stroke.translated = TranslateMediaKey(scancode, key);
    stroke.shift = shift;
    stroke.ctrl = ctrl;
    stroke.alt = alt;
    stroke.repeat = repeat;

    if (targets.HasShell()) {
        const std::optional<std::int64_t> focused = targets.FocusedWindow();
        if (focused && targets.OfferToCapturingChildren(*focused, stroke))
            return KeyTaker::CapturingChild;
        // Windows get the event's own key code; only the capturing children
        // and the application see the translated one.
        if (focused && targets.DispatchKey(*focused, key, shift, ctrl, alt))
            return KeyTaker::Window;
        for (std::int64_t id : targets.WindowIds()) {
            // The focused window has already declined this key, so it is not asked twice. Without
            // a focused window every listed window is asked.
            if (focused && id == *focused)
                continue;
            if (targets.DispatchKey(id, key, shift, ctrl, alt))
                return KeyTaker::Window;
        }
    }
    if (targets.ApplicationKey(stroke.translated, shift, ctrl, alt, repeat))
        return KeyTaker::Application;
    Core::Printf("Key Input: KeySym = '%d'\n", key);
    return KeyTaker::Nobody;
}

// Works byte by byte, so the result counts bytes taken: a two-byte UTF-8 character is offered in
// two calls and can add 2.
int RouteText(KeyRouteTargets& targets, const char* text)
{
    if (!text)
        return 0;
    int taken = 0;
    for (const char* cursor = text; *cursor; ++cursor) {
        const char byte = *cursor;
        bool took = false;
        if (targets.HasShell()) {
            // Focus is looked up again for each byte, so a change of focus caused by one byte
            // applies to the next.
            const std::optional<std::int64_t> focused = targets.FocusedWindow();
            if (focused)
                took = targets.DispatchChar(*focused, byte);
            if (!took) {
                for (std::int64_t id : targets.WindowIds()) {
                    if (focused && id == *focused)
                        continue;
                    if (targets.DispatchChar(id, byte)) {
                        took = true;
                        break;
                    }
                }
            }
        }
        if (took)
            ++taken;
        else
            Core::Printf("Key Input: '%c'\n", byte);
    }
    return taken;
}
