// The map mirror's listing page and the matching of mirror file names against
// the map names battles use. The listing is fetched with curl or wget.
#pragma once

#include "content/ProcessRunner.h"

#include <filesystem>
#include <string>
#include <vector>

namespace varnellobby {

// Fetches baseUrl + "/" with curl (preferred) or wget and returns the archive
// file names linked from the page, unique, in page order. Never fails: the log
// says what went wrong and the list is then empty; `failure` (when given)
// receives why the page could not be read, in the tool's words, and stays
// empty when the page was read. A set stop flag ends the fetch (see RunProcess).
std::vector<std::string> ScanMapMirrorIndex(const std::string& baseUrl, const std::filesystem::path& curl,
    const std::filesystem::path& wget, std::vector<std::string>& log, const StopFlag* stop = nullptr,
    std::string* failure = nullptr);

// The command that fetches the listing page: curl when given, else wget, with
// the options that end a stalled transfer. Empty when neither tool is given.
std::vector<std::string> MapMirrorListingCommand(const std::string& baseUrl, const std::filesystem::path& curl,
    const std::filesystem::path& wget);

// The archive names linked by href= attributes of a listing page.
std::vector<std::string> ParseMapMirrorListing(const std::string& page);

// File names a map of that name may have on the mirror, most likely first.
std::vector<std::string> MapArchiveNameCandidates(const std::string& mapName);

// Whether a listed file is the wanted map; candidates are
// MapArchiveNameCandidates(wantedMap).
bool MirrorFileMatchesMap(const std::string& fileName, const std::string& wantedMap,
    const std::vector<std::string>& candidates);

// Extension (lower-cased) is .vd7, .vdz, .vdd, .vdp or .7z.
bool IsContentArchiveName(const std::string& fileName);
std::string PathToString(const std::filesystem::path& path);
// Appends text unless it is empty or already present.
void AppendUnique(std::vector<std::string>& list, const std::string& text);
bool EndsWith(const std::string& text, const std::string& suffix);

} // namespace varnellobby
