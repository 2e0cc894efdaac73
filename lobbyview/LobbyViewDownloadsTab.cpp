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
    m_mapList.Update(m_owner->downloads, m_owner->content.maps, m_owner->mapSearch, downloadsMissingOnly);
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

    DrawTextPx("Marloe map downloads", 18, LobbyYellowColor, x0, y0);

    const double bt = y0 - lh18 - 0.02;
    const double bb = bt - 0.016 - lh13;
    const size_t selected = window.selectedMapRows.size();
    DrawButton(clickRegions, "Refresh index", kActionRefreshMapIndex, 0, x0, bt, x0 + 150 * p, bb);
    DrawButton(clickRegions, selected >= 2 ? "Download " + std::to_string(selected) : std::string("Download"),
        kActionDownloadSelectedMaps, 0, x0 + 160 * p, bt, x0 + 282 * p, bb);
    DrawButton(clickRegions, "Battle map", kActionDownloadBattleMap, 0, x0 + 292 * p, bt, x0 + 420 * p, bb);
    DrawToggleButton(clickRegions, "Missing", downloadsMissingOnly, kActionToggleMissingOnly, x0 + 430 * p, bt,
        x0 + 548 * p, bb);
    if (x1 > x0 + 728 * p)
        DrawTextField("Search", window.mapSearch, false, kFieldMapSearch, x0 + 568 * p, bt, x1);

    if (!window.syncStatusText.empty())
        DrawWrappedText(window.syncStatusText, 13, window.syncStatusFailed ? LobbyRedColor : LobbyGreenColor, 1, x0,
            bb - 0.028, std::max(x1 - x0 - 0.02, 0.08));
    if (selected > 0)
        DrawTextDefault(std::to_string(selected) + " selected", LobbyYellowColor, x1 - 130 * p, bb - 0.028);

    DrawMapList(x0, bb - 0.064, x1, yb);
    DrawDownloadJob(x0, x1, yb);
}

void VarnelLobbyView::DrawMapList(double x0, double lt, double x1, double yb)
{
    VarnelLobbyWindow& window = *m_owner;
    const double p = PixelUnit();
    const double rh = TextLineHeight(13) + 0.012;
    const double hb = lt - rh;
    const double sx = x1 - 14 * p;
    const double cr = sx - 8 * p;
    const double lb = yb + 0.178;
    const double nameX = x0 + 12 * p;
    const double localX = cr - 170 * p;
    const double sourceX = cr - 95 * p;

    DrawFilledRect(kListHeaderFillColor, x0, lt, cr, hb);
    DrawTextDefault("Map archive", LobbyRedColor, nameX, lt - 0.016);
    DrawTextDefault("Local", LobbyRedColor, localX, lt - 0.016);
    DrawTextDefault("Source", LobbyRedColor, sourceX, lt - 0.016);

    const std::vector<int32_t>& kept = MapListRows();
    const int64_t keptCount = static_cast<int64_t>(kept.size());
    const double room = (hb - lb) / rh + 1.0;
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
        const GLColor& fill = window.selectedMapRows.count(row) != 0 ? kSelectedRowFill
            : position % 2 == 0                                      ? kListEvenRowColor
                                                                     : kListOddRowColor;
        DrawFilledRect(fill, x0, y, cr, y - rh);
        DrawThinLine(kRowLine, x0, y - rh, cr, y - rh);
        DrawWrappedText(m_mapList.Name(static_cast<size_t>(row)), 13, local ? LobbyYellowColor : LobbyLimeColor, 1,
            nameX, y - 0.016, nameWidth);
        DrawTextDefault(local ? "yes" : "no", local ? LobbyLimeColor : LobbyYellowColor, localX, y - 0.016);
        DrawTextDefault("Marloe", LobbyGreenColor, sourceX, y - 0.016);
        clickRegions.push_back({ x0, y, cr, y - rh, kActionMapRow, row, std::string() });
    }

    bar.barX0 = sx;
    bar.barX1 = x1;
    bar.trackTop = hb;
    bar.trackBottom = lb;
    DrawFilledRect(kTrackFill, sx, hb, x1, lb);
    if (maximum > 0) {
        const double track = std::max(hb - lb, 0.001);
        const double thumb = std::max(static_cast<double>(visible) / static_cast<double>(std::max(visible, keptCount)) * track, 0.04);
        bar.thumbTop = hb - static_cast<double>(bar.offset) / static_cast<double>(maximum) * (track - thumb);
        bar.thumbBottom = bar.thumbTop - thumb;
        DrawFilledRect(LobbyYellowColor, sx + 0.002, bar.thumbTop, x1 - 0.002, bar.thumbBottom);
    } else {
        bar.thumbTop = hb - 0.004;
        bar.thumbBottom = lb + 0.004;
        DrawFilledRect(LobbyGreenColor, sx + 0.002, bar.thumbTop, x1 - 0.002, bar.thumbBottom);
    }

    const double noteX = x0 + 0.012;
    const double noteY = lt - 0.07;
    if (m_mapList.IndexSize() == 0 && !varnellobby::MapMirrorConfigured(window.settings))
        DrawTextPx(varnellobby::MirrorSetupHint(window.settings, true, false), 14, LobbyYellowColor, noteX, noteY);
    else if (m_mapList.IndexSize() == 0)
        DrawTextPx("Press Refresh index to list maps from " + varnellobby::WithoutUrlCredentials(window.settings.map_mirror_url),
            14, LobbyGreenColor, noteX, noteY);
    else if (kept.empty())
        DrawTextPx(downloadsMissingOnly ? "No missing maps match the filter." : "No maps match the search.", 14,
            LobbyGreenColor, noteX, noteY);
}

void VarnelLobbyView::DrawDownloadJob(double x0, double x1, double yb)
{
    bool hasJob = false;
    JobSnapshot job;
    {
        varnellobby::DownloadManager& downloads = m_owner->downloads;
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

    DrawBorderLine(x0, yb + 0.158, x1, yb + 0.158, 1.0);
    DrawTextPx("Sync log", 14, LobbyGreenColor, x0, yb + 0.128);
    if (!hasJob) {
        DrawTextPx("No download jobs yet.", 12, LobbyGreenColor, x0 + 0.012, yb + 0.094);
        return;
    }
    DrawTextPx("#" + std::to_string(job.id) + " " + job.kind + ": " + job.label.substr(0, 48), 12, LobbyYellowColor,
        x0 + 0.1, yb + 0.128);
    DrawTextPx("Status: " + job.status.substr(0, 90), 12, job.state == 3 ? LobbyRedColor : LobbyLimeColor,
        x0 + 0.012, yb + 0.098);
    for (size_t k = 0; k < job.newestLines.size(); ++k)
        DrawTextPx(job.newestLines[k].substr(0, 120), 11, k == 0 ? LobbyYellowColor : LobbyGreenColor, x0 + 0.012,
            yb + 0.068 - 0.026 * static_cast<double>(k));
}
