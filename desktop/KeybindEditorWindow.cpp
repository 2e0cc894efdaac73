// The keybind editor's widgets, table rows, capture of a new binding with its
// conflict prompt, and the buttons that reset, save, revert, import and export.
#include "desktop/KeybindEditorWindow.h"

#include "core/Paths.h"
#include "core/TextUtil.h"
#include "widgets/GLButton.h"
#include "widgets/GLLabel.h"
#include "widgets/GLScrollBarV.h"
#include "widgets/GLSearchBox.h"
#include "widgets/GLTable.h"
#include "widgets/GLTextInput.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Builds the keybind editor and turns its input into changes of the shared KeyBindings profile. A
// cell click or Enter starts a capture that remembers the action and slot; the next key, mouse
// button or wheel notch becomes a binding, and CheckConflict either applies it or holds it in
// pendingBinding until the user answers. Changes set dirty, then call RebuildRows and SetStatus,
// in that order, because the status text depends on dirty. The rows vector holds the action id
// behind each table row, so it must be refilled together with the table.
void Place(GLChildWindow* widget, double sx1, double sy1, double sx2, double sy2)
{
    widget->sx1 = sx1;
    widget->sy1 = sy1;
    widget->sx2 = sx2;
    widget->sy2 = sy2;
}

// A modifier pressed alone must not end a capture. For Ctrl+T, the Ctrl press is swallowed and the
// T press then arrives with ctrl set.
bool IsModifierKey(int key)
{
    return key == SDLK_LCTRL || key == SDLK_LSHIFT || key == SDLK_LALT || key == SDLK_RCTRL || key == SDLK_RSHIFT
        || key == SDLK_RALT;
}

bool IsEnter(int key)
{
    return key == SDLK_RETURN || key == SDLK_KP_ENTER;
}

// Sets the registry's file path for one load and puts the old one back
// whatever happens.
class ScopedBindingsPath {
public:
    // The old path is copied before the new one is set; the copy is what the destructor puts back.
    explicit ScopedBindingsPath(const std::string& path)
        : m_saved(KeyBindings::FilePath())
    {
        KeyBindings::SetFilePath(path);
    }
    ~ScopedBindingsPath() { KeyBindings::SetFilePath(m_saved); }
    // A copy would restore the path a second time, at a moment of its own, so copying is ruled
    // out.
    ScopedBindingsPath(const ScopedBindingsPath&) = delete;
    ScopedBindingsPath& operator=(const ScopedBindingsPath&) = delete;

private:
    std::string m_saved;
};

} // namespace

// No widgets exist yet: the widget pointers stay null until Init fills them.
KeybindEditorWindow::KeybindEditorWindow()
    : GLWindow(891)
{
}

KeybindEditorWindow::~KeybindEditorWindow() = default;

// A fixed name, different from the export name, so an export does not overwrite the file waiting
// to be imported.
std::string KeybindEditorWindow::ImportPath()
{
    return (fs::path(Paths::RuntimeDir()) / "state" / "keybindings-import.json").string();
}

std::string KeybindEditorWindow::ExportPath()
{
    return (fs::path(Paths::RuntimeDir()) / "state" / "keybindings-export.json").string();
}

// The base window is set up first, then the widgets, and only then the rows and the first message,
// which need the table and the status label.
bool KeybindEditorWindow::Init()
{
    GLWindow::Init();
    title = "Keybinds";
    statusBarShown = true;
    statusBarHeightPx = 20.0;
    SetStatusText("Edit input bindings");
    minWidthPx = 720.0;
    minHeightPx = 420.0;

    searchBox = AddChildSearchBox(this, kKeybindSearchId);
    Place(searchBox, 0.03, 0.045, 0.97, 0.115);
    searchBox->placeholder = "Search actions";
    // The box draws its text through an inner input that has a placeholder of its own, so it is
    // copied there as well.
    if (searchBox->input)
        searchBox->input->placeholder = searchBox->placeholder;
    searchBox->onTextChanged.push_back([this](const std::string& text) {
        // Lowered once here because RebuildRows compares it with lowered action text; a search
        // text stored with capitals would match nothing.
        searchText = ToLower(text);
        RebuildRows();
    });

    table = static_cast<GLTable*>(AddChild(kKeybindTableId, std::make_unique<GLTable>(kKeybindTableId)));
    Place(table, 0.03, 0.14, 0.94, 0.78);
    table->model->columns = { "Category", "Action", "Primary", "Secondary", "Status" };
    // One share per column in the order above; together they make 1.0.
    table->default_column_fractions = { 0.17, 0.30, 0.18, 0.18, 0.17 };
    table->has_custom_column_fractions = false;
    table->header_fraction = 0.075;
    table->font_px = 10;
    table->cell_padding_px = 4.0;
    // Cells are not typed into. A binding changes through a capture, started by the click handler
    // below.
    table->editable = false;
    // The row argument is ignored: BeginCapture reads the table's active cell, so that must
    // already be the clicked one. Columns 2 and 3 are Primary and Secondary.
    table->on_cell_clicked.push_back([this](int, int column) {
        if (column == 2 || column == 3)
            BeginCapture();
    });

    scrollBar = AddChildScrollBar(this, kKeybindScrollBarId);
    Place(scrollBar, 0.945, 0.14, 0.97, 0.78);
    // Lets the table drive the separate bar widget placed beside it, which covers the same height.
    table->vertical_bar = scrollBar;

    statusLabel = AddChildLabel(this, kKeybindStatusId);
    Place(statusLabel, 0.03, 0.8, 0.97, 0.855);
    statusLabel->ApplyDefaultStyle();
    statusLabel->horizontalAlign = 0;

    // The buttons share one row and differ only in their horizontal span, id and caption. The
    // pointer is returned so that the caller can attach the click handler.
    const auto addButton = [this](int64_t id, double sx1, double sx2, const char* caption) {
        GLButton* button = AddChildButton(this, id);
        Place(button, sx1, 0.88, sx2, 0.95);
        ApplyChildWindowTheme(button);
        button->caption = caption;
        button->captionPaddingPx = 3.0;
        button->fontPx = 11;
        return button;
    };
    resetActionButton = addButton(kKeybindResetActionId, 0.03, 0.15, "Reset Action");
    resetActionButton->onClick.push_back([this] { ResetSelectedAction(); });
    clearBindingButton = addButton(kKeybindClearBindingId, 0.16, 0.30, "Clear Binding");
    clearBindingButton->onClick.push_back([this] { ClearSelectedBinding(); });
    defaultsButton = addButton(kKeybindDefaultsId, 0.31, 0.41, "Defaults");
    defaultsButton->onClick.push_back([this] { RestoreAllDefaults(); });
    importButton = addButton(kKeybindImportId, 0.42, 0.52, "Import");
    importButton->onClick.push_back([this] { ImportBindings(); });
    exportButton = addButton(kKeybindExportId, 0.53, 0.63, "Export");
    exportButton->onClick.push_back([this] { ExportBindings(); });
    cancelButton = addButton(kKeybindCancelId, 0.70, 0.82, "Cancel");
    // Cancel reloads the saved bindings; it does not close the window.
    cancelButton->onClick.push_back([this] { RevertBindings(); });
    saveButton = addButton(kKeybindSaveId, 0.84, 0.97, "Save");
    saveButton->onClick.push_back([this] { SaveBindings(); });

    table->RefreshColumnFractions();
    table->ClampSettings();
    table->UpdateVerticalScrollBar();
    table->UpdateHorizontalScrollBar();

    RebuildRows();
    SetStatus("Click a Primary or Secondary cell to rebind. Delete/Backspace or Clear Binding removes the selected slot.");
    return true;
}

// The pointers do not own their widgets, so they are cleared before the base class shuts down.
// RebuildRows, SetStatus and SelectedSlot test for null and do nothing with a missing widget.
void KeybindEditorWindow::Deinit()
{
    searchBox = nullptr;
    table = nullptr;
    scrollBar = nullptr;
    statusLabel = nullptr;
    resetActionButton = clearBindingButton = defaultsButton = nullptr;
    saveButton = cancelButton = importButton = exportButton = nullptr;
    GLWindow::Deinit();
}

void KeybindEditorWindow::Draw(double offsetX, double offsetY)
{
    GLWindow::Draw(offsetX, offsetY);
}

// Reads dirty at the time of the call, so callers update it first: with dirty set, "Binding
// updated." is shown as "* Binding updated.". The window's own status bar is rewritten as well.
void KeybindEditorWindow::SetStatus(const std::string& message)
{
    if (statusLabel)
        statusLabel->text = dirty ? "* " + message : message;
    SetStatusText(dirty ? "Unsaved changes" : "Keybinds");
}

// Call after any change to the profile or the search text. It recomputes the table from the
// registry, including the conflict column.
void KeybindEditorWindow::RebuildRows()
{
    if (!table)
        return;
    rows.clear();
    std::vector<std::vector<std::string>> cells;
    for (const InputAction& action : KeyBindings::Actions()) {
        // The search is a plain substring test over category, name and id joined by spaces, so
        // "edit copy" finds an action Copy in category Edit. An empty search keeps every action.
        if (!searchText.empty()
            && ToLower(action.category + " " + action.displayName + " " + action.id).find(searchText)
                == std::string::npos)
            continue;
        // May be null for an action without an entry in the profile; its two binding cells are
        // then blank.
        const std::vector<ActionBinding>* list = KeyBindings::FindProfileBindings(action.id);
        bool conflict = false;
        // Looks at the whole list, so a binding beyond the two shown slots can also mark the row.
        // After the first hit the remaining lookups are skipped.
        if (list)
            for (const ActionBinding& binding : *list)
                conflict = conflict || !KeyBindings::FindConflicts(action.id, binding).empty();
        const auto text = [list](std::size_t position) {
            return list && position < list->size() ? KeyBindings::BindingText((*list)[position]) : std::string();
        };
        // cells and rows grow in the same pass and only for actions that pass the filter, which
        // keeps equal positions in step.
        cells.push_back({ action.category, action.displayName, text(0), text(1), conflict ? "Conflict" : "" });
        rows.push_back(action.id);
    }
    table->model->rows = std::move(cells);

    // Is -1 for an empty table, which turns both indexes into "no row". Otherwise an index past
    // the end moves to the last row: 7 becomes 2 when three rows remain. The selection keeps its
    // position, not its action.
    const int last = static_cast<int>(rows.size()) - 1;
    table->active_row = std::min(table->active_row, last);
    table->selected_row = std::min(table->selected_row, last);
    // With no rows left, the column, the cell range and a running edit would refer to cells that
    // are gone.
    if (rows.empty()) {
        table->active_col = -1;
        table->has_cell_selection = false;
        table->sel_start_row = table->sel_start_col = table->sel_end_row = table->sel_end_col = -1;
        table->CancelEdit();
    }
    // Run after the row count has changed, since the scroll range depends on it.
    table->ClampSettings();
    table->UpdateVerticalScrollBar();
    table->UpdateHorizontalScrollBar();
}

// The outputs are written only on success, so a caller's own values survive a false result.
bool KeybindEditorWindow::SelectedSlot(std::string& action, int32_t& slot) const
{
    // The size is cast to int because the active row can be -1; an unsigned comparison would turn
    // that into a huge number.
    if (!table || table->active_row < 0 || table->active_row >= static_cast<int>(rows.size()))
        return false;
    if (table->active_col != 2 && table->active_col != 3)
        return false;
    action = rows[table->active_row];
    // Column 2 is slot 0 (Primary) and column 3 is slot 1 (Secondary).
    slot = table->active_col - 2;
    return true;
}

void KeybindEditorWindow::BeginCapture()
{
    std::string action;
    int32_t slot = 0;
    if (!SelectedSlot(action, slot))
        return;
    // Copied, so that the target stays fixed until the capture ends, even if the table is rebuilt
    // or its selection moves.
    captureAction = action;
    captureSlot = slot;
    capturing = true;
    conflictPending = false;
    SetStatus("Press a key, mouse button, or wheel. Escape cancels, Delete removes the binding.");
}

// Without a conflict the binding is applied at once. Otherwise capturing stays true, so that OnKey
// still receives the answer to the prompt.
void KeybindEditorWindow::CheckConflict(const ActionBinding& binding)
{
    if (KeyBindings::FindConflicts(captureAction, binding).empty()) {
        ApplyCapturedBinding(binding, false);
        return;
    }
    pendingBinding = binding;
    conflictPending = true;
    SetStatus("Conflict detected. Enter replaces, K keeps both, Escape cancels.");
}

// Writes the binding into the captured slot and ends the capture. With replace, equal bindings are
// first taken from the other actions; without it, both keep theirs.
void KeybindEditorWindow::ApplyCapturedBinding(const ActionBinding& binding, bool replace)
{
    bool removed = false;
    if (replace && !binding.IsEmpty()) {
        for (auto& [id, list] : KeyBindings::Profile().bindings) {
            if (id == captureAction)
                continue;
            // Later bindings move up when one is removed: an action with X as Primary and Y as
            // Secondary that loses X then has Y as Primary.
            const auto end = std::remove(list.begin(), list.end(), binding);
            removed = removed || end != list.end();
            list.erase(end, list.end());
        }
    }
    // Indexing the map below would create an entry for an unknown id, so the action is looked up
    // first.
    if (KeyBindings::FindAction(captureAction) && !binding.IsEmpty()) {
        std::vector<ActionBinding>& list = KeyBindings::Profile().bindings[captureAction];
        // Setting Secondary on an empty list grows it to two entries, with a default binding left
        // in slot 0.
        if (list.size() < static_cast<std::size_t>(captureSlot) + 1)
            list.resize(captureSlot + 1);
        list[captureSlot] = binding;
    }
    capturing = false;
    conflictPending = false;
    dirty = true;
    RebuildRows();
    SetStatus(removed ? "Binding updated. Existing conflicting binding was replaced." : "Binding updated.");
}

// Works on the capture target while capturing, otherwise on the selected cell. The result tells
// OnKey whether the key was used.
bool KeybindEditorWindow::ClearSelectedBinding()
{
    std::string action = captureAction;
    int32_t slot = captureSlot;
    // SelectedSlot is not called during a capture, so the captured action and slot are kept.
    if (!capturing && !SelectedSlot(action, slot)) {
        SetStatus("Select a Primary or Secondary binding cell first.");
        return false;
    }
    KeyBindings::RemoveBinding(action, static_cast<std::size_t>(slot));
    capturing = false;
    conflictPending = false;
    captureAction.clear();
    captureSlot = 0;
    dirty = true;
    RebuildRows();
    SetStatus("Binding cleared. Save to persist.");
    return true;
}

// Needs only an active row; any column will do. The action's whole list is replaced, including
// slots the table does not show.
void KeybindEditorWindow::ResetSelectedAction()
{
    if (!table || table->active_row < 0 || table->active_row >= static_cast<int>(rows.size()))
        return;
    const std::string id = rows[table->active_row];
    if (const InputAction* action = KeyBindings::FindAction(id))
        KeyBindings::Profile().bindings[id] = action->defaultBindings;
    dirty = true;
    RebuildRows();
    SetStatus("Action restored to defaults.");
}

void KeybindEditorWindow::RestoreAllDefaults()
{
    // Emptied first, so that no edited binding is still there when AddMissingDefaults runs.
    KeyBindings::Profile().bindings.clear();
    KeyBindings::AddMissingDefaults();
    dirty = true;
    RebuildRows();
    SetStatus("All bindings restored to defaults. Save to persist.");
}

bool KeybindEditorWindow::ImportBindings()
{
    bool loaded = false;
    {
        // Load takes its path from the registry, so the path is switched for this block only. The
        // guard needs a name: an unnamed one would be destroyed before Load runs. After the block,
        // Save writes to the usual file again.
        const ScopedBindingsPath importing(ImportPath());
        loaded = KeyBindings::Load();
    }
    if (!loaded) {
        SetStatus("Import failed: runtime/state/keybindings-import.json");
        return false;
    }
    // The imported bindings are only in memory so far, so they count as unsaved.
    dirty = true;
    RebuildRows();
    SetStatus("Imported keybindings-import.json. Save to persist.");
    return true;
}

// Leaves dirty alone: an export does not store the changes in the bindings file itself.
bool KeybindEditorWindow::ExportBindings()
{
    if (!KeyBindings::Save(ExportPath())) {
        SetStatus("Export failed.");
        return false;
    }
    SetStatus("Exported runtime/state/keybindings-export.json");
    return true;
}

bool KeybindEditorWindow::RevertBindings()
{
    if (!KeyBindings::Load()) {
        SetStatus("Revert failed: cannot read " + KeyBindings::FilePath());
        return false;
    }
    // Set before SetStatus, so that the message carries no star.
    dirty = false;
    RebuildRows();
    SetStatus("Changes reverted.");
    return true;
}

// The profile itself does not change, so the rows need no rebuild. After a failure dirty stays set
// and the changes still show as unsaved.
bool KeybindEditorWindow::SaveBindings()
{
    if (!KeyBindings::Save(KeyBindings::FilePath())) {
        SetStatus("Failed to save bindings.");
        return false;
    }
    dirty = false;
    SetStatus("Bindings saved.");
    return true;
}

// Returns true when the key was used. A running capture comes first and takes every key, even
// while the search field has the focus.
bool KeybindEditorWindow::OnKey(int key, bool shift, bool ctrl, bool alt)
{
    if (capturing) {
        // Tested before the conflict prompt, so Escape ends both stages. Modifiers are not looked
        // at here or for Delete and Backspace, so these keys cannot be captured as bindings.
        if (key == SDLK_ESCAPE) {
            capturing = false;
            conflictPending = false;
            SetStatus("Capture canceled.");
        } else if (conflictPending) {
            // Other keys are swallowed and the prompt stays open.
            if (IsEnter(key))
                ApplyCapturedBinding(pendingBinding, true);
            else if (key == SDLK_k)
                ApplyCapturedBinding(pendingBinding, false);
        } else if (key == SDLK_DELETE || key == SDLK_BACKSPACE) {
            KeyBindings::RemoveBinding(captureAction, static_cast<std::size_t>(captureSlot));
            capturing = false;
            conflictPending = false;
            dirty = true;
            RebuildRows();
            SetStatus("Binding cleared.");
        } else if (!IsModifierKey(key)) {
            // The order here is ctrl, shift, alt, while OnKey receives shift, ctrl, alt.
            CheckConflict(ActionBinding::Key(key, ctrl, shift, alt));
        }
        return true;
    }
    // Text typed into the search field is the field's own.
    if (searchBox && searchBox->input && searchBox->input->focused)
        return false;
    const bool plain = !shift && !ctrl && !alt;
    // With a modifier held, nothing is cleared and the key is passed on as unused.
    if (key == SDLK_DELETE || key == SDLK_BACKSPACE)
        return plain && ClearSelectedBinding();
    if (IsEnter(key) && plain) {
        std::string action;
        int32_t slot = 0;
        // Only tests that a binding cell is selected, so that Enter stays unused otherwise;
        // BeginCapture reads the selection again itself.
        if (!SelectedSlot(action, slot))
            return false;
        BeginCapture();
        return true;
    }
    return false;
}

// During a capture, clicks do not reach the widgets but become bindings themselves, so a click on
// Save binds that button instead of saving.
void KeybindEditorWindow::EventMouseClick(int button, double x, double y)
{
    if (!capturing) {
        GLWindow::EventMouseClick(button, x, y);
        return;
    }
    // The one button that still works during a capture, also while the conflict prompt is open.
    if (button == 0 && clearBindingButton && clearBindingButton->HitTest(x, y)) {
        ClearSelectedBinding();
        return;
    }
    if (conflictPending)
        return;
    // The click event carries no modifier state, so it is read from SDL. Each mask covers the left
    // and the right key, so either one counts.
    const SDL_Keymod mods = SDL_GetModState();
    const bool ctrl = (mods & 0x00C0) != 0;
    const bool shift = (mods & 0x0003) != 0;
    const bool alt = (mods & 0x0300) != 0;
    // Buttons 3 and 4 stand for wheel notches, stored as 1 and -1; other numbers are ordinary
    // mouse buttons.
    const ActionBinding binding = (button == 3 || button == 4)
        ? ActionBinding::Wheel(button == 3 ? 1 : -1, ctrl, shift, alt)
        : ActionBinding::Mouse(button, ctrl, shift, alt);
    CheckConflict(binding);
}
