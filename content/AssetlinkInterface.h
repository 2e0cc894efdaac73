// Typed entry points of the engine's content library (libassetlink.so), bound
// by name at run time. Only the types and names live here; loading the library
// and mapping archives is the loader's work. Texts passed in are owned by the
// caller; texts returned are owned by the library and must be copied at once.
#pragma once

#include <array>
#include <string_view>

namespace varnellobby {

extern "C" {
using AssetlinkInitFn = int (*)(int, int);                  // non-zero: ready
using AssetlinkUnInitFn = int (*)();                        // result unused
using AssetlinkRemoveAllArchivesFn = void (*)();            // clears the active archive set
using AssetlinkAddAllArchivesFn = int (*)(const char*);     // archive and its dependencies become active; result unused
using AssetlinkGetSideCountFn = int (*)();                  // > 0: the archive was mapped
using AssetlinkGetSideNameFn = const char* (*)(int);        // null or empty: skipped
using AssetlinkOpenFileVFSFn = int (*)(const char*);        // > 0: handle
using AssetlinkCloseFileVFSFn = void (*)(int);
using AssetlinkReadFileVFSFn = int (*)(int, void*, int);    // bytes read; <= 0 ends reading
using AssetlinkFileSizeVFSFn = int (*)(int);
using AssetlinkInitDirListVFSFn = int (*)(const char*, const char*, const char*); // < 0: nothing to list
using AssetlinkFindFilesVFSFn = int (*)(int, char*, int);   // next cursor; <= 0 ends the listing
using AssetlinkGetNextErrorFn = const char* (*)();          // null when no error is pending
}

// The bound entry points; an optional one that the library lacks stays null.
struct AssetlinkEntryPoints {
    AssetlinkInitFn Init { nullptr };
    AssetlinkUnInitFn UnInit { nullptr };
    AssetlinkRemoveAllArchivesFn RemoveAllArchives { nullptr };
    AssetlinkAddAllArchivesFn AddAllArchives { nullptr };
    AssetlinkGetSideCountFn GetSideCount { nullptr };
    AssetlinkGetSideNameFn GetSideName { nullptr };
    AssetlinkOpenFileVFSFn OpenFileVFS { nullptr };
    AssetlinkCloseFileVFSFn CloseFileVFS { nullptr };
    AssetlinkReadFileVFSFn ReadFileVFS { nullptr };
    AssetlinkFileSizeVFSFn FileSizeVFS { nullptr };
    AssetlinkInitDirListVFSFn InitDirListVFS { nullptr };
    AssetlinkFindFilesVFSFn FindFilesVFS { nullptr };
    AssetlinkGetNextErrorFn GetNextError { nullptr };
};

// The exported symbol names in binding order, and whether the library may lack them.
struct AssetlinkEntryPointName {
    std::string_view name;
    bool optional { false };
};

inline constexpr std::array<AssetlinkEntryPointName, 13> kAssetlinkEntryPointNames { {
    { "Init", false },
    { "UnInit", false },
    { "RemoveAllArchives", true },
    { "AddAllArchives", false },
    { "GetSideCount", false },
    { "GetSideName", false },
    { "OpenFileVFS", false },
    { "CloseFileVFS", false },
    { "ReadFileVFS", false },
    { "FileSizeVFS", false },
    { "InitDirListVFS", true },
    { "FindFilesVFS", true },
    { "GetNextError", true },
} };

// Folder listing mode text passed to InitDirListVFS, and the name buffer size
// FindFilesVFS is given.
inline constexpr const char* kAssetlinkDirListMode = "M";
inline constexpr int kAssetlinkNameBufferSize = 1024;

} // namespace varnellobby
