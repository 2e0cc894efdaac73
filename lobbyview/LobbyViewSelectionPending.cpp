// VarnelLobbyView: placeholders for the selection highlight and the copy menu,
// which belong to the mouse handling; they draw nothing until it lands.
#include "lobbyview/VarnelLobbyView.h"

void VarnelLobbyView::DrawSelection(const lobbyview::TextLineRecord&)
{
}

void VarnelLobbyView::DrawCopyMenu()
{
}
