// Map mirror listing: fetch through curl or wget, href extraction, and the
// matching of listed archive names against battle map names.
#include "content/MapMirrorIndex.h"

#include "content/DownloadText.h"
#include "content/DownloadTransfer.h"
#include "content/ProcessRunner.h"
#include "content/ToolCommands.h"
#include "lobby/LobbyText.h"

#include <algorithm>
#include <unordered_set>

namespace fs = std::filesystem;

namespace varnellobby {

namespace {

// Listed archive names are read from a mirror page, and loosely written map names are matched
// against them. Scanning picks a command, runs it and hands the output to the parser, which
// returns bare file names in their listed casing. Matching is a separate path: candidate file
// names are built from spelling variants of a map name, then compared with a listed file in
// normalized form. Nothing is kept between calls; results, log lines and failure reasons travel
// through arguments and return values.
std::string StemOf(const std::string& fileName)
{
    return fs::path(fileName).stem().string();
}

// Every "v" or "V" directly followed by a digit becomes the given letter.
std::string WithVersionLetter(std::string text, char letter)
{
    // Testing i + 1 against the size keeps the look at the next character in range and also copes
    // with empty text.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if ((text[i] == 'v' || text[i] == 'V') && text[i + 1] >= '0' && text[i + 1] <= '9')
            text[i] = letter;
    }
    return text;
}

// Order matters, as the spelling given comes first and lower case last. "Red Hill v2" yields six
// variants: itself, "Red_Hill_v2", "Red Hill V2", "Red_Hill_V2", "red hill v2" and "red_hill_v2";
// the two lower "v" forms repeat earlier ones and are dropped.
void AddSpellingVariants(std::vector<std::string>& variants, const std::string& name)
{
    std::string underscored = name;
    std::replace(underscored.begin(), underscored.end(), ' ', '_');
    AppendUnique(variants, name);
    AppendUnique(variants, underscored);
    AppendUnique(variants, WithVersionLetter(name, 'V'));
    AppendUnique(variants, WithVersionLetter(underscored, 'V'));
    AppendUnique(variants, WithVersionLetter(name, 'v'));
    AppendUnique(variants, WithVersionLetter(underscored, 'v'));
    AppendUnique(variants, ToLower(name));
    AppendUnique(variants, ToLower(underscored));
}

} // namespace

// Works on plain text without building a document tree. A value of "/maps/Dune.VDZ?x=1" is cut to
// "/maps/Dune.VDZ" and then to "Dune.VDZ", whose casing is kept for later requests.
std::vector<std::string> ParseMapMirrorListing(const std::string& page)
{
    std::vector<std::string> names;
    // Listing order is kept; the set only answers "seen before?" in constant time.
    std::unordered_set<std::string> seen;
    size_t position = 0;
    while (true) {
        const size_t found = page.find("href=", position);
        if (found == std::string::npos)
            break;
        const size_t p = found + 5;
        if (p >= page.size())
            break;
        size_t valueStart = p;
        size_t close = std::string::npos;
        // A quoted value ends at the same quote character that opened it, so the other kind may
        // appear inside. An unquoted one ends at white space or ">".
        if (page[p] == '"' || page[p] == '\'') {
            valueStart = p + 1;
            close = page.find(page[p], valueStart);
        } else {
            close = page.find_first_of(" \t\r\n>", p);
        }
        // A value with no end stops the scan, and the names gathered so far are still returned.
        if (close == std::string::npos)
            break;
        // The position moves on before any of the skips below; otherwise a rejected link would be
        // found again forever.
        position = close + 1;

        std::string value = page.substr(valueStart, close - valueStart);
        // The query must go before the last slash is sought: "a.vdz?from=/x" would otherwise be
        // reduced to "x".
        const size_t cut = value.find_first_of("?#");
        if (cut != std::string::npos)
            value.resize(cut);
        const size_t slash = value.rfind('/');
        if (slash != std::string::npos)
            value.erase(0, slash + 1);
        // A folder link such as "maps/" has nothing after its last slash and ends here as an empty
        // value.
        if (value.empty() || value == "." || value == "..")
            continue;
        if (!IsContentArchiveName(ToLower(value)))
            continue;
        if (seen.insert(value).second)
            names.push_back(std::move(value));
    }
    return names;
}

std::vector<std::string> MapMirrorListingCommand(const std::string& baseUrl, const fs::path& curl, const fs::path& wget)
{
    if (!curl.empty())
        return WithStallLimit(CurlMirrorListingCommand(curl.string(), baseUrl), TransferTool::Curl);
    if (!wget.empty())
        return WithStallLimit(WgetMirrorListingCommand(wget.string(), baseUrl), TransferTool::Wget);
    return {};
}

// The failure text is written only when no page could be read. An empty result with that text
// untouched therefore means the page held no archive links, a difference the index refresh relies
// on.
std::vector<std::string> ScanMapMirrorIndex(const std::string& baseUrl, const fs::path& curl, const fs::path& wget,
    std::vector<std::string>& log, const StopFlag* stop, std::string* failure)
{
    if (curl.empty() && wget.empty()) {
        log.push_back("sync: scanning map mirror index with built-in Windows downloader");
        if (failure)
            *failure = "neither curl nor wget was found";
        return {};
    }
    log.push_back("sync: scanning map mirror index for exact filename casing");
    const ProcessResult result = RunProcess(MapMirrorListingCommand(baseUrl, curl, wget), {}, stop);
    if (result.exitCode != 0) {
        // The tool is chosen by the same curl-first rule as the command, so the reason is worked
        // out for the program that ran.
        const std::string reason
            = TransferFailureReason(result, curl.empty() ? TransferTool::Wget : TransferTool::Curl);
        log.push_back("sync: failed to read map mirror index: " + reason);
        if (failure)
            *failure = reason;
        return {};
    }
    std::vector<std::string> names = ParseMapMirrorListing(result.output);
    log.push_back("sync: mirror index returned " + std::to_string(names.size()) + " archive links");
    return names;
}

std::vector<std::string> MapArchiveNameCandidates(const std::string& mapName)
{
    std::vector<std::string> candidates;
    if (mapName.empty())
        return candidates;
    std::vector<std::string> variants;
    AddSpellingVariants(variants, mapName);
    const std::string stripped = StripTrailingDotZero(mapName);
    if (stripped != mapName)
        AddSpellingVariants(variants, stripped);
    for (const std::string& variant : variants) {
        // A dot inside a map name is not taken for an archive extension: "Dune 1.2" has the
        // extension ".2", so it gets all three endings, starting with "Dune 1.2.vd7".
        if (IsContentArchiveName(variant)) {
            AppendUnique(candidates, variant);
        } else {
            AppendUnique(candidates, variant + ".vd7");
            AppendUnique(candidates, variant + ".vdz");
            AppendUnique(candidates, variant + ".7z");
        }
    }
    return candidates;
}

bool MirrorFileMatchesMap(const std::string& fileName, const std::string& wantedMap,
    const std::vector<std::string>& candidates)
{
    if (wantedMap.empty())
        return false;
    const std::string wanted = NormalizeName(wantedMap);
    const std::string file = NormalizeName(fileName);
    const std::string fileStem = NormalizeName(StemOf(fileName));
    if (fileStem == wanted || file == wanted)
        return true;
    const std::string stripped = StripTrailingDotZero(wantedMap);
    if (stripped != wantedMap && fileStem == NormalizeName(stripped))
        return true;
    for (const std::string& candidate : candidates) {
        // Comparing stems as well lets a listed .vdz file match a candidate that ends in .vd7.
        if (file == NormalizeName(candidate) || fileStem == NormalizeName(StemOf(candidate)))
            return true;
    }
    return false;
}

// Only the last extension counts, in any letter case: "a.VDZ" passes and "a.vdz.txt" does not. A
// bare ".7z" fails too, because a leading dot starts a stem.
bool IsContentArchiveName(const std::string& fileName)
{
    const std::string extension = ToLower(fs::path(fileName).extension().string());
    return extension == ".vd7" || extension == ".vdz" || extension == ".vdd" || extension == ".vdp" || extension == ".7z";
}

std::string PathToString(const fs::path& path)
{
    return path.empty() ? std::string() : path.string();
}

void AppendUnique(std::vector<std::string>& list, const std::string& text)
{
    if (text.empty() || std::find(list.begin(), list.end(), text) != list.end())
        return;
    list.push_back(text);
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
    // The size test must come first, since the unsigned subtraction would wrap for a suffix longer
    // than the text.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace varnellobby
