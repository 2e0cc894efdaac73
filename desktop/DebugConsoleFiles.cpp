// The debug console's files (command history, settings, log snapshot), the
// opening of the log file in the desktop's viewer, and the typed commands with
// their Tab completion. History and settings are replaced atomically, the
// snapshot is written as privately as the log; a write that fails is logged
// and shown on the status line.
#include "desktop/DebugConsoleWindow.h"

#include "core/Paths.h"
#include "core/ProcessSpawn.h"
#include "core/TextUtil.h"
#include "widgets/GLTextArea.h"
#include "widgets/GLTextInput.h"
#include "widgets/GLToggleButton.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Starts the desktop's file opener with the path as its one argument, through
// the program's one safe way of starting another program.
bool StartDesktopOpener(const std::string& path)
{
    std::string error;
    if (OpenWithDesktopHandler(path, error))
        return true;
    Log::Write(Log::Level::Warning, "Console", "could not open " + path + ": " + error, {});
    return false;
}

// The opener sits in a function-local static, so it is built on first use and one opener serves
// every console window. The reference lets SetFileOpener replace it in place.
DebugConsoleWindow::FileOpener& Opener()
{
    static DebugConsoleWindow::FileOpener opener = StartDesktopOpener;
    return opener;
}

// A missing key or a value that is not a boolean gives the fallback, so one bad entry does not
// spoil the others. The caption is set by hand because StyleToggle switches captionFollowsState
// off.
void SetToggleFromJson(GLToggleButton* toggle, const json& object, const char* key, bool fallback)
{
    if (!toggle)
        return;
    const auto it = object.find(key);
    const bool value = (it != object.end() && it->is_boolean()) ? it->get<bool>() : fallback;
    toggle->SetChecked(value, false);
    toggle->caption = value ? toggle->onCaption : toggle->offCaption;
}

// A null toggle counts as on, the same rule as in AutoScrollOn.
bool ToggleOn(const GLToggleButton* toggle)
{
    return !toggle || toggle->checked;
}

} // namespace

void DebugConsoleWindow::SetFileOpener(FileOpener opener)
{
    Opener() = opener ? std::move(opener) : FileOpener(StartDesktopOpener);
}

void AppendConsoleHistory(std::vector<std::string>& history, const std::string& command)
{
    history.push_back(command);
    // With 129 entries the erased range is just the first one. The size check also keeps end() -
    // 128 from pointing before begin() on a short history.
    if (history.size() > kConsoleMaxHistory)
        history.erase(history.begin(), history.end() - kConsoleMaxHistory);
}

std::vector<std::string> ParseConsoleHistory(const std::string& text)
{
    std::vector<std::string> history;
    std::istringstream in(text);
    std::string line;
    // Going through AppendConsoleHistory line by line keeps the list at the cap even for a long
    // file. A last line without a newline still counts.
    while (std::getline(in, line))
        if (!line.empty())
            AppendConsoleHistory(history, line);
    return history;
}

std::string DebugConsoleWindow::HistoryPath()
{
    return (fs::path(Paths::RuntimeDir()) / "state" / "console-history.txt").string();
}

std::string DebugConsoleWindow::SettingsPath()
{
    return (fs::path(Paths::RuntimeDir()) / "state" / "debug-console.json").string();
}

std::string DebugConsoleWindow::SnapshotPath()
{
    Paths::EnsureInitialized();
    return (fs::path(Paths::LogsDir()) / "console-snapshot.log").string();
}

void DebugConsoleWindow::LoadHistory()
{
    std::ifstream in(HistoryPath(), std::ios::binary);
    // No file, as on a first start, leaves the history as it is. A file that opens replaces the
    // list as a whole, and an empty one gives an empty list.
    if (!in.is_open())
        return;
    std::ostringstream text;
    text << in.rdbuf();
    history = ParseConsoleHistory(text.str());
}

void DebugConsoleWindow::LoadSettings()
{
    std::ifstream in(SettingsPath(), std::ios::binary);
    if (!in.is_open())
        return;
    // The last argument turns exceptions off: broken JSON comes back as a discarded value, and the
    // settings then stay as Init left them.
    const json doc = json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return;
    SetToggleFromJson(autoScrollToggle, doc, "auto_scroll", true);
    SetToggleFromJson(timestampToggle, doc, "show_timestamp", true);
    SetToggleFromJson(categoryToggle, doc, "show_category", true);
    SetToggleFromJson(levelToggle, doc, "show_severity", true);
    SetToggleFromJson(wrapToggle, doc, "word_wrap", false);
    // The view has its own wrap flag next to the toggle's state, so the loaded value must be
    // copied over. Without a toggle it becomes false.
    if (logView)
        logView->wrap = wrapToggle && wrapToggle->checked;
    const auto category = doc.find("category_filter");
    // An empty string means no category filter, which is also the result of a missing or mistyped
    // entry.
    categoryFilter = (category != doc.end() && category->is_string()) ? category->get<std::string>() : "";
    const auto severities = doc.find("severity_enabled");
    if (severities != doc.end() && severities->is_array()) {
        // Entries are taken by position and bounded by both sizes. A saved array of two booleans
        // sets levels 0 and 1 and leaves 2 to 5 as they were; an entry that is not a boolean is
        // skipped. The buttons do not follow by themselves: Init calls UpdateFilterButtons
        // afterwards.
        for (std::size_t i = 0; i < 6 && i < severities->size(); ++i)
            if ((*severities)[i].is_boolean())
                severityEnabled[i] = (*severities)[i].get<bool>();
    }
}

bool DebugConsoleWindow::SaveHistory()
{
    std::string text;
    for (const std::string& command : history)
        text += command + "\n";
    const std::string path = HistoryPath();
    if (WriteFileAtomic(path, std::string_view(text))) {
        // Clearing the message stops RebuildView from putting it in front of its status text.
        m_historyFailure.clear();
        return true;
    }
    // The message is kept in a member because the next status text would otherwise replace it;
    // RebuildView repeats it until a save succeeds.
    m_historyFailure = "Failed to save command history: " + path;
    Log::Write(Log::Level::Warning, "Console", m_historyFailure, {});
    SetStatus(m_historyFailure);
    return false;
}

bool DebugConsoleWindow::SaveSettings()
{
    // The array position is the level index, which is how LoadSettings reads it back.
    json severities = json::array();
    for (bool enabled : severityEnabled)
        severities.push_back(enabled);
    json doc = json::object();
    doc["version"] = 1;
    // The column, wrap and auto-scroll choices live in the toggles themselves and are read from
    // there. Pause and the search text are not stored.
    doc["auto_scroll"] = ToggleOn(autoScrollToggle);
    doc["show_timestamp"] = ToggleOn(timestampToggle);
    doc["show_category"] = ToggleOn(categoryToggle);
    doc["show_severity"] = ToggleOn(levelToggle);
    doc["word_wrap"] = ToggleOn(wrapToggle);
    doc["category_filter"] = categoryFilter;
    doc["severity_enabled"] = std::move(severities);
    const std::string path = SettingsPath();
    if (WriteFileAtomic(path, doc)) {
        m_settingsFailure.clear();
        return true;
    }
    m_settingsFailure = "Failed to save console settings: " + path;
    Log::Write(Log::Level::Warning, "Console", m_settingsFailure, {});
    SetStatus(m_settingsFailure);
    return false;
}

void DebugConsoleWindow::SaveSnapshot()
{
    // The snapshot holds what the log holds: it is as private as the log, in
    // the claimed logs folder, and never written through a link.
    const std::string path = SnapshotPath();
    std::string refusal;
    int fd = -1;
    // The file is opened only after the folder was accepted. A refusal at either step leaves fd
    // negative with its reason in refusal, so one branch below handles both.
    if (EnsurePrivateFolder(fs::path(path).parent_path(), refusal))
        fd = OpenPrivateFile(path, O_TRUNC, refusal);
    if (fd < 0) {
        Log::Write(Log::Level::Warning, "Console", "snapshot refused: " + refusal, {});
        SetStatus("failed to open " + path);
        return;
    }
    std::string text;
    // This takes the log's current records, untouched by the filters, the pause and the display
    // cap, unlike CopyAll, which copies what is shown.
    for (const LogRecord& record : Log::GetRecords())
        text += Log::FormatRecord(record) + '\n';
    bool written = true;
    // A write may accept only part of the data. If 4096 of 10000 bytes go out, the next round
    // starts at offset 4096 with 5904 left. An interrupted call is repeated at the same offset,
    // and a count of 0 ends the loop as a failure instead of spinning.
    for (size_t offset = 0; written && offset < text.size();) {
        const ssize_t count = ::write(fd, text.data() + offset, text.size() - offset);
        if (count < 0 && errno == EINTR)
            continue;
        written = count > 0;
        if (written)
            offset += static_cast<size_t>(count);
    }
    // close stands first in the expression so that the descriptor is released even after a failed
    // write. An error reported by close also counts as a failed save.
    written = ::close(fd) == 0 && written;
    if (!written) {
        SetStatus("failed to write " + path);
        return;
    }
    SetStatus("Saved " + path);
}

void DebugConsoleWindow::OpenLogFile()
{
    const std::string path = Log::FilePath();
    if (path.empty())
        return;
    Opener()(path);
    SetStatus("Opening " + path);
}

void DebugConsoleWindow::ExecuteCommand(const std::string& line)
{
    const std::string trimmed = Trim(line);
    if (trimmed.empty())
        return;
    // The command enters the history before it runs, so it is recorded whatever it does. Repeats
    // are kept.
    AppendConsoleHistory(history, trimmed);
    // Back to "not browsing", so the next Up starts at the newest command.
    historyIndex = -1;
    if (commandLine)
        commandLine->SetText("", false);
    Log::ExecuteCommand(trimmed);
    SaveHistory();
    // Rebuilding last lets a live view pick up what the command logged as well as a warning from
    // SaveHistory.
    RebuildView(true);
}

void DebugConsoleWindow::CompleteCommand()
{
    if (!commandLine)
        return;
    const std::string prefix = ToLower(commandLine->text);
    // Only the first word is completed: once there is a space, Tab does nothing.
    if (prefix.empty() || prefix.find(' ') != std::string::npos)
        return;
    std::vector<std::string> matches;
    for (const auto& [name, help] : Log::ListCommands())
        if (name.compare(0, prefix.size(), prefix) == 0)
            matches.push_back(name);
    if (matches.size() == 1) {
        // The added space readies the line for arguments and makes a further Tab stop at the check
        // above.
        commandLine->SetText(matches.front() + " ", false);
    } else if (matches.size() > 1) {
        std::string text = "matches:";
        for (const std::string& name : matches)
            text += " " + name;
        // With several candidates the input stays as typed and the names go to the log view. With
        // none, nothing happens.
        Log::Write(Log::Level::Info, "Console", text, {});
        RebuildView(true);
    }
}
