// Name, address, digest and quoting checks for downloaded content.
#include "content/SafeNames.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(SafeNamesTest, DownloadNames)
{
    struct Case {
        std::string name;
        bool safe;
    };
    const Case cases[] = {
        { "Alpha_Ridge v3.1.vd7", true },
        { "torvik_105.0_amd64-linux.7z", true },
        { "..hidden-but-fine", true },
        { "", false },
        { ".", false },
        { "..", false },
        { "../escape.vd7", false },
        { "maps/a.vd7", false },
        { "a\\b.vd7", false },
        { "-o", false },
        { "--output=x", false },
        { std::string("tab\there"), false },
        { std::string("line\nbreak"), false },
        { std::string("nul\0byte", 8), false },
        { "del\x7f", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(varnellobby::IsSafeDownloadName(c.name), c.safe) << '"' << c.name << '"';
}

TEST(SafeNamesTest, DestinationStaysInsideItsFolder)
{
    auto folder = ombrixtest::MakeTempDir();
    auto outside = ombrixtest::MakeTempDir();
    std::filesystem::create_directory_symlink(outside, folder / "link");

    std::filesystem::path destination;
    std::string error;
    ASSERT_TRUE(varnellobby::SafeDestinationInFolder(folder, "map.vd7", destination, error)) << error;
    EXPECT_EQ(destination, std::filesystem::weakly_canonical(folder) / "map.vd7");

    for (const char* name : { "..", "../x", "-x", "link" }) {
        error.clear();
        EXPECT_FALSE(varnellobby::SafeDestinationInFolder(folder, name, destination, error)) << name;
        EXPECT_TRUE(destination.empty()) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(outside);
}

TEST(SafeNamesTest, ArchiveAddresses)
{
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        { "https://releases.ombrix.invalid/torvik/105.0/a.7z", true },
        { "HTTPS://releases.ombrix.invalid/a.7z", true },
        { "http://127.0.0.1:8080/a.7z", true },
        { "http://127.1.2.3/a.7z", true },
        { "http://localhost:9/a.7z", true },
        { "http://[::1]:9/a.7z", true },
        { "http://user@127.0.0.1/a.7z", true },
        { "http://releases.ombrix.invalid/a.7z", false },
        { "http://127.0.0.1.example.invalid/a.7z", false },
        { "http://128.0.0.1/a.7z", false },
        { "http://evil.invalid/127.0.0.1/a.7z", false },
        { "ftp://127.0.0.1/a.7z", false },
        { "file:///etc/passwd", false },
        { "-o/tmp/x", false },
        { "https://a b/x", false },
        { "https://", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(varnellobby::IsAllowedArchiveAddress(c.url), c.allowed) << c.url;
}

TEST(SafeNamesTest, ShellSingleQuoteSurvivesTheShell)
{
    // Each text goes through a real shell and must come back unchanged, with
    // nothing expanded or run.
    const std::string texts[] = { "plain", "with blank", "$(touch pwned)", "`id`", "it's", "a'b'c", "" };
    auto folder = ombrixtest::MakeTempDir();
    for (const auto& text : texts) {
        std::string command = "cd " + varnellobby::ShellSingleQuote(folder.string()) + " && printf %s "
            + varnellobby::ShellSingleQuote(text) + " > out";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(ombrixtest::ReadFile(folder / "out"), text);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
    std::filesystem::remove_all(folder);
}

TEST(SafeNamesTest, Sha256DigestText)
{
    const std::string hex = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    EXPECT_EQ(varnellobby::ParseSha256Digest("sha256:" + hex), hex);
    EXPECT_EQ(varnellobby::ParseSha256Digest("SHA256:BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"), hex);
    EXPECT_EQ(varnellobby::ParseSha256Digest("sha1:" + hex), "");
    EXPECT_EQ(varnellobby::ParseSha256Digest("sha256:" + hex.substr(1)), "");
    EXPECT_EQ(varnellobby::ParseSha256Digest("sha256:" + hex.substr(1) + "g"), "");
    EXPECT_EQ(varnellobby::ParseSha256Digest(""), "");
}

} // namespace
