// VarnelLobbyView: the mouse handling. For now a left press on a tab of the
// strip shows that tab; the other click regions are recorded but not yet
// acted on.
#include "lobbyview/VarnelLobbyView.h"

#include "core/Core.h"
#include "core/MouseState.h"
#include "lobbyview/VarnelLobbyWindow.h"
#include "widgets/GLDesktop.h"

using namespace lobbyview;

void VarnelLobbyView::MouseProcessing()
{
    MouseState* mouse = g_core ? g_core->mouse : nullptr;
    if (!m_owner || !mouse)
        return;
    const double mx = mouse->position[0];
    const double my = mouse->position[1];
    if (!HitTest(mx, my))
        return;
    // While the mouse is over the view the desktop leaves it alone.
    if (GLDesktop* desktop = CurrentDesktop())
        desktop->mouseConsumed = true;
    const bool leftPressed = mouse->buttons[0] && !mouse->previousButtons[0];
    if (!leftPressed || m_owner->modalOpen)
        return;
    // Regions are hit-tested as the previous frame recorded them.
    const ClickRegion* region = FindRegionAt(clickRegions, mx, my);
    if (region && region->action == kActionTab)
        m_owner->SetActiveTab(region->param);
}
