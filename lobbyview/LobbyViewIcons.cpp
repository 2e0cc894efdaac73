// VarnelLobbyView: side and rank icons and the map preview as the painters
// use them. Not drawn yet: the icons stay empty and no preview is reported,
// so the painters show their placeholders.
#include "lobbyview/VarnelLobbyView.h"

bool VarnelLobbyView::EnsureMapViewer(const varnellobby::BattleInfo&)
{
    return false;
}

void VarnelLobbyView::DrawMapViewer(const varnellobby::BattleInfo&, double, double, double, double)
{
}

void VarnelLobbyView::DrawFactionIcon(const std::string&, double, double, double, double)
{
}

void VarnelLobbyView::DrawRankIcon(int32_t, double, double, double, double)
{
}

// The rank tooltip of the recorded rank near (x, y).
void DrawRankTooltip(VarnelLobbyView&, int32_t, double, double)
{
}
