// VarnelLobbyView: the Room tab's battle chat. Not painted yet: its area stays
// empty.
#include "lobbyview/VarnelLobbyView.h"

void VarnelLobbyView::DrawRoomBattleChat(double, double, double, double, const std::string&)
{
}
