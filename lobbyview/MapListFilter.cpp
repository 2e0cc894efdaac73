// The Downloads tab's map list filter and its cache; see MapListFilter.h.
#include "lobbyview/MapListFilter.h"

#include "content/DownloadManager.h"
#include "lobby/LobbyText.h"

#include <functional>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace lobbyview {

using varnellobby::LocalMapEntry;
using varnellobby::MapIndexEntry;
using varnellobby::NormalizeName;

// Cuts at the last dot only: "a.b.sd7" gives "a.b". A name without a dot comes back whole, and
// ".sd7" gives an empty string, which callers must not search for.
std::string MapArchiveStem(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Scans every local map for one entry and stops at the first hit. MatchIndexAgainstLocalMaps has
// to give the same answer for a whole list, so a change to the rule here must be made there too.
bool MapFilterMatches(const MapIndexEntry& entry, const std::vector<LocalMapEntry>& localMaps)
{
    const std::string full = NormalizeName(entry.name);
    const std::string stem = NormalizeName(MapArchiveStem(entry.name));
    for (const LocalMapEntry& local : localMaps) {
        const std::string a = NormalizeName(local.stem);
        const std::string b = NormalizeName(local.fileName);
        if (!full.empty() && (full == a || full == b))
            return true;
        // An empty string is found within every string, so without the empty check an entry with
        // no stem would count as present as soon as one local map exists.
        if (!stem.empty() && (a.find(stem) != std::string::npos || b.find(stem) != std::string::npos))
            return true;
    }
    return false;
}

std::vector<uint8_t> MatchIndexAgainstLocalMaps(const std::vector<MapIndexEntry>& entries,
    const std::vector<LocalMapEntry>& localMaps)
{
    // Flags stay parallel to entries: matched[i] belongs to entries[i], also when the function
    // returns early.
    std::vector<uint8_t> matched(entries.size(), 0);
    if (localMaps.empty())
        return matched;

    // Every normalised local stem and file name once; equal names have equal
    // substrings, so duplicates add nothing.
    std::unordered_set<std::string> localNames;
    localNames.reserve(localMaps.size() * 2);
    for (const LocalMapEntry& local : localMaps) {
        localNames.insert(NormalizeName(local.stem));
        localNames.insert(NormalizeName(local.fileName));
    }

    // Entries not settled by a whole-name match wait for their stem to turn
    // up as a substring of a local name. An equal stem is such a substring.
    std::vector<std::string> stems(entries.size());
    // The keys are views into the strings of stems. That vector gets its full size up front and
    // each stem is stored before its view is taken, so the views stay valid. Entries with the same
    // stem share one key and are settled together.
    std::unordered_map<std::string_view, std::vector<size_t>> waiting;
    // Ordered, so the loop over lengths can stop at the first one longer than the local name.
    std::set<size_t> lengths;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string full = NormalizeName(entries[i].name);
        if (!full.empty() && localNames.count(full) != 0) {
            matched[i] = 1;
            continue;
        }
        stems[i] = NormalizeName(MapArchiveStem(entries[i].name));
        if (stems[i].empty())
            continue;
        waiting[stems[i]].push_back(i);
        lengths.insert(stems[i].size());
    }

    for (const std::string& name : localNames) {
        if (waiting.empty())
            break;
        const std::string_view view(name);
        for (size_t length : lengths) {
            if (length > view.size())
                break;
            // Slides a window of this length over the name: "abcd" with length 3 looks up "abc"
            // and "bcd".
            for (size_t at = 0; at + length <= view.size(); ++at) {
                const auto found = waiting.find(view.substr(at, length));
                if (found == waiting.end())
                    continue;
                for (size_t row : found->second)
                    matched[row] = 1;
                // One hit settles all rows of a stem, so it need not be looked up again. Its
                // length stays in the set, which costs lookups but cannot change a result.
                waiting.erase(found);
            }
        }
    }
    return matched;
}

namespace {

// Changes whenever a local map's stem or file name, or their number, changes.
size_t FingerprintLocalMaps(const std::vector<LocalMapEntry>& localMaps)
{
    // Each step multiplies before it mixes in the next hash, so the order of the maps counts too.
    // A mere reordering may cause a needless recomputation, not a wrong list.
    const std::hash<std::string_view> hash;
    size_t value = localMaps.size();
    for (const LocalMapEntry& local : localMaps) {
        value = value * 1099511628211ULL ^ hash(local.stem);
        value = value * 1099511628211ULL ^ hash(local.fileName);
    }
    return value;
}

} // namespace

void MapListCache::Update(varnellobby::DownloadManager& downloads, const std::vector<LocalMapEntry>& localMaps,
    const std::string& search, bool missingOnly)
{
    bool indexChanged = false;
    std::vector<MapIndexEntry> index;
    {
        std::lock_guard lock(downloads.mutex);
        if (!m_loaded || downloads.mapIndexGeneration != m_indexGeneration
            || downloads.mapIndex.size() != m_names.size()) {
            // Only the copy is made under the lock; normalising and matching the names run after
            // it is released.
            index = downloads.mapIndex;
            m_indexGeneration = downloads.mapIndexGeneration;
            indexChanged = true;
        }
    }
    if (indexChanged) {
        m_names.clear();
        m_normalised.clear();
        m_names.reserve(index.size());
        m_normalised.reserve(index.size());
        for (const MapIndexEntry& entry : index) {
            m_names.push_back(entry.name);
            m_normalised.push_back(NormalizeName(entry.name));
        }
    }

    const size_t fingerprint = FingerprintLocalMaps(localMaps);
    const bool localChanged = !m_loaded || fingerprint != m_localFingerprint || localMaps.size() != m_localCount;
    if (indexChanged || localChanged) {
        // The local maps changed but the index did not. Matching reads nothing but the names, so
        // the entries are rebuilt from m_names without taking the lock again.
        if (!indexChanged) {
            index.reserve(m_names.size());
            for (const std::string& name : m_names)
                index.push_back({ name, std::string() });
        }
        m_local = MatchIndexAgainstLocalMaps(index, localMaps);
        m_localFingerprint = fingerprint;
        m_localCount = localMaps.size();
    }
    m_loaded = true;

    // The normalised text is what gets compared, so two searches that normalise alike keep the
    // cached rows.
    const std::string filter = NormalizeName(search);
    if (m_keptValid && !indexChanged && !localChanged && filter == m_filter && missingOnly == m_missingOnly)
        return;
    m_filter = filter;
    m_missingOnly = missingOnly;
    m_kept.clear();
    // Kept rows are positions in m_names, m_normalised and m_local, which have equal length here.
    // With rows 0 to 3, rows 1 and 2 local and no search text, missingOnly keeps 0 and 3.
    for (size_t row = 0; row < m_names.size(); ++row) {
        if (!filter.empty() && m_normalised[row].find(filter) == std::string::npos)
            continue;
        if (missingOnly && m_local[row] != 0)
            continue;
        m_kept.push_back(static_cast<int32_t>(row));
    }
    m_keptValid = true;
    ++m_rebuilds;
}

} // namespace lobbyview
