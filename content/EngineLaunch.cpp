// Engine launch files and processes; relies on the lobby's private-folder
// check and the process runner.
#include "content/EngineLaunch.h"

#include "core/TextUtil.h"
#include "lobby/LobbySettings.h"
#include "lobby/LobbyText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace varnellobby {

namespace {

// Writes start scripts, starts the engine as a background child and empties its cache and package
// folders. Scripts and logs go only into folders that EnsurePrivateFolder has claimed first, so
// the claim must stay ahead of the first write or start. Problems come back as text and flags for
// the caller to show, with paths passed through EscapeControlCharacters. WriteAll repeats short
// writes until the whole text is on its way.
bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        // A count of zero also ends the loop; otherwise a descriptor that accepts nothing would
        // keep it running for ever.
        if (count <= 0)
            return false;
        done += static_cast<size_t>(count);
    }
    return true;
}

// A path as the report shows it: control characters escaped, so a file name
// cannot forge report lines.
std::string Shown(const fs::path& path)
{
    return EscapeControlCharacters(path.string());
}

bool IsInside(const fs::path& path, const fs::path& folder)
{
    // Only texts are compared here, so both paths must already be resolved; a link or ".." in
    // either would make the answer meaningless.
    return PathHasPrefix(path.string(), folder.string());
}

} // namespace

bool WriteStartScriptFile(const fs::path& folder, const std::string& fileName, const std::string& text,
    fs::path& written, std::string& outcome)
{
    std::string claimError;
    // On failure only outcome is set, on success only written, so the caller must look at the
    // result before using either.
    if (!EnsurePrivateFolder(folder, claimError)) {
        outcome = "failed to create script directory: " + claimError;
        return false;
    }
    const fs::path target = folder / fileName;
    const fs::path temporary = folder / ("." + fileName + ".tmp");
    ::unlink(temporary.c_str());
    // The unlink before this clears a leftover of an earlier run. O_EXCL then makes the open fail
    // if a file or link has appeared under the name since, instead of writing through it.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && WriteAll(fd, text);
    // Some file systems report a failed write only on close, so its result counts. The close
    // stands first in the expression, because after a failed write the && would otherwise skip it
    // and leak the descriptor.
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    // Renaming within one folder replaces an older script in a single step, so the engine cannot
    // read a half-written one.
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        outcome = "failed to write " + EscapeControlCharacters(target.string());
        return false;
    }
    written = target;
    return true;
}

void DeleteArchiveCacheFiles(const fs::path& folder)
{
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    const fs::directory_iterator end;
    while (!error && listing != end) {
        const fs::path path = listing->path();
        const std::string name = path.filename().string();
        std::error_code typeError;
        // symlink_status looks at the entry itself, so links stay even when they point to a
        // matching file. "ArchiveCache20.lua" is deleted; "ArchiveCache20.lua.bak" stays, because
        // its extension is ".bak".
        if (name.rfind("ArchiveCache", 0) == 0 && path.extension() == ".lua"
            && listing->symlink_status(typeError).type() == fs::file_type::regular && !typeError) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
        listing.increment(error);
    }
}

fs::path EngineLogPath(const fs::path& workingFolder)
{
    return workingFolder / "engine.log";
}

BackgroundChild StartEngineProcess(const EngineLaunchSetup& setup)
{
    BackgroundChildSpec spec;
    spec.program = setup.executable;
    // The first argument is the program's own name by convention; the full path travels in
    // spec.program.
    spec.argv = { setup.executable.filename().string(), setup.scriptPath.string() };
    if (!setup.dataFolder.empty()) {
        spec.environment = { "VARNEL_DATADIR=" + setup.dataFolder.string(),
            "VARNEL_WRITEDIR=" + setup.dataFolder.string() };
    }
    if (!setup.workingFolder.empty()) {
        // The engine runs and writes its log here: a folder someone else
        // controls (or a link to one) is never used.
        std::string refusal;
        if (!EnsurePrivateFolder(setup.workingFolder, refusal)) {
            BackgroundChild refused;
            refused.error = "no private working folder: " + EscapeControlCharacters(refusal);
            return refused;
        }
        spec.workingFolder = setup.workingFolder;
        spec.outputFile = EngineLogPath(setup.workingFolder);
    }
    return StartBackgroundProcess(spec);
}

PackageCacheCleanup CleanPackageCache(const fs::path& base)
{
    PackageCacheCleanup result;
    // A relative base would depend on the current directory, and the clean-up could empty folders
    // somewhere else. Nothing is touched in this case.
    if (base.empty() || !base.is_absolute()) {
        result.failed = true;
        result.report = (base.empty() ? std::string("(empty)") : Shown(base))
            + ": refused, the package folder is not an absolute path\n";
        return result;
    }
    std::error_code baseError;
    // The base may itself be reached through a link. If it resolves to /mnt/d, its "pool" resolves
    // to /mnt/d/pool, and only the resolved base is a prefix of that.
    fs::path realBase = fs::weakly_canonical(base, baseError);
    if (baseError)
        realBase = base.lexically_normal();

    for (const char* name : { "rapid", "pool", "cache" }) {
        const fs::path folder = base / name;
        std::error_code error;
        const fs::file_status status = fs::status(folder, error);
        // A missing folder is a normal state before the first download, so it does not set failed.
        if (error || !fs::exists(status)) {
            result.report += Shown(folder) + ": skipped, missing\n";
            continue;
        }
        if (!fs::is_directory(status)) {
            result.report += Shown(folder) + ": skipped, not a directory\n";
            continue;
        }
        std::error_code canonicalError;
        const fs::path realFolder = fs::weakly_canonical(folder, canonicalError);
        // The equality test catches a folder that is a link to base itself: it would pass as
        // inside, and everything in base would be deleted.
        if (canonicalError || realFolder == realBase || !IsInside(realFolder, realBase)) {
            result.report += Shown(folder) + ": skipped, lies outside " + Shown(base) + "\n";
            result.failed = true;
            continue;
        }
        // The resolved path is listed, so the folder that was compared with the base is the one
        // that gets emptied.
        fs::directory_iterator listing(realFolder, error);
        const fs::directory_iterator end;
        while (!error && listing != end) {
            const fs::path entry = listing->path();
            std::error_code removeError;
            // remove_all removes links themselves and never follows them.
            const std::uintmax_t count = fs::remove_all(entry, removeError);
            // The separate error variable keeps one entry that cannot be removed from ending the
            // loop; the entries after it are still tried.
            if (removeError) {
                result.report += Shown(entry) + ": failed: " + removeError.message() + "\n";
                result.failed = true;
            }
            // remove_all returns the largest value on error, and adding that would wrap the total.
            // Nested entries count too: a folder with three files adds 4.
            if (count != static_cast<std::uintmax_t>(-1))
                result.removed += count;
            listing.increment(error);
        }
        if (error) {
            result.report += Shown(folder) + ": scan failed: " + error.message() + "\n";
            result.failed = true;
        } else {
            result.report += Shown(folder) + ": cleared\n";
        }
    }
    return result;
}

} // namespace varnellobby
