// Whether a battle's engine, map and game are installed, judged against the
// local content database with tolerant name matching.
#pragma once

#include "content/ContentRecords.h"

#include <string>

namespace varnellobby {

struct BattleInfo;

// The battle with engineLocal, mapLocal, gameLocal, missing and syncState set
// from the database; other fields unchanged.
BattleInfo EvaluateBattleContent(BattleInfo battle, const LocalContentDatabase& database);

// NormalizeName, then every "v" directly before a digit removed.
std::string NormalizeWithoutVersionV(const std::string& text);

// The three forms of a wanted game name that a candidate text may equal.
class GameNameMatcher {
public:
    explicit GameNameMatcher(const std::string& wanted);
    bool Matches(const std::string& candidate) const;

private:
    std::string m_lower;
    std::string m_normalized;
    std::string m_withoutVersionV;
};

} // namespace varnellobby
