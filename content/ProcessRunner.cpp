// Child-process runner: posix_spawn with an environment built beforehand and
// only the standard descriptors handed over, the merged output read through a
// close-on-exec pipe while watching the stop flag, and the logged variants.
#include "content/ProcessRunner.h"

#include "content/DownloadText.h"
#include "core/Core.h"
#include "core/TextUtil.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace varnellobby {

namespace {

constexpr const char* kPasswordVariable = "VARNEL_LOBBY_PASSWORD";
constexpr size_t kReadChunk = 4096;
constexpr size_t kLoggedLineBytes = 180;
// Longest unfinished progress line kept while looking for a line end.
constexpr size_t kMaxPendingProgressBytes = 4096;
// How often a waiting runner looks at the stop flag.
constexpr int kStopPollMilliseconds = 50;
// Time a stopped child gets to end on SIGTERM before its group is killed.
constexpr std::chrono::milliseconds kStopGracePeriod { 2000 };

using ChunkHandler = std::function<void(const char*, size_t)>;

bool IsPasswordEntry(const std::string& entry)
{
    const size_t length = std::strlen(kPasswordVariable);
    return entry.compare(0, length, kPasswordVariable) == 0 && (entry.size() == length || entry[length] == '=');
}

// The value of KEY in a KEY=VALUE list, or null.
const std::string* FindVariable(const std::vector<std::string>& environment, const std::string& key)
{
    for (const std::string& entry : environment) {
        if (entry.size() > key.size() && entry.compare(0, key.size(), key) == 0 && entry[key.size()] == '=')
            return &entry;
    }
    return nullptr;
}

bool IsRunnableFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Finds the program the way execvp would, but along the child's own PATH, so
// nothing has to be looked up after the child exists. Empty when not found.
std::string ResolveProgram(const std::string& program, const std::vector<std::string>& environment)
{
    if (program.find('/') != std::string::npos)
        return program;
    std::string searchPath = "/bin:/usr/bin";
    if (const std::string* entry = FindVariable(environment, "PATH"))
        searchPath = entry->substr(5);
    size_t start = 0;
    while (true) {
        const size_t colon = searchPath.find(':', start);
        const std::string folder = searchPath.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        const std::string candidate = folder.empty() ? program : folder + "/" + program;
        if (IsRunnableFile(candidate))
            return candidate;
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return {};
}

// Moves a descriptor above the standard three, keeping it close-on-exec, so
// that the dup2 onto 1 and 2 in the child never hits the descriptor itself.
int LiftDescriptor(int fd)
{
    if (fd > 2)
        return fd;
    const int lifted = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return lifted;
}

std::vector<char*> PointerArray(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The child starts with no blocked signals and SIGPIPE at its default (the
// lobby ignores it for its sockets); optionally in a process group of its own.
void SetChildSignals(posix_spawnattr_t& attributes, bool ownProcessGroup)
{
    sigset_t emptyMask;
    sigemptyset(&emptyMask);
    sigset_t defaultSignals;
    sigemptyset(&defaultSignals);
    sigaddset(&defaultSignals, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &emptyMask);
    posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownProcessGroup) {
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);
}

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

// Reaps the child. With a stop flag the wait keeps watching it, since a child
// may close its output long before it exits.
std::optional<int> WaitForChild(pid_t pid, const StopFlag* stop, bool& stopped)
{
    int status = 0;
    if (stop != nullptr && !stopped) {
        int pauseMilliseconds = 1;
        while (true) {
            const pid_t waited = ::waitpid(pid, &status, WNOHANG);
            if (waited == pid)
                return status;
            if (waited < 0 && errno != EINTR)
                return std::nullopt;
            if (stop->load()) {
                stopped = true;
                EndChildGroup(pid);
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
    const ChunkHandler& onChunk, const StopFlag* stop)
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
    int readFd = LiftDescriptor(fds[0]);
    int writeFd = LiftDescriptor(fds[1]);
    if (readFd < 0 || writeFd < 0) {
        if (readFd >= 0)
            ::close(readFd);
        if (writeFd >= 0)
            ::close(writeFd);
        result.output = "pipe failed";
        return result;
    }

    // Everything the child needs is built here, before it exists.
    std::vector<std::string> childEnvironment = BuildChildEnvironment(environment);
    std::vector<std::string> arguments = argv;
    const std::string program = ResolveProgram(argv.front(), childEnvironment);
    std::vector<char*> argumentPointers = PointerArray(arguments);
    std::vector<char*> environmentPointers = PointerArray(childEnvironment);

    if (program.empty()) {
        ::close(readFd);
        ::close(writeFd);
        result.exitCode = 127;
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // The pipe's own descriptors are close-on-exec; only the copies on 1 and 2 survive.
    posix_spawn_file_actions_adddup2(&actions, writeFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writeFd, STDERR_FILENO);
    // In its own process group the child would be stopped by the terminal if
    // it tried to read from it; none of the tools needs input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Nothing else crosses over: a descriptor some library opened without
    // close-on-exec must not reach a downloader, an unpacker or the engine.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // Its own process group lets a stop end a shell's children too, which
    // could otherwise keep running and hold the output pipe open.
    SetChildSignals(attributes, true);

    pid_t pid = -1;
    const int spawnError = ::posix_spawn(&pid, program.c_str(), &actions, &attributes,
        argumentPointers.data(), environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(writeFd);

    if (spawnError != 0) {
        ::close(readFd);
        if (spawnError == EAGAIN || spawnError == ENOMEM) {
            result.output = "fork failed";
            return result;
        }
        // The program exists as a child slot but could not be executed.
        result.exitCode = 127;
        return result;
    }

    bool stopped = false;
    bool outputCut = false;
    char buffer[kReadChunk];
    while (true) {
        if (StopRequested(stop)) {
            stopped = true;
            break;
        }
        if (stop != nullptr) {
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
    if (stopped)
        EndChildGroup(pid);

    const std::optional<int> status = WaitForChild(pid, stop, stopped);
    if (status && WIFEXITED(*status))
        result.exitCode = WEXITSTATUS(*status);
    else if (status && WIFSIGNALED(*status))
        result.exitCode = 128 + WTERMSIG(*status);
    if (stopped && result.exitCode == 0)
        result.exitCode = 128 + SIGTERM;
    return result;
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

std::vector<std::pair<std::string, std::string>> SplitEnvironmentAssignments(const std::vector<std::string>& environment)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& entry : environment) {
        const size_t equals = entry.find('=');
        if (equals == std::string::npos || equals == 0)
            continue;
        pairs.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
    }
    return pairs;
}

std::vector<std::string> BuildChildEnvironment(const std::vector<std::string>& additions)
{
    std::vector<std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string text(*entry);
        if (!IsPasswordEntry(text))
            environment.push_back(std::move(text));
    }
    for (const auto& [key, value] : SplitEnvironmentAssignments(additions)) {
        if (key == kPasswordVariable)
            continue;
        std::string assignment = key + "=" + value;
        bool replaced = false;
        for (std::string& existing : environment) {
            if (existing.size() > key.size() && existing.compare(0, key.size(), key) == 0 && existing[key.size()] == '=') {
                existing = assignment;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            environment.push_back(std::move(assignment));
    }
    return environment;
}

BackgroundChild StartBackgroundProcess(const BackgroundChildSpec& spec)
{
    BackgroundChild child;
    if (spec.argv.empty() || spec.program.empty()) {
        child.error = "empty command";
        return child;
    }
    // Everything the child needs is built here, before it exists.
    std::vector<std::string> childEnvironment = BuildChildEnvironment(spec.environment);
    std::vector<std::string> arguments = spec.argv;
    const std::string program = ResolveProgram(spec.program.string(), childEnvironment);
    if (program.empty()) {
        child.error = std::strerror(ENOENT);
        return child;
    }
    std::vector<char*> argumentPointers = PointerArray(arguments);
    std::vector<char*> environmentPointers = PointerArray(childEnvironment);

    int outputFd = -1;
    if (!spec.outputFile.empty()) {
        outputFd = ::open(spec.outputFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
        if (outputFd >= 0)
            outputFd = LiftDescriptor(outputFd);
    }
    struct stat folderInfo {};
    const bool changeFolder = !spec.workingFolder.empty() && ::stat(spec.workingFolder.c_str(), &folderInfo) == 0
        && S_ISDIR(folderInfo.st_mode);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (changeFolder)
        posix_spawn_file_actions_addchdir_np(&actions, spec.workingFolder.c_str());
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
    }
    // Descriptors of windows, sockets and pipes the lobby opened without
    // close-on-exec must not reach the child either.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    SetChildSignals(attributes, false);

    pid_t pid = -1;
    const int spawnError = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argumentPointers.data(),
        environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (outputFd >= 0)
        ::close(outputFd);
    if (spawnError != 0) {
        child.forkFailed = spawnError == EAGAIN || spawnError == ENOMEM;
        child.error = std::strerror(spawnError);
        return child;
    }
    child.pid = static_cast<int32_t>(pid);
    return child;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
    const StopFlag* stop)
{
    return RunChild(argv, environment, nullptr, stop);
}

bool RunSyncCommand(const std::vector<std::string>& argv, std::vector<std::string>& log,
    const std::vector<std::string>& environment, const StopFlag* stop)
{
    std::vector<std::string> shown = environment;
    shown.insert(shown.end(), argv.begin(), argv.end());
    log.push_back("sync running: " + EscapeControlCharacters(ShellQuoteCommand(shown)));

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
    log.push_back("sync running: " + EscapeControlCharacters(ShellQuoteCommand(argv)));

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
