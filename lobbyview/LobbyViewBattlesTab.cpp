// VarnelLobbyView: the battles tab painter. Not painted yet: the body stays empty.
#include "lobbyview/VarnelLobbyView.h"

void VarnelLobbyView::DrawBattlesTab(double, double, double, double)
{
}
