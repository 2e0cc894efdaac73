// PLACEHOLDER until the top panel and the global status bar land in their own
// files: nothing is drawn for them and they take no mouse input. Delete these
// definitions when the real ones arrive.
#include "desktop/Tavrin.h"

void Tavrin::DrawStatusBar()
{
}

// Without a top panel nothing of the mouse event is taken.
bool Tavrin::TopPanelMouseEvent(double, double, bool)
{
    return false;
}
