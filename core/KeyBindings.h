// The input-binding registry: named actions with default bindings, the current
// binding profile, per-frame action state fed from key, mouse and gamepad
// events, and the bindings file. Relies on SDL for key names and modifier
// state, and on WriteFileAtomic for saving.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

union SDL_Event;

// One chord. The empty binding (device kNone) fills a free Primary slot: it
// has no text, conflicts with nothing and is never saved. A keyboard binding
// with code 0 (no key) counts as empty too. The left mouse button is the
// ordinary binding {kMouseButton, 0}.
struct ActionBinding {
    static constexpr std::int32_t kNone = -1;
    static constexpr std::int32_t kKeyboard = 0;
    static constexpr std::int32_t kMouseButton = 1;
    static constexpr std::int32_t kMouseWheel = 2;
    static constexpr std::int32_t kGamepadButton = 3;
    static constexpr std::int32_t kGamepadAxis = 4;

    std::int32_t device { kNone };
    // Keyboard: SDL key code; mouse button: SDL button - 1; wheel: +1 up,
    // -1 down; gamepad: button or axis index.
    std::int32_t code { 0 };
    bool ctrl { false };
    bool shift { false };
    bool alt { false };

    bool IsEmpty() const { return device == kNone || (device == kKeyboard && code == 0); }
    friend bool operator==(const ActionBinding&, const ActionBinding&) = default;

    static ActionBinding Key(std::int32_t keyCode, bool ctrl = false, bool shift = false, bool alt = false)
    {
        return { kKeyboard, keyCode, ctrl, shift, alt };
    }
    // button is the SDL button number minus one (0 left).
    static ActionBinding Mouse(std::int32_t button, bool ctrl = false, bool shift = false, bool alt = false)
    {
        return { kMouseButton, button, ctrl, shift, alt };
    }
    static ActionBinding Wheel(std::int32_t direction, bool ctrl = false, bool shift = false, bool alt = false)
    {
        return { kMouseWheel, direction, ctrl, shift, alt };
    }
};

struct InputAction {
    std::string id;
    std::string displayName;
    std::string category;
    std::vector<ActionBinding> defaultBindings;
};

// Position 0 of an action's vector is its Primary binding, 1 its Secondary;
// further positions fire like the others.
struct KeyProfile {
    std::int32_t schema { 1 };
    std::string name { "Default" };
    std::map<std::string, std::vector<ActionBinding>> bindings;
};

// Why a bindings file did not load.
enum class KeyBindingsLoadResult { Loaded, Missing, Unreadable, Malformed };

// One process-wide registry; main thread only, no locks.
class KeyBindings {
public:
    // Core start-up: sets the file path, registers the default actions, starts
    // a fresh "Default" profile with the default bindings and loads the file.
    // A file that cannot be loaded is replaced by the defaults; one that does
    // not parse is first moved aside to "<file>.bad".
    static void StartUp(const std::string& filePath);

    static void SetFilePath(const std::string& path);
    static const std::string& FilePath();

    static void RegisterAction(const std::string& id, const std::string& displayName, const std::string& category,
        const std::vector<ActionBinding>& defaultBindings);
    // Empties the catalogue and registers the default actions.
    static void RegisterDefaultActions();
    static const std::vector<InputAction>& Actions();
    static const InputAction* FindAction(const std::string& id);

    // The current profile; the keybind editor edits its vectors directly.
    static KeyProfile& Profile();
    // Replaces the profile with {1, "Default", no entries}.
    static void ResetProfile();
    static std::vector<ActionBinding>* FindProfileBindings(const std::string& id);
    // Actions without a profile entry get a copy of their defaults.
    static void AddMissingDefaults();
    static void RemoveBinding(const std::string& id, std::size_t index);
    // Other catalogue actions whose profile holds an equal binding.
    static std::vector<std::string> FindConflicts(const std::string& id, const ActionBinding& binding);
    static std::string BindingText(const ActionBinding& binding);

    // Input. Every key down/up (repeats included) goes to DispatchBinding, or
    // to OnKeyEvent with the event's SDL modifier state.
    static void DispatchBinding(const ActionBinding& binding, bool pressed);
    static void OnKeyEvent(std::int32_t keyCode, std::uint16_t modifierState, bool pressed);
    // Mouse button (1..5) and wheel events, with SDL's current modifier state.
    static void OnMouseEvent(const SDL_Event& event);
    static void OnGamepadButton(std::int32_t button, bool pressed);
    // Start of a frame: previous held = held; pressed and released emptied.
    static void BeginFrame();
    // Empties the four state sets.
    static void ClearStates();

    static const std::set<std::string>& Held();
    static const std::set<std::string>& PreviousHeld();
    static const std::set<std::string>& Pressed();
    static const std::set<std::string>& Released();
    static bool IsHeld(const std::string& id) { return Held().count(id) != 0; }
    static bool WasPressed(const std::string& id) { return Pressed().count(id) != 0; }
    static bool WasReleased(const std::string& id) { return Released().count(id) != 0; }

    // The bindings file. Load reads FilePath() into a new profile (defaults
    // added for unlisted actions); on failure the profile is untouched.
    static bool Load();
    static KeyBindingsLoadResult LoadDetailed();
    static bool Save(const std::string& path);

    // File forms of one binding; nullopt when the form is not a usable binding.
    static std::optional<ActionBinding> ParseBindingString(const std::string& text);
    static std::optional<ActionBinding> ParseBindingObject(const nlohmann::json& object);
    static nlohmann::json BindingToJson(const ActionBinding& binding);
    // "keyboard", "mouse_button", ... ; "keyboard" for values outside 0..4.
    static const char* DeviceName(std::int32_t device);
};
