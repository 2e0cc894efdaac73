// Where the outside tools and the download folder are: the search for tool
// executables (configured path, engine folders, PATH), the user's home as the
// engine sees it and the folder downloads write into.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varnellobby {

struct Settings;

// Names tried for each tool, in order.
std::vector<std::string> CurlToolNames();
std::vector<std::string> WgetToolNames();
std::vector<std::string> TarToolNames();
std::vector<std::string> SevenZipToolNames();
std::vector<std::string> PakfetchToolNames();

// A regular file (links followed) that this process may execute.
bool IsExecutableOnPath(const std::filesystem::path& path);
inline bool IsUsableExecutable(const std::filesystem::path& path) { return IsExecutableOnPath(path); }

// The configured path when it is executable, else the first name found along
// PATH; empty when nothing is found.
std::string ResolveToolExecutable(const std::string& configuredPath, const std::vector<std::string>& names);

// pakfetch: the configured path, then the engine executable's folders, then
// every folder below the default engine roots, then PATH; empty when none.
std::string ResolvePakfetchExecutable(const std::string& configuredPakfetch, const std::string& engineExecutable,
    const std::vector<std::string>& names);
std::string ResolvePakfetchExecutable(const Settings& settings, const std::vector<std::string>& names);

// The pakfetch executable the settings show, in canonical form: the configured
// path (whether or not it exists); else "pakfetch" or "pakfetch-static" in the
// engine's folder, its "bin" folder or its parent (only when the engine path
// is known, not "(auto)"); else along the search path, whose empty entries are
// skipped and where each name is also tried with ".exe"; "(PATH)" when nothing
// is found or there is no search path (nullopt). The settings form reads PATH.
std::string ResolvePakfetchDisplayPath(const std::string& configuredPakfetch, const std::string& engineDisplayPath,
    const std::optional<std::string>& searchPath);
std::string ResolvePakfetchDisplayPath(const Settings& settings, const std::string& engineDisplayPath);

// HOME, or "." when it is unset or empty.
std::string EngineUserHome();

// The first content path, else HOME/.config/varnel.
std::filesystem::path ContentWriteDir(const std::vector<std::filesystem::path>& contentPaths);
std::filesystem::path ContentWriteDir(const Settings& settings);

} // namespace varnellobby
