// Battle sync job: each missing item's chain of sources, the final summary, and
// the commands shown for fetching by hand.
#include "content/BattleSync.h"

#include "content/DownloadManager.h"
#include "content/DownloadText.h"
#include "content/EngineRelease.h"
#include "content/MapDownload.h"
#include "content/MapMirrorIndex.h"
#include "content/SafeNames.h"
#include "content/ToolCommands.h"
#include "content/ToolSearch.h"
#include "core/TextUtil.h"
#include "lobby/LobbyRecords.h"
#include "lobby/LobbySettings.h"

namespace varnellobby {

namespace {

// Fetches one map file under `fileName` into the maps folder, refusing names
// that would land elsewhere.
bool FetchMirrorFile(const std::string& mapName, const std::string& fileName, const std::string& base,
    const std::filesystem::path& mapsFolder, const std::string& curl, const std::string& wget,
    std::vector<std::string>& log, const ProgressSink& progress, const StopFlag* stop)
{
    std::filesystem::path destination;
    std::string refusal;
    // A refused name is logged and returns false like a failed fetch, so the caller simply goes on
    // to its next file name.
    if (!SafeDestinationInFolder(mapsFolder, fileName, destination, refusal)) {
        log.push_back("sync: " + refusal);
        return false;
    }
    // Only the address gets the encoded name; the file on disk keeps the plain one that was
    // checked above.
    return FetchMapArchive(curl, wget, destination, base + "/" + UrlEncode(fileName), mapName, log, progress, stop);
}

} // namespace

bool DownloadMapFromMirror(const std::string& mapName, const Settings& settings, const std::string& curl,
    const std::string& wget, const std::filesystem::path& writeDir, std::vector<std::string>& log,
    const ProgressSink& progress, const StopFlag* stop)
{
    std::filesystem::path mapsFolder = writeDir / "maps";
    std::error_code ec;
    // A folder that already exists is no error here; ec is set only when the folder cannot be
    // made.
    std::filesystem::create_directories(mapsFolder, ec);
    if (ec) {
        log.push_back("sync: failed to create map directory: " + ec.message());
        return false;
    }
    const std::string base = MirrorBaseAddress(settings.map_mirror_url);
    const std::vector<std::string> candidates = MapArchiveNameCandidates(mapName);
    // An empty listing does not end the search: the first loop then does nothing and the candidate
    // names are tried directly.
    const std::vector<std::string> listing = ScanMapMirrorIndex(base, curl, wget, log, stop);
    // The sink may be empty, so it is tested before each call.
    auto report = [&progress](const std::string& text) {
        if (progress)
            progress(text);
    };
    // The escaped form is for messages only. Matching and building candidates use the raw name,
    // since an escaped one could differ from the names on the mirror.
    const std::string shown = EscapeControlCharacters(mapName);
    for (const auto& file : listing) {
        if (!MirrorFileMatchesMap(file, mapName, candidates))
            continue;
        report("map download " + shown + ": matched mirror file " + EscapeControlCharacters(file));
        // A failed fetch moves on to the next matching file, and after the last of them to the
        // candidates below.
        if (FetchMirrorFile(shown, file, base, mapsFolder, curl, wget, log, progress, stop))
            return true;
    }
    for (const auto& candidate : candidates) {
        report("map download " + shown + ": trying " + EscapeControlCharacters(candidate));
        if (FetchMirrorFile(shown, candidate, base, mapsFolder, curl, wget, log, progress, stop))
            return true;
    }
    return false;
}

std::vector<std::string> DescribeMissingContentCommands(const BattleInfo& battle)
{
    std::vector<std::string> lines;
    if (!battle.engineLocal && !battle.engineVersion.empty())
        lines.push_back("engine: pakfetch --download-engine " + ShellSingleQuote(battle.engineVersion));
    if (!battle.mapLocal && !battle.map.empty())
        lines.push_back("map: pakfetch --download-map " + ShellSingleQuote(battle.map) + " or mirror " + ShellSingleQuote(battle.map + ".vd7/.vdz"));
    if (!battle.gameLocal && !battle.game.empty())
        lines.push_back("game/mod: pakfetch --download-game " + ShellSingleQuote(battle.game));
    if (lines.empty())
        lines.push_back("All required content appears local.");
    return lines;
}

std::string SyncFailureSummary(const std::vector<std::string>& syncLog)
{
    std::string text = "sync failed";
    int quoted = 0;
    for (const auto& line : syncLog) {
        // Lines are taken in log order, so when more than six qualify the later ones are left out.
        if (quoted == 6)
            break;
        // The choice rests on these lower-case words in the log text. "map not found on server,
        // cannot download: X" is quoted because of "not found"; rewording a message without any of
        // the three words drops it from the summary.
        if (line.find("failed") != std::string::npos || line.find("not found") != std::string::npos
            || line.find("unavailable") != std::string::npos) {
            text += "\n" + line;
            ++quoted;
        }
    }
    if (quoted == 0)
        text += "\nUnable to find a working download source for the missing content.";
    return text;
}

// Handles engine, game and map in turn, and a failure of one does not stop the next. Progress goes
// out as it happens, while the detailed log is collected and sent after the last item. Status kind
// 1 is progress, 3 a failure and 4 the completed sync.
void RunBattleSyncJob(DownloadManager& manager, const BattleInfo& battle, const Settings& settings)
{
    const StopFlag* stop = manager.StopRequestFlag();
    // An empty result means that the tool was not found; each later use tests for that first.
    const std::string pakfetch = ResolvePakfetchExecutable(settings, PakfetchToolNames());
    std::vector<std::string> environment;
    // The list holds at most one entry, and an empty list stands for the default source. The log
    // lines below rely on both when they test empty() and print front().
    if (settings.rapid_repo_source == "wendrick") {
        environment.push_back("PKF_RAPID_REPO_MASTER="
            + (settings.rapid_repo_master_url.empty() ? std::string(kQuandorRepositoryIndexUrl) : settings.rapid_repo_master_url));
    }
    const std::string curl = ResolveToolExecutable(settings.curl_executable, CurlToolNames());
    const std::string wget = ResolveToolExecutable(settings.wget_executable, WgetToolNames());
    const std::string sevenZip = ResolveToolExecutable("", SevenZipToolNames());
    const std::filesystem::path writeDir = ContentWriteDir(settings);
    std::error_code ec;
    std::filesystem::create_directories(writeDir, ec);

    manager.PushStatus({ 1, "sync started for battle " + std::to_string(battle.id), false });
    std::vector<std::string> log;
    if (!pakfetch.empty()) {
        log.push_back("sync: using pakfetch at " + pakfetch);
        if (environment.empty())
            log.push_back("sync: rapid repo source VarnelRTS/default");
        else
            log.push_back("sync: rapid repo source Wendrick (" + environment.front() + ")");
    } else {
        log.push_back("sync: direct download mode active for missing content");
    }
    auto event = [&manager](int kind, const std::string& text) { manager.PushStatus({ kind, text, false }); };
    auto runPakfetch = [&](const std::vector<std::string>& argv) {
        // Once a stop is requested no further tool is started, and the item counts as failed.
        if (stop->load())
            return false;
        return RunSyncCommand(argv, log, environment, stop);
    };
    // Names from the server become tool arguments only when they cannot be
    // read as an option or a path.
    auto safeName = [&log](const char* what, const std::string& name) {
        if (IsSafeDownloadName(name))
            return true;
        log.push_back(std::string("sync: refused unsafe ") + what + " name: " + EscapeControlCharacters(name));
        return false;
    };

    // Starts true so that an engine that is already local, or has no version named, does not hold
    // back the overall success.
    bool engineOk = true;
    if (!battle.engineLocal && !battle.engineVersion.empty()) {
        // The escaped text is for messages; the commands, the release download and the block list
        // get the raw version.
        const std::string version = EscapeControlCharacters(battle.engineVersion);
        event(1, "engine download " + version + ": 0%");
        const bool safe = safeName("engine", battle.engineVersion);
        // A version whose archive did not match its published digest earlier
        // in this run is not fetched again, by any source.
        bool tampered = safe && manager.IsEngineVersionBlocked(battle.engineVersion);
        if (safe && !tampered && !EngineMirrorConfigured(settings))
            log.push_back("sync: engine release download unavailable: " + MirrorSetupHint(settings, false, true));
        // The conditions run left to right, so the download starts only for a safe, unblocked
        // version with a mirror set up. It can set tampered through the pointer, which the steps
        // below read.
        engineOk = safe && !tampered && EngineMirrorConfigured(settings)
            && DownloadEngineRelease(battle.engineVersion, settings, curl, wget, sevenZip, writeDir, log, stop, &tampered);
        if (tampered)
            manager.BlockEngineVersion(battle.engineVersion);
        // A digest mismatch also rules out pakfetch; only an ordinary failure, or a missing
        // mirror, falls through to it.
        if (safe && !engineOk && !tampered && !pakfetch.empty()) {
            event(1, "engine download " + version + ": pakfetch");
            engineOk = runPakfetch(PakfetchEngineCommand(pakfetch, writeDir, battle.engineVersion));
        }
        if (engineOk) {
            event(1, "engine download " + version + ": 100%");
        } else if (tampered) {
            const std::string why = "engine download " + version
                + ": failed: refused for this run, an archive of it did not match its published digest";
            event(3, why);
            log.push_back("sync: " + why);
        } else {
            event(3, "engine download " + version + ": failed");
            log.push_back("sync: failed to download engine " + version);
        }
    }

    bool gameOk = true;
    if (!battle.gameLocal && !battle.game.empty()) {
        const std::string game = EscapeControlCharacters(battle.game);
        event(1, "game download " + game + ": 0%");
        // Set to false before the attempt because pakfetch is the only source for games: without
        // the tool, or with a refused name, the item has failed.
        gameOk = false;
        if (!pakfetch.empty() && safeName("game", battle.game)) {
            event(1, "game download " + game + ": pakfetch");
            gameOk = runPakfetch(PakfetchGameCommand(pakfetch, writeDir, battle.game));
        }
        if (gameOk) {
            event(1, "game download " + game + ": 100%");
        } else {
            event(3, "game download " + game + ": failed");
            log.push_back("sync: failed to download game/mod " + game + "; configure pakfetch/Rapid for this game");
        }
    }

    bool mapOk = true;
    if (!battle.mapLocal && !battle.map.empty()) {
        const std::string map = EscapeControlCharacters(battle.map);
        event(1, "map download " + map + ": 0%");
        ProgressSink sink = [&event](const std::string& text) { event(1, text); };
        if (!MapMirrorConfigured(settings))
            log.push_back("sync: map mirror unavailable: " + MirrorSetupHint(settings, true, false));
        mapOk = MapMirrorConfigured(settings)
            && DownloadMapFromMirror(battle.map, settings, curl, wget, writeDir, log, sink, stop);
        // The name check guards the tool's arguments only. The mirror route above tests each file
        // name against the maps folder instead, so a name refused here may still have been tried
        // there.
        if (!mapOk && !pakfetch.empty() && safeName("map", battle.map)) {
            event(1, "map download " + map + ": pakfetch");
            mapOk = runPakfetch(PakfetchMapCommand(pakfetch, writeDir, battle.map));
        }
        if (mapOk) {
            event(1, "map download " + map + ": 100%");
        } else {
            event(3, "map download " + map + ": failed");
            log.push_back("map not found on server, cannot download: " + map);
        }
    }

    // The log goes out before the final status, so the summary is the last message the user gets.
    for (const auto& line : log)
        event(1, line);
    // Items that needed no download kept their initial true, so a battle with nothing to fetch
    // ends as a success.
    const bool success = engineOk && gameOk && mapOk;
    if (success)
        manager.PushStatus({ 4, "sync complete; rescanning local content", true });
    else
        manager.PushStatus({ 3, SyncFailureSummary(log), false });
    // Reached on success, failure and stop alike, since nothing above returns early from the job.
    // It comes after the last PushStatus so that the result is already queued when the job is
    // marked finished.
    manager.FinishJob(success);
}

} // namespace varnellobby
