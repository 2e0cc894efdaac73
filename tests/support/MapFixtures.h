// Test fixture pieces for the map preview: writers of small map files, tile
// files and zip archives in memory, and packing of a folder with the real zip
// and 7z programs.
//
// A generated map file holds, in this order: the 84-byte header, the
// heightmap (at offset 84), the minimap when asked for, and the tile table
// when it names tile files. Tile files hold tiles of one solid colour each.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrixtest {

using Bytes = std::vector<std::uint8_t>;

struct TestMapLayout {
    std::int32_t version { 2 };
    std::int32_t mapx { 8 };
    std::int32_t mapy { 8 };
    std::int32_t squareSize { 8 };
    std::int32_t tileSize { 32 };
    float minHeight { 0.0f };
    float maxHeight { 100.0f };
    // Raw sample at (x, z); 0 everywhere when empty.
    std::function<std::uint16_t(int x, int z)> height;
    // A minimap of one RGB565 colour when set.
    std::optional<std::uint16_t> minimapColor;
    // Tile table: (stored name, tile count) per file, then the index grid
    // (((mapx + 3) / 4) * ((mapy + 3) / 4) numbers; filled with 0 when empty).
    std::vector<std::pair<std::string, std::int32_t>> tileFiles;
    std::vector<std::int32_t> tileIndices;
};

// A square map of one minimap colour whose heights rise evenly from -20 at
// the first corner towards 80 at the opposite one.
TestMapLayout SlopeMapLayout(std::int32_t squares, std::uint16_t minimapColor);

Bytes BuildMapFile(const TestMapLayout& layout);
// Byte offsets of the parts BuildMapFile writes.
std::uint64_t MapHeightmapOffset();
std::uint64_t MapTileTableOffset(const TestMapLayout& layout);

// A tile file whose tile k is one solid RGB565 colour, colors[k].
Bytes BuildTileFile(const std::vector<std::uint16_t>& colors);
// One DXT1 block of a solid RGB565 colour.
Bytes SolidDxt1Block(std::uint16_t color);

void PutLE32(Bytes& bytes, std::uint64_t offset, std::uint32_t value);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);

struct ZipTestEntry {
    std::string name;
    std::string data;
    bool deflate { false };
    // Overrides of what the headers declare.
    std::optional<std::uint32_t> declaredSize;
    std::optional<std::uint16_t> method;
};
// A zip archive of the entries and the archive comment.
Bytes BuildZip(const std::vector<ZipTestEntry>& entries, const std::string& comment = {});

// Packs the contents of folder into archive with the real zip or 7z program
// (entry names relative to folder). True when the program succeeded.
bool PackWithZip(const std::filesystem::path& folder, const std::filesystem::path& archive);
bool PackWith7z(const std::filesystem::path& folder, const std::filesystem::path& archive);
// An archive of one entry holding `bytes` zeros, packed from a stream (nothing
// that size is written to disk): 7z format with the entry "maps/zeros.vmf", or
// a zip whose one entry is bzip2-compressed (a method the built-in reader skips).
bool PackZerosWith7z(std::uint64_t bytes, const std::filesystem::path& archive);
bool PackZerosWithBzip2Zip(std::uint64_t bytes, const std::filesystem::path& archive);

} // namespace ombrixtest
