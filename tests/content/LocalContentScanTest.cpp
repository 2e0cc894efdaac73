// The local content scan over generated content trees.
#include "content/LocalContentScan.h"

#include "support/ContentStandins.h"
#include "support/LogProbe.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using namespace varnellobby;
using ombrixtest::ArchiveKind;
using ombrixtest::WriteArchiveFile;
namespace fs = std::filesystem;

namespace {

// Gives a test its own temporary folder, made before the body runs and removed with everything in
// it afterwards, so trees built by one test cannot turn up in the scan of another. Tests lay out
// folders such as maps, games or engines below Root() and then scan.
class ContentTree : public ::testing::Test {
protected:
    void SetUp() override { m_root = ombrixtest::MakeTempDir("ombrix-scan"); }
    void TearDown() override { fs::remove_all(m_root); }

    const fs::path& Root() const { return m_root; }

    // Runs the plain scan over a single root. Engines can be listed more than once in its result;
    // tests that need the merged and ordered list call ScanContentRoots instead.
    LocalContentDatabase ScanRoot(const fs::path& root) const
    {
        LocalContentDatabase database;
        LocalContentDatabase::Scan(root, database);
        return database;
    }

private:
    fs::path m_root;
};

// Works for map and game entries alike, as both carry an archivePath. Only the last path part is
// compared, with case, and the first match wins. The pointer leads into the given vector, so it
// must not outlive that vector or a change to it.
template <typename Entry>
const Entry* FindByFileName(const std::vector<Entry>& entries, const std::string& name)
{
    for (const Entry& entry : entries) {
        if (entry.archivePath.filename() == name)
            return &entry;
    }
    return nullptr;
}

// Sorted because a folder's entries come in no fixed order. Duplicates are kept, so comparing the
// whole list also catches an entry that was listed twice.
std::vector<std::string> FileNames(const std::vector<LocalMapEntry>& maps)
{
    std::vector<std::string> names;
    for (const LocalMapEntry& map : maps)
        names.push_back(map.fileName);
    std::sort(names.begin(), names.end());
    return names;
}

// The permissions replace those the file was created with, leaving read, write and execute for the
// owner alone. The execute bit is what sets these files apart from the plain "not executable" one
// in the engine test.
void MakeExecutable(const fs::path& path)
{
    ombrixtest::WriteFile(path, "#!/bin/sh\n");
    fs::permissions(path, fs::perms::owner_all);
}

} // namespace

// The content hash as defined, one byte at a time: the reference the
// block-wise and side-by-side hashing must agree with.
std::string ReferenceHash(const std::string& contents)
{
    // Empty contents never enter the loop, so their hash is this start value itself. Xor first,
    // then multiply, is the 64-bit FNV-1a step, but the start value is not the standard one, so a
    // stock FNV-1a gives other results.
    uint64_t state = 0x14650fb0739d0383ULL;
    for (const char c : contents) {
        // Without the cast a signed char of 0x80 or more would be sign-extended and flip the upper
        // 56 bits of the state as well.
        state ^= static_cast<unsigned char>(c);
        state *= 0x100000001b3ULL;
    }
    // Sixteen hex digits and the terminating zero. The format pads with zeros, so a small state
    // still gives 16 characters.
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(state));
    return text;
}

// Bytes that differ from block to block, so a block hashed twice, skipped or
// taken from another file changes the result.
std::string Pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    // Unsigned arithmetic wraps at 32 bits by definition. The multiplier is odd, so different
    // seeds start from different states, and seed 0 starts from 1.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // The low byte of such a generator repeats after 256 steps, which would make all blocks of
        // a multiple of 256 bytes alike. Bits 16 to 23 repeat only after 2^24 steps.
        bytes[i] = static_cast<char>(x >> 16);
    }
    return bytes;
}

// Fixed texts pin down both the reference and the file hashing, so the other tests may rely on
// ReferenceHash alone.
TEST(ContentHash, SeededHashOfKnownContents)
{
    const fs::path folder = ombrixtest::MakeTempDir("ombrix-hash");
    std::string pattern;
    // 40 rounds of 256 values make 10240 bytes and include the values above 127, where the
    // signedness of char matters.
    for (int round = 0; round < 40; ++round)
        for (int byte = 0; byte < 256; ++byte)
            pattern.push_back(static_cast<char>(byte));
    const std::pair<std::string, std::string> cases[] = {
        { "", "14650fb0739d0383" },
        { "abc", "e16801510db89efd" },
        { pattern, "1c2163e4efa85383" }, // 10240 bytes
    };
    for (const auto& [contents, hash] : cases) {
        EXPECT_EQ(ReferenceHash(contents), hash);
        ombrixtest::WriteFile(folder / "f", contents);
        EXPECT_EQ(ContentHashOfFile(folder / "f"), hash);
    }
    // A missing file gives no hash at all, unlike an empty file, which has a full 16-digit one.
    EXPECT_EQ(ContentHashOfFile(folder / "missing"), "");
    fs::remove_all(folder);
}

// Files around the read block's edges, hashed alone and by a scan that reads
// them side by side with files of other lengths: every hash is the one the
// definition gives, so cached hashes of earlier versions stay valid.
TEST_F(ContentTree, HashesAtBlockEdgesMatchTheDefinition)
{
    const size_t block = kContentReadBlock;
    // The sizes must all differ because the size makes the file name. With a read block of 8192,
    // for example, block - 1, block and block + 1 would repeat three names and the count of games
    // below would fall short.
    const size_t sizes[] = { 0, 1, 7, 8, 9, 1023, 1024, 8191, 8192, 8193, block - 1, block, block + 1, 2 * block,
        3 * block + 5 };
    struct Expected {
        std::string name;
        std::string hash;
        bool isMap;
    };
    std::vector<Expected> expected;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        std::string contents = Pattern(sizes[i], static_cast<unsigned>(i));
        // Contents of 0 or 1 bytes have no room for the two signature letters.
        if (contents.size() >= 2) {
            contents[0] = 'P'; // passes the map test when it is long enough
            contents[1] = 'K';
        }
        const std::string name = "f" + std::to_string(sizes[i]) + ".vdz";
        // The same bytes go to both folders: games are taken without the map test, so even the
        // sizes refused as maps get their hash checked through the scan.
        ombrixtest::WriteFile(Root() / "games" / name, contents);
        ombrixtest::WriteFile(Root() / "maps" / name, contents);
        // Maps of 1023 bytes and less fail the map test.
        expected.push_back({ name, ReferenceHash(contents), sizes[i] > 1023 });
        SCOPED_TRACE(name);
        EXPECT_EQ(ContentHashOfFile(Root() / "games" / name), expected.back().hash);
    }

    const LocalContentDatabase database = ScanRoot(Root());
    ASSERT_EQ(database.games.size(), std::size(sizes));
    for (const Expected& file : expected) {
        SCOPED_TRACE(file.name);
        const LocalGameEntry* game = FindByFileName(database.games, file.name);
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(game->hash, file.hash);
        const LocalMapEntry* map = FindByFileName(database.maps, file.name);
        // Checked in both directions: f1023.vdz must be missing from the maps, f1024.vdz must be
        // there.
        ASSERT_EQ(map != nullptr, file.isMap);
        if (map != nullptr) {
            EXPECT_EQ(map->contentHash, file.hash);
        }
    }
}

// A file is read relative to its open folder; the folders of waiting files
// are few at a time, so a tree of many folders does not run out of files.
TEST_F(ContentTree, ArchivesInManyFoldersAreReadWithFewFilesOpen)
{
    // More folders than the 100 descriptors allowed below, so a scan that kept one open for each
    // folder would run out.
    constexpr int kFolders = 120;
    for (int i = 0; i < kFolders; ++i)
        ombrixtest::WriteFile(Root() / "games" / ("pack" + std::to_string(i)) / "g.vdz", Pattern(100 + i, i));
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit is lowered, and never raised if it is already below 100. The hard limit
    // stays, which lets an unprivileged process go back to the old value.
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 100);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const LocalContentDatabase database = ScanRoot(Root());
    // The limit holds for the whole process, so it is put back right after the scan, before later
    // code needs files.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    int hashed = 0;
    for (const LocalGameEntry& game : database.games) {
        if (game.fileNameOrTag != "g.vdz")
            continue;
        // The number follows the four letters of "pack": pack37 gives 37, whose file has 137 bytes
        // made from seed 37. All files share one name, so a hash taken from the wrong folder shows
        // up here.
        const int i = std::stoi(game.archivePath.parent_path().filename().string().substr(4));
        EXPECT_EQ(game.hash, ReferenceHash(Pattern(100 + i, i))) << game.archivePath;
        ++hashed;
    }
    // The loop checks only what was listed. The count catches archives that were dropped or listed
    // twice.
    EXPECT_EQ(hashed, kFolders);
}

// One job's missing file must not disturb the job beside it. The results are written back into the
// jobs array, and the flags tell a vanished file from one that was opened.
TEST(ContentHash, AFileGoneBeforeItIsReadIsReportedAsGone)
{
    const fs::path folder = ombrixtest::MakeTempDir("ombrix-hash");
    ombrixtest::WriteFile(folder / "there.vdz", "PK and some bytes");
    ArchiveHashJob jobs[2];
    jobs[0].path = folder / "gone.vdz";
    jobs[1].path = folder / "there.vdz";
    TestAndHashArchives(jobs);
    EXPECT_TRUE(jobs[0].vanished);
    EXPECT_FALSE(jobs[0].opened);
    EXPECT_EQ(jobs[0].hash, "");
    EXPECT_FALSE(jobs[1].vanished);
    EXPECT_TRUE(jobs[1].opened);
    // The length of "PK and some bytes", so the size belongs to the file that was read.
    EXPECT_EQ(jobs[1].identity.size, 17u);
    EXPECT_EQ(jobs[1].hash, ReferenceHash("PK and some bytes"));
    fs::remove_all(folder);
}

TEST_F(ContentTree, MapArchivesMustPassSizeAndSignatureTests)
{
    // The member entered says whether the file is expected among the maps; the games list follows
    // the extension alone.
    struct Case {
        std::string name;
        ArchiveKind kind;
        size_t size;
        bool entered;
    };
    // The pairs sit on both sides of a limit: a .vdz is refused at 1023 bytes and taken at 1024, a
    // .vdp is refused at 4096 and taken at 4097 without any signature. The signature must fit the
    // extension, so zip data in a .vd7 fails. A .vdd passes with 3 bytes, and .VDZ counts like
    // .vdz.
    const Case cases[] = {
        { "zip1023.vdz", ArchiveKind::Zip, 1023, false },
        { "zip1024.vdz", ArchiveKind::Zip, 1024, true },
        { "nosig.vdz", ArchiveKind::Plain, 4000, false },
        { "sevenzip1024.vd7", ArchiveKind::SevenZip, 1024, true },
        { "zipas7z.vd7", ArchiveKind::Zip, 4000, false },
        { "pkg4096.vdp", ArchiveKind::Plain, 4096, false },
        { "pkg4097.vdp", ArchiveKind::Plain, 4097, true },
        { "UPPER.VDZ", ArchiveKind::Zip, 2000, true },
        { "small.vdd", ArchiveKind::Plain, 3, true },
        { "readme.txt", ArchiveKind::Zip, 2000, false },
    };
    for (const Case& c : cases) {
        WriteArchiveFile(Root() / "maps" / c.name, c.kind, c.size);
        WriteArchiveFile(Root() / "games" / c.name, c.kind, c.size);
    }

    const LocalContentDatabase database = ScanRoot(Root());
    std::vector<std::string> expectedMessages;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LocalMapEntry* map = FindByFileName(database.maps, c.name);
        EXPECT_EQ(map != nullptr, c.entered);
        // The text file has a valid zip signature and size, so only its extension keeps it out. It
        // is passed over silently, while a refused archive leaves a message.
        const bool archive = c.name != "readme.txt";
        if (archive && !c.entered)
            expectedMessages.push_back("ignored invalid map archive: " + (Root() / "maps" / c.name).string());
        // Games take every archive without the map test.
        const LocalGameEntry* game = FindByFileName(database.games, c.name);
        ASSERT_EQ(game != nullptr, archive);
        if (game) {
            EXPECT_EQ(game->hash, ContentHashOfFile(Root() / "games" / c.name));
        }
    }
    // Both lists are sorted because messages follow the folder order, then compared whole, so an
    // unexpected message fails too. The refused names also lie in games, yet only their maps paths
    // may be reported.
    std::vector<std::string> messages = database.messages;
    std::sort(messages.begin(), messages.end());
    std::sort(expectedMessages.begin(), expectedMessages.end());
    EXPECT_EQ(messages, expectedMessages);

    // The extension is matched without regard to case, but the stem and file name keep the
    // spelling on disk.
    const LocalMapEntry* upper = FindByFileName(database.maps, "UPPER.VDZ");
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->stem, "UPPER");
    EXPECT_EQ(upper->contentHash, ContentHashOfFile(Root() / "maps" / "UPPER.VDZ"));
    EXPECT_EQ(upper->archivePath, Root() / "maps" / "UPPER.VDZ");
    const LocalGameEntry* game = FindByFileName(database.games, "UPPER.VDZ");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->name, "UPPER");
    EXPECT_EQ(game->displayName, "UPPER");
    EXPECT_EQ(game->fileNameOrTag, "UPPER.VDZ");
}

TEST_F(ContentTree, FoldersAreMapsAtAnyDepthWithoutHash)
{
    // The inner folder has no map extension and is still expected as a map, and the walk goes on
    // below it to the archive.
    fs::create_directories(Root() / "maps" / "m.vdd" / "inner");
    WriteArchiveFile(Root() / "maps" / "m.vdd" / "inner" / "deep.vdz", ArchiveKind::Zip, 2048);
    const LocalContentDatabase database = ScanRoot(Root());
    const std::vector<std::string> expected { "deep.vdz", "inner", "m.vdd" };
    EXPECT_EQ(FileNames(database.maps), expected);
    EXPECT_EQ(FindByFileName(database.maps, "m.vdd")->contentHash, "");
    EXPECT_EQ(FindByFileName(database.maps, "m.vdd")->stem, "m");
    EXPECT_EQ(FindByFileName(database.maps, "inner")->contentHash, "");
    // Only the archive has contents to hash; 16 is the length of a hash in hex digits.
    EXPECT_EQ(FindByFileName(database.maps, "deep.vdz")->contentHash.size(), 16u);
}

TEST_F(ContentTree, UnreadableEntryIsSkippedAndTheRestScanned)
{
    // Entries in a folder come in no fixed order, so several valid maps sit
    // beside the dangling links: whichever comes first, all must be found.
    for (const std::string name : { "a.vdz", "k.vdz", "z.vdz" })
        WriteArchiveFile(Root() / "maps" / name, ArchiveKind::Zip, 2048);
    // The names sort before, between and after the valid maps, and one has no extension, so
    // neither place nor extension decides whether a broken link is skipped.
    for (const std::string name : { "dangling1.vdz", "m-dangling", "zz-dangling.vdz" })
        fs::create_symlink(Root() / "nowhere" / name, Root() / "maps" / name);
    fs::create_directories(Root() / "maps" / "sub");
    // A broken link one level down must not end the walk of that subfolder: s.vdz beside it is
    // still expected.
    fs::create_symlink(Root() / "nowhere", Root() / "maps" / "sub" / "0-dangling");
    WriteArchiveFile(Root() / "maps" / "sub" / "s.vdz", ArchiveKind::Zip, 2048);

    const LocalContentDatabase database = ScanRoot(Root());
    const std::vector<std::string> expected { "a.vdz", "k.vdz", "s.vdz", "sub", "z.vdz" };
    EXPECT_EQ(FileNames(database.maps), expected);
    // A link without a target is skipped without a message, even with a map extension, unlike an
    // archive that fails the map test.
    EXPECT_TRUE(database.messages.empty());
}

TEST_F(ContentTree, LinkedFoldersAreTakenButNotEntered)
{
    // The archive lies outside maps and can be reached there only through the link, so finding
    // hidden.vdz would mean that the link was followed.
    fs::create_directories(Root() / "elsewhere");
    WriteArchiveFile(Root() / "elsewhere" / "hidden.vdz", ArchiveKind::Zip, 2048);
    fs::create_directories(Root() / "maps");
    fs::create_directory_symlink(Root() / "elsewhere", Root() / "maps" / "linked.vdd");
    const LocalContentDatabase database = ScanRoot(Root());
    EXPECT_EQ(FileNames(database.maps), std::vector<std::string> { "linked.vdd" });
}

TEST_F(ContentTree, EnginesAreFoundInEngineFolders)
{
    MakeExecutable(Root() / "engine" / "torvik_2025.06.19" / "bin" / "torvik");
    MakeExecutable(Root() / "engines" / "varnel 105.0" / "varnel");
    // These two must not count as engines: a file with the right name but no execute permission,
    // and a folder that carries the name of an engine program.
    ombrixtest::WriteFile(Root() / "engines" / "varnel 99.0" / "varnel", "not executable");
    fs::create_directories(Root() / "engines" / "folder-only" / "torvik");
    MakeExecutable(Root() / "maps" / "torvik"); // outside an engine folder

    const LocalContentDatabase found = ScanContentRoots({ Root() });
    ASSERT_EQ(found.engines.size(), 2u);
    // The label is the version folder's name without the program name and separator: "varnel
    // 105.0" gives "105.0". Labels are ordered as text, so "105.0" comes before "2025.06.19". For
    // the other engine the label comes from the folder above bin.
    EXPECT_EQ(found.engines[0].versionLabel, "105.0");
    EXPECT_EQ(found.engines[0].executable, Root() / "engines" / "varnel 105.0" / "varnel");
    EXPECT_EQ(found.engines[0].kind, 2);
    EXPECT_EQ(found.engines[1].versionLabel, "2025.06.19");

    // The plain scan finds each executable twice: from its folder and as a file.
    EXPECT_EQ(ScanRoot(Root()).engines.size(), 4u);
}

TEST_F(ContentTree, RootNamedEngineIsItselfAnEngineFolder)
{
    MakeExecutable(Root() / "Engines" / "v1" / "varnel");
    // The empty last part makes the path end in a separator, so its own file name is empty. The
    // root must still be recognised as an engine folder, and with a capital E.
    const LocalContentDatabase database = ScanContentRoots({ Root() / "Engines" / "" });
    ASSERT_EQ(database.engines.size(), 1u);
    // This folder name has no program name in front, so all of it is the label.
    EXPECT_EQ(database.engines[0].versionLabel, "v1");
}

TEST_F(ContentTree, OneEngineThroughTwoRootsIsKeptOnce)
{
    const fs::path first = Root() / "first";
    const fs::path second = Root() / "second";
    MakeExecutable(first / "engine" / "torvik_1.0" / "torvik");
    fs::create_directories(second);
    // The first root's engine folder now has a second path, through which torvik_1.0 is found
    // again under the second root.
    fs::create_directory_symlink(first / "engine", second / "engine");
    MakeExecutable(second / "engines" / "torvik_0.9" / "torvik");

    // The third root is the first one spelled differently and the last does not exist; neither may
    // appear among the roots.
    const LocalContentDatabase database = ScanContentRoots({ first, second, first / ".", Root() / "missing" });
    EXPECT_EQ(database.roots, (std::vector<fs::path> { first, second }));
    ASSERT_EQ(database.engines.size(), 2u);
    EXPECT_EQ(database.engines[0].versionLabel, "0.9");
    EXPECT_EQ(database.engines[1].versionLabel, "1.0");
    // Of the two paths to this engine, the one through the root given first is kept.
    EXPECT_EQ(database.engines[1].executable, first / "engine" / "torvik_1.0" / "torvik");
}

TEST(EngineOrder, LowerCasedLabelThenPath)
{
    // Labels are compared as text, not as numbers: "a10" comes before "A2" because '1' is less
    // than '2'. "b" and "B" are equal once lower-cased, so the path decides, and "/a" moves "B"
    // ahead although it was given later. A stable sort by label alone would leave "b" first.
    std::vector<EngineEntry> engines {
        { "b", "/z/torvik", 2 }, { "B", "/a/torvik", 2 }, { "a10", "/q", 2 }, { "A2", "/q", 2 },
    };
    std::stable_sort(engines.begin(), engines.end(), EngineEntryLess);
    const std::vector<std::string> order { "a10", "A2", "B", "b" };
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(engines[i].versionLabel, order[i]);
}

TEST_F(ContentTree, PackageRepositoryIndex)
{
    const std::string goodHash = "0123456789abcdef0123456789abcdef";
    // Shorter than the other hashes and in upper case: it must be accepted and returned unchanged.
    const std::string otherHash = "ABCDEF0123456789";
    const std::string missingHash = "feedfacefeedfacefeedfacefeedface";
    ombrixtest::WriteFile(Root() / "packages" / (goodHash + ".vdp"), "descriptor");
    ombrixtest::WriteFile(Root() / "packages" / (otherHash + ".vdp"), "descriptor");
    // A hash that walks out of the packages folder must not name a descriptor.
    ombrixtest::WriteFile(Root() / "escape.vdp", "outside");
    // A line holds tag, hash, dependencies and name, and the name runs to the end, so "Some, Name"
    // keeps its comma. Lines with fewer than four fields are dropped, even the one with a good
    // hash. Blanks around the fields are trimmed, and both line endings occur. The last line has
    // four empty fields and no line end.
    const std::string index =
        "quan:stable," + goodHash + ",dep1|dep2,Some, Name\r\n"
        "\r\n"
        "x\r\n"
        "t,h\r\n"
        "tag," + goodHash + ",deps\r\n"
        "quan:test," + missingHash + ",,Missing Descriptor\r\n"
        "evil,../escape,,Escaped\r\n"
        " other:1 , " + otherHash + " ,, Quandor Test \n"
        ",,,";
    ombrixtest::WriteGzipFile(Root() / "rapid" / "repos.example.invalid" / "quan" / "versions.gz", index);
    ombrixtest::WriteGzipFile(Root() / "rapid" / "repos.example.invalid" / "empty" / "versions.gz", "");
    // Begins like a gzip file but continues with text. The length is given explicitly: three
    // header bytes and seven letters. Neither this nor the empty index may cost the good
    // repository its games.
    ombrixtest::WriteFile(Root() / "rapid" / "repos.example.invalid" / "broken" / "versions.gz", std::string("\x1f\x8b\x08garbage", 10));

    const LocalContentDatabase database = ScanContentRoots({ Root() });
    // Only two of the nine lines give a game. The assertion ends the test here otherwise, as the
    // entries are taken by position below.
    ASSERT_EQ(database.games.size(), 2u);
    const LocalGameEntry& first = database.games[0];
    EXPECT_EQ(first.name, "Some, Name");
    EXPECT_EQ(first.displayName, "Some, Name");
    EXPECT_EQ(first.fileNameOrTag, "quan:stable");
    EXPECT_EQ(first.hash, goodHash);
    EXPECT_EQ(first.archivePath, Root() / "packages" / (goodHash + ".vdp"));
    const LocalGameEntry& second = database.games[1];
    EXPECT_EQ(second.name, "Quandor Test");
    EXPECT_EQ(second.fileNameOrTag, "other:1");
    EXPECT_EQ(second.hash, otherHash);
    EXPECT_EQ(second.sideNames, KnownGameSideNames("Quandor Test"));
    // Without this the comparison above would also hold for two empty lists.
    EXPECT_FALSE(second.sideNames.empty());
}

TEST_F(ContentTree, PackageIndexInflatingBeyondItsCapListsNothing)
{
    const std::string hash = "0123456789abcdef0123456789abcdef";
    ombrixtest::WriteFile(Root() / "packages" / (hash + ".vdp"), "descriptor");
    const fs::path repository = Root() / "rapid" / "repos.example.invalid" / "quan";
    // One real entry, then padding that compresses to almost nothing.
    const std::string index = "quan:stable," + hash + ",,Big Game\n" + std::string(100000, '\n');
    ombrixtest::WriteGzipFile(repository / "versions.gz", index);
    // The real entry takes the first 55 bytes, so it lies well within even the 4096-byte cap.
    // Still no game may be listed there: an index over its cap is dropped whole, not cut short. A
    // cap of exactly the inflated size is still allowed.
    const struct {
        size_t cap;
        size_t games;
    } cases[] = { { index.size(), 1 }, { index.size() - 1, 0 }, { 4096, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cap);
        // Lines from earlier work may already be in the log, so only the increase during this call
        // is compared.
        const int before = ombrixtest::CountLogLines("inflates to more than " + std::to_string(c.cap) + " bytes");
        EXPECT_EQ(ReadRapidRepository(repository, Root() / "packages", c.cap).size(), c.games);
        EXPECT_EQ(ombrixtest::CountLogLines("inflates to more than " + std::to_string(c.cap) + " bytes") - before,
            c.games == 0 ? 1 : 0);
    }
}

TEST(SideNames, CleanedAndMergedFromSideFiles)
{
    const fs::path game = ombrixtest::MakeTempDir("ombrix-sides");
    // Gives Blue, Red and x in this order. The text after // is cut off, so the commented name is
    // ignored; "blue" repeats Blue in another case, and the empty value adds nothing.
    ombrixtest::WriteFile(game / "gamedata" / "sidedata.tdf",
        "[side0]\r\n{\r\n name = 'Blue';\r\n}\r\n"
        "  name = Red // note = ignored\r\n"
        "// name = Commented\n"
        "shortname = x\n"
        "NAME = \"blue\";\n"
        "name = \n");
    // The comma after the closing quote means the value does not end in a quote, so its quotes
    // stay. The second line has no equals sign and gives no name.
    ombrixtest::WriteFile(game / "gamedata" / "sidedata.lua", "Name = \"Green\",\nnamecount 4\n");
    // Read after the files in gamedata: RED is already present as Red and the first spelling
    // stays, so only Yellow is added.
    ombrixtest::WriteFile(game / "sidedata.tdf", "name=RED\nname=\"Yellow\"\n");
    const std::vector<std::string> expected { "Blue", "Red", "x", "\"Green\",", "Yellow" };
    EXPECT_EQ(ReadGameSideNames(game, "Unknown Game"), expected);
    fs::remove_all(game);
}

TEST(SideNames, ArchivesAndEmptyFoldersFallBackToKnownGames)
{
    const fs::path folder = ombrixtest::MakeTempDir("ombrix-sides-known");
    // A file rather than a folder, so there are no side files to open below it and the names must
    // come from the game's name.
    ombrixtest::WriteFile(folder / "quandor-1.2.vdz", "PK");
    EXPECT_EQ(ReadGameSideNames(folder / "quandor-1.2.vdz", "Quandor 1.2"), KnownGameSideNames("quandor"));
    // Also makes sure that the comparison above was not between two empty lists; case and version
    // in the name do not matter.
    EXPECT_FALSE(KnownGameSideNames("QUANDOR 1.2").empty());
    EXPECT_TRUE(ReadGameSideNames(folder, "Nothing Known").empty());
    fs::remove_all(folder);
}

// Blanks and semicolons at the ends go first, then one pair of equal quotes: "  'Blue' ; " becomes
// 'Blue' and then Blue. A lone quote is no pair and stays, as do quotes of two kinds.
TEST(SideNames, AddSideName)
{
    const std::pair<std::string, std::string> cases[] = {
        { "  'Blue' ; ", "Blue" },
        { "\"Red\"", "Red" },
        { "'", "'" },
        { "'mixed\"", "'mixed\"" },
        { " ; ", "" },
        { "''", "" },
    };
    for (const auto& [text, name] : cases) {
        std::vector<std::string> names;
        AddSideName(names, text);
        // Text with nothing left after cleaning must leave the list empty, not add an empty name.
        EXPECT_EQ(names, name.empty() ? std::vector<std::string> {} : std::vector<std::string> { name }) << text;
    }
}
