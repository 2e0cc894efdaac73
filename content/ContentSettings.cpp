// The content rules that read the lobby settings record (and, for the pakfetch
// display path, PATH); each forwards to the plain-parameter form.
#include "content/EngineInstallations.h"
#include "content/ToolSearch.h"
#include "lobby/LobbySettings.h"

#include <cstdlib>

namespace varnellobby {

std::string ResolvePakfetchExecutable(const Settings& settings, const std::vector<std::string>& names)
{
    return ResolvePakfetchExecutable(settings.pakfetch_executable, settings.engine_executable, names);
}

std::string ResolvePakfetchDisplayPath(const Settings& settings, const std::string& engineDisplayPath)
{
    const char* searchPath = std::getenv("PATH");
    return ResolvePakfetchDisplayPath(settings.pakfetch_executable, engineDisplayPath,
        searchPath ? std::optional<std::string>(searchPath) : std::nullopt);
}

std::filesystem::path ContentWriteDir(const Settings& settings)
{
    return ContentWriteDir(settings.content_paths);
}

std::filesystem::path LaunchDataFolder(const Settings& settings)
{
    return LaunchDataFolder(settings.content_paths);
}

std::string ResolveEngineExecutable(const Settings& settings, const std::vector<EngineEntry>& engines)
{
    return ResolveEngineExecutable(settings.engine_executable, engines);
}

} // namespace varnellobby
