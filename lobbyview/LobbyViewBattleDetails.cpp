// VarnelLobbyView: the side panel beside every tab but the Room tab. It shows
// the battle selected in the battle list (title, host, the ally-team sizes
// when the user is in its room, the map preview or its placeholder, game,
// engine and content state, a running map download), the buttons that act on
// it and the users of the room the user is in. Without a selected battle it
// offers to host one.
#include "lobbyview/VarnelLobbyView.h"

#include "lobby/LobbyRecords.h"
#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyTextLayout.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/RoomTabText.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <algorithm>
#include <map>
#include <string>

using namespace lobbyview;

namespace {

const GLColor kPreviewBackground { 0.018f, 0.03f, 0.038f, 1.0f };
const GLColor kPreviewPlaceholder { 0.045f, 0.032f, 0.026f, 0.92f };
const GLColor kDownloadTrack { 0.012f, 0.02f, 0.028f, 1.0f };
const GLColor kDownloadFill { 1.0f, 0.02f, 0.02f, 1.0f };


// One room user's line: the name's first 18 characters, " spec" or the team,
// and " ready".
std::string RoomUserLine(const varnellobby::RoomUser& user)
{
    std::string text = user.name.substr(0, 18);
    text += user.spectator ? " spec" : " team " + std::to_string(user.team + 1);
    if (user.ready)
        text += " ready";
    return text;
}

} // namespace

void VarnelLobbyView::DrawBattleDetails(double x1, double top, double x2, double bottom)
{
    const double T = top;
    const double B = bottom;
    const double tx = x1 + 0.012;
    DrawSectionHeader("Map / Battle Options", x1, T, x2, B);

    const varnellobby::BattleInfo* battle = m_owner ? m_owner->SelectedBattle() : nullptr;
    if (!battle) {
        mapPreview.viewerHovered = false;
        std::fill(std::begin(mapPreview.viewerRect), std::end(mapPreview.viewerRect), 0.0);
        DrawTextPx("No battle selected.", 14, LobbyGreenColor, tx, T - 0.055);
        DrawTextDefault("Select a row in Battles.", LobbyGreenColor, tx, T - 0.087);
        DrawButton(clickRegions, "Host", kActionHostBattle, 0, tx, T - 0.145, x1 + 0.105, T - 0.187);
        return;
    }
    const std::vector<varnellobby::RoomUser>& roomUsers = m_owner->lobby.roomUsers;

    const double w = std::max(x2 - tx - 0.012, 0.05);
    double y = T - 0.055;
    y = DrawWrappedText(battle->title.empty() ? "(untitled battle)" : battle->title, 14, LobbyYellowColor, 2, tx,
            y, w)
        - 0.01;
    y = DrawWrappedText("Host: " + battle->founder, 13, LobbyLimeColor, 2, tx, y, w) - 0.006;
    if (battle->id == m_owner->roomBattleId)
        y = DrawWrappedText("Allies: " + lobbyview::TeamSizeString(roomUsers), 13, LobbyYellowColor, 1, tx, y, w) - 0.006;
    DrawTextDefault("Map", LobbyGreenColor, tx, y);

    // The map preview, or what is known about the map while there is none.
    const double vx0 = tx;
    const double vx1 = x2 - 0.012;
    const double vt = y - 0.022;
    const double vb = vt - 0.75 * (vt - (B + 0.3));
    DrawFilledRect(kPreviewBackground, vx0, vt, vx1, vb);
    mapPreview.viewerRect[0] = vx0;
    mapPreview.viewerRect[1] = vt;
    mapPreview.viewerRect[2] = vx1;
    mapPreview.viewerRect[3] = vb;
    const bool hovered = IsHovered(vx0, vt, vx1, vb);
    mapPreview.viewerHovered = hovered;
    if (EnsureMapViewer(*battle)) {
        DrawMapViewer(*battle, vx0, vt, vx1, vb);
        if (hovered)
            DrawTextPx("Drag to orbit. Middle-drag to pan. Wheel to zoom.", 12, LobbyLimeColor, tx + 0.01, vb + 0.02);
    } else {
        const bool local = battle->mapLocal;
        DrawFilledRect(kPreviewPlaceholder, x1 + 0.02, vt - 0.03, x2 - 0.02, vb + 0.03);
        const double px = x1 + 0.025;
        const double pw = std::max(x2 - px - 0.025, 0.05);
        const std::string& status = mapPreview.mapStatus;
        std::string note = !status.empty() ? status : local ? "map viewer unavailable" : "missing local map";
        double py = DrawWrappedText(note, 12, local ? LobbyYellowColor : LobbyRedColor, 2, px, vt - 0.06, pw);
        py = DrawWrappedText(battle->map, 14, local ? LobbyLimeColor : LobbyRedColor, 2, px, py - 0.012, pw);
        DrawWrappedText(local ? "local map detected" : "missing local map", 12, local ? LobbyGreenColor : LobbyRedColor,
            1, px, std::max(py - 0.012, vb + 0.04), pw);
    }
    const GLColor& frame = hovered ? LobbyYellowColor : LobbySteelColor;
    DrawLine(frame, vx0, vt, vx1, vt, 1.1);
    DrawLine(frame, vx0, vb, vx1, vb, 1.1);
    DrawLine(frame, vx0, vt, vx0, vb, 1.1);
    DrawLine(frame, vx1, vt, vx1, vb, 1.1);

    y = vb - 0.034;
    y = DrawWrappedText("Game: " + battle->game, 13, battle->gameLocal ? LobbyLimeColor : LobbyRedColor, 2, tx, y, w)
        - 0.004;
    y = DrawWrappedText("Engine: " + battle->engineVersion, 13, battle->engineLocal ? LobbyLimeColor : LobbyRedColor,
            2, tx, y, w)
        - 0.004;
    const bool synced = battle->syncState == varnellobby::ContentStatusReady;
    y = DrawWrappedText("Sync: " + varnellobby::ContentStatusName(battle->syncState), 13,
            synced ? LobbyLimeColor : LobbyYellowColor, 2, tx, y, w)
        - 0.018;

    const int32_t progress = m_owner->mapProgress;
    if (progress >= 0) {
        DrawTextPx("Map download", 12, LobbyGreenColor, tx + 0.006, y + 0.01);
        DrawTextPx(std::to_string(progress) + "%", 12, LobbyYellowColor, x2 - 0.072, y + 0.01);
        const double barRight = x2 - 0.012;
        const double barTop = y - 0.016;
        const double barBottom = y - 0.042;
        DrawFilledRect(kDownloadTrack, tx, barTop, barRight, barBottom);
        DrawFilledRect(kDownloadFill, tx, barTop, tx + std::min(progress, 100) / 100.0 * (barRight - tx), barBottom);
        DrawBorderLine(tx, barTop, barRight, barTop, 1.0);
        DrawBorderLine(tx, barBottom, barRight, barBottom, 1.0);
        y -= 0.086;
    }

    DrawButton(clickRegions, "Join", kActionJoinBattle, 0, tx, y, x1 + 0.09, y - 0.04);
    DrawButton(clickRegions, "Leave", kActionLeaveBattle, 0, x1 + 0.1, y, x1 + 0.185, y - 0.04);
    DrawButton(clickRegions, "Launch", kActionLaunchBattle, 0, x1 + 0.195, y, x1 + 0.3, y - 0.04);
    const double y2 = y - 0.052;
    DrawButton(clickRegions, "Ready", kActionReady, 0, tx, y2, x1 + 0.1, y2 - 0.04);
    DrawButton(clickRegions, "Spectate", kActionSpectate, 0, x1 + 0.11, y2, x1 + 0.22, y2 - 0.04);
    DrawButton(clickRegions, "Sync", kActionSyncBattle, 0, x1 + 0.23, y2, x1 + 0.3, y2 - 0.04);

    // The room the user is in, whichever battle is selected, down to the
    // panel's bottom margin.
    DrawTextDefault("Room users", LobbyGreenColor, tx, y2 - 0.064);
    double uy = y2 - 0.094;
    for (const varnellobby::RoomUser& user : roomUsers) {
        if (uy < B + 0.02)
            break;
        DrawTextPx(RoomUserLine(user), 12, user.ready ? LobbyLimeColor : LobbyYellowColor, x1 + 0.018, uy);
        uy -= 0.026;
    }
}
