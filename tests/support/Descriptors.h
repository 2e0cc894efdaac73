// Test fixture piece: the descriptors this process holds open on a file, each
// with its close-on-exec flag, read from /proc/self/fd.
#pragma once

#include <filesystem>
#include <vector>

namespace ombrixtest {

struct OpenDescriptor {
    int fd { -1 };
    bool closeOnExec { false };
};

// Every descriptor of this process whose target is the file (compared after
// resolving links).
std::vector<OpenDescriptor> DescriptorsOpenOn(const std::filesystem::path& file);

} // namespace ombrixtest
