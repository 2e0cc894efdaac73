// Plain records of the local content and download services: what the content
// scan found, one map mirror index entry and the result of a child process.
// Shared with the lobby; relies only on the standard library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace varnellobby {

// What a child process left behind. exitCode is the exit status, 128 + the
// signal number when a signal ended the child, 127 when the program could not
// be started, and -1 when no child was started (output then names the reason).
struct ProcessResult {
    int32_t exitCode { -1 };
    std::string output;
};

// One archive offered by the map mirror.
struct MapIndexEntry {
    std::string name; // archive file name as the mirror lists it
    std::string url;  // address the archive is fetched from
};

// One engine executable found under a content root.
struct EngineEntry {
    std::string versionLabel;
    std::filesystem::path executable;
    int32_t kind { 0 }; // 0 unknown, 2 native engine executable
};

// One map archive (file or folder) found under a root's maps folder.
struct LocalMapEntry {
    std::string stem;        // file name without its last extension
    std::string fileName;    // file name with extension
    std::string contentHash; // 16 lower-case hex digits; empty for folders and unreadable files
    std::filesystem::path archivePath;
};

// One game: an archive under a root's games folder, or a game listed by a
// package repository index (then fileNameOrTag is the tag, hash the package
// hash and archivePath the package descriptor).
struct LocalGameEntry {
    std::string name;
    std::string fileNameOrTag;
    std::string displayName;
    std::string hash;
    std::filesystem::path archivePath;
    std::vector<std::string> sideNames;
};

// The lobby's picture of what is installed. Built from scratch by one scan
// task, then only read.
struct LocalContentDatabase {
    std::vector<EngineEntry> engines;
    std::vector<LocalMapEntry> maps;
    std::vector<LocalGameEntry> games;
    std::vector<std::filesystem::path> roots;
    std::vector<std::string> messages; // one note per ignored map archive

    // Appends what lies under one content root to engines, maps, games and
    // messages; leaves roots alone. Never fails: unreadable parts count as absent.
    static void Scan(const std::filesystem::path& root, LocalContentDatabase& database);
};

} // namespace varnellobby
