// The map mirror jobs of the download manager: the index refresh that reads the
// mirror's listing into the manager's map index, and the download of chosen map
// archives into the content write folder. Also the one-file map fetch that the
// battle sync shares.
#pragma once

#include "content/DownloadTransfer.h"
#include "content/ProcessRunner.h"

#include <filesystem>
#include <string>
#include <vector>

namespace varnellobby {

class DownloadManager;
struct Settings;

// Worker bodies; each ends with the manager's final locked step.
void RunMapIndexRefreshJob(DownloadManager& manager, const Settings& settings);
void RunMapDownloadJob(DownloadManager& manager, const Settings& settings, const std::vector<std::string>& names);

// The mirror address without one trailing "/".
std::string MirrorBaseAddress(const std::string& mirrorUrl);

// Fetches one map archive from `url` to `destination` with curl (preferred) or
// wget through a temporary file, reporting progress for `name` to `progress`.
// False without running anything when neither tool is given, when a stop was
// requested or when the address begins with "-".
bool FetchMapArchive(const std::string& curl, const std::string& wget, const std::filesystem::path& destination,
    const std::string& url, const std::string& name, std::vector<std::string>& log, const ProgressSink& progress,
    const StopFlag* stop);

} // namespace varnellobby
