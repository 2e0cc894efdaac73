// Test fixture for the process-wide log: a temporary HOME, the logs folder
// pointed into it, and the log and path state restored afterwards.
#pragma once

#include "support/TempHome.h"

#include "core/Log.h"
#include "core/Paths.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace ombrixtest {

class LogFileTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        Log::Shutdown();
        m_savedPaths = Paths::State();
        m_logsDir = Home().Root() / "logs";
        Paths::State().logsDir = m_logsDir;
        Paths::State().initialized = true;
    }

    void TearDown() override
    {
        Log::Shutdown();
        Log::SetInfoLogSink(nullptr, nullptr);
        Paths::State() = m_savedPaths;
        TempHomeTest::TearDown();
    }

    const std::filesystem::path& LogsDir() const { return m_logsDir; }

    // Log files in the logs folder, by name.
    std::vector<std::filesystem::path> LogFiles() const
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(m_logsDir))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

private:
    PathsState m_savedPaths;
    std::filesystem::path m_logsDir;
};

} // namespace ombrixtest
