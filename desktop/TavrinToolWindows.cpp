// The desktop's lookups of its two developer tool windows.
#include "desktop/DebugConsoleWindow.h"
#include "desktop/KeybindEditorWindow.h"
#include "desktop/Tavrin.h"

DebugConsoleWindow* Tavrin::FindDebugConsole() const
{
    return dynamic_cast<DebugConsoleWindow*>(FindWindow(kDebugConsoleWindowId));
}

KeybindEditorWindow* Tavrin::FindKeybindEditor() const
{
    return dynamic_cast<KeybindEditorWindow*>(FindWindow(kKeybindEditorWindowId));
}
