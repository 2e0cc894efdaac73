// Engine release download: metadata query, candidate archives, digest check and
// unpacking into place.
#include "content/EngineRelease.h"

#include "content/DownloadText.h"
#include "content/LocalContentScan.h"
#include "content/MapDownload.h"
#include "content/MapMirrorIndex.h"
#include "content/ProcessRunner.h"
#include "content/SafeNames.h"
#include "content/Sha256.h"
#include "content/ToolCommands.h"
#include "content/ToolSearch.h"
#include "core/TextUtil.h"
#include "lobby/LobbyRecords.h"
#include "lobby/LobbySettings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace varnellobby {

namespace {

// Finds, fetches, checks and installs one engine version. DownloadEngineRelease drives it: it
// claims the downloads folder, derives the engine folder from the version, collects digests from
// the release metadata, then tries the known archive names, first at the addresses in the metadata
// and then at addresses built from the mirror base. Each try goes through FetchCheckAndUnpack,
// which fetches to a temporary file, compares the digest and unpacks beside the destination before
// a rename. A digest mismatch ends all tries; other failures move on to the next name.
std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset, so the address cannot become empty that
    // way.
    return value && *value ? std::string(value) : fallback;
}

bool IsTarArchive(const std::filesystem::path& archive)
{
    // The ending alone chooses the unpacking tool: these four go to tar, every other name to 7z.
    // Lowering the text first lets "X.TAR.GZ" match as well.
    std::string lowered = ToLower(archive.string());
    for (const char* suffix : { ".tar.gz", ".tgz", ".tar.xz", ".tar" }) {
        if (EndsWith(lowered, suffix))
            return true;
    }
    return false;
}

bool IsEmptyOrMissingFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec))
        return true;
    // A plain file under this name, or a folder that cannot be listed, gives false and so counts
    // as occupied.
    return std::filesystem::is_directory(folder, ec) && std::filesystem::is_empty(folder, ec);
}

// Renames the complete unpack into place. A folder already there that holds
// no engine is first renamed aside and removed afterwards, so the version's
// folder is never a mix of old and new files; one that holds an engine stays.
bool MoveUnpackedEngineIntoPlace(const std::filesystem::path& staging, const std::filesystem::path& engineFolder,
    std::vector<std::string>& log)
{
    std::error_code ec;
    std::filesystem::path aside;
    if (IsEmptyOrMissingFolder(engineFolder)) {
        // This removes a folder only while it is empty. If something was put there since the test,
        // it survives and the rename further down fails.
        std::filesystem::remove(engineFolder, ec);
    } else {
        // DownloadEngineRelease tests this before the download as well; it is repeated here
        // because an engine may have been installed while the transfer ran.
        if (FolderHoldsEngine(engineFolder)) {
            log.push_back("sync: engine directory already holds an engine, not replacing it: " + engineFolder.string());
            return false;
        }
        // An empty folder under a fresh name, which the rename then replaces.
        std::string pattern = (engineFolder.parent_path() / ("." + engineFolder.filename().string() + ".stale-XXXXXX")).string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data())) {
            log.push_back("sync: failed to move the old engine directory aside: " + std::string(std::strerror(errno)));
            return false;
        }
        // From here on a non-empty aside means that an old folder exists which must be restored or
        // deleted.
        aside = buffer.data();
        std::filesystem::rename(engineFolder, aside, ec);
        if (ec) {
            log.push_back("sync: failed to move the old engine directory aside: " + engineFolder.string() + ": " + ec.message());
            // The rename failed, so aside is still the empty placeholder and can be removed.
            std::filesystem::remove(aside, ec);
            return false;
        }
    }
    // Staging was made in the same parent folder, so this is a rename within one file system and
    // not a copy.
    std::filesystem::rename(staging, engineFolder, ec);
    if (ec) {
        log.push_back("sync: failed to move unpacked engine into place: " + engineFolder.string() + ": " + ec.message());
        // Puts the old folder back. The log line comes first because this call overwrites ec.
        if (!aside.empty())
            std::filesystem::rename(aside, engineFolder, ec);
        return false;
    }
    // The new engine is already in place, so a failed removal leaves a hidden folder behind but
    // does not turn the result into a failure.
    if (!aside.empty())
        std::filesystem::remove_all(aside, ec);
    return true;
}

// Fetches an engine archive through a temporary file; only addresses that
// IsAllowedArchiveAddress accepts are fetched.
bool FetchEngineArchive(const std::string& curl, const std::string& wget, const std::filesystem::path& destination,
    const std::string& url, std::vector<std::string>& log, const StopFlag* stop)
{
    if (curl.empty() && wget.empty())
        return false;
    // Refused before FetchViaTemporaryFile runs, so no temporary file is made for such an address.
    if (!IsAllowedArchiveAddress(url)) {
        log.push_back("sync: refused engine archive address (https or loopback http only): " + EscapeControlCharacters(url));
        return false;
    }
    // wget is used only when there is no curl; a curl run that failed is not repeated with wget.
    // The lambda may capture by reference because it runs before this call returns.
    return FetchViaTemporaryFile(destination, [&](const std::filesystem::path& temporary) {
        if (!curl.empty())
            return RunSyncCommand(WithStallLimit(CurlEngineArchiveCommand(curl, temporary, url), TransferTool::Curl), log, {}, stop);
        return RunSyncCommand(WithStallLimit(WgetEngineArchiveCommand(wget, temporary, url), TransferTool::Wget), log, {}, stop);
    }, log, stop);
}

// False when the file cannot be read or differs from the digest; `mismatch`
// tells the second apart.
bool DigestMatches(const std::filesystem::path& archive, const std::string& name, const std::string& sha256,
    std::vector<std::string>& log, bool& mismatch)
{
    // An empty digest means that none was published for this name, and there is nothing to
    // compare.
    if (sha256.empty())
        return true;
    const std::string shown = EscapeControlCharacters(name);
    std::string actual, error;
    if (!Sha256FileHex(archive, actual, error)) {
        log.push_back("sync: digest check failed for " + shown + ": " + error);
        return false;
    }
    // The digests are compared as text, so both must use the same letter case.
    if (actual != sha256) {
        log.push_back("sync: digest check failed for " + shown + ": expected sha256:" + sha256 + ", got sha256:" + actual);
        // Set only here and never cleared, so the caller has to start with false. An archive that
        // could not be read leaves it false, and the next name may be tried.
        mismatch = true;
        return false;
    }
    log.push_back("sync: digest verified for " + shown);
    return true;
}

// What the release metadata said about one archive name.
struct KnownDigest {
    // Empty when the metadata gave no digest for the name.
    std::string sha256;
    // Bars the archive whatever sha256 holds.
    bool malformed { false };
};

// Fetches one archive to `archive`, checks it against the digest published
// for its name (if any) and unpacks it. A file that failed its check is
// removed, so it cannot be mistaken for the release later; `mismatch` is set
// when the file differed from the digest.
bool FetchCheckAndUnpack(const std::string& name, const std::string& url, const KnownDigest& digest,
    const std::filesystem::path& archive, const std::filesystem::path& engineFolder, const std::string& curl,
    const std::string& wget, const std::string& sevenZip, std::vector<std::string>& log, const StopFlag* stop,
    bool& mismatch)
{
    // Comes before the fetch, so nothing is transferred for a name that would be refused anyway.
    if (digest.malformed) {
        log.push_back("sync: refused " + EscapeControlCharacters(name)
            + ": the release metadata publishes a malformed digest for it (sha256: and 64 hex digits expected)");
        return false;
    }
    if (!FetchEngineArchive(curl, wget, archive, url, log, stop))
        return false;
    // The order fetch, check, unpack matters: the unpacking tool must not read a file that differs
    // from its published digest.
    if (!DigestMatches(archive, name, digest.sha256, log, mismatch)) {
        std::error_code ec;
        std::filesystem::remove(archive, ec);
        return false;
    }
    // The archive stays in the downloads folder whether or not the unpack succeeds; a later fetch
    // of the same name replaces it.
    return ExtractEngineArchive(archive, engineFolder, sevenZip, log, stop);
}

} // namespace

std::string DefaultEngineReleaseAddress()
{
    // DownloadEngineRelease also compares the mirror base with this address, so changing it
    // changes which mirrors have their metadata queried.
    return EnvOr("VARNEL_ENGINE_RELEASE_URL", kDefaultEngineMirrorUrl);
}

std::string EngineReleaseMetadataAddress()
{
    // The escaped version is appended directly, so a replacement address must end with its own
    // separator.
    return EnvOr("VARNEL_ENGINE_RELEASE_METADATA_URL", "https://api.releases.ombrix.invalid/repos/torvik/torvik/releases/tags/");
}

std::vector<std::string> EngineArchiveNames(const std::string& version)
{
    // Without a version there are no names, and both loops of DownloadEngineRelease have nothing
    // to try.
    if (version.empty())
        return {};
    // The order is the order of preference: version 105.1 is first tried as
    // "torvik_105.1_amd64-linux.7z".
    return {
        "torvik_" + version + "_amd64-linux.7z",
        "torvik_" + version + "_amd64-linux.tar.gz",
        "torvik_" + version + "_linux-amd64.tar.gz",
        "torvik_" + version + "_linux-amd64.7z",
        "varnel_" + version + "_minimal-portable-linux64-static.7z",
        "varnel_" + version + "_linux64.7z",
    };
}

std::vector<std::string> EngineArchiveNames(const BattleInfo& battle)
{
    return EngineArchiveNames(battle.engineVersion);
}

std::filesystem::path EngineDownloadsFolder(const Settings& settings)
{
    // A configured working directory wins over the state folder. The path is only built here;
    // DownloadEngineRelease claims the folder before it is used.
    if (!settings.working_directory.empty())
        return std::filesystem::path(settings.working_directory) / "downloads";
    // Never a folder someone else may have put under the state folder's names.
    std::string error;
    const std::filesystem::path state = EnsureStateFolder(error);
    // The empty path is the failure signal. The caller must test for it, since appending to it
    // would give a relative folder.
    if (state.empty())
        return {};
    return state / "downloads";
}

bool ParseEngineReleaseAssets(const std::string& document, std::vector<ReleaseAsset>& assets)
{
    assets.clear();
    // The last argument turns exceptions off, so text that is no JSON gives a discarded value.
    nlohmann::json root = nlohmann::json::parse(document, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return false;
    auto list = root.find("assets");
    // A release without an asset list is valid and has zero assets; it is not a parse failure.
    if (list == root.end() || !list->is_array())
        return true;
    for (const auto& asset : *list) {
        if (!asset.is_object() || !asset.contains("name") || !asset.contains("browser_download_url"))
            continue;
        const auto& name = asset["name"];
        const auto& url = asset["browser_download_url"];
        // Entries that lack a field are skipped, but a field of the wrong type rejects the whole
        // document. The list is cleared so that no partial result is left with the caller.
        if (!name.is_string() || !url.is_string()) {
            assets.clear();
            return false;
        }
        ReleaseAsset entry { name.get<std::string>(), url.get<std::string>(), {}, false };
        // A missing or null digest means none was published; anything else
        // must be a well-formed one.
        auto digest = asset.find("digest");
        if (digest != asset.end() && !digest->is_null()) {
            if (digest->is_string())
                entry.sha256 = ParseSha256Digest(digest->get<std::string>());
            // A number, an object or text that gives no digest leaves sha256 empty and marks the
            // entry. It stays in the list, so FetchCheckAndUnpack can refuse the archive instead
            // of treating it as one without a digest.
            entry.digestMalformed = entry.sha256.empty();
        }
        if (!entry.name.empty() && !entry.url.empty())
            assets.push_back(std::move(entry));
    }
    return true;
}

std::vector<ReleaseAsset> QueryEngineReleaseAssets(const std::string& metadataUrl, const std::string& curl,
    const std::string& wget, std::vector<std::string>& log, const StopFlag* stop)
{
    std::vector<std::string> argv;
    // The same choice as for archives: curl first, wget only without it. With neither, the
    // function returns before it logs anything.
    if (!curl.empty())
        argv = WithStallLimit(CurlReleaseMetadataCommand(curl, metadataUrl), TransferTool::Curl);
    else if (!wget.empty())
        argv = WithStallLimit(WgetReleaseMetadataCommand(wget, metadataUrl), TransferTool::Wget);
    else
        return {};
    log.push_back("sync: querying GitHub release metadata for engine");
    // The metadata decides which archive is fetched, so it travels under the
    // same rule as the archives themselves.
    if (!IsAllowedArchiveAddress(metadataUrl) || (stop && stop->load())) {
        log.push_back("sync: failed to read GitHub release metadata");
        return {};
    }
    ProcessResult result = RunProcess(argv, {}, stop);
    // A successful exit with no output is a failure too, since there is no document to parse. As
    // in the other failures here the result is an empty list, and the caller goes on with the
    // addresses built from the mirror base.
    if (result.exitCode != 0 || result.output.empty()) {
        log.push_back("sync: failed to read GitHub release metadata");
        return {};
    }
    std::vector<ReleaseAsset> assets;
    if (!ParseEngineReleaseAssets(result.output, assets)) {
        log.push_back("sync: failed to parse GitHub release metadata");
        return {};
    }
    log.push_back("sync: GitHub release has " + std::to_string(assets.size()) + " assets");
    return assets;
}

bool ExtractEngineArchive(const std::filesystem::path& archive, const std::filesystem::path& engineFolder,
    const std::string& sevenZip, std::vector<std::string>& log, const StopFlag* stop)
{
    std::error_code ec;
    // Only the parent is created. The engine folder itself must appear through the final rename,
    // or a failed unpack would leave an empty one behind.
    std::filesystem::create_directories(engineFolder.parent_path(), ec);
    if (ec) {
        log.push_back("sync: failed to create engine directory: " + ec.message());
        return false;
    }
    std::vector<std::string> argv;
    // The tool is looked up before anything is unpacked, so a missing one ends the call with no
    // staging folder to remove.
    if (IsTarArchive(archive)) {
        std::string tar = ResolveToolExecutable("", TarToolNames());
        if (tar.empty()) {
            log.push_back("sync: cannot extract " + archive.string() + " because tar is unavailable");
            return false;
        }
        // Only the tool is known yet; the full command needs the staging path and is built once
        // that folder exists.
        argv = { tar };
    } else {
        if (sevenZip.empty()) {
            log.push_back("sync: cannot extract " + archive.string() + " because 7z is unavailable");
            return false;
        }
        argv = { sevenZip };
    }
    if (stop && stop->load())
        return false;

    // Unpack beside the destination, so a failed or interrupted unpack never
    // leaves a half engine where the content scan would find it.
    std::string pattern = (engineFolder.parent_path() / ("." + engineFolder.filename().string() + ".unpack-XXXXXX")).string();
    // mkdtemp fills in the X characters in place, so it needs a writable, zero-terminated copy.
    // Version 105.1 gives ".105.1.unpack-XXXXXX".
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        log.push_back("sync: failed to create engine directory: " + std::string(std::strerror(errno)));
        return false;
    }
    std::filesystem::path staging(buffer.data());
    // The right side is complete before argv is assigned, so reading argv[0] in it is well
    // defined.
    argv = IsTarArchive(archive) ? TarExtractCommand(argv[0], archive, staging) : SevenZipExtractCommand(argv[0], archive, staging);
    bool unpacked = RunSyncCommand(argv, log, {}, stop);
    if (unpacked) {
        // On success staging has become the engine folder, so the removal below must not be
        // reached.
        if (MoveUnpackedEngineIntoPlace(staging, engineFolder, log))
            return true;
    }
    // Covers both a failed unpack and an unpack that could not be moved into place.
    std::filesystem::remove_all(staging, ec);
    return false;
}

// True means that a complete engine is in place. digestMismatch may be null; it is set to true on
// a mismatch and never to false, so the caller has to initialise it.
bool DownloadEngineRelease(const std::string& engineVersion, const Settings& settings, const std::string& curl,
    const std::string& wget, const std::string& sevenZip, const std::filesystem::path& writeDir,
    std::vector<std::string>& log, const StopFlag* stop, bool* digestMismatch)
{
    std::filesystem::path downloads = EngineDownloadsFolder(settings);
    if (downloads.empty()) {
        log.push_back("sync: no private folder for engine downloads; the state folder is unusable");
        return false;
    }
    std::string claimError;
    // Claimed before the first archive path is built, because archives are checked and then read
    // again from this folder by the unpacking tool.
    if (!EnsurePrivateFolder(downloads, claimError)) {
        log.push_back("sync: engine downloads folder refused: " + EscapeControlCharacters(claimError));
        return false;
    }
    std::error_code ec;

    // The version comes from the server and names a folder.
    std::filesystem::path engineFolder;
    std::string refusal;
    // The error is not looked at here: ExtractEngineArchive creates the parent of the engine
    // folder again and logs the reason if that fails.
    std::filesystem::create_directories(writeDir / "engine", ec);
    if (!SafeDestinationInFolder(writeDir / "engine", engineVersion, engineFolder, refusal)) {
        log.push_back("sync: " + refusal);
        return false;
    }
    // Tested before any transfer, so an installed version costs no download.
    if (!IsEmptyOrMissingFolder(engineFolder)) {
        if (FolderHoldsEngine(engineFolder)) {
            log.push_back("sync: engine directory already holds an engine, not unpacking over it: " + engineFolder.string());
            return false;
        }
        // Left by an interrupted unpack or made by hand: a fresh unpack
        // replaces it once it is complete.
        log.push_back("sync: engine directory holds no engine; a fresh unpack replaces it: " + engineFolder.string());
    }

    const std::string base = MirrorBaseAddress(settings.engine_mirror_url);
    const std::vector<std::string> candidates = EngineArchiveNames(engineVersion);

    // Digests by lower-cased archive name, as the metadata published them.
    std::map<std::string, KnownDigest> digests;
    std::vector<ReleaseAsset> assets;
    // The metadata describes the default release address, so it is asked only when the mirror base
    // begins with that address. For another mirror both lists stay empty: the first loop finds
    // nothing and the second runs without digests.
    if (base.rfind(DefaultEngineReleaseAddress(), 0) == 0) {
        assets = QueryEngineReleaseAssets(EngineReleaseMetadataAddress() + UrlEncode(engineVersion), curl, wget, log, stop);
        for (const ReleaseAsset& asset : assets) {
            // The first sight of a name creates an empty record. If a second entry then brings
            // another digest, or none after one was stored, the name becomes malformed; a digest
            // that follows an entry without one is simply adopted.
            KnownDigest& known = digests[ToLower(asset.name)];
            // Two entries of one name must agree; a disagreement counts as malformed.
            if (asset.digestMalformed || (!known.sha256.empty() && known.sha256 != asset.sha256))
                known.malformed = true;
            else if (known.sha256.empty())
                known.sha256 = asset.sha256;
        }
    }
    // A file that differs from its published digest stops the whole attempt:
    // no other archive name or address is tried for this version.
    auto refuseTampered = [&]() {
        log.push_back("sync: engine " + EscapeControlCharacters(engineVersion)
            + " failed its digest check; it is not installed from any address in this run");
        if (digestMismatch)
            *digestMismatch = true;
        // Returns the overall result, so the loops can leave the function with it directly.
        return false;
    };
    auto digestFor = [&digests](const std::string& name) {
        auto found = digests.find(ToLower(name));
        // A name the metadata does not list gives an empty, well-formed record, which means that
        // no digest was published.
        return found == digests.end() ? KnownDigest {} : found->second;
    };

    for (const auto& candidate : candidates) {
        // The outer loop runs over the candidates, so the preference of EngineArchiveNames decides
        // and not the order in the release. Case is ignored in the match, while the file keeps the
        // spelling of the asset.
        auto asset = std::find_if(assets.begin(), assets.end(),
            [&](const ReleaseAsset& a) { return ToLower(a.name) == ToLower(candidate); });
        if (asset == assets.end())
            continue;
        std::filesystem::path archive;
        // The name comes from the metadata and becomes a file name, so it has to resolve inside
        // the downloads folder. A refused name costs only this candidate.
        if (!SafeDestinationInFolder(downloads, asset->name, archive, refusal)) {
            log.push_back("sync: " + refusal);
            continue;
        }
        bool mismatch = false;
        if (FetchCheckAndUnpack(asset->name, asset->url, digestFor(asset->name), archive, engineFolder, curl, wget,
                sevenZip, log, stop, mismatch))
            return true;
        // Only a mismatch ends the attempt; a failed transfer or unpack goes on to the next name.
        if (mismatch)
            return refuseTampered();
    }

    // The second pass tries every name again, including those that failed above, now below the
    // mirror base. After a stop request the remaining names fail before any transfer starts, so
    // the loop ends quickly.
    for (const auto& candidate : candidates) {
        std::filesystem::path archive;
        if (!SafeDestinationInFolder(downloads, candidate, archive, refusal)) {
            log.push_back("sync: " + refusal);
            continue;
        }
        // Version and name are escaped separately, so a slash in either becomes "%2F" and adds no
        // path level. Version "105.1 rc" gives the segment "105.1%20rc".
        std::string url = base + "/" + UrlEncode(engineVersion) + "/" + UrlEncode(candidate);
        bool mismatch = false;
        // The digest is looked up by name and not by address, so a copy from the mirror is held to
        // the same published digest.
        if (FetchCheckAndUnpack(candidate, url, digestFor(candidate), archive, engineFolder, curl, wget, sevenZip, log,
                stop, mismatch))
            return true;
        if (mismatch)
            return refuseTampered();
    }
    return false;
}

} // namespace varnellobby
