// The console command registry and the default commands: listing order, echo
// of the typed line, unknown and blank lines, arguments, the word-splitter
// seam, failing commands, on/off arguments, and each command with and without
// a core object.
#include "LogFixture.h"

#include "core/ConsoleCommands.h"
#include "core/Core.h"
#include "core/Stopwatch.h"

#include <sstream>

using ombrixtest::TempHomeTest;

namespace {

// Feeds console lines to the log's command dispatcher and compares the records that come back by
// level, category and message. RunLine empties the log, executes one line and copies what was
// written, so an expectation sees that line's output alone. ConsoleTest covers the commands with
// no core object; ConsoleWithCoreTest builds one, publishes it through g_core and withdraws it on
// teardown. The registry, word splitter, frame number, paths and shell provider are shared by the
// whole process, so what a test leaves in them reaches the tests after it.
struct Line {
    Log::Level level;
    std::string category;
    std::string message;
    bool operator==(const Line&) const = default;
};

// GoogleTest finds this operator when a comparison fails and prints the records readably instead
// of as raw bytes.
std::ostream& operator<<(std::ostream& out, const Line& line)
{
    return out << '[' << Log::LevelName(line.level) << "] [" << line.category << "] " << line.message;
}

// What one console line wrote to the log.
std::vector<Line> RunLine(const std::string& line, bool* found = nullptr, std::string* error = nullptr)
{
    // Without this, records of earlier lines or of the fixture would be mixed into the result.
    Log::Clear();
    const bool result = Log::ExecuteCommand(line, error);
    // A caller that does not care whether the name was known passes null.
    if (found)
        *found = result;
    std::vector<Line> lines;
    // Only these three fields are compared, so whatever else a record carries cannot make an
    // expectation fail.
    for (const LogRecord& record : Log::GetRecords())
        lines.push_back({ record.level, record.category, record.message });
    return lines;
}

class ConsoleTest : public ::testing::Test {
protected:
    // Runs before each test. Registering the defaults again does not double them, because a name
    // already present is replaced. The log is cleared last so that a test starts with no records.
    void SetUp() override
    {
        Log::RegisterDefaultCommands();
        Log::SetWordSplitter(nullptr);
        Log::Clear();
    }
    // Takes the splitter back even when a failed ASSERT left the test body early; otherwise the
    // next suites would split their lines with it.
    void TearDown() override { Log::SetWordSplitter(nullptr); }
};

// Kept in alphabetical order, since the help test compares the sequence as well as the names. That
// test filters the listing by these names, so a default command not entered here goes unchecked.
const std::vector<std::string> kDefaultNames = { "camera", "clear", "debug", "exit", "fps", "help", "list_resources",
    "list_units", "memory", "quit", "reload_shaders", "reload_textures", "renderer", "scene", "stats", "version",
    "vsync", "wireframe" };

} // namespace

// The name is looked up without regard to case, while the echo keeps the line as it was typed.
TEST_F(ConsoleTest, HelpEchoesTheLineAndListsCommandsByName)
{
    bool found = false;
    const std::vector<Line> lines = RunLine("HELP", &found);
    EXPECT_TRUE(found);
    // Has to stop the test here, as front() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), (Line { Log::Level::Info, "Console", "> HELP" }));

    std::vector<std::string> listed;
    // Starts at 1 to skip the echo.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].category, "Console");
        // Cuts the name off before the separator: "vsync - Toggle vsync: ..." gives "vsync". A
        // message without a separator would be taken whole.
        listed.push_back(lines[i].message.substr(0, lines[i].message.find(" - ")));
    }
    std::vector<std::string> defaults;
    // Commands registered by other tests, such as "probe" or "boom", stay in the registry for the
    // rest of the process, so the listing may hold more than the defaults.
    for (const std::string& name : listed) {
        if (std::find(kDefaultNames.begin(), kDefaultNames.end(), name) != kDefaultNames.end())
            defaults.push_back(name);
    }
    EXPECT_EQ(defaults, kDefaultNames);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                  [](const Line& l) { return l.message == "wireframe - Toggle renderer wireframe: wireframe [on|off|toggle]"; }),
        lines.end());
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                  [](const Line& l) { return l.message == "vsync - Toggle vsync: vsync [on|off|toggle]"; }),
        lines.end());
}

TEST_F(ConsoleTest, ClearThenHelpLeavesOnlyTheHelpOutput)
{
    Log::Info("Test", "old record");
    Log::ExecuteCommand("clear");
    Log::ExecuteCommand("help");
    const std::vector<LogRecord> records = Log::GetRecords();
    // One record for each command plus the echo of "help": with just the 18 defaults registered
    // that makes 19. The old record and the echo of "clear" itself must both be gone for the count
    // to fit.
    ASSERT_EQ(records.size(), Log::ListCommands().size() + 1);
    EXPECT_EQ(records.front().message, "> help");
}

TEST_F(ConsoleTest, UnknownAndBlankLines)
{
    // Starts as true so that the later false proves the call wrote it.
    bool found = true;
    std::string error;
    // An unknown command is not echoed; the warning is the single record. It names the first word
    // in lower case with the surrounding blanks dropped, and the error text is the same sentence.
    EXPECT_EQ(RunLine("  Frobnicate  now ", &found, &error),
        (std::vector<Line> { { Log::Level::Warning, "Console", "Unknown command: frobnicate (try help)" } }));
    EXPECT_FALSE(found);
    EXPECT_EQ(error, "Unknown command: frobnicate (try help)");

    found = true;
    // A line of nothing but blanks counts as not found, yet it logs nothing, not even a warning.
    EXPECT_TRUE(RunLine(" \t \n", &found).empty());
    EXPECT_FALSE(found);
    EXPECT_TRUE(RunLine("", &found).empty());
}

TEST_F(ConsoleTest, RegistrationLowerCasesAndReplaces)
{
    std::vector<std::string> received;
    Log::RegisterCommand("Probe", "first", [&](const std::vector<std::string>&) { received.push_back("first"); });
    // Both spellings are stored as "probe", so this call replaces the first description and
    // handler.
    Log::RegisterCommand("PROBE", "second", [&](const std::vector<std::string>& arguments) {
        received.insert(received.end(), arguments.begin(), arguments.end());
    });
    const auto commands = Log::ListCommands();
    const auto it = std::find_if(commands.begin(), commands.end(), [](const auto& c) { return c.first == "probe"; });
    ASSERT_NE(it, commands.end());
    EXPECT_EQ(it->second, "second");
    // Replacing must not leave a second entry under the same name.
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(), [](const auto& c) { return c.first == "probe"; }), 1);

    // Only the command word is matched without case; the arguments arrive as typed. The double
    // space and the tab each separate words without producing an empty argument.
    const std::vector<Line> lines = RunLine("pRoBe Alpha  BETA\tgamma");
    EXPECT_EQ(received, (std::vector<std::string> { "Alpha", "BETA", "gamma" }));
    // The log shows the tab escaped, as it shows every control character.
    EXPECT_EQ(lines, (std::vector<Line> { { Log::Level::Info, "Console", "> pRoBe Alpha  BETA\\tgamma" } }));

    // The application's word splitter is used when one is set.
    received.clear();
    // Splits at commas only: "probe,x y,z" becomes "probe", "x y" and "z". The first word picks
    // the command and the other two are its arguments; splitting at blanks would have given
    // "probe,x" and "y,z".
    Log::SetWordSplitter([](const std::string& line) {
        std::vector<std::string> words;
        std::stringstream in(line);
        std::string word;
        while (std::getline(in, word, ','))
            words.push_back(word);
        return words;
    });
    RunLine("probe,x y,z");
    EXPECT_EQ(received, (std::vector<std::string> { "x y", "z" }));
}

TEST_F(ConsoleTest, AThrowingCommandIsCaughtAndLogged)
{
    Log::RegisterCommand("boom", "throws", [](const std::vector<std::string>&) { throw std::runtime_error("kaput"); });
    // An int has no what() to quote, which leads to the message for an unknown exception.
    Log::RegisterCommand("boom2", "throws", [](const std::vector<std::string>&) { throw 7; });
    bool found = false;
    std::string error;
    // The echo is written before the command runs, so it is there even though the command throws.
    EXPECT_EQ(RunLine("boom", &found, &error),
        (std::vector<Line> { { Log::Level::Info, "Console", "> boom" },
            { Log::Level::Error, "Console", "Console command 'boom' failed: kaput" } }));
    // Found means that the name was known, not that the command succeeded.
    EXPECT_TRUE(found);
    EXPECT_EQ(error, "Console command 'boom' failed: kaput");
    EXPECT_EQ(RunLine("boom2").back(),
        (Line { Log::Level::Error, "Console", "Console command 'boom2' failed with unknown exception" }));
}

TEST(ConsoleToggle, OnOffArguments)
{
    struct Case {
        std::vector<std::string> arguments;
        bool current;
        bool expected;
    };
    // No argument inverts the current state, and only the first argument is read. A word that is
    // not recognised also inverts: "yes" with the state on gives off, and "onward" is not taken
    // for "on".
    const Case cases[] = {
        { {}, false, true },
        { {}, true, false },
        { { "ON" }, false, true },
        { { "on" }, true, true },
        { { "1" }, false, true },
        { { "True" }, false, true },
        { { "off", "extra" }, true, false },
        { { "0" }, true, false },
        { { "FALSE" }, true, false },
        { { "toggle" }, true, false },
        { { "onward" }, false, true },
        { { "yes" }, true, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseToggleArgument(c.arguments, c.current), c.expected) << ::testing::PrintToString(c.arguments);
}

TEST_F(ConsoleTest, CommandsWithoutACoreReportWhatIsMissing)
{
    // The expected texts below hold only without a core, so one left over from another test must
    // stop this one.
    ASSERT_EQ(g_core, nullptr);
    // A number other than zero shows that fps and stats print the log's frame counter even without
    // a core.
    Log::SetFrame(17);
    struct Case {
        const char* line;
        std::vector<Line> output; // after the echo
    };
    // Missing objects are reported in different ways: quit and exit leave just their echo, the
    // figures fall back to zero, and commands that need a renderer, SDL context or shell log an
    // error. "exit now" also shows that a surplus argument is ignored.
    const Case cases[] = {
        { "version", { { Log::Level::Info, "Engine", "tavrin development build" } } },
        { "quit", {} },
        { "exit now", {} },
        { "fps", { { Log::Level::Info, "Performance", "frame=17 target_fps=0.0 capture_fps=0.0" } } },
        { "stats",
            { { Log::Level::Info, "Performance",
                "frame=17 target_fps=0.0 update=0.000000 render=0.000000 total=0.000000 sleep=0.000000" } } },
        { "renderer",
            { { Log::Level::Info, "Renderer",
                "renderer_active=0 modern=0 wireframe=0 blend=0 depth=0 ui=0.000000 submit=0.000000 swap=0.000000" } } },
        { "wireframe on", { { Log::Level::Error, "Renderer", "No renderer available" } } },
        { "vsync", { { Log::Level::Error, "Renderer", "No SDL context available" } } },
        { "reload_shaders", { { Log::Level::Error, "Shaders", "No renderer available" } } },
        { "reload_textures", { { Log::Level::Error, "Textures", "No renderer available" } } },
        { "camera", { { Log::Level::Info, "Camera", "No focused window" } } },
        { "scene", { { Log::Level::Error, "UI", "No Tavrin shell available" } } },
        { "list_units",
            { { Log::Level::Info, "Units",
                "No central unit registry is exposed yet; Varnel map viewers load unit/model data inside viewport "
                "windows." } } },
        { "debug",
            { { Log::Level::Trace, "Debug", "Trace sample" }, { Log::Level::Debug, "Debug", "Debug sample" },
                { Log::Level::Info, "Debug", "Info sample" }, { Log::Level::Warning, "Debug", "Warning sample" },
                { Log::Level::Error, "Debug", "Error sample" } } },
    };
    for (const Case& c : cases) {
        // Each command is echoed first; for "quit" that echo is the whole expectation.
        std::vector<Line> expected { { Log::Level::Info, "Console", std::string("> ") + c.line } };
        expected.insert(expected.end(), c.output.begin(), c.output.end());
        EXPECT_EQ(RunLine(c.line), expected) << c.line;
    }
    // The frame number is shared, so it goes back to zero for later tests.
    Log::SetFrame(0);
}

TEST_F(ConsoleTest, MemoryAndResourcesReport)
{
    const std::vector<Line> memory = RunLine("memory");
    std::vector<std::string> keys;
    for (std::size_t i = 1; i < memory.size(); ++i) {
        EXPECT_EQ(memory[i].category, "Performance");
        // The figures change from run to run, so just the part before the colon is compared.
        keys.push_back(memory[i].message.substr(0, memory[i].message.find(':')));
    }
    EXPECT_EQ(keys, (std::vector<std::string> { "VmSize", "VmRSS", "Threads" }));

    ombrixtest::ScopedTempHome home;
    // The command reads the shared path state, which is put back at the end.
    const PathsState saved = Paths::State();
    Paths::State().createFolders = false;
    // Marks the paths as resolved, so that the made-up folders below are reported as they stand.
    Paths::State().initialized = true;
    Paths::State().assetsDir = "/a";
    Paths::State().runtimeDir = "/r";
    Paths::State().projectsDir = "/r/projects";
    Paths::State().logsDir = "/r/logs";
    EXPECT_EQ(RunLine("list_resources"),
        (std::vector<Line> { { Log::Level::Info, "Console", "> list_resources" },
            { Log::Level::Info, "Resources", "assets=/a" }, { Log::Level::Info, "Resources", "runtime=/r" },
            { Log::Level::Info, "Resources", "projects=/r/projects" }, { Log::Level::Info, "Resources", "logs=/r/logs" } }));
    Paths::State() = saved;
}

// With a core object: the commands read and steer it.
class ConsoleWithCoreTest : public ombrixtest::LogFileTest {
protected:
    // The base goes first because Home() and LogsDir() are used right after it. The paths must be
    // set before the core is built, since its constructor opens the info log.
    void SetUp() override
    {
        LogFileTest::SetUp();
        Paths::State().runtimeDir = Home().Root() / "runtime";
        Paths::State().keybindingsFile = Home().Root() / "runtime" / "state" / "keybindings.json";
        Paths::State().infoLogFile = LogsDir() / "infolog.txt";
        m_core = std::make_unique<Core>();
        g_core = m_core.get();
        Log::RegisterDefaultCommands();
    }
    // Clears the provider and the shell pointer first, as both may refer to locals of the test
    // body that are gone by now. g_core is cleared before the core is destroyed, so it does not
    // point at a dead object.
    void TearDown() override
    {
        SetConsoleShellProvider(nullptr);
        m_core->shell = nullptr;
        g_core = nullptr;
        m_core.reset();
        LogFileTest::TearDown();
    }
    Core& TheCore() { return *m_core; }

private:
    std::unique_ptr<Core> m_core;
};

TEST_F(ConsoleWithCoreTest, QuitRatesAndStopwatches)
{
    TheCore().rate = 60.0f;
    TheCore().captureRate = 30.5f;
    Log::SetFrame(3);
    EXPECT_EQ(RunLine("fps").back().message, "frame=3 target_fps=60.0 capture_fps=30.5");

    Stopwatch events;
    // Set by hand instead of measured, so the printed value is exact. Only the events watch is
    // attached; the other three times print as zero.
    events.elapsedSeconds = 0.25;
    TheCore().events = &events;
    EXPECT_EQ(RunLine("stats").back().message,
        "frame=3 target_fps=60.0 update=0.250000 render=0.000000 total=0.000000 sleep=0.000000");
    // The stopwatch is a local, while the core lives on until TearDown.
    TheCore().events = nullptr;

    ASSERT_TRUE(TheCore().running);
    // The command only lowers the running flag; the core object itself stays usable.
    RunLine("QUIT");
    EXPECT_FALSE(TheCore().running);
    Log::SetFrame(0);
}

TEST_F(ConsoleWithCoreTest, CameraAndSceneReadTheShellView)
{
    int stand_in = 0;
    // Only the address matters: it makes the shell pointer non-null and is later compared with
    // what the provider received.
    TheCore().shell = reinterpret_cast<Tavrin*>(&stand_in);
    // A shell pointer alone is not enough; with no provider set, the shell still counts as
    // missing.
    EXPECT_EQ(RunLine("scene").back().message, "No Tavrin shell available");

    const Tavrin* seen = nullptr;
    SetConsoleShellProvider([&seen](const Tavrin* shell) {
        seen = shell;
        ConsoleShellView view;
        view.focusedWindowId = 1;
        view.focusedWindowTitle = "Ombrix Lobby";
        view.drawOrderLength = 1;
        view.windows.push_back({ 1, true, "Ombrix Lobby", true, true, false });
        // The false in second place makes the scene print this window with an empty title and
        // zeros, whatever its other values say.
        view.windows.push_back({ 892, false, "ignored", true, true, true });
        return view;
    });
    EXPECT_EQ(RunLine("camera").back(), (Line { Log::Level::Info, "Camera", "focused window: 1 Ombrix Lobby" }));
    EXPECT_EQ(seen, TheCore().shell);
    // The window count is the length of the list, 2, while draw_order is the separate number in
    // the view, 1.
    EXPECT_EQ(RunLine("scene"),
        (std::vector<Line> { { Log::Level::Info, "Console", "> scene" },
            { Log::Level::Info, "UI", "windows=2 draw_order=1" },
            { Log::Level::Debug, "UI", "window 1 title='Ombrix Lobby' visible=1 active=1 iconified=0" },
            { Log::Level::Debug, "UI", "window 892 title='' visible=0 active=0 iconified=0" } }));

    // With a shell present but nothing focused, camera gives the same answer as without a core.
    SetConsoleShellProvider([](const Tavrin*) { return ConsoleShellView {}; });
    EXPECT_EQ(RunLine("camera").back().message, "No focused window");
}
