// Name matching of local content entries; see ContentNames.h.
#include "content/ContentNames.h"

#include "lobby/LobbyText.h"

namespace varnellobby {

bool GameNamesMatch(const LocalGameEntry& entry, const std::string& gameName)
{
    const std::string query = NormalizeName(gameName);
    if (query.empty())
        return false;
    for (const std::string* name : { &entry.name, &entry.fileNameOrTag, &entry.displayName }) {
        const std::string candidate = NormalizeName(*name);
        if (query.find(candidate) != std::string::npos || candidate.find(query) != std::string::npos)
            return true;
    }
    // The short and the long name of the game the lobby is made for.
    const std::string local = NormalizeName(entry.name);
    if (local == "quan" && query.find("quandor") != std::string::npos)
        return true;
    return query == "quan" && local.find("quandor") != std::string::npos;
}

int FindEntryIndexByName(const std::string& name, const std::vector<MapIndexEntry>& entries)
{
    const std::string firstKey = NormalizeName(name);
    const std::string secondKey = NormalizeName(StripTrailingDotZero(name));
    // A name that normalises to nothing would match every entry that does too.
    if (firstKey.empty())
        return -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& fileName = entries[i].name;
        const size_t dot = fileName.rfind('.');
        const std::string fullForm = NormalizeName(fileName);
        const std::string shortForm = NormalizeName(dot == std::string::npos ? fileName : fileName.substr(0, dot));
        if (fullForm == firstKey || shortForm == firstKey || (!secondKey.empty() && secondKey != firstKey && shortForm == secondKey))
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace varnellobby
