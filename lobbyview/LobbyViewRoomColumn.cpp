// VarnelLobbyView: the Room tab's right column. The map preview on top; under
// it the battle's engine, game and map, the running downloads, the missing
// content with the buttons that fetch it and the option summary, in a list
// that scrolls when the column cannot hold it whole (the preview gives up its
// height first, down to a third of the column); the vote buttons and the room buttons at
// the foot. A line too long for the column puts its value, its percentage or
// its buttons on a line of its own.
#include "lobbyview/VarnelLobbyView.h"

#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyTextLayout.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/RoomTabLayout.h"
#include "lobbyview/RoomTabText.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace lobbyview;
using varnellobby::BattleInfo;

namespace {

const GLColor kPreviewFill { 0.025f, 0.03f, 0.034f, 1.0f };
const GLColor kPreviewPlaceholderFill { 0.045f, 0.032f, 0.026f, 0.92f };
const GLColor kDownloadTrackFill { 0.012f, 0.02f, 0.028f, 1.0f };
const GLColor kDownloadBarFill { 1.0f, 0.02f, 0.02f, 1.0f };
const GLColor kScrollTrackFill { 0.018f, 0.032f, 0.042f, 1.0f };

// The preview's least height, and the room the scroll bar takes.
constexpr double kLeastPreview = 0.24;
constexpr double kBarRoom = 0.016;

std::string Head(const std::string& text, size_t length)
{
    return text.substr(0, std::min(length, text.size()));
}

// One entry of the column's list: its height and how to draw it from a top.
struct ColumnItem {
    double height { 0.0 };
    std::function<void(double top)> draw;
};

} // namespace

void VarnelLobbyView::DrawRoomColumn(const RoomLayout& g, const BattleInfo& battle)
{
    VarnelLobbyWindow& window = *m_owner;
    ClickRegions& regions = clickRegions;
    const double S = g.start;
    const double R = g.column;
    const double right = g.right;
    const double lh = TextLineHeight(20);
    const double control = g.controlHeight;
    DrawBorderLine(S - 0.007, g.top, S - 0.007, g.bottom + 0.022, 1.0);

    // The foot: the room buttons, each as wide as its label, and the
    // player/spectator selector at the right end, or on a row of its own
    // under them where the row has no room for it.
    const std::vector<std::string> roles { "Player", "Spec" };
    const std::vector<Span> foot = PlaceRow(S,
        { { 0.0, 0.095, ButtonWidthFor("Re-sync") }, { 0.105, 0.185, ButtonWidthFor("Leave") },
            { 0.195, 0.275, ButtonWidthFor("Start") } });
    const double selectorX0 = right - std::max(0.22, SelectorWidthFor(roles));
    const bool selectorOwnRow = selectorX0 < foot.back().x1 + 0.01;
    const double footBottom = g.bottom + 0.03;
    const double selectorTop = footBottom + control;
    const double buttonsTop = selectorOwnRow ? selectorTop + 0.01 + control : selectorTop;
    DrawButton(regions, "Re-sync", kActionSyncBattle, 0, foot[0].x0, buttonsTop, foot[0].x1, buttonsTop - control);
    DrawButton(regions, "Leave", kActionLeaveBattle, 0, foot[1].x0, buttonsTop, foot[1].x1, buttonsTop - control);
    DrawButton(regions, "Start", kActionStartBattle, 0, foot[2].x0, buttonsTop, foot[2].x1, buttonsTop - control);
    DrawSelectorButton(regions, roles, window.room.localSpectator ? 1 : 0, kActionPlayerOrSpectator, selectorX0,
        selectorTop, right, footBottom);

    double listBottom = buttonsTop + 0.012;
    const double now = window.Now();
    if (window.vote.votePromptOpen && (window.vote.votePromptExpiry <= 0.0 || window.vote.votePromptExpiry > now)) {
        const double voteTop = std::max(g.bottom + 0.126, buttonsTop + 0.012 + control);
        DrawButton(regions, "Vote Yes", kActionVoteYes, 0, S, voteTop, S + 0.48 * R, voteTop - control);
        DrawButton(regions, "Vote No", kActionVoteNo, 0, S + 0.52 * R, voteTop, right, voteTop - control);
        listBottom = voteTop + 0.012;
    }

    // The list's entries, right of which the scroll bar keeps its room.
    const double limit = right - kBarRoom;
    const double width = limit - S;
    std::vector<ColumnItem> items;

    // Engine, game and map: the value after the longest label, cut as the
    // Part cuts it and then to the column ("..."; the side panel and the
    // battle's row show it whole).
    const double valueX
        = S + std::max(0.2 * R, std::max({ TextWidth("Engine", 20), TextWidth("Mod", 20), TextWidth("Map", 20) }) + 0.012);
    const size_t cut = static_cast<size_t>(std::clamp((right - valueX) / 0.0105, 18.0, 58.0));
    struct Content {
        const char* label;
        std::string value;
        bool present;
    };
    for (const Content& content : { Content { "Engine", battle.engineVersion, battle.engineLocal },
             Content { "Mod", battle.game, battle.gameLocal }, Content { "Map", battle.map, battle.mapLocal } }) {
        items.push_back({ std::max(0.032, lh), [=](double top) {
                             const double y = TextCentreY(top, top - lh);
                             DrawTextDefault(content.label, LobbyYellowColor, S, y);
                             DrawTextDefault(content.value.empty() ? std::string("(unknown)")
                                                                   : EllipsizeText(Head(content.value, cut), limit - valueX),
                                 content.present ? LobbyLimeColor : LobbyRedColor, valueX, y);
                         } });
    }

    // The last room action that failed, else a sync that failed, in red under
    // the content rows until the next attempt.
    const std::string& notice = !window.room.roomNotice.empty() ? window.room.roomNotice
        : window.sync.syncStatusFailed                          ? window.sync.syncStatusText
                                                           : window.room.roomNotice;
    if (!notice.empty()) {
        const std::vector<std::string> lines = LayoutWrappedText(notice, 12, 2, width);
        const double noticeLine = TextLineHeight(12);
        items.push_back({ static_cast<double>(lines.size()) * noticeLine + 0.012, [=](double top) {
                             double lineTop = top;
                             for (const std::string& line : lines) {
                                 DrawTextPx(line, 12, LobbyRedColor, S, TextCentreY(lineTop, lineTop - noticeLine, 12));
                                 lineTop -= noticeLine;
                             }
                         } });
    }

    // Downloads: the bar behind its label and percentage, or under the label
    // with the percentage on it where the line has no room for both.
    struct Bar {
        int32_t progress;
        const char* label;
    };
    const Bar bars[] { { window.sync.engineProgress, "Downloading engine" }, { window.sync.gameProgress, "Downloading mod" },
        { window.sync.mapProgress, "Downloading map" } };
    const double barHeight = FitHeight(0.026, 12);
    bool anyBar = false;
    for (const Bar& bar : bars) {
        if (bar.progress < 0)
            continue;
        const int32_t p = std::clamp(bar.progress, 0, 100);
        const std::string percent = std::to_string(p) + "%";
        const bool oneLine = TextWidth(bar.label, 12) + TextWidth(percent, 12) + 0.024 <= width;
        const double height = (oneLine ? barHeight : lh + barHeight) + 0.028;
        items.push_back({ height, [=](double top) {
                             double barTop = top;
                             if (!oneLine) {
                                 DrawTextPx(bar.label, 12, LobbyYellowColor, S + 0.006, TextCentreY(top, top - lh, 12));
                                 barTop = top - lh;
                             }
                             const double barBottom = barTop - barHeight;
                             DrawFilledRect(kDownloadTrackFill, S, barTop, limit, barBottom);
                             DrawFilledRect(kDownloadBarFill, S, barTop, S + p / 100.0 * (limit - S), barBottom);
                             DrawBorderLine(S, barTop, limit, barTop, 1.0);
                             DrawBorderLine(S, barBottom, limit, barBottom, 1.0);
                             const double y = TextCentreY(barTop, barBottom, 12);
                             if (oneLine)
                                 DrawTextPx(bar.label, 12, LobbyYellowColor, S + 0.006, y);
                             DrawTextPx(percent, 12, LobbyYellowColor, limit - 0.006 - TextWidth(percent, 12), y);
                         } });
        anyBar = true;
    }
    if (anyBar)
        items.back().height += 0.008;

    // Missing content: each item and its buttons, the buttons on a line of
    // their own where the item's text leaves them no room.
    if (!battle.missing.empty()) {
        items.push_back({ std::max(0.032, lh),
            [=](double top) { DrawTextDefault("Missing content", LobbyGreenColor, S, TextCentreY(top, top - lh)); } });
        for (const std::string& item : battle.missing) {
            struct Button {
                const char* label;
                int32_t action;
                double left;
                double right;
            };
            std::vector<Button> buttons;
            if (item.rfind("engine:", 0) == 0)
                buttons.push_back({ "Download engine", kActionDownloadBattleEngine, 0.52, 1.0 });
            else if (item.rfind("map:", 0) == 0)
                buttons = { { "Download map", kActionDownloadBattleMap, 0.52, 0.76 },
                    { "Find", kActionSearchBattleMap, 0.78, 1.0 } };
            else if (item.rfind("game/mod:", 0) == 0)
                buttons.push_back({ "Sync game", kActionSyncBattle, 0.52, 1.0 });
            std::vector<RowSlot> slots;
            for (const Button& button : buttons)
                slots.push_back({ button.left * R, button.right >= 1.0 ? limit - S : button.right * R,
                    ButtonWidthFor(button.label) });
            std::vector<Span> spans = PlaceRow(S, slots);
            // Buttons end at the column's edge at the latest.
            const double overflow = spans.empty() ? 0.0 : spans.back().x1 - limit;
            if (overflow > 0.0)
                for (Span& span : spans) {
                    span.x0 -= overflow;
                    span.x1 -= overflow;
                }
            const std::string text = Head(item, 36);
            const double textEnd = spans.empty() ? limit : spans.front().x0 - 0.01;
            const bool oneLine = TextWidth(text, 12) <= textEnd - (S + 0.006);
            const double height = (oneLine || spans.empty() ? std::max(lh, control) : lh + control + 0.006) + 0.012;
            items.push_back({ height, [=, &regions](double top) {
                                 // The text ends in "..." only where even a line of its own is too
                                 // short; the Sync tab lists the item whole.
                                 const double textTop = oneLine ? top - (std::max(lh, control) - lh) / 2.0 : top;
                                 DrawTextPx(EllipsizeText(text, (oneLine ? textEnd : limit) - (S + 0.006)), 12,
                                     LobbyRedColor, S + 0.006, TextCentreY(textTop, textTop - lh, 12));
                                 const double buttonTop = oneLine ? top : top - lh - 0.006;
                                 for (size_t i = 0; i < buttons.size(); ++i)
                                     DrawButton(regions, buttons[i].label, buttons[i].action, 0, spans[i].x0, buttonTop,
                                         spans[i].x1, buttonTop - control);
                             } });
        }
        items.back().height += 0.012;
    }

    // The option summary: labels in a column as wide as the longest, values
    // after it, or under the label where the value has no room beside it.
    const MapViewerState& state = mapPreview.state;
    const bool waterPlane = state.HasMesh() && state.mapData.hasWaterPlane;
    const std::vector<RoomOptionRow> options = RoomOptionRows(battle, waterPlane);
    double labels = 0.0;
    for (const RoomOptionRow& row : options)
        labels = std::max(labels, TextWidth(row.label, 12));
    const double optionX = S + std::max(0.5 * R, labels + 0.016);
    for (const RoomOptionRow& row : options) {
        const std::string value = row.value.empty() ? std::string("(unknown)") : Head(row.value, 24);
        const bool beside = TextWidth(value, 12) <= limit - optionX;
        const double height = std::max(0.032, lh) * (beside ? 1.0 : 2.0);
        items.push_back({ height, [=](double top) {
                             const double y = TextCentreY(top, top - lh, 12);
                             DrawTextPx(row.label, 12, LobbyYellowColor, S, y);
                             const double valueX2 = beside ? optionX : S + 0.022;
                             const double valueY = beside ? y : y - std::max(0.032, lh);
                             DrawTextPx(EllipsizeText(value, limit - valueX2), 12,
                                 row.value.empty() ? LobbyGreenColor : LobbyLimeColor, valueX2, valueY);
                         } });
    }

    // The preview takes the Part's height, or less (down to its least) so
    // that the list below it fits.
    double total = 0.0;
    for (const ColumnItem& item : items)
        total += item.height;
    const double previewTop = g.top - 0.006;
    // The list scrolls when it does not fit, so the preview keeps a third of
    // the column at least.
    const double wanted = std::max(0.5 * (g.top - g.bottom), kLeastPreview);
    const double least = std::max(kLeastPreview, 0.3 * (g.top - g.bottom));
    const double room = previewTop - 0.012 - listBottom;
    const double previewHeight = std::clamp(room - total, std::min(least, wanted), wanted);
    const double vb = previewTop - previewHeight;
    DrawRoomPreview(battle, S, previewTop, right, vb);

    // The list, scrolled by whole entries.
    const double listTop = vb - 0.012;
    const int32_t count = static_cast<int32_t>(items.size());
    int32_t maximum = count;
    double tail = 0.0;
    while (maximum > 0 && tail + items[static_cast<size_t>(maximum - 1)].height <= listTop - listBottom + 1e-9)
        tail += items[static_cast<size_t>(--maximum)].height;
    ViewScrollBar& bar = roomColumnArea.bar;
    bar.maximum = maximum;
    bar.offset = std::clamp(bar.offset, 0, bar.maximum);
    roomColumnArea.x0 = S;
    roomColumnArea.top = listTop;
    roomColumnArea.x1 = right;
    roomColumnArea.bottom = listBottom;
    double y = listTop;
    int32_t shown = 0;
    for (int32_t i = bar.offset; i < count; ++i) {
        const ColumnItem& item = items[static_cast<size_t>(i)];
        if (y - item.height < listBottom - 1e-9)
            break;
        item.draw(y);
        y -= item.height;
        ++shown;
    }
    bar.barX0 = right - 0.012;
    bar.barX1 = right - 0.002;
    bar.trackTop = listTop;
    bar.trackBottom = listBottom;
    bar.thumbTop = listTop;
    bar.thumbBottom = listBottom;
    if (bar.maximum > 0) {
        DrawFilledRect(kScrollTrackFill, bar.barX0, listTop, bar.barX1, listBottom);
        PlaceScrollThumb(bar, shown, count, 0.04, false);
        DrawFilledRect(LobbyYellowColor, bar.barX0 + 0.002, bar.thumbTop, bar.barX1 - 0.002, bar.thumbBottom);
    }
}

void VarnelLobbyView::DrawRoomPreview(const BattleInfo& battle, double x0, double top, double x1, double bottom)
{
    MapPreview& preview = mapPreview;
    DrawFilledRect(kPreviewFill, x0, top, x1, bottom);
    preview.viewerRect[0] = x0;
    preview.viewerRect[1] = top;
    preview.viewerRect[2] = x1;
    preview.viewerRect[3] = bottom;
    preview.viewerHovered = IsHovered(x0, top, x1, bottom);

    if (EnsureMapViewer(battle)) {
        DrawMapViewer(battle, x0, top, x1, bottom);
        if (preview.viewerHovered)
            DrawPreviewHint(x0 + 0.01, x1 - 0.01, top, bottom);
    } else {
        const bool local = battle.mapLocal;
        const double px0 = x0 + 0.02;
        const double px1 = x1 - 0.02;
        const double pt = top - 0.03;
        const double pb = bottom + 0.03;
        DrawFilledRect(kPreviewPlaceholderFill, px0, pt, px1, pb);
        const std::string status = !preview.mapStatus.empty() ? preview.mapStatus
            : local                                           ? "map viewer unavailable"
                                                              : "missing local map";
        DrawPlaceholderTexts({ { status, 12, local ? &LobbyYellowColor : &LobbyRedColor, 2 },
                                 { battle.map, 14, local ? &LobbyLimeColor : &LobbyRedColor, 2 },
                                 { local ? "local map detected" : "missing local map", 12,
                                     local ? &LobbyGreenColor : &LobbyRedColor, 1 } },
            x0 + 0.025, std::max(x1 - x0 - 0.05, 0.05), px0, pt, px1, pb, top - 0.06);
    }

    const GLColor& frame = preview.viewerHovered ? LobbyYellowColor : LobbySteelColor;
    DrawLine(frame, x0, top, x1, top, 1.1);
    DrawLine(frame, x0, bottom, x1, bottom, 1.1);
    DrawLine(frame, x0, top, x0, bottom, 1.1);
    DrawLine(frame, x1, top, x1, bottom, 1.1);
}
