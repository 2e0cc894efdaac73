// Argument vectors of the outside download and archive tools. Each builder
// returns the full vector, the resolved executable first; nothing is run here.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace varnellobby {

using ArgumentVector = std::vector<std::string>;

// curl: engine archive to a file, map archive to a file (with progress bar and
// folder creation), release metadata and the mirror listing to standard output.
// The engine archive and the release metadata follow redirects only to https.
ArgumentVector CurlEngineArchiveCommand(const std::string& curl, const std::filesystem::path& destination, const std::string& url);
ArgumentVector CurlMapArchiveCommand(const std::string& curl, const std::filesystem::path& destination, const std::string& url);
ArgumentVector CurlReleaseMetadataCommand(const std::string& curl, const std::string& url);
// Fetches baseUrl + "/".
ArgumentVector CurlMirrorListingCommand(const std::string& curl, const std::string& baseUrl);

// wget: the same four uses; the engine archive and the release metadata
// follow no redirect.
ArgumentVector WgetEngineArchiveCommand(const std::string& wget, const std::filesystem::path& destination, const std::string& url);
ArgumentVector WgetMapArchiveCommand(const std::string& wget, const std::filesystem::path& destination, const std::string& url);
ArgumentVector WgetReleaseMetadataCommand(const std::string& wget, const std::string& url);
ArgumentVector WgetMirrorListingCommand(const std::string& wget, const std::string& baseUrl);

// Unpacks archive into folder.
ArgumentVector TarExtractCommand(const std::string& tar, const std::filesystem::path& archive, const std::filesystem::path& folder);
ArgumentVector SevenZipExtractCommand(const std::string& sevenZip, const std::filesystem::path& archive, const std::filesystem::path& folder);

// pakfetch fetches into the content write folder.
ArgumentVector PakfetchEngineCommand(const std::string& pakfetch, const std::filesystem::path& writeDir, const std::string& engineVersion);
ArgumentVector PakfetchGameCommand(const std::string& pakfetch, const std::filesystem::path& writeDir, const std::string& gameName);
ArgumentVector PakfetchMapCommand(const std::string& pakfetch, const std::filesystem::path& writeDir, const std::string& mapName);
// Environment additions for pakfetch: the master index address when the
// repository source is "wendrick", nothing otherwise.
std::vector<std::string> PakfetchEnvironment(const std::string& rapidRepoSource, const std::string& masterUrl);

} // namespace varnellobby
