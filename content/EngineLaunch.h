// The file-system and process side of starting the engine: the start script
// written into a private folder, the engine's stale archive cache files, the
// engine child with its environment and log, and the clean-up of the package
// download folders. The lobby window decides when each runs.
#pragma once

#include "content/ProcessRunner.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace varnellobby {

// Claims folder as private (created with its parents, mode 0700, owned by this
// user, not a link), then writes text to folder/fileName with mode 0600
// through a temporary file and a rename. On failure false, with outcome
// "failed to create script directory: ..." or "failed to write <path>".
bool WriteStartScriptFile(const std::filesystem::path& folder, const std::string& fileName, const std::string& text,
    std::filesystem::path& written, std::string& outcome);

// Deletes the regular files directly in folder whose names begin with
// "ArchiveCache" and end in ".lua". Errors are ignored; a listing error ends
// the folder.
void DeleteArchiveCacheFiles(const std::filesystem::path& folder);

struct EngineLaunchSetup {
    std::filesystem::path executable;
    std::filesystem::path scriptPath;
    std::filesystem::path dataFolder;    // VARNEL_DATADIR and VARNEL_WRITEDIR; empty: inherited values stay
    std::filesystem::path workingFolder; // claimed with EnsurePrivateFolder; holds engine.log
};

// "engine.log" in the working folder.
std::filesystem::path EngineLogPath(const std::filesystem::path& workingFolder);

// Starts the engine with its file name and the script path as arguments, in
// the working folder, its output appended to engine.log (see
// OpenPrivateFile; a refused log leaves the output where the lobby's
// goes, and outputRefusal says why). A working folder that cannot be claimed
// as private refuses the start: pid -1 and the reason in error.
BackgroundChild StartEngineProcess(const EngineLaunchSetup& setup);

struct PackageCacheCleanup {
    uint64_t removed { 0 }; // file-system entries removed
    bool failed { false };
    std::string report;     // one line per folder (or refusal), each ending with a line feed
};

// Empties the folders "rapid", "pool" and "cache" of base. A base that is not
// absolute is refused; a folder that resolves outside base is skipped, and
// links inside the folders are removed, never followed.
PackageCacheCleanup CleanPackageCache(const std::filesystem::path& base);

} // namespace varnellobby
