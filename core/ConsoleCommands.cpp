// The default console commands that inspect and steer the running program.
// Relies on the log's command registry and the resource paths.
#include "core/Log.h"
#include "core/Paths.h"

#include <fstream>

namespace {

void RegisterHelp()
{
    Log::RegisterCommand("help", "List available console commands", [](const std::vector<std::string>&) {
        for (const auto& [name, help] : Log::ListCommands())
            Log::Write(Log::Level::Info, "Console", name + " - " + help);
    });
}

} // namespace

void Log::RegisterDefaultCommands()
{
    if (!ListCommands().empty())
        return;
    RegisterHelp();
    RegisterCommand("clear", "Clear in-memory console history", [](const std::vector<std::string>&) { Log::Clear(); });
    RegisterCommand("version", "Print engine version information", [](const std::vector<std::string>&) {
        Log::Write(Log::Level::Info, "Engine", "tavrin development build");
    });
    RegisterCommand("list_resources", "List high-level resource roots", [](const std::vector<std::string>&) {
        Log::Write(Log::Level::Info, "Resources", "assets=" + Paths::AssetsDir());
        Log::Write(Log::Level::Info, "Resources", "runtime=" + Paths::RuntimeDir());
        Log::Write(Log::Level::Info, "Resources", "projects=" + Paths::ProjectsDir());
        Log::Write(Log::Level::Info, "Resources", "logs=" + Paths::LogsDir());
    });
    RegisterCommand("memory", "Print process memory usage when available", [](const std::vector<std::string>&) {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0 || line.rfind("VmSize:", 0) == 0 || line.rfind("Threads:", 0) == 0)
                Log::Write(Log::Level::Info, "Performance", line);
        }
    });
}
