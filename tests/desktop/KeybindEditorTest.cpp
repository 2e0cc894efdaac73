// The keybind editor: rebinding through the desktop's mouse and key routing
// and saving to the bindings file; the capture state machine; conflicts;
// search; and the honest results of save, revert, import and export.
#include "desktop/DesktopFixture.h"

#include "core/KeyBindings.h"
#include "desktop/KeybindEditorWindow.h"
#include "widgets/GLButton.h"
#include "widgets/GLLabel.h"
#include "widgets/GLSearchBox.h"
#include "widgets/GLTable.h"
#include "widgets/GLTextInput.h"

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ombrixtest::ReadFile;
using ombrixtest::WriteFile;
using json = nlohmann::json;

// Tests compare the status label with this by equality, so it must match the editor's wording to
// the character.
const std::string kCaptureText = "Press a key, mouse button, or wheel. Escape cancels, Delete removes the binding.";
const std::string kConflictText = "Conflict detected. Enter replaces, K keeps both, Escape cancels.";

// Every test starts with the editor covering the whole desktop and its bindings loaded from a file
// the test may change. The helpers turn an action id into a table row, select or click it, and
// read back the profile, a cell or the status label.
class KeybindEditorTest : public ombrixtest::DesktopTest {
protected:
    int Width() const override { return 1200; }
    int Height() const override { return 800; }

    void SetUp() override
    {
        DesktopTest::SetUp();
        bindingsPath = Paths::KeybindingsFile();
        // KeyBindings is global state, so it is loaded from this test's path before the editor's
        // Init and again wherever a test needs the starting bindings.
        KeyBindings::StartUp(bindingsPath);
        auto owned = std::make_unique<KeybindEditorWindow>();
        owned->Init();
        // The corners run from -1 to 1 with y pointing up, so the window fills all 1200 x 800
        // pixels.
        owned->x1 = -1.0;
        owned->y1 = 1.0;
        owned->x2 = 1.0;
        owned->y2 = -1.0;
        // The desktop takes ownership here; `editor` is only a borrowed pointer, cast back because
        // InsertWindow returns the base type.
        editor = static_cast<KeybindEditorWindow*>(shell->InsertWindow(std::move(owned)));
    }

    // The index counts the rows left by the current search, so look it up again after each change
    // of filter. An action that is filtered out gives -1.
    int RowOf(const std::string& id) const
    {
        const auto it = std::find(editor->rows.begin(), editor->rows.end(), id);
        return it == editor->rows.end() ? -1 : int(it - editor->rows.begin());
    }
    // Column 2 is the Primary slot and 3 the Secondary. A failed ASSERT here leaves only this
    // helper; the calling test runs on.
    void SelectSlot(const std::string& id, int column)
    {
        const int row = RowOf(id);
        ASSERT_GE(row, 0) << id;
        editor->table->SelectCell(row, column);
        editor->table->focused = true;
    }
    // Returns a copy that later edits can't change. An action with no list and one with an empty
    // list look the same to the caller.
    std::vector<ActionBinding> Bindings(const std::string& id)
    {
        const std::vector<ActionBinding>* list = KeyBindings::FindProfileBindings(id);
        return list ? *list : std::vector<ActionBinding> {};
    }
    std::string Cell(const std::string& id, int column)
    {
        const std::string* text = editor->table->CellText(RowOf(id), column);
        return text ? *text : "<none>";
    }
    void ClickChild(GLChildWindow* child)
    {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        editor->ChildRect(child, x1, y1, x2, y2);
        ClickNdc((x1 + x2) / 2, (y1 + y2) / 2);
    }
    // A point over the table cell, found through the table's own hit test.
    bool CellPoint(int row, int column, double& x, double& y)
    {
        shell->CullAndDrawWindows(); // lays the table out
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        editor->ChildRect(editor->table, x1, y1, x2, y2);
        // The scan goes down and to the right in steps of 0.8 by 3 pixels (0.002 x 400 and 0.005 x
        // 600), so the first hit lies at the cell's top left corner.
        for (double py = y1; py > y2; py -= 0.002)
            for (double px = x1; px < x2; px += 0.005) {
                // Reset for each point, so that a hit from an earlier point can't be taken for
                // this one.
                int r = -1, c = -1;
                if (editor->table->CellAtPoint(px, py, false, r, c) && r == row && c == column) {
                    // Moves 6 pixels right and 1.6 down, off the cell's edge, so the click doesn't
                    // depend on rounding at the border.
                    x = px + 0.01;
                    y = py - 0.004;
                    return true;
                }
            }
        return false;
    }
    // In these tests the text starts with "* " while there are unsaved edits, so comparing it also
    // checks the dirty mark.
    const std::string& Label() const { return editor->statusLabel->text; }

    std::string bindingsPath;
    KeybindEditorWindow* editor { nullptr };
};

TEST_F(KeybindEditorTest, RebindByKeyResolveConflictAndSaveChangesTheFile)
{
    ClickChild(editor->searchBox);
    Type("orders");
    ASSERT_EQ(editor->rows.size(), 6u);
    // Looked up after typing, because the search has just renumbered the rows.
    const int stop = RowOf("Stop");
    ASSERT_GE(stop, 0);

    double x = 0, y = 0;
    ASSERT_TRUE(CellPoint(stop, 2, x, y));
    // One click on a slot is enough to start the capture; no call to BeginCapture is needed.
    ClickNdc(x, y);
    ASSERT_TRUE(editor->capturing);
    EXPECT_EQ(editor->captureAction, "Stop");
    EXPECT_EQ(Label(), kCaptureText);

    // W already belongs to CameraForward, so the key isn't stored yet and the editor asks first.
    Key(SDLK_w);
    EXPECT_TRUE(editor->conflictPending);
    EXPECT_EQ(Label(), kConflictText);
    Key(SDLK_RETURN);
    EXPECT_FALSE(editor->capturing);
    EXPECT_EQ(Label(), "* Binding updated. Existing conflicting binding was replaced.");
    EXPECT_EQ(editor->statusText, "Unsaved changes");
    EXPECT_EQ(Bindings("Stop"), std::vector<ActionBinding> { ActionBinding::Key(SDLK_w) });
    // Replacing takes away only the W; the action's other key, Up, must survive.
    EXPECT_EQ(Bindings("CameraForward"), std::vector<ActionBinding> { ActionBinding::Key(SDLK_UP) });
    EXPECT_EQ(Cell("Stop", 2), KeyBindings::BindingText(ActionBinding::Key(SDLK_w)));

    // Read after the edit but before the save, so the difference checked below comes from the save
    // button.
    const std::string before = ReadFile(bindingsPath);
    ClickChild(editor->saveButton);
    EXPECT_EQ(Label(), "Bindings saved.");
    EXPECT_EQ(editor->statusText, "Keybinds");
    EXPECT_FALSE(editor->dirty);
    const json saved = json::parse(ReadFile(bindingsPath));
    EXPECT_NE(ReadFile(bindingsPath), before);
    EXPECT_EQ(saved["actions"]["Stop"], json::array({ KeyBindings::BindingToJson(ActionBinding::Key(SDLK_w)) }));
    EXPECT_EQ(saved["actions"]["CameraForward"],
        json::array({ KeyBindings::BindingToJson(ActionBinding::Key(SDLK_UP)) }));
}

TEST_F(KeybindEditorTest, CaptureStateMachine)
{
    // Idle has both flags off, Capturing has only `capturing` set, and Pending has both, since the
    // prompt is a step within a capture.
    enum State { Idle, Capturing, Pending };
    struct Case {
        const char* name;
        State from;
        int key;    // 0: a mouse click instead
        int button; // mouse button for key 0
        State to;
        std::string status;
        std::vector<ActionBinding> stop; // Stop's list afterwards
    };
    // Stop starts out on S, so { S } in the table means that the event changed nothing.
    const ActionBinding S = ActionBinding::Key(SDLK_s);
    const ActionBinding W = ActionBinding::Key(SDLK_w);
    const Case cases[] = {
        { "enter on cell", Idle, SDLK_RETURN, 0, Capturing, kCaptureText, { S } },
        { "escape", Capturing, SDLK_ESCAPE, 0, Idle, "Capture canceled.", { S } },
        { "delete", Capturing, SDLK_DELETE, 0, Idle, "* Binding cleared.", {} },
        { "backspace", Capturing, SDLK_BACKSPACE, 0, Idle, "* Binding cleared.", {} },
        { "shift alone", Capturing, SDLK_LSHIFT, 0, Capturing, kCaptureText, { S } },
        { "free key", Capturing, SDLK_j, 0, Idle, "* Binding updated.", { ActionBinding::Key(SDLK_j) } },
        { "taken key", Capturing, SDLK_w, 0, Pending, kConflictText, { S } },
        { "wheel up", Capturing, 0, 3, Pending, kConflictText, { S } },
        { "middle click", Capturing, 0, 1, Pending, kConflictText, { S } },
        { "enter replaces", Pending, SDLK_RETURN, 0, Idle,
            "* Binding updated. Existing conflicting binding was replaced.", { W } },
        { "k keeps both", Pending, SDLK_k, 0, Idle, "* Binding updated.", { W } },
        { "escape in prompt", Pending, SDLK_ESCAPE, 0, Idle, "Capture canceled.", { S } },
        { "other key in prompt", Pending, SDLK_x, 0, Pending, kConflictText, { S } },
        { "click in prompt", Pending, 0, 2, Pending, kConflictText, { S } },
    };
    for (const Case& c : cases) {
        // Reloading undoes the previous case's edit, which was never saved. Without clearing
        // `dirty` as well, "Capture canceled." would come out with a "* " in front.
        KeyBindings::StartUp(bindingsPath);
        editor->dirty = false;
        editor->capturing = editor->conflictPending = false;
        editor->RebuildRows();
        SelectSlot("Stop", 2);
        if (c.from != Idle)
            editor->BeginCapture();
        // W is the taken key that opens the prompt; the event under test follows it.
        if (c.from == Pending)
            editor->OnKey(SDLK_w, false, false, false);

        if (c.key != 0)
            Key(c.key);
        else
            editor->EventMouseClick(c.button, 0.5, -0.9);

        EXPECT_EQ(editor->capturing, c.to != Idle) << c.name;
        EXPECT_EQ(editor->conflictPending, c.to == Pending) << c.name;
        EXPECT_EQ(Label(), c.status) << c.name;
        EXPECT_EQ(Bindings("Stop"), c.stop) << c.name;
    }
}

TEST_F(KeybindEditorTest, ConflictsAreMarkedAndReplacedOrKept)
{
    // K keeps the key on both actions; both rows say so.
    SelectSlot("Stop", 2);
    editor->BeginCapture();
    // Opens the conflict prompt directly, without a key press, and K then answers it.
    editor->CheckConflict(ActionBinding::Key(SDLK_w));
    editor->OnKey(SDLK_k, false, false, false);
    EXPECT_EQ(Cell("Stop", 4), "Conflict");
    EXPECT_EQ(Cell("CameraForward", 4), "Conflict");
    // An action that shares no key must stay unmarked, or a table marking every row would pass.
    EXPECT_EQ(Cell("Move", 4), "");

    // A Secondary slot grows the list; a list with none leaves the Primary empty.
    struct Case {
        const char* action;
        std::vector<ActionBinding> after;
        std::string primaryCell;
    };
    const ActionBinding F5 = ActionBinding::Key(SDLK_F5);
    // The position in the list is the slot: 0 for Primary, 1 for Secondary. ToggleWireframe starts
    // with no keys, so an empty binding must hold place 0, or F5 would turn into its Primary.
    const Case cases[] = {
        { "Pause", { ActionBinding::Key(SDLK_SPACE), F5 }, KeyBindings::BindingText(ActionBinding::Key(SDLK_SPACE)) },
        { "ToggleWireframe", { ActionBinding {}, F5 }, "" },
    };
    for (const Case& c : cases) {
        // Drops the W conflict made above and, on the second pass, the F5 given to Pause, which
        // would otherwise raise the prompt.
        KeyBindings::StartUp(bindingsPath);
        editor->RebuildRows();
        SelectSlot(c.action, 3);
        editor->BeginCapture();
        Key(SDLK_F5);
        EXPECT_EQ(Bindings(c.action), c.after) << c.action;
        EXPECT_EQ(Cell(c.action, 2), c.primaryCell) << c.action;
        EXPECT_EQ(Cell(c.action, 3), KeyBindings::BindingText(F5)) << c.action;
    }

    // Shift+F5 is captured with its modifier once Shift alone was ignored.
    SelectSlot("Pause", 2);
    editor->BeginCapture();
    Key(SDLK_LSHIFT, true);
    Key(SDLK_F5, true);
    // Shift is the third argument here but the second in the fixture's Key. Plain F5 is still on
    // ToggleWireframe, yet Shift+F5 counts as a different binding and raises no conflict.
    EXPECT_EQ(Bindings("Pause")[0], ActionBinding::Key(SDLK_F5, false, true, false));
}

TEST_F(KeybindEditorTest, SearchMatchesCategoryNameAndId)
{
    struct Case {
        const char* typed;
        std::size_t rows;
    };
    // "CAM" shows that case is ignored, "zoomcamerain" matches a single id, and the empty text
    // brings every action back.
    for (const Case& c : { Case { "CAM", 11 }, Case { "orders", 6 }, Case { "zoomcamerain", 1 }, Case { "zzzz", 0 },
             Case { "", KeyBindings::Actions().size() } }) {
        editor->searchBox->input->SetText(c.typed, true);
        EXPECT_EQ(editor->rows.size(), c.rows) << c.typed;
        // Table rows and `rows` must stay in step, since an index into one is used for the other.
        EXPECT_EQ(editor->table->RowCount(), int(c.rows)) << c.typed;
    }
    // With no rows left there is no selection, so clearing must refuse and say why instead of
    // acting on a stale row.
    editor->searchBox->input->SetText("zzzz", true);
    EXPECT_EQ(editor->table->active_row, -1);
    EXPECT_FALSE(editor->ClearSelectedBinding());
    EXPECT_EQ(Label(), "Select a Primary or Secondary binding cell first.");
}

TEST_F(KeybindEditorTest, ExportThenImportRoundTripsAndResetRestoresDefaults)
{
    SelectSlot("Stop", 2);
    editor->BeginCapture();
    Key(SDLK_j);
    ClickChild(editor->exportButton);
    EXPECT_EQ(Label(), "* Exported runtime/state/keybindings-export.json");
    // An export is not a save: the edit still has to be written to the bindings file.
    EXPECT_TRUE(editor->dirty);

    // Defaults undo the edit; importing the exported file brings it back.
    ClickChild(editor->defaultsButton);
    EXPECT_EQ(Bindings("Stop"), std::vector<ActionBinding> { ActionBinding::Key(SDLK_s) });
    // copy_file throws if the target exists, so this relies on no import file being there yet.
    fs::copy_file(KeybindEditorWindow::ExportPath(), KeybindEditorWindow::ImportPath());
    ClickChild(editor->importButton);
    EXPECT_EQ(Label(), "* Imported keybindings-import.json. Save to persist.");
    EXPECT_EQ(Bindings("Stop"), std::vector<ActionBinding> { ActionBinding::Key(SDLK_j) });
    // Importing must not redirect later saves to the imported file.
    EXPECT_EQ(KeyBindings::FilePath(), bindingsPath);

    // Column 0 is no binding slot; resetting acts on the whole action, so the row is enough.
    SelectSlot("Stop", 0);
    editor->ResetSelectedAction();
    EXPECT_EQ(Bindings("Stop"), std::vector<ActionBinding> { ActionBinding::Key(SDLK_s) });
    EXPECT_EQ(Label(), "* Action restored to defaults.");
}

TEST_F(KeybindEditorTest, FailedImportRevertAndSaveChangeNothingAndSaySo)
{
    SelectSlot("Stop", 2);
    editor->BeginCapture();
    Key(SDLK_j);
    // `auto` makes a copy, taken after the J edit, so the comparisons below show that failures
    // keep unsaved work too.
    const auto profile = KeyBindings::Profile().bindings;
    const std::string fileBefore = ReadFile(bindingsPath);

    struct Case {
        const char* name;
        std::string importFile; // empty: no import file
    };
    // The three cases fail at different stages: no file, text that doesn't parse, and valid JSON
    // whose top level is no object.
    for (const Case& c : { Case { "missing", "" }, Case { "not json", "{ nope" }, Case { "array", "[1, 2]" } }) {
        fs::remove(KeybindEditorWindow::ImportPath());
        if (!c.importFile.empty())
            WriteFile(KeybindEditorWindow::ImportPath(), c.importFile);
        EXPECT_FALSE(editor->ImportBindings()) << c.name;
        EXPECT_EQ(Label(), "* Import failed: runtime/state/keybindings-import.json") << c.name;
        EXPECT_EQ(KeyBindings::Profile().bindings, profile) << c.name;
        EXPECT_EQ(KeyBindings::FilePath(), bindingsPath) << c.name;
        EXPECT_EQ(ReadFile(bindingsPath), fileBefore) << c.name;
        // The import must neither create the file when it is absent nor delete it after rejecting
        // it.
        EXPECT_EQ(fs::exists(KeybindEditorWindow::ImportPath()), !c.importFile.empty()) << c.name;
        if (!c.importFile.empty()) {
            EXPECT_EQ(ReadFile(KeybindEditorWindow::ImportPath()), c.importFile) << c.name;
        }
    }

    // Revert without a readable file keeps the edit and stays unsaved.
    fs::remove(bindingsPath);
    EXPECT_FALSE(editor->RevertBindings());
    EXPECT_TRUE(editor->dirty);
    EXPECT_EQ(Label(), "* Revert failed: cannot read " + bindingsPath);
    EXPECT_EQ(KeyBindings::Profile().bindings, profile);
    EXPECT_FALSE(fs::exists(bindingsPath));

    // Save to a path that cannot be written fails and stays unsaved.
    fs::create_directories(bindingsPath);
    EXPECT_FALSE(editor->SaveBindings());
    EXPECT_EQ(Label(), "* Failed to save bindings.");
    EXPECT_TRUE(editor->dirty);
    // Removes the empty directory, or the save below would fail as well.
    fs::remove(bindingsPath);

    // A save then a revert after another edit brings the saved state back.
    EXPECT_TRUE(editor->SaveBindings());
    SelectSlot("Stop", 2);
    editor->BeginCapture();
    Key(SDLK_u);
    ClickChild(editor->cancelButton);
    EXPECT_EQ(Label(), "Changes reverted.");
    EXPECT_FALSE(editor->dirty);
    // J is the saved key: U was never saved, and S would mean that the revert had loaded defaults
    // instead of the file.
    EXPECT_EQ(Bindings("Stop"), std::vector<ActionBinding> { ActionBinding::Key(SDLK_j) });
}

} // namespace
