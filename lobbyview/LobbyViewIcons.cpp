// VarnelLobbyView: side and rank icons and the map preview as the painters
// use them. The pictures come from the view's icon cache; the preview is the
// view's MapPreview, fed with the owning window's local maps, the core's job
// system and what the desktop says about the frame.
#include "lobbyview/VarnelLobbyView.h"

#include "core/Core.h"
#include "core/CoreSDL.h"
#include "core/Rend.h"
#include "desktop/Tavrin.h"
#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <cctype>

using namespace lobbyview;

namespace {

// Colours of the lettered badge. The frame colour fills the whole rectangle first, the side's own
// colour then covers all but a thin rim, and the edge colour goes on last as four lines.
const GLColor kBadgeFrameColor { 0.0f, 0.0f, 0.0f, 1.0f };
const GLColor kBadgeLetterColor { 1.0f, 1.0f, 0.8f, 1.0f };
const GLColor kBadgeEdgeColor { 0.025f, 0.035f, 0.04f, 1.0f };
const GLColor kTooltipFill { 0.006f, 0.012f, 0.018f, 1.0f };

// The side name's first character in upper case (a whole UTF-8 sequence when
// it is not ASCII), "?" for an empty name.
std::string BadgeLetter(const std::string& side)
{
    if (side.empty())
        return "?";
    // Read as unsigned because a plain char may be negative for bytes from 0x80 up: such a byte
    // would pass the ASCII test below, and std::toupper is undefined for negative values other
    // than EOF.
    const unsigned char first = static_cast<unsigned char>(side[0]);
    if (first < 0x80)
        return std::string(1, static_cast<char>(std::toupper(first)));
    size_t length = 1;
    // Continuation bytes have the bit form 10xxxxxx, which the mask 0xC0 reduces to 0x80. For a
    // name starting with the bytes C3 89 the loop stops at length 2. The limit of 4 is the longest
    // UTF-8 sequence, and a sequence cut off by the end of the name yields the bytes there are.
    while (length < side.size() && length < 4 && (static_cast<unsigned char>(side[length]) & 0xC0) == 0x80)
        ++length;
    return side.substr(0, length);
}

const std::vector<varnellobby::LocalMapEntry>& NoMaps()
{
    // Static, so that the reference handed out stays valid after the return.
    static const std::vector<varnellobby::LocalMapEntry> none;
    return none;
}

} // namespace

// Collects what the map preview needs to know about this frame apart from the battle. Parts whose
// source is absent (core, desktop, parent) keep the defaults of MapViewerFrame.
MapViewerFrame VarnelLobbyView::MapFrame() const
{
    MapViewerFrame frame;
    if (g_core != nullptr && g_core->sdl != nullptr) {
        // A reported size of 0 is passed on as 1, so the preview is not given an empty window from
        // here.
        frame.windowWidth = std::max(g_core->sdl->width, 1);
        frame.windowHeight = std::max(g_core->sdl->height, 1);
    }
    const Tavrin* shell = g_core != nullptr ? g_core->shell : nullptr;
    if (shell != nullptr && parent != nullptr && shell->occlusionCulling) {
        frame.cullingOn = true;
        frame.covers = CollectViewerCovers(*shell, parent->id);
    }
    // One true condition is enough: focus or pointer on the view, a running orbit or pan drag, or
    // the owning window being focused or dragged.
    frame.interacting = focused || hover || mapPreview.orbitDrag || mapPreview.panDrag
        || (m_owner != nullptr && (m_owner->focused || m_owner->IsBeingDragged()));
    return frame;
}

bool VarnelLobbyView::EnsureMapViewer(const varnellobby::BattleInfo& battle)
{
    // Both arms name an existing list, so the choice binds a reference and copies no maps. Without
    // an owner the viewer gets the empty list.
    const std::vector<varnellobby::LocalMapEntry>& maps = m_owner != nullptr ? m_owner->sync.content.maps : NoMaps();
    return mapPreview.EnsureMapViewer(battle, maps, g_core != nullptr ? g_core->jobs : nullptr);
}

void VarnelLobbyView::DrawMapViewer(
    const varnellobby::BattleInfo& battle, double x1, double yTop, double x2, double yBottom)
{
    // The 3D pass needs the program's window (its size places the viewport).
    if (g_core == nullptr || g_core->sdl == nullptr)
        return;
    static const std::vector<varnellobby::StartRect> noStartRects;
    const std::vector<varnellobby::StartRect>& startRects
        = m_owner != nullptr ? m_owner->room.startRects : noStartRects;
    // Taken once, so that the digest and the drawing that follows it work from the same frame
    // values.
    const MapViewerFrame frame = MapFrame();
    Rend* rend = g_core->rend;
    // Without a renderer there is no list of draws to join, so the preview draws at once.
    if (rend == nullptr) {
        mapPreview.DrawMapViewer(battle, x1, yTop, x2, yBottom, startRects, frame);
        return;
    }
    // The 3D pass draws with GL of its own at its place among the frame's
    // draws, when the frame is drawn; its digest says whether it changed.
    const uint64_t digest = mapPreview.DrawDigest(battle, x1, yTop, x2, yBottom, startRects, frame);
    // The callback runs after this method has returned, so the battle, the start rectangles and
    // the frame are captured as copies. Only the view itself is held by pointer: it has to live
    // until the frame has been drawn.
    rend->DrawExternal(digest, [this, battle, x1, yTop, x2, yBottom, rects = startRects, frame] {
        mapPreview.DrawMapViewer(battle, x1, yTop, x2, yBottom, rects, frame);
    });
}

const varnellobby::ContentPicture* VarnelLobbyView::GetFactionIcon(const std::string& side)
{
    // The lookup holds pointers into the owner's battle, settings and content, so it is built
    // afresh for each call and not kept. Without an owner, or without a current battle for the
    // game, those fields keep their defaults.
    varnellobby::FactionIconLookup lookup;
    if (m_owner != nullptr) {
        if (const varnellobby::BattleInfo* battle = m_owner->CurrentBattle())
            lookup.game = &battle->game;
        lookup.settings = &m_owner->settings;
        lookup.database = &m_owner->sync.content;
    }
    return iconCache.GetFactionIcon(side, lookup);
}

void VarnelLobbyView::ClearFactionIcons()
{
    iconCache.ClearFactionIcons();
}

void VarnelLobbyView::DrawFactionIcon(const std::string& side, double x1, double yTop, double x2, double yBottom)
{
    // A picture that could not be had is recognised by ok or by a zero texture; the pointer itself
    // is expected to be non-null, as in DrawRankIcon.
    const varnellobby::ContentPicture* picture = GetFactionIcon(side);
    if (picture->ok && picture->texture != 0) {
        DrawTexturedQuad(picture->texture, x1, yTop, x2, yBottom);
        return;
    }
    // No texture: a lettered badge in the side's colour.
    const std::array<float, 4> fill = varnellobby::SideBadgeColour(side);
    DrawFilledRect(kBadgeFrameColor, x1, yTop, x2, yBottom);
    // Y grows upwards here, so subtracting from yTop and adding to yBottom both move inwards and
    // leave a rim of 0.002 on each side.
    DrawFilledRect(GLColor { fill[0], fill[1], fill[2], fill[3] }, x1 + 0.002, yTop - 0.002, x2 - 0.002,
        yBottom + 0.002);
    // The letter starts at 34% of the width, which puts a single narrow character near the middle:
    // in a badge from 0.10 to 0.20 it starts at 0.134.
    DrawTextPx(BadgeLetter(side), 11, kBadgeLetterColor, x1 + 0.34 * (x2 - x1), TextCentreY(yTop, yBottom, 11));
    DrawThinLine(kBadgeEdgeColor, x1, yTop, x2, yTop);
    DrawThinLine(kBadgeEdgeColor, x1, yBottom, x2, yBottom);
    DrawThinLine(kBadgeEdgeColor, x1, yTop, x1, yBottom);
    DrawThinLine(kBadgeEdgeColor, x2, yTop, x2, yBottom);
}

void VarnelLobbyView::DrawRankIcon(int32_t rank, double x1, double yTop, double x2, double yBottom)
{
    const varnellobby::ContentPicture* picture = iconCache.GetRankIcon(rank);
    LobbyCanvas& canvas = ActiveCanvas();
    // From here on this box replaces the rectangle passed in, for the picture, the text and the
    // hover test alike.
    const varnellobby::IconRect box
        = varnellobby::RankIconBox({ x1, yTop, x2, yBottom }, canvas.WindowWidth(), canvas.WindowHeight());
    if (picture->ok && picture->texture != 0) {
        DrawTexturedQuad(picture->texture, box.x1, box.yTop, box.x2, box.yBottom);
    } else {
        const double y = TextCentreY(box.yTop, box.yBottom, 11);
        // Ranks count from 0 but are shown from 1, so rank 0 reads "1". Widening before the
        // addition keeps the largest int32_t from overflowing. A negative rank shows "?".
        if (rank >= 0)
            DrawTextPx(std::to_string(static_cast<int64_t>(rank) + 1), 11, LobbyLimeColor, box.x1 + 0.003, y);
        else
            DrawTextPx("?", 11, LobbyGreenColor, box.x1 + 0.003, y);
    }
    // The tooltip is only noted here, anchored at the icon's top right corner; DrawRankTooltip
    // does the painting. If several hovered icons are drawn, the last one wins.
    if (IsHovered(box.x1, box.yTop, box.x2, box.yBottom)) {
        rankTooltipVisible = true;
        rankTooltipRank = rank;
        rankTooltipX = box.x2;
        rankTooltipY = box.yTop;
    }
}

void DrawRankTooltip(VarnelLobbyView&, int32_t rank, double x, double y)
{
    const std::string text = varnellobby::RankTooltipText(rank);
    LobbyCanvas& canvas = ActiveCanvas();
    const int32_t windowWidth = canvas.WindowWidth();
    double charWidth = 0.01;
    if (canvas.HasRenderer() && canvas.HasText() && windowWidth > 0) {
        const int32_t cell = canvas.CellWidth(EffectiveTextSize(20));
        // The window is 2.0 units wide in drawing coordinates, so a cell of 10 pixels in a window
        // of 1000 gives 0.02. The fixed 0.01 stays when there is no renderer, text or usable size
        // to measure with.
        if (cell > 0)
            charWidth = 2.0 * cell / windowWidth;
    }
    // A named object, so it lives until the function returns, after the last draw below.
    const OverlayLayer layer("rank tooltip");
    varnellobby::IconRect box = varnellobby::RankTooltipBox(x, y, text.size(), charWidth);
    // As tall as its line of text.
    box.yBottom = std::min(box.yBottom, box.yTop - FitHeight(0.038, 12));
    DrawFilledRect(kTooltipFill, box.x1, box.yTop, box.x2, box.yBottom);
    DrawLine(LobbyYellowColor, box.x1, box.yTop, box.x2, box.yTop, 1.2);
    DrawBorderLine(box.x1, box.yBottom, box.x2, box.yBottom, 1.0);
    DrawBorderLine(box.x1, box.yTop, box.x1, box.yBottom, 1.0);
    DrawBorderLine(box.x2, box.yTop, box.x2, box.yBottom, 1.0);
    const LayoutBox label("tooltip", box.x1, box.yTop, box.x2, box.yBottom);
    DrawTextPx(text, 12, LobbyYellowColor, box.x1 + 0.01, TextCentreY(box.yTop, box.yBottom, 12));
}
