// Reads the program log's in-memory records for assertions on logged lines.
#pragma once

#include "core/Log.h"

#include <string>

namespace ombrixtest {

// How many records in the ring contain `text`.
inline int CountLogLines(const std::string& text)
{
    int count = 0;
    for (const LogRecord& record : Log::GetRecords())
        count += record.message.find(text) != std::string::npos;
    return count;
}

inline bool LogHas(const std::string& text)
{
    return CountLogLines(text) > 0;
}

} // namespace ombrixtest
