// Run-time binding of the engine's content library (libassetlink.so): the
// search of the engine installations, the liblzma preload, the thirteen entry
// points, the active archive set and the listing of picture files in it.
// One instance per process (Instance). Load takes the mutex itself; every
// later sequence of library calls runs with `mutex` held by the caller.
#pragma once

#include "content/AssetlinkInterface.h"
#include "content/ContentRecords.h"

#include <array>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace varnellobby {

struct Settings;

// Folders inside a game's archives that hold side pictures, in search order.
inline constexpr std::array<const char*, 8> kArchiveSidePictureFolders { "sidepics", "sidedata", "LuaUI/Images",
    "LuaUI/Images/factions", "LuaUI/Icons", "luaui/images", "luaui/images/factions", "luaui/icons" };

// The library file next to (or below) the configured engine, the scanned
// engines, the default engine data folders and the content roots; empty when
// none of them holds one.
std::filesystem::path FindAssetlinkLibrary(const Settings& settings, const LocalContentDatabase& database);

// The entry points are public members (Init ... GetNextError, null when not
// bound) so callers holding the mutex call them directly.
class AssetlinkLibrary : public AssetlinkEntryPoints {
public:
    // The process-wide instance, created empty on first use and never
    // destroyed (the library stays loaded until the process ends).
    static AssetlinkLibrary& Instance();

    AssetlinkLibrary() = default;
    // Calls UnInit after a successful Init, then closes the library and liblzma.
    ~AssetlinkLibrary();
    AssetlinkLibrary(const AssetlinkLibrary&) = delete;
    AssetlinkLibrary& operator=(const AssetlinkLibrary&) = delete;

    // Finds, loads and initialises the library; true when it is ready. A
    // failure leaves its reason in lastError and is written to the program
    // log once (until a different failure or a success follows); the next
    // call tries again in full. Locks the mutex for its whole run.
    bool Load(const Settings& settings, const LocalContentDatabase& database);

    // Pending error texts of the library joined with "; ". Caller holds the mutex.
    std::string CollectErrors();
    // Makes the game the active archive set; true when it has sides. Caller
    // holds the mutex and has checked initialised and the entry points used.
    bool MapGameArchive(const LocalGameEntry& game);
    // Picture files in the side picture folders of the active archive set.
    // Caller holds the mutex.
    std::vector<std::string> ListSidePictures();

    std::mutex mutex;
    void* handle { nullptr };
    std::vector<void*> lzmaHandles;
    bool initialised { false };
    std::filesystem::path libraryPath;
    std::string lastError;

private:
    void Unload();
    void ClearEntryPoints();
    bool Fail(std::string error);

    std::string m_reportedError;
};

// Side names of a game read from its archives, or empty when the library is
// not loaded, lacks the entry points or cannot map the game. Call after Load;
// takes the library's mutex itself.
std::vector<std::string> ReadArchiveSideNames(AssetlinkLibrary& library, const LocalGameEntry& game);

} // namespace varnellobby
