// VarnelLobbyView: the Sync tab. It summarises what the last content scan
// found, shows the latest content status line and the selected battle's sync
// state with its missing items, and lists the local engines, one of which
// can be made the default. Its buttons rescan, sync the selected battle,
// fetch the selected battle's engine and clean the rapid cache; a warning
// box covers the tab while the mouse rests on the last of these.
#include "lobbyview/VarnelLobbyView.h"

#include "content/EngineInstallations.h"
#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyTextLayout.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace lobbyview;

namespace {

const GLColor kDefaultRowFill { 0.06f, 0.13f, 0.08f, 1.0f };
const GLColor kWarningOuterFill { 0.008f, 0.01f, 0.012f, 1.0f };
const GLColor kWarningInnerFill { 0.075f, 0.018f, 0.012f, 1.0f };

// The engine's data folder joined with a name, as text.
std::string DataFolder(const std::filesystem::path& base, const char* name)
{
    return (base / name).string();
}

// The clean-up warning shown while the mouse rests on "Clean rapid cache":
// as tall as its title and its whole text need.
void DrawCleanupWarning(double x0, double x1, double bb)
{
    const OverlayLayer layer("clean-up warning");
    const double bw = std::clamp((x1 - x0) - 0.03, 0.46, 0.76);
    double bl = x0 + 0.258;
    if (bl + bw > x1)
        bl = std::max(x1 - bw, x0);
    const double br = bl + bw;
    const double top = bb - 0.012;
    const std::filesystem::path data = varnellobby::DefaultEngineDataDir();
    const std::string body = "Warning: this deletes Varnel RTS rapid data files under " + data.string() + ". "
        + "Use only when you need to resynchronize game/mod files, for example after a hash mismatch or switching "
          "rapid repos. "
        + "Folders affected: " + DataFolder(data, "rapid") + ", " + DataFolder(data, "pool") + ", "
        + DataFolder(data, "cache") + ".";
    const int32_t bodyLines = std::max<int32_t>(5,
        static_cast<int32_t>(LayoutWrappedText(body, 15, std::numeric_limits<int32_t>::max(), bw - 0.028).size()));
    const double titleY = std::min(top - 0.022, top - 0.008 - GlyphTop(0.0, 16));
    const double bodyY = std::min(top - 0.058, GlyphBottom(titleY, 16) - 0.008 - GlyphTop(0.0, 15));
    const double bottom = std::min(top - 0.178,
        GlyphBottom(bodyY - static_cast<double>(bodyLines - 1) * TextLineHeight(15), 15) - 0.012);
    DrawFilledRect(kWarningOuterFill, bl, top, br, bottom);
    DrawFilledRect(kWarningInnerFill, bl + 0.004, top - 0.004, br - 0.004, bottom + 0.004);
    DrawLine(LobbyRedColor, bl, top, br, top, 2.0);
    DrawBorderLine(bl, bottom, br, bottom, 1.2);
    DrawBorderLine(bl, top, bl, bottom, 1.2);
    DrawBorderLine(br, top, br, bottom, 1.2);
    const LayoutBox box("warning box", bl, top, br, bottom);
    DrawTextPx("Delete rapid/pool/cache", 16, LobbyRedColor, bl + 0.014, titleY);
    DrawWrappedText(body, 15, LobbyYellowColor, bodyLines, bl + 0.014, bodyY, bw - 0.028);
}

} // namespace

void VarnelLobbyView::DrawSyncTab(double x0, double y0, double x1, double yb)
{
    if (!m_owner)
        return;
    VarnelLobbyWindow& window = *m_owner;
    const varnellobby::LocalContentDatabase& content = window.sync.content;
    const double lh12 = TextLineHeight(12);
    const double lh13 = TextLineHeight(13);
    const double lh15 = TextLineHeight(15);
    const double lh16 = TextLineHeight(16);
    const double tw = std::max(x1 - x0 - 0.024, 0.08);
    const double bh = lh13 + 0.016;

    // The title's glyphs start at the body's top.
    const double titleY = std::min(y0, y0 - GlyphTop(0.0, 18));
    DrawTextPx("Local content", 18, LobbyYellowColor, x0, titleY);
    const double pathsY = std::min(y0 - lh15 - 0.004, GlyphBottom(titleY, 18) - 0.004 - GlyphTop(0.0, 15));
    DrawTextPx("Scanned paths: " + std::to_string(content.roots.size()), 15, LobbyLimeColor, x0, pathsY);
    DrawTextPx(EllipsizeText("Engines: " + std::to_string(content.engines.size()) + "  Maps: "
                       + std::to_string(content.maps.size()) + "  Games/mods: " + std::to_string(content.games.size()),
                   tw),
        15, LobbyLimeColor, x0, pathsY - lh15);

    // The buttons, each as wide as its label needs.
    const double bt = std::min(y0 - 3 * lh15 - 0.026, GlyphBottom(pathsY - lh15, 15) - 0.012);
    const double bb = bt - bh;
    const std::vector<Span> spans = PlaceRow(x0,
        { { 0.0, 0.12, ButtonWidthFor("Rescan") }, { 0.134, 0.244, ButtonWidthFor("Sync") },
            { 0.258, 0.258 + std::clamp(tw - 0.258, 0.205, 0.28), ButtonWidthFor("Clean rapid cache") } });
    DrawButton(clickRegions, "Rescan", kActionRescanContent, 0, spans[0].x0, bt, spans[0].x1, bb);
    DrawButton(clickRegions, "Sync", kActionSyncBattle, 0, spans[1].x0, bt, spans[1].x1, bb);
    const double cleanX0 = spans[2].x0;
    const double cleanX1 = std::max(std::min(spans[2].x1, x1), cleanX0 + ButtonWidthFor("Clean rapid cache"));
    DrawButton(clickRegions, "Clean rapid cache", kActionCleanRapidCache, 0, cleanX0, bt, cleanX1, bb);
    const bool cleanHovered = IsHovered(cleanX0, bt, cleanX1, bb);

    double y = std::min(bb - 0.026, LineBelow(bb, 0.012, 14));
    // A status too long for two lines ends in "...": the Log tab has it whole.
    if (!window.sync.syncStatusText.empty()) {
        y = DrawWrappedText("Progress: " + window.sync.syncStatusText, 14,
                window.sync.syncStatusFailed ? LobbyRedColor : LobbyYellowColor, 2, x0, y, tw)
            - 0.016;
    } else if (const std::string hint = varnellobby::MirrorSetupHint(window.settings, true, true); !hint.empty()) {
        // In the status line's place while there is no status to show.
        y = DrawWrappedText(hint, 14, LobbyYellowColor, 2, x0, y, tw) - 0.016;
    }

    const int32_t row = window.selectedBattleRow;
    if (row >= 0 && static_cast<size_t>(row) < window.shownBattles.size()) {
        const varnellobby::BattleInfo& battle = window.shownBattles[static_cast<size_t>(row)];
        const bool download = !battle.engineLocal && !battle.engineVersion.empty();
        const double downloadWidth = std::max(0.185, ButtonWidthFor("Download engine"));
        DrawWrappedText("Selected battle sync: " + varnellobby::ContentStatusName(battle.syncState), 15,
            battle.syncState == varnellobby::ContentStatusReady ? LobbyLimeColor : LobbyYellowColor, 1, x0, y,
            std::max(tw - std::max(0.205, downloadWidth + 0.02), 0.08));
        // Fetches the selected battle's engine (parameter 1), whichever room
        // the user sits in; centred on the line.
        if (download)
            DrawButton(clickRegions, "Download engine", kActionDownloadBattleEngine, 1, x1 - downloadWidth,
                std::max(y + 0.016, y + GlyphLift(15) + bh / 2.0), x1,
                std::max(y + 0.016, y + GlyphLift(15) + bh / 2.0) - bh);
        y -= std::max(bh, lh15) + 0.01;
        for (const std::string& item : battle.missing) {
            if (y < yb + 0.02 || GlyphBottom(y, 14) < yb)
                break;
            y = DrawWrappedText(item, 14, LobbyRedColor, 2, x0 + 0.02, y, std::max(tw - 0.02, 0.06)) - 0.008;
        }
    }

    const double managerY = std::min(y - 0.018, LineBelow(GlyphBottom(y + lh15, 14), 0.01, 16));
    DrawTextPx("Engine manager", 16, LobbyYellowColor, x0, managerY);
    std::string resolved = varnellobby::ResolveEngineExecutable(window.settings, content.engines);
    if (resolved.empty())
        resolved = "(auto)";
    const double tt
        = DrawWrappedText("Default: " + resolved, 13, LobbyGreenColor, 2, x0, managerY - lh16 - 0.01, tw)
        - 0.014;

    if (content.engines.empty()) {
        DrawWrappedText("No local Varnel/Torvik engines detected. Rescan content or sync a selected battle engine.",
            13, LobbyRedColor, 2, x0 + 0.012, tt, tw - 0.012);
    } else {
        // The header strip starts below the default's glyphs; the version
        // column is as wide as the 16 characters it shows.
        const double rh = lh12 + 0.02;
        const double top = std::min(tt, GlyphBottom(tt + 0.014 + lh13, 13) - 0.006);
        const double executableX = x0 + std::max(0.23, 0.012 + TextWidth(16, 20) + 0.02);
        DrawFilledRect(kListHeaderFillColor, x0, top, x1, top - rh);
        DrawTextDefault("Version", LobbyRedColor, x0 + 0.012, TextCentreY(top, top - rh));
        DrawTextDefault("Executable", LobbyRedColor, executableX, TextCentreY(top, top - rh));
        const double fit = std::floor((top - rh - yb) / rh);
        const size_t shown = std::min(content.engines.size(), fit > 0.0 ? static_cast<size_t>(fit) : size_t { 0 });
        const std::string& configured = window.settings.engine_executable;
        const std::filesystem::path configuredPath = std::filesystem::path(configured).lexically_normal();
        const double buttonWidth = std::max({ 0.086, ButtonWidthFor("Default"), ButtonWidthFor("Use") });
        const double buttonX0 = x1 - 0.01 - buttonWidth;
        // A path too long for its column ends in "...": the Settings tab shows
        // the default engine's path whole.
        const double pathWidth = std::max(buttonX0 - 0.01 - executableX, 0.06);
        for (size_t i = 0; i < shown; ++i) {
            const varnellobby::EngineEntry& engine = content.engines[i];
            const double r = top - static_cast<double>(i + 1) * rh;
            const bool isDefault = !configured.empty() && configuredPath == engine.executable.lexically_normal();
            const bool usable = varnellobby::IsEngineKindUsable(engine.kind);
            const double textY = TextCentreY(r, r - rh);
            DrawFilledRect(isDefault ? kDefaultRowFill : (i % 2 == 0 ? kListEvenRowColor : kListOddRowColor), x0, r, x1, r - rh);
            DrawTextDefault(engine.versionLabel.substr(0, 16),
                isDefault ? LobbyYellowColor : (usable ? LobbyLimeColor : LobbyRedColor), x0 + 0.012, textY);
            DrawTextPx(EllipsizeText(std::string(engine.kind == varnellobby::kEngineKindNative ? "linux" : "unknown")
                               + "  " + engine.executable.string(),
                           pathWidth),
                12, usable ? LobbyGreenColor : LobbyRedColor, executableX, textY);
            DrawButton(clickRegions, isDefault ? "Default" : "Use", kActionEngineRow, static_cast<int32_t>(i),
                buttonX0, r - 0.006, x1 - 0.01, r - rh + 0.006);
        }
    }

    if (cleanHovered)
        DrawCleanupWarning(x0, x1, bb);
}
