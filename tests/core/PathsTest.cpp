// Resource paths and options: command line over environment over defaults,
// window session, preset and size, folder creation, the map-cache migration,
// the atomic JSON writer and the user folder helpers.
#include "support/TempHome.h"

#include "core/Paths.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <sstream>
#include <sys/inotify.h>
#include <unistd.h>

#include <functional>
#include <iterator>
#include <thread>

using ombrixtest::ReadFile;
using ombrixtest::ScopedEnv;
using ombrixtest::TempHomeTest;
using ombrixtest::WriteFile;
namespace fs = std::filesystem;

namespace {

// Every TAVRIN_ option variable, unset for the test unless a case sets it.
const char* const kOptionVariables[] = {
    "TAVRIN_PROJECT_ROOT", "TAVRIN_ASSETS_DIR", "TAVRIN_RUNTIME_DIR", "TAVRIN_LOGS_DIR", "TAVRIN_VIDEO_FILE",
    "TAVRIN_OBJ_FILE", "TAVRIN_OBJ_FILTER_FILE", "TAVRIN_MENU_JSON_FILE", "TAVRIN_DEMO_IMAGE_FILE",
    "TAVRIN_RUNTIME_IMAGE_FILE", "TAVRIN_FONT_FILE", "TAVRIN_WINDOW_STATE_FILE", "TAVRIN_INFO_LOG_FILE",
    "TAVRIN_WINDOW_SESSION", "TAVRIN_WINDOWS", "TAVRIN_GFX_PRESET", "TAVRIN_WINDOW_SIZE",
};

// Lets a test resolve paths against a process-wide state of its own. SetUp saves the real state
// and puts in a fresh one whose base, asset and user folders lie under the temporary root; Run
// then feeds it a command line, and TearDown puts the saved state back.
class PathsTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // Has to come first, since Root() below asks the base fixture for its temporary folder.
        TempHomeTest::SetUp();
        // A variable set in the shell that starts the tests would override the defaults they
        // expect, so each one is unset before anything is resolved.
        for (const char* name : kOptionVariables)
            m_env.emplace_back(std::make_unique<ScopedEnv>(name, std::nullopt));
        m_saved = Paths::State();
        Paths::State() = PathsState {};
        // Keeps Run from building the full folder tree. The projects, state and logs folders are
        // made even so, as FolderCreationFollowsTheSwitch shows.
        Paths::State().createFolders = false;
        Paths::State().userDataDir = Root() / "userdata";
        Paths::State().baseDir = Root() / "base";
        Paths::State().baseAssetsDir = Root() / "base" / "assets";
    }

    void TearDown() override
    {
        Paths::State() = m_saved;
        // Ends the overrides before the base fixture takes down its own setup. Left to the
        // member's destructor, they would last beyond TearDown.
        m_env.clear();
        TempHomeTest::TearDown();
    }

    fs::path Root() const { return Home().Root(); }

    // Resolves the paths for a command line given without the program name, which is added as
    // argv[0]. The result is a reference to the shared state and not a copy, so a later Run also
    // changes what an earlier result shows.
    const PathsState& Run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "OmbrixLinux");
        // These pointers borrow the characters of the strings in arguments, which must therefore
        // stay unchanged until Init returns.
        std::vector<const char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        Paths::Init(static_cast<int>(argv.size()), argv.data());
        return Paths::State();
    }

private:
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
    PathsState m_saved;
};

} // namespace

TEST_F(PathsTest, OptionBeatsEnvironmentBeatsDefault)
{
    // A relative folder is resolved against the working folder; run inside
    // the temporary root so nothing is created anywhere else.
    const fs::path previousCwd = fs::current_path();
    fs::current_path(Root());
    // The working folder belongs to the whole process. A destructor puts it back however the test
    // body ends, and before TearDown runs.
    struct RestoreCwd {
        fs::path path;
        ~RestoreCwd() { fs::current_path(path); }
    } restore { previousCwd };
    const std::string x = (Root() / "x").string();
    const std::string y = (Root() / "y").string();
    const std::string fromEnv = (Root() / "env").string();
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> environment;
        std::string expected;
    };
    // A value may follow the option as the next word or after "=", and the last one given wins. A
    // missing or empty value falls back to the environment, then to the default. The word after
    // the option is taken even if it looks like an option, so "--logs-dir" becomes a folder below
    // the working folder. In the last row "a/.." cancels out, leaving x.
    const Case cases[] = {
        { { "--runtime-dir", x }, std::nullopt, x },
        { { "--runtime-dir=" + x }, std::nullopt, x },
        { { "--runtime-dir" }, fromEnv, fromEnv },
        { { "--runtime-dir" }, std::nullopt, (Root() / "userdata").string() },
        { { "--runtime-dir=" + x }, fromEnv, x },
        { {}, fromEnv, fromEnv },
        { { "--runtime-dir", x, "--runtime-dir=" + y }, std::nullopt, y },
        { { "--unknown", "--runtime-dir", x, "stray" }, std::nullopt, x },
        { { "--runtime-dir", "" }, fromEnv, fromEnv },
        { { "--runtime-dir", "--logs-dir" }, std::nullopt, (fs::current_path() / "--logs-dir").string() },
        { { "--runtime-dir", Root().string() + "/a/../x" }, std::nullopt, x },
    };
    for (const Case& c : cases) {
        ScopedEnv env("TAVRIN_RUNTIME_DIR", c.environment);
        // Cleared so that the check at the end of the loop shows this Run set it, not an earlier
        // one.
        Paths::State().initialized = false;
        const PathsState& state = Run(c.arguments);
        const std::string label = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(state.runtimeDir.string(), c.expected) << label;
        // The logs folder and the info log follow the runtime folder in each case, even where
        // "--logs-dir" appears, because there it was used up as a value.
        EXPECT_EQ(state.logsDir, state.runtimeDir / "logs") << label;
        EXPECT_EQ(state.infoLogFile, state.logsDir / "infolog.txt") << label;
        EXPECT_TRUE(state.initialized);
    }
}

TEST_F(PathsTest, DefaultsFollowTheResolvedFolders)
{
    // Overrides one folder and one file only. The info log moves with the logs folder, while the
    // state files, cache and projects stay below the runtime folder.
    const PathsState& state = Run({ "--logs-dir", (Root() / "logs").string(), "--font=" + (Root() / "f.ttf").string() });
    const fs::path runtime = Root() / "userdata";
    EXPECT_EQ(state.projectRoot, Root() / "base");
    EXPECT_EQ(state.assetsDir, Root() / "base" / "assets");
    EXPECT_EQ(state.runtimeDir, runtime);
    EXPECT_EQ(state.cacheDir, runtime / "cache");
    EXPECT_EQ(state.projectsDir, runtime / "projects");
    EXPECT_EQ(state.logsDir, Root() / "logs");
    EXPECT_EQ(state.infoLogFile, Root() / "logs" / "infolog.txt");
    EXPECT_EQ(state.fontFile, Root() / "f.ttf");
    EXPECT_EQ(state.windowStateFile, runtime / "state" / "window-state.json");
    EXPECT_EQ(state.keybindingsFile, runtime / "state" / "keybindings.json");
    EXPECT_EQ(state.appConfigFile, runtime / "state" / "app-config.json");
    EXPECT_EQ(state.menuJsonFile, Root() / "base" / "assets" / "menu_window2.json");
    EXPECT_EQ(state.runtimeImageFile, Root() / "base" / "image.png");
    EXPECT_EQ(state.dataDir, Home().Home() / ".local" / "share" / "tavrin");
    EXPECT_EQ(state.mapArchivesDir, Home().Home() / ".local" / "share" / "tavrin" / "varnel-maps" / "archives");
    EXPECT_EQ(Paths::MapArchivesDir(), state.mapArchivesDir.string());

    // With the preset folders and HOME gone, everything has to hang off the project root: assets
    // and runtime directly below it, and the data folder below runtime.
    Paths::State().baseDir.clear();
    Paths::State().baseAssetsDir.clear();
    Paths::State().userDataDir.clear();
    ScopedEnv noHome("HOME", std::nullopt);
    const PathsState& bare = Run({ "--project-root", (Root() / "p").string() });
    EXPECT_EQ(bare.assetsDir, Root() / "p" / "assets");
    EXPECT_EQ(bare.runtimeDir, Root() / "p" / "runtime");
    EXPECT_EQ(bare.dataDir, Root() / "p" / "runtime" / "data");
    EXPECT_EQ(bare.picturesDir, fs::path("$HOME/Pictures"));
}

TEST_F(PathsTest, WindowSessionList)
{
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> environment;
        std::vector<std::string> list;
    };
    // The option collects words until the next one that starts an option, so "a" and "b" are taken
    // and "--font" is not. Empty words are dropped. If nothing remains, the environment decides,
    // and without that the list is "all".
    const Case cases[] = {
        { { "--window-session", "a", "b", "--font", "f" }, std::nullopt, { "a", "b" } },
        { { "--window-session", "", "c" }, std::nullopt, { "c" } },
        { {}, std::nullopt, { "all" } },
        { {}, "lobby", { "lobby" } },
        { { "--window-session=s" }, "lobby", { "s" } },
        { { "--window-session=" }, "lobby", { "lobby" } },
        { { "--window-session" }, std::nullopt, { "all" } },
    };
    for (const Case& c : cases) {
        ScopedEnv env("TAVRIN_WINDOW_SESSION", c.environment);
        const PathsState& state = Run(c.arguments);
        const std::string label = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(state.windowsList, c.list) << label;
        // The single session is the first of the list, which therefore must not be empty.
        EXPECT_EQ(state.windowSession, c.list.front()) << label;
    }
    // Shows that parsing picks up again after the list: "--font" still gets its value, and the
    // relative name is resolved against the working folder.
    EXPECT_EQ(Run({ "--window-session", "a", "b", "--font", "f" }).fontFile, fs::current_path() / "f");
    EXPECT_EQ(Run({ "--windows=1,2" }).windowsOption, "1,2");
}

TEST_F(PathsTest, PresetAndWindowSize)
{
    struct Case {
        std::string preset;
        std::string size;
        std::string text;
        int width;
        int height;
    };
    // A usable size beats the preset, and its text is kept as typed, spaces and "px" included. The
    // numbers may be split by "x", "X" or a comma. Sizes that are too small, such as 300x200, or
    // lack one of the numbers leave the preset in force, and an unknown or absent preset means
    // 1440p.
    const Case cases[] = {
        { "", "", "1440p", 2560, 1440 },
        { "4K", "", "2160p", 3840, 2160 },
        { "2160p", "", "2160p", 3840, 2160 },
        { "1080P", "", "1080p", 1920, 1080 },
        { "720p", "", "1440p", 2560, 1440 },
        { "", "1280x720", "1280x720", 1280, 720 },
        { "", "1280,800", "1280,800", 1280, 800 },
        { "", "1920X1080", "1920X1080", 1920, 1080 },
        { "1080p", " 1024x768px", " 1024x768px", 1024, 768 },
        { "1080p", "300x200", "1080p", 1920, 1080 },
        { "", "wide", "1440p", 2560, 1440 },
        { "", "x720", "1440p", 2560, 1440 },
        { "", "1280", "1440p", 2560, 1440 },
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments;
        // An empty field leaves the option off the command line altogether, which is not the same
        // as passing an empty value.
        if (!c.preset.empty())
            arguments.push_back("--gfxpreset=" + c.preset);
        if (!c.size.empty())
            arguments.insert(arguments.end(), { "--window-size", c.size });
        const PathsState& state = Run(arguments);
        EXPECT_EQ(state.presetText, c.text) << c.preset << " " << c.size;
        EXPECT_EQ(state.windowWidth, c.width) << c.preset << " " << c.size;
        EXPECT_EQ(state.windowHeight, c.height) << c.preset << " " << c.size;
    }
}

TEST_F(PathsTest, FolderCreationFollowsTheSwitch)
{
    Run({});
    const fs::path runtime = Root() / "userdata";
    EXPECT_TRUE(fs::is_directory(runtime / "projects"));
    EXPECT_TRUE(fs::is_directory(runtime / "state"));
    EXPECT_TRUE(fs::is_directory(runtime / "logs"));
    EXPECT_FALSE(fs::exists(runtime / "cache"));

    // The second run works on the same state, with only the switch changed, so the extra folders
    // are due to the switch alone.
    Paths::State().createFolders = true;
    Run({});
    for (const char* folder : { "cache/audio-envelope", "cache/video-thumbnails", "temp", "snapshots", "screenshots",
             "recordings", "logs", "state" })
        EXPECT_TRUE(fs::is_directory(runtime / folder)) << folder;
    // The archives live in the data folder below HOME, not in the runtime folder.
    EXPECT_TRUE(fs::is_directory(Home().Home() / ".local/share/tavrin/varnel-maps/archives"));
}

TEST_F(PathsTest, EnsureInitializedResolvesOnlyOnce)
{
    Paths::EnsureInitialized();
    EXPECT_TRUE(Paths::State().initialized);
    const std::string first = Paths::RuntimeDir();
    // Changes an input after the paths are resolved. The old answer must stay as long as the flag
    // is set; once it is cleared, RuntimeDir resolves again by itself and returns the new folder.
    Paths::State().userDataDir = Root() / "other";
    EXPECT_EQ(Paths::RuntimeDir(), first);
    Paths::State().initialized = false;
    EXPECT_EQ(Paths::RuntimeDir(), (Root() / "other").string());
}

// Moves the old cache into an archives folder that already holds files. "alpha" and "inner" have
// no counterpart and are moved, the latter into a subfolder that already exists. "beta" and
// "clash" are present on both sides: the new copies stay, the old ones are dropped, and the old
// folder disappears.
TEST_F(PathsTest, OldMapCacheMovesToTheArchivesFolder)
{
    const fs::path runtime = Root() / "userdata";
    const fs::path oldFolder = runtime / "cache" / "varnel-map-archives";
    const fs::path archives = Home().Home() / ".local/share/tavrin/varnel-maps/archives";
    WriteFile(oldFolder / "alpha.sd7", "alpha");
    WriteFile(oldFolder / "nested" / "inner.sdz", "inner");
    WriteFile(oldFolder / "nested" / "clash.sdz", "old clash");
    WriteFile(oldFolder / "beta.sd7", "old beta");
    WriteFile(archives / "beta.sd7", "new beta");
    WriteFile(archives / "nested" / "clash.sdz", "new clash");

    Paths::State().createFolders = true;
    Run({});
    EXPECT_EQ(ReadFile(archives / "alpha.sd7"), "alpha");
    EXPECT_EQ(ReadFile(archives / "nested" / "inner.sdz"), "inner");
    EXPECT_EQ(ReadFile(archives / "nested" / "clash.sdz"), "new clash");
    EXPECT_EQ(ReadFile(archives / "beta.sd7"), "new beta");
    EXPECT_FALSE(fs::exists(oldFolder));
}

TEST_F(PathsTest, FailedMigrationIsReportedAndKeepsTheSource)
{
    const fs::path source = Root() / "old" / "map.sd7";
    WriteFile(source, "map");
    // A plain file where the destination's parent folder should be makes the move fail for every
    // user, root included.
    WriteFile(Root() / "blocker", "a file, not a folder");
    const fs::path destination = Root() / "blocker" / "map.sd7";

    testing::internal::CaptureStderr();
    MigrateMapCacheEntry(source, destination);
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string expected = "Tavrin: failed to migrate Varnel map cache entry from \"" + source.string()
        + "\" to \"" + destination.string() + "\": ";
    // Only the start of the message is compared, since the reason that follows the colon depends
    // on the system.
    EXPECT_EQ(errors.rfind(expected, 0), 0u) << errors;
    EXPECT_EQ(errors.back(), '\n');
    EXPECT_EQ(ReadFile(source), "map");

    // Nothing to do: empty, equal or missing paths.
    testing::internal::CaptureStderr();
    MigrateMapCacheEntry(fs::path(), destination);
    MigrateMapCacheEntry(source, source);
    MigrateMapCacheEntry(Root() / "missing", Root() / "elsewhere");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // A missing source must not leave an empty destination behind either.
    EXPECT_FALSE(fs::exists(Root() / "elsewhere"));
}

// The path is wrapped in double quotes, and each quote or backslash inside gets a backslash before
// it, while spaces stay as they are. So /a b/c"d\e is written as "/a b/c\"d\\e".
TEST(PathsMessages, QuotePathEscapesBackslashesAndQuotes)
{
    std::ostringstream out;
    QuotePathForMessage(out, fs::path("/a b/c\"d\\e"));
    EXPECT_EQ(out.str(), "\"/a b/c\\\"d\\\\e\"");
}

TEST_F(PathsTest, WriteFileAtomicWritesSortedPrettyJson)
{
    // Neither parent folder exists yet, so the writer has to create both.
    const fs::path target = Root() / "missing" / "deeper" / "state.json";
    nlohmann::json document;
    document["zeta"] = 1;
    document["alpha"] = { { "b", "\xC3\xA9" }, { "a", true } };
    ASSERT_TRUE(WriteFileAtomic(target, document));
    // The keys come out sorted because nlohmann::json keeps objects in an ordered map by default,
    // whatever the order of insertion. The text is indented by two spaces, keeps UTF-8 as it is
    // instead of escaping it, and ends with a newline.
    EXPECT_EQ(ReadFile(target), "{\n  \"alpha\": {\n    \"a\": true,\n    \"b\": \"\xC3\xA9\"\n  },\n  \"zeta\": 1\n}\n");

    // The second write replaces the whole document, so nothing of "alpha" may remain.
    ASSERT_TRUE(WriteFileAtomic(target, nlohmann::json { { "zeta", 2 } }));
    EXPECT_EQ(ReadFile(target), "{\n  \"zeta\": 2\n}\n");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(target.parent_path()))
        ++entries;
    // One entry means that both writes removed or renamed their temporary files.
    EXPECT_EQ(entries, 1u);
    EXPECT_FALSE(WriteFileAtomic(fs::path(), document));
}

// Links planted at every temporary name the writer could guess (this process,
// this thread, the first few hundred sequence numbers) must not be followed.
TEST_F(PathsTest, WriteFileAtomicNeverWritesThroughPlantedTemporaryNames)
{
    const fs::path target = Root() / "state" / "window-state.json";
    const fs::path victim = Root() / "victim.txt";
    WriteFile(victim, "precious");
    fs::create_directories(target.parent_path());
    // Builds names from the target, the process and a hash of this thread. The test writes from
    // the same thread, so a writer using this scheme would run into the links planted below.
    const std::string prefix = target.string() + ".tmp." + std::to_string(::getpid()) + "."
        + std::to_string(std::hash<std::thread::id> {}(std::this_thread::get_id())) + ".";
    for (int sequence = 0; sequence < 300; ++sequence)
        fs::create_symlink(victim, prefix + std::to_string(sequence));

    for (int round = 0; round < 3; ++round)
        ASSERT_TRUE(WriteFileAtomic(target, nlohmann::json { { "round", round } }));
    // Writing through any of the links would have replaced this text, so the victim file tells
    // whether one was followed.
    EXPECT_EQ(ReadFile(victim), "precious");
    // The target must be a real file: renaming one of the links into place would have left a link
    // here.
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(ReadFile(target), "{\n  \"round\": 2\n}\n");
    // Only the target joined the planted links; no temporary stayed behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator {}), 301);
}

// Every write makes a temporary of its own under a name nobody could plant
// beforehand: links at the names a fixed or counted temporary would use are
// never followed, and no two writes share a name (seen through inotify).
TEST_F(PathsTest, WriteFileAtomicMakesAFreshUnguessableTemporaryForEveryWrite)
{
    const fs::path target = Root() / "state" / "window-state.json";
    const fs::path victim = Root() / "victim.txt";
    WriteFile(victim, "precious");
    fs::create_directories(target.parent_path());
    std::set<std::string> planted { "window-state.json.tmp", "window-state.json.new", "window-state.json~",
        ".window-state.json.tmp", "window-state.json.tmp." + std::to_string(::getpid()) };
    for (int n = 0; n < 100; ++n)
        planted.insert("window-state.json.tmp." + std::to_string(n));
    for (const std::string& name : planted)
        fs::create_symlink(victim, target.parent_path() / name);

    // Without the non-blocking flag, the read that finds no more events would wait forever instead
    // of failing and ending the loop below.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch starts after the links are planted, so they are not reported. Renaming a temporary
    // onto the target counts as a move and not as a creation, which leaves one event for each
    // temporary.
    ASSERT_GE(::inotify_add_watch(watch, target.parent_path().c_str(), IN_CREATE), 0);
    for (int round = 0; round < 3; ++round)
        ASSERT_TRUE(WriteFileAtomic(target, nlohmann::json { { "round", round } }));
    std::vector<std::string> created;
    // The bytes are read as inotify_event structures, so the buffer must have their alignment.
    alignas(inotify_event) char buffer[8192];
    // One read can return several events, and the outer loop goes on until none are left.
    for (ssize_t length = 0; (length = ::read(watch, buffer, sizeof(buffer))) > 0;) {
        for (char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0)
                created.emplace_back(event->name);
            // Events vary in size: a fixed header is followed by len bytes of name, padding
            // included. Stepping by the header alone would land inside a name.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);

    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_EQ(ReadFile(target), "{\n  \"round\": 2\n}\n");
    ASSERT_EQ(created.size(), 3u) << ::testing::PrintToString(created);
    // A set drops duplicates, so three entries mean that no two writes shared a name.
    EXPECT_EQ(std::set<std::string>(created.begin(), created.end()).size(), 3u) << ::testing::PrintToString(created);
    for (const std::string& name : created)
        EXPECT_EQ(planted.count(name), 0u) << name;
}

TEST_F(PathsTest, WriteFileAtomicKeepsTheTargetsPermissions)
{
    const fs::path fresh = Root() / "fresh.txt";
    ASSERT_TRUE(WriteFileAtomic(fresh, std::string_view("one\n")));
    // A new file is readable and writable by its owner only. The mask limits the comparison to the
    // ordinary read, write and execute bits.
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    const fs::path shared = Root() / "shared.txt";
    WriteFile(shared, "old");
    // Adds group read, which a new file would not get. If it is still there after the write, it
    // was carried over from the old target.
    fs::permissions(shared, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(WriteFileAtomic(shared, std::string_view("new\n")));
    EXPECT_EQ(ReadFile(shared), "new\n");
    EXPECT_EQ(fs::status(shared).permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(PathsTest, WriteFileAtomicFailureLeavesTargetAndNoTemporary)
{
    const nlohmann::json document { { "new", true } };
    // Lists a folder's entries by name. They are sorted because a directory iterator returns them
    // in no fixed order.
    auto entriesIn = [](const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };

    // The parent "folder" is a file: it cannot be created.
    const fs::path blocker = Root() / "blocker";
    WriteFile(blocker, "plain file");
    EXPECT_FALSE(WriteFileAtomic(blocker / "state.json", document));
    EXPECT_EQ(ReadFile(blocker), "plain file");

    // The rename fails: a folder sits where the file should go.
    const fs::path folder = Root() / "folder";
    // Makes "state.json" a folder with a file in it, which a rename cannot replace with a plain
    // file. This failure comes late, so the check on the entries also shows that the temporary was
    // removed.
    WriteFile(folder / "state.json" / "keep", "kept");
    EXPECT_FALSE(WriteFileAtomic(folder / "state.json", document));
    EXPECT_EQ(ReadFile(folder / "state.json" / "keep"), "kept");
    EXPECT_EQ(entriesIn(folder), std::vector<std::string> { "state.json" });

    // A folder where no file can be created, even by root.
    EXPECT_FALSE(WriteFileAtomic("/proc/self/ombrix-state.json", document));

    // An unwritable folder (permissions do not stop root, so only as a user).
    if (::geteuid() != 0) {
        const fs::path locked = Root() / "locked";
        WriteFile(locked / "state.json", "old");
        // Reading and entering stay allowed but creating files does not, so the writer fails
        // before it can touch the old file.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(WriteFileAtomic(locked / "state.json", document));
        // Gives the owner full rights again, without which the folder's contents could not be
        // deleted afterwards.
        fs::permissions(locked, fs::perms::owner_all);
        EXPECT_EQ(ReadFile(locked / "state.json"), "old");
        EXPECT_EQ(entriesIn(locked), std::vector<std::string> { "state.json" });
    }
}

TEST(UserFolders, DataDirectoryAndConfigFilePathFollowTheEnvironment)
{
    const fs::path cwd = fs::current_path();
    struct Case {
        std::optional<std::string> dataHome;
        std::optional<std::string> configHome;
        std::optional<std::string> home;
        fs::path data;
        fs::path config;
    };
    // An empty variable counts as unset. The data folder comes from XDG_DATA_HOME, then HOME, then
    // the working folder. The config file tries XDG_CONFIG_HOME, then HOME, and after that goes
    // into the data folder, as the row with only "/xd" shows.
    const Case cases[] = {
        { "/xd", "/xc", "/h", "/xd/Ombrix", "/xc/Ombrix/ombrix.ini" },
        { "", "", "/h", "/h/.local/share/Ombrix", "/h/.config/Ombrix/ombrix.ini" },
        { std::nullopt, std::nullopt, "/h", "/h/.local/share/Ombrix", "/h/.config/Ombrix/ombrix.ini" },
        { "/xd", std::nullopt, std::nullopt, "/xd/Ombrix", "/xd/Ombrix/ombrix.ini" },
        { std::nullopt, std::nullopt, "", cwd / "Ombrix", cwd / "Ombrix" / "ombrix.ini" },
        { std::nullopt, std::nullopt, std::nullopt, cwd / "Ombrix", cwd / "Ombrix" / "ombrix.ini" },
    };
    for (const Case& c : cases) {
        // The three overrides last for one round only, so no case sees the values of the one
        // before.
        ScopedEnv data("XDG_DATA_HOME", c.dataHome);
        ScopedEnv config("XDG_CONFIG_HOME", c.configHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(DataDirectory(), c.data);
        EXPECT_EQ(ConfigFilePath(), c.config);
    }
}

TEST(UserFolders, CanonicalPathOrSelf)
{
    EXPECT_EQ(CanonicalPathOrSelf(""), fs::path());
    // Neither name has to exist: "a" and ".." cancel out in the text alone.
    EXPECT_EQ(CanonicalPathOrSelf("a/../b"), fs::path("b"));
    const fs::path real = ombrixtest::MakeTempDir();
    fs::create_directory(real / "sub");
    fs::create_directory_symlink(real / "sub", real / "link");
    // The part that exists is resolved through the link to "sub", and the missing last name is
    // added unchanged. The expected side is made canonical too, because the temporary folder may
    // itself lie behind a link.
    EXPECT_EQ(CanonicalPathOrSelf(real / "link" / ".." / "link" / "missing"), fs::canonical(real) / "sub" / "missing");
    fs::remove_all(real);
    EXPECT_EQ(CanonicalPathOrSelf("/no/such/../place"), fs::path("/no/place"));
}
