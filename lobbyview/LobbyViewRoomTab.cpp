// VarnelLobbyView: the room tab painter. Not painted yet: the body stays empty.
#include "lobbyview/VarnelLobbyView.h"

void VarnelLobbyView::DrawRoomTab(double, double, double, double)
{
}
