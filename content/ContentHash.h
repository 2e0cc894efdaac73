// The content hash of archive files: a 64-bit FNV-1a style hash over every
// byte, started from the lobby's own seed, and the reading that feeds it.
// Each step of the hash waits for the previous one, so one file cannot be
// hashed faster than the multiplier's latency allows; many files are read in
// large blocks and hashed side by side, which keeps the multiplier busy.
#pragma once

#include "content/ContentHashCache.h"

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace varnellobby {

constexpr uint64_t kContentHashSeed = 0x14650fb0739d0383ULL;
constexpr uint64_t kContentHashPrime = 0x100000001b3ULL;

// Bytes read from an archive at a time.
constexpr size_t kContentReadBlock = 256 * 1024;

// One FNV-1a style pass over bytes, continuing from state.
uint64_t ContentHashUpdate(uint64_t state, const unsigned char* data, size_t size);
// 16 lower-case hex digits of a hash state.
std::string FormatContentHash(uint64_t state);
// The hash text of a whole file; empty when it cannot be opened or read.
std::string ContentHashOfFile(const std::filesystem::path& path);

// The map archive test on what is known before hashing: the file's size and
// up to its first 8 bytes (got of them).
bool MapArchiveHeadPasses(uint64_t size, const unsigned char* head, size_t got, const std::string& lowerExtension);

// One archive to test and hash, and what came of it.
struct ArchiveHashJob {
    std::filesystem::path path; // relative to folderFd when that is an open folder
    int folderFd { AT_FDCWD };  // AT_FDCWD: the path is taken as it is
    std::string lowerExtension;
    bool testAsMap { false };
    // The file's identity as the caller's stat saw it; when not known, it is
    // read from the opened file.
    FileIdentity identity;
    bool identityKnown { false };

    bool vanished { false }; // the file was gone when it was to be opened
    bool opened { false };   // the file could be opened (and its identity read)
    bool passes { true };    // the map test's answer (true when not tested)
    std::string hash;        // empty when the test failed or a read failed
};

// Runs the jobs: opens each file once, applies the map test when asked (a
// file that cannot be opened fails it) and hashes the whole file. Several
// files are read and hashed at a time; the results are those of one file at
// a time.
void TestAndHashArchives(std::span<ArchiveHashJob> jobs);

} // namespace varnellobby
