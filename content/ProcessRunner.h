// Child-process runner of the download jobs: starts a program with an argument
// vector, captures its merged standard output and error, and two logged
// variants. Children are spawned without running code between fork and exec,
// get no descriptor but the standard three, never inherit the lobby password
// variable, and can be ended through a stop flag.
#pragma once

#include "content/ContentRecords.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace varnellobby {

// Most bytes of a child's merged output kept in ProcessResult::output; the rest
// is read and dropped, with one warning in the program log. Generous for a
// mirror listing or release metadata, yet bounded against a hostile peer.
constexpr std::size_t kMaxCapturedOutputBytes = 16 * 1024 * 1024;

// Receives one progress line ("map download NAME: 42%").
using ProgressSink = std::function<void(const std::string&)>;

// Set by another thread when the program is closing: no further child is
// started, and a running one is ended.
using StopFlag = std::atomic<bool>;

// Runs argv[0] (searched in the child's PATH when it has no slash) with the
// given KEY=VALUE additions and waits for it. A program that cannot be started
// gives exitCode 127 and empty output; see ProcessResult for the rest.
// The child runs in its own process group with standard input from /dev/null.
// With a stop flag: when it is already set nothing is started (exitCode -1);
// when it becomes set while the child runs, the child's whole group gets
// SIGTERM, then SIGKILL after a short grace period, and the result is a
// failure (128 + the ending signal; a child that still exited 0 counts as
// ended by SIGTERM, since its work was cut short).
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
    const StopFlag* stop = nullptr);

// RunProcess, logging "sync running: ...", up to 80 output lines and the
// outcome into log. True when the exit code is 0.
bool RunSyncCommand(const std::vector<std::string>& argv, std::vector<std::string>& log,
    const std::vector<std::string>& environment = {}, const StopFlag* stop = nullptr);

// Runs a map downloader, turning percentages in its output into
// "map download NAME: N%" lines for progress while it runs; logs the command,
// up to 20 output lines and a failure line. True when the exit code is 0.
bool RunLoggedMapDownload(const std::vector<std::string>& argv, const std::string& name,
    std::vector<std::string>& log, const ProgressSink& progress, const StopFlag* stop = nullptr);

// KEY=VALUE strings as pairs; strings without "=" or starting with "=" are skipped.
std::vector<std::pair<std::string, std::string>> SplitEnvironmentAssignments(const std::vector<std::string>& environment);

// The environment a child gets: this process's environment without
// VARNEL_LOBBY_PASSWORD, with the additions applied (replacing earlier
// values; an addition of the password variable is dropped too).
std::vector<std::string> BuildChildEnvironment(const std::vector<std::string>& additions);

} // namespace varnellobby
