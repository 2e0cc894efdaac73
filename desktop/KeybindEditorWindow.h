// KeybindEditorWindow: browses the input actions of the keybinding registry,
// searches them, rebinds a Primary or Secondary slot from the next key, mouse
// button or wheel notch, resolves conflicts, resets to defaults and saves,
// reverts, imports or exports the bindings file. Edits change the registry's
// current profile at once; the file changes only through Save or Export.
// Main thread only.
#pragma once

#include "core/KeyBindings.h"
#include "widgets/GLWindow.h"

#include <cstdint>
#include <string>
#include <vector>

class GLButton;
class GLLabel;
class GLScrollBarV;
class GLSearchBox;
class GLTable;

enum : int64_t {
    kKeybindSearchId = 89101,
    kKeybindTableId = 89102,
    kKeybindScrollBarId = 89103,
    kKeybindStatusId = 89104,
    kKeybindResetActionId = 89105,
    kKeybindClearBindingId = 89106,
    kKeybindDefaultsId = 89107,
    kKeybindImportId = 89108,
    kKeybindExportId = 89109,
    kKeybindCancelId = 89110,
    kKeybindSaveId = 89111,
};

class KeybindEditorWindow : public GLWindow {
public:
    KeybindEditorWindow();
    ~KeybindEditorWindow() override;

    bool Init() override;
    void Deinit() override;
    void Draw(double offsetX, double offsetY) override;
    void EventMouseClick(int button, double x, double y) override;
    bool OnKey(int key, bool shift, bool ctrl, bool alt) override;

    void RebuildRows();
    void SetStatus(const std::string& message);
    void BeginCapture();
    void CheckConflict(const ActionBinding& binding);
    void ApplyCapturedBinding(const ActionBinding& binding, bool replace);
    bool ClearSelectedBinding();
    void ResetSelectedAction();
    void RestoreAllDefaults();
    bool ImportBindings();
    bool ExportBindings();
    // Reloads the bindings file; false (profile and dirty flag unchanged) when it cannot be read.
    bool RevertBindings();
    bool SaveBindings();

    // Paths of the import and export files under the runtime folder.
    static std::string ImportPath();
    static std::string ExportPath();

    GLSearchBox* searchBox { nullptr };
    GLTable* table { nullptr };
    GLScrollBarV* scrollBar { nullptr };
    GLLabel* statusLabel { nullptr };
    GLButton* resetActionButton { nullptr };
    GLButton* clearBindingButton { nullptr };
    GLButton* defaultsButton { nullptr };
    GLButton* saveButton { nullptr };
    GLButton* cancelButton { nullptr };
    GLButton* importButton { nullptr };
    GLButton* exportButton { nullptr };

    std::vector<std::string> rows;
    std::string searchText;
    bool dirty { false };
    bool capturing { false };
    bool conflictPending { false };
    std::string captureAction;
    int32_t captureSlot { 0 };
    ActionBinding pendingBinding { ActionBinding::kNone, 0, false, false, false };

private:
    // The action and slot of the selected table cell; false when it names none.
    bool SelectedSlot(std::string& action, int32_t& slot) const;
};
