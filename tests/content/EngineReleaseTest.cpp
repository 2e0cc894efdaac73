// Engine release download against a loopback HTTP server with real curl, tar and
// 7z: the metadata branch, the direct addresses, digests, refusals and
// truncated transfers.
#include "content/EngineRelease.h"

#include "content/Sha256.h"
#include "lobby/LobbySettings.h"
#include "support/ContentStandins.h"
#include "support/DownloadFixtures.h"
#include "support/LocalHttpServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

#include <unistd.h>

namespace {

using namespace varnellobby;

// Drives DownloadEngineRelease with real tools against a local server and checks three traces: the
// requests the server saw, the log lines and the files left behind. When the mirror lies under the
// release address, a download asks for the metadata first and then tries the direct addresses made
// from EngineArchiveNames; with the other mirrors used here it starts at the direct ones. An
// archive is fetched to the downloads folder, checked against its published digest if it has one,
// and unpacked into the version's engine folder. Requests and log lines pile up within a test, so
// loops must allow for earlier rounds.
bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Holds the server, the settings and the environment that send the downloader to the server. The
// server and the variables are optional so that they start in SetUp, once the home exists, and end
// in TearDown in a chosen order.
class EngineReleaseTest : public ombrixtest::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        m_server.emplace(Home().Root() / "www");
        ASSERT_TRUE(m_server->Started());
        m_settings.working_directory = Home().Root() / "work";
        m_writeDir = Home().Root() / "content";
        // These variables replace the addresses of the release host, so requests go to the
        // loopback server.
        m_releaseEnv.emplace("VARNEL_ENGINE_RELEASE_URL", m_server->BaseUrl() + "/releases");
        m_metadataEnv.emplace("VARNEL_ENGINE_RELEASE_METADATA_URL", m_server->BaseUrl() + "/api/tags/");
        // This mirror lies under the release address set above, which brings in the metadata;
        // tests that set /other skip it.
        m_settings.engine_mirror_url = m_server->BaseUrl() + "/releases/download";
    }
    void TearDown() override
    {
        // The reverse of SetUp: the variables are restored first, then the server stops, and the
        // home it serves files from goes last.
        m_metadataEnv.reset();
        m_releaseEnv.reset();
        m_server.reset();
        TempHomeTest::TearDown();
    }

    bool Download(const std::string& version)
    {
        // The empty wget path leaves curl as the only download tool.
        return DownloadEngineRelease(version, m_settings, "/usr/bin/curl", "", "/usr/bin/7z", m_writeDir, m_log);
    }
    // Publishes the release document at the address asked for this version; a second call for the
    // same version replaces the first, which the malformed digest test relies on.
    void PutMetadata(const std::string& version, const nlohmann::json& assets)
    {
        nlohmann::json document = nlohmann::json::object();
        document["assets"] = assets;
        document["tag_name"] = version;
        m_server->Put("api/tags/" + version, document.dump());
    }
    std::filesystem::path Downloads() const { return m_settings.working_directory / "downloads"; }
    std::string Url(const std::string& path) const { return m_server->BaseUrl() + path; }

    std::optional<ombrixtest::LocalHttpServer> m_server;
    std::optional<ombrixtest::ScopedEnv> m_releaseEnv;
    std::optional<ombrixtest::ScopedEnv> m_metadataEnv;
    Settings m_settings;
    std::filesystem::path m_writeDir;
    std::vector<std::string> m_log;
};

TEST_F(EngineReleaseTest, MetadataAssetFoundAfterACorruptCandidate)
{
    const auto www = m_server->Root();
    // This downloads without error but is no archive, and it has no digest, so it fails only at
    // unpacking and the next asset gets its turn.
    ombrixtest::WriteFile(www / "assets" / "bad.7z", std::string(3000, 'x'));
    ASSERT_TRUE(ombrixtest::BuildArchive(www / "assets" / "good.tar.gz", { { "bin/torvik", "#!/bin/sh\n" } }));
    std::string goodDigest, error;
    ASSERT_TRUE(Sha256FileHex(www / "assets" / "good.tar.gz", goodDigest, error));
    // The second name differs in capitals from the generated one yet counts as a match. notes.txt
    // is one of the three assets logged but is never requested.
    PutMetadata("105.0", nlohmann::json::array({
        { { "name", "torvik_105.0_amd64-linux.7z" }, { "browser_download_url", Url("/assets/bad.7z") } },
        { { "name", "Torvik_105.0_AMD64-Linux.tar.gz" }, { "browser_download_url", Url("/assets/good.tar.gz") },
            { "digest", "sha256:" + goodDigest } },
        { { "name", "notes.txt" }, { "browser_download_url", Url("/assets/notes.txt") } },
    }));

    ASSERT_TRUE(Download("105.0"));

    EXPECT_TRUE(std::filesystem::exists(m_writeDir / "engine" / "105.0" / "bin" / "torvik"));
    EXPECT_EQ(m_server->Requests(), (std::vector<std::string> { "/api/tags/105.0", "/assets/bad.7z", "/assets/good.tar.gz" }));
    EXPECT_TRUE(Contains(m_log, "sync: GitHub release has 3 assets"));
    EXPECT_TRUE(Contains(m_log, "sync: digest verified for Torvik_105.0_AMD64-Linux.tar.gz"));
    // The archive keeps the asset's own name; the corrupt one stays for inspection.
    EXPECT_TRUE(std::filesystem::exists(Downloads() / "Torvik_105.0_AMD64-Linux.tar.gz"));
    EXPECT_TRUE(std::filesystem::exists(Downloads() / "torvik_105.0_amd64-linux.7z"));
    EXPECT_TRUE(ombrixtest::LeftoverTemporaries(Home().Root()).empty());
}

TEST_F(EngineReleaseTest, DirectAddressesInOrderWhenTheMirrorIsNotTheReleaseHost)
{
    m_settings.engine_mirror_url = Url("/other/");
    // The space shows both forms of a version: %20 in addresses, a plain space in file and folder
    // names.
    const std::string version = "105 beta";
    // Served only under the fourth name, so the first three are answered 404 and the order shows.
    ASSERT_TRUE(ombrixtest::BuildArchive(m_server->Root() / "other" / version / ("torvik_" + version + "_linux-amd64.7z"),
        { { "torvik", "#!/bin/sh\n" } }));

    ASSERT_TRUE(Download(version));

    EXPECT_EQ(m_server->Requests(), (std::vector<std::string> {
        "/other/105%20beta/torvik_105%20beta_amd64-linux.7z",
        "/other/105%20beta/torvik_105%20beta_amd64-linux.tar.gz",
        "/other/105%20beta/torvik_105%20beta_linux-amd64.tar.gz",
        "/other/105%20beta/torvik_105%20beta_linux-amd64.7z",
    }));
    EXPECT_TRUE(std::filesystem::exists(m_writeDir / "engine" / version / "torvik"));
    EXPECT_TRUE(std::filesystem::exists(Downloads() / ("torvik_" + version + "_linux-amd64.7z")));
    // The three answers of 404 left nothing behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Downloads()), std::filesystem::directory_iterator()), 1);
    EXPECT_FALSE(Contains(m_log, "GitHub"));
}

TEST_F(EngineReleaseTest, DigestMismatchRejectsTheArchive)
{
    // A sound archive that would unpack, so only the digest can turn it away.
    ASSERT_TRUE(ombrixtest::BuildArchive(m_server->Root() / "assets" / "engine.tar.gz", { { "torvik", "#!/bin/sh\n" } }));
    PutMetadata("105.0", nlohmann::json::array({
        { { "name", "torvik_105.0_amd64-linux.tar.gz" }, { "browser_download_url", Url("/assets/engine.tar.gz") },
            { "digest", "sha256:" + Sha256Hex("a different build") } },
    }));

    EXPECT_FALSE(Download("105.0"));

    EXPECT_TRUE(Contains(m_log, "sync: digest check failed for torvik_105.0_amd64-linux.tar.gz"));
    EXPECT_FALSE(std::filesystem::exists(m_writeDir / "engine" / "105.0"));
    // Unlike the corrupt archive without a digest above, this one is not kept.
    EXPECT_FALSE(std::filesystem::exists(Downloads() / "torvik_105.0_amd64-linux.tar.gz"));
    EXPECT_TRUE(ombrixtest::LeftoverTemporaries(Home().Root()).empty());
}

TEST_F(EngineReleaseTest, ADigestMismatchEndsTheAttemptForEveryNameAndAddress)
{
    // The metadata publishes a digest for one archive name. Whether its own
    // copy or, when that copy is missing, the direct address's copy of that
    // name differs from it, no other name (the next one has no digest) and no
    // other address is fetched after the mismatch.
    ASSERT_TRUE(ombrixtest::BuildArchive(m_server->Root() / "assets" / "engine.tar.gz", { { "torvik", "#!/bin/sh\n" } }));
    // The asset path decides where the mismatch comes up; requests lists what that case alone may
    // send.
    struct Case {
        const char* what;
        std::string version;
        std::string assetPath;
        std::vector<std::string> requests;
    };
    // In the second case the missing asset and the 7z name each give 404, which lets the search go
    // on. The tar.gz name has a published digest, the direct copy differs from it, and the search
    // ends there with four requests.
    const Case cases[] {
        { "the metadata's copy differs", "100.4", "/assets/engine.tar.gz", { "/api/tags/100.4", "/assets/engine.tar.gz" } },
        { "the metadata's copy is missing, the direct one differs", "100.5", "/assets/missing.tar.gz",
            { "/api/tags/100.5", "/assets/missing.tar.gz", "/releases/download/100.5/torvik_100.5_amd64-linux.7z",
                "/releases/download/100.5/torvik_100.5_amd64-linux.tar.gz" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "torvik_" + c.version + "_amd64-linux.tar.gz";
        const std::string other = "torvik_" + c.version + "_linux-amd64.tar.gz";
        // Both names are served with an archive that unpacks, so a missing request for the second
        // shows that the search stopped, not that there was nothing to find.
        for (const std::string& direct : { name, other })
            ASSERT_TRUE(ombrixtest::BuildArchive(m_server->Root() / "releases" / "download" / c.version / direct,
                { { "torvik", "#!/bin/sh\necho swapped\n" } }));
        PutMetadata(c.version, nlohmann::json::array({
            { { "name", name }, { "browser_download_url", Url(c.assetPath) },
                { "digest", "sha256:" + Sha256Hex("the published build") } },
        }));
        // The server keeps the requests of the earlier case too, so this case's share starts here:
        // the first case sends two, and the second begins at index 2.
        const size_t before = m_server->Requests().size();
        m_log.clear();

        // Tells a digest mismatch apart from the other failures, which return false as well.
        bool mismatch = false;
        EXPECT_FALSE(DownloadEngineRelease(c.version, m_settings, "/usr/bin/curl", "", "/usr/bin/7z", m_writeDir, m_log,
            nullptr, &mismatch));

        EXPECT_TRUE(mismatch);
        const std::vector<std::string> requests = m_server->Requests();
        EXPECT_EQ(std::vector<std::string>(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end()),
            c.requests);
        EXPECT_TRUE(Contains(m_log, "sync: digest check failed for " + name));
        EXPECT_TRUE(Contains(m_log, "sync: engine " + c.version
                + " failed its digest check; it is not installed from any address in this run"));
        EXPECT_FALSE(std::filesystem::exists(m_writeDir / "engine" / c.version));
        EXPECT_FALSE(std::filesystem::exists(Downloads() / name));
    }
}

TEST_F(EngineReleaseTest, AMalformedDigestRefusesTheArchiveEverywhere)
{
    const std::string name = "torvik_105.0_amd64-linux.tar.gz";
    ASSERT_TRUE(ombrixtest::BuildArchive(m_server->Root() / "assets" / "engine.tar.gz", { { "torvik", "#!/bin/sh\n" } }));
    ASSERT_TRUE(ombrixtest::BuildArchive(m_server->Root() / "releases" / "download" / "105.0" / name, { { "torvik", "#!/bin/sh\n" } }));
    std::string digest, error;
    ASSERT_TRUE(Sha256FileHex(m_server->Root() / "assets" / "engine.tar.gz", digest, error));
    // Made from the correct digest: one digit short at 63, another algorithm's label, one digit
    // over at 65, and a number in place of text. A reader that ignored a bad field would install
    // the archive.
    const nlohmann::json malformed[] = { "sha256:" + digest.substr(1), "md5:" + digest, "sha256:" + digest + "0", 42 };
    for (const nlohmann::json& field : malformed) {
        SCOPED_TRACE(field.dump());
        m_log.clear();
        PutMetadata("105.0", nlohmann::json::array({
            { { "name", name }, { "browser_download_url", Url("/assets/engine.tar.gz") }, { "digest", field } },
        }));
        EXPECT_FALSE(Download("105.0"));
        // One refusal for the metadata address and one for the direct address of the same name.
        EXPECT_EQ(std::count_if(m_log.begin(), m_log.end(),
                      [&](const std::string& line) {
                          return line == "sync: refused " + name
                              + ": the release metadata publishes a malformed digest for it (sha256: and 64 hex digits expected)";
                      }),
            2);
        EXPECT_FALSE(std::filesystem::exists(m_writeDir / "engine" / "105.0"));
    }
    // Checked after the loop, since the request list covers all four rounds.
    EXPECT_FALSE(Contains(m_server->Requests(), "/assets/engine.tar.gz"));
    EXPECT_FALSE(Contains(m_server->Requests(), "/releases/download/105.0/" + name));
}

TEST_F(EngineReleaseTest, RedirectsAreFollowedOnlyWithinTheAddressRule)
{
    m_settings.engine_mirror_url = Url("/other");
    const std::string name = "torvik_105.0_amd64-linux.7z";
    // A good archive waits at the target, so a redirect that was followed would end in an install.
    ASSERT_TRUE(ombrixtest::BuildArchive(m_server->Root() / "elsewhere" / name, { { "torvik", "#!/bin/sh\n" } }));
    // 0.0.0.0 reaches this machine, yet is no loopback address the rule allows.
    const std::string port = m_server->BaseUrl().substr(m_server->BaseUrl().rfind(':') + 1);
    m_server->SetRedirect("/other/105.0/" + name, "http://0.0.0.0:" + port + "/elsewhere/" + name);
    // One tool at a time, as an empty path switches the other off. curl is limited to https
    // redirects and wget to none, so each must stop by its own option.
    const struct {
        const char* curl;
        const char* wget;
    } tools[] = { { "/usr/bin/curl", "" }, { "", "/usr/bin/wget" } };
    for (const auto& tool : tools) {
        SCOPED_TRACE(std::string(tool.curl) + tool.wget);
        m_log.clear();
        std::filesystem::remove_all(m_writeDir / "engine");
        std::filesystem::remove_all(Downloads());
        EXPECT_FALSE(DownloadEngineRelease("105.0", m_settings, tool.curl, tool.wget, "/usr/bin/7z", m_writeDir, m_log));
        EXPECT_TRUE(Contains(m_server->Requests(), "/other/105.0/" + name));
        EXPECT_FALSE(Contains(m_server->Requests(), "/elsewhere/" + name));
        EXPECT_FALSE(std::filesystem::exists(m_writeDir / "engine" / "105.0"));
        EXPECT_FALSE(std::filesystem::exists(Downloads() / name));
    }
}

TEST_F(EngineReleaseTest, AnUnpackThatFailsPartwayLeavesNothingInTheEngineFolder)
{
    m_settings.engine_mirror_url = Url("/other");
    const std::string name = "torvik_105.0_amd64-linux.tar.gz";
    const auto archive = m_server->Root() / "other" / "105.0" / name;
    // Two large files that do not compress; the archive is cut in the second,
    // so tar unpacks the first and then fails.
    std::string noise;
    // Fixed arithmetic gives the same bytes on each run, and unsigned overflow simply wraps. The
    // byte is taken from bits 16 to 23 because the low bits of such a generator repeat quickly and
    // would compress.
    for (unsigned value = 1; noise.size() < 400000; value = value * 1103515245u + 12345u)
        noise.push_back(static_cast<char>(value >> 16));
    ASSERT_TRUE(ombrixtest::BuildArchive(archive, { { "a-first", noise }, { "b-second", noise + "x" } }));
    // Each file takes about half of the archive, so three quarters falls inside the second. The
    // cut is made on the served file, so the transfer itself succeeds and it is tar that fails.
    std::filesystem::resize_file(archive, std::filesystem::file_size(archive) * 3 / 4);

    EXPECT_FALSE(Download("105.0"));

    EXPECT_TRUE(Contains(m_log, "sync command failed with exit"));
    // The engine folder was made, yet holds not even the first file, which tar had unpacked.
    ASSERT_TRUE(std::filesystem::is_directory(m_writeDir / "engine"));
    EXPECT_TRUE(std::filesystem::is_empty(m_writeDir / "engine"));
    EXPECT_TRUE(ombrixtest::LeftoverTemporaries(Home().Root()).empty());
}

TEST_F(EngineReleaseTest, AVersionFolderWithoutAnEngineIsReplacedWholeNeverUnpackedOver)
{
    m_settings.engine_mirror_url = Url("/other");
    ASSERT_TRUE(ombrixtest::BuildArchive(m_server->Root() / "other" / "105.0" / "torvik_105.0_amd64-linux.tar.gz",
        { { "torvik", "#!/bin/sh\n" } }));
    const std::filesystem::path folder = m_writeDir / "engine" / "105.0";
    // leave runs after the write folder is removed and before the download, so each case meets
    // just its own leftovers.
    struct Case {
        const char* name;
        std::function<void()> leave; // what an earlier run left in the version's folder
        bool downloads;
    };
    // What counts is whether an engine is found in the folder, not whether the folder exists or is
    // empty.
    const Case cases[] = {
        { "a file left by an interrupted unpack", [&] { ombrixtest::WriteFile(folder / "leftover.txt", "x"); }, true },
        { "an empty subfolder made by hand", [&] { std::filesystem::create_directories(folder / "bin"); }, true },
        { "an engine already there", [&] { ombrixtest::WriteStandinEngine(folder / "torvik"); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_writeDir);
        m_log.clear();
        // Saved to show that an engine already present costs no request.
        const size_t requests = m_server->Requests().size();
        c.leave();
        // false here also means that there was nothing to do, not only that a download failed.
        EXPECT_EQ(Download("105.0"), c.downloads);
        if (c.downloads) {
            // The fresh unpack alone, nothing of what was there before.
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                names.push_back(entry.path().filename().string());
            EXPECT_EQ(names, std::vector<std::string> { "torvik" });
            EXPECT_TRUE(Contains(m_log, "sync: engine directory holds no engine; a fresh unpack replaces it"));
        } else {
            EXPECT_TRUE(Contains(m_log, "sync: engine directory already holds an engine, not unpacking over it"));
            EXPECT_EQ(m_server->Requests().size(), requests);
        }
        // No folder beside it is left from the swap.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_writeDir / "engine"), std::filesystem::directory_iterator()), 1);
        EXPECT_TRUE(ombrixtest::LeftoverTemporaries(Home().Root()).empty());
    }
}

TEST_F(EngineReleaseTest, NoDownloadLandsInAStateFolderSomeoneElseControls)
{
    // Both names of the state folder are links to a folder of another's choosing.
    const auto tmp = Home().Root() / "tmp";
    const auto elsewhere = Home().Root() / "elsewhere";
    std::filesystem::create_directories(tmp);
    std::filesystem::create_directories(elsewhere);
    // With working_directory cleared below, the state folder is looked for under TMPDIR; the two
    // names there are a plain one and one ending in the user id.
    ombrixtest::ScopedEnv tmpdir("TMPDIR", tmp.string());
    std::filesystem::create_directory_symlink(elsewhere, tmp / "tavrin-varnel-lobby");
    std::filesystem::create_directory_symlink(elsewhere, tmp / ("tavrin-varnel-lobby-" + std::to_string(geteuid())));
    m_settings.working_directory.clear();
    m_settings.engine_mirror_url = Url("/other");
    // The archive is on offer, so only the folder can be the reason for the refusal.
    ASSERT_TRUE(ombrixtest::BuildArchive(m_server->Root() / "other" / "105.0" / "torvik_105.0_amd64-linux.7z",
        { { "torvik", "#!/bin/sh\n" } }));

    EXPECT_TRUE(EngineDownloadsFolder(m_settings).empty());
    EXPECT_FALSE(Download("105.0"));

    EXPECT_TRUE(Contains(m_log, "sync: no private folder for engine downloads"));
    EXPECT_TRUE(m_server->Requests().empty());
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST_F(EngineReleaseTest, TruncatedArchiveLeavesNoFile)
{
    m_settings.engine_mirror_url = Url("/other");
    const std::string name = "torvik_105.0_amd64-linux.7z";
    ASSERT_TRUE(ombrixtest::BuildArchive(m_server->Root() / "other" / "105.0" / name, { { "torvik", std::string(50000, '#') } }));
    // The transfer itself breaks off here, so the download tool fails and nothing reaches the
    // unpacking, unlike the archive cut on disk above.
    m_server->SetTruncated("/other/105.0/" + name);

    EXPECT_FALSE(Download("105.0"));

    EXPECT_TRUE(Contains(m_log, "sync command failed with exit"));
    EXPECT_FALSE(std::filesystem::exists(Downloads() / name));
    EXPECT_FALSE(std::filesystem::exists(m_writeDir / "engine" / "105.0"));
    EXPECT_TRUE(ombrixtest::LeftoverTemporaries(Home().Root()).empty());
}

TEST_F(EngineReleaseTest, HostileVersionsAreRefusedBeforeAnyRequest)
{
    // The version becomes part of folder names, addresses and log lines: dots and slashes would
    // change the folder, -rf could pass for an option and the line break would split a log line.
    for (const std::string version : { "..", "../escape", "-rf", "a/b", "line\nbreak" }) {
        m_log.clear();
        EXPECT_FALSE(Download(version)) << version;
        EXPECT_TRUE(Contains(m_log, "refused")) << version;
    }
    EXPECT_TRUE(m_server->Requests().empty());
    EXPECT_FALSE(std::filesystem::exists(m_writeDir / "escape"));
}

TEST_F(EngineReleaseTest, AssetAddressesOutsideHttpsOrLoopbackAreNotFetched)
{
    // The first is plain http to a host that is not loopback; the second has no scheme and would
    // look like an option to the download tool.
    PutMetadata("105.0", nlohmann::json::array({
        { { "name", "torvik_105.0_amd64-linux.7z" }, { "browser_download_url", "http://mirror.ombrix.invalid/a.7z" } },
        { { "name", "torvik_105.0_amd64-linux.tar.gz" }, { "browser_download_url", "-o/tmp/owned" } },
    }));

    EXPECT_FALSE(Download("105.0"));

    EXPECT_TRUE(Contains(m_log, "refused engine archive address (https or loopback http only): http://mirror.ombrix.invalid/a.7z"));
    EXPECT_TRUE(Contains(m_log, "refused engine archive address (https or loopback http only): -o/tmp/owned"));
    auto requests = m_server->Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), "/api/tags/105.0");
    // Then only the six direct addresses on the loopback server.
    EXPECT_EQ(requests.size(), 7u);
}

TEST(EngineReleaseParseTest, ReleaseDocuments)
{
    struct Case {
        const char* document;
        bool ok;
        std::vector<std::string> names;
    };
    // A document without assets is valid and gives an empty list, and an entry without a name or
    // address is skipped. A name of the wrong type, or a document that is no object, fails the
    // whole.
    const Case cases[] = {
        { R"({"tag_name":"1"})", true, {} },
        { R"({"assets":[{"name":"a.7z","browser_download_url":"https://x/a.7z"},{"name":"b.7z"},{"name":"","browser_download_url":"https://x/c"}]})",
            true, { "a.7z" } },
        { R"([1,2])", false, {} },
        { R"({"assets":[{"name":5,"browser_download_url":"https://x/a"}]})", false, {} },
        { "not json", false, {} },
    };
    for (const auto& c : cases) {
        std::vector<ReleaseAsset> assets;
        EXPECT_EQ(ParseEngineReleaseAssets(c.document, assets), c.ok) << c.document;
        std::vector<std::string> names;
        for (const auto& asset : assets)
            names.push_back(asset.name);
        EXPECT_EQ(names, c.names) << c.document;
    }

    std::vector<ReleaseAsset> assets;
    // Sixty-four hex digits, the length of a SHA-256, so this one is well formed.
    const std::string hex(64, 'a');
    ASSERT_TRUE(ParseEngineReleaseAssets(R"({"assets":[{"name":"a","browser_download_url":"https://x/a","digest":"sha256:)" + hex
            + R"("},{"name":"b","browser_download_url":"https://x/b","digest":null},{"name":"c","browser_download_url":"https://x/c","digest":"md5:00"}]})",
        assets));
    ASSERT_EQ(assets.size(), 3u);
    EXPECT_EQ(assets[0].sha256, hex);
    EXPECT_EQ(assets[1].sha256, "");
    EXPECT_EQ(assets[2].sha256, "");
    // Absent or null: none published; present but not a digest: malformed.
    EXPECT_FALSE(assets[0].digestMalformed);
    EXPECT_FALSE(assets[1].digestMalformed);
    // md5:00 leaves sha256 empty just as no digest does, so only this flag tells a bad digest from
    // an absent one.
    EXPECT_TRUE(assets[2].digestMalformed);
}

TEST(EngineReleaseNamesTest, ArchiveNames)
{
    // Without a version there is no name to build, so nothing is offered.
    EXPECT_TRUE(EngineArchiveNames("").empty());
    // The order matters: direct addresses are requested in it, as the four requests for "105 beta"
    // show.
    EXPECT_EQ(EngineArchiveNames("2025.06"), (std::vector<std::string> {
        "torvik_2025.06_amd64-linux.7z",
        "torvik_2025.06_amd64-linux.tar.gz",
        "torvik_2025.06_linux-amd64.tar.gz",
        "torvik_2025.06_linux-amd64.7z",
        "varnel_2025.06_minimal-portable-linux64-static.7z",
        "varnel_2025.06_linux64.7z",
    }));
}

} // namespace
