// The argument vectors of curl, wget, tar, 7z and pakfetch.
#include "content/ToolCommands.h"

namespace varnellobby {

namespace {

// Every path reaches a tool through here, as the plain string that the argument vectors hold.
std::string Text(const std::filesystem::path& path)
{
    return path.string();
}

} // namespace

// With -f an HTTP error makes curl fail instead of saving the server's error page as if it were
// the archive; -L follows redirects.
ArgumentVector CurlEngineArchiveCommand(const std::string& curl, const std::filesystem::path& destination, const std::string& url)
{
    // Redirects are followed only to https, so an allowed address cannot hand
    // the download on to plain http.
    return { curl, "-fL", "--proto-redir", "=https", "--retry", "2", "-o", Text(destination), url };
}

ArgumentVector CurlMapArchiveCommand(const std::string& curl, const std::filesystem::path& destination, const std::string& url)
{
    // --create-dirs makes curl create the missing folders of the destination, so the caller need
    // not do so first.
    return { curl, "-fL", "--retry", "2", "--progress-bar", "--create-dirs", "-o", Text(destination), url };
}

ArgumentVector CurlReleaseMetadataCommand(const std::string& curl, const std::string& url)
{
    // Without -o the reply goes to standard output, and -sS keeps the progress meter quiet while
    // still reporting errors. Each header is one vector element, so its spaces need no quoting.
    return { curl, "-fsSL", "--proto-redir", "=https", "-H", "Accept: application/vnd.github+json", "-H",
        "User-Agent: Ombrix", url };
}

ArgumentVector CurlMirrorListingCommand(const std::string& curl, const std::string& baseUrl)
{
    // The slash is added unconditionally: a base ending in "maps" is fetched as "maps/", so pass
    // it without a trailing slash.
    return { curl, "-fsSL", baseUrl + "/" };
}

ArgumentVector WgetEngineArchiveCommand(const std::string& wget, const std::filesystem::path& destination, const std::string& url)
{
    // wget cannot hold a redirect to https, so it follows none.
    return { wget, "--max-redirect=0", "-O", Text(destination), url };
}

ArgumentVector WgetMapArchiveCommand(const std::string& wget, const std::filesystem::path& destination, const std::string& url)
{
    // "force" draws the bar even when the output is not a terminal.
    return { wget, "--show-progress", "--progress=bar:force:noscroll", "-O", Text(destination), url };
}

ArgumentVector WgetReleaseMetadataCommand(const std::string& wget, const std::string& url)
{
    // "-qO-" joins quiet mode with "-" as output file, which is standard output.
    return { wget, "--max-redirect=0", "-qO-", "--header=Accept: application/vnd.github+json",
        "--header=User-Agent: Ombrix", url };
}

ArgumentVector WgetMirrorListingCommand(const std::string& wget, const std::string& baseUrl)
{
    return { wget, "-qO-", baseUrl + "/" };
}

ArgumentVector TarExtractCommand(const std::string& tar, const std::filesystem::path& archive, const std::filesystem::path& folder)
{
    // tar does not create the -C folder, so it must exist beforehand.
    return { tar, "-xf", Text(archive), "-C", Text(folder) };
}

ArgumentVector SevenZipExtractCommand(const std::string& sevenZip, const std::filesystem::path& archive, const std::filesystem::path& folder)
{
    // "x" keeps the archive's folder structure and -y answers every prompt with yes. 7z takes the
    // folder attached to -o, so the two form one element.
    return { sevenZip, "x", "-y", "-o" + Text(folder), Text(archive) };
}

ArgumentVector PakfetchEngineCommand(const std::string& pakfetch, const std::filesystem::path& writeDir, const std::string& engineVersion)
{
    return { pakfetch, "--filesystem-writepath", Text(writeDir), "--download-engine", engineVersion };
}

ArgumentVector PakfetchGameCommand(const std::string& pakfetch, const std::filesystem::path& writeDir, const std::string& gameName)
{
    return { pakfetch, "--filesystem-writepath", Text(writeDir), "--download-game", gameName };
}

ArgumentVector PakfetchMapCommand(const std::string& pakfetch, const std::filesystem::path& writeDir, const std::string& mapName)
{
    return { pakfetch, "--filesystem-writepath", Text(writeDir), "--download-map", mapName };
}

std::vector<std::string> PakfetchEnvironment(const std::string& rapidRepoSource, const std::string& masterUrl)
{
    // The match is exact and case-sensitive; any other source gives an empty list.
    if (rapidRepoSource != "wendrick")
        return {};
    return { "PKF_RAPID_REPO_MASTER=" + masterUrl };
}

} // namespace varnellobby
