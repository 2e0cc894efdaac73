// Lobby text and name helpers: normalisation, trimming, prefixes, number
// tokens, percentages, the script password and the content name matches.
#include "lobby/LobbyRecords.h"
#include "lobby/LobbyText.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace varnellobby;

TEST(LobbyText, StringTransformsFollowTheirRules)
{
    struct Case {
        const char* name;
        std::string got;
        std::string want;
    };
    const Case cases[] = {
        { "normalize keeps letters and digits", NormalizeName("Red Canyon 1.0"), "redcanyon10" },
        { "normalize drops punctuation only", NormalizeName("_-.,;:!"), "" },
        { "normalize drops high bytes", NormalizeName("M\xc3\xa4p_X"), "mpx" },
        { "trim all six spaces", TrimWhitespace(" \t\n\v\f\rab c\r\n"), "ab c" },
        { "trim keeps high bytes", TrimWhitespace("\xa0x\xa0"), "\xa0x\xa0" },
        { "lower", ToLowerCopy("AbC-\xc3\x84"), "abc-\xc3\x84" },
        { "backslashes", ToBackslashes("a/b//c"), "a\\b\\\\c" },
        { "join", JoinWithCommas({ "a", "", "b" }), "a, , b" },
        { "join empty", JoinWithCommas({}), "" },
        { "strip 105.0", StripTrailingDotZero("105.0"), "105" },
        { "strip once", StripTrailingDotZero("105.0.0"), "105.0" },
        { "strip bare .0", StripTrailingDotZero(".0"), "" },
        { "strip single byte", StripTrailingDotZero("0"), "0" },
        { "pm prefix", StripPmChannelPrefix("pm:bob"), "bob" },
        { "pm alone", StripPmChannelPrefix("pm:"), "" },
        { "display default", DisplayText("", "UnknownMap"), "UnknownMap" },
        { "display breaks", DisplayText("a\tb\nc\rd", "x"), "a b c d" },
        { "display default also cleaned", DisplayText("", "a\tb"), "a b" },
        { "first non-empty", FirstNonEmpty({ "", "b", "c" }), "b" },
        { "first non-empty none", FirstNonEmpty({ "", "" }), "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(LobbyText, PathPrefixAndPmChannel)
{
    EXPECT_FALSE(PathHasPrefix("/a/bc", "/a/b"));
    EXPECT_TRUE(PathHasPrefix("/a/b/c", "/a/b"));
    EXPECT_TRUE(PathHasPrefix("/a/b", "/a/b"));
    EXPECT_FALSE(PathHasPrefix("/a", "/a/b"));
    EXPECT_FALSE(IsPmChannelName("pm:"));
    EXPECT_TRUE(IsPmChannelName("pm:bob"));
    EXPECT_FALSE(IsPmChannelName("main"));
}

TEST(LobbyText, NumberTokens)
{
    using Tokens = std::vector<std::string>;
    EXPECT_EQ(NumberTokens("maxunits 500 x-3 - 7"), (Tokens { "500", "-3", "-", "7" }));
    EXPECT_EQ(NumberTokens("5-3"), (Tokens { "5", "3" }));
    EXPECT_EQ(NumberTokens("--4"), (Tokens { "-", "4" }));
    EXPECT_EQ(NumberTokens("none"), Tokens {});
}

TEST(LobbyText, ParsePercentSuffix)
{
    const std::string prefix = "engine download ";
    struct Case {
        std::string text;
        int want;
    } const cases[] = {
        { "engine download 105.0: 42%", 42 },
        { "engine download 250%", 100 },
        { "engine download 0%", 0 },
        { "engine download: %", -1 },
        { "engine download 9999999999%", -1 },
        { "engine download done", -1 },
        { "map download 42%", -1 },
        // Only the first "%" counts.
        { "engine download x% then 50%", -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParsePercentSuffix(c.text, prefix), c.want) << c.text;
}

TEST(LobbyText, RandomScriptPasswordIsEightHexDigitsAndVaries)
{
    const std::regex form("^[0-9a-f]{8}$");
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        std::string password = RandomScriptPassword();
        EXPECT_TRUE(std::regex_match(password, form)) << password;
        seen.insert(password);
    }
    // 64 draws of 32 bits: a repeat means the values are not random.
    EXPECT_EQ(seen.size(), 64u);
}

TEST(LobbyText, FormatClockTimeShape)
{
    EXPECT_TRUE(std::regex_match(FormatClockTime(), std::regex("^[0-2][0-9]:[0-5][0-9]:[0-6][0-9]$")));
}

TEST(LobbyText, LookupAliasTriesKeysInOrderAgainstNormalisedTags)
{
    BattleInfo battle;
    EXPECT_EQ(LookupAlias(battle, { "x" }), "");
    battle.scriptTags = { { "game/modoptions/MaxUnits", "500" }, { "game/startpostype", "2" } };
    EXPECT_EQ(LookupAlias(battle, { "GAME/MODOPTIONS/max_units" }), "500");
    EXPECT_EQ(LookupAlias(battle, { "missing", "game/startpostype" }), "2");
    EXPECT_EQ(LookupAlias(battle, { "missing" }), "");
}

TEST(LobbyText, WithoutUrlCredentialsDropsOnlyTheUserPart)
{
    const struct {
        const char* address;
        const char* shown;
    } cases[] {
        { "https://maps.example.invalid/varnel/maps", "https://maps.example.invalid/varnel/maps" },
        { "https://ann:s3cret@maps.example.invalid/varnel/maps", "https://maps.example.invalid/varnel/maps" },
        { "http://ann@maps.example.invalid:8080/x", "http://maps.example.invalid:8080/x" },
        // A password holding "@" or ":" still goes whole.
        { "ftp://ann:p@ss:w@host.invalid", "ftp://host.invalid" },
        { "https://ann:pw@host.invalid?user=bob@mail.invalid", "https://host.invalid?user=bob@mail.invalid" },
        // An "@" after the host belongs to the path or query and stays.
        { "https://host.invalid/~bob@team/maps", "https://host.invalid/~bob@team/maps" },
        { "https://host.invalid#frag@x", "https://host.invalid#frag@x" },
        { "ann:pw@host.invalid/maps", "host.invalid/maps" },
        { "file:///srv/maps@2", "file:///srv/maps@2" },
        { "/srv/maps@2", "/srv/maps@2" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithoutUrlCredentials(c.address), c.shown) << c.address;
}

TEST(LobbyText, WithoutAddressCredentialsCleansEveryAddressInAText)
{
    const struct {
        const char* text;
        const char* shown;
    } cases[] {
        { "map mirror refresh started: http://alice:S3cretMirrorPw@127.0.0.1:9/maps",
            "map mirror refresh started: http://127.0.0.1:9/maps" },
        { "sync running: PKF_RAPID_REPO_MASTER=https://u:p@repo.invalid/i.gz curl -o /x 'https://v:q@m.invalid/a b'",
            "sync running: PKF_RAPID_REPO_MASTER=https://repo.invalid/i.gz curl -o /x 'https://m.invalid/a b'" },
        { "sync: --2024-01-01--  http://alice:*password*@127.0.0.1:9/maps/x.vd7",
            "sync: --2024-01-01--  http://127.0.0.1:9/maps/x.vd7" },
        { "two http://a:b@one.invalid and ftp://c@two.invalid:21 addresses",
            "two http://one.invalid and ftp://two.invalid:21 addresses" },
        { "at the end https://a:b@host.invalid", "at the end https://host.invalid" },
        // Only the authority is looked at: an "@" in a path, a mail address or
        // text without an address stays.
        { "https://host.invalid/~bob@team and bob@mail.invalid", "https://host.invalid/~bob@team and bob@mail.invalid" },
        { "url https:// then user@host", "url https:// then user@host" },
        { "no address here: a@b", "no address here: a@b" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithoutAddressCredentials(c.text), c.shown) << c.text;
}

TEST(LobbyText, BlanksAndControlCharactersAreFoundAnywhere)
{
    const struct {
        std::string text;
        bool found;
    } cases[] {
        { "carol", false },
        { "caf\xc3\xa9", false },
        { "", false },
        { "ca rol", true },
        { " carol", true },
        { "carol\t", true },
        { std::string("ca\0rol", 6), true },
        { "ca\x7frol", true },
        { "ca\x1brol", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(HoldsBlankOrControl(c.text), c.found) << c.text;
}
