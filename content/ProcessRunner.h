// Child-process runner of the download jobs: starts a program with an argument
// vector, captures its merged standard output and error, and two logged
// variants. Children are started through SpawnProcess: no code runs between
// fork and exec, they get no descriptor but the standard three and none of the
// lobby's secret variables, and they can be ended through a stop flag.
#pragma once

#include "content/ContentRecords.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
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

// Asked about every 50 ms while a watched child runs, first right after it
// started, and once with `last` true as soon as its output closed (for most
// children all their work is done then; one that runs on is still asked):
// false when the child must end now because a limit was reached.
using ProcessWatch = std::function<bool(bool last)>;

// RunProcess (no environment additions, no stop flag) that also asks the
// watch while the child runs, until it has been reaped. When the watch answers
// false the child's whole process group gets SIGKILL at once (what it would
// still do is unwanted) and the result is 128 + SIGKILL.
ProcessResult RunWatchedProcess(const std::vector<std::string>& argv, const ProcessWatch& watch);

// RunProcess, logging "sync running: ...", up to 80 output lines and the
// outcome into log. True when the exit code is 0.
bool RunSyncCommand(const std::vector<std::string>& argv, std::vector<std::string>& log,
    const std::vector<std::string>& environment = {}, const StopFlag* stop = nullptr);

// Runs a map downloader, turning percentages in its output into
// "map download NAME: N%" lines for progress while it runs; logs the command,
// up to 20 output lines and a failure line. True when the exit code is 0.
bool RunLoggedMapDownload(const std::vector<std::string>& argv, const std::string& name,
    std::vector<std::string>& log, const ProgressSink& progress, const StopFlag* stop = nullptr);

// A child that runs on while the lobby goes on; the caller reaps it.
struct BackgroundChildSpec {
    std::filesystem::path program;         // executable path (searched in PATH when it has no slash)
    std::vector<std::string> argv;         // argument list, argv[0] included
    std::vector<std::string> environment;  // KEY=VALUE additions, as for RunProcess
    std::filesystem::path workingFolder;   // empty, missing or not a folder: the lobby's own
    std::filesystem::path outputFile;      // appended to, see OpenPrivateFile; empty or refused: the lobby's own output
};

struct BackgroundChild {
    int32_t pid { -1 };
    bool forkFailed { false }; // no process could be made; else a failure means the program could not run
    std::string error;         // the system's error text when pid is -1
    std::string outputRefusal; // why the output file was not used; empty when it was (or none was asked for)
};

// Starts the child through SpawnProcess, standard input inherited. Does not wait.
BackgroundChild StartBackgroundProcess(const BackgroundChildSpec& spec);

} // namespace varnellobby
