// Map archive extraction into the map cache: the built-in zip reader, the 7z
// fallback with real programs, the cache folder naming and publishing.
#include "content/MapArchive.h"

#include "support/MapFixtures.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace varnellobby;
namespace fs = std::filesystem;
using ombrixtest::BuildZip;
using ombrixtest::ZipTestEntry;

namespace {

std::vector<fs::path> ListTree(const fs::path& root)
{
    std::vector<fs::path> paths;
    std::error_code error;
    for (fs::recursive_directory_iterator walk(root, error), end; !error && walk != end; walk.increment(error))
        paths.push_back(walk->path().lexically_relative(root));
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A 7z stand-in that only records that it ran.
fs::path WriteRecordingSevenZip(const fs::path& folder, const std::string& name, const fs::path& marker)
{
    const fs::path script = folder / name;
    ombrixtest::WriteFile(script, "#!/bin/sh\necho ran >> '" + marker.string() + "'\nexit 3\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// Whether a running process has the text in its command line.
bool ProcessMentions(const std::string& text)
{
    std::error_code error;
    for (fs::directory_iterator walk("/proc", error), end; !error && walk != end; walk.increment(error)) {
        const std::string pid = walk->path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(walk->path() / "cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The size of the largest regular file at any depth.
std::uintmax_t LargestFile(const fs::path& root)
{
    std::uintmax_t largest = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator walk(root, error), end; !error && walk != end; walk.increment(error)) {
        std::error_code sizeError;
        if (walk->is_regular_file(sizeError))
            largest = std::max<std::uintmax_t>(largest, walk->file_size(sizeError));
    }
    return largest;
}

} // namespace

class MapArchive : public ombrixtest::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        m_options.cacheRoot = Home().Root() / "cache";
        m_work = Home().Root() / "work";
        fs::create_directories(m_work);
    }

    fs::path WriteArchive(const std::string& name, const ombrixtest::Bytes& bytes)
    {
        const fs::path path = m_work / name;
        ombrixtest::WriteBytes(path, bytes);
        return path;
    }

    bool Extract(const fs::path& archive)
    {
        return ExtractMapArchive(archive.string(), m_mapFile, m_error, m_options);
    }

    // The one published folder below the cache root.
    fs::path OnlyCacheFolder() const
    {
        const std::vector<fs::path> top = ListTree(m_options.cacheRoot);
        std::vector<fs::path> folders;
        for (const fs::path& p : top)
            if (p.parent_path().empty())
                folders.push_back(p);
        EXPECT_EQ(folders.size(), 1u);
        return folders.empty() ? fs::path() : m_options.cacheRoot / folders.front();
    }

    MapArchiveOptions m_options;
    fs::path m_work;
    std::string m_mapFile;
    std::string m_error;
};

TEST_F(MapArchive, ZipReaderWritesOnlyMapFilesUnderTheirBaseNames)
{
    const std::string tile(5000, 'T');
    const fs::path archive = WriteArchive("sample.vdz",
        BuildZip({
            { "maps/Sample.vmf", "map-bytes" },
            { "maps/sample.vmt", tile, true },
            { "maps/sample.vmd", "[WATER]\n", true },
            { "mapinfo.lua", "hasWaterPlane=true" },
            { "sub/mapinfo.lua", "deeper copy" },
            { "maps/info.txt", "not wanted" },
            { "../evil.vmt", "escape" },
            { "/abs/rooted.vmt", "escape" },
            { "maps/../../up.vmt", "escape" },
            { "deep/dir/nested.vmt", "nested" },
        }));

    ASSERT_TRUE(Extract(archive)) << m_error;
    EXPECT_TRUE(m_error.empty());
    const fs::path folder = OnlyCacheFolder();
    EXPECT_EQ(fs::path(m_mapFile), folder / "maps" / "Sample.vmf");
    EXPECT_EQ(ListTree(folder), (std::vector<fs::path> { "mapinfo.lua", "maps", "maps/Sample.vmf", "maps/nested.vmt",
                                    "maps/sample.vmd", "maps/sample.vmt" }));
    EXPECT_EQ(ombrixtest::ReadFile(folder / "maps" / "sample.vmt"), tile);
    EXPECT_EQ(ombrixtest::ReadFile(folder / "maps" / "sample.vmd"), "[WATER]\n");
    EXPECT_EQ(ombrixtest::ReadFile(folder / "mapinfo.lua"), "hasWaterPlane=true");
    // Nothing lands beside the cache or the archive.
    EXPECT_FALSE(fs::exists(Home().Root() / "evil.vmt"));
    EXPECT_FALSE(fs::exists(m_options.cacheRoot / "evil.vmt"));
    EXPECT_FALSE(fs::exists(m_options.cacheRoot / "up.vmt"));
    EXPECT_FALSE(fs::exists("/abs/rooted.vmt"));
}

TEST_F(MapArchive, UnchangedArchiveIsServedFromTheCacheAndATouchedOneExtractsAgain)
{
    const ombrixtest::Bytes first = BuildZip({ { "maps/a.vmf", "AAAA" } });
    const fs::path archive = WriteArchive("a.vdz", first);
    ASSERT_TRUE(Extract(archive)) << m_error;
    const std::string firstPath = m_mapFile;
    const auto stamp = fs::last_write_time(archive);

    // Same size and time but other bytes: the archive is not read again.
    ombrixtest::Bytes garbage(first.size(), 'x');
    ombrixtest::WriteBytes(archive, garbage);
    fs::last_write_time(archive, stamp);
    ASSERT_TRUE(Extract(archive)) << m_error;
    EXPECT_EQ(m_mapFile, firstPath);

    ombrixtest::WriteBytes(archive, first);
    fs::last_write_time(archive, stamp + std::chrono::seconds(5));
    ASSERT_TRUE(Extract(archive)) << m_error;
    EXPECT_NE(m_mapFile, firstPath);
    EXPECT_EQ(ombrixtest::ReadFile(m_mapFile), "AAAA");
    EXPECT_EQ(MapCacheFolderName(MapCacheKey(archive.string())), fs::path(m_mapFile).parent_path().parent_path().filename());
}

// Entries whose declared size lies, or that would inflate beyond the cap, end
// the extraction: no cache folder is left and no 7z program is tried.
TEST_F(MapArchive, LyingSizesAndOversizedEntriesEndTheExtraction)
{
    const fs::path bin = Home().Root() / "bin";
    fs::create_directories(bin);
    const fs::path marker = Home().Root() / "sevenzip-ran";
    for (const char* name : { "7z", "7za", "7zr" })
        WriteRecordingSevenZip(bin, name, marker);
    ombrixtest::ScopedEnv path("PATH", bin.string());
    m_options.maxEntryBytes = 4096;

    const std::string zeros(20000, '\0');
    struct Case {
        const char* label;
        ZipTestEntry entry;
    };
    const Case cases[] = {
        { "stored, declared larger", { "m.vmf", "12345678", false, 100 } },
        { "stored, declared smaller", { "m.vmf", "12345678", false, 4 } },
        { "deflated, declared smaller", { "m.vmf", std::string(3000, 'a'), true, 1000 } },
        { "deflated, declared larger", { "m.vmf", std::string(3000, 'a'), true, 3500 } },
        { "declared beyond the cap", { "m.vmf", zeros, true } },
        { "bomb declared small", { "m.vmf", zeros, true, 1000 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path archive = WriteArchive(std::string("lying-") + c.label + ".vdz", BuildZip({ c.entry }));
        EXPECT_FALSE(Extract(archive));
        EXPECT_TRUE(m_mapFile.empty());
        EXPECT_NE(m_error.find("Zip map entry"), std::string::npos) << m_error;
        EXPECT_NE(m_error.find(archive.string()), std::string::npos) << m_error;
        EXPECT_TRUE(ListTree(m_options.cacheRoot).empty());
    }
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(MapArchive, RealZipAnd7zArchivesGiveTheSameLayout)
{
    const fs::path source = m_work / "source";
    ombrixtest::WriteFile(source / "maps" / "Real Map.vmf", "vmf");
    ombrixtest::WriteFile(source / "maps" / "real.vmt", std::string(100000, 'q'));
    ombrixtest::WriteFile(source / "maps" / "Real Map.vmd", "[water]");
    ombrixtest::WriteFile(source / "mapinfo.lua", "voidWater = false");
    ombrixtest::WriteFile(source / "readme.txt", "skip");
    const fs::path zip = m_work / "real.vdz";
    const fs::path sevenZip = m_work / "real.vd7";
    ASSERT_TRUE(ombrixtest::PackWithZip(source, zip));
    ASSERT_TRUE(ombrixtest::PackWith7z(source, sevenZip));

    const std::vector<fs::path> expected { "mapinfo.lua", "maps", "maps/Real Map.vmd", "maps/Real Map.vmf", "maps/real.vmt" };
    for (const fs::path& archive : { zip, sevenZip }) {
        SCOPED_TRACE(archive.string());
        ASSERT_TRUE(Extract(archive)) << m_error;
        const fs::path folder = fs::path(m_mapFile).parent_path().parent_path();
        EXPECT_EQ(fs::path(m_mapFile).filename(), "Real Map.vmf");
        EXPECT_EQ(ListTree(folder), expected);
        EXPECT_EQ(ombrixtest::ReadFile(folder / "maps" / "real.vmt"), std::string(100000, 'q'));
    }
    // Only the two published folders remain: no staging folder is left.
    std::vector<fs::path> top;
    for (const auto& entry : fs::directory_iterator(m_options.cacheRoot))
        top.push_back(entry.path().filename());
    EXPECT_EQ(top.size(), 2u);
    for (const fs::path& name : top)
        EXPECT_EQ(name.string().find("partial"), std::string::npos);
}

TEST_F(MapArchive, BrokenOrForeignArchivesFallBackTo7zAndReportTheZipNote)
{
    const ombrixtest::Bytes valid = BuildZip({ { "maps/x.vmf", std::string(2000, 'v') } });
    ombrixtest::Bytes truncated(valid.begin(), valid.begin() + std::ptrdiff_t(valid.size() / 2));
    ombrixtest::Bytes farEnd = valid;
    farEnd.resize(valid.size() + 70000, 'j');
    ombrixtest::Bytes withComment = BuildZip({ { "maps/x.vmf", "ok" } }, std::string(1000, 'c'));
    const ombrixtest::Bytes unknownMethod = BuildZip({ { "maps/x.vmf", "data", false, std::nullopt, 12 } });

    const fs::path commented = WriteArchive("commented.vdz", withComment);
    ASSERT_TRUE(Extract(commented)) << m_error;

    const fs::path empty = Home().Root() / "empty-bin";
    fs::create_directories(empty);
    ombrixtest::ScopedEnv path("PATH", empty.string());
    struct Case {
        const char* name;
        ombrixtest::Bytes bytes;
        std::string note;
    };
    const std::vector<Case> cases {
        { "truncated.vdz", truncated, "Zip end record not found in map archive: " },
        { "far-end.vdz", farEnd, "Zip end record not found in map archive: " },
        { "method.vdz", unknownMethod, "Zip map archive contains no extractable VMF/VMT payload" },
        { "tiny.vdz", ombrixtest::Bytes(21, 'P'), "Zip map archive is too small: " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = WriteArchive(c.name, c.bytes);
        EXPECT_FALSE(Extract(archive));
        EXPECT_EQ(m_error.rfind("Map archive extraction needs 7z, 7za, or 7zr installed on PATH (" + c.note, 0), 0u) << m_error;
    }

    // With the real 7z on PATH the truncated archive fails in 7z, the note kept.
    ombrixtest::ScopedEnv realPath("PATH", "/usr/bin:/bin");
    const fs::path archive = WriteArchive("truncated2.vdz", truncated);
    EXPECT_FALSE(Extract(archive));
    EXPECT_EQ(m_error.rfind("7zr failed with exit code ", 0), 0u) << m_error;
    EXPECT_NE(m_error.find("(Zip end record not found in map archive: " + archive.string() + ")"), std::string::npos);
    EXPECT_EQ(ListTree(m_options.cacheRoot).size(), 3u); // the commented archive: its folder, maps folder and map file
}

TEST_F(MapArchive, MissingArchiveCreatesNothing)
{
    EXPECT_FALSE(Extract(m_work / "absent.vdz"));
    EXPECT_EQ(m_error, "Map archive does not exist: " + (m_work / "absent.vdz").string());
    EXPECT_FALSE(fs::exists(m_options.cacheRoot));
}

TEST_F(MapArchive, SevenZipIsTakenFromAbsolutePathFoldersOnly)
{
    const fs::path planted = Home().Root() / "planted";
    const fs::path bin = Home().Root() / "bin";
    fs::create_directories(planted);
    fs::create_directories(bin);
    const fs::path marker = Home().Root() / "ran";
    WriteRecordingSevenZip(planted, "7zr", marker);
    for (const char* name : { "7zr", "7z", "7za" })
        WriteRecordingSevenZip(bin, name, marker);

    const fs::path previous = fs::current_path();
    fs::current_path(planted);
    {
        ombrixtest::ScopedEnv path("PATH", ":.:planted-relative");
        EXPECT_EQ(FindSevenZipProgram("", SevenZipNamesFor(false)), "");
        ombrixtest::ScopedEnv withBin("PATH", ".:" + bin.string());
        EXPECT_EQ(FindSevenZipProgram("", SevenZipNamesFor(false)), (bin / "7zr").string());
        EXPECT_EQ(FindSevenZipProgram("", SevenZipNamesFor(true)), (bin / "7z").string());
        fs::remove(bin / "7z");
        EXPECT_EQ(FindSevenZipProgram("", SevenZipNamesFor(true)), (bin / "7za").string());
        EXPECT_EQ(FindSevenZipProgram((planted / "7zr").string(), SevenZipNamesFor(true)), (planted / "7zr").string());
    }
    fs::current_path(previous);
}

// Inflating stops at the declared size: an entry that inflates beyond it is
// refused before the excess is written. A file size limit far below what the
// entry inflates to proves nothing past it was ever written (a write beyond
// the limit would fail and report a write failure instead).
TEST_F(MapArchive, InflatingNeverWritesBeyondTheDeclaredSize)
{
    const fs::path empty = Home().Root() / "empty-bin";
    fs::create_directories(empty);
    ombrixtest::ScopedEnv path("PATH", empty.string());
    const fs::path archive
        = WriteArchive("bomb.vdz", BuildZip({ { "maps/m.vmf", std::string(4 << 20, '\0'), true, 1000 } }));

    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 64 * 1024;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool extracted = Extract(archive);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(extracted);
    EXPECT_EQ(m_error, "Zip map entry size does not match its data: maps/m.vmf in map archive: " + archive.string());
    EXPECT_TRUE(ListTree(m_options.cacheRoot).empty());
}

// A zip from the zip program whose central directory spans several read
// blocks (many entries with long names) and whose large entry spans several
// data chunks: every map file comes out whole.
TEST_F(MapArchive, ZipReaderReadsALargeRealArchiveInBlocks)
{
    const fs::path source = m_work / "many";
    std::string large;
    std::uint32_t state = 12345;
    for (int i = 0; i < 700000; ++i) {
        state = state * 1103515245u + 12345u;
        large.push_back(char(state >> 24));
    }
    ombrixtest::WriteFile(source / "maps" / "Large.vmf", large);
    constexpr int kTiles = 1200;
    for (int i = 0; i < kTiles; ++i)
        ombrixtest::WriteFile(source / "maps" / ("tile_file_with_a_rather_long_descriptive_name_" + std::to_string(i) + ".vmt"),
            "tile " + std::to_string(i));
    const fs::path archive = m_work / "many.vdz";
    ASSERT_TRUE(ombrixtest::PackWithZip(source, archive));
    // No 7z: the built-in reader alone must manage.
    ombrixtest::ScopedEnv path("PATH", (Home().Root() / "no-tools").string());

    ASSERT_TRUE(Extract(archive)) << m_error;
    const fs::path maps = fs::path(m_mapFile).parent_path();
    EXPECT_EQ(ombrixtest::ReadFile(maps / "Large.vmf"), large);
    EXPECT_EQ(ListTree(maps).size(), size_t(kTiles) + 1);
    for (int i : { 0, 1, 599, kTiles - 1 })
        EXPECT_EQ(ombrixtest::ReadFile(maps / ("tile_file_with_a_rather_long_descriptive_name_" + std::to_string(i) + ".vmt")),
            "tile " + std::to_string(i));
}

// What 7z unpacks is held to the same caps as the zip reader, per file and in
// total, also for a zip whose entry the built-in reader skips (bzip2), and to
// the time limit. Every such failure leaves no staging folder and no 7z.
TEST_F(MapArchive, SevenZipIsHeldToTheCapsAndTheTimeLimit)
{
    const fs::path bomb = m_work / "bomb.vd7";
    const fs::path bzip2 = m_work / "bomb-bzip2.vdz";
    ASSERT_TRUE(ombrixtest::PackZerosWith7z(16 << 20, bomb));
    ASSERT_TRUE(ombrixtest::PackZerosWithBzip2Zip(16 << 20, bzip2));
    const fs::path twoFiles = m_work / "two";
    ombrixtest::WriteFile(twoFiles / "maps" / "two.vmf", std::string(600000, 'a'));
    ombrixtest::WriteFile(twoFiles / "maps" / "two.vmt", std::string(600000, 'b'));
    const fs::path twoArchive = m_work / "two.vd7";
    ASSERT_TRUE(ombrixtest::PackWith7z(twoFiles, twoArchive));

    struct Case {
        const char* label;
        fs::path archive;
        std::uint64_t maxEntry;
        std::uint64_t maxTotal;
        std::chrono::milliseconds maxTime;
        std::string error;
    };
    const std::string size = "Map archive unpacks beyond the size limit: ";
    const std::string time = "Map archive unpacking took longer than the time limit: ";
    const std::chrono::milliseconds minutes = std::chrono::minutes(5);
    const Case cases[] = {
        { "7z bomb, file cap", bomb, 1 << 20, 1ull << 32, minutes, size + bomb.string() },
        { "bzip2 zip bomb, file cap", bzip2, 1 << 20, 1ull << 32, minutes, size + bzip2.string() },
        { "two files, total cap", twoArchive, 1 << 20, 1 << 20, minutes, size + twoArchive.string() },
        { "time limit", twoArchive, 1 << 30, 1ull << 32, std::chrono::milliseconds(0), time + twoArchive.string() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        m_options.maxEntryBytes = c.maxEntry;
        m_options.maxTotalBytes = c.maxTotal;
        m_options.maxUnpackTime = c.maxTime;
        EXPECT_FALSE(Extract(c.archive));
        EXPECT_EQ(m_error, c.error);
        EXPECT_TRUE(ListTree(m_options.cacheRoot).empty());
        EXPECT_TRUE(WaitUntil([&] { return !ProcessMentions(m_options.cacheRoot.string()); }));
    }

    // Within the caps the same archive unpacks.
    m_options.maxEntryBytes = 1 << 20;
    m_options.maxTotalBytes = 2 << 20;
    m_options.maxUnpackTime = minutes;
    ASSERT_TRUE(Extract(twoArchive)) << m_error;
    EXPECT_EQ(ombrixtest::ReadFile(m_mapFile), std::string(600000, 'a'));
}

// Links that 7z unpacks are not moved into the cache, even when they point at
// a regular file: only regular files are. (The targets are files that stay
// where 7z put them, so the links still resolve when they are looked at.)
TEST_F(MapArchive, SevenZipLinksStayOutOfTheCache)
{
    const fs::path source = m_work / "linked";
    ombrixtest::WriteFile(source / "maps" / "m.vmf", "map");
    ombrixtest::WriteFile(source / "maps" / "real.vmt", "tile");
    ombrixtest::WriteFile(source / "maps" / "notes.txt", "not a map file");
    fs::create_symlink("notes.txt", source / "maps" / "alias.vmt");
    fs::create_symlink("notes.txt", source / "maps" / "alias.vmd");
    const fs::path archive = m_work / "linked.vd7";
    ASSERT_TRUE(ombrixtest::PackWith7z(source, archive));

    ASSERT_TRUE(Extract(archive)) << m_error;
    const fs::path folder = fs::path(m_mapFile).parent_path().parent_path();
    EXPECT_EQ(ListTree(folder), (std::vector<fs::path> { "maps", "maps/m.vmf", "maps/real.vmt" }));
}

// A run killed while 7z unpacks: 7z ends soon after it (its next progress
// line finds no reader) instead of unpacking everything, and the staging
// folder left behind is removed at the next start, while the folder of a
// running process and finished cache folders stay.
TEST_F(MapArchive, KilledExtractionLeavesNothingAfterTheNextStart)
{
    constexpr std::uint64_t kBombBytes = 512ull << 20;
    const fs::path bomb = m_work / "killed.vd7";
    ASSERT_TRUE(ombrixtest::PackZerosWith7z(kBombBytes, bomb));
    const fs::path root = m_options.cacheRoot;
    fs::create_directories(root);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string mapFile;
        std::string error;
        ExtractMapArchive(bomb.string(), mapFile, error, m_options);
        ::_exit(0);
    }
    // Killed as soon as 7z has begun to write.
    const bool unpacking = WaitUntil([&] { return LargestFile(root) > 0; });
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(unpacking);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(WaitUntil([&] { return !ProcessMentions(root.string()); }));
    EXPECT_LT(LargestFile(root), kBombBytes);

    const std::vector<fs::path> left = ListTree(root);
    ASSERT_FALSE(left.empty());
    const std::string killedStaging = left.front().string();
    EXPECT_NE(killedStaging.find(".partial-" + std::to_string(child) + "-"), std::string::npos) << killedStaging;

    const fs::path live = MapStagingFolder(root / "1111");
    fs::create_directories(live / "unpacked");
    fs::create_directories(root / "2222" / "maps");
    const fs::path olderVersion = root / ("3333.partial-" + std::to_string(child) + "-0");
    fs::create_directories(olderVersion);
    ombrixtest::WriteFile(root / "4444.partial-notes", "not a staging folder");
    // A running process's pid, but another start time: a folder of an earlier
    // process that had the same pid.
    fs::create_directories(root / ("5555.partial-" + std::to_string(::getpid()) + "-1-0"));

    EXPECT_EQ(RemoveStaleMapStaging(root), 3u);
    std::vector<fs::path> top;
    for (const auto& entry : fs::directory_iterator(root))
        top.push_back(entry.path().filename());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<fs::path> { live.filename(), "2222", "4444.partial-notes" }));
}

