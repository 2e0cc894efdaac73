// Map archive extraction and the map cache: unpacks the map, tile and
// map-definition files and "mapinfo.lua" of one packed map archive (.vdz zip,
// .vd7 7z) into a cache folder of its own, with a built-in zip reader and an
// outside 7z program as fallback. Runs on a worker thread; keeps no state
// between calls and takes no locks (everything shared lies on disk).
//
// Layout of a cache folder (named after a hash of the archive's path, size and
// modification time, so a changed archive gets a new folder):
//   <cache>/<hash>/maps/<base name>   every .vmf, .vmt and .vmd file
//   <cache>/<hash>/mapinfo.lua        the shallowest "mapinfo.lua" of the archive
// Entries never choose where a file goes: only their base name is used, in
// folders this code picks. A folder is filled under a temporary name and
// renamed when complete, so a folder that exists is complete:
//   <cache>/<hash>.partial-<pid>-<process start ticks>-<n>
// Every failure removes it; one that a crashed or killed run left behind is
// removed by RemoveStaleMapStaging at the next start.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varnellobby {

struct MapArchiveOptions {
    // Folder that holds the per-archive folders; empty: Paths::MapArchivesDir().
    std::filesystem::path cacheRoot;
    // A 7z program named by a setting; used when executable. Otherwise 7z, 7za
    // and 7zr are looked up in the absolute folders of PATH only.
    std::string sevenZipPath;
    // Caps on unpacked data, per file and in total, for the zip reader and 7z
    // alike. A declared size above a cap, data that inflate to more or less
    // than declared, or 7z output that grows past a cap while it runs end the
    // extraction with an error (7z's whole process group is killed).
    std::uint64_t maxEntryBytes { std::uint64_t(1) << 30 };
    std::uint64_t maxTotalBytes { std::uint64_t(4) << 30 };
    // Longest time 7z may run; past it, it is killed the same way.
    std::chrono::milliseconds maxUnpackTime { std::chrono::minutes(5) };
};

// Unpacks the map files of the archive into its cache folder (or finds them
// there) and returns true with the path of the map file. On failure returns
// false with the error text; no cache folder is left behind.
bool ExtractMapArchive(const std::string& archive, std::string& mapFile, std::string& error);
bool ExtractMapArchive(const std::string& archive, std::string& mapFile, std::string& error,
    const MapArchiveOptions& options);

// The staging folder this process fills next for a cache folder.
std::filesystem::path MapStagingFolder(const std::filesystem::path& cacheFolder);
// Removes the staging folders directly below the cache root (empty:
// Paths::MapArchivesDir()) whose process no longer runs; folders of running
// processes, this one included, stay. Returns how many were removed.
size_t RemoveStaleMapStaging(const std::filesystem::path& cacheRoot = {});

// The first regular file (at any depth) whose lower-cased extension is ".vmf";
// empty when none, when the folder does not exist or the walk fails.
std::filesystem::path FindFirstMapFile(const std::filesystem::path& folder);

// "<archive>:<size>:<last-write ticks>", empty when the archive cannot be
// examined; the cache folder's name is MapCacheFolderName of it.
std::string MapCacheKey(const std::string& archive);
// Decimal text of a 64-bit FNV-1a hash of the key (the same in every run).
std::string MapCacheFolderName(std::string_view key);

// Little-endian values at an offset; 0 when the buffer is too short.
std::uint16_t ReadLE16(const std::vector<std::uint8_t>& bytes, std::uint64_t offset);
std::uint32_t ReadLE32(const std::vector<std::uint8_t>& bytes, std::uint64_t offset);

// Names tried for the 7z program: 7z and 7za before 7zr for a zip archive
// (7zr cannot unpack zip), 7zr first otherwise.
std::vector<std::string> SevenZipNamesFor(bool zipArchive);
// The configured program when executable, else the first of the names found
// in an absolute folder of PATH (empty and relative entries are skipped, so
// nothing in the current folder is run). Empty when none.
std::string FindSevenZipProgram(const std::string& configured, const std::vector<std::string>& names);

} // namespace varnellobby
