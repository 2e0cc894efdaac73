// KeyboardState: the keyboard record of the engine context. The core creates it
// zeroed; nothing in this program reads it.
#pragma once

#include <cstdint>

struct KeyboardState {
    std::uint8_t flags { 0 };
};
