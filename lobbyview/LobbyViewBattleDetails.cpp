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

const char* const kCaption = "Map / Battle Options";

// The two rows of buttons, placed from the panel's left edge x1: each button
// where the layout puts it or wider for its label.
std::vector<Span> FirstButtonRow(double x1)
{
    return PlaceRow(x1, { { 0.012, 0.09, ButtonWidthFor("Join") }, { 0.1, 0.185, ButtonWidthFor("Leave") },
                            { 0.195, 0.3, ButtonWidthFor("Launch") } });
}

std::vector<Span> SecondButtonRow(double x1)
{
    return PlaceRow(x1, { { 0.012, 0.1, ButtonWidthFor("Ready") }, { 0.11, 0.22, ButtonWidthFor("Spectate") },
                            { 0.23, 0.3, ButtonWidthFor("Sync") } });
}

} // namespace

double VarnelLobbyView::SidePanelNeededWidth() const
{
    const double caption = 0.01 + TextWidth(kCaption, 14) + 0.01;
    const double rows = std::max(FirstButtonRow(0.0).back().x1, SecondButtonRow(0.0).back().x1) + 0.012;
    return std::max(caption, rows);
}

void VarnelLobbyView::DrawBattleDetails(double x1, double top, double x2, double bottom)
{
    const double T = top;
    const double B = bottom;
    const double tx = x1 + 0.012;
    DrawSectionHeader(kCaption, x1, T, x2, B);
    const double w = std::max(x2 - tx - 0.012, 0.05);
    // Nothing goes below the frame-rate footer's top.
    const double lowest = std::max(B + 0.02, footerTop + 0.01);
    const double firstY = std::min(T - 0.055, LineBelow(SectionLabelBottom(T), 0.006, 14));
    const double buttonHeight = FitHeight(0.04, 14);

    const varnellobby::BattleInfo* battle = m_owner ? m_owner->SelectedBattle() : nullptr;
    if (!battle) {
        mapPreview.viewerHovered = false;
        std::fill(std::begin(mapPreview.viewerRect), std::end(mapPreview.viewerRect), 0.0);
        double y = DrawWrappedText("No battle selected.", 14, LobbyGreenColor, 2, tx, firstY, w);
        y = DrawWrappedText("Select a row in Battles.", 20, LobbyGreenColor, 2, tx, std::min(T - 0.087, y), w);
        const double hostTop = std::min(T - 0.145, GlyphBottom(y + TextLineHeight(20)) - 0.02);
        DrawButton(clickRegions, "Host", kActionHostBattle, 0, tx, hostTop,
            std::max(x1 + 0.105, tx + ButtonWidthFor("Host")), hostTop - buttonHeight);
        return;
    }
    const std::vector<varnellobby::RoomUser>& roomUsers = m_owner->lobby.roomUsers;

    double y = firstY;
    y = DrawWrappedText(battle->title.empty() ? "(untitled battle)" : battle->title, 14, LobbyYellowColor, 2, tx,
            y, w)
        - 0.01;
    y = DrawWrappedText("Host: " + battle->founder, 13, LobbyLimeColor, 2, tx, y, w) - 0.006;
    if (battle->id == m_owner->room.roomBattleId)
        y = DrawWrappedText("Allies: " + lobbyview::TeamSizeString(roomUsers), 13, LobbyYellowColor, 1, tx, y, w) - 0.006;
    DrawTextDefault("Map", LobbyGreenColor, tx, y);

    // What goes below the preview, measured: three lines of two at most, a
    // download bar, the two rows of buttons, the room users' caption and the
    // first four of them.
    const double lh = TextLineHeight(13);
    const int32_t progress = m_owner->sync.mapProgress;
    const std::string gameLine = "Game: " + battle->game;
    const std::string engineLine = "Engine: " + battle->engineVersion;
    const bool synced = battle->syncState == varnellobby::ContentStatusReady;
    const std::string syncLine = "Sync: " + varnellobby::ContentStatusName(battle->syncState);
    const auto lines = [&](const std::string& text) {
        return static_cast<double>(LayoutWrappedText(text, 13, 2, w).size());
    };
    const double barBlock = progress >= 0 ? lh + 0.046 : 0.0;
    const double userRows = static_cast<double>(std::min<size_t>(m_owner->lobby.roomUsers.size(), 4));
    const double below = 0.034 + (lines(gameLine) + lines(engineLine) + lines(syncLine)) * lh + 0.026 + barBlock
        + 2.0 * buttonHeight + 0.012 + 0.03 + (1.0 + userRows) * TextLineHeight(12);
    const double reserve = std::max(0.3, below - (lowest - B) + 0.02);

    // The map preview, or what is known about the map while there is none.
    const double vx0 = tx;
    const double vx1 = x2 - 0.012;
    const double vt = std::min(y - 0.022, GlyphBottom(y) - 0.006);
    const double vb = std::min(vt - 0.04, vt - 0.75 * (vt - (B + reserve)));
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
            DrawPreviewHint(tx + 0.01, vx1 - 0.01, vt, vb);
    } else {
        const bool local = battle->mapLocal;
        const double px0 = x1 + 0.02;
        const double px1 = x2 - 0.02;
        const double pt = vt - 0.03;
        const double pb = vb + 0.03;
        DrawFilledRect(kPreviewPlaceholder, px0, pt, px1, pb);
        const double px = x1 + 0.025;
        const double pw = std::max(x2 - px - 0.025, 0.05);
        const std::string& status = mapPreview.mapStatus;
        const std::string note = !status.empty() ? status : local ? "map viewer unavailable" : "missing local map";
        DrawPlaceholderTexts({ { note, 12, local ? &LobbyYellowColor : &LobbyRedColor, 2 },
                                 { battle->map, 14, local ? &LobbyLimeColor : &LobbyRedColor, 2 },
                                 { local ? "local map detected" : "missing local map", 12,
                                     local ? &LobbyGreenColor : &LobbyRedColor, 1 } },
            px, pw, px0, pt, px1, pb, vt - 0.06);
    }
    const GLColor& frame = hovered ? LobbyYellowColor : LobbySteelColor;
    DrawLine(frame, vx0, vt, vx1, vt, 1.1);
    DrawLine(frame, vx0, vb, vx1, vb, 1.1);
    DrawLine(frame, vx0, vt, vx0, vb, 1.1);
    DrawLine(frame, vx1, vt, vx1, vb, 1.1);

    y = std::min(vb - 0.034, LineBelow(vb, 0.008, 13));
    y = DrawWrappedText(gameLine, 13, battle->gameLocal ? LobbyLimeColor : LobbyRedColor, 2, tx, y, w) - 0.004;
    y = DrawWrappedText(engineLine, 13, battle->engineLocal ? LobbyLimeColor : LobbyRedColor, 2, tx, y, w) - 0.004;
    y = DrawWrappedText(syncLine, 13, synced ? LobbyLimeColor : LobbyYellowColor, 2, tx, y, w) - 0.018;

    if (progress >= 0) {
        // The label and the percentage on one line, the bar under them.
        const double labelY = y + 0.01;
        const std::string percent = std::to_string(progress) + "%";
        DrawTextPx("Map download", 12, LobbyGreenColor, tx + 0.006, labelY);
        DrawTextPx(percent, 12, LobbyYellowColor, std::min(x2 - 0.072, x2 - 0.012 - TextWidth(percent, 12)), labelY);
        const double barRight = x2 - 0.012;
        const double barTop = std::min(y - 0.016, GlyphBottom(labelY) - 0.004);
        const double barBottom = barTop - 0.026;
        DrawFilledRect(kDownloadTrack, tx, barTop, barRight, barBottom);
        DrawFilledRect(kDownloadFill, tx, barTop, tx + std::min(progress, 100) / 100.0 * (barRight - tx), barBottom);
        DrawBorderLine(tx, barTop, barRight, barTop, 1.0);
        DrawBorderLine(tx, barBottom, barRight, barBottom, 1.0);
        y = std::min(y - 0.086, barBottom - 0.044);
    }

    const std::vector<Span> first = FirstButtonRow(x1);
    DrawButton(clickRegions, "Join", kActionJoinBattle, 0, first[0].x0, y, first[0].x1, y - buttonHeight);
    DrawButton(clickRegions, "Leave", kActionLeaveBattle, 0, first[1].x0, y, first[1].x1, y - buttonHeight);
    DrawButton(clickRegions, "Launch", kActionLaunchBattle, 0, first[2].x0, y, first[2].x1, y - buttonHeight);
    const double y2 = y - std::max(0.052, buttonHeight + 0.012);
    const std::vector<Span> second = SecondButtonRow(x1);
    DrawButton(clickRegions, "Ready", kActionReady, 0, second[0].x0, y2, second[0].x1, y2 - buttonHeight);
    DrawButton(clickRegions, "Spectate", kActionSpectate, 0, second[1].x0, y2, second[1].x1, y2 - buttonHeight);
    DrawButton(clickRegions, "Sync", kActionSyncBattle, 0, second[2].x0, y2, second[2].x1, y2 - buttonHeight);

    // The room the user is in, whichever battle is selected, down to the
    // panel's bottom margin; a line too long for the panel is shortened (the
    // Room tab shows the users whole).
    const double captionY = std::min(y2 - 0.064, LineBelow(y2 - buttonHeight, 0.01));
    DrawTextDefault("Room users", LobbyGreenColor, tx, captionY);
    const double step = std::max(0.026, TextLineHeight(12));
    double uy = std::min(y2 - 0.094, captionY - step);
    const double userWidth = x2 - 0.012 - (x1 + 0.018);
    for (const varnellobby::RoomUser& user : roomUsers) {
        if (uy < B + 0.02 || GlyphBottom(uy, 12) < lowest)
            break;
        DrawTextPx(EllipsizeText(RoomUserLine(user), userWidth), 12, user.ready ? LobbyLimeColor : LobbyYellowColor,
            x1 + 0.018, uy);
        uy -= step;
    }
}

void VarnelLobbyView::DrawPreviewHint(double x0, double x1, double top, double bottom)
{
    const double width = std::max(x1 - x0, 0.05);
    const std::vector<std::string> lines
        = LayoutWrappedText("Drag to orbit. Middle-drag to pan. Wheel to zoom.", 12, 3, width);
    const double lh = TextLineHeight(12);
    // From the preview's bottom up, as far as the preview reaches.
    double y = std::max(bottom + 0.02, bottom - GlyphBottom(0.0, 12) + 0.006) + lh * static_cast<double>(lines.size() - 1);
    if (GlyphTop(y, 12) > top)
        return;
    const LayoutBox box("map preview", x0 - 0.01, top, x1 + 0.01, bottom);
    for (const std::string& line : lines) {
        DrawTextPx(line, 12, LobbyLimeColor, x0, y);
        y -= lh;
    }
}

void VarnelLobbyView::DrawPlaceholderTexts(const std::vector<PlaceholderText>& texts, double x, double width,
    double x0, double top, double x1, double bottom, double firstY)
{
    // The lines that fit inside the placeholder, in order; in a short preview
    // the last ones are left out (the side panel's lines and the battle's row
    // name the map too).
    const LayoutBox box("map placeholder", x0, top, x1, bottom);
    double y = std::min(firstY, LineBelow(top, 0.004, 12));
    for (size_t i = 0; i < texts.size(); ++i) {
        const PlaceholderText& text = texts[i];
        const double lh = TextLineHeight(text.size);
        for (const std::string& line : LayoutWrappedText(text.text, text.size, text.maxLines, width)) {
            if (GlyphTop(y, text.size) > top || GlyphBottom(y, text.size) < bottom)
                return;
            DrawTextPx(line, text.size, *text.color, x, y);
            y -= lh;
        }
        y -= 0.012;
    }
}
