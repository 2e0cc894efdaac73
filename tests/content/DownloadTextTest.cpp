// Text helpers of the download jobs and the outside tools' command lines.
#include "content/DownloadText.h"
#include "content/ToolCommands.h"

#include <gtest/gtest.h>

using namespace varnellobby;

// Feeds tables of input to text functions and to the builders of tool command lines, and compares
// the exact result. The builders return argument vectors, and no tool is run here.
TEST(DownloadText, PercentFromText)
{
    // The number must end right at the first percent sign, otherwise the answer is -1. Fractions
    // are cut, not rounded, so 10.7 gives 10 and 0.5 gives 0; "1.2.3" gives 1. Values above 100,
    // even ones too large for an integer, are held at 100.
    const std::pair<std::string, int> cases[] = {
        { "10.7%", 10 },
        { "  [####  ] 45% 1.2MiB", 45 },
        { "150%", 100 },
        { "0.5%", 0 },
        { "no percent", -1 },
        { "% first 50%", -1 },
        { "abc .%", -1 },
        { "x 1.2.3%", 1 },
        { "99999999999999999999999%", 100 },
        { "7 % spaced", -1 },
    };
    for (const auto& [text, percent] : cases)
        EXPECT_EQ(PercentFromText(text), percent) << text;
}

TEST(DownloadText, CleanOutputLine)
{
    // Ends are trimmed but an inner tab stays. Of a colour sequence only the escape byte goes, so
    // "[1m" remains, and bytes above 127 are kept so that UTF-8 survives.
    const std::pair<std::string, std::string> cases[] = {
        { "\r  50%\t\n", "50%" },
        { "\033[1mbold\033[0m", "[1mbold[0m" },
        { "a\tb", "a\tb" },
        { "caf\xc3\xa9 ", "caf\xc3\xa9" },
        { "\x01\x02", "" },
    };
    for (const auto& [raw, clean] : cases)
        EXPECT_EQ(CleanOutputLine(raw), clean);
}

TEST(DownloadText, UrlEncode)
{
    EXPECT_EQ(UrlEncode("Alpha Ridge+v3.1_~-x.vd7"), "Alpha%20Ridge%2Bv3.1_~-x.vd7");
    // Works byte by byte, so a letter of two UTF-8 bytes becomes two codes. The slash is encoded
    // too, which suits one part of a path, not a whole address.
    EXPECT_EQ(UrlEncode("a/b?c=\xc3\xa9"), "a%2Fb%3Fc%3D%C3%A9");
}

TEST(DownloadText, ShellQuoteCommand)
{
    EXPECT_EQ(ShellQuoteCommand({ "curl", "-o", "/tmp/my maps/a.vd7", "" }), "curl -o '/tmp/my maps/a.vd7' ''");
    // A quote cannot stand inside single quotes, so the string is closed, an escaped quote added
    // and the string reopened.
    EXPECT_EQ(ShellQuoteCommand({ "it's" }), "'it'\\''s'");
    EXPECT_EQ(ShellQuoteCommand({ "A=b,c:d@e%f+g/h" }), "A=b,c:d@e%f+g/h");
    EXPECT_EQ(ShellQuoteCommand({ "$HOME" }), "'$HOME'");
}

TEST(DownloadText, ToLowerChangesOnlyAsciiLetters)
{
    EXPECT_EQ(ToLower("AbC-\xc3\x89Z"), "abc-\xc3\x89z");
}

TEST(ToolCommands, ArgumentVectors)
{
    // --proto-redir =https lets curl follow redirects to https only, and --max-redirect=0 lets
    // wget follow none; the map and listing commands carry neither. Listing addresses gain a
    // closing slash. 7z wants the folder joined to -o, and "/my f" needs no quotes as it stays
    // within one argument.
    const std::pair<ArgumentVector, ArgumentVector> cases[] = {
        { CurlEngineArchiveCommand("curl", "/d/e.7z", "U"),
            { "curl", "-fL", "--proto-redir", "=https", "--retry", "2", "-o", "/d/e.7z", "U" } },
        { CurlMapArchiveCommand("curl", "/d/m.vd7", "U"),
            { "curl", "-fL", "--retry", "2", "--progress-bar", "--create-dirs", "-o", "/d/m.vd7", "U" } },
        { CurlReleaseMetadataCommand("curl", "U"),
            { "curl", "-fsSL", "--proto-redir", "=https", "-H", "Accept: application/vnd.github+json", "-H",
                "User-Agent: Ombrix", "U" } },
        { CurlMirrorListingCommand("curl", "http://m"), { "curl", "-fsSL", "http://m/" } },
        { WgetEngineArchiveCommand("wget", "/d/e.7z", "U"), { "wget", "--max-redirect=0", "-O", "/d/e.7z", "U" } },
        { WgetMapArchiveCommand("wget", "/d/m.vd7", "U"),
            { "wget", "--show-progress", "--progress=bar:force:noscroll", "-O", "/d/m.vd7", "U" } },
        { WgetReleaseMetadataCommand("wget", "U"),
            { "wget", "--max-redirect=0", "-qO-", "--header=Accept: application/vnd.github+json",
                "--header=User-Agent: Ombrix", "U" } },
        { WgetMirrorListingCommand("wget", "http://m"), { "wget", "-qO-", "http://m/" } },
        { TarExtractCommand("tar", "/a.tgz", "/f"), { "tar", "-xf", "/a.tgz", "-C", "/f" } },
        { SevenZipExtractCommand("7za", "/a.7z", "/my f"), { "7za", "x", "-y", "-o/my f", "/a.7z" } },
        { PakfetchEngineCommand("p", "/w", "105.0"), { "p", "--filesystem-writepath", "/w", "--download-engine", "105.0" } },
        { PakfetchGameCommand("p", "/w", "Quan 1"), { "p", "--filesystem-writepath", "/w", "--download-game", "Quan 1" } },
        { PakfetchMapCommand("p", "/w", "Alpha"), { "p", "--filesystem-writepath", "/w", "--download-map", "Alpha" } },
    };
    for (const auto& [built, expected] : cases)
        EXPECT_EQ(built, expected);
    // The first argument decides: "wendrick" gets the variable, "varnelrts" gets no extra
    // environment.
    EXPECT_EQ(PakfetchEnvironment("wendrick", "https://idx/v.gz"), std::vector<std::string> { "PKF_RAPID_REPO_MASTER=https://idx/v.gz" });
    EXPECT_TRUE(PakfetchEnvironment("varnelrts", "https://idx/v.gz").empty());
}
