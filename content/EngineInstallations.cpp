// Engine installation rules: executables, kinds, version labels and the
// engine's default data folders.
#include "content/EngineInstallations.h"

#include "content/DownloadText.h"
#include "content/ToolSearch.h"

#include <cstdlib>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace varnellobby {

namespace {

// Answers which files count as engines, how they are labelled and which folders the engine uses.
// Each call reads HOME or the file system afresh and keeps nothing, so answers follow changes on
// disk. File-system errors become false or a less resolved path. ResolveEngineExecutable joins the
// parts: it tests scanned entries with IsExecutableFile and returns the chosen path through
// CanonicalPathString.
std::string HomeOrEmpty()
{
    const char* home = std::getenv("HOME");
    return home == nullptr ? std::string() : std::string(home);
}

} // namespace

std::vector<std::string> EngineExecutableNames()
{
    return { "torvik", "varnel" };
}

bool IsExecutableFile(const fs::path& path)
{
    std::error_code error;
    if (path.empty() || !fs::is_regular_file(path, error) || error)
        return false;
    return ::access(path.c_str(), X_OK) == 0;
}

bool IsEngineExecutableFile(const fs::path& path)
{
    // Any execute bit counts, even one that does not apply to this user. A file can therefore be
    // of the native kind and still fail IsExecutableFile.
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return false;
    return S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

int32_t EngineKindOf(const fs::path& executable)
{
    return IsEngineExecutableFile(executable) ? kEngineKindNative : kEngineKindUnknown;
}

bool IsEngineKindUsable(int32_t kind)
{
    return kind == kEngineKindUnknown || kind == kEngineKindNative;
}

std::string EngineVersionLabel(const fs::path& executable)
{
    fs::path folder = executable.parent_path();
    const std::string folderName = ToLower(folder.filename().string());
    // Case is ignored and one level is skipped: "varnel 105.1/bin/varnel" is labelled from "varnel
    // 105.1", while "win64/bin/varnel" is labelled "win64".
    if (folderName == "bin" || folderName == "x64" || folderName == "x86" || folderName == "win64" || folderName == "windows")
        folder = folder.parent_path();
    std::string label = folder.filename().string();
    // Both prefixes are seven characters long and are cut in this order: "varnel torvik_9" becomes
    // "9", but "torvik_varnel 9" becomes "varnel 9".
    if (label.rfind("varnel ", 0) == 0)
        label.erase(0, 7);
    if (label.rfind("torvik_", 0) == 0)
        label.erase(0, 7);
    return label;
}

std::string CanonicalPathString(const fs::path& path)
{
    if (path.empty())
        return {};
    std::error_code error;
    // The weak form accepts a path whose last parts do not exist, so an engine that was removed
    // still has a text. The absolute path used as fallback leaves links unresolved.
    fs::path canonical = fs::weakly_canonical(path, error);
    if (!error)
        return canonical.string();
    error.clear();
    fs::path absolute = fs::absolute(path, error);
    if (!error)
        return absolute.string();
    return path.string();
}

fs::path CanonicalParentFolder(const fs::path& path)
{
    // The parent is taken before links are resolved, so a linked file gives the folder of the
    // link, not that of its target.
    const fs::path parent = path.parent_path();
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(parent, error);
    return error ? parent : canonical;
}

fs::path DefaultEngineDataDir()
{
    const std::string home = HomeOrEmpty();
    if (home.empty())
        return ".varnel";
    return fs::path(home) / ".varnel";
}

fs::path LaunchDataFolder(const std::vector<fs::path>& contentPaths)
{
    if (!contentPaths.empty())
        return contentPaths.front();
    const std::string home = HomeOrEmpty();
    if (home.empty())
        return ".varnel";
    return fs::path(home) / ".config" / "varnel";
}

std::vector<fs::path> DefaultContentRoots()
{
    const fs::path home(EngineUserHome());
    return {
        home / ".varnel",
        home / ".config" / "varnel",
        home / ".local" / "share" / "varnel",
        home / ".local" / "share" / "Torvik",
    };
}

std::string ResolveEngineExecutable(const std::string& configuredEngine, const std::vector<EngineEntry>& engines)
{
    // The configured path is returned without testing that it exists or can run.
    if (!configuredEngine.empty())
        return CanonicalPathString(configuredEngine);
    for (const EngineEntry& engine : engines) {
        // The order of the list decides; entries this process may not execute are passed over.
        if (IsExecutableFile(engine.executable))
            return CanonicalPathString(engine.executable);
    }
    return "(auto)";
}

} // namespace varnellobby
