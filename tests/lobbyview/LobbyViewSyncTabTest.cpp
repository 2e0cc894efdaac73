// The Sync tab painted through the recording canvas: content counts and
// buttons, the selected battle's sync lines with the engine download button,
// the missing items cut at the bottom, the engine table with its default row,
// and the rapid-cache warning box while its button is hovered.
#include "lobbyview/ViewTabFixture.h"

#include "content/EngineInstallations.h"
#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/VarnelLobbyView.h"
#include "lobbyview/VarnelLobbyWindow.h"
#include "support/ContentStandins.h"
#include "support/LobbyWindowHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace lobbyview;
using ombrixtest::SameColor;

namespace {

// Heights grow upwards, so everything lower on the tab has a smaller y and the expected positions
// below are built by subtracting. The body is 1.4 wide, which leaves room for the full-width
// buttons and the wide warning box.
constexpr double kLeft = -0.9;
constexpr double kTop = 0.8;
constexpr double kRight = 0.5;
constexpr double kBottom = -0.9;
// Every size the tab uses draws at 20 px: lines are as high as their glyphs,
// 0.06.
constexpr double kLine = 0.06;
// The buttons follow three text lines and a gap: 0.8 - 0.18 - 0.026 = 0.594 for their top, and
// 0.076 less, 0.518, for their bottom. The first line below is then centred on 0.476, because a
// text item's y0 is the middle of its glyphs.
constexpr double kButtonTop = kTop - 3 * kLine - 0.026;
constexpr double kButtonBottom = kButtonTop - (kLine + 0.016);
// The first line under the buttons when there is no status line: its glyphs
// start 0.012 below them.
constexpr double kBelowButtons = kButtonBottom - 0.012 - kLine / 2.0;

// The two fills serve as fingerprints: FillOf finds a rectangle by its colour alone. They have to
// follow the colours the view paints with. A mismatch makes the non-null checks fail, but a check
// that no such rectangle exists would then pass without testing anything.
const GLColor kDefaultRowFill { 0.06f, 0.13f, 0.08f, 1.0f };
const GLColor kWarningOuterFill { 0.008f, 0.01f, 0.012f, 1.0f };

// Each test puts its state straight into the window, paints one frame and reads back the recorded
// items and click regions. Nothing is clicked here; a button is checked through its action,
// parameter and rectangle.
class SyncTab : public ombrixtest::ViewTabTest {
protected:
    // The base set-up has to run first, since the settings below are written through the window it
    // provides.
    void SetUp() override
    {
        ombrixtest::ViewTabTest::SetUp();
        // Mirrors that are set: the built-in addresses are placeholders,
        // which the status line would name instead.
        window->settings.map_mirror_url = "https://maps.example.org/maps";
        window->settings.engine_mirror_url = "https://releases.example.org/dl";
    }
    // StartFrame goes before the drawing because tests paint several times and then expect exactly
    // one region per button, which holds only if the previous frame's record is gone. The top edge
    // is fixed, so a test can vary the width and the bottom without moving the buttons vertically.
    void Paint(double left = kLeft, double right = kRight, double bottom = kBottom)
    {
        StartFrame();
        view->DrawSyncTab(left, kTop, right, bottom);
    }
    // Returns the first match in drawing order, or null. The pointer leads into canvas.items, so
    // it must not be used after another Paint.
    const DrawnItem* FillOf(const GLColor& color) const
    {
        for (const DrawnItem& item : canvas.items)
            if (item.kind == DrawnItem::Kind::Rect && SameColor(item.color, color))
                return &item;
        return nullptr;
    }
    // The list of missing items stays empty unless a test fills it in. The engine flag and the
    // version are separate arguments because the download button depends on both.
    varnellobby::BattleInfo Battle(int32_t state, bool engineLocal, const std::string& engine)
    {
        varnellobby::BattleInfo battle;
        battle.id = 7;
        battle.syncState = state;
        battle.engineLocal = engineLocal;
        battle.engineVersion = engine;
        return battle;
    }
};

// The sizes of the four content lists differ (2, 1, 3 and 4), so a count printed under the wrong
// label would show.
TEST_F(SyncTab, CountsAndButtons)
{
    window->sync.content.roots = { "/a", "/b" };
    window->sync.content.engines = { { "105.0", "/opt/e/torvik", 2 } };
    window->sync.content.maps.resize(3);
    window->sync.content.games.resize(4);
    Paint();
    EXPECT_TRUE(Drew("Scanned paths: 2"));
    EXPECT_TRUE(Drew("Engines: 1  Maps: 3  Games/mods: 4"));
    // Offsets from the body's left edge: widths of 0.12, 0.11 and 0.28 with gaps of 0.014 between
    // them, so the second button starts at 0.134 and the third at 0.258.
    struct Expected {
        int32_t action;
        double x0;
        double x1;
    };
    // The clean-up button is 0.28 wide at most.
    const Expected buttons[] { { kActionRescanContent, kLeft, kLeft + 0.12 },
        { kActionSyncBattle, kLeft + 0.134, kLeft + 0.244 },
        { kActionCleanRapidCache, kLeft + 0.258, kLeft + 0.538 } };
    for (const Expected& expected : buttons) {
        const std::vector<ClickRegion> found = RegionsOf(expected.action);
        // An assertion rather than an expectation, because the next lines index the first region.
        ASSERT_EQ(found.size(), 1u) << expected.action;
        EXPECT_NEAR(found[0].x0, expected.x0, 1e-9);
        EXPECT_NEAR(found[0].x1, expected.x1, 1e-9);
        EXPECT_NEAR(found[0].top, kButtonTop, 1e-9);
        EXPECT_NEAR(found[0].bottom, kButtonBottom, 1e-9);
    }
    // A narrow body keeps the button as wide as its label (17 characters and
    // 0.006 either side), beyond the layout's 0.205 and the body's edge.
    Paint(kLeft, kLeft + 0.4);
    // The label takes 17 * 0.015 = 0.255, and with its margins 0.267, still under the 0.28 limit.
    // The button therefore ends 0.525 from the left although the body is only 0.4 wide.
    const std::vector<ClickRegion> clean = RegionsOf(kActionCleanRapidCache);
    ASSERT_EQ(clean.size(), 1u);
    EXPECT_NEAR(clean[0].x1, kLeft + 0.258 + 17 * 0.015 + 0.012, 1e-9);

    window->sync.syncStatusText = "map download complete";
    Paint();
    const DrawnItem* progress = TextItem("Progress: map download complete");
    ASSERT_NE(progress, nullptr);
    EXPECT_NEAR(progress->y0, kBelowButtons, 1e-6);
    // The next line starts one line and 0.016 lower.
    const DrawnItem* manager = TextItem("Engine manager");
    ASSERT_NE(manager, nullptr);
    // The heading's own offset of 0.018 comes on top of the line's advance: 0.476 - 0.076 - 0.018
    // = 0.382.
    EXPECT_NEAR(manager->y0, kBelowButtons - kLine - 0.016 - 0.018, 1e-6);
}

// A status text takes precedence over the mirror hint, which appears only when the status is
// empty. A mirror counts as unset both when its address is empty and when it is still the built-in
// one, and the hint names only the mirrors that are unset.
TEST_F(SyncTab, TheStatusLineIsRedForAFailureAndNamesUnsetMirrors)
{
    // Asked for at run time, as the expected hints end with this path.
    const std::string file = varnellobby::SettingsFileDisplayPath();
    struct Case {
        const char* name;
        std::string mapMirror;
        std::string engineMirror;
        std::string status;
        bool failed;
        std::string line;
        GLColor color;
    };
    const Case cases[] = {
        { "a status", "https://m.example.org", "https://e.example.org", "sync queued for battle 7", false,
            "Progress: sync queued for battle 7", LobbyYellowColor },
        { "a failure", "https://m.example.org", "https://e.example.org", "sync failed", true, "Progress: sync failed",
            LobbyRedColor },
        { "built-in placeholders", varnellobby::kDefaultMapMirrorUrl, varnellobby::kDefaultEngineMirrorUrl, "", false,
            "No map or engine mirror set: set VARNEL_MAP_MIRROR_URL and VARNEL_ENGINE_MIRROR_URL, or map_mirror_url "
            "and engine_mirror_url in " + file,
            LobbyYellowColor },
        { "no engine mirror", "https://m.example.org", "", "", false,
            "No engine mirror set: set VARNEL_ENGINE_MIRROR_URL, or engine_mirror_url in " + file, LobbyYellowColor },
        { "both set, nothing to say", "https://m.example.org", "https://e.example.org", "", false, "", LobbyYellowColor },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->settings.map_mirror_url = c.mapMirror;
        window->settings.engine_mirror_url = c.engineMirror;
        // The colour follows the failure flag passed here. Setting the status in every row also
        // replaces the text left by the row before.
        window->SetSyncStatus(c.status, c.failed);
        // The longest hint has 128 characters before the file path, 1.92 wide at 0.015 each. That
        // would not fit the usual 1.4, so the body is widened to 3.0 to compare the whole line.
        Paint(kLeft, kLeft + 3.0);
        std::string drawn;
        const DrawnItem* item = nullptr;
        // The line is looked up by its height instead of its text, so that the last row can prove
        // nothing is drawn there. The heading that moves up in that case sits 0.018 lower, far
        // outside the tolerance of 1e-6.
        for (const DrawnItem& candidate : canvas.items) {
            if (candidate.kind == DrawnItem::Kind::Text && std::abs(candidate.y0 - kBelowButtons) < 1e-6) {
                item = &candidate;
                drawn = candidate.text;
            }
        }
        EXPECT_EQ(drawn, c.line);
        // Null is expected only in the row without a line; in the other rows the text comparison
        // above has already failed if nothing was found.
        if (item) {
            EXPECT_TRUE(SameColor(item->color, c.color));
        }
    }
}

// The button needs an engine that is not local and a version to download. The last row has no
// local engine either, but its empty version keeps the button away.
TEST_F(SyncTab, SelectedBattleLinesAndEngineButton)
{
    struct Case {
        const char* what;
        int32_t row;
        varnellobby::BattleInfo battle;
        const char* line;
        bool yellow;
        bool button;
    };
    const Case cases[] {
        { "no selection", -1, Battle(varnellobby::ContentStatusReady, true, "105.0"), nullptr, false, false },
        { "row beyond the list", 1, Battle(varnellobby::ContentStatusReady, true, "105.0"), nullptr, false, false },
        { "ready", 0, Battle(varnellobby::ContentStatusReady, true, "105.0"), "Selected battle sync: ready", false,
            false },
        { "engine missing", 0, Battle(varnellobby::ContentStatusMissingEngine, false, "105.0"),
            "Selected battle sync: missing engine", true, true },
        { "no engine version", 0, Battle(varnellobby::ContentStatusMissingMap, false, ""),
            "Selected battle sync: missing map", true, false },
    };
    for (const Case& c : cases) {
        // The list always holds one battle, so row 0 is the only valid selection; -1 and 1 lie
        // just outside on either side and must draw no sync line.
        window->shownBattles = { c.battle };
        window->selectedBattleRow = c.row;
        Paint();
        EXPECT_EQ(AnyTextContains("Selected battle sync"), c.line != nullptr) << c.what;
        // The heading shows how much height the battle line used: it sits at 0.372 with the line
        // and at 0.458 without it. The line takes a button's height whether or not the button is
        // drawn.
        const DrawnItem* manager = TextItem("Engine manager");
        ASSERT_NE(manager, nullptr);
        if (c.line) {
            const DrawnItem* line = TextItem(c.line);
            ASSERT_NE(line, nullptr) << c.what;
            EXPECT_NEAR(line->y0, kBelowButtons, 1e-6);
            EXPECT_TRUE(SameColor(line->color, c.yellow ? LobbyYellowColor : LobbyLimeColor)) << c.what;
            EXPECT_NEAR(manager->y0, kBelowButtons - (kLine + 0.016 + 0.01) - 0.018, 1e-6) << c.what;
        } else {
            EXPECT_NEAR(manager->y0, kBelowButtons - 0.018, 1e-6) << c.what;
        }
        const std::vector<ClickRegion> engine = RegionsOf(kActionDownloadBattleEngine);
        ASSERT_EQ(engine.size(), c.button ? 1u : 0u) << c.what;
        if (c.button) {
            // Parameter 1: the selected battle's engine, not the room's. As
            // wide as its label, centred on the line.
            EXPECT_EQ(engine[0].param, 1);
            // The button is aligned to the right edge: 15 characters and the margins make 0.237,
            // so it starts at 0.5 - 0.237 = 0.263.
            EXPECT_NEAR(engine[0].x0, kRight - (15 * 0.015 + 0.012), 1e-9);
            EXPECT_NEAR(engine[0].top, kBelowButtons + (kLine + 0.016) / 2.0, 1e-9);
            EXPECT_NEAR(engine[0].bottom, kBelowButtons - (kLine + 0.016) / 2.0, 1e-9);
        }
    }
}

// Five items are offered and room is left for three, so the test covers both the drawn items and
// the cut.
TEST_F(SyncTab, MissingItemsStopAboveTheBottom)
{
    varnellobby::BattleInfo battle = Battle(varnellobby::ContentStatusPartial, false, "105.0");
    battle.missing = { "engine: 105.0", "map: Red Canyon", "game: Quandor 1.2", "extra one", "extra two" };
    window->shownBattles = { battle };
    window->selectedBattleRow = 0;
    // Items sit a line and 0.008 apart from a button's height and 0.01 below
    // the battle line; the third is the last whose glyphs end above the bottom.
    const double step = kLine + 0.008;
    const double firstItem = kBelowButtons - (kLine + 0.016 + 0.01);
    // The items are centred on 0.390, 0.322 and 0.254, and the bottom is 0.223. The third item's
    // glyphs end at 0.224, just 0.001 above it, while the fourth's would end at 0.156.
    Paint(kLeft, kRight, firstItem - 2 * step - kLine / 2.0 - 0.001);
    for (size_t i = 0; i < battle.missing.size(); ++i) {
        const DrawnItem* item = TextItem(battle.missing[i]);
        EXPECT_EQ(item != nullptr, i < 3) << battle.missing[i];
        if (item) {
            EXPECT_NEAR(item->y0, firstItem - step * static_cast<double>(i), 1e-6);
            EXPECT_NEAR(item->x0, kLeft + 0.02, 1e-6);
            EXPECT_TRUE(SameColor(item->color, LobbyRedColor));
        }
    }
}

TEST_F(SyncTab, EngineTableMarksTheDefaultAndUsability)
{
    // The second version is longer than the 16 characters its column shows, and the third values
    // 2, 0 and 5 produce different platform words and colours.
    window->sync.content.engines = { { "105.0", "/opt/e1/torvik", 2 }, { "104.1-long-version-label", "/opt/e2/torvik", 0 },
        { "99", "/opt/e3/torvik.exe", 5 }, { "98", "/opt/e4/torvik", 2 } };
    // The detour through the parent folder makes a plain string comparison fail; only the
    // normalised path equals the second engine's.
    window->settings.engine_executable = "/opt/e2/../e2/torvik";
    Paint();
    // Default names the engine by path, after normalising the configured text.
    EXPECT_TRUE(Drew("Default: /opt/e2/torvik"));
    const std::vector<ClickRegion> rows = RegionsOf(kActionEngineRow);
    ASSERT_EQ(rows.size(), 4u);
    struct Row {
        const char* version;
        const char* button;
        const GLColor* versionColor;
        const char* executable;
        const GLColor* executableColor;
    };
    // Being the default outranks the other version colours: the second row is yellow, not lime or
    // red. The executable's colour is decided separately, so that row still has a green path.
    const Row expected[] {
        { "105.0", "Use", &LobbyLimeColor, "linux  /opt/e1/torvik", &LobbyGreenColor },
        { "104.1-long-versi", "Default", &LobbyYellowColor, "unknown  /opt/e2/torvik", &LobbyGreenColor },
        { "99", "Use", &LobbyRedColor, "unknown  /opt/e3/torvik.exe", &LobbyRedColor },
        { "98", "Use", &LobbyLimeColor, "linux  /opt/e4/torvik", &LobbyGreenColor },
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        // The parameter is the engine's index in the content list, which lets a click find its
        // engine. Rows must therefore keep the list's order.
        EXPECT_EQ(rows[i].param, static_cast<int32_t>(i));
        const DrawnItem* version = TextItem(expected[i].version);
        const DrawnItem* executable = TextItem(expected[i].executable);
        ASSERT_TRUE(version && executable) << i;
        EXPECT_TRUE(SameColor(version->color, *expected[i].versionColor)) << i;
        EXPECT_TRUE(SameColor(executable->color, *expected[i].executableColor)) << i;
        // Centred on its row, which is a line and 0.02 high.
        EXPECT_NEAR(version->y0, rows[i].top + 0.006 - (kLine + 0.02) / 2.0, 1e-6);
    }
    // These counts match whole texts, so the "Default: ..." line above the table is not counted as
    // a second default button.
    EXPECT_EQ(canvas.TextItems("Default").size(), 1u);
    EXPECT_EQ(canvas.TextItems("Use").size(), 3u);
    // A click region starts 0.006 below the upper edge of its row, hence the correction when it is
    // compared with the fill.
    const DrawnItem* defaultRow = FillOf(kDefaultRowFill);
    ASSERT_NE(defaultRow, nullptr);
    EXPECT_NEAR(defaultRow->y0, rows[1].top + 0.006, 1e-6);

    // Only the rows that fit above the bottom: two here.
    const double tableTop = rows[0].top + 0.006 + (kLine + 0.02);
    Paint(kLeft, kRight, tableTop - 3.5 * (kLine + 0.02));
    EXPECT_EQ(RegionsOf(kActionEngineRow).size(), 2u);
}

// No engine is configured here, so the default comes from the list alone, and the three paints
// follow it as the list changes.
TEST_F(SyncTab, DefaultLineWithoutAConfiguredEngine)
{
    window->sync.content.engines = { { "105.0", "/nowhere/torvik", 2 } };
    Paint();
    EXPECT_TRUE(Drew("Default: (auto)"));
    EXPECT_EQ(canvas.TextItems("Use").size(), 1u);
    EXPECT_EQ(FillOf(kDefaultRowFill), nullptr);

    const std::filesystem::path engine
        = ombrixtest::WriteStandinEngine(harness.home.Root() / "engine" / "torvik_105.0" / "torvik");
    // Both entries have the same version and the same third value, so only the path can make the
    // second one the default. The first stays in the list.
    window->sync.content.engines.push_back({ "105.0", engine, 2 });
    Paint();
    EXPECT_TRUE(Drew("Default: " + varnellobby::CanonicalPathString(engine)));

    // The engine's file is still on disk; the tab goes by the list, and an empty list replaces the
    // whole table, header included, with a message.
    window->sync.content.engines.clear();
    Paint();
    EXPECT_TRUE(AnyTextContains("No local Varnel/Torvik engines detected."));
    EXPECT_TRUE(RegionsOf(kActionEngineRow).empty());
    EXPECT_FALSE(Drew("Version"));
}

// The box is painted only under the mouse, so the first paint, before the mouse is placed, must
// not show it.
TEST_F(SyncTab, WarningBoxWhileTheCleanButtonIsHovered)
{
    Paint();
    EXPECT_FALSE(Drew("Delete rapid/pool/cache"));
    struct Case {
        double width;
        double boxLeft;
        double boxWidth;
    };
    // The box starts at the button, 0.258, if it fits. At width 0.9 it moves left to end at the
    // body's edge, 0.9 - 0.76 = 0.14. Narrower bodies get a 0.46 box: 0.49 leaves 0.03, while 0.45
    // stops at the body's left edge and lets the box stick out by 0.01.
    const Case cases[] {
        { 1.4, kLeft + 0.258, 0.76 },
        { 0.9, kLeft + 0.14, 0.76 },
        { 0.49, kLeft + 0.03, 0.46 },
        { 0.45, kLeft, 0.46 },
    };
    for (const Case& c : cases) {
        // A point inside the clean-up button at every width, 0.042 right of its left edge and just
        // above its bottom.
        canvas.mouseX = kLeft + 0.3;
        canvas.mouseY = kButtonBottom + 0.001;
        Paint(kLeft, kLeft + c.width);
        const DrawnItem* title = TextItem("Delete rapid/pool/cache");
        ASSERT_NE(title, nullptr) << c.width;
        const DrawnItem* box = FillOf(kWarningOuterFill);
        ASSERT_NE(box, nullptr);
        EXPECT_NEAR(box->x0, c.boxLeft, 1e-6) << c.width;
        EXPECT_NEAR(box->x1 - box->x0, c.boxWidth, 1e-6) << c.width;
        EXPECT_NEAR(box->y0, kButtonBottom - 0.012, 1e-6);
        // At least as tall as the layout's 0.178, and tall enough for all of
        // its text.
        EXPECT_LE(box->y1, kButtonBottom - 0.19 + 1e-6);
        // Text is chosen by position, below the box's top and not left of it, so a wrapped line
        // that runs out of the box is caught too.
        for (const DrawnItem& item : ItemsOf(DrawnItem::Kind::Text)) {
            if (item.y0 < box->y0 && item.x0 >= box->x0) {
                EXPECT_GE(GlyphBottom(item.y0), box->y1) << item.text;
            }
        }
        // Drawn last, over the rest of the tab.
        const auto last = std::find_if(canvas.items.rbegin(), canvas.items.rend(), [](const DrawnItem& item) {
            return item.kind == DrawnItem::Kind::Text || item.kind == DrawnItem::Kind::Rect
                || item.kind == DrawnItem::Kind::Line;
        });
        ASSERT_NE(last, canvas.items.rend());
        EXPECT_EQ(last->kind, DrawnItem::Kind::Text);
    }
    // The wide box names the engine data folder the clean-up empties.
    Paint();
    EXPECT_TRUE(AnyTextContains(varnellobby::DefaultEngineDataDir().string()));
}

} // namespace
