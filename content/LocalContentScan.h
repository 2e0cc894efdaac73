// Pieces of the local content scan: the map archive test (the content hash is
// in ContentHash.h), package repository indexes, side names and the engine order.
// LocalContentDatabase::Scan (ContentRecords.h) ties them together per root.
#pragma once

#include "content/ContentHash.h"
#include "content/ContentHashCache.h"
#include "content/ContentRecords.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace varnellobby {

// Whether a file under a maps folder looks like a real archive of its kind
// (size and leading signature). Folder archives (.vdd) are not tested.
bool PassesMapArchiveTest(const std::filesystem::path& path, const std::string& lowerExtension);

// Most bytes an inflated package index may hold (real ones hold a few MiB).
constexpr std::size_t kMaxRepositoryIndexBytes = 64 * 1024 * 1024;

// Games listed by repository/versions.gz whose package descriptor exists in
// packagesFolder. An index that inflates beyond maxIndexBytes lists nothing
// and is reported in the program log.
std::vector<LocalGameEntry> ReadRapidRepository(const std::filesystem::path& repositoryFolder,
    const std::filesystem::path& packagesFolder, std::size_t maxIndexBytes = kMaxRepositoryIndexBytes);

// Side names from a game folder's side data files, else the built-in list.
std::vector<std::string> ReadGameSideNames(const std::filesystem::path& gamePath, const std::string& gameName);
// Appends one cleaned side name unless it is empty or already there (any case).
void AddSideName(std::vector<std::string>& names, const std::string& text);
std::vector<std::string> KnownGameSideNames(const std::string& gameName);

// Whether the folder (or a folder below it) holds an engine executable that
// the content scan would list.
bool FolderHoldsEngine(const std::filesystem::path& folder);

// Lower-cased version label, then executable path text.
bool EngineEntryLess(const EngineEntry& left, const EngineEntry& right);

// LocalContentDatabase::Scan with known hashes: archives whose identity the
// cache knows are neither read nor hashed again; new ones are added to it.
void ScanContentRoot(const std::filesystem::path& root, LocalContentDatabase& database, ContentHashCache* cache);

// Scans the roots in order into a new database: repeats (by weakly canonical
// path) and missing folders are skipped, the rest are recorded in roots; then
// engines are made unique by canonical executable path and sorted. With a
// cache (held locked for the scan), unchanged archives are not read again and
// archives no longer found leave the cache.
LocalContentDatabase ScanContentRoots(const std::vector<std::filesystem::path>& roots,
    ContentHashCache* cache = nullptr);

// ScanContentRoots with the process's one known-hash cache, which lives for the
// whole run: read from cacheFile on the first scan (and whenever another file
// is named), written back atomically after a scan that changed it. An empty
// cacheFile keeps the hashes in memory only.
LocalContentDatabase ScanContentRootsWithKnownHashes(const std::vector<std::filesystem::path>& roots,
    const std::filesystem::path& cacheFile);

} // namespace varnellobby
