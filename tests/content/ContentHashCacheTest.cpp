// Known content hashes: a rescan takes unchanged archives from the cache and
// gives the same database as a full scan; changed, added and removed archives
// are noticed; the cache file survives a restart and is rebuilt when damaged.
#include "content/ContentHashCache.h"
#include "content/LocalContentScan.h"

#include "support/ContentStandins.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varnellobby;
using ombrixtest::ArchiveKind;
using ombrixtest::WriteArchiveFile;
namespace fs = std::filesystem;

namespace {

class HashCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = ombrixtest::MakeTempDir("ombrix-hash-cache");
        WriteArchiveFile(Maps() / "alpha.vdz", ArchiveKind::Zip, 2048);
        WriteArchiveFile(Maps() / "beta.vd7", ArchiveKind::SevenZip, 3000);
        WriteArchiveFile(Maps() / "broken.vdz", ArchiveKind::Plain, 2048);
        WriteArchiveFile(m_root / "games" / "quandor-1.2.vdz", ArchiveKind::Zip, 5000);
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path Maps() const { return m_root / "maps"; }
    LocalContentDatabase Scan(ContentHashCache* cache) const { return ScanContentRoots({ m_root }, cache); }

    fs::path m_root;
};

std::vector<std::string> Hashes(const LocalContentDatabase& database)
{
    std::vector<std::string> hashes;
    for (const LocalMapEntry& map : database.maps)
        hashes.push_back(map.fileName + "=" + map.contentHash);
    for (const LocalGameEntry& game : database.games)
        hashes.push_back(game.fileNameOrTag + "=" + game.hash);
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

// Changes a byte in place and puts the modification time back, so only the
// content differs: a cached rescan cannot notice, which shows it did not read.
void RewriteKeepingIdentity(const fs::path& path)
{
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "Z", 1, 100), 1);
    ::close(fd);
    const timespec times[2] { before.st_atim, before.st_mtim };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

} // namespace

TEST_F(HashCache, RescanMatchesAFullScanWithoutReadingUnchangedArchives)
{
    ContentHashCache cache;
    const LocalContentDatabase first = Scan(&cache);
    const LocalContentDatabase full = Scan(nullptr);
    EXPECT_EQ(Hashes(first), Hashes(full));
    EXPECT_EQ(first.messages, full.messages);
    EXPECT_EQ(cache.Size(), 4u); // three maps (one failing the test) and the game

    RewriteKeepingIdentity(Maps() / "alpha.vdz");
    const LocalContentDatabase rescan = Scan(&cache);
    EXPECT_EQ(Hashes(rescan), Hashes(first)) << "an unchanged identity must come from the cache";
    EXPECT_EQ(rescan.messages, full.messages);
    EXPECT_NE(Hashes(Scan(nullptr)), Hashes(first));

    // A new modification time makes the archive count as changed.
    fs::last_write_time(Maps() / "alpha.vdz", fs::last_write_time(Maps() / "alpha.vdz") + std::chrono::seconds(5));
    EXPECT_EQ(Hashes(Scan(&cache)), Hashes(Scan(nullptr)));
}

TEST_F(HashCache, AddedAndRemovedArchivesFollowTheTree)
{
    ContentHashCache cache;
    Scan(&cache);
    WriteArchiveFile(Maps() / "gamma.vdz", ArchiveKind::Zip, 4096);
    fs::remove(Maps() / "beta.vd7");
    const LocalContentDatabase rescan = Scan(&cache);
    EXPECT_EQ(Hashes(rescan), Hashes(Scan(nullptr)));
    EXPECT_EQ(cache.Size(), 4u);
    EXPECT_TRUE(cache.Dirty());
}

TEST_F(HashCache, TheCacheFileSurvivesARestartAndDamageIsIgnored)
{
    const fs::path file = m_root / "state" / kContentHashCacheFileName;
    {
        ContentHashCache cache;
        Scan(&cache);
        ASSERT_TRUE(cache.Save(file));
        EXPECT_FALSE(cache.Dirty());
    }
    ContentHashCache restarted;
    ASSERT_TRUE(restarted.Load(file));
    EXPECT_EQ(restarted.Size(), 4u);
    RewriteKeepingIdentity(Maps() / "beta.vd7");
    const LocalContentDatabase fromFile = Scan(&restarted);
    EXPECT_NE(Hashes(fromFile), Hashes(Scan(nullptr))) << "the loaded entries were not used";

    const std::string good = ombrixtest::ReadFile(file);
    struct Case {
        const char* name;
        std::string text;
    };
    const Case damaged[] = {
        { "truncated", good.substr(0, good.size() / 2) },
        { "foreign format", "other-cache 1\n" + good.substr(good.find('\n') + 1) },
        { "bad hash", "ombrix-content-hash-cache 1\nzz 1 1 1 1 1 /x\nend 1\n" },
        { "count mismatch", "ombrix-content-hash-cache 1\nend 3\n" },
        { "text after the end", good + "junk\n" },
        { "empty", "" },
    };
    for (const Case& c : damaged) {
        ombrixtest::WriteFile(file, c.text);
        ContentHashCache cache;
        EXPECT_FALSE(cache.Load(file)) << c.name;
        EXPECT_EQ(cache.Size(), 0u) << c.name;
        // Rebuilt by the next scan and written again.
        EXPECT_EQ(Hashes(Scan(&cache)), Hashes(Scan(nullptr))) << c.name;
        EXPECT_TRUE(cache.Save(file)) << c.name;
        ContentHashCache reread;
        EXPECT_TRUE(reread.Load(file)) << c.name;
    }
}

TEST_F(HashCache, TheRunsCacheIsWrittenBesideTheLobbysFiles)
{
    const fs::path file = m_root / "work" / kContentHashCacheFileName;
    const LocalContentDatabase scanned = ScanContentRootsWithKnownHashes({ m_root }, file);
    EXPECT_EQ(Hashes(scanned), Hashes(Scan(nullptr)));
    ContentHashCache written;
    ASSERT_TRUE(written.Load(file));
    EXPECT_EQ(written.Size(), 4u);

    // The next scan of the run takes the hashes it already knows.
    RewriteKeepingIdentity(Maps() / "alpha.vdz");
    EXPECT_EQ(Hashes(ScanContentRootsWithKnownHashes({ m_root }, file)), Hashes(scanned));
}
