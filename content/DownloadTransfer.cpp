// Temporary-file downloads and stall limits for curl and wget.
#include "content/DownloadTransfer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace varnellobby {

std::vector<std::string> WithStallLimit(std::vector<std::string> argv, TransferTool tool)
{
    if (argv.empty())
        return argv;
    const std::string seconds = std::to_string(kStalledTransferSeconds);
    const std::string connect = std::to_string(kConnectSeconds);
    const std::string retryWindow = std::to_string(kRetryWindowSeconds);
    if (tool == TransferTool::Curl)
        argv.insert(argv.begin() + 1, { "--speed-limit", "1", "--speed-time", seconds, "--connect-timeout", connect,
                                          "--retry-max-time", retryWindow });
    else
        argv.insert(argv.begin() + 1, { "--read-timeout=" + seconds, "--connect-timeout=" + connect,
                                          "--tries=" + std::to_string(kWgetTries) });
    return argv;
}

bool FetchViaTemporaryFile(const std::filesystem::path& destination,
    const std::function<bool(const std::filesystem::path& temporary)>& fetch,
    std::vector<std::string>& log, const StopFlag* stop)
{
    if (stop && stop->load()) {
        log.push_back("sync: download cancelled because the program is closing: " + destination.filename().string());
        return false;
    }
    // A hidden name with a random tail in the same folder: the rename stays on
    // one file system, and the content scan never takes it for an archive.
    std::string hiddenName = ".";
    hiddenName += destination.filename().string();
    hiddenName += ".part-XXXXXX";
    std::string pattern = (destination.parent_path() / hiddenName).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = mkstemp(buffer.data());
    if (fd < 0) {
        log.push_back("sync: failed to create temporary download file in " + destination.parent_path().string() + ": "
            + std::strerror(errno));
        return false;
    }
    close(fd);
    std::filesystem::path temporary(buffer.data());

    std::error_code ec;
    bool fetched = false;
    try {
        fetched = fetch(temporary);
    } catch (...) {
        // The job reports the failure; the partial file must not outlive it.
        std::filesystem::remove(temporary, ec);
        throw;
    }
    if (fetched && std::filesystem::is_regular_file(temporary, ec)) {
        std::filesystem::rename(temporary, destination, ec);
        if (!ec)
            return true;
        log.push_back("sync: failed to move download into place: " + destination.string() + ": " + ec.message());
    }
    std::filesystem::remove(temporary, ec);
    return false;
}

} // namespace varnellobby
