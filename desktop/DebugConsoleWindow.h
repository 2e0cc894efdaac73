// DebugConsoleWindow: the log viewer and command console. Shows the newest
// records of the log ring through severity, category and text filters, copies,
// saves and opens the log, and runs typed console commands with a history and
// Tab completion. Keeps its command history and its settings in the runtime
// folder's "state" folder. UI thread only; the log ring is read under the log
// mutex through the log's own accessors.
#pragma once

#include "core/Log.h"
#include "core/TTF.h"
#include "widgets/GLWindow.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class GLButton;
class GLLabel;
class GLScrollBarV;
class GLSearchBox;
class GLTextArea;
class GLTextInput;
class GLToggleButton;

// Child ids of the console's widgets.
enum : int64_t {
    kConsoleSearchId = 89301,
    kConsoleLogViewId = 89302,
    kConsoleScrollBarId = 89303,
    kConsoleCommandLineId = 89304,
    kConsoleStatusId = 89305,
    kConsoleAutoScrollId = 89306,
    kConsolePauseId = 89307,
    kConsoleTimestampId = 89308,
    kConsoleCategoryToggleId = 89309,
    kConsoleLevelToggleId = 89310,
    kConsoleWrapId = 89311,
    kConsoleFirstSeverityId = 89312,
    kConsoleCategoryButtonId = 89318,
    kConsoleResetFiltersId = 89319,
    kConsoleClearId = 89320,
    kConsoleCopyLastId = 89321,
    kConsoleCopyAllId = 89322,
    kConsoleSaveId = 89323,
    kConsoleOpenFileId = 89324,
};

constexpr std::size_t kConsoleMaxShown = 240;
constexpr std::size_t kConsoleMaxHistory = 128;

// A level value as an index 0..5 (below 0 gives 0, above 5 gives 5).
int ClampLevelIndex(int level);
// Appends a command to the history, dropping the oldest beyond the cap.
void AppendConsoleHistory(std::vector<std::string>& history, const std::string& command);
// The history file's lines: every non-empty line, the last 128 of them.
std::vector<std::string> ParseConsoleHistory(const std::string& text);

class DebugConsoleWindow : public GLWindow {
public:
    DebugConsoleWindow();
    ~DebugConsoleWindow() override;

    bool Init() override;
    void Deinit() override;
    void Draw(double offsetX, double offsetY) override;
    bool OnKey(int key, bool shift, bool ctrl, bool alt) override;

    void SetStatus(const std::string& text);
    void RebuildView(bool force);
    void UpdateFilterButtons();
    void ClearLog();

    // Filters and buttons.
    void OnSearchChanged(const std::string& text);
    void OnSeverityToggled(int level, bool checked);
    void OnPauseToggled(bool checked);
    void OnWrapToggled(bool checked);
    void ResetFilters();
    void CycleCategory();
    void CopyLast();
    void CopyAll();

    // Commands and files (own source file).
    void ExecuteCommand(const std::string& line);
    void CompleteCommand();
    // False when the file could not be written; the status line says so.
    bool SaveHistory();
    bool SaveSettings();
    void SaveSnapshot();
    void OpenLogFile();
    static std::string HistoryPath();
    static std::string SettingsPath();
    static std::string SnapshotPath();
    // What "Open File" starts; the default runs the desktop's file opener
    // detached. Null restores the default.
    using FileOpener = std::function<bool(const std::string&)>;
    static void SetFileOpener(FileOpener opener);

    GLSearchBox* searchBox { nullptr };
    GLTextArea* logView { nullptr };
    GLScrollBarV* scrollBar { nullptr };
    GLTextInput* commandLine { nullptr };
    GLLabel* statusLabel { nullptr };
    GLToggleButton* autoScrollToggle { nullptr };
    GLToggleButton* pauseToggle { nullptr };
    GLToggleButton* timestampToggle { nullptr };
    GLToggleButton* categoryToggle { nullptr };
    GLToggleButton* levelToggle { nullptr };
    GLToggleButton* wrapToggle { nullptr };
    std::array<GLToggleButton*, 6> severityToggles {};
    GLButton* categoryButton { nullptr };
    GLButton* resetFiltersButton { nullptr };
    GLButton* clearButton { nullptr };
    GLButton* copyLastButton { nullptr };
    GLButton* copyAllButton { nullptr };
    GLButton* saveButton { nullptr };
    GLButton* openFileButton { nullptr };

    std::string searchText;
    // Oldest first, at most kConsoleMaxShown.
    std::vector<LogRecord> shown;
    // Oldest first, at most kConsoleMaxHistory.
    std::vector<std::string> history;
    int32_t historyIndex { -1 };
    std::array<bool, 6> severityEnabled { true, true, true, true, true, true };
    std::string categoryFilter;
    uint64_t lastSeen { 0 };
    uint64_t lastStatusTick { 0 };
    uint64_t lastSlowReportTick { 0 };
    uint64_t total { 0 };
    uint64_t matching { 0 };
    uint64_t rebuildCount { 0 };
    bool pausedSnapshotValid { false };
    std::vector<LogRecord> pausedSnapshot;

private:
    void LoadHistory();
    void LoadSettings();
    bool AutoScrollOn() const;
    void DrawLogArea(double offsetX, double offsetY);

    // Inputs of the last text-run build and the runs it made.
    struct DrawCacheKey {
        uint64_t rebuild { 0 };
        int32_t first { -1 };
        int32_t last { -1 };
        int32_t px { 0 };
        bool timestamps { false };
        bool levels { false };
        bool categories { false };
        double rect[4] { 0, 0, 0, 0 };
        bool valid { false };
    } m_drawKey;
    // The last failed write of each file, kept on the status line until a
    // later write of that file succeeds.
    std::string m_historyFailure;
    std::string m_settingsFailure;
    std::vector<TextRun> m_timestampRuns;
    std::vector<TextRun> m_frameRuns;
    std::vector<TextRun> m_categoryRuns;
    std::array<std::vector<TextRun>, 6> m_levelRuns;
    std::array<std::vector<TextRun>, 6> m_messageRuns;
};
