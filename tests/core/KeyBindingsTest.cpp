// The binding registry: the default catalogue, dispatch from keys, mouse
// buttons, the wheel and the gamepad, conflicts, removal and binding texts.
#include "core/KeyBindings.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

using Ids = std::set<std::string>;

// The registry is reached through static calls, so bindings and held actions outlive a test. The
// fixture puts that shared state back to the defaults, which is what lets the tests below edit the
// profile freely.
class KeyBindingsTest : public ::testing::Test {
protected:
    // The order matters: AddMissingDefaults leaves an action that already has an entry as it is,
    // so without the reset before it a binding edited by an earlier test would survive into the
    // next one.
    void SetUp() override
    {
        KeyBindings::RegisterDefaultActions();
        KeyBindings::ResetProfile();
        KeyBindings::AddMissingDefaults();
        KeyBindings::ClearStates();
        // SDL's mouse events have no modifier field, so a leftover Shift in SDL's global state
        // would turn a plain Mouse1 into Shift+Mouse1.
        SDL_SetModState(KMOD_NONE);
    }
    // Clears the held actions and modifiers a test may leave behind. Profile edits stay until the
    // next SetUp resets them.
    void TearDown() override
    {
        KeyBindings::ClearStates();
        SDL_SetModState(KMOD_NONE);
    }
};

// Gives the binding texts in profile order. An action without an entry and one with an empty list
// both come back as an empty vector, so a caller that cares about the difference has to look at
// the profile itself.
std::vector<std::string> Texts(const std::string& id)
{
    std::vector<std::string> texts;
    if (const auto* bindings = KeyBindings::FindProfileBindings(id)) {
        for (const ActionBinding& binding : *bindings)
            texts.push_back(KeyBindings::BindingText(binding));
    }
    return texts;
}

// The button uses SDL's numbering, which starts at 1, while ActionBinding::Mouse counts from 0:
// SDL_BUTTON_LEFT (1) matches Mouse(0), whose text is "Mouse1".
SDL_Event MouseButton(bool down, int button)
{
    SDL_Event event {};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = static_cast<Uint8>(button);
    return event;
}

SDL_Event Wheel(int y)
{
    SDL_Event event {};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = y;
    return event;
}

} // namespace

TEST_F(KeyBindingsTest, DefaultCatalogue)
{
    const auto& actions = KeyBindings::Actions();
    // An assertion that stops the test, because the lines below index entry 35 and would read past
    // the end of a shorter list.
    ASSERT_EQ(actions.size(), 59u);
    EXPECT_EQ(actions.front().id, "CameraForward");
    EXPECT_EQ(actions[35].id, "ToggleDebugDrawPanel");
    EXPECT_EQ(actions[35].displayName, "Toggle DebugDraw Panel");
    EXPECT_EQ(actions.back().id, "ToggleMiniViewport");
    EXPECT_EQ(actions.back().category, "Misc");

    // The lists are compared in order, so swapping an action's first and second binding fails too.
    // In "Alt++" the first plus is the separator and the second is the key. ToggleConsole is
    // expected to have no binding.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        { "CameraForward", { "W", "Up" } },
        { "CameraLeft", { "A", "Left" } },
        { "RotateCamera", { "Mouse3" } },
        { "OrbitCamera", { "Mouse2" } },
        { "PanCamera", { "Shift+Mouse1" } },
        { "Select", { "Mouse1" } },
        { "RemoveSelection", { "Ctrl+Mouse1" } },
        { "ZoomCameraIn", { "WheelUp" } },
        { "ZoomCameraOut", { "WheelDown" } },
        { "SaveWindowState", { "Alt+F2" } },
        { "ResetGlobalPan", { "Ctrl+0" } },
        { "CycleFocusReverse", { "Ctrl+Shift+Tab" } },
        { "ToggleConsole", {} },
        { "Pause", { "Space" } },
        { "IncreaseGameSpeed", { "Alt+=", "Alt++" } },
        { "DecreaseCaptureRate", { "Alt+,", "Alt+PageDown" } },
        { "DecreasePerfUpdateModulo", { "Alt+Home" } },
        { "ToggleMiniViewport", { "Ctrl+F" } },
    };
    for (const auto& [id, texts] : cases)
        EXPECT_EQ(Texts(id), texts) << id;
}

TEST_F(KeyBindingsTest, DispatchFromKeys)
{
    struct Event {
        ActionBinding binding;
        bool pressed;
    };
    // The three sets are what the registry must report after the whole event list. No BeginFrame
    // runs in between, so presses and releases pile up: press, repeat, release ends with nothing
    // held but CameraForward in both other sets.
    struct Case {
        const char* name;
        std::vector<Event> events;
        Ids held;
        Ids pressed;
        Ids released;
    };
    const ActionBinding w = ActionBinding::Key(SDLK_w);
    // The flags after the key are Ctrl, Shift and Alt, in that order.
    const ActionBinding ctrl0 = ActionBinding::Key(SDLK_0, true);
    // Chords match exactly. Shift+W does not fire the plain W action, and letting go of 0 after
    // Ctrl is already up does not match Ctrl+0, so ResetGlobalPan stays held and no release is
    // reported.
    const Case cases[] = {
        { "press", { { w, true } }, { "CameraForward" }, { "CameraForward" }, {} },
        { "press, repeat, release", { { w, true }, { w, true }, { w, false } }, {}, { "CameraForward" },
            { "CameraForward" } },
        { "shift changes the chord", { { ActionBinding::Key(SDLK_w, false, true), true } }, {}, {}, {} },
        { "one key, two actions", { { ActionBinding::Key(SDLK_a), true } }, { "Attack", "CameraLeft" },
            { "Attack", "CameraLeft" }, {} },
        { "space is only pause", { { ActionBinding::Key(SDLK_SPACE), true } }, { "Pause" }, { "Pause" }, {} },
        { "release without press", { { w, false } }, {}, {}, {} },
        { "modifier let go first", { { ctrl0, true }, { ActionBinding::Key(SDLK_0), false } }, { "ResetGlobalPan" },
            { "ResetGlobalPan" }, {} },
        { "gamepad has no defaults", { { ActionBinding { ActionBinding::kGamepadButton, 0 }, true } }, {}, {}, {} },
    };
    for (const Case& c : cases) {
        // The cases share one registry; without this, the action a case leaves held would show up
        // in the next one's sets.
        KeyBindings::ClearStates();
        for (const Event& event : c.events)
            KeyBindings::DispatchBinding(event.binding, event.pressed);
        EXPECT_EQ(KeyBindings::Held(), c.held) << c.name;
        EXPECT_EQ(KeyBindings::Pressed(), c.pressed) << c.name;
        EXPECT_EQ(KeyBindings::Released(), c.released) << c.name;
    }
}

TEST_F(KeyBindingsTest, FramesSeparatePressFromHold)
{
    KeyBindings::OnKeyEvent(SDLK_w, KMOD_NONE, true);
    // Starting a frame empties the pressed and released sets and copies the held set into
    // PreviousHeld. The key is still down, so CameraForward remains held without counting as a new
    // press.
    KeyBindings::BeginFrame();
    EXPECT_TRUE(KeyBindings::Pressed().empty());
    EXPECT_EQ(KeyBindings::PreviousHeld(), Ids { "CameraForward" });
    KeyBindings::OnKeyEvent(SDLK_w, KMOD_NONE, true); // auto-repeat
    // The action was already held, so a repeated down event adds no press.
    EXPECT_TRUE(KeyBindings::Pressed().empty());
    EXPECT_TRUE(KeyBindings::IsHeld("CameraForward"));
    KeyBindings::OnKeyEvent(SDLK_w, KMOD_NONE, false);
    EXPECT_TRUE(KeyBindings::WasReleased("CameraForward"));
    KeyBindings::BeginFrame();
    EXPECT_TRUE(KeyBindings::Released().empty());
    EXPECT_TRUE(KeyBindings::PreviousHeld().empty());

    // Either Ctrl key, either Shift key.
    KeyBindings::OnKeyEvent(SDLK_TAB, KMOD_RCTRL | KMOD_LSHIFT, true);
    // Right Ctrl with left Shift must match the same Ctrl+Shift+Tab chord as any other pairing of
    // the two sides.
    EXPECT_EQ(KeyBindings::Held(), Ids { "CycleFocusReverse" });
    KeyBindings::OnKeyEvent(SDLK_r, KMOD_RALT, true);
    // Tab was not released, so CycleFocusReverse is still held; asking for the one action avoids
    // comparing the whole set.
    EXPECT_TRUE(KeyBindings::IsHeld("ToggleRendererActive"));
}

TEST_F(KeyBindingsTest, MouseButtonsAndWheel)
{
    SDL_SetModState(KMOD_LSHIFT);
    KeyBindings::OnMouseEvent(MouseButton(true, SDL_BUTTON_LEFT));
    // Select is bound to plain Mouse1 and must be missing here, since the held Shift makes it a
    // different chord.
    EXPECT_EQ(KeyBindings::Held(), (Ids { "AddSelection", "BoxSelect", "PanCamera" }));
    // The release has to come while Shift is still set. After the modifier is cleared it would be
    // a plain Mouse1 release and would not match the three Shift actions.
    KeyBindings::OnMouseEvent(MouseButton(false, SDL_BUTTON_LEFT));
    EXPECT_TRUE(KeyBindings::Held().empty());
    SDL_SetModState(KMOD_NONE);

    KeyBindings::ClearStates();
    KeyBindings::OnMouseEvent(MouseButton(true, SDL_BUTTON_LEFT));
    // SDL numbers the right button 3, which becomes "Mouse3", the default for RotateCamera.
    KeyBindings::OnMouseEvent(MouseButton(true, SDL_BUTTON_RIGHT));
    EXPECT_EQ(KeyBindings::Held(), (Ids { "RotateCamera", "Select" }));

    KeyBindings::ClearStates();
    // Only the sign of the step counts for the match: 3 notches fire the same WheelUp binding as
    // 1.
    KeyBindings::OnMouseEvent(Wheel(3));
    EXPECT_EQ(KeyBindings::Held(), Ids { "ZoomCameraIn" });
    EXPECT_EQ(KeyBindings::Pressed(), Ids { "ZoomCameraIn" });
    KeyBindings::BeginFrame();
    EXPECT_EQ(KeyBindings::Held(), Ids { "ZoomCameraIn" }) << "a notch has no release";
    KeyBindings::OnMouseEvent(Wheel(-1));
    // BeginFrame has emptied the pressed set, so just the new direction shows, although
    // ZoomCameraIn was still held.
    EXPECT_EQ(KeyBindings::Pressed(), Ids { "ZoomCameraOut" });

    KeyBindings::ClearStates();
    // Mouse(5) is what SDL button 6 would map to. With that binding in place, an empty held set
    // shows that the button itself is ignored and not merely unbound. A wheel step of 0 and mouse
    // motion must do nothing either.
    KeyBindings::Profile().bindings["Select"].push_back(ActionBinding::Mouse(5));
    KeyBindings::OnMouseEvent(MouseButton(true, 6));
    KeyBindings::OnMouseEvent(Wheel(0));
    SDL_Event motion {};
    motion.type = SDL_MOUSEMOTION;
    KeyBindings::OnMouseEvent(motion);
    EXPECT_TRUE(KeyBindings::Held().empty());
}

TEST_F(KeyBindingsTest, GamepadButtonsDispatchLikeKeys)
{
    // Gamepad numbers are used as they come, without the shift by one that mouse buttons need:
    // button 7 matches index 7.
    KeyBindings::Profile().bindings["Pause"].push_back(ActionBinding { ActionBinding::kGamepadButton, 7 });
    KeyBindings::OnGamepadButton(7, true);
    EXPECT_TRUE(KeyBindings::WasPressed("Pause"));
    KeyBindings::OnGamepadButton(7, false);
    EXPECT_TRUE(KeyBindings::WasReleased("Pause"));
}

TEST_F(KeyBindingsTest, RemoveBindingAndMissingDefaults)
{
    // Pause for the index rules: CameraForward has two bindings, so index 5 is out of range and
    // changes nothing. Removing index 0 then moves "Up" to the front.
    KeyBindings::RemoveBinding("CameraForward", 5);
    EXPECT_EQ(Texts("CameraForward"), (std::vector<std::string> { "W", "Up" }));
    KeyBindings::RemoveBinding("CameraForward", 0);
    EXPECT_EQ(Texts("CameraForward"), std::vector<std::string> { "Up" });
    KeyBindings::RemoveBinding("NoSuchAction", 0);

    // Clearing keeps the entry with an empty list, while erasing drops the entry.
    // AddMissingDefaults refills just the second kind, so bindings a user removed do not come
    // back.
    KeyBindings::Profile().bindings["Stop"].clear();
    KeyBindings::Profile().bindings.erase("Guard");
    KeyBindings::AddMissingDefaults();
    EXPECT_TRUE(Texts("Stop").empty()) << "an existing empty entry stays empty";
    EXPECT_EQ(Texts("Guard"), std::vector<std::string> { "G" });
    EXPECT_EQ(Texts("CameraForward"), std::vector<std::string> { "Up" });
}

TEST_F(KeyBindingsTest, Conflicts)
{
    using Names = std::vector<std::string>;
    EXPECT_EQ(KeyBindings::FindConflicts("ToggleDebugDrawPanel", ActionBinding::Key(SDLK_0, false, false, true)), Names {});
    EXPECT_EQ(KeyBindings::FindConflicts("Stop", ActionBinding::Key(SDLK_s)), Names { "CameraBackward" });
    // PanCamera itself owns Shift+Mouse1 by default and is not listed: the action being asked
    // about is left out of its own conflicts.
    EXPECT_EQ(KeyBindings::FindConflicts("PanCamera", ActionBinding::Mouse(0, false, true, false)),
        (Names { "AddSelection", "BoxSelect" }));
    // An empty id excludes no action, so the owner of Mouse1 is reported.
    EXPECT_EQ(KeyBindings::FindConflicts("", ActionBinding::Mouse(0)), Names { "Select" });
    EXPECT_EQ(KeyBindings::FindConflicts("", ActionBinding {}), Names {});

    // An empty Primary placeholder neither conflicts nor fires.
    KeyBindings::Profile().bindings["Move"] = { ActionBinding {}, ActionBinding::Key(SDLK_m) };
    // The placeholder keeps its slot and has an empty text, so "M" stays at index 1.
    EXPECT_EQ(Texts("Move"), (std::vector<std::string> { "", "M" }));
    EXPECT_EQ(KeyBindings::FindConflicts("Patrol", ActionBinding {}), Names {});
    // Both the dispatched binding and Move's first slot are empty; being equal must not be enough
    // to fire.
    KeyBindings::DispatchBinding(ActionBinding {}, true);
    EXPECT_TRUE(KeyBindings::Held().empty());
}

// Needs no fixture, since the text is built from the binding alone.
TEST(KeyBindingText, Forms)
{
    // Mouse indices print one higher, gamepad indices unchanged. An unknown kind such as 9 still
    // prints its modifiers, giving "Ctrl+", whereas a key code of 0 counts as no binding and gives
    // an empty text even with Ctrl set.
    const std::pair<ActionBinding, const char*> cases[] = {
        { ActionBinding::Key(SDLK_TAB, true, true), "Ctrl+Shift+Tab" },
        { ActionBinding::Key(SDLK_k, true, true, true), "Ctrl+Shift+Alt+K" },
        { ActionBinding::Key(SDLK_F10), "F10" },
        { ActionBinding::Mouse(2), "Mouse3" },
        { ActionBinding::Mouse(0, false, false, true), "Alt+Mouse1" },
        { ActionBinding::Wheel(-1), "WheelDown" },
        { ActionBinding::Wheel(1, true), "Ctrl+WheelUp" },
        { ActionBinding { ActionBinding::kGamepadAxis, 2 }, "GamepadAxis2" },
        { ActionBinding { ActionBinding::kGamepadButton, 11 }, "GamepadButton11" },
        { ActionBinding { 9, 4, true }, "Ctrl+" },
        { ActionBinding {}, "" },
        { ActionBinding::Key(0, true), "" },
    };
    for (const auto& [binding, text] : cases)
        EXPECT_EQ(KeyBindings::BindingText(binding), text);
}
