// The one way this program starts another program: the engine, the download
// and archive tools and the desktop's opener for links and files all come
// through SpawnProcess. The child's environment is built before it exists and
// holds none of the lobby's secrets; it gets descriptors 0, 1 and 2 only, as
// the caller chose them; no shell ever sees its arguments. Relies on
// posix_spawn only.
#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// Where one of the child's standard descriptors comes from.
struct ChildStream {
    enum class Kind { Inherit, DevNull, Descriptor };
    Kind kind { Kind::Inherit };
    int fd { -1 }; // for Kind::Descriptor; stays open in the caller

    static ChildStream Inherit() { return {}; }
    static ChildStream DevNull() { return { Kind::DevNull, -1 }; }
    static ChildStream Descriptor(int fd) { return { Kind::Descriptor, fd }; }
};

struct ProcessSpawnRequest {
    std::string program;                  // searched in the child's PATH when it holds no slash
    std::vector<std::string> argv;        // argument list, argv[0] included
    std::vector<std::string> environment; // KEY=VALUE additions to BuildChildEnvironment
    std::string workingFolder;            // empty: the caller's
    ChildStream input { ChildStream::DevNull() };
    ChildStream output { ChildStream::Inherit() };
    ChildStream error { ChildStream::Inherit() };
    // SameGroup: the caller's process group; OwnGroup: a group of its own, so
    // the caller can end the child with all it started; OwnSession: a new
    // session, away from the caller's terminal and its signals.
    enum class Group { SameGroup, OwnGroup, OwnSession } group { Group::SameGroup };
};

struct ProcessSpawnResult {
    pid_t pid { -1 };
    // 0 on success; else the errno value: ENOENT when the program was not
    // found, EAGAIN or ENOMEM when no process could be made.
    int error { 0 };
};

// Starts the child and returns at once; the caller reaps it.
ProcessSpawnResult SpawnProcess(const ProcessSpawnRequest& request);

// KEY=VALUE strings as pairs; strings without "=" or starting with "=" are skipped.
std::vector<std::pair<std::string, std::string>> SplitEnvironmentAssignments(const std::vector<std::string>& environment);

// True for the variables no child may see: the lobby password and the
// lobby's addresses, which may carry a user and password. Children never
// need them; every address a tool needs is handed over as an argument.
bool IsSecretVariable(const std::string& name);

// The environment a child gets: this process's environment without the secret
// variables, with the additions applied (replacing earlier values; an addition
// of a secret variable is dropped too).
std::vector<std::string> BuildChildEnvironment(const std::vector<std::string>& additions);

// Opens a link or a file with the desktop's default handler ("xdg-open" with
// the target as its one argument) through SpawnProcess: no secret in its
// environment, its standard descriptors on /dev/null, in a session of its own.
// A background thread reaps it. False with the reason when it could not start.
bool OpenWithDesktopHandler(const std::string& target, std::string& error);
