// VarnelLobbyView: the selection highlight and the copy menu belong to the
// mouse handling; until it draws them these draw nothing.
#include "lobbyview/VarnelLobbyView.h"

void VarnelLobbyView::DrawSelection(const lobbyview::TextLineRecord&)
{
}

void VarnelLobbyView::DrawCopyMenu()
{
}
