// Known content hashes of archive files, so a rescan reads only archives that
// changed. An entry holds for a path while the file's size, modification time,
// inode and device stay the same. Kept in memory between scans and in a text
// file in the lobby's state folder, written atomically; a file that is
// damaged, of another format or owned by someone else is ignored and rebuilt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>

#include <sys/stat.h>

namespace varnellobby {

struct FileIdentity {
    uint64_t size { 0 };
    int64_t modifiedNs { 0 };
    uint64_t inode { 0 };
    uint64_t device { 0 };

    bool operator==(const FileIdentity&) const = default;
};

// The identity of a file from its stat record.
inline FileIdentity IdentityOf(const struct stat& info)
{
    return { static_cast<uint64_t>(info.st_size),
        static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
        static_cast<uint64_t>(info.st_ino), static_cast<uint64_t>(info.st_dev) };
}

class ContentHashCache {
public:
    struct Entry {
        FileIdentity identity;
        bool passesMapTest { true }; // the map archive test's answer (true for games)
        std::string hash;            // 16 hex digits; empty when the test failed
    };

    // The entry for path when its identity still matches; marks it as seen.
    const Entry* Find(const std::string& path, const FileIdentity& identity);
    // Whether there is an entry for path at all, whatever its identity.
    bool Knows(const std::string& path) const { return m_entries.count(path) != 0; }
    void Store(const std::string& path, Entry entry);

    // A scan brackets its lookups with these: entries that the scan did not
    // see are dropped at the end, so deleted archives leave the cache.
    void BeginScan();
    void EndScan();

    // Replaces the entries with the file's; false (and empty) when the file is
    // missing, damaged, of another format or not owned by this user.
    bool Load(const std::filesystem::path& file);
    // Writes the entries atomically; false when that failed.
    bool Save(const std::filesystem::path& file);
    // Something changed since the last Load or Save.
    bool Dirty() const { return m_dirty; }
    size_t Size() const { return m_entries.size(); }

    // Held by a scan for its whole run; one scan uses the cache at a time.
    std::mutex mutex;

private:
    struct Slot {
        Entry entry;
        bool seen { false };
    };
    std::unordered_map<std::string, Slot> m_entries;
    bool m_dirty { false };
};

// The cache file's name in the state folder.
inline constexpr char kContentHashCacheFileName[] = "content-hash-cache.txt";

} // namespace varnellobby
