// Lists this process's descriptors on one file from /proc/self/fd.
#include "support/Descriptors.h"

#include <fcntl.h>

#include <string>
#include <system_error>

namespace ombrixtest {

std::vector<OpenDescriptor> DescriptorsOpenOn(const std::filesystem::path& file)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // The links in /proc/self/fd show resolved absolute paths, so the wanted path must be resolved
    // too before comparing.
    const fs::path wanted = fs::weakly_canonical(file, error);
    std::vector<OpenDescriptor> found;
    // If the folder cannot be opened, the error overload yields no entries and the result is
    // empty.
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code readError;
        const fs::path target = fs::read_symlink(entry.path(), readError);
        if (readError || target != wanted)
            continue;
        const int fd = std::stoi(entry.path().filename().string());
        // Fails when the descriptor is no longer open, and the entry is then skipped.
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags < 0)
            continue;
        found.push_back({ fd, (flags & FD_CLOEXEC) != 0 });
    }
    return found;
}

} // namespace ombrixtest
