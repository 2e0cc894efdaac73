// The desktop's answer to the console's "camera" and "scene" commands: a
// snapshot of the shell's windows in the form the core's console expects.
#pragma once

#include "core/ConsoleCommands.h"

class Tavrin;

ConsoleShellView BuildConsoleShellView(const Tavrin* shell);
