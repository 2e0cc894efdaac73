// Starting child processes: the scrubbed environment, the program looked up
// along the child's own PATH, and posix_spawn with file actions that hand over
// only the standard descriptors. Nothing runs between fork and exec but what
// posix_spawn itself does, so the lobby's threads and locks cannot interfere.
#include "core/ProcessSpawn.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

constexpr std::array<const char*, 6> kSecretVariables {
    "VARNEL_LOBBY_PASSWORD",
    "VARNEL_MAP_MIRROR_URL",
    "VARNEL_ENGINE_MIRROR_URL",
    "VARNEL_ENGINE_RELEASE_URL",
    "VARNEL_ENGINE_RELEASE_METADATA_URL",
    "OMBRIX_RAPID_REPO_MASTER",
};

std::string VariableName(const std::string& entry)
{
    return entry.substr(0, entry.find('='));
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

std::vector<char*> PointerArray(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A copy of a handed-over descriptor above the standard three, close-on-exec,
// so that placing one stream never overwrites the source of another. -1 when
// the stream hands over no descriptor or the copy failed (errno says why).
int LiftedCopy(const ChildStream& stream)
{
    if (stream.kind != ChildStream::Kind::Descriptor)
        return -1;
    if (stream.fd < 0) {
        errno = EBADF;
        return -1;
    }
    return ::fcntl(stream.fd, F_DUPFD_CLOEXEC, 3);
}

void PlaceStream(posix_spawn_file_actions_t& actions, const ChildStream& stream, int lifted, int target)
{
    switch (stream.kind) {
    case ChildStream::Kind::Inherit:
        break;
    case ChildStream::Kind::DevNull:
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        break;
    case ChildStream::Kind::Descriptor:
        posix_spawn_file_actions_adddup2(&actions, lifted, target);
        break;
    }
}

// The child starts with no blocked signals and SIGPIPE at its default (the
// lobby ignores it for its sockets).
void SetChildAttributes(posix_spawnattr_t& attributes, ProcessSpawnRequest::Group group)
{
    sigset_t emptyMask;
    sigemptyset(&emptyMask);
    sigset_t defaultSignals;
    sigemptyset(&defaultSignals);
    sigaddset(&defaultSignals, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &emptyMask);
    posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (group == ProcessSpawnRequest::Group::OwnGroup) {
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    } else if (group == ProcessSpawnRequest::Group::OwnSession) {
        flags |= POSIX_SPAWN_SETSID;
    }
    posix_spawnattr_setflags(&attributes, flags);
}

} // namespace

bool IsSecretVariable(const std::string& name)
{
    for (const char* secret : kSecretVariables) {
        if (name == secret)
            return true;
    }
    return false;
}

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
        if (!IsSecretVariable(VariableName(text)))
            environment.push_back(std::move(text));
    }
    for (const auto& [key, value] : SplitEnvironmentAssignments(additions)) {
        if (IsSecretVariable(key))
            continue;
        std::string assignment = key + "=" + value;
        const auto existing = std::find_if(environment.begin(), environment.end(),
            [&key](const std::string& entry) { return VariableName(entry) == key; });
        if (existing != environment.end())
            *existing = std::move(assignment);
        else
            environment.push_back(std::move(assignment));
    }
    return environment;
}

ProcessSpawnResult SpawnProcess(const ProcessSpawnRequest& request)
{
    ProcessSpawnResult result;
    if (request.argv.empty()) {
        result.error = EINVAL;
        return result;
    }
    // Everything the child needs is built here, before it exists.
    std::vector<std::string> childEnvironment = BuildChildEnvironment(request.environment);
    std::vector<std::string> arguments = request.argv;
    const std::string program
        = ResolveProgram(request.program.empty() ? request.argv.front() : request.program, childEnvironment);
    if (program.empty()) {
        result.error = ENOENT;
        return result;
    }
    std::vector<char*> argumentPointers = PointerArray(arguments);
    std::vector<char*> environmentPointers = PointerArray(childEnvironment);

    const ChildStream* streams[3] { &request.input, &request.output, &request.error };
    int lifted[3] { -1, -1, -1 };
    for (int target = 0; target < 3; ++target) {
        lifted[target] = LiftedCopy(*streams[target]);
        if (lifted[target] < 0 && streams[target]->kind == ChildStream::Kind::Descriptor) {
            result.error = errno != 0 ? errno : EBADF;
            for (int fd : lifted) {
                if (fd >= 0)
                    ::close(fd);
            }
            return result;
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (!request.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, request.workingFolder.c_str());
    for (int target = 0; target < 3; ++target)
        PlaceStream(actions, *streams[target], lifted[target], target);
    // Nothing else crosses over: a descriptor some library opened without
    // close-on-exec (a window, a socket, a log file) must not reach the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    SetChildAttributes(attributes, request.group);

    pid_t pid = -1;
    const int spawnError = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argumentPointers.data(),
        environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    for (int fd : lifted) {
        if (fd >= 0)
            ::close(fd);
    }
    if (spawnError != 0) {
        result.error = spawnError;
        return result;
    }
    result.pid = pid;
    return result;
}

bool OpenWithDesktopHandler(const std::string& target, std::string& error)
{
    ProcessSpawnRequest request;
    request.program = "xdg-open";
    request.argv = { "xdg-open", target };
    request.input = ChildStream::DevNull();
    request.output = ChildStream::DevNull();
    request.error = ChildStream::DevNull();
    request.group = ProcessSpawnRequest::Group::OwnSession;
    const ProcessSpawnResult started = SpawnProcess(request);
    if (started.pid < 0) {
        error = started.error == ENOENT ? std::string("xdg-open not found") : std::strerror(started.error);
        return false;
    }
    // The opener may run as long as the program it hands the target to; it is
    // reaped whenever it ends, never left behind as a zombie.
    const pid_t pid = started.pid;
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}
