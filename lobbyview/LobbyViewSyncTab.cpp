// VarnelLobbyView: the sync tab painter. Not painted yet: the body stays empty.
#include "lobbyview/VarnelLobbyView.h"

void VarnelLobbyView::DrawSyncTab(double, double, double, double)
{
}
