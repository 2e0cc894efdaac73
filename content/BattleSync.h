// The battle sync job: fetches a battle's missing engine (release archives,
// then pakfetch), game (pakfetch) and map (mirror, then pakfetch), and the
// pakfetch commands shown to the user for missing content.
#pragma once

#include "content/DownloadTransfer.h"
#include "content/ProcessRunner.h"

#include <filesystem>
#include <string>
#include <vector>

namespace varnellobby {

class DownloadManager;
struct BattleInfo;
struct Settings;

// Worker body; reports through PushStatus and ends with the final locked step.
void RunBattleSyncJob(DownloadManager& manager, const BattleInfo& battle, const Settings& settings);

// Looks the map up in the mirror's listing (matched names first, then the
// candidate names) and fetches the first that downloads into writeDir/maps.
bool DownloadMapFromMirror(const std::string& mapName, const Settings& settings, const std::string& curl,
    const std::string& wget, const std::filesystem::path& writeDir, std::vector<std::string>& log,
    const ProgressSink& progress, const StopFlag* stop = nullptr);

// One line per missing item naming the pakfetch command that fetches it, names
// quoted for a POSIX shell; "All required content appears local." when none.
std::vector<std::string> DescribeMissingContentCommands(const BattleInfo& battle);

// The final text of a failed sync: "sync failed" and up to six log lines that
// say what failed, one per line.
std::string SyncFailureSummary(const std::vector<std::string>& syncLog);

} // namespace varnellobby
