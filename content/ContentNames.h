// Tolerant name matching of local content entries: a local game against a
// battle's game name, and a map name against the map mirror's index.
#pragma once

#include "content/ContentRecords.h"

#include <string>
#include <vector>

namespace varnellobby {

// True when the normalised game name and one of the entry's normalised names
// contain one another, or for the short and long name of the lobby's game.
bool GameNamesMatch(const LocalGameEntry& entry, const std::string& gameName);
// The first index entry whose file name, with or without its extension,
// normalises to the map name (also tried without a trailing ".0"); -1 if none.
int FindEntryIndexByName(const std::string& name, const std::vector<MapIndexEntry>& entries);

} // namespace varnellobby
