// Checks for names and addresses that arrive from a server or from release
// metadata before they decide where a file goes or what a tool is asked to
// fetch, and shell quoting for commands shown to the user. Pure functions.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varnellobby {

// True when the name can be used as one file or folder name inside a folder:
// not empty, not "." or "..", no "/" or "\", no control characters, and no
// leading "-" (a tool would read it as an option).
bool IsSafeDownloadName(std::string_view name);

// Joins folder and name when the name passes IsSafeDownloadName and the result
// lies directly inside the folder once both are made canonical. On refusal the
// result stays empty and the reason is written to `error`.
bool SafeDestinationInFolder(const std::filesystem::path& folder, std::string_view name,
    std::filesystem::path& destination, std::string& error);

// True when the host part of an address names this machine's loopback
// interface (127.0.0.0/8, "localhost" or "[::1]").
bool IsLoopbackAddress(std::string_view url);

// Engine archives become programs the user runs, so they are fetched only over
// https, or over plain http from the loopback interface. An address that starts
// with "-" or holds white space or control characters is refused.
bool IsAllowedArchiveAddress(std::string_view url);

// The text between single quotes for a POSIX shell; a single quote inside
// becomes '\''. Nothing in the result is expanded by the shell.
std::string ShellSingleQuote(std::string_view text);

// Reads a release digest of the form "sha256:<64 hex digits>" (the prefix in
// any letter case). Returns the lower-cased hex digits, or empty when the text
// is not such a digest.
std::string ParseSha256Digest(std::string_view digest);

} // namespace varnellobby
