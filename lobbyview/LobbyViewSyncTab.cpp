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

// The clean-up warning shown while the mouse rests on "Clean rapid cache".
void DrawCleanupWarning(double x0, double x1, double bb)
{
    const double bw = std::clamp((x1 - x0) - 0.03, 0.46, 0.76);
    double bl = x0 + 0.258;
    if (bl + bw > x1)
        bl = std::max(x1 - bw, x0);
    const double br = bl + bw;
    const double top = bb - 0.012;
    const double bottom = top - 0.178;
    DrawFilledRect(kWarningOuterFill, bl, top, br, bottom);
    DrawFilledRect(kWarningInnerFill, bl + 0.004, top - 0.004, br - 0.004, bottom + 0.004);
    DrawLine(LobbyRedColor, bl, top, br, top, 2.0);
    DrawBorderLine(bl, bottom, br, bottom, 1.2);
    DrawBorderLine(bl, top, bl, bottom, 1.2);
    DrawBorderLine(br, top, br, bottom, 1.2);
    DrawTextPx("Delete rapid/pool/cache", 16, LobbyRedColor, bl + 0.014, top - 0.022);
    const std::filesystem::path data = varnellobby::DefaultEngineDataDir();
    const std::string body = "Warning: this deletes Varnel RTS rapid data files under " + data.string() + ". "
        + "Use only when you need to resynchronize game/mod files, for example after a hash mismatch or switching "
          "rapid repos. "
        + "Folders affected: " + DataFolder(data, "rapid") + ", " + DataFolder(data, "pool") + ", "
        + DataFolder(data, "cache") + ".";
    DrawWrappedText(body, 15, LobbyYellowColor, 5, bl + 0.014, top - 0.058, bw - 0.028);
}

} // namespace

void VarnelLobbyView::DrawSyncTab(double x0, double y0, double x1, double yb)
{
    if (!m_owner)
        return;
    VarnelLobbyWindow& window = *m_owner;
    const varnellobby::LocalContentDatabase& content = window.content;
    const double lh12 = TextLineHeight(12);
    const double lh13 = TextLineHeight(13);
    const double lh15 = TextLineHeight(15);
    const double lh16 = TextLineHeight(16);
    const double tw = std::max(x1 - x0 - 0.024, 0.08);
    const double bh = lh13 + 0.016;

    DrawTextPx("Local content", 18, LobbyYellowColor, x0, y0);
    DrawTextPx("Scanned paths: " + std::to_string(content.roots.size()), 15, LobbyLimeColor, x0, y0 - lh15 - 0.004);
    DrawTextPx("Engines: " + std::to_string(content.engines.size()) + "  Maps: " + std::to_string(content.maps.size())
            + "  Games/mods: " + std::to_string(content.games.size()),
        15, LobbyLimeColor, x0, y0 - 2 * lh15 - 0.004);

    const double bt = y0 - 3 * lh15 - 0.026;
    const double bb = bt - bh;
    DrawButton(clickRegions, "Rescan", kActionRescanContent, 0, x0, bt, x0 + 0.12, bb);
    DrawButton(clickRegions, "Sync", kActionSyncBattle, 0, x0 + 0.134, bt, x0 + 0.244, bb);
    const double cleanX0 = x0 + 0.258;
    const double cleanX1 = std::min(cleanX0 + std::clamp(tw - 0.258, 0.205, 0.28), x1);
    DrawButton(clickRegions, "Clean rapid cache", kActionCleanRapidCache, 0, cleanX0, bt, cleanX1, bb);
    const bool cleanHovered = IsHovered(cleanX0, bt, cleanX1, bb);

    double y = bb - 0.026;
    if (!window.syncStatusText.empty()) {
        y = DrawWrappedText("Progress: " + window.syncStatusText, 14,
                window.syncStatusFailed ? LobbyRedColor : LobbyYellowColor, 2, x0, y, tw)
            - 0.016;
    } else if (const std::string hint = varnellobby::MirrorSetupHint(window.settings, true, true); !hint.empty()) {
        // In the status line's place while there is no status to show.
        y = DrawWrappedText(hint, 14, LobbyYellowColor, 2, x0, y, tw) - 0.016;
    }

    const int32_t row = window.selectedBattleRow;
    if (row >= 0 && static_cast<size_t>(row) < window.shownBattles.size()) {
        const varnellobby::BattleInfo& battle = window.shownBattles[static_cast<size_t>(row)];
        DrawWrappedText("Selected battle sync: " + varnellobby::ContentStatusName(battle.syncState), 15,
            battle.syncState == varnellobby::ContentStatusReady ? LobbyLimeColor : LobbyYellowColor, 1, x0, y,
            std::max(tw - 0.205, 0.08));
        // Fetches the selected battle's engine (parameter 1), whichever room
        // the user sits in.
        if (!battle.engineLocal && !battle.engineVersion.empty())
            DrawButton(clickRegions, "Download engine", kActionDownloadBattleEngine, 1, x1 - 0.185, y + 0.016, x1,
                y + 0.016 - bh);
        y -= std::max(bh, lh15) + 0.01;
        for (const std::string& item : battle.missing) {
            if (y < yb + 0.02)
                break;
            y = DrawWrappedText(item, 14, LobbyRedColor, 2, x0 + 0.02, y, std::max(tw - 0.02, 0.06)) - 0.008;
        }
    }

    DrawTextPx("Engine manager", 16, LobbyYellowColor, x0, y - 0.018);
    y -= 0.018;
    std::string resolved = varnellobby::ResolveEngineExecutable(window.settings, content.engines);
    if (resolved.empty())
        resolved = "(auto)";
    const double tt = DrawWrappedText("Default: " + resolved, 13, LobbyGreenColor, 2, x0, y - lh16 - 0.01, tw) - 0.014;

    if (content.engines.empty()) {
        DrawWrappedText("No local Varnel/Torvik engines detected. Rescan content or sync a selected battle engine.",
            13, LobbyRedColor, 2, x0 + 0.012, tt, tw - 0.012);
    } else {
        const double rh = lh12 + 0.02;
        DrawFilledRect(kListHeaderFillColor, x0, tt, x1, tt - rh);
        DrawTextDefault("Version", LobbyRedColor, x0 + 0.012, tt - 0.02);
        DrawTextDefault("Executable", LobbyRedColor, x0 + 0.23, tt - 0.02);
        const double fit = std::floor((tt - rh - yb) / rh);
        const size_t shown = std::min(content.engines.size(), fit > 0.0 ? static_cast<size_t>(fit) : size_t { 0 });
        const std::string& configured = window.settings.engine_executable;
        const std::filesystem::path configuredPath = std::filesystem::path(configured).lexically_normal();
        const double pathWidth = std::max(x1 - x0 - 0.346, 0.06);
        for (size_t i = 0; i < shown; ++i) {
            const varnellobby::EngineEntry& engine = content.engines[i];
            const double r = tt - static_cast<double>(i + 1) * rh;
            const bool isDefault = !configured.empty() && configuredPath == engine.executable.lexically_normal();
            const bool usable = varnellobby::IsEngineKindUsable(engine.kind);
            DrawFilledRect(isDefault ? kDefaultRowFill : (i % 2 == 0 ? kListEvenRowColor : kListOddRowColor), x0, r, x1, r - rh);
            DrawTextDefault(engine.versionLabel.substr(0, 16),
                isDefault ? LobbyYellowColor : (usable ? LobbyLimeColor : LobbyRedColor), x0 + 0.012, r - 0.02);
            DrawWrappedText(std::string(engine.kind == varnellobby::kEngineKindNative ? "linux" : "unknown") + "  "
                    + engine.executable.string(),
                12, usable ? LobbyGreenColor : LobbyRedColor, 1, x0 + 0.23, r - 0.02, pathWidth);
            DrawButton(clickRegions, isDefault ? "Default" : "Use", kActionEngineRow, static_cast<int32_t>(i),
                x1 - 0.096, r - 0.006, x1 - 0.01, r - rh + 0.006);
        }
    }

    if (cleanHovered)
        DrawCleanupWarning(x0, x1, bb);
}
