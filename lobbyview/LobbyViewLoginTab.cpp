// VarnelLobbyView: the login tab painter. Not painted yet: the body stays empty.
#include "lobbyview/VarnelLobbyView.h"

void VarnelLobbyView::DrawLoginTab(double, double, double, double)
{
}
