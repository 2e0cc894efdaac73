// PLACEHOLDER until the top panel and the global status bar land in their own
// files: nothing is drawn for them. Delete this file when Tavrin::DrawStatusBar
// arrives there.
#include "desktop/Tavrin.h"

void Tavrin::DrawStatusBar()
{
}
