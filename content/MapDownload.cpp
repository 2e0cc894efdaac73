// Map index refresh and map download jobs; they report only through the
// manager's PushStatus and its final locked steps.
#include "content/MapDownload.h"

#include "content/DownloadManager.h"
#include "content/DownloadText.h"
#include "content/MapMirrorIndex.h"
#include "content/SafeNames.h"
#include "content/ToolCommands.h"
#include "content/ToolSearch.h"
#include "core/TextUtil.h"
#include "lobby/LobbySettings.h"
#include "lobby/LobbyText.h"

#include <algorithm>

namespace varnellobby {

// Two worker jobs turn mirror settings into a map index and downloaded archives, with the finished
// result handed to the manager. The refresh scans the listing, pairs each name with an encoded
// address, and sorts the pairs for the swap. The download job takes chosen names one at a time,
// picks a destination in the maps folder and fetches through a temporary file. Tool output
// collects in a local log that is pushed as status lines once the step ends. Every way out of a
// job makes exactly one finishing call to the manager, and that call comes last.
std::string MirrorBaseAddress(const std::string& mirrorUrl)
{
    // Only one slash goes: "maps/" becomes "maps", while "maps//" becomes "maps/". Callers then
    // add their own "/" before the encoded file name.
    if (!mirrorUrl.empty() && mirrorUrl.back() == '/')
        return mirrorUrl.substr(0, mirrorUrl.size() - 1);
    return mirrorUrl;
}

bool FetchMapArchive(const std::string& curl, const std::string& wget, const std::filesystem::path& destination,
    const std::string& url, const std::string& name, std::vector<std::string>& log, const ProgressSink& progress,
    const StopFlag* stop)
{
    if (curl.empty() && wget.empty())
        return false;
    // The address ends up as a command argument, where a leading "-" could be read as an option
    // instead of an address.
    if (url.empty() || url.front() == '-') {
        log.push_back("sync: refused download address: " + EscapeControlCharacters(url));
        return false;
    }
    return FetchViaTemporaryFile(destination, [&](const std::filesystem::path& temporary) {
        // Curl wins whenever it is present; wget is not tried after a failed curl run. The
        // callback writes only to the temporary path it is given.
        if (!curl.empty())
            return RunLoggedMapDownload(WithStallLimit(CurlMapArchiveCommand(curl, temporary, url), TransferTool::Curl),
                name, log, progress, stop);
        return RunLoggedMapDownload(WithStallLimit(WgetMapArchiveCommand(wget, temporary, url), TransferTool::Wget),
            name, log, progress, stop);
    }, log, stop);
}

void RunMapIndexRefreshJob(DownloadManager& manager, const Settings& settings)
{
    manager.PushStatus({ 1, "map mirror refresh started: " + WithoutUrlCredentials(settings.map_mirror_url), false });
    std::string curl = ResolveToolExecutable(settings.curl_executable, CurlToolNames());
    std::string wget = ResolveToolExecutable(settings.wget_executable, WgetToolNames());
    std::string base = MirrorBaseAddress(settings.map_mirror_url);
    std::vector<std::string> log;
    std::string failure;
    std::vector<std::string> names = ScanMapMirrorIndex(base, curl, wget, log, manager.StopRequestFlag(), &failure);
    // The scan's lines go out before the outcome is decided, so they precede the final event on
    // success and failure alike.
    for (const auto& line : log)
        manager.PushStatus({ 1, line, false });
    if (names.empty()) {
        // Why the page could not be read, or, when it was read, that it
        // named no archive.
        const std::string shown = WithoutUrlCredentials(settings.map_mirror_url);
        manager.PushStatus({ 3,
            failure.empty() ? "map mirror refresh failed: no archive links found at " + shown
                            : "map mirror refresh failed: could not read " + shown + ": " + failure,
            false });
        manager.FinishJob(false);
        return;
    }
    std::vector<MapIndexEntry> index;
    index.reserve(names.size());
    for (const auto& name : names)
        index.push_back({ name, base + "/" + UrlEncode(name) });
    // Sorting ignores case, and being stable it keeps names that differ only in case, such as
    // "Dune.vdz" and "dune.vdz", in listing order.
    std::stable_sort(index.begin(), index.end(),
        [](const MapIndexEntry& a, const MapIndexEntry& b) { return ToLower(a.name) < ToLower(b.name); });
    // The index swap, the final event and the end of the job happen in one
    // step, so a map download queued on that event finds the manager idle.
    manager.FinishIndexRefresh(std::move(index),
        { 4, "map mirror refresh complete: " + std::to_string(names.size()) + " maps", false });
}

void RunMapDownloadJob(DownloadManager& manager, const Settings& settings, const std::vector<std::string>& names)
{
    std::string curl = ResolveToolExecutable(settings.curl_executable, CurlToolNames());
    std::string wget = ResolveToolExecutable(settings.wget_executable, WgetToolNames());
    std::filesystem::path mapsFolder = ContentWriteDir(settings) / "maps";
    std::error_code ec;
    std::filesystem::create_directories(mapsFolder, ec);
    // An already existing folder leaves the error code clear, so only a real failure ends the job
    // here.
    if (ec) {
        manager.PushStatus({ 3, "map download failed: could not create map directory: " + ec.message(), false });
        manager.FinishJob(false);
        return;
    }
    const std::string base = MirrorBaseAddress(settings.map_mirror_url);
    const std::string total = std::to_string(names.size());
    std::size_t downloaded = 0;
    for (std::size_t j = 0; j < names.size(); ++j) {
        // The name as the mirror listed it; only its escaped form is shown.
        const std::string& name = names[j];
        const std::string shown = EscapeControlCharacters(name);
        manager.PushStatus({ 1, "map download started " + std::to_string(j + 1) + "/" + total + ": " + shown, false });
        std::vector<std::string> log;
        // The sink holds references to this iteration's escaped name and to the manager, so it
        // must not outlive the loop body. Text that already begins with "map download " passes
        // unchanged; "42%" for a.vdz becomes "map download a.vdz: 42%".
        ProgressSink sink = [&manager, &shown](const std::string& text) {
            if (text.rfind("map download ", 0) == 0)
                manager.PushStatus({ 1, text, false });
            else
                manager.PushStatus({ 1, "map download " + shown + ": " + text, false });
        };
        bool ok = false;
        std::filesystem::path destination;
        std::string refusal;
        if (curl.empty() && wget.empty()) {
            log.push_back("sync: curl/wget not found and built-in downloader failed for " + shown);
        } else if (!SafeDestinationInFolder(mapsFolder, name, destination, refusal)) {
            // A refused name costs only its own entry: the reason is logged, ok stays false and
            // the loop goes on with the next name.
            log.push_back("sync: " + refusal);
        } else {
            ok = FetchMapArchive(curl, wget, destination, base + "/" + UrlEncode(name), shown, log, sink,
                manager.StopRequestFlag());
        }
        for (const auto& line : log)
            manager.PushStatus({ 1, line, false });
        if (ok) {
            manager.PushStatus({ 1, "map download complete: " + shown, false });
            ++downloaded;
        } else {
            manager.PushStatus({ 3, "map download failed: " + shown, false });
        }
    }
    // An empty list counts as complete, since 0 equals 0.
    const bool complete = downloaded == names.size();
    const std::string count = std::to_string(downloaded);
    // The flag in the final event and the job result can differ. With 2 of 3 maps fetched, the
    // event carries true because something arrived, yet the job finishes as failed.
    if (complete)
        manager.PushStatus({ 4, "map download complete: " + count + "/" + total + " maps; rescanning local content", true });
    else
        manager.PushStatus({ 3, "map download incomplete: " + count + "/" + total + " maps downloaded", downloaded > 0 });
    manager.FinishJob(complete);
}

} // namespace varnellobby
