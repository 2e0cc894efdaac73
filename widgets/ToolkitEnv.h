// What the toolkit reads of the platform through the core: the screen size in
// pixels and the shared mouse state. Tests can stand in for both.
#pragma once

struct MouseState;

// Screen size in pixels, each at least 1 (1 x 1 without a core or window).
void ToolkitScreenSize(int& width, int& height);
// The core's mouse state, or null without a core.
MouseState* ToolkitMouse();

// Stand-ins until restored: a size of 0 or less, or a null mouse, restores the core's.
void OverrideToolkitScreenSize(int width, int height);
void OverrideToolkitMouse(MouseState* mouse);
