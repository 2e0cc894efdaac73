// Cost of reading hostile and huge map files on a preview worker: a
// "mapinfo.lua" that repeats a key (the reader must stay linear in the text),
// and the preparation of the largest legal map (16384 x 16384 squares) from a
// map folder and from a zip archive, each against a plain read of the same files.
#include "maps/MapFormats.h"
#include "maps/MapPreviewPrepare.h"
#include "support/MapFixtures.h"

#include "BenchFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

BenchFolder& Folder()
{
    static BenchFolder folder("ombrix-map-files-bench");
    return folder;
}

void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A "mapinfo.lua" that names hasWaterPlane again and again before the only
// "=": every occurrence sends a naive reader to the end of the text.
std::string RepeatedKeyText(size_t bytes)
{
    std::string text;
    while (text.size() + 20 < bytes)
        text += "hasWaterPlane ";
    text += "= 1\n";
    return text;
}

// The whole reading of a map folder's water settings from that file.
void MapInfoRepeatedKey(benchmark::State& state)
{
    const size_t bytes = size_t(state.range(0));
    const fs::path root = Folder().Root() / ("mapinfo-" + std::to_string(bytes));
    const std::string text = RepeatedKeyText(bytes);
    WriteText(root / "mapinfo.lua", text);
    const fs::path mapFile = root / "maps" / "m.vmf";
    for (auto _ : state) {
        MapFileData map;
        map.minHeight = -10.0f;
        map.maxHeight = 10.0f;
        mappreview::ReadWaterSettings(map, mapFile);
        benchmark::DoNotOptimize(map.hasWaterPlane);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(MapInfoRepeatedKey)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The key reader alone on the same text in memory (no file, no allocation
// of the file's bytes).
void MapInfoBoolRepeatedKey(benchmark::State& state)
{
    const std::string text = RepeatedKeyText(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(mappreview::MapInfoBool(text, "hasWaterPlane"));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(MapInfoBoolRepeatedKey)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

constexpr int kLargestMap = 16384;

// The largest legal map: heightmap, minimap and a tile table (no mosaic is
// built beyond 2048 squares, so only the map file itself is read).
const fs::path& LargestMapFolder()
{
    static const fs::path root = [] {
        const fs::path folder = Folder().Root() / "largest";
        ombrixtest::TestMapLayout layout;
        layout.mapx = kLargestMap;
        layout.mapy = kLargestMap;
        layout.minHeight = -100.0f;
        layout.maxHeight = 400.0f;
        layout.minimapColor = 0x3A6B;
        layout.height = [](int x, int z) { return std::uint16_t((x * 37 + z * 91) % 65536); };
        layout.tileFiles = { { "tiles.vmt", 4 } };
        ombrixtest::WriteBytes(folder / "maps" / "largest.vmf", ombrixtest::BuildMapFile(layout));
        ombrixtest::WriteBytes(folder / "maps" / "tiles.vmt", ombrixtest::BuildTileFile({ 0xF800, 0x07E0, 0x001F, 0xFFE0 }));
        return folder;
    }();
    return root;
}

const fs::path& LargestMapArchive()
{
    static const fs::path archive = [] {
        const fs::path path = Folder().Root() / "largest.vdz";
        ombrixtest::PackWithZip(LargestMapFolder(), path);
        return path;
    }();
    return archive;
}

std::uint64_t ReadPlain(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    std::uint64_t total = 0;
    while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0)
        total += std::uint64_t(in.gcount());
    return total;
}

// Archive options with an empty cache, made outside the timing.
varnellobby::MapArchiveOptions FreshCache(benchmark::State& state)
{
    state.PauseTiming();
    const fs::path cache = Folder().Root() / "cache";
    std::error_code ignored;
    fs::remove_all(cache, ignored);
    varnellobby::MapArchiveOptions options;
    options.cacheRoot = cache;
    state.ResumeTiming();
    return options;
}

// Arg 0: the map folder; 1: the zip archive, unpacked into a fresh cache each time.
void PrepareLargestMap(benchmark::State& state)
{
    const bool archive = state.range(0) == 1;
    const fs::path source = archive ? LargestMapArchive() : LargestMapFolder();
    for (auto _ : state) {
        const varnellobby::MapArchiveOptions options = FreshCache(state);
        PreparedMapPreview prepared;
        const std::string error = mappreview::PrepareMapPreviewData(source.string(), options, prepared);
        if (!error.empty())
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(prepared.vertices.data());
    }
    state.SetLabel(archive ? "zip archive" : "map folder");
}
BENCHMARK(PrepareLargestMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Only the unpacking of the zip archive into a fresh cache (the first step of
// the archive's preparation above).
void ExtractLargestArchive(benchmark::State& state)
{
    const fs::path archive = LargestMapArchive();
    for (auto _ : state) {
        const varnellobby::MapArchiveOptions options = FreshCache(state);
        std::string mapFile;
        std::string error;
        if (!varnellobby::ExtractMapArchive(archive.string(), mapFile, error, options))
            state.SkipWithError(error.c_str());
    }
}
BENCHMARK(ExtractLargestArchive)->Unit(benchmark::kMillisecond)->Iterations(3);

// Reading the same files whole, in 1 MiB blocks: the floor for the preparation.
void PlainReadLargestMap(benchmark::State& state)
{
    const bool archive = state.range(0) == 1;
    const fs::path source = archive ? LargestMapArchive() : LargestMapFolder() / "maps" / "largest.vmf";
    std::uint64_t bytes = 0;
    for (auto _ : state)
        bytes = ReadPlain(source);
    state.SetLabel(std::string(archive ? "zip archive, " : "map file, ") + std::to_string(bytes >> 20) + " MiB");
}
BENCHMARK(PlainReadLargestMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
