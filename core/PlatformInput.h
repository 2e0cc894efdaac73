// The few platform inputs the toolkit reads outside the event stream: the
// system clipboard and the held Shift keys. Relies on SDL.
#pragma once

#include <string>

// False when the clipboard holds no text or SDL cannot read it.
bool ReadPlatformClipboard(std::string& text);
void WritePlatformClipboard(const std::string& text);
// Either Shift key is held now.
bool PlatformShiftHeld();
