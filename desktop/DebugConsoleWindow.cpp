// The debug console's widgets, filters, keys and buttons. Drawing of the log
// area and the files and commands live in their own source files.
#include "desktop/DebugConsoleWindow.h"

#include "core/GLColor.h"
#include "core/TextUtil.h"
#include "core/Theme.h"
#include "widgets/GLButton.h"
#include "widgets/GLLabel.h"
#include "widgets/GLScrollBarV.h"
#include "widgets/GLSearchBox.h"
#include "widgets/GLTextArea.h"
#include "widgets/GLTextInput.h"
#include "widgets/GLToggleButton.h"
#include "widgets/ToolkitClock.h"
#include "widgets/ToolkitInput.h"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <deque>

namespace {

// Level 2 and any value outside 0 to 5 fall to the default, "Info".
const char* SeverityShortName(int level)
{
    switch (level) {
    case 0:
        return "Trace";
    case 1:
        return "Debug";
    case 3:
        return "Warn";
    case 4:
        return "Error";
    case 5:
        return "Crit";
    default:
        return "Info";
    }
}

// CycleCategory starts from these names, so a category can be chosen before any record carries it.
// It adds the others it finds in the log and takes "Console" out again.
const char* const kKnownCategories[] = { "Engine", "Renderer", "OpenGL", "Vulkan", "Physics", "Audio",
    "Networking", "Input", "UI", "Terrain", "Resources", "Filesystem", "Shaders", "Textures", "Units", "AI",
    "Pathfinding", "Gameplay", "Scripting", "Flight", "Simulation", "Debug", "Performance", "Editor", "Mods",
    "User", "Console" };

void Place(GLChildWindow* widget, double sx1, double sy1, double sx2, double sy2)
{
    widget->sx1 = sx1;
    widget->sy1 = sy1;
    widget->sx2 = sx2;
    widget->sy2 = sy2;
}

void StyleConsoleButton(GLButton* button, const std::string& caption)
{
    ApplyChildWindowTheme(button);
    button->caption = caption;
    button->fontPx = 12;
    button->captionPaddingPx = 3.0;
}

// The toggle shows the caption of its state; it manages it itself.
void StyleToggle(GLToggleButton* toggle, const std::string& onCaption, const std::string& offCaption, bool initial)
{
    ApplyChildWindowTheme(toggle);
    // With this off, the captions are kept up to date by the callback below, and code that calls
    // SetChecked sets the caption itself.
    toggle->captionFollowsState = false;
    toggle->fontPx = 12;
    toggle->captionPaddingPx = 3.0;
    toggle->onCaption = onCaption;
    toggle->offCaption = offCaption;
    toggle->SetChecked(initial, false);
    toggle->caption = initial ? onCaption : offCaption;
    // The raw pointer is captured by a callback stored in that same toggle, so it does not outlive
    // its target. The captions are read at call time, so later changes to them take effect.
    toggle->onToggled.push_back([toggle](bool checked) {
        toggle->caption = checked ? toggle->onCaption : toggle->offCaption;
    });
}

// This form keeps the color's present alpha; the one below sets it too. Both skip a null color.
void SetColor(GLColor* color, float r, float g, float b)
{
    if (color)
        color->Set(r, g, b, color->a);
}

void SetColor(GLColor* color, float r, float g, float b, float a)
{
    if (color)
        color->Set(r, g, b, a);
}

bool NoModifiers(bool shift, bool ctrl, bool alt)
{
    return !shift && !ctrl && !alt;
}

} // namespace

int ClampLevelIndex(int level)
{
    return std::clamp(level, 0, 5);
}

DebugConsoleWindow::DebugConsoleWindow()
    : GLWindow(892)
{
}

DebugConsoleWindow::~DebugConsoleWindow() = default;

// Widgets come first and the stored files after them, because LoadSettings writes into the toggles
// and logView. The callbacks hold this, so the window must stay at its address while they can run.
bool DebugConsoleWindow::Init()
{
    GLWindow::Init();
    title = "Debug Console";
    statusBarShown = true;
    statusBarHeightPx = 24.0;
    minWidthPx = 820.0;
    minHeightPx = 500.0;
    SetStatusText("Engine log and command console");

    searchBox = AddChildSearchBox(this, kConsoleSearchId);
    Place(searchBox, 0.02, 0.035, 0.42, 0.095);
    searchBox->placeholder = "Search text, category, or severity";
    if (searchBox->input)
        searchBox->input->placeholder = searchBox->placeholder;
    searchBox->onTextChanged.push_back([this](const std::string& text) { OnSearchChanged(text); });

    logView = static_cast<GLTextArea*>(AddChild(kConsoleLogViewId, std::make_unique<GLTextArea>(kConsoleLogViewId)));
    Place(logView, 0.02, 0.16, 0.965, 0.76);
    // The window draws the log itself; the area only carries its settings.
    logView->active = false;
    logView->visible = false;
    logView->read_only = true;
    logView->markup_mode = 1;
    logView->font_px = 15;
    logView->line_spacing = 1.18;
    logView->always_show_scrollbar = true;
    logView->wrap = false;
    logView->padding_px = 8.0;
    logView->placeholder = "No log messages";

    scrollBar = AddChildScrollBar(this, kConsoleScrollBarId);
    Place(scrollBar, 0.97, 0.16, 0.988, 0.76);
    // The area and RebuildView work on the same scroll bar.
    logView->scroll_bar = scrollBar;

    commandLine = static_cast<GLTextInput*>(AddChild(kConsoleCommandLineId, CreateGLTextInput(kConsoleCommandLineId)));
    Place(commandLine, 0.02, 0.78, 0.988, 0.845);
    commandLine->placeholder = "Enter command, e.g. help";
    commandLine->border_width_px = 4.0;
    commandLine->padding_x_px = 8.0;
    commandLine->font_px = 22;
    SetColor(commandLine->background_color, 0.1f, 0.14f, 0.21f);
    SetColor(commandLine->border_color, 0.62f, 0.7f, 0.86f);
    SetColor(commandLine->focus_border_color, 0.98f, 0.94f, 0.32f);
    const GLColor* panel = ThemePanelColor();
    SetColor(commandLine->text_color, panel->r, panel->g, panel->b);
    SetColor(commandLine->placeholder_color, 0.6f, 0.66f, 0.78f);
    SetColor(commandLine->caret_color, 1.0f, 0.9f, 0.28f);
    SetColor(commandLine->selection_color, 0.24f, 0.48f, 0.84f, 0.45f);
    commandLine->on_submit.push_back([this](const std::string& text) { ExecuteCommand(text); });

    statusLabel = AddChildLabel(this, kConsoleStatusId);
    Place(statusLabel, 0.02, 0.855, 0.988, 0.9);
    statusLabel->ApplyDefaultStyle();

    // The toggles made here share one row, so only the x range differs. StyleToggle adds the
    // caption callback first; the caller's own callback is appended behind it.
    const auto addToggle = [this](int64_t id, double sx1, double sx2, const char* on, const char* off, bool initial) {
        GLToggleButton* toggle = AddChildToggleButton(this, id);
        Place(toggle, sx1, 0.035, sx2, 0.095);
        StyleToggle(toggle, on, off, initial);
        return toggle;
    };
    autoScrollToggle = addToggle(kConsoleAutoScrollId, 0.44, 0.515, "Auto", "Manual", true);
    autoScrollToggle->onToggled.push_back([this](bool) {
        SaveSettings();
        RebuildView(true);
    });
    pauseToggle = addToggle(kConsolePauseId, 0.525, 0.6, "Paused", "Live", false);
    pauseToggle->onToggled.push_back([this](bool checked) { OnPauseToggled(checked); });
    timestampToggle = addToggle(kConsoleTimestampId, 0.61, 0.685, "Time", "No Time", true);
    categoryToggle = addToggle(kConsoleCategoryToggleId, 0.695, 0.76, "Cat", "No Cat", true);
    levelToggle = addToggle(kConsoleLevelToggleId, 0.77, 0.845, "Level", "No Level", true);
    // These three have no field of their own: SaveSettings reads the toggles directly, so one
    // callback body serves them all.
    for (GLToggleButton* option : { timestampToggle, categoryToggle, levelToggle }) {
        option->onToggled.push_back([this](bool) {
            SaveSettings();
            RebuildView(true);
        });
    }
    wrapToggle = addToggle(kConsoleWrapId, 0.855, 0.925, "Wrap", "No Wrap", false);
    wrapToggle->onToggled.push_back([this](bool checked) { OnWrapToggled(checked); });

    static const double kSeverityX[6][2] = { { 0.02, 0.085 }, { 0.095, 0.16 }, { 0.17, 0.23 }, { 0.24, 0.305 },
        { 0.315, 0.38 }, { 0.39, 0.455 } };
    for (int level = 0; level < 6; ++level) {
        // The six ids run from 89312 to 89317 and end right before kConsoleCategoryButtonId,
        // 89318. A seventh level would collide with it.
        GLToggleButton* toggle = AddChildToggleButton(this, kConsoleFirstSeverityId + level);
        Place(toggle, kSeverityX[level][0], 0.105, kSeverityX[level][1], 0.15);
        // Both captions are the same, so the name stays put and only the checked state changes.
        StyleToggle(toggle, SeverityShortName(level), SeverityShortName(level), true);
        // level is captured by value because the loop variable changes and is gone by the time the
        // toggle is clicked.
        toggle->onToggled.push_back([this, level](bool checked) { OnSeverityToggled(level, checked); });
        severityToggles[level] = toggle;
    }

    const auto addButton = [this](int64_t id, double sx1, double sy1, double sx2, double sy2, const char* caption) {
        GLButton* button = AddChildButton(this, id);
        Place(button, sx1, sy1, sx2, sy2);
        StyleConsoleButton(button, caption);
        return button;
    };
    categoryButton = addButton(kConsoleCategoryButtonId, 0.47, 0.105, 0.61, 0.15, "Cat: All");
    categoryButton->onClick.push_back([this] { CycleCategory(); });
    resetFiltersButton = addButton(kConsoleResetFiltersId, 0.625, 0.105, 0.76, 0.15, "Reset Filters");
    resetFiltersButton->onClick.push_back([this] { ResetFilters(); });
    clearButton = addButton(kConsoleClearId, 0.775, 0.105, 0.835, 0.15, "Clear");
    clearButton->onClick.push_back([this] { ClearLog(); });
    copyLastButton = addButton(kConsoleCopyLastId, 0.02, 0.905, 0.13, 0.96, "Copy Last");
    copyLastButton->onClick.push_back([this] { CopyLast(); });
    copyAllButton = addButton(kConsoleCopyAllId, 0.145, 0.905, 0.245, 0.96, "Copy All");
    copyAllButton->onClick.push_back([this] { CopyAll(); });
    saveButton = addButton(kConsoleSaveId, 0.26, 0.905, 0.34, 0.96, "Save");
    saveButton->onClick.push_back([this] { SaveSnapshot(); });
    openFileButton = addButton(kConsoleOpenFileId, 0.355, 0.905, 0.475, 0.96, "Open File");
    openFileButton->onClick.push_back([this] { OpenLogFile(); });

    LoadHistory();
    LoadSettings();
    // LoadSettings changed severityEnabled and categoryFilter but not their buttons, so they are
    // brought in line here.
    UpdateFilterButtons();
    SetStatus("Ready. Commands: help, clear, fps, renderer, quit.");
    RebuildView(true);
    return true;
}

void DebugConsoleWindow::Deinit()
{
    // Saving comes before the pointers are cleared, so that a failure can still reach the status
    // label. Settings need no save here, since each handler that changes them writes them at once.
    SaveHistory();
    // These pointers are borrowed: AddChild received the widgets as unique_ptr. Clearing them
    // before the base class shuts down sends any later call into the null checks.
    searchBox = nullptr;
    logView = nullptr;
    scrollBar = nullptr;
    commandLine = nullptr;
    statusLabel = nullptr;
    autoScrollToggle = pauseToggle = timestampToggle = categoryToggle = levelToggle = wrapToggle = nullptr;
    severityToggles.fill(nullptr);
    categoryButton = resetFiltersButton = clearButton = nullptr;
    copyLastButton = copyAllButton = saveButton = openFileButton = nullptr;
    GLWindow::Deinit();
}

// The text goes both to the label and to the window's status bar, so it still shows somewhere
// without the label.
void DebugConsoleWindow::SetStatus(const std::string& text)
{
    if (statusLabel)
        statusLabel->text = text;
    SetStatusText(text);
}

bool DebugConsoleWindow::AutoScrollOn() const
{
    return !autoScrollToggle || autoScrollToggle->checked;
}

// Fills shown from the log or, while paused, from the snapshot. An unforced call does nothing
// unless a new record arrived. A changed filter does not alter the sequence number, so whoever
// changes one must pass true.
void DebugConsoleWindow::RebuildView(bool force)
{
    const bool fromSnapshot = pauseToggle && pauseToggle->checked && pausedSnapshotValid;
    if (!force) {
        // An empty snapshot counts as 0, which is also the starting value of lastSeen.
        const uint64_t newest = fromSnapshot ? (pausedSnapshot.empty() ? 0 : pausedSnapshot.back().sequence)
                                             : Log::NewestSequence();
        if (newest == lastSeen)
            return;
    }
    const std::vector<LogRecord> source = fromSnapshot ? pausedSnapshot : Log::GetRecords();
    // Taken from the copied list, not from the check above: a record that arrives between the two
    // calls is then marked as seen only if this list holds it.
    lastSeen = source.empty() ? 0 : source.back().sequence;

    shown.clear();
    matching = 0;
    // Going from newest to oldest makes the cap keep the newest records. The loop runs on after
    // the cap is reached so that matching counts them all: with 1000 matches, shown gets 240 and
    // matching says 1000.
    for (auto it = source.rbegin(); it != source.rend(); ++it) {
        const LogRecord& record = *it;
        // The two cheap tests come before the search, which has to build and lower-case a string
        // for each record.
        if (!severityEnabled[ClampLevelIndex(static_cast<int>(record.level))])
            continue;
        // The category must match exactly, including case.
        if (!categoryFilter.empty() && record.category != categoryFilter)
            continue;
        if (!searchText.empty()) {
            // searchText was lower-cased in OnSearchChanged, so lower-casing this side makes the
            // search ignore case. The fields are joined with spaces, so a search can also run
            // across two neighbouring fields.
            const std::string haystack = ToLower(record.category + " " + Log::LevelName(record.level) + " "
                + record.message + " " + record.file);
            if (haystack.find(searchText) == std::string::npos)
                continue;
        }
        ++matching;
        if (shown.size() < kConsoleMaxShown)
            shown.push_back(record);
    }
    // Back to oldest first, the order that CopyLast relies on when it takes the last element.
    std::reverse(shown.begin(), shown.end());
    // The number changes with every new list, so a cache keyed on it can tell that shown is
    // different.
    ++rebuildCount;
    total = source.size();

    // With auto-scroll off, the position stays where the user left it.
    if (scrollBar && AutoScrollOn())
        scrollBar->position = 0.0;

    const uint64_t now = toolkitclock::TicksMs();
    // Unforced rebuilds refresh the status at most every 250 ms. After an update at tick 1000, one
    // at 1200 leaves the text alone and one at 1250 writes it, so the numbers can trail the list
    // for a moment.
    if (force || now - lastStatusTick >= 250) {
        lastStatusTick = now;
        std::string status;
        // A failed save stays in front of the counts until its member is cleared by a successful
        // write.
        for (const std::string* failure : { &m_historyFailure, &m_settingsFailure })
            if (!failure->empty())
                status += *failure + " | ";
        status += std::to_string(shown.size());
        // "latest" appears only when the cap cut something off, as in "240 latest shown / 1000
        // matching / 1500 total".
        if (shown.size() < matching)
            status += " latest";
        status += " shown / " + std::to_string(matching) + " matching / " + std::to_string(total) + " total | "
            + Log::FilePath();
        SetStatus(status);
    }
}

// Carries the filter fields over to the widgets, not the other way round. Call it after changing
// severityEnabled or categoryFilter in code. It leaves the search box alone.
void DebugConsoleWindow::UpdateFilterButtons()
{
    for (int level = 0; level < 6; ++level) {
        if (GLToggleButton* toggle = severityToggles[level]) {
            toggle->SetChecked(severityEnabled[level], false);
            toggle->caption = SeverityShortName(level);
        }
    }
    if (categoryButton)
        categoryButton->caption = "Cat: " + (categoryFilter.empty() ? std::string("All") : categoryFilter);
}

void DebugConsoleWindow::ClearLog()
{
    Log::Clear();
    // The snapshot has to go too, or a paused view would still list the records just cleared.
    pausedSnapshot.clear();
    pausedSnapshotValid = false;
    RebuildView(true);
}

// True means the key was used up here. Ctrl+L works wherever the focus is; the other keys need the
// focused command line.
bool DebugConsoleWindow::OnKey(int key, bool shift, bool ctrl, bool alt)
{
    if (key == SDLK_l && ctrl && !alt) {
        ClearLog();
        return true;
    }
    if (!commandLine || !commandLine->focused)
        return false;
    if (key == SDLK_UP && NoModifiers(shift, ctrl, alt)) {
        if (!history.empty()) {
            // Up begins at the newest entry and stops at the oldest. With three entries the index
            // goes from -1 to 2, 1, 0 and then stays at 0.
            historyIndex = historyIndex == -1 ? static_cast<int32_t>(history.size()) - 1 : std::max(historyIndex - 1, 0);
            commandLine->SetText(history[historyIndex], false);
        }
        return true;
    }
    if (key == SDLK_DOWN && NoModifiers(shift, ctrl, alt)) {
        // At -1 nothing is being browsed, so Down leaves typed text alone. Stepping past the
        // newest entry, from 2 to 3 of three, ends browsing with an empty line. ExecuteCommand
        // resets the index when it appends, so trimming cannot leave it out of range.
        if (historyIndex != -1 && !history.empty()) {
            ++historyIndex;
            if (historyIndex >= static_cast<int32_t>(history.size())) {
                historyIndex = -1;
                commandLine->SetText("", false);
            } else {
                commandLine->SetText(history[historyIndex], false);
            }
        }
        return true;
    }
    if (key == SDLK_TAB && NoModifiers(shift, ctrl, alt)) {
        CompleteCommand();
        // Tab is used up even when nothing was completed.
        return true;
    }
    if ((key == SDLK_F5 && NoModifiers(shift, ctrl, alt)) || (key == SDLK_r && ctrl && !alt)) {
        if (!history.empty()) {
            // A copy, so the argument does not point into history while ExecuteCommand appends to
            // it and may move or erase its elements.
            const std::string newest = history.back();
            ExecuteCommand(newest);
        }
        return true;
    }
    return false;
}

void DebugConsoleWindow::OnSearchChanged(const std::string& text)
{
    // Lower-cased once here instead of at every rebuild; RebuildView expects it that way.
    searchText = ToLower(text);
    RebuildView(true);
}

void DebugConsoleWindow::OnSeverityToggled(int level, bool checked)
{
    // The field is set first because both the save and the rebuild read it.
    severityEnabled[ClampLevelIndex(level)] = checked;
    SaveSettings();
    RebuildView(true);
}

void DebugConsoleWindow::OnPauseToggled(bool checked)
{
    pausedSnapshotValid = checked;
    if (checked)
        pausedSnapshot = Log::GetRecords();
    RebuildView(true);
}

void DebugConsoleWindow::OnWrapToggled(bool checked)
{
    if (logView) {
        logView->markup_mode = 1;
        logView->first_row = 1000000;
        // Wrap needs its own handler because the view holds a copy of the flag, while SaveSettings
        // reads the toggle.
        logView->wrap = checked;
    }
    SaveSettings();
    RebuildView(true);
}

void DebugConsoleWindow::ResetFilters()
{
    // The field is cleared directly, so the reset does not depend on the search box reporting a
    // change. Pause, auto-scroll, wrap and the column toggles are not touched.
    searchText.clear();
    if (searchBox && searchBox->input)
        searchBox->input->SetText("", false);
    categoryFilter.clear();
    severityEnabled.fill(true);
    UpdateFilterButtons();
    SaveSettings();
    RebuildView(true);
}

void DebugConsoleWindow::CycleCategory()
{
    std::vector<std::string> names(std::begin(kKnownCategories), std::end(kKnownCategories));
    // The records are read in place through the visitor, and the work inside is kept to collecting
    // names not yet in the list.
    Log::VisitRecords([&names](const std::deque<LogRecord>& records) {
        for (const LogRecord& record : records)
            if (std::find(names.begin(), names.end(), record.category) == names.end())
                names.push_back(record.category);
    });
    names.erase(std::remove(names.begin(), names.end(), "Console"), names.end());
    // Sorting gives the button a steady order, whatever order the records came in.
    std::sort(names.begin(), names.end());

    const auto it = std::find(names.begin(), names.end(), categoryFilter);
    // The cycle runs from All through the names and back to All. With just the built-in names it
    // goes All, "AI", "Audio" and so on to "Vulkan", then All again. A filter that is not in the
    // list, such as a stored "Console", also returns to All.
    if (names.empty() || (!categoryFilter.empty() && (it == names.end() || it + 1 == names.end())))
        categoryFilter.clear();
    else if (categoryFilter.empty())
        categoryFilter = names.front();
    else
        categoryFilter = *(it + 1);
    UpdateFilterButtons();
    SaveSettings();
    RebuildView(true);
}

void DebugConsoleWindow::CopyLast()
{
    // With nothing shown, the clipboard keeps its content.
    if (shown.empty())
        return;
    // shown is oldest first, so the last element is the newest record that passes the filters.
    ToolkitWriteClipboard(Log::FormatRecord(shown.back()));
    SetStatus("Copied latest visible log entry");
}

void DebugConsoleWindow::CopyAll()
{
    std::string text;
    // This covers the shown list, so at most 240 entries even if more match. An empty list hands
    // over an empty text.
    for (const LogRecord& record : shown)
        text += Log::FormatRecord(record) + "\n";
    ToolkitWriteClipboard(text);
    SetStatus("Copied visible log entries");
}
