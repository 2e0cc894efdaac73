// VarnelLobbyView: the Downloads tab, the front end of the map mirror: its
// buttons and search field, the filtered map index with the list's scroll bar,
// and the newest download job with its status and last log lines.
#include "lobbyview/VarnelLobbyView.h"

#include "lobby/LobbyText.h"
#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyTextLayout.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <algorithm>
#include <cmath>
#include <mutex>

using namespace lobbyview;

namespace {

const GLColor kSelectedRowFill { 0.06f, 0.15f, 0.12f, 1.0f };
const GLColor kRowLine { 0.03f, 0.065f, 0.085f, 1.0f };
const GLColor kTrackFill { 0.018f, 0.032f, 0.042f, 1.0f };

// Lines of the newest job's log shown under its status.
constexpr size_t kJobLogLines = 4;

// One window pixel in x units.
double PixelUnit()
{
    const LobbyCanvas& canvas = ActiveCanvas();
    const int32_t width = canvas.HasPlatform() ? canvas.WindowWidth() : 0;
    return width > 0 ? 2.0 / width : 0.0015625;
}

// What the job panel shows of the newest job; copied under the manager's
// lock so the worker can go on writing the job.
struct JobSnapshot {
    int32_t id { 0 };
    std::string kind;
    std::string label;
    int32_t state { 0 };
    std::string status;
    std::vector<std::string> newestLines;
};

} // namespace

const std::vector<int32_t>& VarnelLobbyView::MapListRows()
{
    static const std::vector<int32_t> kNone;
    if (!m_owner)
        return kNone;
    m_mapList.Update(m_owner->sync.downloads, m_owner->sync.content.maps, m_owner->sync.mapSearch, downloadsMissingOnly);
    return m_mapList.KeptRows();
}

void VarnelLobbyView::DrawDownloadsTab(double x0, double y0, double x1, double yb)
{
    if (!m_owner)
        return;
    VarnelLobbyWindow& window = *m_owner;
    const double p = PixelUnit();
    const double lh13 = TextLineHeight(13);
    const double lh18 = TextLineHeight(18);

    // The title's glyphs start at the body's top.
    const double titleY = std::min(y0, y0 - GlyphTop(0.0, 18));
    DrawTextPx("Marloe map downloads", 18, LobbyYellowColor, x0, titleY);

    const double bt = std::min(y0 - lh18 - 0.02, GlyphBottom(titleY, 18) - 0.012);
    const double bb = bt - 0.016 - lh13;
    const size_t selected = window.sync.selectedMapRows.size();
    const std::string downloadLabel = selected >= 2 ? "Download " + std::to_string(selected) : std::string("Download");
    // Each control as wide as its label needs; the search field follows them.
    const std::vector<Span> spans = PlaceRow(x0,
        { { 0.0, 150 * p, ButtonWidthFor("Refresh index") },
            { 160 * p, 282 * p, std::max(ButtonWidthFor(downloadLabel), ButtonWidthFor("Download 99")) },
            { 292 * p, 420 * p, ButtonWidthFor("Battle map") }, { 430 * p, 548 * p, ToggleWidthFor("Missing") } });
    DrawButton(clickRegions, "Refresh index", kActionRefreshMapIndex, 0, spans[0].x0, bt, spans[0].x1, bb);
    DrawButton(clickRegions, downloadLabel, kActionDownloadSelectedMaps, 0, spans[1].x0, bt, spans[1].x1, bb);
    DrawButton(clickRegions, "Battle map", kActionDownloadBattleMap, 0, spans[2].x0, bt, spans[2].x1, bb);
    DrawToggleButton(clickRegions, "Missing", downloadsMissingOnly, kActionToggleMissingOnly, spans[3].x0, bt,
        spans[3].x1, bb);
    const double searchX = std::max(x0 + 568 * p, spans[3].x1 + 20 * p);
    if (x1 > x0 + 728 * p && x1 - searchX >= FieldLabelWidth("Search") + 0.13)
        DrawTextField("Search", window.sync.mapSearch, false, kFieldMapSearch, searchX, bt, x1);

    // The status line, and the number of selected maps at its right end; a
    // status too long for the line ends in "..." (the Log tab has it whole).
    const double lineY = std::min(bb - 0.028, LineBelow(std::min(bb, bt - FieldHeight()), 0.006, 13));
    const std::string selectedText = std::to_string(selected) + " selected";
    const double selectedX = x1 - std::max(130 * p, TextWidth(selectedText, 20));
    const double statusRight = selected > 0 ? selectedX - 0.02 : x1 - 0.02;
    if (!window.sync.syncStatusText.empty())
        DrawWrappedText(window.sync.syncStatusText, 13, window.sync.syncStatusFailed ? LobbyRedColor : LobbyGreenColor, 1, x0,
            lineY, std::max(statusRight - x0, 0.08));
    if (selected > 0)
        DrawTextDefault(selectedText, LobbyYellowColor, selectedX, lineY);

    // The job panel at the bottom is as tall as its six lines need.
    const double jobTop = yb + std::max(0.158, 0.03 + 6.0 * TextLineHeight(12));
    DrawMapList(x0, std::min(bb - 0.064, GlyphBottom(lineY, 13) - 0.012), x1, jobTop + 0.02);
    DrawDownloadJob(x0, x1, jobTop);
}

void VarnelLobbyView::DrawMapList(double x0, double lt, double x1, double lb)
{
    VarnelLobbyWindow& window = *m_owner;
    const double p = PixelUnit();
    const double rh = TextLineHeight(13) + 0.012;
    const double hb = lt - rh;
    const double sx = x1 - 14 * p;
    const double cr = sx - 8 * p;
    const double nameX = x0 + 12 * p;
    // The Source and Local columns are as wide as their titles and values.
    const double sourceX = cr - std::max(95 * p, TextWidth("Source", 20) + 8 * p);
    const double localX = sourceX - std::max(75 * p, TextWidth("Local", 20) + 12 * p);
    const double headerY = TextCentreY(lt, hb);

    DrawFilledRect(kListHeaderFillColor, x0, lt, cr, hb);
    DrawTextDefault("Map archive", LobbyRedColor, nameX, headerY);
    DrawTextDefault("Local", LobbyRedColor, localX, headerY);
    DrawTextDefault("Source", LobbyRedColor, sourceX, headerY);

    const std::vector<int32_t>& kept = MapListRows();
    const int64_t keptCount = static_cast<int64_t>(kept.size());
    const double room = (hb - lb) / rh;
    const int64_t visible = room > 0.0 ? static_cast<int64_t>(room) : 0;
    const int64_t maximum = std::max<int64_t>(0, keptCount - visible);
    ViewScrollBar& bar = downloadsMapArea.bar;
    bar.maximum = static_cast<int32_t>(maximum);
    bar.offset = static_cast<int32_t>(std::clamp<int64_t>(bar.offset, 0, maximum));
    downloadsMapArea.x0 = x0;
    downloadsMapArea.top = hb;
    downloadsMapArea.x1 = cr;
    downloadsMapArea.bottom = lb;

    const double nameWidth = std::max(localX - x0 - 20 * p, 0.06);
    for (int64_t k = 0; k < visible && bar.offset + k < keptCount; ++k) {
        const int64_t position = bar.offset + k;
        const int32_t row = kept[static_cast<size_t>(position)];
        const bool local = m_mapList.IsLocal(static_cast<size_t>(row));
        const double y = hb - static_cast<double>(k) * rh;
        const double textY = TextCentreY(y, y - rh);
        const GLColor& fill = window.sync.selectedMapRows.count(row) != 0 ? kSelectedRowFill
            : position % 2 == 0                                      ? kListEvenRowColor
                                                                     : kListOddRowColor;
        DrawFilledRect(fill, x0, y, cr, y - rh);
        DrawThinLine(kRowLine, x0, y - rh, cr, y - rh);
        // A name too long for its column keeps as much as fits before its "...".
        DrawTextDefault(EllipsizeText(m_mapList.Name(static_cast<size_t>(row)), nameWidth),
            local ? LobbyYellowColor : LobbyLimeColor, nameX, textY);
        DrawTextDefault(local ? "yes" : "no", local ? LobbyLimeColor : LobbyYellowColor, localX, textY);
        DrawTextDefault("Marloe", LobbyGreenColor, sourceX, textY);
        clickRegions.push_back({ x0, y, cr, y - rh, kActionMapRow, row, std::string() });
    }

    bar.barX0 = sx;
    bar.barX1 = x1;
    bar.trackTop = hb;
    bar.trackBottom = lb;
    DrawScrollBar(bar, kTrackFill, visible, keptCount, 0.04, false);

    const double noteX = x0 + 0.012;
    const double noteY = std::min(lt - 0.07, TextCentreY(hb - 0.01, hb - 0.01 - rh, 14));
    const double noteWidth = std::max(cr - noteX, 0.06);
    if (m_mapList.IndexSize() == 0 && !varnellobby::MapMirrorConfigured(window.settings))
        DrawWrappedText(varnellobby::MirrorSetupHint(window.settings, true, false), 14, LobbyYellowColor, 2, noteX, noteY,
            noteWidth);
    else if (m_mapList.IndexSize() == 0)
        DrawWrappedText("Press Refresh index to list maps from " + varnellobby::WithoutUrlCredentials(window.settings.map_mirror_url),
            14, LobbyGreenColor, 2, noteX, noteY, noteWidth);
    else if (kept.empty())
        DrawTextPx(downloadsMissingOnly ? "No missing maps match the filter." : "No maps match the search.", 14,
            LobbyGreenColor, noteX, noteY);
}

void VarnelLobbyView::DrawDownloadJob(double x0, double x1, double top)
{
    bool hasJob = false;
    JobSnapshot job;
    {
        varnellobby::DownloadManager& downloads = m_owner->sync.downloads;
        std::lock_guard lock(downloads.mutex);
        if (!downloads.jobs.empty()) {
            const varnellobby::DownloadJob& newest = downloads.jobs.front();
            hasJob = true;
            job.id = newest.id;
            job.kind = newest.kind;
            job.label = newest.label;
            job.state = newest.state;
            job.status = newest.status;
            const size_t count = std::min(newest.logLines.size(), kJobLogLines);
            for (size_t k = 0; k < count; ++k)
                job.newestLines.push_back(newest.logLines[newest.logLines.size() - 1 - k]);
        }
    }

    // One line each, a line advance apart, from the panel's top line down;
    // texts too long for the tab end in "..." (the program's log has them).
    const double lh = TextLineHeight(12);
    const double width = std::max(x1 - x0 - 0.024, 0.06);
    DrawBorderLine(x0, top, x1, top, 1.0);
    const double headY = LineBelow(top, 0.008, 14);
    DrawTextPx("Sync log", 14, LobbyGreenColor, x0, headY);
    if (!hasJob) {
        DrawTextPx("No download jobs yet.", 12, LobbyGreenColor, x0 + 0.012, headY - lh);
        return;
    }
    const double labelX = x0 + std::max(0.1, TextWidth("Sync log", 14) + 0.02);
    DrawTextPx(EllipsizeText("#" + std::to_string(job.id) + " " + job.kind + ": " + job.label.substr(0, 48),
                   x1 - labelX),
        12, LobbyYellowColor, labelX, headY);
    double y = headY - lh;
    DrawTextPx(EllipsizeText("Status: " + job.status.substr(0, 90), width), 12,
        job.state == 3 ? LobbyRedColor : LobbyLimeColor, x0 + 0.012, y);
    y -= lh;
    for (size_t k = 0; k < job.newestLines.size(); ++k) {
        DrawTextPx(EllipsizeText(job.newestLines[k].substr(0, 120), width), 11,
            k == 0 ? LobbyYellowColor : LobbyGreenColor, x0 + 0.012, y);
        y -= std::max(0.026, lh);
    }
}
