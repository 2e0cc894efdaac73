// Fetching one file for the download jobs without ever leaving a partial file
// under its final name: the tool writes a temporary file in the destination
// folder, which is renamed into place only when the tool succeeded. Also the
// options that end stalled transfers, and the stop request of a closing program.
#pragma once

#include "content/ProcessRunner.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace varnellobby {

// Seconds without any received byte after which curl or wget give up.
constexpr int kStalledTransferSeconds = 60;
// Seconds a connection may take to open.
constexpr int kConnectSeconds = 30;
// A dead or stalled mirror fails within a few minutes: curl starts no retry
// after this many seconds, and wget makes at most this many tries.
constexpr int kRetryWindowSeconds = 120;
constexpr int kWgetTries = 2;

enum class TransferTool { Curl, Wget };

// The tool's argument vector with the stall and retry bounds added right
// after the executable: curl gets "--speed-limit 1 --speed-time 60
// --connect-timeout 30 --retry-max-time 120", wget "--read-timeout=60
// --connect-timeout=30 --tries=2".
std::vector<std::string> WithStallLimit(std::vector<std::string> argv, TransferTool tool);

// Why a curl or wget run failed, in the tool's own words where it gave any:
// curl's "curl: (N) ..." line (name not resolved, connection refused, the
// HTTP status), else the meaning of the exit code. Empty for exit code 0.
std::string TransferFailureReason(const ProcessResult& result, TransferTool tool);

// Runs `fetch` with a fresh temporary path beside `destination`, then renames
// the temporary file to `destination` when `fetch` returned true and the file
// exists; otherwise removes it, also when `fetch` throws (the exception then
// goes on to the caller). Refuses (false, with a log line) when a stop
// was requested or the temporary file cannot be made.
bool FetchViaTemporaryFile(const std::filesystem::path& destination,
    const std::function<bool(const std::filesystem::path& temporary)>& fetch,
    std::vector<std::string>& log, const StopFlag* stop);

} // namespace varnellobby
