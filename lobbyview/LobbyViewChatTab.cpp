// VarnelLobbyView: the chat tab painter. Not painted yet: the body stays empty.
#include "lobbyview/VarnelLobbyView.h"

void VarnelLobbyView::DrawChatTab(double, double, double, double)
{
}
