// Which local map archive a battle's preview shows and the key of a preview
// request: local archives are scored by their normalised names against the
// battle's map name, and the key joins the map, its hash and the battle's
// water-level option so that a change of any of them asks for a new preview.
#pragma once

#include "content/ContentRecords.h"
#include "lobby/LobbyRecords.h"

#include <string>
#include <vector>

// Score of one local map for a battle's map name (1000, 950, 900, 850 or 0).
int ScoreLocalMap(const varnellobby::LocalMapEntry& entry, const std::string& mapName);
// Index of the best local map (the first of equal scores), -1 when none scores.
int ChooseLocalMap(const std::vector<varnellobby::LocalMapEntry>& maps, const std::string& mapName, int& score);
// The battle's water-level option (script tags, trimmed); empty when none.
std::string BattleWaterOption(const varnellobby::BattleInfo& battle);
// "map|hash|waterlevel=option".
std::string MapRequestKey(const varnellobby::BattleInfo& battle);
