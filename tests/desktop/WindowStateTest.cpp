// The window-state file: a round trip at zoom 2, the gates that reject a
// document without touching the desktop, per-key fallbacks inside a document,
// draw-order repair, filtered sessions and the value readers.
#include "support/LogProbe.h"
#include "support/TempHome.h"
#include "support/ToolkitTestEnv.h"

#include "core/Log.h"
#include "core/Paths.h"
#include "core/UiZoom.h"
#include "desktop/Tavrin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using ombrixtest::CountLogLines;

namespace {

using json = nlohmann::json;
using ombrixtest::ReadFile;
using ombrixtest::ToolkitTestEnv;
using ombrixtest::WriteFile;

// A widget with a stateless sibling, so the saved children can be told apart.
class Stateless : public GLChildWindow {
public:
    // Having no state flags is what keeps this widget out of the saved children.
    uint32_t StateFlags() const override { return 0; }
};

// Gives each test its own state file, preset and toolkit environment, and puts the process-wide
// paths back afterwards.
class WindowStateTest : public ombrixtest::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // A copy of the global paths, taken before the reference below starts changing them in
        // place.
        m_savedPaths = Paths::State();
        PathsState& paths = Paths::State();
        paths.initialized = true;
        // Loading compares a document's preset with this one and refuses a document saved for
        // another.
        paths.presetText = "1440p";
        // An empty option and an empty list make an unfiltered session. In a filtered one, saving
        // would leave the file alone and loading would be refused.
        paths.windowsOption.clear();
        paths.windowsList.clear();
        paths.windowStateFile = Home().Root() / "state" / "window-state.json";
        m_env = std::make_unique<ToolkitTestEnv>(1000, 500);
        // Tests count matching log lines, so lines logged during set-up must not be included.
        Log::Clear();
    }
    // Takes things down in reverse order of need: windows are released and the desktops destroyed
    // while the toolkit environment still exists, then the paths are restored.
    void TearDown() override
    {
        for (auto& shell : m_shells) {
            for (auto& [id, window] : shell->windows)
                window->Deinit();
        }
        m_shells.clear();
        m_env.reset();
        Paths::State() = m_savedPaths;
        TempHomeTest::TearDown();
    }

    std::string StatePath() const { return Paths::State().windowStateFile.string(); }

    // A desktop with windows 1 and 2 (window 1 holds a widget with state and a
    // stateless one) and window 2 in front.
    Tavrin& MakeDesktop()
    {
        // Desktops are held by pointer, so a returned reference stays valid when a later call
        // makes the vector grow. Several tests use two or more desktops at once.
        m_shells.push_back(std::make_unique<Tavrin>());
        Tavrin& shell = *m_shells.back();
        for (int64_t id : { 1, 2 }) {
            auto window = std::make_unique<GLWindow>(id);
            window->Init();
            window->x1 = -0.4;
            window->y1 = 0.6;
            window->x2 = 0.4;
            window->y2 = -0.2;
            // Each inserted window goes to the front. As drawOrder lists the front window first, a
            // new desktop has the order 2, 1.
            shell.InsertWindow(std::move(window));
        }
        GLWindow* first = shell.FindWindow(1);
        first->AddChild(5, std::make_unique<GLChildWindow>());
        first->AddChild(6, std::make_unique<Stateless>());
        return shell;
    }

    // Everything a load may change, for before/after comparisons.
    static json Snapshot(const Tavrin& shell)
    {
        // The saved form holds coordinates divided by the zoom, so a wrong zoom and wrongly scaled
        // windows could cancel out in it. The raw zoom, pan and rectangles are added to show such
        // a change, and the toast count shows an unexpected message.
        json snapshot = shell.BuildWindowStateJson();
        snapshot["zoom"] = uiZoom;
        snapshot["pan"] = { shell.panX, shell.panY };
        snapshot["toasts"] = shell.toasts.size();
        json rects = json::array();
        for (const auto& [id, window] : shell.windows)
            rects.push_back({ window->x1, window->y1, window->x2, window->y2, window->restoreX1 });
        snapshot["rects"] = rects;
        return snapshot;
    }

    std::unique_ptr<ToolkitTestEnv> m_env;
    std::vector<std::unique_ptr<Tavrin>> m_shells;

private:
    PathsState m_savedPaths;
};

// Saves a desktop with non-default settings, checks the document itself, then loads it into a
// second desktop that starts with other values, so a match cannot come from defaults.
TEST_F(WindowStateTest, RoundTripAtZoomTwo)
{
    Tavrin& saved = MakeDesktop();
    // Sets only the global factor. The windows keep their coordinates, which now count as
    // coordinates at zoom 2.
    SetUiZoom(2.0);
    GLWindow* first = saved.FindWindow(1);
    first->FindChild(5)->sx1 = 0.25;
    first->debug_overlay = true;
    GLWindow* second = saved.FindWindow(2);
    second->Maximize();
    saved.statusBarHeight = 100;
    saved.topPanelRows = 2;
    saved.transformEdit = true;
    // Brings window 1 to the front, turning the initial order 2, 1 into the 1, 2 expected in the
    // file.
    saved.RaiseWindow(1);
    ASSERT_TRUE(saved.SaveWindowState(StatePath()));

    const json file = json::parse(ReadFile(StatePath()));
    EXPECT_EQ(file["schema"], 4);
    EXPECT_EQ(file["layout_revision"], 24);
    EXPECT_EQ(file["gfx_preset"], "1440p");
    EXPECT_EQ(file["ui_scale"], 2.0);
    EXPECT_EQ(file["draw_order"], json({ 1, 2 }));
    const json& w1 = file["windows"][0];
    EXPECT_EQ(w1["id"], 1);
    // Rectangles are stored as they would be at zoom 1: -0.4 / 2 = -0.2, and for y1 0.6 / 2 = 0.3.
    EXPECT_DOUBLE_EQ(w1["x1"].get<double>(), -0.2);
    EXPECT_DOUBLE_EQ(w1["y1"].get<double>(), 0.3);
    EXPECT_DOUBLE_EQ(w1["y2"].get<double>(), -0.1);
    // The restore keys appear only for a window that has a restore rectangle, and window 1 was not
    // maximized.
    EXPECT_FALSE(w1.contains("windowed_x1"));
    ASSERT_EQ(w1["children"].size(), 1u); // the stateless widget has no entry
    EXPECT_EQ(w1["children"][0]["key"], 5);
    EXPECT_EQ(w1["children"][0]["state"]["sx1"], 0.25);
    EXPECT_EQ(file["windows"][1]["windowed_x1"], -0.4); // restore rect as stored
    EXPECT_TRUE(file["windows"][1]["maximized"].get<bool>());

    // Load into a fresh desktop at zoom 1 whose windows sit elsewhere.
    SetUiZoom(1.0);
    Tavrin& loaded = MakeDesktop();
    loaded.FindWindow(1)->x1 = 0.0;
    ASSERT_TRUE(loaded.LoadWindowState(StatePath()));
    EXPECT_DOUBLE_EQ(uiZoom, 2.0);
    const GLWindow* w = loaded.FindWindow(1);
    // The stored -0.2 is multiplied by the loaded zoom of 2, hence a comparison with a tolerance.
    EXPECT_NEAR(w->x1, -0.4, 1e-12);
    EXPECT_NEAR(w->y1, 0.6, 1e-12);
    EXPECT_NEAR(w->x2, 0.4, 1e-12);
    EXPECT_NEAR(w->y2, -0.2, 1e-12);
    EXPECT_TRUE(w->debug_overlay);
    EXPECT_EQ(w->FindChild(5)->sx1, 0.25);
    EXPECT_EQ(loaded.drawOrder, (std::list<int64_t> { 1, 2 }));
    EXPECT_EQ(loaded.statusBarHeight, 100);
    EXPECT_EQ(loaded.topPanelRows, 2u);
    EXPECT_TRUE(loaded.transformEdit);

    GLWindow* maximized = loaded.FindWindow(2);
    EXPECT_TRUE(maximized->maximized);
    double left = 0, top = 0, right = 0, bottom = 0;
    // A maximized window is fitted to the loading desktop's own work area, not to the rectangle in
    // the file.
    loaded.WorkArea(left, top, right, bottom);
    EXPECT_EQ(maximized->x1, left);
    EXPECT_EQ(maximized->y1, top);
    maximized->Restore();
    // The restore rectangle is neither divided on saving nor multiplied on loading, so it comes
    // back exactly.
    EXPECT_EQ(maximized->x1, -0.4);
    EXPECT_EQ(maximized->y2, -0.2);
}

// Loading must not apply the zoom as an extra factor to things that are already at it. Window 3
// and the pan are not set from the file, so a second scaling would show there, for example as a
// pan of 0.4.
TEST_F(WindowStateTest, LoadingAtTheSavedZoomScalesNothingTwice)
{
    Tavrin& shell = MakeDesktop();
    SetUiZoom(2.0);
    ASSERT_TRUE(shell.SaveWindowState(StatePath()));

    // A window that is not in the file, and the pan, are already at zoom 2.
    auto extra = std::make_unique<GLWindow>(3);
    extra->Init();
    extra->x1 = -0.1;
    extra->y1 = 0.1;
    extra->x2 = 0.1;
    extra->y2 = -0.1;
    shell.InsertWindow(std::move(extra));
    shell.panX = 0.2;
    SetUiZoom(2.0);
    ASSERT_TRUE(shell.LoadWindowState(StatePath()));
    EXPECT_DOUBLE_EQ(uiZoom, 2.0);
    EXPECT_NEAR(shell.FindWindow(1)->x1, -0.4, 1e-12);
    EXPECT_NEAR(shell.FindWindow(3)->x1, -0.1, 1e-12);
    EXPECT_NEAR(shell.FindWindow(3)->x2, 0.1, 1e-12);
    EXPECT_NEAR(shell.panX, 0.2, 1e-12);
}

TEST_F(WindowStateTest, MalformedDocumentsLeaveTheDesktopUnchanged)
{
    // The valid base document differs from a new desktop in one coordinate and the status bar
    // height. If a refused document were applied even in part, the snapshots would differ.
    const json good = [&] {
        Tavrin& source = MakeDesktop();
        source.FindWindow(1)->x1 = -0.9;
        source.statusBarHeight = 120;
        return source.BuildWindowStateJson();
    }();
    // Works on a copy, so each case differs from the valid document in a single key.
    const auto with = [&good](const char* key, const json& value) {
        json doc = good;
        doc[key] = value;
        return doc.dump();
    };
    const auto without = [&good](const char* key) {
        json doc = good;
        doc.erase(key);
        return doc.dump();
    };
    // logLine is a part of the expected message, which must appear exactly once. A revision that
    // is missing or is text reads as 0, so it is refused like an outdated one.
    struct Case {
        const char* name;
        std::string text;
        const char* logLine;
    } cases[] = {
        { "empty file", "", "parse error" },
        { "truncated", good.dump().substr(0, 40), "parse error" },
        { "invalid UTF-8", "{\"gfx_preset\": \"\xFF\"}", "parse error" },
        { "array", "[1, 2, 3]", "ignoring stale layout state" },
        { "number", "24", "ignoring stale layout state" },
        { "older revision", with("layout_revision", 23), "saved revision 23, current 24" },
        { "revision as text", with("layout_revision", "24"), "saved revision 0, current 24" },
        { "revision missing", without("layout_revision"), "saved revision 0, current 24" },
        { "another preset", with("gfx_preset", "1080p"), "for gfx preset '1080p' while current preset is '1440p'" },
    };
    for (const Case& c : cases) {
        Log::Clear();
        Tavrin& shell = MakeDesktop();
        // A zoom other than 1 makes an unwanted reset or rescale visible in the snapshot.
        SetUiZoom(1.5);
        const json before = Snapshot(shell);
        WriteFile(StatePath(), c.text);
        EXPECT_FALSE(shell.LoadWindowState(StatePath())) << c.name;
        EXPECT_EQ(Snapshot(shell), before) << c.name;
        EXPECT_EQ(CountLogLines(c.logLine), 1) << c.name;
        // A refused file must also stay on disk as it was, not be overwritten with the current
        // state.
        EXPECT_EQ(ReadFile(StatePath()), c.text) << c.name;
        // The zoom is global, so it has to be put back before the next desktop is built.
        SetUiZoom(1.0);
    }

    Tavrin& shell = MakeDesktop();
    const json before = Snapshot(shell);
    EXPECT_FALSE(shell.LoadWindowState((Home().Root() / "missing.json").string()));
    EXPECT_FALSE(shell.LoadWindowState(""));
    // The document written next is valid, so only the session filter can be the reason for
    // refusing it.
    Paths::State().windowsOption = "1";
    WriteFile(StatePath(), good.dump());
    EXPECT_FALSE(shell.LoadWindowState(StatePath()));
    EXPECT_EQ(CountLogLines("ignoring saved geometry for filtered window session"), 1);
    EXPECT_EQ(Snapshot(shell), before);
}

// Damages single values in an otherwise valid document. The load still succeeds, and each bad
// value leaves the current one in place.
TEST_F(WindowStateTest, BadValuesFallBackKeyByKey)
{
    Tavrin& shell = MakeDesktop();
    GLWindow* w = shell.FindWindow(1);
    json doc = shell.BuildWindowStateJson();
    json& entry = doc["windows"][0];
    // A coordinate of the wrong type falls back alone: x1 stays -0.4 while x2 next to it becomes
    // 0.3.
    entry["x1"] = "left";
    entry["x2"] = 0.3;
    // A number is not taken as a boolean, so the window stays active.
    entry["active"] = 0;
    entry["debug_overlay"] = nullptr;
    // The four entries are an unknown key, a state that is not an object, a missing state and a
    // bare number. None may change child 5 or stop the load.
    entry["children"] = json::array({ { { "key", -1 }, { "state", { { "sx1", 0.9 } } } },
        { { "key", 5 }, { "state", "not an object" } }, { { "key", 5 } }, 7 });
    json& second = doc["windows"][1];
    // Unlike a wrong type, an absurd number discards all four coordinates, including the valid y1
    // below.
    second["x1"] = 1e300;
    second["y1"] = 0.9;
    second["windowed_x1"] = -0.5;
    // An entry for an id that the desktop does not have is skipped; no window is created for it.
    doc["windows"].push_back({ { "id", 99 }, { "x1", 0.0 } });
    doc["windows"].push_back("junk");
    ASSERT_TRUE(shell.ApplyWindowStateJson(doc));
    EXPECT_EQ(w->x1, -0.4);
    EXPECT_EQ(w->x2, 0.3);
    EXPECT_TRUE(w->active);
    EXPECT_FALSE(w->debug_overlay);
    EXPECT_EQ(w->FindChild(5)->sx1, 0.0);
    const GLWindow* w2 = shell.FindWindow(2);
    EXPECT_EQ(w2->x1, -0.4); // an implausible coordinate keeps the whole rectangle
    EXPECT_EQ(w2->y1, 0.6);
    EXPECT_FALSE(w2->hasRestoreRect); // only one of the four restore keys
    EXPECT_EQ(shell.windows.size(), 2u);
}

// A new desktop has 3 rows, a status bar of 69 and zoom 1, so those results mean the key was not
// applied. Numbers out of range are clamped: rows to 1..6, the bar to 44..240, the zoom to 0.2..3.
// Negative or fractional rows are ignored instead of clamped.
TEST_F(WindowStateTest, SchemaAndRowRules)
{
    struct Case {
        const char* name;
        int schema;
        json rows;
        double status;
        double zoom;
        uint32_t rowsAfter;
        double statusAfter;
        double zoomAfter;
    } cases[] = {
        { "schema 1 reads none", 1, 2u, 100, 2.0, 3, 69, 1.0 },
        { "schema 3 reads the status bar only", 3, 2u, 100, 2.0, 3, 100, 2.0 },
        { "rows 0 becomes 1", 4, 0u, 300, 0.1, 1, 240, 0.2 },
        { "rows 9 becomes 6", 4, 9u, 10, 5.0, 6, 44, 3.0 },
        { "negative rows ignored", 4, -2, 69, 1.0, 3, 69, 1.0 },
        { "fractional rows ignored", 4, 2.5, 69, 1.0, 3, 69, 1.0 },
    };
    for (const Case& c : cases) {
        // Applying the previous case changed the global zoom, and the next document must be built
        // at zoom 1.
        SetUiZoom(1.0);
        Tavrin& shell = MakeDesktop();
        json doc = shell.BuildWindowStateJson();
        doc["schema"] = c.schema;
        doc["top_panel_rows"] = c.rows;
        doc["global_status_bar_height_px"] = c.status;
        doc["ui_scale"] = c.zoom;
        ASSERT_TRUE(shell.ApplyWindowStateJson(doc)) << c.name;
        EXPECT_EQ(shell.topPanelRows, c.rowsAfter) << c.name;
        EXPECT_EQ(shell.statusBarHeight, c.statusAfter) << c.name;
        EXPECT_NEAR(uiZoom, c.zoomAfter, 1e-12) << c.name;
    }
}

// The iconified flag itself does not come back. A window saved as iconified and active returns
// hidden, while an inactive one stays visible.
TEST_F(WindowStateTest, IconifiedActiveWindowComesBackHidden)
{
    Tavrin& shell = MakeDesktop();
    json doc = shell.BuildWindowStateJson();
    doc["windows"][0]["iconified"] = true;
    doc["windows"][1]["iconified"] = true;
    doc["windows"][1]["active"] = false;
    ASSERT_TRUE(shell.ApplyWindowStateJson(doc));
    EXPECT_FALSE(shell.FindWindow(1)->iconified);
    EXPECT_FALSE(shell.FindWindow(1)->visible);
    EXPECT_FALSE(shell.FindWindow(2)->iconified);
    EXPECT_TRUE(shell.FindWindow(2)->visible);
}

// Orders run from front to back. Repeated, unknown and non-numeric entries are dropped, and a
// window missing from the list is added at the back. With no array at all, the desktop keeps its
// own order 2, 1. A repair is logged once and written back to the file.
TEST_F(WindowStateTest, StaleDrawOrderIsRepairedAndResaved)
{
    struct Case {
        const char* name;
        json order;
        std::list<int64_t> result;
        bool resaved;
    } cases[] = {
        { "clean", { 1, 2 }, { 1, 2 }, false },
        { "one window missing", { 1 }, { 1, 2 }, true },
        { "repeated id", { 1, 1, 2 }, { 1, 2 }, true },
        { "unknown id", { 7, 1, 2 }, { 1, 2 }, true },
        { "string entry", { "2", 1, 2 }, { 1, 2 }, true },
        { "not an array", "1,2", { 2, 1 }, true },
    };
    for (const Case& c : cases) {
        Log::Clear();
        Tavrin& shell = MakeDesktop(); // window 2 in front
        json doc = shell.BuildWindowStateJson();
        doc["draw_order"] = c.order;
        WriteFile(StatePath(), doc.dump());
        ASSERT_TRUE(shell.LoadWindowState(StatePath())) << c.name;
        EXPECT_EQ(shell.drawOrder, c.result) << c.name;
        EXPECT_EQ(CountLogLines("normalized stale draw order"), c.resaved ? 1 : 0) << c.name;
        const json file = json::parse(ReadFile(StatePath()));
        // The file still holds the order written above exactly when no repair was needed.
        EXPECT_EQ(file["draw_order"] == doc["draw_order"], !c.resaved) << c.name;
    }
}

TEST_F(WindowStateTest, FilteredSessionsNeitherWriteNorRead)
{
    Tavrin& shell = MakeDesktop();
    // An empty path is a failure even in an unfiltered session.
    EXPECT_FALSE(shell.SaveWindowState(""));
    WriteFile(StatePath(), "untouched");
    // A list holding just ALL counts as unfiltered, but together with another entry it is a
    // filter. A non-empty option filters by itself.
    struct Case {
        std::string option;
        std::vector<std::string> list;
        bool filtered;
    } cases[] = {
        { "", {}, false },
        { "", { "ALL" }, false },
        { "", { "all", "1" }, true },
        { "", { "1" }, true },
        { "892", {}, true },
    };
    for (const Case& c : cases) {
        Paths::State().windowsOption = c.option;
        Paths::State().windowsList = c.list;
        EXPECT_EQ(IsFilteredWindowSession(), c.filtered) << c.option;
        if (c.filtered) {
            // Skipping the write is reported as success, so a caller cannot tell from the result
            // that nothing was saved.
            EXPECT_TRUE(shell.SaveWindowState(StatePath()));
            EXPECT_EQ(ReadFile(StatePath()), "untouched");
        }
    }
}

TEST_F(WindowStateTest, TransformModeChangesWriteTheFile)
{
    Tavrin& shell = MakeDesktop();
    // The mode is already off, so this is no change and must not create the file.
    shell.SetTransformMode(false);
    EXPECT_FALSE(std::filesystem::exists(StatePath()));
    shell.SetTransformMode(true);
    ASSERT_TRUE(std::filesystem::exists(StatePath()));
    EXPECT_TRUE(json::parse(ReadFile(StatePath()))["transform_edit_enabled"].get<bool>());
}

TEST_F(WindowStateTest, WriteFailureIsReported)
{
    Tavrin& shell = MakeDesktop();
    // A regular file stands where the folder should be, so the path below it cannot be created or
    // opened, whatever rights the test runs with.
    const std::string blocked = (Home().Root() / "file-not-folder").string();
    WriteFile(blocked, "x");
    EXPECT_FALSE(shell.SaveWindowState(blocked + "/window-state.json"));
    EXPECT_EQ(CountLogLines("(WW) Tavrin::SaveWindowState() failed to write"), 1);
}

// The integer reader cuts towards zero (2.9 to 2, -3.7 to -3) and takes true as 1, but gives the
// default for 1e20 and for 5000000000, which does not fit in 32 bits. The other two are stricter:
// the double reader refuses a boolean and the boolean reader refuses a number.
TEST(WindowStateReaders, DefaultsForMissingNullAndWrongTypes)
{
    const json doc = { { "i", 7 }, { "f", 2.9 }, { "neg", -3.7 }, { "b", true }, { "s", "x" }, { "n", nullptr },
        { "big", 1e20 }, { "u", 5000000000u }, { "gfx_preset", "720p" } };
    EXPECT_EQ(JsonIntOr(doc, "i", -1), 7);
    EXPECT_EQ(JsonIntOr(doc, "f", -1), 2);
    EXPECT_EQ(JsonIntOr(doc, "neg", -1), -3);
    EXPECT_EQ(JsonIntOr(doc, "b", -1), 1);
    EXPECT_EQ(JsonIntOr(doc, "s", -1), -1);
    EXPECT_EQ(JsonIntOr(doc, "n", -1), -1);
    EXPECT_EQ(JsonIntOr(doc, "missing", -1), -1);
    EXPECT_EQ(JsonIntOr(doc, "big", -1), -1);
    EXPECT_EQ(JsonIntOr(doc, "u", -1), -1);
    // A document that is not an object gives the default too, so callers need not check its type
    // first.
    EXPECT_EQ(JsonIntOr(json::array(), "i", -1), -1);
    EXPECT_EQ(JsonDoubleOr(doc, "i", 0.5), 7.0);
    EXPECT_EQ(JsonDoubleOr(doc, "b", 0.5), 0.5);
    EXPECT_EQ(JsonDoubleOr(doc, "s", 0.5), 0.5);
    EXPECT_EQ(JsonBoolOr(doc, "b", false), true);
    EXPECT_EQ(JsonBoolOr(doc, "i", false), false);
    EXPECT_EQ(GfxPresetOr(doc, "1440p"), "720p");
    EXPECT_EQ(GfxPresetOr({ { "gfx_preset", 3 } }, "1440p"), "1440p");
}

TEST(WindowStateMigration, SplitterWeightsAreSetAtAnyDepth)
{
    json doc = { { "windows",
        { { { "children",
            { { { "key", 1 },
                { "state",
                    { { "id", 18002 }, { "auto_layout_weights", 5 },
                        { "auto_layout_fixed_px", { { "1", 10 }, { "2", 20 }, { "3", 30 } } } } } } } } } } } };
    // Changes the document in place. The unusable weight of 5 is replaced by an object with both
    // shares, and the fixed sizes of children 1 and 2 are removed while the one for child 3 is
    // kept.
    MigrateWidgetLayoutState(doc);
    const json& state = doc["windows"][0]["children"][0]["state"];
    EXPECT_EQ(state["auto_layout_weights"], (json { { "1", 0.53 }, { "2", 0.47 } }));
    EXPECT_EQ(state["auto_layout_fixed_px"], (json { { "3", 30 } }));
}

} // namespace
