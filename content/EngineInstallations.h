// Stateless rules for engine installations and the engine's data folders:
// default content roots, engine executables and kinds, version labels and the
// engine shown when none is configured. Every file-system failure gives a
// plain answer; nothing here logs.
#pragma once

#include "content/ContentRecords.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace varnellobby {

struct Settings;

// Engine kinds found by the scan.
constexpr int32_t kEngineKindUnknown = 0;
constexpr int32_t kEngineKindNative = 2;

// File names of engine executables, in the order they are tried.
std::vector<std::string> EngineExecutableNames();

// Regular file (links followed) that this process may execute (access check).
bool IsExecutableFile(const std::filesystem::path& path);
// Regular file (links followed) with at least one execute bit in its mode.
bool IsEngineExecutableFile(const std::filesystem::path& path);
int32_t EngineKindOf(const std::filesystem::path& executable);
bool IsEngineKindUsable(int32_t kind);

// The version folder's name ("bin", "x64", ... skipped once), without a
// leading "varnel " and then a leading "torvik_".
std::string EngineVersionLabel(const std::filesystem::path& executable);

// Weakly canonical text of the path; empty for an empty path.
std::string CanonicalPathString(const std::filesystem::path& path);
std::filesystem::path CanonicalParentFolder(const std::filesystem::path& path);

// HOME/.varnel, or the relative ".varnel" without HOME.
std::filesystem::path DefaultEngineDataDir();
// The engine's data folder for a launch: the first content path, else
// HOME/.config/varnel, or ".varnel" without HOME.
std::filesystem::path LaunchDataFolder(const std::vector<std::filesystem::path>& contentPaths);
std::filesystem::path LaunchDataFolder(const Settings& settings);
// The four folders scanned before the configured content paths.
std::vector<std::filesystem::path> DefaultContentRoots();

// The configured engine in canonical form, else the first usable scanned
// engine, else "(auto)".
std::string ResolveEngineExecutable(const std::string& configuredEngine, const std::vector<EngineEntry>& engines);
std::string ResolveEngineExecutable(const Settings& settings, const std::vector<EngineEntry>& engines);

} // namespace varnellobby
