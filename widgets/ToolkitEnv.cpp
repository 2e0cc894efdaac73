// Screen size and mouse state for the toolkit, from the core object unless a
// stand-in was given.
#include "widgets/ToolkitEnv.h"

#include "core/Core.h"
#include "core/CoreSDL.h"
#include "core/MouseState.h"

namespace {
int g_overrideWidth = 0;
int g_overrideHeight = 0;
// Borrowed, not owned: the object must outlive its use here.
MouseState* g_overrideMouse = nullptr;
} // namespace

void ToolkitScreenSize(int& width, int& height)
{
    if (g_overrideWidth > 0 && g_overrideHeight > 0) {
        width = g_overrideWidth;
        height = g_overrideHeight;
        return;
    }
    // Set before the core is checked, so callers can divide by the size in any case.
    width = 1;
    height = 1;
    if (g_core && g_core->sdl) {
        width = g_core->sdl->width < 1 ? 1 : g_core->sdl->width;
        height = g_core->sdl->height < 1 ? 1 : g_core->sdl->height;
    }
}

MouseState* ToolkitMouse()
{
    if (g_overrideMouse)
        return g_overrideMouse;
    return g_core ? g_core->mouse : nullptr;
}

void OverrideToolkitScreenSize(int width, int height)
{
    // One bad value clears both: 800 x 0 stores 0 x 0 and brings back the core's size.
    g_overrideWidth = width > 0 && height > 0 ? width : 0;
    g_overrideHeight = width > 0 && height > 0 ? height : 0;
}

void OverrideToolkitMouse(MouseState* mouse)
{
    g_overrideMouse = mouse;
}
