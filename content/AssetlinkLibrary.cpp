// Loader of the engine's content library and the archive mapping on top of it.
#include "content/AssetlinkLibrary.h"

#include "content/EngineInstallations.h"
#include "core/Core.h"
#include "lobby/LobbySettings.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <set>
#include <system_error>
#include <type_traits>

namespace fs = std::filesystem;

namespace varnellobby {

namespace {

// Finds the engine's content library on disk, loads it with dlopen, binds its functions by name
// and uses them to map a game's archive and read the side names and pictures in it. Load has to
// succeed before the archive calls do anything useful, because it fills the function pointers and
// sets the initialised flag. The active archive set is state inside the loaded library, so Load
// and ReadArchiveSideNames take the mutex themselves, while MapGameArchive, ListSidePictures and
// Unload take no lock. Failures come back as false or an empty result, with the text in lastError
// where one is recorded.
constexpr const char* kLibraryFileName = "libassetlink.so";

constexpr std::array<const char*, 4> kPicturePatterns { "*.png", "*.jpg", "*.jpeg", "*.bmp" };

// For /opt/eng/bin/run this adds /opt/eng/bin, /opt/eng/bin/lib, /opt/eng and /opt/eng/lib, in
// that order of preference.
void AddExecutableFolders(std::vector<fs::path>& folders, const fs::path& executable)
{
    if (executable.empty()) {
        return;
    }
    const fs::path folder = executable.parent_path();
    const fs::path parent = folder.parent_path();
    folders.push_back(folder);
    folders.push_back(folder / "lib");
    folders.push_back(parent);
    // An empty path is only a placeholder here; the search loop in FindAssetlinkLibrary skips it.
    folders.push_back(parent.empty() ? fs::path() : parent / "lib");
}

bool IsLibraryFileName(const std::string& name)
{
    const std::string base = kLibraryFileName;
    // Accepts the plain name and versioned ones such as libassetlink.so.2; the added dot keeps out
    // names like libassetlink.so_old.
    return name == base || name.rfind(base + ".", 0) == 0;
}

bool IsRegularFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The library directly in the folder, else the first one met by walking it.
fs::path SearchFolder(const fs::path& folder)
{
    // A direct hit saves walking the whole tree. Versioned file names are found only by the walk
    // below.
    if (IsRegularFile(folder / kLibraryFileName)) {
        return folder / kLibraryFileName;
    }
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        return {};
    }
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        return {};
    }
    for (; walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
        if (ec) {
            return {};
        }
        std::error_code typeError;
        const bool regular = walk->is_regular_file(typeError);
        if (typeError) {
            return {};
        }
        if (regular && IsLibraryFileName(walk->path().filename().string())) {
            return walk->path();
        }
    }
    return {};
}

} // namespace

// The order of the candidates is the order of preference: the configured executable, then the
// known engines, the default data folder and the database roots. The first folder that yields a
// library wins.
fs::path FindAssetlinkLibrary(const Settings& settings, const LocalContentDatabase& database)
{
    std::vector<fs::path> candidates;
    if (!settings.engine_executable.empty()) {
        AddExecutableFolders(candidates, fs::path(settings.engine_executable));
    }
    for (const EngineEntry& engine : database.engines) {
        AddExecutableFolders(candidates, engine.executable);
    }
    const fs::path dataDir = DefaultEngineDataDir();
    candidates.push_back(dataDir / "engine");
    candidates.push_back(dataDir / "engines");
    for (const fs::path& root : database.roots) {
        candidates.push_back(root / "engine");
        candidates.push_back(root / "engines");
        candidates.push_back(root / "engine" / "linux64");
    }

    std::set<std::string> tried;
    for (const fs::path& candidate : candidates) {
        if (candidate.empty()) {
            continue;
        }
        std::error_code ec;
        // Different spellings of one folder share a key, so it is walked once. weakly_canonical
        // also accepts paths that do not exist; if it fails, the path as written is the key.
        fs::path canonical = fs::weakly_canonical(candidate, ec);
        const std::string key = ec ? candidate.string() : canonical.string();
        if (!tried.insert(key).second) {
            continue;
        }
        fs::path found = SearchFolder(candidate);
        if (!found.empty()) {
            return found;
        }
    }
    return {};
}

AssetlinkLibrary& AssetlinkLibrary::Instance()
{
    // Never destroyed: the library's own static objects are torn down at exit
    // before a static instance here would be, so UnInit would run on a library
    // that has already finished.
    static AssetlinkLibrary* const instance = new AssetlinkLibrary;
    return *instance;
}

// Unload runs before the lzma handles are closed, because the content library may have bound to
// their symbols.
AssetlinkLibrary::~AssetlinkLibrary()
{
    Unload();
    for (void* lzma : lzmaHandles) {
        dlclose(lzma);
    }
    lzmaHandles.clear();
}

void AssetlinkLibrary::ClearEntryPoints()
{
    // Assigns only the base part of the object, so every function pointer becomes null while the
    // handle, the path and the error texts stay.
    static_cast<AssetlinkEntryPoints&>(*this) = AssetlinkEntryPoints {};
}

void AssetlinkLibrary::Unload()
{
    // UnInit is called only after an Init that succeeded. The pointers are cleared along with
    // dlclose because they would otherwise point into unmapped code.
    if (UnInit != nullptr && initialised) {
        UnInit();
    }
    initialised = false;
    ClearEntryPoints();
    if (handle != nullptr) {
        dlclose(handle);
        handle = nullptr;
    }
}

// Always returns false, so that callers can write return Fail(...). lastError is set each time,
// but the message is printed only when it differs from the last one reported.
bool AssetlinkLibrary::Fail(std::string error)
{
    lastError = std::move(error);
    // A library that stays unusable is reported once; the callers carry on
    // with their fallbacks on every call.
    if (lastError != m_reportedError) {
        m_reportedError = lastError;
        Core::Printf("[Ombrix] assetlink unavailable (%s): %s\n", libraryPath.string().c_str(), lastError.c_str());
    }
    return false;
}

bool AssetlinkLibrary::Load(const Settings& settings, const LocalContentDatabase& database)
{
    std::lock_guard lock(mutex);
    const fs::path path = FindAssetlinkLibrary(settings, database);
    if (path.empty()) {
        return Fail("libassetlink.so not found");
    }
    // The search runs on every call; a library already initialised from the same path is kept, and
    // a different path leads to a reload.
    if (handle != nullptr && path == libraryPath && initialised) {
        return true;
    }
    Unload();
    libraryPath = path;

    if (lzmaHandles.empty()) {
        // RTLD_GLOBAL offers the lzma symbols to libraries loaded later, so this must come before
        // the dlopen of the content library. Finding neither name is not an error here.
        for (const char* name : { "liblzma.so.5", "liblzma.so" }) {
            if (void* lzma = dlopen(name, RTLD_NOW | RTLD_GLOBAL)) {
                lzmaHandles.push_back(lzma);
                break;
            }
        }
    }

    // RTLD_LOCAL keeps general names such as Init out of the symbol lookup of other libraries.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* loaderError = dlerror();
        return Fail(loaderError != nullptr ? loaderError : "dlopen failed");
    }

    auto bind = [this](auto& slot, const char* name) {
        // The cast takes its function type from the slot itself. dlsym gives null for a missing
        // symbol, which is how optional entries stay null.
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
    };
    bind(Init, "Init");
    bind(UnInit, "UnInit");
    bind(RemoveAllArchives, "RemoveAllArchives");
    bind(AddAllArchives, "AddAllArchives");
    bind(GetSideCount, "GetSideCount");
    bind(GetSideName, "GetSideName");
    bind(OpenFileVFS, "OpenFileVFS");
    bind(CloseFileVFS, "CloseFileVFS");
    bind(ReadFileVFS, "ReadFileVFS");
    bind(FileSizeVFS, "FileSizeVFS");
    bind(InitDirListVFS, "InitDirListVFS");
    bind(FindFilesVFS, "FindFilesVFS");
    bind(GetNextError, "GetNextError");

    if (Init == nullptr || UnInit == nullptr || AddAllArchives == nullptr || GetSideCount == nullptr
        || GetSideName == nullptr || OpenFileVFS == nullptr || CloseFileVFS == nullptr || ReadFileVFS == nullptr
        || FileSizeVFS == nullptr) {
        return Fail("libassetlink.so missing required symbols");
    }

    if (Init(0, 0) != 0) {
        initialised = true;
        // Forgetting the reported error lets the same failure be printed again if it returns after
        // a good load.
        m_reportedError.clear();
        return true;
    }
    std::string errors = CollectErrors();
    return Fail(errors.empty() ? "assetlink Init failed" : errors);
}

std::string AssetlinkLibrary::CollectErrors()
{
    std::string joined;
    if (GetNextError == nullptr) {
        return joined;
    }
    // Reading goes on until null, which empties the queue; errors "a" and "b" become "a; b".
    while (const char* text = GetNextError()) {
        if (!joined.empty()) {
            joined += "; ";
        }
        joined += text;
    }
    return joined;
}

// Tries the game's names in turn until one yields at least one side, and leaves that archive
// active for the calls that follow. The caller must hold the mutex and have checked the required
// pointers.
bool AssetlinkLibrary::MapGameArchive(const LocalGameEntry& game)
{
    std::vector<std::string> names;
    auto add = [&names](const std::string& name) {
        // A vector with a linear search drops duplicates yet keeps the order of the attempts.
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    };
    add(game.fileNameOrTag);
    add(game.name);
    if (!game.archivePath.empty()) {
        add(game.archivePath.filename().string());
        add(game.archivePath.string());
    }
    if (RemoveAllArchives != nullptr) {
        RemoveAllArchives();
    }
    for (const std::string& name : names) {
        AddAllArchives(name.c_str());
        if (GetSideCount() > 0) {
            return true;
        }
        // Clears what the failed name activated, so that the next side count reflects the next
        // name alone.
        if (RemoveAllArchives != nullptr) {
            RemoveAllArchives();
        }
    }
    lastError = "assetlink could not map game archive for " + game.name;
    return false;
}

// Lists from whatever archives are active, so MapGameArchive has to come first.
std::vector<std::string> AssetlinkLibrary::ListSidePictures()
{
    std::vector<std::string> files;
    if (InitDirListVFS == nullptr || FindFilesVFS == nullptr) {
        return files;
    }
    for (const char* folder : kArchiveSidePictureFolders) {
        for (const char* pattern : kPicturePatterns) {
            if (InitDirListVFS(folder, pattern, kAssetlinkDirListMode) < 0) {
                continue;
            }
            std::array<char, kAssetlinkNameBufferSize> buffer {};
            int cursor = 0;
            for (;;) {
                // An emptied buffer makes a call that writes no name end the loop, and the forced
                // final terminator bounds a name that fills the buffer.
                buffer[0] = '\0';
                cursor = FindFilesVFS(cursor, buffer.data(), kAssetlinkNameBufferSize);
                buffer.back() = '\0';
                if (cursor <= 0 || buffer[0] == '\0') {
                    break;
                }
                files.emplace_back(buffer.data());
            }
        }
    }
    return files;
}

std::vector<std::string> ReadArchiveSideNames(AssetlinkLibrary& library, const LocalGameEntry& game)
{
    std::vector<std::string> names;
    std::lock_guard lock(library.mutex);
    // MapGameArchive stands last so that short-circuiting runs it only on an initialised library.
    if (!library.initialised || library.AddAllArchives == nullptr || library.GetSideCount == nullptr
        || library.GetSideName == nullptr || !library.MapGameArchive(game)) {
        return names;
    }
    const int count = library.GetSideCount();
    for (int index = 0; index < count; ++index) {
        const char* name = library.GetSideName(index);
        // Skipped entries close up the list: if side 0 has no name, side 1 becomes names[0], so
        // positions need not equal side indices.
        if (name != nullptr && name[0] != '\0') {
            names.emplace_back(name);
        }
    }
    return names;
}

} // namespace varnellobby
