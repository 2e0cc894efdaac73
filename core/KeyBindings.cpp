// The binding registry: default action catalogue, profile edits, conflicts,
// display texts and the per-frame action state. Relies on SDL for key names
// and the current modifier state.
#include "core/KeyBindings.h"

#include <SDL.h>

#include <algorithm>

namespace {

// Maps input to named actions and tracks which of them are held, pressed or released. One shared
// registry holds the action catalogue, the user's profile and the state sets, and the static
// methods all work on it without locking, so calls must not overlap between threads. Input
// handlers build a binding from device, code and modifiers, and DispatchBinding looks it up in the
// profile, not in the catalogue's defaults; the profile must therefore be filled, for instance by
// AddMissingDefaults, before input has an effect. BeginFrame belongs before a frame's events,
// because it clears the pressed and released sets they fill.
struct Registry {
    std::string filePath;
    std::vector<InputAction> actions;
    KeyProfile profile;
    std::set<std::string> held;
    std::set<std::string> previousHeld;
    std::set<std::string> pressed;
    std::set<std::string> released;
};

// Built on first use, so it exists whenever a method is called. References handed out by the
// accessors point into this object.
Registry& State()
{
    static Registry registry;
    return registry;
}

// Each mask joins SDL's left and right bits of one modifier, so either key counts. Lock keys lie
// outside: Num Lock with left Ctrl is 0x1040, and masking with 0x00C0 leaves 0x0040, which means
// Ctrl alone.
constexpr std::uint16_t kCtrlMask = 0x00C0;
constexpr std::uint16_t kShiftMask = 0x0003;
constexpr std::uint16_t kAltMask = 0x0300;

// The three flags after the key are Ctrl, Shift and Alt, in that order.
ActionBinding K(std::int32_t key) { return ActionBinding::Key(key); }
ActionBinding Ctrl(std::int32_t key) { return ActionBinding::Key(key, true, false, false); }
ActionBinding Alt(std::int32_t key) { return ActionBinding::Key(key, false, false, true); }

} // namespace

void KeyBindings::SetFilePath(const std::string& path) { State().filePath = path; }
const std::string& KeyBindings::FilePath() { return State().filePath; }

// Appends without looking for an equal id; with duplicates, FindAction returns the first. Growing
// the list may move its elements, so pointers from FindAction must not be kept across this call.
// The profile is not touched: a new action has no active binding until one is put there.
void KeyBindings::RegisterAction(const std::string& id, const std::string& displayName, const std::string& category,
    const std::vector<ActionBinding>& defaultBindings)
{
    State().actions.push_back(InputAction { id, displayName, category, defaultBindings });
}

void KeyBindings::RegisterDefaultActions()
{
    // Clearing first keeps a second call from doubling the catalogue. It also drops actions
    // registered by other callers, so those must be added after this call.
    State().actions.clear();
    // Mouse codes count from 0 while SDL counts buttons from 1, so 0 is the left button, 1 the
    // middle and 2 the right.
    const ActionBinding mouse1 = ActionBinding::Mouse(0);
    const ActionBinding shiftMouse1 = ActionBinding::Mouse(0, false, true, false);
    struct Entry {
        const char* id;
        const char* name;
        const char* category;
        std::vector<ActionBinding> bindings;
    };
    // Several actions may share a binding, and one input then triggers all of them: A is both
    // CameraLeft and Attack, S both CameraBackward and Stop, and Shift with the left button serves
    // PanCamera, AddSelection and BoxSelect. An empty list registers an action that starts without
    // a binding. The ids are the keys under which the profile stores bindings, so renaming one
    // detaches existing entries from its action.
    const Entry entries[] = {
        { "CameraForward", "Camera Forward", "Camera", { K(SDLK_w), K(SDLK_UP) } },
        { "CameraBackward", "Camera Backward", "Camera", { K(SDLK_s), K(SDLK_DOWN) } },
        { "CameraLeft", "Camera Left", "Camera", { K(SDLK_a), K(SDLK_LEFT) } },
        { "CameraRight", "Camera Right", "Camera", { K(SDLK_d), K(SDLK_RIGHT) } },
        { "CameraUp", "Camera Up", "Camera", { K(SDLK_PAGEUP) } },
        { "CameraDown", "Camera Down", "Camera", { K(SDLK_PAGEDOWN) } },
        { "RotateCamera", "Rotate Camera", "Camera", { ActionBinding::Mouse(2) } },
        { "OrbitCamera", "Orbit Camera", "Camera", { ActionBinding::Mouse(1) } },
        { "PanCamera", "Pan Camera", "Camera", { shiftMouse1 } },
        { "ZoomCameraIn", "Zoom Camera In", "Camera", { ActionBinding::Wheel(1) } },
        { "ZoomCameraOut", "Zoom Camera Out", "Camera", { ActionBinding::Wheel(-1) } },
        { "Select", "Select", "Selection", { mouse1 } },
        { "AddSelection", "Add Selection", "Selection", { shiftMouse1 } },
        { "RemoveSelection", "Remove Selection", "Selection", { ActionBinding::Mouse(0, true, false, false) } },
        { "BoxSelect", "Box Select", "Selection", { shiftMouse1 } },
        { "Attack", "Attack", "Orders", { K(SDLK_a) } },
        { "Move", "Move", "Orders", { K(SDLK_m) } },
        { "Patrol", "Patrol", "Orders", { K(SDLK_p) } },
        { "Guard", "Guard", "Orders", { K(SDLK_g) } },
        { "Stop", "Stop", "Orders", { K(SDLK_s) } },
        { "HoldPosition", "Hold Position", "Orders", { K(SDLK_h) } },
        { "TakeScreenshot", "Take Screenshot", "Interface", { K(SDLK_F12) } },
        { "QuitApplication", "Quit Application", "Interface", { K(SDLK_F10) } },
        { "ToggleHelp", "Toggle Help", "Interface", { K(SDLK_F1) } },
        { "SaveWindowState", "Save Window State", "Interface", { Alt(SDLK_F2) } },
        { "LoadWindowState", "Load Window State", "Interface", { Alt(SDLK_F3) } },
        { "ToggleFullscreen", "Toggle Fullscreen", "Interface", { K(SDLK_F11) } },
        { "ResetGlobalPan", "Reset Global Pan", "Interface", { Ctrl(SDLK_0) } },
        { "CycleFocusForward", "Cycle Focus Forward", "Interface", { Ctrl(SDLK_TAB) } },
        { "CycleFocusReverse", "Cycle Focus Reverse", "Interface", { ActionBinding::Key(SDLK_TAB, true, true, false) } },
        { "ToggleKeybindEditor", "Toggle Keybind Editor", "Interface", {} },
        { "ToggleWireframe", "Toggle Wireframe", "Debug", {} },
        { "ToggleDebugDraw", "Toggle Debug Draw Overlay", "Debug", { K(SDLK_F4) } },
        { "ToggleProfiler", "Toggle Profiler", "Debug", {} },
        { "ToggleConsole", "Toggle Console", "Debug", {} },
        { "ToggleDebugDrawPanel", "Toggle DebugDraw Panel", "Debug", { Alt(SDLK_0) } },
        { "ToggleRendererActive", "Toggle Renderer Active", "Debug", { Alt(SDLK_r) } },
        { "ToggleKeyboardInfo", "Toggle Keyboard Info", "Debug", { Alt(SDLK_k) } },
        { "ToggleMouseInfo", "Toggle Mouse Info", "Debug", { Alt(SDLK_m) } },
        { "ToggleJoystickInfo", "Toggle Joystick Info", "Debug", { Alt(SDLK_j) } },
        { "ToggleBlend", "Toggle Blend", "Debug", { Alt(SDLK_b) } },
        { "ToggleDepthTest", "Toggle Depth Test", "Debug", { Alt(SDLK_d) } },
        { "ToggleDebugDrawGeneral", "DebugDraw General", "Debug", { Alt(SDLK_1) } },
        { "ToggleDebugDrawGameplay", "DebugDraw Gameplay", "Debug", { Alt(SDLK_2) } },
        { "ToggleDebugDrawRendering", "DebugDraw Rendering", "Debug", { Alt(SDLK_3) } },
        { "ToggleDebugDrawAI", "DebugDraw AI", "Debug", { Alt(SDLK_4) } },
        { "ToggleDebugDrawPathfinding", "DebugDraw Pathfinding", "Debug", { Alt(SDLK_5) } },
        { "ToggleDebugDrawSelection", "DebugDraw Selection", "Debug", { Alt(SDLK_6) } },
        { "ToggleDebugDrawTerrain", "DebugDraw Terrain", "Debug", { Alt(SDLK_7) } },
        { "ToggleDebugDrawNetworking", "DebugDraw Networking", "Debug", { Alt(SDLK_8) } },
        { "ToggleDebugDrawAircraft", "DebugDraw Aircraft", "Debug", { Alt(SDLK_9) } },
        { "Pause", "Pause", "Gameplay", { K(SDLK_SPACE) } },
        { "IncreaseGameSpeed", "Increase Game Speed", "Gameplay", { Alt(SDLK_EQUALS), Alt(SDLK_PLUS) } },
        { "DecreaseGameSpeed", "Decrease Game Speed", "Gameplay", { Alt(SDLK_MINUS) } },
        { "IncreaseCaptureRate", "Increase Capture FPS", "Gameplay", { Alt(SDLK_PERIOD), Alt(SDLK_PAGEUP) } },
        { "DecreaseCaptureRate", "Decrease Capture FPS", "Gameplay", { Alt(SDLK_COMMA), Alt(SDLK_PAGEDOWN) } },
        { "IncreasePerfUpdateModulo", "Increase Perf Update Modulo", "Gameplay", { Alt(SDLK_END) } },
        { "DecreasePerfUpdateModulo", "Decrease Perf Update Modulo", "Gameplay", { Alt(SDLK_HOME) } },
        { "ToggleMiniViewport", "Toggle Mini Viewport", "Misc", { Ctrl(SDLK_f) } },
    };
    for (const Entry& entry : entries)
        RegisterAction(entry.id, entry.name, entry.category, entry.bindings);
}

const std::vector<InputAction>& KeyBindings::Actions() { return State().actions; }

// Linear search by exact id; null when there is none. The pointer holds only until the catalogue
// changes.
const InputAction* KeyBindings::FindAction(const std::string& id)
{
    for (const InputAction& action : State().actions) {
        if (action.id == id)
            return &action;
    }
    return nullptr;
}

KeyProfile& KeyBindings::Profile() { return State().profile; }

// Only the profile is replaced. The catalogue and the state sets stay, so actions held at this
// moment remain held.
void KeyBindings::ResetProfile() { State().profile = KeyProfile {}; }

// Null means the profile has no entry for the id, which differs from an empty list, an action left
// without bindings on purpose or after its last one was removed. The pointer leads into the
// profile, so changes made through it take effect at once.
std::vector<ActionBinding>* KeyBindings::FindProfileBindings(const std::string& id)
{
    auto& bindings = State().profile.bindings;
    auto it = bindings.find(id);
    return it == bindings.end() ? nullptr : &it->second;
}

void KeyBindings::AddMissingDefaults()
{
    Registry& state = State();
    for (const InputAction& action : state.actions) {
        // Tests for a missing entry and not for an empty one, so an action the user has unbound
        // stays unbound, while one the profile does not know yet receives its defaults. The list
        // is copied, so later edits to the profile leave the defaults alone.
        if (state.profile.bindings.find(action.id) == state.profile.bindings.end())
            state.profile.bindings[action.id] = action.defaultBindings;
    }
}

// An unknown id or an index past the end changes nothing. Later bindings move down by one, so to
// remove several, start with the highest index. Removing the last one leaves an empty list, which
// AddMissingDefaults does not refill.
void KeyBindings::RemoveBinding(const std::string& id, std::size_t index)
{
    std::vector<ActionBinding>* bindings = FindProfileBindings(id);
    if (!bindings || index >= bindings->size())
        return;
    bindings->erase(bindings->begin() + static_cast<std::ptrdiff_t>(index));
}

// Returns the ids of other actions that hold an equal binding in the profile, in catalogue order.
// With the defaults, testing the A key for Attack yields CameraLeft. An empty binding conflicts
// with nothing, and an id registered twice is listed once.
std::vector<std::string> KeyBindings::FindConflicts(const std::string& id, const ActionBinding& binding)
{
    std::vector<std::string> conflicts;
    if (binding.IsEmpty())
        return conflicts;
    for (const InputAction& action : State().actions) {
        if (action.id == id || std::find(conflicts.begin(), conflicts.end(), action.id) != conflicts.end())
            continue;
        const std::vector<ActionBinding>* bindings = FindProfileBindings(action.id);
        if (bindings && std::find(bindings->begin(), bindings->end(), binding) != bindings->end())
            conflicts.push_back(action.id);
    }
    return conflicts;
}

// Modifiers come first in a fixed order, then the input itself: the default of CycleFocusReverse
// reads Ctrl+Shift+Tab. An empty binding gives an empty text.
std::string KeyBindings::BindingText(const ActionBinding& binding)
{
    if (binding.IsEmpty())
        return {};
    std::string text;
    if (binding.ctrl)
        text += "Ctrl+";
    if (binding.shift)
        text += "Shift+";
    if (binding.alt)
        text += "Alt+";
    switch (binding.device) {
    case ActionBinding::kKeyboard: {
        const char* name = SDL_GetKeyName(static_cast<SDL_Keycode>(binding.code));
        // SDL returns an empty string for a key without a name, so both null and empty lead to the
        // substitute.
        text += (name && *name) ? name : "Unknown";
        break;
    }
    case ActionBinding::kMouseButton:
        // Shown counting from 1, so code 0 reads Mouse1. Widening before the addition keeps the
        // largest 32-bit code from overflowing.
        text += "Mouse" + std::to_string(static_cast<std::int64_t>(binding.code) + 1);
        break;
    case ActionBinding::kMouseWheel:
        text += binding.code > 0 ? "WheelUp" : "WheelDown";
        break;
    case ActionBinding::kGamepadButton:
        text += "GamepadButton" + std::to_string(binding.code);
        break;
    case ActionBinding::kGamepadAxis:
        text += "GamepadAxis" + std::to_string(binding.code);
        break;
    default:
        break;
    }
    return text;
}

// Goes through the whole catalogue without stopping at the first match, so all actions sharing the
// binding change together. A press and release within one frame leave the id in both the pressed
// and released sets though it is no longer held, so a short tap is still seen.
void KeyBindings::DispatchBinding(const ActionBinding& binding, bool pressed)
{
    if (binding.IsEmpty())
        return;
    Registry& state = State();
    for (const InputAction& action : state.actions) {
        const std::vector<ActionBinding>* bindings = FindProfileBindings(action.id);
        if (!bindings || std::find(bindings->begin(), bindings->end(), binding) == bindings->end())
            continue;
        if (pressed) {
            // A key repeat finds the action held already and presses nothing.
            if (state.held.insert(action.id).second)
                state.pressed.insert(action.id);
        } else if (state.held.erase(action.id) != 0) {
            // Reached only if the action was held, so a release without a known press, such as one
            // arriving after ClearStates, reports nothing.
            state.released.insert(action.id);
        }
    }
}

void KeyBindings::OnKeyEvent(std::int32_t keyCode, std::uint16_t modifierState, bool pressed)
{
    DispatchBinding(ActionBinding::Key(keyCode, (modifierState & kCtrlMask) != 0, (modifierState & kShiftMask) != 0,
                        (modifierState & kAltMask) != 0),
        pressed);
}

void KeyBindings::OnMouseEvent(const SDL_Event& event)
{
    // SDL's mouse events carry no modifier state, so the current one is read here, at the time of
    // handling.
    const auto modifiers = static_cast<std::uint16_t>(SDL_GetModState());
    const bool ctrl = (modifiers & kCtrlMask) != 0;
    const bool shift = (modifiers & kShiftMask) != 0;
    const bool alt = (modifiers & kAltMask) != 0;
    if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
        const int button = event.button.button;
        // SDL numbers the left, middle, right and two extra buttons 1 to 5, which become codes 0
        // to 4.
        if (button < 1 || button > 5)
            return;
        DispatchBinding(ActionBinding::Mouse(button - 1, ctrl, shift, alt), event.type == SDL_MOUSEBUTTONDOWN);
    } else if (event.type == SDL_MOUSEWHEEL) {
        // Purely horizontal scrolling has no vertical part and is ignored. Only the sign counts
        // below: a value of 3 is dispatched once as 1.
        if (event.wheel.y == 0)
            return;
        // A wheel notch has no release, so the action stays held.
        DispatchBinding(ActionBinding::Wheel(event.wheel.y > 0 ? 1 : -1, ctrl, shift, alt), true);
    }
}

void KeyBindings::OnGamepadButton(std::int32_t button, bool pressed)
{
    DispatchBinding(ActionBinding { ActionBinding::kGamepadButton, button }, pressed);
}

// The held set survives, since keys stay down across frames. A key that goes down in one frame is
// in held and pressed; after the next call it is in held and previousHeld, and pressed is empty.
void KeyBindings::BeginFrame()
{
    Registry& state = State();
    state.previousHeld = state.held;
    state.pressed.clear();
    state.released.clear();
}

// Empties the sets without reporting releases, so code that waits for a released entry does not
// get one for actions dropped here.
void KeyBindings::ClearStates()
{
    Registry& state = State();
    state.held.clear();
    state.previousHeld.clear();
    state.pressed.clear();
    state.released.clear();
}

// These four return the live sets, not copies; their content changes with the next event,
// BeginFrame or ClearStates.
const std::set<std::string>& KeyBindings::Held() { return State().held; }
const std::set<std::string>& KeyBindings::PreviousHeld() { return State().previousHeld; }
const std::set<std::string>& KeyBindings::Pressed() { return State().pressed; }
const std::set<std::string>& KeyBindings::Released() { return State().released; }

const char* KeyBindings::DeviceName(std::int32_t device)
{
    switch (device) {
    case ActionBinding::kMouseButton:
        return "mouse_button";
    case ActionBinding::kMouseWheel:
        return "mouse_wheel";
    case ActionBinding::kGamepadButton:
        return "gamepad_button";
    case ActionBinding::kGamepadAxis:
        return "gamepad_axis";
    // The keyboard has no case of its own, so an unknown device value also gets its name.
    default:
        return "keyboard";
    }
}
