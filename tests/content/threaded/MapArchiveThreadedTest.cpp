// Several workers unpacking the same archive at once: every call succeeds with
// the one published cache folder and no staging folder is left behind.
#include "content/MapArchive.h"

#include "support/MapFixtures.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <thread>

namespace fs = std::filesystem;

class MapArchiveThreaded : public ombrixtest::TempHomeTest {};

TEST_F(MapArchiveThreaded, ConcurrentExtractionsShareOnePublishedFolder)
{
    const fs::path archive = Home().Root() / "shared.vdz";
    ombrixtest::WriteBytes(archive,
        ombrixtest::BuildZip({ { "maps/shared.vmf", std::string(200000, 'm'), true },
            { "maps/shared.vmt", std::string(300000, 't'), true }, { "mapinfo.lua", "x" } }));
    varnellobby::MapArchiveOptions options;
    options.cacheRoot = Home().Root() / "cache";

    constexpr int kWorkers = 6;
    std::vector<std::string> paths(kWorkers);
    std::vector<std::string> errors(kWorkers);
    std::vector<int> results(kWorkers, -1);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i)
        workers.emplace_back([&, i] { results[i] = varnellobby::ExtractMapArchive(archive.string(), paths[i], errors[i], options); });
    for (std::thread& worker : workers)
        worker.join();

    for (int i = 0; i < kWorkers; ++i) {
        EXPECT_EQ(results[i], 1) << errors[i];
        EXPECT_EQ(paths[i], paths[0]);
    }
    EXPECT_EQ(ombrixtest::ReadFile(paths[0]), std::string(200000, 'm'));
    std::vector<fs::path> top;
    for (const auto& entry : fs::directory_iterator(options.cacheRoot))
        top.push_back(entry.path().filename());
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0], varnellobby::MapCacheFolderName(varnellobby::MapCacheKey(archive.string())));
}
