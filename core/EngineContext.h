// EngineContext: the core's objects as one bundle of non-owning pointers, handed
// to the application object when the core creates it.
#pragma once

class Core;
class CoreSDL;
class Rend;
struct MouseState;
struct KeyboardState;
class Joystick;
class Tavrin;
class JobSystem;
class AppBase;

struct EngineContext {
    Core* core { nullptr };
    CoreSDL* sdl { nullptr };
    Rend* rend { nullptr };
    MouseState* mouse { nullptr };
    KeyboardState* keyboard { nullptr };
    Joystick* joystick { nullptr };
    Tavrin* shell { nullptr };
    JobSystem* jobs { nullptr };
    AppBase* app { nullptr };
};
