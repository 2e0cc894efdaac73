// The clipboard and the Shift state as the text and table widgets see them:
// the platform's unless a stand-in was given, so tests can run the widgets'
// copy, cut and paste and their Shift-click handling without a real clipboard.
#pragma once

#include <functional>
#include <string>

// False when there is no clipboard text.
bool ToolkitReadClipboard(std::string& text);
void ToolkitWriteClipboard(const std::string& text);
bool ToolkitShiftHeld();

// A stand-in clipboard: the reader returns false for "no text". Empty
// functions restore the platform's clipboard.
void OverrideToolkitClipboard(std::function<bool(std::string&)> reader, std::function<void(const std::string&)> writer);
// A stand-in Shift state; an empty function restores the platform's.
void OverrideToolkitShift(std::function<bool()> shiftHeld);

// Key codes the text and table widgets handle (the platform's key codes:
// control characters and lower-case letters as themselves, the rest flagged).
namespace toolkitkeys {
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kReturn = 13;
constexpr int kEscape = 27;
constexpr int kDelete = 127;
constexpr int kF2 = 0x4000003B;
constexpr int kHome = 0x4000004A;
constexpr int kPageUp = 0x4000004B;
constexpr int kEnd = 0x4000004D;
constexpr int kPageDown = 0x4000004E;
constexpr int kRight = 0x4000004F;
constexpr int kLeft = 0x40000050;
constexpr int kDown = 0x40000051;
constexpr int kUp = 0x40000052;
constexpr int kKeypadEnter = 0x40000058;
} // namespace toolkitkeys
