// Test fixture piece: a stand-in for the desktop's opener ("xdg-open") first on
// PATH for the object's lifetime. A start records its arguments and its whole
// environment and then sleeps, so the test can read the descriptors it was
// given: what the program hands to the processes it starts.
#pragma once

#include "support/TempHome.h"

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace ombrixtest {

class OpenerStandin {
public:
    explicit OpenerStandin(const std::filesystem::path& root)
        : m_bin(root / "opener-bin")
        , m_record(root / "opener-record")
        , m_path("PATH", PathWithBin(root / "opener-bin"))
    {
        std::filesystem::create_directories(m_bin);
        // The opener records what it got, then becomes a sleeping process
        // whose descriptors the test reads from outside: a shell would hold
        // descriptors of its own while it lists them.
        std::ofstream script(m_bin / "xdg-open");
        const std::string record = m_record.string();
        script << "#!/bin/sh\n"
               << "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" << record << ".args'\n"
               << "env > '" << record << ".env'\n"
               << "echo $$ > '" << record << ".pid.part' && mv '" << record << ".pid.part' '" << record << ".pid'\n"
               << "exec sleep 30\n";
        script.close();
        std::filesystem::permissions(m_bin / "xdg-open", std::filesystem::perms::owner_all);
    }
    ~OpenerStandin()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGKILL);
    }
    OpenerStandin(const OpenerStandin&) = delete;
    OpenerStandin& operator=(const OpenerStandin&) = delete;

    // Waits until a started opener has recorded everything and sleeps; false
    // on time-out.
    bool WaitForStart(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (m_pid <= 0 && std::filesystem::exists(Record(".pid")))
                m_pid = std::atoi(ReadFile(Record(".pid")).c_str());
            // Asleep, not still loading: the loader holds libraries open
            // for a moment after the exec.
            if (m_pid > 0 && ReadFile("/proc/" + std::to_string(m_pid) + "/comm") == "sleep\n" && Asleep())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Each argument as "[argument]" on a line.
    std::string Arguments() const { return ReadFile(Record(".args")); }
    // The environment, one VAR=value a line.
    std::string Environment() const { return ReadFile(Record(".env")); }
    // The descriptors the sleeping opener holds: those it was given.
    std::set<std::string> Descriptors() const
    {
        std::set<std::string> held;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(m_pid) + "/fd", error))
            held.insert(entry.path().filename().string());
        return held;
    }

private:
    bool Asleep() const
    {
        // The state follows the command name in parentheses.
        const std::string stat = ReadFile("/proc/" + std::to_string(m_pid) + "/stat");
        const size_t end = stat.rfind(')');
        return end != std::string::npos && stat.compare(end, 4, ") S ") == 0;
    }
    static std::string PathWithBin(const std::filesystem::path& bin)
    {
        const char* path = std::getenv("PATH");
        return bin.string() + ":" + (path ? path : "/usr/bin:/bin");
    }
    std::filesystem::path Record(const char* suffix) const { return std::filesystem::path(m_record.string() + suffix); }

    std::filesystem::path m_bin;
    std::filesystem::path m_record;
    ScopedEnv m_path;
    pid_t m_pid { -1 };
};

} // namespace ombrixtest
