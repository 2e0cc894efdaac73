// Clipboard and modifier state through SDL.
#include "core/PlatformInput.h"

#include <SDL.h>

bool ReadPlatformClipboard(std::string& text)
{
    char* raw = SDL_GetClipboardText();
    // SDL allocates the returned string, so it is copied before SDL_free releases it. On failure
    // text keeps its old content.
    if (!raw)
        return false;
    text = raw;
    SDL_free(raw);
    return true;
}

void WritePlatformClipboard(const std::string& text)
{
    SDL_SetClipboardText(text.c_str());
}

bool PlatformShiftHeld()
{
    return (SDL_GetModState() & KMOD_SHIFT) != 0;
}
