// The Downloads tab painted through the recording canvas: the map filter
// (search text and missing-only) with the local-map matching, the buttons and
// the search field, the list's offset and scroll thumb, the job panel, the
// cache of the filtered list, and the selection dropped by an index refresh.
#include "lobbyview/ViewTabFixture.h"

#include "lobbyview/LobbyPalette.h"
#include "lobbyview/MapListFilter.h"
#include "lobbyview/VarnelLobbyView.h"
#include "lobbyview/VarnelLobbyWindow.h"
#include "support/LobbyWindowHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace lobbyview;
using ombrixtest::SameColor;
using varnellobby::LocalMapEntry;
using varnellobby::MapIndexEntry;

namespace {

// The canvas is 1600 px wide: one pixel is 0.00125 x units.
constexpr double kPixel = 0.00125;
constexpr double kLeft = -0.9;
constexpr double kTop = 0.8;
constexpr double kRight = 0.5;
// Row height at the canvas's text size: a line's glyphs (0.06) and 0.012.
constexpr double kRowHeight = 0.072;
// Top of the first list row: the buttons from 0.72 to 0.644, the status
// line's glyphs 0.006 below them, the list's header strip 0.012 below those
// (0.566) and a row high.
constexpr double kFirstRowTop = 0.644 - 0.006 - 0.06 - 0.012 - kRowHeight;
// The job panel at the bottom holds six lines (0.39); the list ends 0.02 above
// it. This leaves room for exactly 20 list rows (the list spans 20.5 row
// heights), in a body taller than a window: the layout does not mind.
constexpr double kBottom = kFirstRowTop - 20.5 * kRowHeight - 0.02 - 0.39;
constexpr double kJobTop = kBottom + 0.39;

const GLColor kSelectedRowFill { 0.06f, 0.15f, 0.12f, 1.0f };

LocalMapEntry LocalMap(const std::string& fileName)
{
    return { MapArchiveStem(fileName), fileName, "", {} };
}

class DownloadsTab : public ombrixtest::ViewTabTest {
protected:
    void SetIndex(const std::vector<std::string>& names)
    {
        std::vector<MapIndexEntry> index;
        for (const std::string& name : names)
            index.push_back({ name, "http://127.0.0.1/" + name });
        window->sync.downloads.FinishIndexRefresh(index, { 4, "map mirror refresh complete", false });
    }
    void Paint(double right = kRight)
    {
        StartFrame();
        view->DrawDownloadsTab(kLeft, kTop, right, kBottom);
    }
    // The index rows the list shows, top to bottom.
    std::vector<int32_t> ShownRows() const
    {
        std::vector<int32_t> rows;
        for (const ClickRegion& region : RegionsOf(kActionMapRow))
            rows.push_back(region.param);
        return rows;
    }
    // The rectangle filled exactly over a row region.
    GLColor FillOf(const ClickRegion& region) const
    {
        for (const DrawnItem& item : ItemsOf(DrawnItem::Kind::Rect))
            if (std::abs(item.x0 - region.x0) < 1e-6 && std::abs(item.y0 - region.top) < 1e-6
                && std::abs(item.y1 - region.bottom) < 1e-6)
                return item.color;
        return GLColor(-1, -1, -1, -1);
    }
};

TEST(MapListFilter, MatchesLocalMapsByNameStemOrContainedStem)
{
    const std::vector<LocalMapEntry> local { LocalMap("Red_Hill_v2.vd7"), LocalMap("Glacier Pass 1.4.vdz"),
        { "folder map", "folder map", "", {} } };
    struct Case {
        const char* name;
        bool local;
    };
    const Case cases[] {
        { "redhill_v2.vd7", true },        // same name after normalisation
        { "REDHILLV2.zip", true },         // the stems agree
        { "hill.vd7", true },              // the stem lies within a local stem
        { "GlacierPass14.vdz", true },     // whole name equals the local file name
        { "glacierpass14vdz.7z", true },   // stem equals the local file name
        { "folder.vd7", true },            // within a folder's name
        { "redhill_v3.vd7", false },       // another version
        { "red hill extended.vd7", false },// longer than any local name
        { "...vd7", false },               // the stem normalises to nothing
        { "", false },
    };
    std::vector<MapIndexEntry> entries;
    for (const Case& c : cases) {
        entries.push_back({ c.name, "" });
        EXPECT_EQ(MapFilterMatches(entries.back(), local), c.local) << c.name;
    }
    const std::vector<uint8_t> bulk = MatchIndexAgainstLocalMaps(entries, local);
    ASSERT_EQ(bulk.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(bulk[i] != 0, cases[i].local) << cases[i].name;
    EXPECT_EQ(MatchIndexAgainstLocalMaps(entries, {}), std::vector<uint8_t>(entries.size(), 0));
}

TEST(MapListFilter, BulkMatchingAgreesWithTheEntryByEntryRule)
{
    // Short names over three letters make many stems occur inside local
    // names, in every position and length.
    std::mt19937 random(11);
    const auto randomName = [&random](size_t maxLength) {
        std::uniform_int_distribution<size_t> length(0, maxLength);
        std::uniform_int_distribution<int> letter(0, 3);
        std::string name;
        for (size_t n = length(random); n > 0; --n) {
            const int pick = letter(random);
            name += pick == 3 ? '_' : static_cast<char>('a' + pick);
        }
        return name;
    };
    std::vector<LocalMapEntry> local;
    for (int i = 0; i < 40; ++i)
        local.push_back(LocalMap(randomName(8) + (i % 2 == 0 ? ".vd7" : "")));
    std::vector<MapIndexEntry> entries;
    for (int i = 0; i < 400; ++i)
        entries.push_back({ randomName(7) + (i % 3 == 0 ? ".vdz" : ".v.d7"), "" });
    const std::vector<uint8_t> bulk = MatchIndexAgainstLocalMaps(entries, local);
    size_t matches = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(bulk[i] != 0, MapFilterMatches(entries[i], local)) << entries[i].name;
        matches += bulk[i];
    }
    // The sample exercises both outcomes.
    EXPECT_GT(matches, 20u);
    EXPECT_LT(matches, entries.size() - 20);
}

TEST_F(DownloadsTab, SearchTextAndMissingOnlyFilterTheList)
{
    SetIndex({ "redhill_v2.vd7", "Glacier Pass.vdz", "Red Hill Classic.vd7", "Dune Sea.7z" });
    window->sync.content.maps = { LocalMap("Red Hill v2.vd7"), LocalMap("Dune Sea.vd7") };
    struct Case {
        const char* search;
        bool missingOnly;
        std::vector<int32_t> rows;
        const char* note;
    };
    const Case cases[] {
        { "", false, { 0, 1, 2, 3 }, nullptr },
        { "Red Hill", false, { 0, 2 }, nullptr },
        { "red-hill v2", false, { 0 }, nullptr },
        { "", true, { 1, 2 }, nullptr },
        { "Red Hill", true, { 2 }, nullptr },
        { "tundra", false, {}, "No maps match the search." },
        { "dune", true, {}, "No missing maps match the filter." },
    };
    for (const Case& c : cases) {
        window->sync.mapSearch = c.search;
        view->downloadsMissingOnly = c.missingOnly;
        Paint();
        EXPECT_EQ(ShownRows(), c.rows) << c.search << " " << c.missingOnly;
        EXPECT_EQ(view->MapListRows(), c.rows);
        for (const char* note : { "No maps match the search.", "No missing maps match the filter." })
            EXPECT_EQ(Drew(note), c.note && std::string(c.note) == note) << c.search << " " << note;
    }
}

TEST_F(DownloadsTab, LocalArchivesShowYesAndAYellowName)
{
    SetIndex({ "redhill_v2.vd7", "Glacier Pass.vdz" });
    window->sync.content.maps = { LocalMap("Red Hill v2.vd7") };
    Paint();
    const DrawnItem* localName = TextItem("redhill_v2.vd7");
    const DrawnItem* missingName = TextItem("Glacier Pass.vdz");
    ASSERT_TRUE(localName && missingName);
    EXPECT_TRUE(SameColor(localName->color, LobbyYellowColor));
    EXPECT_TRUE(SameColor(missingName->color, LobbyLimeColor));
    const double localColumn = kRight - 22 * kPixel - 170 * kPixel;
    const std::vector<DrawnItem> yes = canvas.TextItems("yes");
    const std::vector<DrawnItem> no = canvas.TextItems("no");
    ASSERT_EQ(yes.size(), 1u);
    ASSERT_EQ(no.size(), 1u);
    EXPECT_NEAR(yes[0].x0, localColumn, 1e-6);
    // Centred on the row.
    EXPECT_NEAR(yes[0].y0, kFirstRowTop - kRowHeight / 2.0, 1e-6);
    EXPECT_NEAR(no[0].y0, kFirstRowTop - 1.5 * kRowHeight, 1e-6);
    EXPECT_TRUE(SameColor(yes[0].color, LobbyLimeColor));
    EXPECT_TRUE(SameColor(no[0].color, LobbyYellowColor));
}

TEST_F(DownloadsTab, EmptyIndexPointsAtTheMirror)
{
    window->settings.map_mirror_url = "http://127.0.0.1:9/maps/";
    Paint();
    EXPECT_TRUE(Drew("Press Refresh index to list maps from http://127.0.0.1:9/maps/"));
    EXPECT_TRUE(ShownRows().empty());
    EXPECT_EQ(view->downloadsMapArea.bar.maximum, 0);

    // The built-in placeholder, and a mirror switched off, are no mirror:
    // the line says what to set instead.
    const std::string hint = "No map mirror set: set VARNEL_MAP_MIRROR_URL, or map_mirror_url in ~/.config/tavrin/ombrix.json";
    for (const char* unset : { varnellobby::kDefaultMapMirrorUrl, "" }) {
        window->settings.map_mirror_url = unset;
        Paint();
        EXPECT_TRUE(DrewWrapped(hint)) << unset;
        EXPECT_FALSE(Drew("Press Refresh index to list maps from " + std::string(unset))) << unset;
    }
    // A failed action's status is red until the next one.
    window->SetSyncStatus("map mirror refresh failed: could not read x: curl: (7) Failed to connect", true);
    Paint();
    const std::vector<DrawnItem> failure = canvas.TextItems("map mirror refresh failed: could not read x: curl: (7) Failed to connect");
    ASSERT_EQ(failure.size(), 1u);
    EXPECT_TRUE(SameColor(failure[0].color, LobbyRedColor));
    window->SetSyncStatus("map mirror refresh queued", false);
    Paint();
    ASSERT_EQ(canvas.TextItems("map mirror refresh queued").size(), 1u);
    EXPECT_TRUE(SameColor(canvas.TextItems("map mirror refresh queued")[0].color, LobbyGreenColor));
}

TEST_F(DownloadsTab, ButtonsCountTheSelectionAndTheSearchFieldNeedsRoom)
{
    SetIndex({ "a.vd7", "b.vd7", "c.vd7", "d.vd7" });
    struct Case {
        std::set<int32_t> selected;
        const char* download;
        const char* count;
    };
    const Case cases[] {
        { {}, "Download", nullptr },
        { { 2 }, "Download", "1 selected" },
        { { 0, 1, 3 }, "Download 3", "3 selected" },
    };
    for (const Case& c : cases) {
        window->sync.selectedMapRows = c.selected;
        Paint();
        // "Refresh index" is wider than its 150 pixels for its label (13
        // characters and 0.006 either side), so the button after it keeps the
        // 10-pixel gap; it is as wide as "Download 99" whatever the count.
        const std::vector<ClickRegion> download = RegionsOf(kActionDownloadSelectedMaps);
        ASSERT_EQ(download.size(), 1u);
        EXPECT_NEAR(download[0].x0, kLeft + 13 * 0.015 + 0.012 + 10 * kPixel, 1e-9);
        EXPECT_NEAR(download[0].x1 - download[0].x0, 11 * 0.015 + 0.012, 1e-9);
        EXPECT_TRUE(Drew(c.download)) << c.download;
        if (c.count) {
            const std::vector<DrawnItem> count = canvas.TextItems(c.count);
            ASSERT_EQ(count.size(), 1u);
            EXPECT_NEAR(count[0].x0, kRight - 130 * kPixel, 1e-6);
        } else {
            EXPECT_FALSE(AnyTextContains("selected"));
        }
        for (const ClickRegion& row : RegionsOf(kActionMapRow))
            EXPECT_EQ(SameColor(FillOf(row), kSelectedRowFill), c.selected.count(row.param) != 0) << row.param;
    }
    EXPECT_EQ(RegionsOf(kActionRefreshMapIndex).size(), 1u);
    EXPECT_EQ(RegionsOf(kActionDownloadBattleMap).size(), 1u);
    const std::vector<ClickRegion> missing = RegionsOf(kActionToggleMissingOnly);
    ASSERT_EQ(missing.size(), 1u);
    // The toggle holds its box and "Missing".
    EXPECT_NEAR(missing[0].x1 - missing[0].x0, 7 * 0.015 + 0.054, 1e-9);

    // 1.4 wide is 1120 px: the field starts 20 pixels after the toggle (later
    // than the layout's 568 px) and reaches the right edge.
    window->sync.mapSearch = "hill";
    const std::vector<ClickRegion> field = RegionsOf(kActionFocusField);
    ASSERT_EQ(field.size(), 1u);
    EXPECT_EQ(field[0].param, kFieldMapSearch);
    EXPECT_NEAR(field[0].x0, missing[0].x1 + 20 * kPixel + 0.13, 1e-9);
    EXPECT_NEAR(field[0].x1, kRight, 1e-9);
    // 728 px or less: no field, but the stored text still filters.
    Paint(kLeft + 728 * kPixel);
    EXPECT_TRUE(RegionsOf(kActionFocusField).empty());
    EXPECT_TRUE(ShownRows().empty());
    EXPECT_TRUE(Drew("No maps match the search."));
}

TEST_F(DownloadsTab, OffsetIsClampedAndTheThumbFollowsIt)
{
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i)
        names.push_back("map" + std::to_string(i) + ".vd7");
    SetIndex(names);
    const double listBottom = kJobTop + 0.02;
    const double track = kFirstRowTop - listBottom;
    struct Case {
        int32_t stored;
        int32_t offset;
        double thumbTop;
    };
    const Case cases[] {
        { 95, 80, listBottom + track / 5 },
        { -3, 0, kFirstRowTop },
        { 40, 40, kFirstRowTop - 0.5 * (track - track / 5) },
    };
    for (const Case& c : cases) {
        view->downloadsMapArea.bar.offset = c.stored;
        Paint();
        const ViewScrollBar& bar = view->downloadsMapArea.bar;
        EXPECT_EQ(bar.maximum, 80);
        EXPECT_EQ(bar.offset, c.offset);
        EXPECT_NEAR(bar.thumbTop, c.thumbTop, 1e-9) << c.stored;
        EXPECT_NEAR(bar.thumbTop - bar.thumbBottom, track / 5, 1e-9);
        const std::vector<int32_t> rows = ShownRows();
        ASSERT_EQ(rows.size(), 20u);
        EXPECT_EQ(rows.front(), c.offset);
        EXPECT_EQ(rows.back(), c.offset + 19);
    }
    const ViewScrollBar& bar = view->downloadsMapArea.bar;
    EXPECT_NEAR(bar.barX0, kRight - 14 * kPixel, 1e-9);
    EXPECT_NEAR(bar.barX1, kRight, 1e-9);
    EXPECT_NEAR(bar.trackTop, kFirstRowTop, 1e-9);
    EXPECT_NEAR(bar.trackBottom, listBottom, 1e-9);
    EXPECT_NEAR(view->downloadsMapArea.x1, kRight - 22 * kPixel, 1e-9);
    EXPECT_NEAR(view->downloadsMapArea.bottom, listBottom, 1e-9);
    // Row regions span the list width, one row height each, from the top.
    const std::vector<ClickRegion> regions = RegionsOf(kActionMapRow);
    EXPECT_NEAR(regions[1].top, kFirstRowTop - kRowHeight, 1e-9);
    EXPECT_NEAR(regions[1].bottom, kFirstRowTop - 2 * kRowHeight, 1e-9);

    // Eleven rows match "map9": nothing to scroll, a full green thumb.
    window->sync.mapSearch = "map9";
    Paint();
    EXPECT_EQ(ShownRows().size(), 11u);
    EXPECT_EQ(bar.maximum, 0);
    EXPECT_EQ(bar.offset, 0);
    EXPECT_NEAR(bar.thumbTop, kFirstRowTop - 0.004, 1e-9);
    EXPECT_NEAR(bar.thumbBottom, listBottom + 0.004, 1e-9);
}

TEST_F(DownloadsTab, JobPanelShowsTheNewestJob)
{
    Paint();
    EXPECT_TRUE(Drew("No download jobs yet."));

    varnellobby::DownloadManager& downloads = window->sync.downloads;
    downloads.AddJob("Map index", "http://127.0.0.1/old/");
    downloads.FinishJob(true);
    downloads.AddJob("Map download", "Glacier Pass.vdz");
    for (int i = 1; i <= 6; ++i)
        downloads.PushStatus({ 1, "step " + std::to_string(i), false });
    downloads.PushStatus({ 3, "map download failed: " + std::string(120, 'x'), false });
    downloads.FinishJob(false);
    Paint();
    EXPECT_FALSE(Drew("No download jobs yet."));
    EXPECT_TRUE(Drew("#2 Map download: Glacier Pass.vdz"));
    // A line too long for the panel keeps its start and ends in "..." (the
    // program's log has it whole).
    const auto shortened = [this](const std::string& text) -> const DrawnItem* {
        for (const DrawnItem& item : canvas.items) {
            if (item.kind == DrawnItem::Kind::Text && item.text.size() > 3 && item.text.size() < text.size() && item.text.ends_with("...")
                && text.starts_with(item.text.substr(0, item.text.size() - 3)))
                return &item;
        }
        return nullptr;
    };
    const std::string failure = "map download failed: " + std::string(120, 'x');
    EXPECT_FALSE(Drew("Status: " + failure.substr(0, 90)));
    const DrawnItem* status = shortened("Status: " + failure.substr(0, 90));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(SameColor(status->color, LobbyRedColor));
    // Four newest log lines, newest first and in yellow, a line (0.06) apart
    // under the head line (whose glyphs start 0.008 below the panel's top
    // line) and the status.
    const std::vector<std::string> expected { failure.substr(0, 120), "step 6", "step 5", "step 4" };
    for (size_t k = 0; k < expected.size(); ++k) {
        const DrawnItem* line = k == 0 ? shortened(expected[k]) : TextItem(expected[k]);
        ASSERT_NE(line, nullptr) << expected[k];
        EXPECT_NEAR(line->y0, kJobTop - 0.008 - 0.03 - 0.06 * static_cast<double>(k + 2), 1e-6);
        EXPECT_TRUE(SameColor(line->color, k == 0 ? LobbyYellowColor : LobbyGreenColor));
    }
    EXPECT_FALSE(Drew("step 3"));
}

TEST_F(DownloadsTab, FilteredListFollowsTheIndexTheLocalMapsAndTheFilters)
{
    SetIndex({ "alpha.vd7", "beta.vd7" });
    const auto shown = [this] {
        Paint();
        return ShownRows();
    };
    EXPECT_EQ(shown(), (std::vector<int32_t> { 0, 1 }));
    window->sync.mapSearch = "bet";
    EXPECT_EQ(shown(), (std::vector<int32_t> { 1 }));
    // A local map appears without the index changing.
    window->sync.content.maps = { LocalMap("beta.vd7") };
    view->downloadsMissingOnly = true;
    EXPECT_TRUE(shown().empty());
    window->sync.content.maps[0] = LocalMap("gamma.vd7");
    EXPECT_EQ(shown(), (std::vector<int32_t> { 1 }));
    // A refreshed index replaces the old one.
    SetIndex({ "betamax.vd7", "beta.vd7", "delta.vd7" });
    EXPECT_EQ(shown(), (std::vector<int32_t> { 0, 1 }));
}

TEST(MapListCacheTest, HoldsWhileNothingChanges)
{
    varnellobby::DownloadManager downloads;
    downloads.FinishIndexRefresh({ { "alpha.vd7", "" }, { "beta.vd7", "" } }, { 4, "done", false });
    std::vector<LocalMapEntry> local { LocalMap("alpha.vd7") };
    MapListCache cache;
    cache.Update(downloads, local, "", false);
    cache.Update(downloads, local, "", false);
    EXPECT_EQ(cache.Rebuilds(), 1u);
    EXPECT_TRUE(cache.IsLocal(0));
    EXPECT_FALSE(cache.IsLocal(1));
    cache.Update(downloads, local, "A-L", false);
    EXPECT_EQ(cache.Rebuilds(), 2u);
    EXPECT_EQ(cache.KeptRows(), (std::vector<int32_t> { 0 }));
    cache.Update(downloads, local, "al", false); // normalises to the same filter
    EXPECT_EQ(cache.Rebuilds(), 2u);
}

TEST(MapIndexRefresh, CompletedRefreshDropsTheSelection)
{
    ombrixtest::LobbyWindowHarness h;
    VarnelLobbyWindow& w = h.window;
    const auto select = [&w] {
        w.sync.selectedMapRows = { 1, 2 };
        w.sync.mapSelectedRow = 2;
        w.sync.mapAnchorRow = 1;
    };
    select();
    {
        std::lock_guard lock(w.sync.downloads.mutex);
        w.sync.downloads.events.push_back({ 3, "map mirror refresh failed: no archive links found", false });
    }
    w.PumpFrame();
    EXPECT_EQ(w.sync.selectedMapRows, (std::set<int32_t> { 1, 2 }));
    w.CloseModal();
    w.sync.downloads.FinishIndexRefresh({ { "x.vd7", "" } }, { 4, "map mirror refresh complete: 1 maps", false });
    w.PumpFrame();
    EXPECT_TRUE(w.sync.selectedMapRows.empty());
    EXPECT_EQ(w.sync.mapSelectedRow, -1);
    EXPECT_EQ(w.sync.mapAnchorRow, -1);
}

} // namespace
