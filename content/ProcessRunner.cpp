// Child-process runner: children started through the one safe spawn path, the
// merged output read through a close-on-exec pipe while watching the stop
// flag, and the logged variants.
#include "content/ProcessRunner.h"

#include "content/DownloadText.h"
#include "core/Core.h"
#include "core/Paths.h"
#include "core/ProcessSpawn.h"
#include "lobby/LobbyText.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace varnellobby {

namespace {

constexpr size_t kReadChunk = 4096;
constexpr size_t kLoggedLineBytes = 180;
// Longest unfinished progress line kept while looking for a line end.
constexpr size_t kMaxPendingProgressBytes = 4096;
// How often a waiting runner looks at the stop flag.
constexpr int kStopPollMilliseconds = 50;
// Time a stopped child gets to end on SIGTERM before its group is killed.
constexpr std::chrono::milliseconds kStopGracePeriod { 2000 };

using ChunkHandler = std::function<void(const char*, size_t)>;

bool StopRequested(const StopFlag* stop)
{
    return stop != nullptr && stop->load();
}

// Ends the child and everything left in its process group: SIGTERM first, then
// SIGKILL once the child is gone or the grace period ran out. The child is not
// reaped here, so its pid, which is also the group's id, cannot have been
// handed to an unrelated process meanwhile.
void EndChildGroup(pid_t pid)
{
    ::kill(-pid, SIGTERM);
    // A stopped process would act on SIGTERM only once continued.
    ::kill(-pid, SIGCONT);
    const auto deadline = std::chrono::steady_clock::now() + kStopGracePeriod;
    while (std::chrono::steady_clock::now() < deadline) {
        siginfo_t info {};
        const int waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (waited == 0 && info.si_pid == pid)
            break;
        if (waited != 0 && errno != EINTR)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Also ends descendants that ignored SIGTERM or are still shutting down.
    ::kill(-pid, SIGKILL);
}

// Asks a watch at most once per polling interval; remembers when it said stop.
class WatchTimer {
public:
    explicit WatchTimer(const ProcessWatch& watch)
        : m_watch(watch)
    {
    }
    bool Active() const { return static_cast<bool>(m_watch); }
    // True when the watch was due (or is asked its last time) and answered
    // that the child must end.
    bool LimitReached(bool last = false)
    {
        if (!m_watch || m_reached)
            return m_reached;
        const auto now = std::chrono::steady_clock::now();
        if (!last && m_asked && now - m_lastAsked < std::chrono::milliseconds(kStopPollMilliseconds))
            return false;
        m_asked = true;
        m_lastAsked = now;
        m_reached = !m_watch(last);
        return m_reached;
    }

private:
    const ProcessWatch& m_watch;
    std::chrono::steady_clock::time_point m_lastAsked {};
    bool m_asked { false };
    bool m_reached { false };
};

// Reaps the child. With a stop flag or a watch the wait keeps polling them,
// since a child may close its output long before it exits.
std::optional<int> WaitForChild(pid_t pid, const StopFlag* stop, bool& stopped, WatchTimer& watch)
{
    int status = 0;
    if ((stop != nullptr || watch.Active()) && !stopped && !watch.LimitReached()) {
        int pauseMilliseconds = 1;
        while (true) {
            const pid_t waited = ::waitpid(pid, &status, WNOHANG);
            if (waited == pid)
                return status;
            if (waited < 0 && errno != EINTR)
                return std::nullopt;
            if (StopRequested(stop)) {
                stopped = true;
                EndChildGroup(pid);
                break;
            }
            if (watch.LimitReached()) {
                ::kill(-pid, SIGKILL);
                break;
            }
            // Most children exit right after closing their output; check
            // often at first, then settle at the flag's polling interval.
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMilliseconds));
            pauseMilliseconds = std::min(pauseMilliseconds * 2, kStopPollMilliseconds);
        }
    }
    pid_t waited = -1;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != pid)
        return std::nullopt;
    return status;
}

ProcessResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
    const ChunkHandler& onChunk, const StopFlag* stop, const ProcessWatch& processWatch = {})
{
    ProcessResult result;
    if (argv.empty()) {
        result.output = "empty command";
        return result;
    }
    if (StopRequested(stop)) {
        result.output = "not started: the program is closing";
        return result;
    }

    int fds[2] { -1, -1 };
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.output = "pipe failed";
        return result;
    }
    const int readFd = fds[0];
    const int writeFd = fds[1];

    ProcessSpawnRequest request;
    request.argv = argv;
    request.environment = environment;
    // In its own process group the child would be stopped by the terminal if
    // it tried to read from it; none of the tools needs input.
    request.input = ChildStream::DevNull();
    request.output = ChildStream::Descriptor(writeFd);
    request.error = ChildStream::Descriptor(writeFd);
    // Its own process group lets a stop end a shell's children too, which
    // could otherwise keep running and hold the output pipe open.
    request.group = ProcessSpawnRequest::Group::OwnGroup;
    const ProcessSpawnResult spawned = SpawnProcess(request);
    ::close(writeFd);
    if (spawned.pid < 0) {
        ::close(readFd);
        if (spawned.error == EAGAIN || spawned.error == ENOMEM) {
            result.output = "fork failed";
            return result;
        }
        // Not found, or found but not executable.
        result.exitCode = 127;
        return result;
    }
    const pid_t pid = spawned.pid;

    bool stopped = false;
    bool outputCut = false;
    WatchTimer watch(processWatch);
    char buffer[kReadChunk];
    while (true) {
        if (StopRequested(stop)) {
            stopped = true;
            break;
        }
        if (watch.LimitReached())
            break;
        if (stop != nullptr || watch.Active()) {
            // Wait for output only a short while, so the flag is seen even
            // when the child prints nothing for minutes.
            pollfd entry { readFd, POLLIN, 0 };
            const int ready = ::poll(&entry, 1, kStopPollMilliseconds);
            if (ready == 0 || (ready < 0 && errno == EINTR))
                continue;
            if (ready < 0)
                break;
        }
        const ssize_t count = ::read(readFd, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        // The pipe is drained to the end either way, so the child never blocks
        // on a full pipe; only the kept copy is bounded.
        const size_t room = kMaxCapturedOutputBytes - std::min(result.output.size(), kMaxCapturedOutputBytes);
        if (static_cast<size_t>(count) > room && !outputCut) {
            outputCut = true;
            Core::Printf("(WW) process runner: output of %s beyond %zu bytes dropped\n",
                EscapeControlCharacters(argv.front()).c_str(), kMaxCapturedOutputBytes);
        }
        result.output.append(buffer, std::min(static_cast<size_t>(count), room));
        if (onChunk)
            onChunk(buffer, static_cast<size_t>(count));
    }
    ::close(readFd);
    // The last ask, now that the output closed: what a child did after the
    // previous one is not missed.
    if (!stopped && watch.LimitReached(true))
        ::kill(-pid, SIGKILL); // a limit ends the group at once: no grace to write on
    else if (stopped)
        EndChildGroup(pid);

    const std::optional<int> status = WaitForChild(pid, stop, stopped, watch);
    if (status && WIFEXITED(*status))
        result.exitCode = WEXITSTATUS(*status);
    else if (status && WIFSIGNALED(*status))
        result.exitCode = 128 + WTERMSIG(*status);
    if (stopped && result.exitCode == 0)
        result.exitCode = 128 + SIGTERM;
    if (watch.LimitReached())
        result.exitCode = 128 + SIGKILL;
    return result;
}

// A command line as the log shows it: no address in it keeps its user and
// password, then quoted for a shell and escaped.
std::string ShownCommand(const std::vector<std::string>& parts)
{
    std::vector<std::string> shown;
    shown.reserve(parts.size());
    for (const std::string& part : parts)
        shown.push_back(part.find("://") == std::string::npos ? part : WithoutUrlCredentials(part));
    return EscapeControlCharacters(ShellQuoteCommand(shown));
}

std::vector<std::string> SplitLines(const std::string& text, size_t limit)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (lines.size() < limit && start <= text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

BackgroundChild StartBackgroundProcess(const BackgroundChildSpec& spec)
{
    BackgroundChild child;
    if (spec.argv.empty() || spec.program.empty()) {
        child.error = "empty command";
        return child;
    }
    int outputFd = -1;
    if (!spec.outputFile.empty()) {
        outputFd = OpenPrivateFile(spec.outputFile, O_APPEND, child.outputRefusal);
        child.outputRefusal = EscapeControlCharacters(child.outputRefusal);
    }
    struct stat folderInfo {};
    const bool changeFolder = !spec.workingFolder.empty() && ::stat(spec.workingFolder.c_str(), &folderInfo) == 0
        && S_ISDIR(folderInfo.st_mode);

    ProcessSpawnRequest request;
    request.program = spec.program.string();
    request.argv = spec.argv;
    request.environment = spec.environment;
    if (changeFolder)
        request.workingFolder = spec.workingFolder.string();
    request.input = ChildStream::Inherit();
    if (outputFd >= 0) {
        request.output = ChildStream::Descriptor(outputFd);
        request.error = ChildStream::Descriptor(outputFd);
    }
    const ProcessSpawnResult spawned = SpawnProcess(request);
    if (outputFd >= 0)
        ::close(outputFd);
    if (spawned.pid < 0) {
        child.forkFailed = spawned.error == EAGAIN || spawned.error == ENOMEM;
        child.error = std::strerror(spawned.error);
        return child;
    }
    child.pid = static_cast<int32_t>(spawned.pid);
    return child;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
    const StopFlag* stop)
{
    return RunChild(argv, environment, nullptr, stop);
}

ProcessResult RunWatchedProcess(const std::vector<std::string>& argv, const ProcessWatch& watch)
{
    return RunChild(argv, {}, nullptr, nullptr, watch);
}

bool RunSyncCommand(const std::vector<std::string>& argv, std::vector<std::string>& log,
    const std::vector<std::string>& environment, const StopFlag* stop)
{
    std::vector<std::string> shown = environment;
    shown.insert(shown.end(), argv.begin(), argv.end());
    log.push_back("sync running: " + ShownCommand(shown));

    // A tool's output may repeat what a server sent; it is logged escaped.
    const ProcessResult result = RunProcess(argv, environment, stop);
    if (!result.output.empty()) {
        for (const std::string& line : SplitLines(result.output, 80)) {
            if (!line.empty())
                log.push_back("sync: " + EscapeControlCharacters(line.substr(0, kLoggedLineBytes)));
        }
    }
    if (result.exitCode != 0) {
        log.push_back("sync command failed with exit " + std::to_string(result.exitCode));
        return false;
    }
    log.push_back("sync command complete");
    return true;
}

bool RunLoggedMapDownload(const std::vector<std::string>& argv, const std::string& name,
    std::vector<std::string>& log, const ProgressSink& progress, const StopFlag* stop)
{
    log.push_back("sync running: " + ShownCommand(argv));

    int lastPercent = -1;
    auto handleLine = [&](const std::string& raw) {
        const std::string line = CleanOutputLine(raw);
        if (line.empty())
            return;
        const int percent = PercentFromText(line);
        if (percent < 0 || percent == lastPercent)
            return;
        lastPercent = percent;
        if (progress)
            progress("map download " + name + ": " + std::to_string(percent) + "%");
    };

    std::string pending;
    auto onChunk = [&](const char* data, size_t size) {
        pending.append(data, size);
        size_t separator = 0;
        while ((separator = pending.find_first_of("\r\n")) != std::string::npos) {
            handleLine(pending.substr(0, separator));
            pending.erase(0, separator + 1);
        }
        // A tool that never ends a line must not grow this without bound; a
        // percent is always near the end of what it printed last.
        if (pending.size() > kMaxPendingProgressBytes)
            pending.erase(0, pending.size() - kMaxPendingProgressBytes);
    };

    const ProcessResult result = RunChild(argv, {}, onChunk, stop);
    if (!pending.empty())
        handleLine(pending);

    if (!result.output.empty()) {
        for (const std::string& raw : SplitLines(result.output, 20)) {
            const std::string line = CleanOutputLine(raw);
            if (!line.empty())
                log.push_back("sync: " + line.substr(0, kLoggedLineBytes));
        }
    }
    if (result.exitCode != 0) {
        log.push_back("sync command failed with exit " + std::to_string(result.exitCode));
        return false;
    }
    if (lastPercent <= 99 && progress)
        progress("map download " + name + ": 100%");
    return true;
}

} // namespace varnellobby
