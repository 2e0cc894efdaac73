// Child-process runner: posix_spawn with an environment built beforehand, the
// merged output read through a close-on-exec pipe, and the logged variants.
#include "content/ProcessRunner.h"

#include "content/DownloadText.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace varnellobby {

namespace {

constexpr const char* kPasswordVariable = "VARNEL_LOBBY_PASSWORD";
constexpr size_t kReadChunk = 4096;
constexpr size_t kLoggedLineBytes = 180;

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

ProcessResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
    const ChunkHandler& onChunk)
{
    ProcessResult result;
    if (argv.empty()) {
        result.output = "empty command";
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
    sigset_t emptyMask;
    sigemptyset(&emptyMask);
    sigset_t defaultSignals;
    sigemptyset(&defaultSignals);
    sigaddset(&defaultSignals, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &emptyMask);
    posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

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

    char buffer[kReadChunk];
    while (true) {
        const ssize_t count = ::read(readFd, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        result.output.append(buffer, static_cast<size_t>(count));
        if (onChunk)
            onChunk(buffer, static_cast<size_t>(count));
    }
    ::close(readFd);

    int status = 0;
    pid_t waited = -1;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);

    if (waited == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (waited == pid && WIFSIGNALED(status))
        result.exitCode = 128 + WTERMSIG(status);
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

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    return RunChild(argv, environment, nullptr);
}

bool RunSyncCommand(const std::vector<std::string>& argv, std::vector<std::string>& log,
    const std::vector<std::string>& environment)
{
    std::vector<std::string> shown = environment;
    shown.insert(shown.end(), argv.begin(), argv.end());
    log.push_back("sync running: " + ShellQuoteCommand(shown));

    const ProcessResult result = RunProcess(argv, environment);
    if (!result.output.empty()) {
        for (const std::string& line : SplitLines(result.output, 80)) {
            if (!line.empty())
                log.push_back("sync: " + line.substr(0, kLoggedLineBytes));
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
    std::vector<std::string>& log, const ProgressSink& progress)
{
    log.push_back("sync running: " + ShellQuoteCommand(argv));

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
    };

    const ProcessResult result = RunChild(argv, {}, onChunk);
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
