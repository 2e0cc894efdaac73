// Local content scan speed: a generated tree of 5,000 small maps, 300 games
// and 10 engines scanned, against a plain read of the same files; a rescan
// with known hashes (unchanged, and after one map was added) against a plain
// walk that stats the same files; the content hash's throughput; and one or
// four big archives hashed against a plain read of them (one file's hash is a
// chain of dependent steps, so only several files are hashed side by side).
#include "content/ContentHash.h"
#include "content/ContentHashCache.h"
#include "content/LocalContentScan.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// These counts serve twice: the generated tree is built from them and the scan results are checked
// against them, so changing one changes both sides together.
constexpr int kMaps = 5000;
constexpr int kGames = 300;
constexpr int kEngines = 10;
constexpr size_t kMapBytes = 4 * 1024;
constexpr size_t kGameBytes = 64 * 1024;

// The size must be at least 2, because the first two bytes are overwritten after the body is
// filled with 'x'. The temporary stream closes at the end of its statement, so the whole file is
// written out before the function returns.
void WriteBytes(const fs::path& path, size_t size, char first, char second)
{
    std::string body(size, 'x');
    body[0] = first;
    body[1] = second;
    std::ofstream(path, std::ios::binary) << body;
}

// Archives generated in a temporary folder, made once per run and removed at exit.
class TempArchives {
public:
    // mkdtemp replaces the six X's in place, so it needs a writable string that ends in them. The
    // result points into that local string and is copied into m_root before the string goes away.
    explicit TempArchives(const std::string& prefix)
    {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        m_root = mkdtemp(pattern.data());
    }
    ~TempArchives() { fs::remove_all(m_root); }
    // A copy would own the same folder, and the first of the two destroyed would delete it under
    // the other.
    TempArchives(const TempArchives&) = delete;
    TempArchives& operator=(const TempArchives&) = delete;

    const fs::path& Root() const { return m_root; }
    // Paths in the order they were added, which the big archive benchmarks use to pick the first
    // one or four by index.
    const std::vector<fs::path>& Files() const { return m_files; }

protected:
    void Add(const fs::path& path, size_t size, char first, char second)
    {
        WriteBytes(path, size, first, second);
        m_files.push_back(path);
    }

private:
    fs::path m_root;
    std::vector<fs::path> m_files;
};

// The generated content root.
class GeneratedTree : public TempArchives {
public:
    // The base constructor has already made the root folder when this body runs. Each subfolder is
    // created before its files because an ofstream does not create missing folders.
    GeneratedTree()
        : TempArchives("ombrix-scan-bench")
    {
        fs::create_directories(Root() / "maps");
        fs::create_directories(Root() / "games");
        for (int i = 0; i < kMaps; ++i)
            Add(Root() / "maps" / ("map_" + std::to_string(i) + ".vdz"), kMapBytes, 'P', 'K');
        for (int i = 0; i < kGames; ++i)
            Add(Root() / "games" / ("game_" + std::to_string(i) + ".vdz"), kGameBytes, 'P', 'K');
        // Engines go in folders torvik_100.0 to torvik_109.0. Their scripts are written directly
        // rather than through Add, so Files() holds only the 5,300 archives and the plain read
        // skips the scripts.
        for (int i = 0; i < kEngines; ++i) {
            const fs::path folder = Root() / "engine" / ("torvik_" + std::to_string(100 + i) + ".0");
            fs::create_directories(folder);
            std::ofstream(folder / "torvik") << "#!/bin/sh\n";
            // A file created by ofstream has no execute permission, so it is set here.
            fs::permissions(folder / "torvik", fs::perms::owner_all);
        }
    }

    // Archive bytes only: 5,000 x 4,096 + 300 x 65,536 = 40,140,800. The small engine scripts are
    // left out.
    size_t TotalBytes() const { return kMaps * kMapBytes + kGames * kGameBytes; }
};

// The tree is built on the first call and then shared by the benchmarks that use it. They call
// this before their timing loop so that the building is not timed, and a benchmark that changes
// the folder must restore it for the others.
const GeneratedTree& Tree()
{
    static GeneratedTree tree;
    return tree;
}

void BM_ScanGeneratedTree(benchmark::State& state)
{
    const GeneratedTree& tree = Tree();
    for (auto _ : state) {
        varnellobby::LocalContentDatabase database = varnellobby::ScanContentRoots({ tree.Root() });
        if (database.maps.size() != kMaps || database.games.size() != kGames || database.engines.size() != kEngines)
            state.SkipWithError("scan found the wrong number of entries");
        benchmark::DoNotOptimize(database);
    }
    // Set after the loop, when the iteration count is final. The plain read reports the same total
    // per pass, so the two byte rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(tree.TotalBytes()));
    state.counters["files"] = static_cast<double>(tree.Files().size());
}
BENCHMARK(BM_ScanGeneratedTree)->Unit(benchmark::kMillisecond);

// The floor the scan is measured against: open and read every archive once.
void BM_PlainReadOfSameFiles(benchmark::State& state)
{
    const GeneratedTree& tree = Tree();
    // Allocated once outside the timed loop. With 8 KiB blocks a map takes one read with data and
    // a game eight, each followed by a read that returns 0 at the end of the file.
    std::vector<char> buffer(8192);
    for (auto _ : state) {
        size_t total = 0;
        for (const fs::path& path : tree.Files()) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ssize_t count = 0;
            while ((count = ::read(fd, buffer.data(), buffer.size())) > 0)
                total += static_cast<size_t>(count);
            ::close(fd);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(tree.TotalBytes()));
}
BENCHMARK(BM_PlainReadOfSameFiles)->Unit(benchmark::kMillisecond);

// The first scan that fills an empty hash cache.
void BM_FirstScanFillingTheCache(benchmark::State& state)
{
    const GeneratedTree& tree = Tree();
    for (auto _ : state) {
        // Declared inside the loop so that each pass starts with no known hashes. One declared
        // outside would turn later passes into rescans.
        varnellobby::ContentHashCache cache;
        varnellobby::LocalContentDatabase database = varnellobby::ScanContentRoots({ tree.Root() }, &cache);
        benchmark::DoNotOptimize(database);
    }
}
BENCHMARK(BM_FirstScanFillingTheCache)->Unit(benchmark::kMillisecond);

// A rescan of the unchanged tree: every archive is known to the cache.
void BM_RescanUnchangedTree(benchmark::State& state)
{
    const GeneratedTree& tree = Tree();
    varnellobby::ContentHashCache cache;
    // This untimed scan fills the cache and is also the reference for the hash check after the
    // loop.
    const varnellobby::LocalContentDatabase full = varnellobby::ScanContentRoots({ tree.Root() }, &cache);
    for (auto _ : state) {
        varnellobby::LocalContentDatabase database = varnellobby::ScanContentRoots({ tree.Root() }, &cache);
        benchmark::DoNotOptimize(database);
    }
    // The cached answers must be the full scan's.
    const varnellobby::LocalContentDatabase again = varnellobby::ScanContentRoots({ tree.Root() }, &cache);
    // Maps are compared position by position, so this relies on both scans listing the unchanged
    // tree in the same order.
    for (size_t i = 0; i < full.maps.size(); ++i) {
        if (again.maps[i].contentHash != full.maps[i].contentHash)
            state.SkipWithError("a cached hash differs from the full scan's");
    }
    state.counters["files"] = static_cast<double>(tree.Files().size());
}
BENCHMARK(BM_RescanUnchangedTree)->Unit(benchmark::kMillisecond);

// A rescan after one map was added (the map is removed again untimed).
void BM_RescanAfterOneMapAdded(benchmark::State& state)
{
    const GeneratedTree& tree = Tree();
    varnellobby::ContentHashCache cache;
    varnellobby::ScanContentRoots({ tree.Root() }, &cache);
    int serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The serial gives each pass a path that this cache has not met before: added_0, added_1
        // and so on. Reusing one name could let an entry from an earlier pass answer for the new
        // file.
        const fs::path added = tree.Root() / "maps" / ("added_" + std::to_string(serial++) + ".vdz");
        WriteBytes(added, kMapBytes, 'P', 'K');
        state.ResumeTiming();
        varnellobby::LocalContentDatabase database = varnellobby::ScanContentRoots({ tree.Root() }, &cache);
        benchmark::DoNotOptimize(database);
        state.PauseTiming();
        // The check and the removal run with the clock stopped. Removing the map brings the tree
        // back to 5,000, which the next pass and the other benchmarks count on.
        if (database.maps.size() != kMaps + 1)
            state.SkipWithError("the added map was not found");
        fs::remove(added);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RescanAfterOneMapAdded)->Unit(benchmark::kMillisecond);

// The floor a rescan is measured against: walk the same folders and stat
// every entry, reading nothing.
void BM_PlainStatWalkOfSameTree(benchmark::State& state)
{
    const GeneratedTree& tree = Tree();
    for (auto _ : state) {
        size_t total = 0;
        // The iterator also yields folders but not the root itself: 5,300 archives, 10 scripts and
        // 13 folders make 5,323 stats per pass. The sum includes folder sizes and only keeps the
        // work from being optimized away.
        for (const auto& entry : fs::recursive_directory_iterator(tree.Root())) {
            struct stat info {};
            if (::stat(entry.path().c_str(), &info) == 0)
                total += static_cast<size_t>(info.st_size);
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_PlainStatWalkOfSameTree)->Unit(benchmark::kMillisecond);

// Writing and reading back the cache file of the whole tree.
void BM_CacheFileSaveAndLoad(benchmark::State& state)
{
    const GeneratedTree& tree = Tree();
    varnellobby::ContentHashCache cache;
    varnellobby::ScanContentRoots({ tree.Root() }, &cache);
    // The file sits beside the root, not in it, so walks of the tree do not meet it. For the same
    // reason the tree's destructor does not delete it, and it is removed after the loop. The
    // root's random suffix keeps the name distinct between runs.
    const fs::path file = tree.Root().parent_path() / (tree.Root().filename().string() + "-cache.txt");
    for (auto _ : state) {
        cache.Save(file);
        // A new cache for each pass, so the size check cannot be met by entries left from an
        // earlier load.
        varnellobby::ContentHashCache loaded;
        if (!loaded.Load(file) || loaded.Size() != cache.Size())
            state.SkipWithError("the cache file did not read back");
    }
    fs::remove(file);
}
BENCHMARK(BM_CacheFileSaveAndLoad)->Unit(benchmark::kMillisecond);

void BM_ContentHashThroughput(benchmark::State& state)
{
    std::vector<unsigned char> data(static_cast<size_t>(state.range(0)));
    // Since 131 is odd, each run of 256 bytes holds every byte value once: 0, 131, 6 (262 - 256),
    // 137 and so on.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 131u);
    for (auto _ : state) {
        // Each pass starts again from the seed, so all passes hash the same input to the same
        // value.
        uint64_t hash = varnellobby::ContentHashUpdate(varnellobby::kContentHashSeed, data.data(), data.size());
        benchmark::DoNotOptimize(hash);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ContentHashThroughput)->Arg(8192)->Arg(16 << 20);

constexpr size_t kBigArchiveBytes = 16 << 20;

// Four archives of 16 MiB.
class BigArchives : public TempArchives {
public:
    BigArchives()
        : TempArchives("ombrix-big-archives")
    {
        // The second byte runs through K, L, M and N, so no two of the archives have the same
        // content.
        for (int i = 0; i < 4; ++i)
            Add(Root() / ("big_" + std::to_string(i) + ".vdz"), kBigArchiveBytes, 'P', static_cast<char>('K' + i));
    }
};

// Kept apart from Tree() so that the 64 MiB are written only when a big archive benchmark runs.
const BigArchives& Big()
{
    static BigArchives archives;
    return archives;
}

void BM_HashBigArchives(benchmark::State& state)
{
    const BigArchives& big = Big();
    // Must not exceed 4, the number of archives made, because Files() is indexed without a bounds
    // check.
    const size_t count = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        // New jobs for each pass, so an empty hash afterwards means that this pass did not fill it
        // in.
        std::vector<varnellobby::ArchiveHashJob> jobs(count);
        for (size_t i = 0; i < count; ++i)
            jobs[i].path = big.Files()[i];
        varnellobby::TestAndHashArchives(jobs);
        for (const varnellobby::ArchiveHashJob& job : jobs) {
            if (job.hash.empty())
                state.SkipWithError("an archive was not hashed");
        }
    }
    // With four archives one pass counts 4 x 16,777,216 = 67,108,864 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * kBigArchiveBytes));
}
BENCHMARK(BM_HashBigArchives)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_PlainReadOfBigArchives(benchmark::State& state)
{
    const BigArchives& big = Big();
    const size_t count = static_cast<size_t>(state.range(0));
    // Sized by the constant from the content headers rather than a number of its own, so this
    // baseline follows when that block size changes.
    std::vector<char> buffer(varnellobby::kContentReadBlock);
    for (auto _ : state) {
        size_t total = 0;
        for (size_t i = 0; i < count; ++i) {
            const int fd = ::open(big.Files()[i].c_str(), O_RDONLY | O_CLOEXEC);
            ssize_t read = 0;
            // The local variable hides the function of the same name, so the call needs the
            // leading ::. The loop stops at the end of the file (0) or on an error (-1), and
            // neither is added to the total.
            while ((read = ::read(fd, buffer.data(), buffer.size())) > 0)
                total += static_cast<size_t>(read);
            ::close(fd);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * kBigArchiveBytes));
}
BENCHMARK(BM_PlainReadOfBigArchives)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace
