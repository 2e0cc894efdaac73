// Temporary-file downloads and stall limits for curl and wget.
#include "content/DownloadTransfer.h"

#include "content/DownloadText.h"
#include "core/TextUtil.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace varnellobby {

// Prepares, wraps and explains single curl or wget runs without starting a process itself.
// WithStallLimit changes the command before the run, FetchViaTemporaryFile surrounds the run that
// its callback performs, and TransferFailureReason turns the finished result into text. They share
// only the constants and types of the header and do not call each other; the caller joins them. An
// empty argument vector comes back unchanged, since there is no executable to insert after.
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

namespace {

// The exit codes of wget as its manual lists them.
std::string WgetExitMeaning(int code)
{
    // These numbers have other meanings for curl, so the two tables must not be mixed: 7 is a
    // protocol error here and a failed connection there.
    switch (code) {
    case 1:
        return "generic error";
    case 2:
        return "command line not understood";
    case 3:
        return "file I/O error";
    case 4:
        return "network failure (name not resolved, connection refused or lost)";
    case 5:
        return "TLS verification failure";
    case 6:
        return "authentication failure";
    case 7:
        return "protocol error";
    case 8:
        return "the server answered with an HTTP error";
    default:
        return "exit code " + std::to_string(code);
    }
}

// Used only when curl printed no message of its own. Code 22 arises when curl is told to fail on
// HTTP errors; codes without a case are shown as a number.
std::string CurlExitMeaning(int code)
{
    switch (code) {
    case 6:
        return "could not resolve host";
    case 7:
        return "could not connect to the server";
    case 22:
        return "the server answered with an HTTP error";
    case 28:
        return "timed out";
    case 35:
        return "TLS handshake failed";
    case 60:
        return "server certificate not trusted";
    default:
        return "exit code " + std::to_string(code);
    }
}

} // namespace

std::string TransferFailureReason(const ProcessResult& result, TransferTool tool)
{
    const char* name = tool == TransferTool::Curl ? "curl" : "wget";
    if (result.exitCode == 0)
        return {};
    // Tested before the tool tables, so a cancelled run is not reported as a fault of the network
    // or the server.
    if (result.exitCode == -1)
        return "cancelled: the program is closing";
    // 127 is the shell convention for a command that was not found. When there is output,
    // something did run, and the text or code is explained further down instead.
    if (result.exitCode == 127 && result.output.empty())
        return std::string(name) + " could not be started";
    if (tool == TransferTool::Curl) {
        // -S makes curl say why on its error output, which the runner merges in.
        const std::string marker = "curl: (";
        // The search runs from the end, so after several attempts the last message is shown, not
        // that of an earlier try. The cut ends at the line feed, or at the end of the output when
        // there is none.
        const size_t found = result.output.rfind(marker);
        if (found != std::string::npos) {
            const size_t end = result.output.find('\n', found);
            const std::string line = CleanOutputLine(result.output.substr(found, end == std::string::npos ? std::string::npos : end - found));
            if (!line.empty())
                return EscapeControlCharacters(line);
        }
        return std::string(name) + ": " + CurlExitMeaning(result.exitCode);
    }
    // By convention a process ended by signal N is reported as 128 + N, so 143 becomes "ended by
    // signal 15".
    if (result.exitCode > 128)
        return std::string(name) + " ended by signal " + std::to_string(result.exitCode - 128);
    return std::string(name) + ": " + WgetExitMeaning(result.exitCode) + " (exit " + std::to_string(result.exitCode) + ")";
}

bool FetchViaTemporaryFile(const std::filesystem::path& destination,
    const std::function<bool(const std::filesystem::path& temporary)>& fetch,
    std::vector<std::string>& log, const StopFlag* stop)
{
    // Tested before the temporary file exists, so there is nothing to remove. The flag is not read
    // again here: a fetch that should end early has to watch it itself.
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
    // mkstemp overwrites the six X characters in place, so it needs a writable, zero-terminated
    // copy of the pattern. For "map.sd7" that is ".map.sd7.part-XXXXXX" in the destination folder.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = mkstemp(buffer.data());
    if (fd < 0) {
        log.push_back("sync: failed to create temporary download file in " + destination.parent_path().string() + ": "
            + std::strerror(errno));
        return false;
    }
    // Only the reserved name is needed. The file already exists and is empty, so fetch must be
    // able to write over an existing file.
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
    // A true result alone is not enough: when the tool reports success but left no regular file,
    // the call still fails.
    if (fetched && std::filesystem::is_regular_file(temporary, ec)) {
        // On POSIX the rename replaces an existing destination in one step, so a reader sees
        // either the old file or the complete new one.
        std::filesystem::rename(temporary, destination, ec);
        if (!ec)
            return true;
        log.push_back("sync: failed to move download into place: " + destination.string() + ": " + ec.message());
    }
    // Reached after a failed fetch, a missing file or a failed rename. The result is ignored,
    // since a file that is already gone is no error.
    std::filesystem::remove(temporary, ec);
    return false;
}

} // namespace varnellobby
