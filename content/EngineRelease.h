// Fetching a ready-built engine archive for a battle's engine version: archive
// names, the release metadata query, the direct addresses, the digest check and
// unpacking with tar or 7z into the engine folder. Runs on the download worker.
#pragma once

#include "content/DownloadTransfer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace varnellobby {

struct BattleInfo;
struct Settings;

// One file of a release: its name, where it is fetched from and, when the
// metadata publishes one, its SHA-256 digest as 64 lower-case hex digits.
// A digest field that is present but not such a digest marks the asset as
// malformed: it is never installed, whatever address it is fetched from.
struct ReleaseAsset {
    std::string name;
    std::string url;
    std::string sha256;
    bool digestMalformed { false };
};

// Base address under which engine releases are published by version. Prefix
// test for the metadata query; VARNEL_ENGINE_RELEASE_URL replaces it.
std::string DefaultEngineReleaseAddress();
// Release metadata query to which the URL-encoded version is appended;
// VARNEL_ENGINE_RELEASE_METADATA_URL replaces it.
std::string EngineReleaseMetadataAddress();

// Archive names a version may be published under, most likely first; empty
// for an empty version.
std::vector<std::string> EngineArchiveNames(const std::string& engineVersion);
std::vector<std::string> EngineArchiveNames(const BattleInfo& battle);

// The folder engine archives are downloaded into: "downloads" in the working
// directory, else in the private state folder; empty when neither exists.
std::filesystem::path EngineDownloadsFolder(const Settings& settings);

// Reads the assets of a release document. False when the text is not a JSON
// object or an asset's "name" or "browser_download_url" is not a string.
bool ParseEngineReleaseAssets(const std::string& document, std::vector<ReleaseAsset>& assets);

// Fetches the release document with curl or wget and returns its assets;
// empty (with a log line) on any failure, empty without a line when neither
// tool is given.
std::vector<ReleaseAsset> QueryEngineReleaseAssets(const std::string& metadataUrl, const std::string& curl,
    const std::string& wget, std::vector<std::string>& log, const StopFlag* stop = nullptr);

// Unpacks the archive (tar for .tar.gz, .tgz, .tar.xz and .tar, else 7z) into a
// temporary folder beside `engineFolder` and renames it into place when the
// unpacker succeeded; nothing is left behind on failure.
bool ExtractEngineArchive(const std::filesystem::path& archive, const std::filesystem::path& engineFolder,
    const std::string& sevenZip, std::vector<std::string>& log, const StopFlag* stop = nullptr);

// Tries the release metadata (when the engine mirror is the default release
// address), then the direct addresses; true once an archive was fetched,
// checked and unpacked into writeDir/engine/<version>. A digest the metadata
// published for an archive name holds for every fetch of that name, the
// direct addresses included. An archive that differs from its published
// digest ends the attempt at once: no other name or address is tried, and
// *digestMismatch is set so the caller can refuse the version for the run.
// The downloads folder is claimed with EnsurePrivateFolder first.
bool DownloadEngineRelease(const std::string& engineVersion, const Settings& settings, const std::string& curl,
    const std::string& wget, const std::string& sevenZip, const std::filesystem::path& writeDir,
    std::vector<std::string>& log, const StopFlag* stop = nullptr, bool* digestMismatch = nullptr);

} // namespace varnellobby
