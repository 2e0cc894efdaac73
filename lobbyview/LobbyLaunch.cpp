// VarnelLobbyWindow: the engine launch for the battle the user is in or has
// selected: checks, the start script, the engine choice, the archive cache
// clean-up and the engine child. Relies on content/EngineLaunch.
#include "lobbyview/VarnelLobbyWindow.h"

#include "content/EngineInstallations.h"
#include "content/EngineLaunch.h"
#include "core/TextUtil.h"
#include "lobby/LobbySettings.h"
#include "lobby/StartScript.h"

namespace fs = std::filesystem;
using namespace varnellobby;

namespace {

// The configured engine when it can run, else the first scanned engine that
// can and, when the battle names a version, mentions it.
fs::path ChooseEngineExecutable(const Settings& settings, const LocalContentDatabase& content,
    const std::string& version)
{
    if (!settings.engine_executable.empty() && IsEngineExecutableFile(settings.engine_executable))
        return settings.engine_executable;
    for (const EngineEntry& engine : content.engines) {
        if (!IsEngineExecutableFile(engine.executable))
            continue;
        if (version.empty() || engine.versionLabel.find(version) != std::string::npos
            || engine.executable.string().find(version) != std::string::npos)
            return engine.executable;
    }
    return {};
}

// The configured folder, else the private state folder; empty (with the
// reason) when there is none to be had.
fs::path FolderOrStateFolder(const fs::path& folder, std::string& error)
{
    return folder.empty() ? EnsureStateFolder(error) : folder;
}

} // namespace

void VarnelLobbyWindow::LaunchBattle()
{
    room.roomNotice.clear();
    BattleInfo* battle = CurrentBattle();
    if (battle == nullptr)
        battle = SelectedBattle();
    if (battle == nullptr) {
        ReportRefusal("no selected battle to launch");
        return;
    }
    // One engine at a time: a second one would fight the first for the
    // player's slot, and the pump could follow only one of them.
    if (launch.enginePid > 0) {
        ReportRefusal("launch blocked: engine process " + std::to_string(launch.enginePid) + " is still running");
        return;
    }
    if (battle->syncState != ContentStatusReady) {
        ReportRefusal("launch blocked: battle is " + ContentStatusName(battle->syncState));
        return;
    }
    if (room.roomBattleId >= 0 && IsCurrentBattleInGame() && !launch.reconnectAuthPending
        && !launch.reconnectAuthorised) {
        AppendLog("battle already running; requesting KOVAS authorization before local launch");
        RequestGameReconnect(room.localSpectator);
        return;
    }
    launch.reconnectAuthorised = false;
    AppendLog(std::string("launch auth: ") + (battle->scriptPassword.empty() ? "no password" : "using script password"));

    const StartScriptValues values { battle->id, battle->hostIp, battle->port, settings.username,
        battle->scriptPassword };
    const std::string refusal = StartScriptRefusal(values);
    if (!refusal.empty()) {
        ReportRefusal(refusal);
        return;
    }
    fs::path scriptPath;
    std::string outcome;
    const fs::path scriptFolder = FolderOrStateFolder(settings.script_directory, outcome);
    if (scriptFolder.empty()) {
        ReportRefusal("failed to create script directory: " + outcome);
        return;
    }
    if (!WriteStartScriptFile(scriptFolder, StartScriptFileName(battle->id), ComposeStartScript(values), scriptPath,
            outcome)) {
        ReportRefusal(outcome);
        return;
    }

    const fs::path executable = ChooseEngineExecutable(settings, sync.content, battle->engineVersion);
    if (executable.empty()) {
        ReportRefusal("no matching engine executable configured/found");
        return;
    }

    const fs::path dataFolder = LaunchDataFolder(settings);
    if (!dataFolder.empty())
        DeleteArchiveCacheFiles(dataFolder / "cache");
    DeleteArchiveCacheFiles(CanonicalParentFolder(executable) / "cache");

    std::string folderError;
    const fs::path workingFolder = FolderOrStateFolder(settings.working_directory, folderError);
    if (workingFolder.empty()) {
        ReportRefusal("launch blocked: no private working folder for the engine: " + folderError);
        return;
    }
    const BackgroundChild child = StartEngineProcess({ executable, scriptPath, dataFolder, workingFolder });
    if (!child.outputRefusal.empty())
        AppendLog("engine.log refused (" + child.outputRefusal + "); the engine's output goes to the lobby's own");
    if (child.pid < 0) {
        if (child.forkFailed)
            ReportRefusal("fork failed: " + child.error);
        else
            ReportRefusal("engine could not be started: " + EscapeControlCharacters(executable.string()) + ": " + child.error);
        return;
    }
    AppendLog("launched " + EscapeControlCharacters(executable.string()) + " to " + battle->hostIp + ":"
        + std::to_string(battle->port) + " with " + EscapeControlCharacters(scriptPath.string()) + " data "
        + EscapeControlCharacters(dataFolder.string()));
    launch.enginePid = child.pid;
}
