// What the renderer files take from the core object: its renderer, the
// platform layer's window size and the cursor. Kept in one place so the
// drawing code does not depend on the core object's layout.
#pragma once

#include <cstdint>

class Rend;

// The core object's renderer, or null without a core or renderer.
Rend* CoreRenderer();
// The platform layer's window size; false without a core or platform layer.
bool CoreWindowSize(int32_t& width, int32_t& height);
// Puts the default arrow cursor back when the platform layer exists.
void ResetCoreCursor();
