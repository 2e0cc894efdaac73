// PLACEHOLDER until the window-state file is written: saving reports failure.
#include "desktop/Tavrin.h"

bool Tavrin::SaveWindowState(const std::string&)
{
    return false;
}
