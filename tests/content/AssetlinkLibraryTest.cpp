// The content library loader against the stand-in libassetlink.so builds:
// the search of the engine folders, loading and binding, Init failures, the
// archive mapping, side names, picture listing and file reads.
#include "content/AssetlinkLibrary.h"

#include "lobby/LobbySettings.h"
#include "support/LogProbe.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace varnellobby;
namespace fs = std::filesystem;

namespace {

fs::path StandinLibrary(const std::string& variant)
{
    return fs::path(OMBRIX_ASSETLINK_STANDIN_DIR) / variant / "libassetlink.so";
}

// Copies a stand-in build to path; each copy is a library of its own.
fs::path InstallStandin(const fs::path& path, const std::string& variant = "full")
{
    fs::create_directories(path.parent_path());
    // overwrite_existing lets a test install over an earlier copy; without it copy_file fails when
    // the target exists. The parent folder is made first because copy_file does not create it.
    fs::copy_file(StandinLibrary(variant), path, fs::copy_options::overwrite_existing);
    return path;
}

// The stream is a temporary, so it is flushed and closed by the end of its statement and the file
// can be read as soon as this returns. Binary mode keeps the byte count exact, which the size
// check on a picture relies on.
void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> ReadLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Compares whole lines, so counting "Init" does not also count "UnInit".
int CountLines(const std::vector<std::string>& lines, const std::string& text)
{
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

class AssetlinkLibraryTest : public ombrixtest::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        m_root = Home().Root() / "content";
        m_archives = Home().Root() / "archives";
        m_log = Home().Root() / "assetlink-calls.txt";
        // Held in an optional so that the variable is set here, once the temporary path is known,
        // and restored in TearDown rather than when the fixture object is destroyed.
        m_archivesEnv.emplace("ASSETLINK_STANDIN_ARCHIVES", m_archives.string());
        m_logEnv.emplace("ASSETLINK_STANDIN_LOG", m_log.string());
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, so the variables stop naming paths in the
        // temporary home before the base class tears down.
        m_logEnv.reset();
        m_archivesEnv.reset();
        TempHomeTest::TearDown();
    }

    // A database with one scanned engine at root/engines/105.0/varnel.
    LocalContentDatabase EngineDatabase() const
    {
        LocalContentDatabase database;
        // Only the entry is made, not the executable. The loading tests never create a varnel
        // file, so the library is found from the folder of this path.
        database.engines.push_back({ "105.0", m_root / "engines" / "105.0" / "varnel", 2 });
        database.roots.push_back(m_root);
        return database;
    }

    // An archive folder named `name` with side names and files.
    void WriteArchive(const std::string& name, const std::string& sides,
        const std::vector<std::pair<std::string, std::string>>& files = {}) const
    {
        WriteText(m_archives / name / "sides.txt", sides);
        for (const auto& [file, body] : files) {
            WriteText(m_archives / name / file, body);
        }
    }

    std::vector<std::string> Calls() const { return ReadLines(m_log); }

    fs::path m_root;
    fs::path m_archives;
    fs::path m_log;
    Settings m_settings;

private:
    std::optional<ombrixtest::ScopedEnv> m_archivesEnv;
    std::optional<ombrixtest::ScopedEnv> m_logEnv;
};

// Paths are kept relative because the table is written before they are joined to the temporary
// home, which differs from run to run.
struct SearchCase {
    const char* label;
    const char* configuredEngine; // relative to the content root; empty: none
    std::vector<const char*> libraries; // relative to the temporary root
    const char* expected;             // relative to the temporary root; empty: not found
};

// The files placed here are plain text, not libraries, so this checks the search by name and place
// alone and nothing is loaded. Where a case lists two files, the expected one shows which folder
// takes precedence.
TEST_F(AssetlinkLibraryTest, SearchesTheEngineFoldersInOrder)
{
    const std::vector<SearchCase> cases {
        { "beside the scanned engine", "", { "content/engines/105.0/libassetlink.so" },
            "content/engines/105.0/libassetlink.so" },
        { "walk of the engine folder finds a versioned file", "", { "content/engines/105.0/lib/libassetlink.so.1" },
            "content/engines/105.0/lib/libassetlink.so.1" },
        { "configured engine before the scanned one", "other/bin/varnel",
            { "content/engines/105.0/libassetlink.so", "content/other/bin/libassetlink.so" },
            "content/other/bin/libassetlink.so" },
        { "parent of the configured engine's folder", "other/bin/varnel",
            { "content/other/libassetlink.so", "home/.varnel/engine/libassetlink.so" },
            "content/other/libassetlink.so" },
        { "default engine data folder before the roots", "",
            { "home/.varnel/engines/x/libassetlink.so", "content/engine/linux64/libassetlink.so" },
            "home/.varnel/engines/x/libassetlink.so" },
        { "content root's engine folder", "", { "content/engine/linux64/libassetlink.so" },
            "content/engine/linux64/libassetlink.so" },
        { "similar names are not the library", "", { "content/engines/105.0/libassetlink.so-old" }, "" },
        { "nothing installed", "", {}, "" },
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.label);
        // All cases share one temporary home. Without this clearing, the file left in
        // engines/105.0 by the first case would still be there for later cases that expect a
        // folder further down the order.
        fs::remove_all(m_root);
        fs::remove_all(Home().Home() / ".varnel");
        fs::create_directories(m_root / "engines" / "105.0");
        WriteText(m_root / "engines" / "105.0" / "varnel", "#!/bin/sh\n");
        for (const char* library : c.libraries) {
            WriteText(Home().Root() / library, "library");
        }
        Settings settings;
        // "other/bin/varnel" becomes content/other/bin/varnel under the temporary home. That
        // executable is never created, so a configured path counts for its folder even when no
        // file is there.
        if (c.configuredEngine[0] != '\0') {
            settings.engine_executable = (m_root / c.configuredEngine).string();
        }
        const fs::path found = FindAssetlinkLibrary(settings, EngineDatabase());
        // A failed search is reported as an empty path, which is what an empty expected string
        // stands for.
        EXPECT_EQ(found, c.expected[0] == '\0' ? fs::path() : Home().Root() / c.expected);
    }
}

TEST_F(AssetlinkLibraryTest, LoadsTheStandinAndReadsAGameThroughIt)
{
    InstallStandin(m_root / "engines" / "105.0" / "libassetlink.so");
    // The archive carries only the file name of the game below, not its tag or its name, so the
    // first two attempts must fail before the third one maps.
    WriteArchive("blades-1.2.vdz", "Northmen\nIronclad\n",
        { { "sidepics/northmen.png", "picture bytes" }, { "LuaUI/Icons/b.jpg", "j" }, { "LuaUI/Icons/a.png", "p" },
            { "LuaUI/Icons/notes.txt", "t" } });
    AssetlinkLibrary library;
    // An ASSERT, since the calls further down go through function pointers that are bound only
    // when Load succeeds.
    ASSERT_TRUE(library.Load(m_settings, EngineDatabase())) << library.lastError;
    EXPECT_TRUE(library.initialised);
    EXPECT_EQ(library.libraryPath, m_root / "engines" / "105.0" / "libassetlink.so");
    EXPECT_NE(library.GetNextError, nullptr);
    EXPECT_NE(library.FindFilesVFS, nullptr);
    EXPECT_EQ(library.lzmaHandles.size(), 1u);

    // A second Load with the same library does not initialise it again.
    ASSERT_TRUE(library.Load(m_settings, EngineDatabase()));
    EXPECT_EQ(CountLines(Calls(), "Init"), 1);

    LocalGameEntry game;
    game.name = "Blades 1.2";
    game.fileNameOrTag = "blades:test";
    game.archivePath = m_root / "games" / "blades-1.2.vdz";
    EXPECT_EQ(ReadArchiveSideNames(library, game), (std::vector<std::string> { "Northmen", "Ironclad" }));
    // Names are tried in order until one maps: tag, name, archive file name.
    const std::vector<std::string> calls = Calls();
    // Cutting the log at the attempt with the tag means a match in the rest must have come later,
    // which proves the order. The last line being the file name shows that the attempts stop at
    // the first success: the full archive path, which would come fourth, is not tried.
    const std::vector<std::string> adds(std::find(calls.begin(), calls.end(), "AddAllArchives blades:test"), calls.end());
    EXPECT_EQ(CountLines(adds, "AddAllArchives Blades 1.2"), 1);
    EXPECT_EQ(adds.back(), "AddAllArchives blades-1.2.vdz");

    // Taken only after ReadArchiveSideNames has returned. The direct calls on the library from
    // here on are made while holding its mutex.
    std::lock_guard lock(library.mutex);
    // The archive mapped by ReadArchiveSideNames is still in place. Pictures in sidepics come
    // before those in LuaUI/Icons, a.png precedes b.jpg although it was written second, and
    // notes.txt is left out because it is no picture.
    EXPECT_EQ(library.ListSidePictures(),
        (std::vector<std::string> { "sidepics/northmen.png", "LuaUI/Icons/a.png", "LuaUI/Icons/b.jpg" }));
    const int handle = library.OpenFileVFS("sidepics/northmen.png");
    ASSERT_GT(handle, 0);
    EXPECT_EQ(library.FileSizeVFS(handle), 13);
    // "picture bytes" is 13 characters long. The string is sized beforehand because ReadFileVFS
    // writes straight into its buffer.
    std::string bytes(13, '\0');
    EXPECT_EQ(library.ReadFileVFS(handle, bytes.data(), 13), 13);
    library.CloseFileVFS(handle);
    EXPECT_EQ(bytes, "picture bytes");
}

TEST_F(AssetlinkLibraryTest, MapsAGameUnderEachNameOnceAndReportsAGameThatDoesNotMap)
{
    InstallStandin(m_root / "engines" / "105.0" / "libassetlink.so");
    WriteArchive("Same", "Red\n");
    AssetlinkLibrary library;
    ASSERT_TRUE(library.Load(m_settings, EngineDatabase()));
    std::lock_guard lock(library.mutex);

    LocalGameEntry same;
    same.name = "Same";
    same.fileNameOrTag = "Same";
    EXPECT_TRUE(library.MapGameArchive(same));
    // The name and the tag are equal here, and the log must show a single attempt for them.
    EXPECT_EQ(CountLines(Calls(), "AddAllArchives Same"), 1);

    LocalGameEntry missing;
    missing.name = "Lost Game";
    missing.fileNameOrTag = "lost";
    missing.archivePath = m_root / "games" / "lost.vdz";
    EXPECT_FALSE(library.MapGameArchive(missing));
    EXPECT_EQ(library.lastError, "assetlink could not map game archive for Lost Game");
    // The game mapped before this one had the side "Red", so a count of 0 also shows that nothing
    // of it remains.
    EXPECT_EQ(library.GetSideCount(), 0); // the set was cleared after each failed name
    // One error for each attempt, joined with "; " in the order tried: tag, name, archive file
    // name, full archive path. The failed mapping leaves these errors waiting for CollectErrors to
    // fetch.
    EXPECT_EQ(library.CollectErrors(), "no archive named lost; no archive named Lost Game; no archive named lost.vdz; "
                                       "no archive named " + missing.archivePath.string());
}

TEST_F(AssetlinkLibraryTest, LibraryWithoutOptionalEntryPointsLoadsAndListsNothing)
{
    InstallStandin(m_root / "engines" / "105.0" / "libassetlink.so", "required-only");
    WriteArchive("game", "One\n", { { "sidepics/one.png", "p" } });
    AssetlinkLibrary library;
    ASSERT_TRUE(library.Load(m_settings, EngineDatabase())) << library.lastError;
    // Missing optional entry points stay null and do not make Load fail, so code that uses them
    // has to test for null first.
    EXPECT_EQ(library.RemoveAllArchives, nullptr);
    EXPECT_EQ(library.GetNextError, nullptr);
    LocalGameEntry game;
    game.name = "game";
    EXPECT_EQ(ReadArchiveSideNames(library, game), std::vector<std::string> { "One" });
    std::lock_guard lock(library.mutex);
    // The archive does hold sidepics/one.png, so the list is empty because of what the library
    // lacks, not because there is no picture.
    EXPECT_TRUE(library.ListSidePictures().empty());
    // Without GetNextError there is no way to ask for errors, and the result is an empty string.
    EXPECT_EQ(library.CollectErrors(), "");
}

struct FailureCase {
    const char* label;
    const char* variant;
    const char* initErrors; // empty: not set
    const char* initFail;
    const char* expected;
};

TEST_F(AssetlinkLibraryTest, FailuresLeaveTheirReasonAndAreReportedOnce)
{
    const std::vector<FailureCase> cases {
        { "a required entry point missing", "lacks-filesize", "", "", "libassetlink.so missing required symbols" },
        { "Init fails silently", "full", "", "1", "assetlink Init failed" },
        { "Init fails with two errors", "full", "first;second", "", "first; second" },
    };
    int index = 0;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a folder and a library copy of its own (case0, case1, case2), so no state
        // carries over from the library of the case before.
        const fs::path folder = m_root / "engines" / ("case" + std::to_string(index++));
        InstallStandin(folder / "libassetlink.so", c.variant);
        LocalContentDatabase database;
        database.engines.push_back({ "x", folder / "varnel", 2 });
        // nullopt rather than an empty string leaves the variable unset. Both guards live inside
        // the loop body, so each case ends by restoring the environment for the next.
        ombrixtest::ScopedEnv errors("ASSETLINK_STANDIN_INIT_ERRORS",
            c.initErrors[0] != '\0' ? std::optional<std::string>(c.initErrors) : std::nullopt);
        ombrixtest::ScopedEnv fail("ASSETLINK_STANDIN_INIT_FAIL",
            c.initFail[0] != '\0' ? std::optional<std::string>(c.initFail) : std::nullopt);
        AssetlinkLibrary library;
        // Compared as a difference, because the log may already hold the same line from earlier in
        // the run.
        const int before = ombrixtest::CountLogLines(c.expected);
        EXPECT_FALSE(library.Load(m_settings, database));
        EXPECT_FALSE(library.initialised);
        EXPECT_EQ(library.lastError, c.expected);
        // Retried in full, but the lasting failure is logged only once.
        EXPECT_FALSE(library.Load(m_settings, database));
        EXPECT_EQ(library.lastError, c.expected);
        EXPECT_EQ(ombrixtest::CountLogLines(c.expected), before + 1);
    }
}

TEST_F(AssetlinkLibraryTest, NotFoundFailsUntilALibraryIsInstalled)
{
    AssetlinkLibrary library;
    EXPECT_FALSE(library.Load(m_settings, EngineDatabase()));
    EXPECT_EQ(library.lastError, "libassetlink.so not found");
    LocalGameEntry game;
    game.name = "game";
    // Asking an unloaded library for side names gives an empty list instead of calling through
    // unbound pointers.
    EXPECT_TRUE(ReadArchiveSideNames(library, game).empty());

    // The same object is used again, so a failed search must not be remembered. This folder is
    // reached through the database's content root, since no library lies beside the scanned
    // engine.
    InstallStandin(m_root / "engine" / "libassetlink.so");
    EXPECT_TRUE(library.Load(m_settings, EngineDatabase())) << library.lastError;
    EXPECT_TRUE(library.initialised);
}

TEST_F(AssetlinkLibraryTest, SwitchingLibrariesUninitialisesTheOldOne)
{
    InstallStandin(m_root / "engine" / "libassetlink.so");
    AssetlinkLibrary library;
    ASSERT_TRUE(library.Load(m_settings, EngineDatabase()));
    // The folder of a scanned engine is searched before the content root's engine folder, so the
    // second Load finds a different path and has to switch.
    InstallStandin(m_root / "engines" / "105.0" / "libassetlink.so");
    ASSERT_TRUE(library.Load(m_settings, EngineDatabase()));
    EXPECT_EQ(library.libraryPath, m_root / "engines" / "105.0" / "libassetlink.so");
    // Both copies write to the same log. UnInit stands before the second Init, so the old library
    // is shut down before the new one starts, and the object is still alive here, so its own
    // cleanup is not in the list.
    EXPECT_EQ(Calls(), (std::vector<std::string> { "Init", "UnInit", "Init" }));
}

} // namespace
