// Map mirror listing parser, name candidates and matching, and the listing
// fetched with real curl and wget from a loopback HTTP server.
#include "content/MapMirrorIndex.h"

#include "content/ToolSearch.h"
#include "support/LocalHttpServer.h"
#include "support/ScriptedLobbyServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace varnellobby;
namespace fs = std::filesystem;

// Checks how a wanted map name is matched to an archive on a mirror: a listing page is parsed into
// file names, a name is expanded into likely spellings, and the two are compared. Those steps run
// on fixed strings and need neither network nor tools. The fetch tests then run the whole scan
// against a server that the fixture starts, leaving a tool path empty to force the other tool, and
// compare the returned links, the log and the requests that arrived.
TEST(MapMirrorListing, ParsesArchiveLinks)
{
    struct Case {
        std::string page;
        std::vector<std::string> names;
    };
    // Directory, query and fragment are cut before repeats are dropped, so "x/g.vdz" and
    // "g.vdz#top" give one "g.vdz". Repeats are compared with case, so "Beta.VDZ" and "beta.vdz"
    // both stay, since a mirror may treat them as different files. An unquoted value ends at white
    // space or ">", while an unclosed quote yields nothing.
    const Case cases[] = {
        { "<a href='maps/Alpha_Ridge.vd7?x=1'>a</a>", { "Alpha_Ridge.vd7" } },
        { "<a href=Beta.VDZ>b</a>", { "Beta.VDZ" } },
        { "<a href='../'>up</a><a href='readme.txt'>r</a><a href=\".\">d</a>", {} },
        { "<a href=\"x/g.vdz\">1</a><a href=\"g.vdz#top\">2</a>", { "g.vdz" } },
        { "<a href=Beta.VDZ>1</a><a href=\"beta.vdz\">2</a>", { "Beta.VDZ", "beta.vdz" } },
        { "<a href=\"p.vdp\"><a href=\"f.vdd\"><a href=\"s.7z\"><a href=\"t.zip\">", { "p.vdp", "f.vdd", "s.7z" } },
        { "<a href=\"ok.vd7\">ok</a> trailing href=", { "ok.vd7" } },
        { "<a href=\"unclosed.vd7>", {} },
        { "<a HREF=\"upper.vd7\">", {} },
        { "href=a.vd7\thref=b.vd7\nhref=c.vd7 ", { "a.vd7", "b.vd7", "c.vd7" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseMapMirrorListing(c.page), c.names) << c.page;
}

TEST(MapMirrorListing, FetchCommandPrefersCurlAndEndsStalledTransfers)
{
    // Stalls end after 60 s, and a dead mirror is not retried past two minutes.
    const std::vector<std::string> curl { "/t/curl", "--speed-limit", "1", "--speed-time", "60", "--connect-timeout", "30",
        "--retry-max-time", "120", "-fsSL", "http://m/maps/" };
    struct Case {
        std::string curl;
        std::string wget;
        std::vector<std::string> command;
    };
    const Case cases[] = {
        { "/t/curl", "", curl },
        { "/t/curl", "/t/wget", curl },
        { "", "/t/wget",
            { "/t/wget", "--read-timeout=60", "--connect-timeout=30", "--tries=2", "-qO-", "http://m/maps/" } },
        { "", "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curl + "|" + c.wget);
        EXPECT_EQ(MapMirrorListingCommand("http://m/maps", c.curl, c.wget), c.command);
    }
}

TEST(MapMirrorNames, CandidatesInOrder)
{
    const std::vector<std::string> alpha = MapArchiveNameCandidates("Alpha Ridge v3.1");
    // The three extensions are tried for one spelling before the next spelling starts, so the
    // order is vd7, vdz, 7z, then underscores, then the upper-case "V".
    const std::vector<std::string> alphaStart { "Alpha Ridge v3.1.vd7", "Alpha Ridge v3.1.vdz", "Alpha Ridge v3.1.7z",
        "Alpha_Ridge_v3.1.vd7", "Alpha_Ridge_v3.1.vdz", "Alpha_Ridge_v3.1.7z", "Alpha Ridge V3.1.vd7" };
    // Has to stop the test on a short list, because the next line builds an iterator that far past
    // begin().
    ASSERT_GE(alpha.size(), alphaStart.size());
    EXPECT_EQ(std::vector<std::string>(alpha.begin(), alpha.begin() + alphaStart.size()), alphaStart);
    // Eight spellings, some of them equal: "v" already lower-case and a lower-cased form.
    const std::vector<std::string> spellings { "Alpha Ridge v3.1", "Alpha_Ridge_v3.1", "Alpha Ridge V3.1", "Alpha_Ridge_V3.1",
        "alpha ridge v3.1", "alpha_ridge_v3.1" };
    // Equal spellings are dropped, which leaves 6 spellings times 3 extensions, or 18 candidates.
    EXPECT_EQ(alpha.size(), spellings.size() * 3);

    // A name that already ends in an archive extension keeps it and gets no others, so just the
    // given and the lower-case form remain.
    const std::vector<std::string> gamma = MapArchiveNameCandidates("Gamma.vdz");
    EXPECT_EQ(gamma, (std::vector<std::string> { "Gamma.vdz", "gamma.vdz" }));

    const std::vector<std::string> delta = MapArchiveNameCandidates("Delta 1.0");
    EXPECT_NE(std::find(delta.begin(), delta.end(), "Delta_1.vdz"), delta.end());
    EXPECT_NE(std::find(delta.begin(), delta.end(), "delta 1.7z"), delta.end());
    // A trailing ".0" is also tried without it, but after the full version: the last "1.0"
    // spelling must come before the first "1" spelling. A missing left-hand name would give end()
    // and fail the comparison.
    EXPECT_LT(std::find(delta.begin(), delta.end(), "delta_1.0.7z"), std::find(delta.begin(), delta.end(), "Delta 1.vd7"));

    EXPECT_TRUE(MapArchiveNameCandidates("").empty());
}

TEST(MapMirrorNames, FileMatchesWantedMap)
{
    struct Case {
        std::string file;
        std::string wanted;
        bool matches;
    };
    // Case, underscores and a dropped ".0" may differ between file and name, but a different
    // version may not: v3.2 is no match for v3.1. An empty wanted name has no candidates and
    // matches nothing.
    const Case cases[] = {
        { "alpha_ridge_v3.1.vd7", "Alpha Ridge v3.1", true },
        { "delta_1.vdz", "Delta 1.0", true },
        { "Gamma.vdz", "gamma.vdz", true },
        { "alpha_ridge_v3.2.vd7", "Alpha Ridge v3.1", false },
        { "alpha_ridge_v3.1.vd7", "", false },
        { "zeta.vd7", "Zeta-Map", false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MirrorFileMatchesMap(c.file, c.wanted, MapArchiveNameCandidates(c.wanted)), c.matches)
            << c.file << " vs " << c.wanted;
    }
    // A candidate list can carry a spelling that the name itself does not.
    EXPECT_TRUE(MirrorFileMatchesMap("other.vd7", "Wanted", { "Other.vdz" }));
}

TEST(MapMirrorNames, SmallHelpers)
{
    EXPECT_TRUE(IsContentArchiveName("A.VD7"));
    EXPECT_TRUE(IsContentArchiveName("a.7Z"));
    EXPECT_FALSE(IsContentArchiveName("a.zip"));
    // The dot is part of the extension, so a bare "vd7" is not an archive name.
    EXPECT_FALSE(IsContentArchiveName("vd7"));
    EXPECT_EQ(PathToString(fs::path()), "");
    EXPECT_EQ(PathToString("/a b/c"), "/a b/c");
    // Repeats and empty strings are skipped, and the comparison respects case, so "A" is added
    // next to "a".
    std::vector<std::string> list { "a" };
    AppendUnique(list, "a");
    AppendUnique(list, "");
    AppendUnique(list, "A");
    EXPECT_EQ(list, (std::vector<std::string> { "a", "A" }));
    EXPECT_TRUE(EndsWith("x.tar.gz", ".tar.gz"));
    // The suffix is longer than the text here, which must give false and not read before the start
    // of the string.
    EXPECT_FALSE(EndsWith("gz", ".tar.gz"));
}

class MapMirrorFetch : public ombrixtest::TempHomeTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the server's folder lies inside the temporary home.
        TempHomeTest::SetUp();
        m_server.emplace(Home().Root() / "www");
        // Five links, of which two distinct archives should survive: the parent link and the text
        // file are no archives, and the last link repeats the first.
        m_server->Put("maps/index.html",
            "<html><body>\n<a href=\"../\">Parent</a>\n<a href=\"Alpha_Ridge_v3.1.vd7\">Alpha</a>\n"
            "<a href='Beta.VDZ'>Beta</a>\n<a href=\"notes.txt\">notes</a>\n<a href=\"Alpha_Ridge_v3.1.vd7\">again</a>\n</body></html>\n");
    }
    void TearDown() override
    {
        // The server goes before the base class tears down the home that holds its folder. Left to
        // the destructor, it would outlive TearDown.
        m_server.reset();
        TempHomeTest::TearDown();
    }

    ombrixtest::LocalHttpServer& Server() { return *m_server; }

private:
    std::optional<ombrixtest::LocalHttpServer> m_server;
    // curl and wget read these variables, so a proxy configured on the test machine could
    // otherwise receive the loopback requests.
    ombrixtest::ScopedEnv m_noProxy { "no_proxy", "127.0.0.1,localhost" };
    ombrixtest::ScopedEnv m_httpProxy { "http_proxy", std::nullopt };
};

TEST_F(MapMirrorFetch, ListingWithCurlAndWget)
{
    ASSERT_TRUE(Server().Started());
    const std::string curl = ResolveToolExecutable("", CurlToolNames());
    const std::string wget = ResolveToolExecutable("", WgetToolNames());
    ASSERT_FALSE(curl.empty());
    ASSERT_FALSE(wget.empty());
    const std::vector<std::string> expected { "Alpha_Ridge_v3.1.vd7", "Beta.VDZ" };
    const std::vector<std::string> expectedLog { "sync: scanning map mirror index for exact filename casing",
        "sync: mirror index returned 2 archive links" };

    // The first pass offers curl alone and the second wget alone; links and log must be the same
    // for both.
    for (const auto& [curlPath, wgetPath] : { std::pair<std::string, std::string> { curl, "" }, { "", wget } }) {
        SCOPED_TRACE(curlPath + wgetPath);
        std::vector<std::string> log;
        EXPECT_EQ(ScanMapMirrorIndex(Server().BaseUrl() + "/maps", curlPath, wgetPath, log), expected);
        EXPECT_EQ(log, expectedLog);
    }
    // One request per scan, with the slash added to the "/maps" that was passed in.
    EXPECT_EQ(Server().Requests(), (std::vector<std::string> { "/maps/", "/maps/" }));
}

TEST_F(MapMirrorFetch, AFailedFetchSaysWhyInTheToolsWords)
{
    ASSERT_TRUE(Server().Started());
    const std::string curl = ResolveToolExecutable("", CurlToolNames());
    const std::string wget = ResolveToolExecutable("", WgetToolNames());
    const std::string refused = "http://127.0.0.1:" + std::to_string(ombrixtest::ScriptedLobbyServer::UnusedPort()) + "/maps";
    struct Case {
        const char* name;
        std::string url;
        std::string curl;
        std::string wget;
        std::string reason;
    };
    // curl exits with 22 for an HTTP error under -f and with 7 when it cannot connect. wget runs
    // with -q and prints no message itself, so its reason is worded from the exit status, 8 for a
    // server error and 4 for a network failure.
    const Case cases[] = {
        { "curl, HTTP status", Server().BaseUrl() + "/nothing-here", curl, "",
            "curl: (22) The requested URL returned error: 404" },
        { "wget, HTTP status", Server().BaseUrl() + "/nothing-here", "", wget,
            "wget: the server answered with an HTTP error (exit 8)" },
        { "curl, refused", refused, curl, "", "curl: (7) Failed to connect to 127.0.0.1 port" },
        { "wget, refused", refused, "", wget, "wget: network failure (name not resolved, connection refused or lost) (exit 4)" },
        { "no tool", Server().BaseUrl() + "/maps", "", "", "neither curl nor wget was found" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        std::string failure;
        EXPECT_TRUE(ScanMapMirrorIndex(c.url, c.curl, c.wget, log, nullptr, &failure).empty());
        // rfind at position 0 tests for a prefix, since the rest of the text, such as the port
        // number, varies between runs.
        EXPECT_EQ(failure.rfind(c.reason, 0), 0u) << failure;
        // With a tool, the same reason is also logged. Without one, the log holds the scan line
        // alone and the reason is reported through the failure string.
        if (!c.curl.empty() || !c.wget.empty())
            EXPECT_EQ(log, (std::vector<std::string> { "sync: scanning map mirror index for exact filename casing",
                               "sync: failed to read map mirror index: " + failure }));
        else
            EXPECT_EQ(log, std::vector<std::string> { "sync: scanning map mirror index with built-in Windows downloader" });
    }
    // The two HTTP status cases reach this server once each, so a 404 is not retried. The refused
    // cases go to another port, and the case without a tool sends nothing.
    EXPECT_EQ(Server().Requests().size(), 2u);

    // A page that was read has no failure, even without links.
    std::vector<std::string> log;
    // A marker value shows that a successful scan leaves the caller's string untouched and does
    // not clear it.
    std::string failure = "unchanged";
    EXPECT_EQ(ScanMapMirrorIndex(Server().BaseUrl() + "/maps", curl, "", log, nullptr, &failure).size(), 2u);
    EXPECT_EQ(failure, "unchanged");
}
