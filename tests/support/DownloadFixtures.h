// Test helpers for the download jobs: archives built with the real tar and 7z,
// a PATH that lacks chosen tools, and waiting for the download manager.
#pragma once

#include "content/DownloadManager.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ombrixtest {

// Builds an archive of `files` (relative path -> contents, executables when the
// path ends in "torvik" or "varnel") with the real tar (.tar.gz) or 7z (.7z,
// chosen by the extension of `archive`). Returns false when the tool failed.
bool BuildArchive(const std::filesystem::path& archive, const std::map<std::string, std::string>& files);

// A folder of links to every program in /usr/bin and /bin except `without`,
// to be used as PATH.
std::filesystem::path MakePathWithout(const std::vector<std::string>& without);

// Waits (up to two minutes) until the manager is no longer busy, then joins its
// worker. False on time-out.
bool WaitUntilIdle(varnellobby::DownloadManager& manager);

// Moves every queued event out of the manager.
std::vector<varnellobby::DownloadEvent> TakeEvents(varnellobby::DownloadManager& manager);

// The texts of the events, in order.
std::vector<std::string> EventTexts(const std::vector<varnellobby::DownloadEvent>& events);

// Every file below the folder whose name contains ".part-" or ".unpack-".
std::vector<std::filesystem::path> LeftoverTemporaries(const std::filesystem::path& folder);

// True when every text of `expected` appears in `texts`, in this order.
inline bool InOrder(const std::vector<std::string>& texts, const std::vector<std::string>& expected)
{
    auto position = texts.begin();
    for (const auto& text : expected) {
        position = std::find(position, texts.end(), text);
        if (position == texts.end())
            return false;
        ++position;
    }
    return true;
}

} // namespace ombrixtest
