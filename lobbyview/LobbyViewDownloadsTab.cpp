// VarnelLobbyView: the downloads tab painter. Not painted yet: the body stays empty.
#include "lobbyview/VarnelLobbyView.h"

void VarnelLobbyView::DrawDownloadsTab(double, double, double, double)
{
}
