// Engine launch files and the engine child: the private start script, the
// archive cache clean-up, the child's arguments, environment, folder, log and
// descriptors, and the package-cache clean-up's limits.
#include "content/EngineLaunch.h"

#include "support/ContentStandins.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace varnellobby;
using ombrixtest::ReadFile;
using ombrixtest::WriteFile;

namespace {

// Runs the launch and clean-up functions on real files and real child processes under a temporary
// home. A started engine is a script that records or prints what it received; the test waits for
// it with WaitExit and only then reads the log or the recorded calls, since these are complete
// only once the child has ended. The clean-up tests put files next to the ones to be removed, to
// show where the removal stops.
class EngineLaunch : public ombrixtest::TempHomeTest {
protected:
    fs::path Root() const { return Home().Root(); }
};

// Reaps the child, so it can be called once for a pid. Gives -1 for a child that did not exit by
// itself, such as one ended by a signal.
int WaitExit(int32_t pid)
{
    int status = 0;
    // A signal can interrupt the wait before the child ends; only that error repeats the call.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads the path itself, not what a link names, and drops the file type, so that a result such as
// 0600 can be compared whole.
mode_t ModeOf(const fs::path& path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

} // namespace

TEST_F(EngineLaunch, WritesTheStartScriptIntoAClaimedPrivateFolder)
{
    const fs::path folder = Root() / "state" / "scripts";
    fs::path written;
    std::string outcome;
    ASSERT_TRUE(WriteStartScriptFile(folder, "script-battle-4.txt", "first\n", written, outcome)) << outcome;
    // The same name again: the second text must replace the first, with no other file left beside
    // it.
    ASSERT_TRUE(WriteStartScriptFile(folder, "script-battle-4.txt", "second\n", written, outcome)) << outcome;
    EXPECT_EQ(written, folder / "script-battle-4.txt");
    EXPECT_EQ(ReadFile(written), "second\n");
    EXPECT_EQ(ModeOf(written), 0600u);
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // A folder that is a link to somewhere else is not written into.
    fs::create_directories(Root() / "elsewhere");
    fs::create_directory_symlink(Root() / "elsewhere", Root() / "linked");
    EXPECT_FALSE(WriteStartScriptFile(Root() / "linked", "script-battle-4.txt", "x\n", written, outcome));
    // rfind from position 0 finds the text only at the very start, so this is a prefix check.
    EXPECT_EQ(outcome.rfind("failed to create script directory: ", 0), 0u) << outcome;
    EXPECT_FALSE(fs::exists(Root() / "elsewhere" / "script-battle-4.txt"));
}

TEST_F(EngineLaunch, DeletesOnlyArchiveCacheLuaFiles)
{
    const fs::path cache = Root() / "cache";
    struct Case {
        const char* name;
        bool deleted;
    };
    // A name must begin with ArchiveCache, in exactly these capitals, and end in .lua.
    const Case cases[] = {
        { "ArchiveCache.lua", true }, { "ArchiveCache-v2 old.lua", true }, { "archivecache.lua", false },
        { "ArchiveCache.txt", false }, { "MyArchiveCache.lua", false }, { "ArchiveCache.lua.bak", false },
    };
    for (const Case& c : cases)
        WriteFile(cache / c.name, "x");
    // A folder with a matching name is kept.
    fs::create_directories(cache / "ArchiveCacheDir.lua");
    DeleteArchiveCacheFiles(cache);
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(cache / c.name), !c.deleted) << c.name;
    EXPECT_TRUE(fs::is_directory(cache / "ArchiveCacheDir.lua"));
    // A missing folder must pass without an exception.
    DeleteArchiveCacheFiles(Root() / "no-such-folder");
}

TEST_F(EngineLaunch, StartsTheEngineWithItsEnvironmentFolderAndLog)
{
    const fs::path engine = ombrixtest::WriteStandinEngine(Root() / "content" / "engine" / "torvik_105.0" / "torvik");
    const fs::path work = Root() / "work" / "nested";
    const fs::path script = Root() / "script-battle-1.txt";
    WriteFile(script, "[GAME]\n{\n}\n");
    ombrixtest::ScopedEnv password("VARNEL_LOBBY_PASSWORD", std::string("secret"));
    ombrixtest::ScopedEnv inherited("VARNEL_DATADIR", std::string("/inherited"));
    ombrixtest::ScopedEnv exitCode("OMBRIX_ENGINE_STANDIN_EXIT", std::string("3"));

    for (int run = 0; run < 2; ++run) {
        const BackgroundChild child = StartEngineProcess({ engine, script, Root() / "data", work });
        ASSERT_GT(child.pid, 0) << child.error;
        EXPECT_EQ(WaitExit(child.pid), 3);
    }

    const auto calls = ombrixtest::ReadStandinCalls(engine.parent_path() / "standin-calls");
    ASSERT_EQ(calls.size(), 2u);
    // A script sees its own path as $0; the one argument is the start script.
    EXPECT_EQ(calls[0].args, (std::vector<std::string> { engine.string(), script.string() }));
    EXPECT_EQ(calls[0].environment.at("VARNEL_DATADIR"), (Root() / "data").string());
    EXPECT_EQ(calls[0].environment.at("VARNEL_WRITEDIR"), (Root() / "data").string());
    EXPECT_EQ(calls[0].environment.count("VARNEL_LOBBY_PASSWORD"), 0u);
    // A process sees its folder with links resolved, so the expected path is resolved too.
    EXPECT_EQ(calls[0].workingFolder, fs::canonical(work).string());
    EXPECT_EQ(calls[0].script, "[GAME]\n{\n}\n");
    // Both runs appended to the one log.
    EXPECT_EQ(ReadFile(EngineLogPath(work)),
        "standin engine started " + script.string() + "\nstandin engine started " + script.string() + "\n");
    // The folder is claimed and the log is the user's alone.
    EXPECT_EQ(fs::status(work).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(EngineLogPath(work)).permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(EngineLaunch, TheEngineInheritsNoDescriptorOfTheLobby)
{
    const fs::path engine = Root() / "fd-lister";
    // $$ is the shell's own process, so the loop prints the number of each of its open
    // descriptors, one a line, and standard output goes to the engine log.
    WriteFile(engine, "#!/bin/sh\nfor f in /proc/$$/fd/*; do echo \"${f##*/}\"; done\n");
    fs::permissions(engine, fs::perms::owner_all);
    // A descriptor opened without close-on-exec, as a library might leave one.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    // dup2 gives the copy a chosen number and leaves close-on-exec off, so 57 would be passed on
    // unless the launch prevents it.
    const int high = ::dup2(leaked, 57);
    ::close(leaked);
    ASSERT_EQ(high, 57);

    const BackgroundChild child = StartEngineProcess({ engine, Root() / "none.txt", {}, Root() / "work" });
    ::close(high);
    ASSERT_GT(child.pid, 0) << child.error;
    EXPECT_EQ(WaitExit(child.pid), 0);
    const std::string listed = ReadFile(EngineLogPath(Root() / "work"));
    // Standard output must be listed; otherwise an empty log would pass the next check.
    EXPECT_NE(listed.find("1\n"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("57\n"), std::string::npos) << listed;
}

TEST_F(EngineLaunch, AProgramThatCannotRunIsReported)
{
    // The fork worked and only the start of the program failed, so pid is -1 with a message while
    // forkFailed stays false.
    const BackgroundChild child = StartEngineProcess({ Root() / "missing" / "torvik", Root() / "s.txt", {}, {} });
    EXPECT_EQ(child.pid, -1);
    EXPECT_FALSE(child.forkFailed);
    EXPECT_FALSE(child.error.empty());
}

TEST_F(EngineLaunch, CleansThePackageFoldersInsideTheBaseOnly)
{
    const fs::path base = Root() / "varnel";
    const fs::path outside = Root() / "outside";
    WriteFile(base / "rapid" / "repo" / "versions.gz", "x");
    WriteFile(base / "rapid" / "top.txt", "x");
    WriteFile(base / "cache" / "ArchiveCache.lua", "x");
    WriteFile(outside / "keep.txt", "x");
    // A link inside a cleaned folder is removed as a link; what it names stays.
    fs::create_directory_symlink(outside, base / "cache" / "link-to-outside");
    fs::create_directories(base / "games");
    WriteFile(base / "games" / "keep.vdz", "x");

    // The folders are reported in the order rapid, pool, cache. The absent pool is mentioned but
    // is not a failure.
    const PackageCacheCleanup result = CleanPackageCache(base);
    EXPECT_FALSE(result.failed) << result.report;
    // rapid: repo, its versions.gz and top.txt; cache: the lua file and the link.
    EXPECT_EQ(result.removed, 5u) << result.report;
    EXPECT_EQ(result.report, (base / "rapid").string() + ": cleared\n" + (base / "pool").string()
            + ": skipped, missing\n" + (base / "cache").string() + ": cleared\n");
    EXPECT_TRUE(fs::is_empty(base / "rapid"));
    EXPECT_TRUE(fs::is_empty(base / "cache"));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_TRUE(fs::exists(base / "games" / "keep.vdz"));
}

TEST_F(EngineLaunch, PackageCleanupRefusesUnsafeBases)
{
    // A relative base would depend on the current folder, so it is refused before anything is
    // removed.
    const PackageCacheCleanup relative = CleanPackageCache(".varnel");
    EXPECT_TRUE(relative.failed);
    EXPECT_EQ(relative.removed, 0u);
    EXPECT_NE(relative.report.find("not an absolute path"), std::string::npos) << relative.report;

    // A package folder that is a link out of the base is left alone.
    const fs::path base = Root() / "varnel";
    const fs::path outside = Root() / "outside";
    WriteFile(outside / "precious.txt", "x");
    fs::create_directories(base);
    fs::create_directory_symlink(outside, base / "pool");
    const PackageCacheCleanup linked = CleanPackageCache(base);
    EXPECT_TRUE(linked.failed);
    EXPECT_NE(linked.report.find((base / "pool").string() + ": skipped, lies outside"), std::string::npos)
        << linked.report;
    EXPECT_TRUE(fs::exists(outside / "precious.txt"));
}
