// VarnelLobbyView: the Settings tab. Read-only rows for the server, account,
// executables, script folder and mirrors, the repository source selector and
// the unready-on-game-end toggle. The executables are resolved every frame the
// way a launch or a download would find them. Addresses are shown without any
// user or password written into them.
#include "lobbyview/VarnelLobbyView.h"

#include "content/EngineInstallations.h"
#include "content/ToolSearch.h"
#include "lobby/LobbySettings.h"
#include "lobby/LobbyText.h"
#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyTextLayout.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace lobbyview;

namespace {

// Line limit for the rows holding paths and addresses, which can be long; server and username get
// one line.
constexpr int32_t kStackedValueLines = 3;
const char* const kWendrickSource = "wendrick";

} // namespace

void VarnelLobbyView::DrawSettingsTab(double x1, double top, double x2, double bottom)
{
    if (!m_owner)
        return;
    const VarnelLobbyWindow& window = *m_owner;
    const varnellobby::Settings& settings = window.settings;

    // Resolved first because the pakfetch lookup below takes this path as input.
    const std::string engineDisplay = varnellobby::ResolveEngineExecutable(settings, window.sync.content.engines);
    const std::string pakfetchDisplay = varnellobby::ResolvePakfetchDisplayPath(settings, engineDisplay);

    // The title's glyphs start at the body's top.
    const double titleY = std::min(top, top - GlyphTop(0.0, 18));
    DrawTextPx("Settings", 18, LobbyRedColor, x1, titleY);

    TableCellRow row;
    // Y grows upwards, so min picks the lower place: at least 0.06 under the top, and further down
    // when the title's glyphs need it.
    row.y = std::min(top - 0.06, LineBelow(GlyphBottom(titleY, 18), 0.012, 15));
    row.lowerLimit = bottom;
    row.labelX = x1;
    row.stackedX = x1 + 0.022;
    // The lower bound keeps the width positive in a very narrow tab.
    row.stackedWidth = std::max(x2 - row.stackedX - 0.025, 0.07);
    // The value column starts after the longest side-by-side label.
    row.valueX = x1 + std::max(std::clamp(0.3 * (x2 - x1), 0.205, 0.27), TextWidth("Username:", 15) + 0.024);
    // With x1 = 0 and x2 = 0.8 the value column starts at 0.24, unless the label needs more, which
    // leaves a width of 0.535.
    row.valueWidth = std::max(x2 - row.valueX - 0.025, 0.08);

    // The same row is handed to each cell in turn, and its y is read afterwards to place the
    // blocks below, so the order of these calls is the order on screen.
    DrawTableCell(row, "Server:", settings.server_host + ":" + std::to_string(settings.server_port), 1, false);
    DrawTableCell(row, "Username:", settings.username, 1, false);
    DrawTableCell(row, "Varnel binary:", engineDisplay, kStackedValueLines, true);
    DrawTableCell(row, "pakfetch binary:", pakfetchDisplay, kStackedValueLines, true);
    DrawTableCell(row, "Script directory:", varnellobby::CanonicalPathString(settings.script_directory),
        kStackedValueLines, true);
    DrawTableCell(row, "Map mirror:", varnellobby::WithoutUrlCredentials(settings.map_mirror_url), kStackedValueLines,
        true);
    DrawTableCell(row, "Engine mirror:", varnellobby::WithoutUrlCredentials(settings.engine_mirror_url),
        kStackedValueLines, true);

    // Only an exact match selects the second entry; any other value, an empty one included, shows
    // the first.
    const bool wendrick = settings.rapid_repo_source == kWendrickSource;
    // The caption, the selector under it, each as tall as its text needs.
    const std::vector<std::string> sources { "VarnelRTS", "Wendrick" };
    const double selectorHeight = FitHeight(0.052);
    // Takes the lower of two positions, so the selector stays clear of the caption's glyphs when
    // the text is tall.
    const double selectorTop = std::min(row.y - TextLineHeight(15) + 0.006, GlyphBottom(row.y, 15) - 0.006);
    // Caption and selector appear together or not at all. Without room for both, no click region
    // is added and row.y stays put, so the next row moves up.
    if (row.y >= bottom + 0.13 && selectorTop - selectorHeight >= bottom) {
        DrawTextPx("Rapid repo:", 15, LobbyYellowColor, x1, row.y);
        // The selector is at most 0.47 wide and ends 0.025 before the right edge, but the width
        // its labels need overrides both limits.
        DrawSelectorButton(clickRegions, sources, wendrick ? 1 : 0, kActionRapidSource, x1 + 0.022, selectorTop,
            std::max(std::min(x2 - 0.025, x1 + 0.492), x1 + 0.022 + SelectorWidthFor(sources)),
            selectorTop - selectorHeight);
        row.y = std::min(row.y - TextLineHeight(15) - 0.102, LineBelow(selectorTop - selectorHeight, 0.03, 15));
    }

    std::string rapidEnvironment = "(default pakfetch repo)";
    if (wendrick) {
        // An empty master address falls back to the built-in index address, so the row shows a
        // concrete value.
        const std::string master = settings.rapid_repo_master_url.empty()
            ? std::string(varnellobby::kQuandorRepositoryIndexUrl)
            : settings.rapid_repo_master_url;
        rapidEnvironment = "PKF_RAPID_REPO_MASTER=" + varnellobby::WithoutUrlCredentials(master);
    }
    DrawTableCell(row, "Rapid env:", rapidEnvironment, kStackedValueLines, true);

    const double toggleHeight = FitHeight(0.044);
    const double toggleTop = std::min(row.y + 0.01, GlyphTop(row.y, 15));
    // The toggle follows the same rule as the selector: it is drawn whole, with its click region,
    // or skipped without moving row.y.
    if (row.y >= bottom + 0.07 && toggleTop - toggleHeight >= bottom) {
        const char* const label = "Unready on game end";
        // The width is 0.26 or what the label needs, whichever is larger, but here the right edge
        // of the tab is the final limit.
        DrawToggleButton(clickRegions, label, settings.unready_on_game_end, kActionToggleUnreadyOnGameEnd, x1,
            toggleTop, std::min(x2, x1 + std::max(0.26, ToggleWidthFor(label))), toggleTop - toggleHeight);
        row.y = std::min(row.y - 0.068, LineBelow(toggleTop - toggleHeight, 0.024, 13));
    }
    const std::string note = "Settings are saved in " + varnellobby::SettingsFileDisplayPath() + ".";
    const double noteWidth = std::max(x2 - x1 - 0.018, 0.06);
    // The note is laid out once just to count its lines, with the same size, limit and width as
    // the drawing call; the two must stay equal.
    const double noteLines = static_cast<double>(LayoutWrappedText(note, 13, 2, noteWidth).size());
    // The check uses the last line's glyphs: a two-line note is tested one line height below
    // row.y, so the note is never cut off halfway.
    if (row.y >= bottom + 0.03 && GlyphBottom(row.y - (noteLines - 1.0) * TextLineHeight(13), 13) >= bottom)
        DrawWrappedText(note, 13, LobbyGreenColor, 2, x1, row.y, noteWidth);
}
