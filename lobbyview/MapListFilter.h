// The Downloads tab's map list: whether a mirror index entry is already
// present locally, and a cache of the filtered list that is rebuilt only when
// the index, the local maps, the search text or the missing-only filter
// changed. The painter and the row selection read the same kept rows, so a
// range selection covers exactly the rows the list shows. Main thread only;
// the index is copied under the download manager's lock.
#pragma once

#include "content/ContentRecords.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varnellobby {
class DownloadManager;
}

namespace lobbyview {

// The archive name without its last extension.
std::string MapArchiveStem(const std::string& name);

// True when the entry's archive is present among the local maps: its
// normalised name equals a local map's normalised stem or file name, or its
// normalised stem equals one of those or occurs within one.
bool MapFilterMatches(const varnellobby::MapIndexEntry& entry, const std::vector<varnellobby::LocalMapEntry>& localMaps);

// MapFilterMatches for every entry, one flag per entry, without comparing
// each entry with each local map: the local names go into a hash set and their
// substrings of the lengths that occur among the entries' stems are looked up.
std::vector<uint8_t> MatchIndexAgainstLocalMaps(const std::vector<varnellobby::MapIndexEntry>& entries,
    const std::vector<varnellobby::LocalMapEntry>& localMaps);

class MapListCache {
public:
    // Brings the list up to date. The index is copied only when the manager's
    // index generation or the index size moved, the local flags are
    // recomputed when the index or the local maps changed (the maps are
    // fingerprinted every call), and the kept rows when any input changed.
    void Update(varnellobby::DownloadManager& downloads, const std::vector<varnellobby::LocalMapEntry>& localMaps,
        const std::string& search, bool missingOnly);

    size_t IndexSize() const { return m_names.size(); }
    const std::string& Name(size_t row) const { return m_names[row]; }
    bool IsLocal(size_t row) const { return m_local[row] != 0; }
    // Index rows that pass the search text and the missing-only filter, in
    // index order.
    const std::vector<int32_t>& KeptRows() const { return m_kept; }
    // How often the kept rows were rebuilt (lets tests see the cache hold).
    uint64_t Rebuilds() const { return m_rebuilds; }

private:
    bool m_loaded { false };
    uint64_t m_indexGeneration { 0 };
    size_t m_localFingerprint { 0 };
    size_t m_localCount { 0 };
    std::string m_filter;
    bool m_missingOnly { false };
    bool m_keptValid { false };
    uint64_t m_rebuilds { 0 };

    std::vector<std::string> m_names;
    std::vector<std::string> m_normalised;
    std::vector<uint8_t> m_local;
    std::vector<int32_t> m_kept;
};

} // namespace lobbyview
