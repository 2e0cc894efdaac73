// Search for the outside tools' executables and the download folder rules.
#include "content/ToolSearch.h"

#include "content/EngineInstallations.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace varnellobby {

namespace {

// Tries each name in one folder before moving to the next, so folder order outranks name order:
// with PATH "/a:/b" and names 7z, 7za, the file /a/7za wins over /b/7z.
std::string SearchPath(const std::vector<std::string>& names)
{
    const char* value = std::getenv("PATH");
    if (value == nullptr)
        return {};
    const std::string searchPath(value);
    size_t start = 0;
    while (true) {
        const size_t colon = searchPath.find(':', start);
        const std::string folder = searchPath.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        for (const std::string& name : names) {
            // An empty element stands for the current folder: the bare name is tested.
            const std::string candidate = folder.empty() ? name : folder + "/" + name;
            if (IsExecutableOnPath(candidate))
                return candidate;
        }
        // Tested only after the last element was searched. For "/a:" the colon is at 2, start
        // becomes 3, and substr(3) yields the empty last element, which is still tried.
        if (colon == std::string::npos)
            return {};
        start = colon + 1;
    }
}

// Every folder below root in walk order; a link to a folder is listed but not
// entered, and the walk ends quietly at its first error.
void CollectFoldersBelow(const fs::path& root, std::vector<fs::path>& folders)
{
    std::error_code error;
    fs::recursive_directory_iterator walk(root, error);
    const fs::recursive_directory_iterator end;
    while (!error && walk != end) {
        // Kept apart from the walk's own error, so an entry whose type cannot be read is skipped
        // without ending the walk.
        std::error_code typeError;
        if (walk->is_directory(typeError) && !typeError)
            folders.push_back(walk->path());
        walk.increment(error);
    }
}

} // namespace

std::vector<std::string> CurlToolNames() { return { "curl" }; }
std::vector<std::string> WgetToolNames() { return { "wget" }; }
std::vector<std::string> TarToolNames() { return { "tar" }; }
// Order matters: within one folder the earlier name wins.
std::vector<std::string> SevenZipToolNames() { return { "7z", "7za", "7zr" }; }
std::vector<std::string> PakfetchToolNames() { return { "pakfetch", "pakfetch-static" }; }

bool IsExecutableOnPath(const fs::path& path)
{
    std::error_code error;
    // Folders usually carry execute permission too, so access() alone would accept them; the
    // regular file test comes first.
    if (path.empty() || !fs::is_regular_file(path, error) || error)
        return false;
    return ::access(path.c_str(), X_OK) == 0;
}

std::string ResolveToolExecutable(const std::string& configuredPath, const std::vector<std::string>& names)
{
    // A configured path that is not executable is passed over without a message, and PATH decides.
    if (!configuredPath.empty() && IsExecutableOnPath(configuredPath))
        return configuredPath;
    return SearchPath(names);
}

std::string ResolvePakfetchExecutable(const std::string& configuredPakfetch, const std::string& engineExecutable,
    const std::vector<std::string>& names)
{
    if (!configuredPakfetch.empty() && IsUsableExecutable(configuredPakfetch))
        return configuredPakfetch;

    // Folders in order of preference; the first one holding a usable name wins. For
    // /opt/e/1/engine these start with /opt/e/1, /opt/e/1/bin and /opt/e.
    std::vector<fs::path> candidates;
    if (!engineExecutable.empty()) {
        const fs::path parent = fs::path(engineExecutable).parent_path();
        candidates.push_back(parent);
        candidates.push_back(parent / "bin");
        candidates.push_back(parent.parent_path());
    }
    const fs::path home(EngineUserHome());
    const fs::path engineRoots[] = {
        home / ".varnel" / "engine",
        home / ".config" / "varnel" / "engine",
        home / ".local" / "share" / "varnel" / "engine",
        home / ".local" / "share" / "Torvik" / "engine",
    };
    for (const fs::path& root : engineRoots) {
        std::error_code error;
        // Only folders below a root become candidates, not the root itself. The walk order is
        // unspecified, so with several copies installed the one found first is not predictable.
        if (fs::exists(root, error))
            CollectFoldersBelow(root, candidates);
    }
    for (const fs::path& folder : candidates) {
        // An engine path without a folder part has an empty parent, which would otherwise test the
        // bare name in the current folder.
        if (folder.empty())
            continue;
        for (const std::string& name : names) {
            const fs::path candidate = folder / name;
            if (IsUsableExecutable(candidate))
                return candidate.string();
        }
    }
    return SearchPath(names);
}

std::string ResolvePakfetchDisplayPath(const std::string& configuredPakfetch, const std::string& engineDisplayPath,
    const std::optional<std::string>& searchPath)
{
    // Returned without a look at the file, so the settings show what the user entered even when it
    // cannot be run.
    if (!configuredPakfetch.empty())
        return CanonicalPathString(configuredPakfetch);

    const std::vector<std::string> names = PakfetchToolNames();
    if (!engineDisplayPath.empty() && engineDisplayPath != "(auto)") {
        const fs::path folder = fs::path(engineDisplayPath).parent_path();
        for (const fs::path& candidateFolder : { folder, folder / "bin", folder.parent_path() }) {
            for (const std::string& name : names) {
                if (IsExecutableFile(candidateFolder / name))
                    return CanonicalPathString(candidateFolder / name);
            }
        }
    }

    if (searchPath) {
        size_t start = 0;
        while (start <= searchPath->size()) {
            // find() gives npos when no colon is left, and min() turns that into the end of the
            // text. For "/a:/b" colon is 2, then 5; start becomes 6, beyond the size of 5, and the
            // loop ends.
            const size_t colon = std::min(searchPath->find(':', start), searchPath->size());
            const std::string entry = searchPath->substr(start, colon - start);
            start = colon + 1;
            if (entry.empty())
                continue;
            for (const std::string& name : names) {
                const fs::path plain = fs::path(entry) / name;
                if (IsExecutableFile(plain))
                    return CanonicalPathString(plain);
                // Each name is tried plain and then with the suffix before the next name:
                // pakfetch, pakfetch.exe, pakfetch-static, pakfetch-static.exe.
                if (name.find(".exe") == std::string::npos) {
                    const fs::path windows = fs::path(entry) / (name + ".exe");
                    if (IsExecutableFile(windows))
                        return CanonicalPathString(windows);
                }
            }
        }
    }
    return "(PATH)";
}

std::string EngineUserHome()
{
    const char* home = std::getenv("HOME");
    // The null test must come first, since a std::string cannot be built from a null pointer. With
    // "." the paths built on the result are relative to the current folder.
    if (home == nullptr || *home == '\0')
        return ".";
    return home;
}

fs::path ContentWriteDir(const std::vector<fs::path>& contentPaths)
{
    // The first path is taken as it stands; neither branch checks that the folder exists or
    // creates it.
    if (!contentPaths.empty())
        return contentPaths.front();
    return fs::path(EngineUserHome()) / ".config" / "varnel";
}

} // namespace varnellobby
