// VarnelLobbyView: the settings tab painter. Not painted yet: the body stays empty.
#include "lobbyview/VarnelLobbyView.h"

void VarnelLobbyView::DrawSettingsTab(double, double, double, double)
{
}
