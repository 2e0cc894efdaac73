// The debug console: typed commands through the desktop's routing with their
// echo, output and history file; history browsing and its cap; Tab
// completion; the log filters; the settings, history and snapshot files with
// their failures; the category cycle and the pause snapshot.
#include "desktop/DesktopFixture.h"

#include "core/Log.h"
#include "support/OpenerStandin.h"
#include "desktop/DebugConsoleWindow.h"
#include "widgets/GLButton.h"
#include "widgets/GLLabel.h"
#include "widgets/GLTextArea.h"
#include "widgets/GLTextInput.h"
#include "widgets/GLToggleButton.h"

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ombrixtest::ReadFile;
using ombrixtest::WriteFile;

// Runs a real console window inside the test desktop and checks what it shows, logs and writes to
// disk. Input mostly arrives as clicks and keys routed by the shell, while some tests call the
// console's methods directly. The log is shared by the whole process, so tests clear it or count
// records before and after a step. The console reads its history and settings files when it opens,
// so a test that prepares a file must write it before OpenConsole.
class DebugConsoleTest : public ombrixtest::DesktopTest {
protected:
    int Width() const override { return 1200; }
    int Height() const override { return 800; }

    void TearDown() override
    {
        // The opener belongs to the class and not to one window, and a test may set a lambda that
        // refers to its own locals. It is cleared here so that no later test can call it.
        DebugConsoleWindow::SetFileOpener({});
        DesktopTest::TearDown();
    }

    // The console fills the whole -1..1 area, with y1 as the upper edge, so a click on any of its
    // children lands inside the window. The shell takes ownership; the returned pointer is valid
    // only until CloseConsole erases the window.
    DebugConsoleWindow* OpenConsole()
    {
        auto owned = std::make_unique<DebugConsoleWindow>();
        owned->Init();
        owned->x1 = -1.0;
        owned->y1 = 1.0;
        owned->x2 = 1.0;
        owned->y2 = -1.0;
        return static_cast<DebugConsoleWindow*>(shell->InsertWindow(std::move(owned)));
    }
    // Deinit runs while the shell still holds the window, and the erase then destroys it. Without
    // an open console both steps do nothing.
    void CloseConsole()
    {
        if (GLWindow* window = shell->FindWindow(kDebugConsoleWindowId))
            window->Deinit();
        shell->windows.erase(kDebugConsoleWindowId);
    }
    // Clicks the middle of the child's current rectangle through the desktop, so the normal hit
    // testing and focus handling take part.
    void ClickChild(GLWindow* window, GLChildWindow* child)
    {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        window->ChildRect(child, x1, y1, x2, y2);
        ClickNdc((x1 + x2) / 2, (y1 + y2) / 2);
    }
    fs::path StateDir() const { return fs::path(Paths::RuntimeDir()) / "state"; }

    // Messages of the shown records that start with the prefix, oldest first.
    static std::vector<std::string> ShownWith(const DebugConsoleWindow& console, const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const LogRecord& record : console.shown)
            if (record.message.rfind(prefix, 0) == 0)
                out.push_back(record.message);
        return out;
    }
    // Looks at the whole log and not at the console's filtered view, and counts only records whose
    // message equals the text exactly.
    static int RecordsWith(const std::string& text)
    {
        int count = 0;
        for (const LogRecord& record : Log::GetRecords())
            count += record.message == text;
        return count;
    }
};

TEST_F(DebugConsoleTest, TypedCommandRunsEchoesAndLandsInTheHistoryFile)
{
    // The handler gets only the words after the command name, so "probe_echo hello" logs "probe
    // said: hello".
    Log::RegisterCommand("probe_echo", "echoes its words", [](const std::vector<std::string>& words) {
        std::string text = "probe said:";
        for (const std::string& word : words)
            text += " " + word;
        Log::Write(Log::Level::Info, "Test", text, {});
    });
    DebugConsoleWindow* console = OpenConsole();

    // Typed text goes to the focused child, so the command line has to be clicked first.
    ClickChild(console, console->commandLine);
    ASSERT_TRUE(console->commandLine->focused);
    Type("  probe_echo hello  ");
    Key(SDLK_RETURN);

    EXPECT_EQ(console->commandLine->text, "");
    // The echo is "> " plus the line with its outer blanks removed; the history file gets the same
    // trimmed text.
    EXPECT_EQ(ShownWith(*console, "> probe"), std::vector<std::string> { "> probe_echo hello" });
    EXPECT_EQ(ShownWith(*console, "probe said"), std::vector<std::string> { "probe said: hello" });
    EXPECT_EQ(ReadFile(StateDir() / "console-history.txt"), "probe_echo hello\n");

    // An unknown, upper-case name is reported lower-cased; it is still history.
    Type("NOPE_CMD x");
    Key(SDLK_RETURN);
    EXPECT_EQ(ShownWith(*console, "Unknown command"),
        std::vector<std::string> { "Unknown command: nope_cmd (try help)" });
    EXPECT_EQ(ReadFile(StateDir() / "console-history.txt"), "probe_echo hello\nNOPE_CMD x\n");

    // A blank line does nothing at all.
    Type("   ");
    Key(SDLK_RETURN);
    EXPECT_EQ(console->history.size(), 2u);

    // The window draws its log area without trouble.
    shell->CullAndDrawWindows();
}

TEST_F(DebugConsoleTest, HistoryKeepsTheNewest128InOrder)
{
    // The newest 128 are kept, so the first entry left is count - 128 + 1: 129 gives cmd2 and 300
    // gives cmd173.
    struct Case {
        int count;
        std::size_t size;
        std::string first;
        std::string last;
    };
    for (const Case& c : { Case { 1, 1, "cmd1", "cmd1" }, Case { 128, 128, "cmd1", "cmd128" },
             Case { 129, 128, "cmd2", "cmd129" }, Case { 300, 128, "cmd173", "cmd300" } }) {
        std::vector<std::string> history;
        std::string file;
        for (int i = 1; i <= c.count; ++i) {
            AppendConsoleHistory(history, "cmd" + std::to_string(i));
            // The blank line after each entry must be skipped by the parser. The file lists every
            // command, so parsing has to apply the same cap of 128 as appending.
            file += "cmd" + std::to_string(i) + "\n\n";
        }
        EXPECT_EQ(history.size(), c.size) << c.count;
        EXPECT_EQ(history.front(), c.first) << c.count;
        EXPECT_EQ(history.back(), c.last) << c.count;
        EXPECT_EQ(ParseConsoleHistory(file), history) << c.count;
    }
    // Lines are kept as they stand, blanks inside included.
    EXPECT_EQ(ParseConsoleHistory("  a b \n\nc"), (std::vector<std::string> { "  a b ", "c" }));
}

TEST_F(DebugConsoleTest, The129thCommandDropsTheOldestFromTheFile)
{
    DebugConsoleWindow* console = OpenConsole();
    for (int i = 1; i <= 129; ++i)
        console->ExecuteCommand("c" + std::to_string(i));
    const std::string text = ReadFile(StateDir() / "console-history.txt");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 128);
    // The line break is part of the comparison, so "c2" can't be confused with "c20".
    EXPECT_EQ(text.substr(0, 3), "c2\n");
    EXPECT_TRUE(text.ends_with("c129\n"));
}

TEST_F(DebugConsoleTest, UpDownBrowseTheHistoryAndF5RepeatsTheNewest)
{
    // Written before the console opens, because the history is loaded at that moment; the blank
    // line is not an entry.
    WriteFile(StateDir() / "console-history.txt", "alpha\n\nbeta\ngamma\n");
    DebugConsoleWindow* console = OpenConsole();
    ClickChild(console, console->commandLine);
    ASSERT_EQ(console->history, (std::vector<std::string> { "alpha", "beta", "gamma" }));

    struct Step {
        int key;
        std::string text;
        int index;
    };
    // Index -1 means no entry is being browsed. Up goes from there to the newest entry, 2, and
    // stops at 0. Down past the newest clears the line and returns to -1.
    const Step steps[] = { { SDLK_DOWN, "", -1 }, { SDLK_UP, "gamma", 2 }, { SDLK_UP, "beta", 1 },
        { SDLK_UP, "alpha", 0 }, { SDLK_UP, "alpha", 0 }, { SDLK_DOWN, "beta", 1 }, { SDLK_DOWN, "gamma", 2 },
        { SDLK_DOWN, "", -1 }, { SDLK_DOWN, "", -1 } };
    for (const Step& step : steps) {
        // The window takes the key even when the step changes nothing, as with Down at -1.
        EXPECT_EQ(Key(step.key), KeyTaker::Window);
        EXPECT_EQ(console->commandLine->text, step.text);
        EXPECT_EQ(console->historyIndex, step.index);
    }

    // The two counts are added together, and the repeat must raise their sum by exactly one.
    const int before = RecordsWith("> gamma") + RecordsWith("Unknown command: gamma (try help)");
    EXPECT_EQ(Key(SDLK_F5), KeyTaker::Window);
    EXPECT_EQ(RecordsWith("Unknown command: gamma (try help)") + RecordsWith("> gamma"), before + 1);
    EXPECT_EQ(console->history.back(), "gamma");
    // A repeated command is stored again even though it equals the newest entry, so three entries
    // become four.
    EXPECT_EQ(console->history.size(), 4u);

    // Shift+Up is the command line's own business, not a history step.
    console->commandLine->SetText("typed", false);
    Key(SDLK_UP, true);
    EXPECT_EQ(console->historyIndex, -1);
    EXPECT_EQ(console->commandLine->text, "typed");
}

TEST_F(DebugConsoleTest, TabCompletesOneMatchAndListsSeveral)
{
    // The names share prefixes on purpose: "zq" fits all three, "zq_" fits two and "zqx" fits one.
    for (const char* name : { "zq_alpha", "zq_beta", "zqx_gamma" })
        Log::RegisterCommand(name, "", [](const std::vector<std::string>&) {});
    DebugConsoleWindow* console = OpenConsole();
    ClickChild(console, console->commandLine);

    struct Case {
        std::string typed;
        std::string after;
        std::string record; // empty: no "matches:" record
    };
    // A single match replaces the text with the registered name and a blank, so "ZQX" becomes
    // "zqx_gamma " whatever its case. Several matches leave the text alone and are listed in one
    // record. Text with an argument, empty text and text without a match change nothing.
    const Case cases[] = {
        { "zq", "zq", "matches: zq_alpha zq_beta zqx_gamma" },
        { "zq_", "zq_", "matches: zq_alpha zq_beta" },
        { "ZQX", "zqx_gamma ", "" },
        { "zq_beta", "zq_beta ", "" },
        { "zq_alpha x", "zq_alpha x", "" },
        { "", "", "" },
        { "zzz_none", "zzz_none", "" },
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the counts below see only the records of this one Tab.
        Log::Clear();
        console->commandLine->SetText(c.typed, false);
        EXPECT_EQ(Key(SDLK_TAB), KeyTaker::Window) << c.typed;
        EXPECT_EQ(console->commandLine->text, c.after) << c.typed;
        int matchRecords = 0;
        for (const LogRecord& record : Log::GetRecords())
            matchRecords += record.message.rfind("matches:", 0) == 0;
        EXPECT_EQ(matchRecords, c.record.empty() ? 0 : 1) << c.typed;
        if (!c.record.empty()) {
            EXPECT_EQ(RecordsWith(c.record), 1) << c.typed;
        }
    }
}

TEST_F(DebugConsoleTest, FiltersBySeverityCategoryAndText)
{
    DebugConsoleWindow* console = OpenConsole();
    Log::Clear();
    Log::Write(Log::Level::Trace, "Engine", "rec-trace", {});
    Log::Write(Log::Level::Info, "Audio", "rec-info-audio", {});
    Log::Write(Log::Level::Warning, "Engine", "rec-warn", {});
    Log::Write(Log::Level::Error, "Audio", "rec-error-audio", {});
    // A level outside the named ones, used below to see which switch controls it.
    Log::Write(static_cast<Log::Level>(7), "Engine", "rec-seven", {});

    struct Case {
        std::string search;
        std::string category;
        int disabledLevel; // -1: all on
        std::vector<std::string> expected;
    };
    // The search ignores case and also looks at the severity name: "WaRnInG" finds "rec-warn",
    // whose message lacks that word. The category filter needs the exact case, so "audio" finds
    // nothing. In the last row, switching off level 0 removes the trace record and leaves the
    // other two of "Engine".
    const std::vector<Case> cases = {
        { "", "", -1, { "rec-trace", "rec-info-audio", "rec-warn", "rec-error-audio", "rec-seven" } },
        { "WaRnInG", "", -1, { "rec-warn" } },
        { "audio", "", -1, { "rec-info-audio", "rec-error-audio" } },
        { "", "Audio", -1, { "rec-info-audio", "rec-error-audio" } },
        { "", "audio", -1, {} },
        { "", "", 4, { "rec-trace", "rec-info-audio", "rec-warn", "rec-seven" } },
        // A level above Critical counts as Critical.
        { "", "", 5, { "rec-trace", "rec-info-audio", "rec-warn", "rec-error-audio" } },
        { "rec-", "Engine", 0, { "rec-warn", "rec-seven" } },
    };
    for (const Case& c : cases) {
        // Clears what the case before it set, since all cases share one console.
        console->ResetFilters();
        console->OnSearchChanged(c.search);
        // The category is set straight on the field, so the view is rebuilt by hand below.
        console->categoryFilter = c.category;
        if (c.disabledLevel >= 0)
            console->OnSeverityToggled(c.disabledLevel, false);
        console->RebuildView(true);
        // The prefix leaves out records that the test did not write itself.
        EXPECT_EQ(ShownWith(*console, "rec-"), c.expected) << c.search << "/" << c.category << "/" << c.disabledLevel;
    }
}

TEST_F(DebugConsoleTest, ViewHoldsTheNewest240AndSaysSo)
{
    DebugConsoleWindow* console = OpenConsole();
    Log::Clear();
    for (int i = 0; i < 300; ++i)
        Log::Write(Log::Level::Info, "Test", "line " + std::to_string(i), {});
    console->RebuildView(true);
    ASSERT_EQ(console->shown.size(), 240u);
    EXPECT_EQ(console->shown.front().message, "line 60");
    EXPECT_EQ(console->shown.back().message, "line 299");
    // Only the start of the status text is compared; what follows the last bar is left open.
    EXPECT_EQ(console->statusLabel->text.rfind("240 latest shown / 300 matching / 300 total | ", 0), 0u)
        << console->statusLabel->text;
    EXPECT_EQ(console->statusText, console->statusLabel->text);
}

TEST_F(DebugConsoleTest, CategoryCycleWalksSortedNamesAndReturnsToAll)
{
    DebugConsoleWindow* console = OpenConsole();
    Log::Clear();
    // The log holds just this one category, yet the first step gives "AI", so the list does not
    // come from the current records alone.
    Log::Write(Log::Level::Info, "Zeta", "z", {});
    console->CycleCategory();
    EXPECT_EQ(console->categoryFilter, "AI");
    EXPECT_EQ(console->categoryButton->caption, "Cat: AI");
    std::vector<std::string> seen { "AI" };
    // The limit of 100 ends the loop if the cycle never comes back to the empty filter, which
    // stands for all categories.
    while (!console->categoryFilter.empty() && seen.size() < 100) {
        console->CycleCategory();
        seen.push_back(console->categoryFilter);
    }
    EXPECT_EQ(seen.back(), "");
    EXPECT_EQ(seen[seen.size() - 2], "Zeta");
    // The closing empty name is left out, because it would sort before every other name.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end() - 1));
    // "Console" is not offered as a category at any point of the cycle.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "Console"), 0);
    EXPECT_EQ(console->categoryButton->caption, "Cat: All");
}

TEST_F(DebugConsoleTest, PausedViewStaysOnItsSnapshot)
{
    DebugConsoleWindow* console = OpenConsole();
    Log::Write(Log::Level::Info, "Test", "rec-before", {});
    console->pauseToggle->SetChecked(true, true);
    EXPECT_EQ(console->pauseToggle->caption, "Paused");
    Log::Write(Log::Level::Info, "Test", "rec-after", {});
    // Even an explicit rebuild must keep to the records held since the pause, so "rec-after" stays
    // hidden.
    console->RebuildView(false);
    EXPECT_EQ(ShownWith(*console, "rec-"), std::vector<std::string> { "rec-before" });
    console->pauseToggle->SetChecked(false, true);
    // Releasing the pause is enough to bring in the record missed meanwhile; no rebuild is called
    // here.
    EXPECT_EQ(ShownWith(*console, "rec-"), (std::vector<std::string> { "rec-before", "rec-after" }));
}

TEST_F(DebugConsoleTest, SettingsSurviveReopeningTheConsole)
{
    DebugConsoleWindow* console = OpenConsole();
    console->wrapToggle->SetChecked(true, true);
    console->timestampToggle->SetChecked(false, true);
    console->OnSeverityToggled(1, false);
    // With the log emptied, the next step of the cycle lands on "AI", which the checks below rely
    // on.
    Log::Clear();
    console->CycleCategory();
    CloseConsole();

    // Read between closing and reopening, so these are the values the second console will load.
    const auto doc = nlohmann::json::parse(ReadFile(StateDir() / "debug-console.json"));
    EXPECT_EQ(doc["word_wrap"], true);
    EXPECT_EQ(doc["show_timestamp"], false);
    EXPECT_EQ(doc["category_filter"], "AI");
    EXPECT_EQ(doc["version"], 1);

    // The old pointer died with the closed window and must be replaced before it is used again.
    console = OpenConsole();
    EXPECT_TRUE(console->wrapToggle->checked);
    // Captions are set from the loaded values too, not only when a toggle is clicked.
    EXPECT_EQ(console->wrapToggle->caption, "Wrap");
    EXPECT_TRUE(console->logView->wrap);
    EXPECT_FALSE(console->timestampToggle->checked);
    EXPECT_EQ(console->timestampToggle->caption, "No Time");
    // Only index 1 was switched off; the other five keep their default of true.
    EXPECT_EQ(console->severityEnabled, (std::array<bool, 6> { true, false, true, true, true, true }));
    EXPECT_FALSE(console->severityToggles[1]->checked);
    EXPECT_EQ(console->categoryFilter, "AI");
    EXPECT_EQ(console->categoryButton->caption, "Cat: AI");
}

TEST_F(DebugConsoleTest, MalformedSettingsKeepTheirDefaults)
{
    struct Case {
        std::string file;
        bool wrap;
        bool autoScroll;
        std::array<bool, 6> severities;
        std::string category;
    };
    const std::array<bool, 6> all { true, true, true, true, true, true };
    // Each value is judged on its own: a word_wrap of the wrong type keeps its default, while
    // auto_scroll beside it still takes effect. In the severity list the "x" leaves index 1 on,
    // and the missing entries 3 to 5 stay on as well. A list at the top level or text that is not
    // JSON changes nothing. The last row is well formed and must be applied.
    const Case cases[] = {
        { R"({"word_wrap": "yes", "auto_scroll": false})", false, false, all, "" },
        { R"([{"word_wrap": true}])", false, true, all, "" },
        { "not json", false, true, all, "" },
        { R"({"severity_enabled": [false, "x", false], "category_filter": 5})", false, true,
            { false, true, false, true, true, true }, "" },
        { R"({"word_wrap": true, "category_filter": "Audio"})", true, true, all, "Audio" },
    };
    for (const Case& c : cases) {
        // Each case needs a newly opened console, since the settings are read on opening.
        WriteFile(StateDir() / "debug-console.json", c.file);
        DebugConsoleWindow* console = OpenConsole();
        EXPECT_EQ(console->wrapToggle->checked, c.wrap) << c.file;
        EXPECT_EQ(console->logView->wrap, c.wrap) << c.file;
        EXPECT_EQ(console->autoScrollToggle->checked, c.autoScroll) << c.file;
        EXPECT_EQ(console->autoScrollToggle->caption, c.autoScroll ? "Auto" : "Manual") << c.file;
        EXPECT_EQ(console->severityEnabled, c.severities) << c.file;
        EXPECT_EQ(console->categoryFilter, c.category) << c.file;
        CloseConsole();
    }
}

TEST_F(DebugConsoleTest, FailedHistoryAndSettingsWritesAreShownNotHidden)
{
    // A plain file where the state folder belongs: neither file can be written.
    fs::create_directories(StateDir().parent_path());
    WriteFile(StateDir(), "in the way");
    DebugConsoleWindow* console = OpenConsole();

    // The command counts as history even though the file can't be written; only the status line
    // reports the failure.
    console->ExecuteCommand("fps");
    EXPECT_NE(console->statusLabel->text.find("Failed to save command history: "), std::string::npos)
        << console->statusLabel->text;
    // Switching the toggle saves the settings, which fails for the same reason.
    console->wrapToggle->SetChecked(true, true);
    EXPECT_NE(console->statusLabel->text.find("Failed to save console settings: "), std::string::npos)
        << console->statusLabel->text;
    EXPECT_EQ(console->statusText, console->statusLabel->text);

    // Once the folder can be made again, the next writes succeed and the failures go.
    fs::remove(StateDir());
    console->ExecuteCommand("fps");
    console->wrapToggle->SetChecked(false, true);
    EXPECT_EQ(console->statusLabel->text.find("Failed"), std::string::npos) << console->statusLabel->text;
    // Two lines appear although the first write failed: the entry stayed in memory, and the next
    // save wrote the whole history.
    EXPECT_EQ(ReadFile(StateDir() / "console-history.txt"), "fps\nfps\n");
    EXPECT_TRUE(fs::exists(StateDir() / "debug-console.json"));
}

TEST_F(DebugConsoleTest, SnapshotAndOpenFileReportWhatHappened)
{
    DebugConsoleWindow* console = OpenConsole();
    Log::Write(Log::Level::Warning, "Test", "snapshot line", {});
    const std::string path = DebugConsoleWindow::SnapshotPath();

    console->SaveSnapshot();
    EXPECT_EQ(console->statusLabel->text, "Saved " + path);
    std::string expected;
    // The snapshot covers every record of the log, not only those that pass the console's filters.
    // The expected text is built after the save, so saving must not add a record that the file
    // lacks.
    for (const LogRecord& record : Log::GetRecords())
        expected += Log::FormatRecord(record) + "\n";
    EXPECT_NE(expected.find("snapshot line"), std::string::npos);
    EXPECT_EQ(ReadFile(path), expected);

    // The file has to go first, or no folder could be made at its path.
    fs::remove(path);
    fs::create_directories(path); // a folder where the file belongs
    console->SaveSnapshot();
    EXPECT_EQ(console->statusLabel->text, "failed to open " + path);

    std::vector<std::string> opened;
    // Notes the path and reports success, so no outside program is started.
    DebugConsoleWindow::SetFileOpener([&opened](const std::string& file) {
        opened.push_back(file);
        return true;
    });
    ClickChild(console, console->openFileButton);
    // An empty path would make the comparisons below meaningless, so the test stops here.
    ASSERT_FALSE(Log::FilePath().empty());
    EXPECT_EQ(opened, std::vector<std::string> { Log::FilePath() });
    EXPECT_EQ(console->statusLabel->text, "Opening " + Log::FilePath());
}

// The snapshot holds what the log holds: private to the user, and never
// written through a link planted at its name.
TEST_F(DebugConsoleTest, TheSnapshotIsPrivateAndNeverWrittenThroughALink)
{
    DebugConsoleWindow* console = OpenConsole();
    const fs::path path = DebugConsoleWindow::SnapshotPath();
    console->SaveSnapshot();
    EXPECT_EQ(console->statusLabel->text, "Saved " + path.string());
    // Masking leaves out special bits such as set-group-ID, so just read and write for the owner
    // may remain.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(path.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

    const fs::path victim = Home().Root() / "victim.txt";
    WriteFile(victim, "precious");
    // A link can't be created while a file still has that name.
    fs::remove(path);
    fs::create_symlink(victim, path);
    console->SaveSnapshot();
    EXPECT_EQ(console->statusLabel->text, "failed to open " + path.string());
    // The link's target is unchanged, so the save was refused before anything was written or cut
    // short.
    EXPECT_EQ(ReadFile(victim), "precious");
}

// "Open File" starts the desktop's opener the program's one safe way: the log
// file as its one argument, none of the lobby's secrets, only 0, 1 and 2.
TEST_F(DebugConsoleTest, OpenFileHandsTheOpenerTheLogAloneAndNoSecretOrDescriptor)
{
    ombrixtest::OpenerStandin opener(Home().Root());
    // Set before the click, so a child that simply inherited the environment would show this
    // value.
    ombrixtest::ScopedEnv password("VARNEL_LOBBY_PASSWORD", "hunter2-lobby");
    // Opened without O_CLOEXEC, so a started program would inherit it unless the launch prevents
    // that. It must stay open until after the click.
    const int leaked = ::open("/dev/null", O_RDONLY);
    // 0, 1 and 2 are expected in the child anyway, so a lower number would prove nothing.
    ASSERT_GE(leaked, 3);
    DebugConsoleWindow* console = OpenConsole();
    ClickChild(console, console->openFileButton);
    ::close(leaked);

    ASSERT_FALSE(Log::FilePath().empty());
    // The opener is a separate process, so its notes can be read only once it has started.
    ASSERT_TRUE(opener.WaitForStart());
    // A single bracketed entry means the path arrived whole, as one argument with nothing beside
    // it.
    EXPECT_EQ(opener.Arguments(), "[" + Log::FilePath() + "]\n");
    // Searches for the value and not the variable's name, so a copy under another name would be
    // found too.
    EXPECT_EQ(opener.Environment().find("hunter2-lobby"), std::string::npos);
    EXPECT_EQ(opener.Descriptors(), (std::set<std::string> { "0", "1", "2" }));
}

} // namespace
