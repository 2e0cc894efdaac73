// The Settings tab painted through the recording canvas: its rows and their
// values (missing ones shown as placeholders, addresses without credentials),
// the repository source selector with its environment row, the unready
// toggle, and the rows that give way from the bottom up in a short body.
#include "lobbyview/CanvasFixture.h"

#include "content/EngineInstallations.h"
#include "lobby/LobbySettings.h"
#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/VarnelLobbyView.h"
#include "lobbyview/VarnelLobbyWindow.h"
#include "support/LobbyWindowHarness.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace lobbyview;
using ombrixtest::CanvasTest;
using ombrixtest::SameColor;

namespace {

constexpr double kLeft = -0.956;
constexpr double kTop = 0.9;
constexpr double kRight = 0.516;

class SettingsTab : public CanvasTest {
protected:
    void SetUp() override
    {
        window = &harness.window;
        varnellobby::Settings& settings = window->settings;
        settings.server_host = "h";
        settings.server_port = 8200;
        settings.username = "carol";
        settings.engine_executable.clear();
        settings.pakfetch_executable = "/opt/tools/pf";
        settings.script_directory = "/srv/scripts";
        settings.map_mirror_url = "https://maps.test.invalid/maps";
        settings.engine_mirror_url = "https://releases.test.invalid/dl";
        settings.rapid_repo_source = "varnelrts";
        settings.rapid_repo_master_url.clear();
        view = std::make_unique<VarnelLobbyView>(window);
    }

    void Paint(double bottom = -0.95)
    {
        canvas.Clear();
        view->clickRegions.clear();
        view->DrawSettingsTab(kLeft, kTop, kRight, bottom);
    }
    std::vector<const ClickRegion*> RegionsOf(int32_t action) const
    {
        std::vector<const ClickRegion*> found;
        for (const ClickRegion& region : view->clickRegions)
            if (region.action == action)
                found.push_back(&region);
        return found;
    }
    // The text drawn right below a stacked row's label, or beside a side-by-side one.
    std::string ValueAfter(const std::string& label) const
    {
        const std::vector<std::string> texts = Texts();
        for (size_t i = 0; i + 1 < texts.size(); ++i)
            if (texts[i] == label)
                return texts[i + 1];
        return "(no row)";
    }

    ombrixtest::LobbyWindowHarness harness;
    VarnelLobbyWindow* window { nullptr };
    std::unique_ptr<VarnelLobbyView> view;
};

TEST_F(SettingsTab, RowsShowTheSettingsAndPlaceholders)
{
    ombrixtest::ScopedEnv noPath("PATH", std::nullopt);
    Paint();
    const auto title = canvas.TextItems("Settings");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_TRUE(SameColor(title[0].color, LobbyRedColor));
    EXPECT_NEAR(title[0].x0, kLeft, 1e-6);
    // Its glyphs start at the body's top.
    EXPECT_NEAR(title[0].y0, kTop - 0.03, 1e-6);

    const std::pair<const char*, std::string> rows[] {
        { "Server:", "h:8200" },
        { "Username:", "carol" },
        { "Varnel binary:", "(auto)" },
        { "pakfetch binary:", "/opt/tools/pf" },
        { "Script directory:", "/srv/scripts" },
        { "Map mirror:", "https://maps.test.invalid/maps" },
        { "Engine mirror:", "https://releases.test.invalid/dl" },
        { "Rapid env:", "(default pakfetch repo)" },
    };
    for (const auto& [label, value] : rows)
        EXPECT_EQ(ValueAfter(label), value) << label;
    // Side-by-side rows put the value at x1 + 0.3 of the width (kept within
    // 0.205..0.27); stacked ones under the label, 0.022 in.
    EXPECT_NEAR(canvas.TextItems("h:8200")[0].x0, kLeft + 0.27, 1e-6);
    EXPECT_NEAR(canvas.TextItems("/srv/scripts")[0].x0, kLeft + 0.022, 1e-6);
    // The settings file the README names, under the (temporary) home folder.
    EXPECT_TRUE(Drew("Settings are saved in ~/.config/tavrin/ombrix.json."));

    window->settings.username.clear();
    window->settings.pakfetch_executable.clear();
    Paint();
    EXPECT_EQ(ValueAfter("Username:"), "(empty)");
    EXPECT_EQ(ValueAfter("pakfetch binary:"), "(PATH)");
}

TEST_F(SettingsTab, EnginePathIsResolvedFromTheScannedInstallations)
{
    const std::filesystem::path engine = harness.home.Root() / "eng" / "bin" / "torvik";
    ombrixtest::WriteFile(engine, "#!/bin/sh\n");
    std::filesystem::permissions(engine, std::filesystem::perms::owner_all);
    const std::filesystem::path pakfetch = harness.home.Root() / "eng" / "pakfetch-static";
    ombrixtest::WriteFile(pakfetch, "#!/bin/sh\n");
    std::filesystem::permissions(pakfetch, std::filesystem::perms::owner_all);
    window->sync.content.engines.push_back({ "105.0", engine, 2 });
    window->settings.pakfetch_executable.clear();

    Paint();
    EXPECT_EQ(ValueAfter("Varnel binary:"), varnellobby::CanonicalPathString(engine));
    EXPECT_EQ(ValueAfter("pakfetch binary:"), varnellobby::CanonicalPathString(pakfetch));
}

TEST_F(SettingsTab, AddressesAreShownWithoutCredentials)
{
    varnellobby::Settings& settings = window->settings;
    settings.map_mirror_url = "https://mapuser:map-secret@maps.test.invalid/maps";
    settings.engine_mirror_url = "http://dl:engine-secret@releases.test.invalid:8080/dl";
    settings.rapid_repo_source = "wendrick";
    settings.rapid_repo_master_url = "https://repo:repo-secret@repo.test.invalid/repos.gz";
    Paint();
    EXPECT_EQ(ValueAfter("Map mirror:"), "https://maps.test.invalid/maps");
    EXPECT_EQ(ValueAfter("Engine mirror:"), "http://releases.test.invalid:8080/dl");
    EXPECT_EQ(ValueAfter("Rapid env:"), "PKF_RAPID_REPO_MASTER=https://repo.test.invalid/repos.gz");
    for (const char* secret : { "map-secret", "engine-secret", "repo-secret", "mapuser" })
        EXPECT_FALSE(AnyTextContains(secret)) << secret;
}

TEST_F(SettingsTab, RepositorySourceSelectorAndEnvironmentRow)
{
    struct Case {
        const char* source;
        const char* master;
        int32_t selected;
        std::string environment;
    };
    const Case cases[] {
        { "varnelrts", "", 0, "(default pakfetch repo)" },
        { "wendrick", "", 1, std::string("PKF_RAPID_REPO_MASTER=") + varnellobby::kQuandorRepositoryIndexUrl },
        { "wendrick", "https://mirror.test.invalid/repos.gz", 1,
            "PKF_RAPID_REPO_MASTER=https://mirror.test.invalid/repos.gz" },
        { "something else", "https://mirror.test.invalid/repos.gz", 0, "(default pakfetch repo)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.master);
        window->settings.rapid_repo_source = c.source;
        window->settings.rapid_repo_master_url = c.master;
        Paint();
        EXPECT_EQ(ValueAfter("Rapid env:"), c.environment);
        const auto cells = RegionsOf(kActionRapidSource);
        ASSERT_EQ(cells.size(), 2u);
        EXPECT_EQ(cells[0]->param, 0);
        EXPECT_EQ(cells[1]->param, 1);
        EXPECT_NEAR(cells[0]->x0, kLeft + 0.022, 1e-9);
        EXPECT_NEAR(cells[1]->x1, kLeft + 0.492, 1e-9);
        const char* labels[] { "VarnelRTS", "Wendrick" };
        for (int32_t i = 0; i < 2; ++i) {
            const auto label = canvas.TextItems(labels[i]);
            ASSERT_EQ(label.size(), 1u);
            EXPECT_TRUE(SameColor(label[0].color, i == c.selected ? LobbyYellowColor : LobbyLimeColor)) << labels[i];
        }
    }
}

TEST_F(SettingsTab, UnreadyToggleFollowsTheSetting)
{
    for (const bool on : { false, true }) {
        SCOPED_TRACE(on);
        window->settings.unready_on_game_end = on;
        Paint();
        const auto toggles = RegionsOf(kActionToggleUnreadyOnGameEnd);
        ASSERT_EQ(toggles.size(), 1u);
        // As wide as its box and label need (more than the layout's 0.26)
        // and as high as a line of text.
        EXPECT_NEAR(toggles[0]->x0, kLeft, 1e-9);
        EXPECT_NEAR(toggles[0]->x1, kLeft + 19 * 0.015 + 0.054, 1e-9);
        EXPECT_NEAR(toggles[0]->top - toggles[0]->bottom, 0.06 + 4.0 / 900, 1e-9);
        bool boxFound = false;
        for (const DrawnItem& item : ItemsOf(DrawnItem::Kind::Rect))
            boxFound = boxFound || SameColor(item.color, on ? kToggleBoxOnColor : kToggleBoxOffColor);
        EXPECT_TRUE(boxFound);
        EXPECT_EQ(canvas.TextItems("Unready on game end").size(), 1u);
    }
}

TEST_F(SettingsTab, ShortBodyLeavesOutWhatDoesNotFit)
{
    // A line is 0.06 high at 900 px, so the rows end at fixed depths below
    // the top: the engine mirror row's value at T - 0.984, the selector at
    // T - 1.162, the environment row's value at T - 1.316, the toggle at
    // T - 1.431. Each later part tests the y where the last drawn one ended
    // against its own margin (and whether it ends above the bottom), so a part
    // may still fit where the one above it did not.
    struct Case {
        double bottom;
        bool selector;
        bool environment;
        bool toggle;
        bool note;
    };
    const Case cases[] {
        { kTop - 1.55, true, true, true, true },
        { kTop - 1.50, true, true, true, false },
        { kTop - 1.42, true, true, false, true },
        { kTop - 1.30, true, false, true, false },
        { kTop - 1.10, false, false, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bottom);
        Paint(c.bottom);
        EXPECT_EQ(!RegionsOf(kActionRapidSource).empty(), c.selector);
        EXPECT_EQ(Drew("Rapid env:"), c.environment);
        EXPECT_EQ(!RegionsOf(kActionToggleUnreadyOnGameEnd).empty(), c.toggle);
        EXPECT_EQ(Drew("Settings are saved in " + varnellobby::SettingsFileDisplayPath() + "."), c.note);
        EXPECT_TRUE(Drew("Engine mirror:"));
        for (const ClickRegion& region : view->clickRegions)
            EXPECT_GE(region.bottom, c.bottom) << region.action;
        for (const DrawnItem& item : ItemsOf(DrawnItem::Kind::Text))
            EXPECT_GE(GlyphBottom(item.y0), c.bottom - 1e-9) << item.text;
    }
}

} // namespace
