// Readers of the engine's map file (.vmf), tile files (.vmt), map-definition
// file (.vmd) and "mapinfo.lua" as the map preview uses them. Pure functions
// on bytes and texts, plus small file readers; safe on any thread.
//
// Every offset and size read from a file is checked with 64-bit arithmetic
// against the bytes actually present; nothing is read past the end.
#pragma once

#include "maps/MapFileData.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mappreview {

inline constexpr std::int32_t kMaxMapSquares = 16384;
inline constexpr std::int32_t kMaxSquareSize = 4096;
// Heights beyond this magnitude cannot come from a real map and would overflow
// the mesh's arithmetic.
inline constexpr float kMaxHeightMagnitude = 1.0e6f;
inline constexpr std::uint32_t kMaxTileFiles = 1024;
inline constexpr std::uint64_t kTileRecordBytes = 680;
inline constexpr std::uint64_t kTileFileHeaderBytes = 32;
inline constexpr int kMinimapSize = 1024;

// Little-endian 32-bit value at the offset; false when fewer than 4 bytes remain.
bool ReadU32At(const std::vector<std::uint8_t>& bytes, std::uint64_t offset, std::int32_t& value);

// Decodes width x height pixels of four-colour DXT1 blocks starting at offset
// into RGBA8; false when the blocks do not fit in the bytes.
bool DecodeDxt1(const std::vector<std::uint8_t>& bytes, std::uint64_t offset, int width, int height,
    std::vector<std::uint8_t>& pixels);

std::string ToLowerAsciiCopy(const std::string& text);

// "key = true/false" somewhere in the text (case ignored), in time linear in
// the text however often the key repeats; see the source.
bool MapInfoBool(const std::string& text, const std::string& key);
// "key = <number>", first occurrence of the key only; false when absent.
bool MapInfoNumber(const std::string& text, const std::string& key, float& value);
// Keeps each line's text before its first "--"; every line keeps its line feed.
std::string StripLuaLineComments(const std::string& text);

// Reads the whole regular file (at most maxBytes); false when it cannot be
// opened, is not a regular file or is larger than the cap.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
    std::uint64_t maxBytes = UINT64_MAX);
bool ReadWholeText(const std::filesystem::path& path, std::string& text, std::uint64_t maxBytes = 16u << 20);

// Parses a map file's bytes: header checks, heightmap, minimap and tile table.
// On a failed check returns false with map.message set; map.path is set on success.
bool ParseMapFile(const std::vector<std::uint8_t>& bytes, const std::string& path, MapFileData& map);

// Reads the water settings beside the map file ("mapinfo.lua" in the folder
// above, else the .vmd file) and sets hasWaterPlane (and, from a .vmd, the
// height range).
void ReadWaterSettings(MapFileData& map, const std::filesystem::path& mapFile);

// One tile file loaded for the mosaic.
struct LoadedTileFile {
    std::vector<std::uint8_t> bytes;
    std::uint64_t first { 0 };
    std::uint64_t count { 0 };
};

// Where a tile file named in the map's table lives: the stored name as a path
// inside the map's folder (never absolute, never through "..", a link or a
// non-folder), else its last path component inside the map's folder; either
// only when it names a regular file (not a link). Empty when the name is
// unusable or no such file exists.
std::filesystem::path TileFilePath(const std::filesystem::path& mapFolder, const std::string& storedName);

// Loads and checks one tile file that must hold at least `count` tiles.
bool LoadTileFile(const std::filesystem::path& path, std::uint64_t count, LoadedTileFile& tile);

} // namespace mappreview
