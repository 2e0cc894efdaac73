// VarnelLobbyView: the battle details painter. Not painted yet: the body stays empty.
#include "lobbyview/VarnelLobbyView.h"

void VarnelLobbyView::DrawBattleDetails(double, double, double, double)
{
}
