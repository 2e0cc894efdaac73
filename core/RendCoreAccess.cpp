// The renderer files' view of the core object: its renderer, the platform
// layer's window size and the cursor reset at teardown.
#include "core/RendCoreAccess.h"

#include "core/Core.h"
#include "core/CoreSDL.h"

Rend* CoreRenderer()
{
    return g_core != nullptr ? g_core->rend : nullptr;
}

bool CoreWindowSize(int32_t& width, int32_t& height)
{
    if (g_core == nullptr || g_core->sdl == nullptr) {
        return false;
    }
    width = g_core->sdl->width;
    height = g_core->sdl->height;
    return true;
}

void ResetCoreCursor()
{
    if (g_core != nullptr && g_core->sdl != nullptr) {
        g_core->sdl->SetSystemCursor(0);
    }
}
