// Lobby protocol: words and text cuts, numbers, the status bit fields, the
// composed lines, the battle announcement reader and the password digest.
#include "lobby/LobbyDigest.h"
#include "lobby/LobbyProtocol.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace varnellobby;

namespace {

std::string Hex(const std::array<uint8_t, 16>& digest)
{
    std::string out;
    char buffer[3];
    for (uint8_t byte : digest) {
        std::snprintf(buffer, sizeof(buffer), "%02x", byte);
        out += buffer;
    }
    return out;
}

} // namespace

TEST(LobbyDigest, Md5MatchesTheRfc1321Vectors)
{
    const std::pair<std::string, const char*> vectors[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "a", "0cc175b9c0f1b6a831c399e269772661" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57edf4a22be3c955ac49da2e2107b67a" },
    };
    for (const auto& [text, hex] : vectors)
        EXPECT_EQ(Hex(Md5Digest(text)), hex) << '"' << text << '"';
}

TEST(LobbyDigest, Md5PaddingBoundaries)
{
    // 55, 56 and 64 bytes put the length into the first or a second final block.
    EXPECT_EQ(Hex(Md5Digest(std::string(55, 'a'))), "ef1772b6dff9a122358552954ad0df65");
    EXPECT_EQ(Hex(Md5Digest(std::string(56, 'a'))), "3b0c8ac703f828b04c6c197006d17218");
    EXPECT_EQ(Hex(Md5Digest(std::string(64, 'a'))), "014842d480b571495a4a0363793f7367");
}

TEST(LobbyDigest, Base64MatchesTheRfc4648Vectors)
{
    const std::pair<const char*, const char*> vectors[] = {
        { "", "" }, { "f", "Zg==" }, { "fo", "Zm8=" }, { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" }, { "fooba", "Zm9vYmE=" }, { "foobar", "Zm9vYmFy" },
    };
    for (const auto& [bytes, text] : vectors)
        EXPECT_EQ(Base64Encode(std::string(bytes)), text) << bytes;
    EXPECT_EQ(Base64Encode(std::string("\xfb\xff\xbf", 3)), "+/+/");
}

TEST(LobbyDigest, PasswordDigestIsBase64OfMd5)
{
    EXPECT_EQ(PasswordDigest("password"), "X03MO1qnZdYdgyfeuILPmQ==");
    EXPECT_EQ(PasswordDigest("").size(), 24u);
}

TEST(LobbyProtocol, SplitWordsAndTextAfterWords)
{
    using Words = std::vector<std::string>;
    EXPECT_EQ(SplitWords("  SAID\tmain  bob hi \r"), (Words { "SAID", "main", "bob", "hi" }));
    EXPECT_EQ(SplitWords(" \t\v\f"), Words {});
    EXPECT_EQ(SplitWords("a\xa0" "b"), (Words { "a\xa0" "b" }));

    struct Case {
        std::string line;
        size_t count;
        std::string want;
    } const cases[] = {
        { "SAID main bob hello  there\tyou", 3, "hello  there\tyou" },
        // The offset counts one blank, so an extra blank stays in the text.
        { "SAID main bob  hello", 3, " hello" },
        { "SAID main bob", 3, "" },
        { "DENIED", 1, "" },
        { "DENIED Bad username/password", 1, "Bad username/password" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextAfterWords(c.line, SplitWords(c.line), c.count), c.want) << c.line;
}

// The masks read the words the way the dispatcher and the composers do, so no
// spacing, letter case or number of words moves a secret into a shown place.
TEST(LobbyMasking, SecretsNeverAppearInLoggedLines)
{
    const std::string digest = PasswordDigest("secret");
    struct Case {
        std::string line;
        std::string shown;
    };
    const Case sent[] {
        { "LOGIN me " + digest + " 0 * Ombrix 0.1\t0\tu sp", "> LOGIN me ******** 0 *" },
        { "LOGIN  me\t\t" + digest + "  0 *", "> LOGIN me ******** 0 *" },
        { "  login me " + digest, "> LOGIN me ******** 0 *" },
        { "LOGIN " + digest, "> LOGIN fallbackuser ******** 0 *" },
        // An empty user name puts the digest where the name belongs.
        { "LOGIN  " + digest + " 0 * Ombrix 0.1", "> LOGIN fallbackuser ******** 0 *" },
        { "REGISTER me " + digest + " me@example.invalid", "> REGISTER me ******** me@example.invalid" },
        { "REGISTER me " + digest, "> REGISTER me ******** fallback@example.invalid" },
        { "REGISTER\tme   " + digest + "\tme@example.invalid", "> REGISTER me ******** me@example.invalid" },
        // A user name with a blank: the digest is the fourth word, never shown.
        { "REGISTER ca rol " + digest, "> REGISTER ca ******** fallback@example.invalid" },
        { "REGISTER ca rol " + digest + " me@example.invalid", "> REGISTER ca ******** fallback@example.invalid" },
        { "REGISTER  " + digest + " me@example.invalid", "> REGISTER fallbackuser ******** fallback@example.invalid" },
        { "CONFIRMAGREEMENT 123456", "> CONFIRMAGREEMENT ********" },
        { "  ConfirmAgreement\t123456", "> CONFIRMAGREEMENT ********" },
        { "CONFIRMAGREEMENT", "> CONFIRMAGREEMENT" },
        { "JOINBATTLE 12 * cafe0123", "> JOINBATTLE 12 * ********" },
        { "JOINBATTLE\t12  *\tcafe0123", "> JOINBATTLE 12 * ********" },
        { "JOINBATTLE 12 hunter2 cafe0123", "> JOINBATTLE 12 ******** ********" },
        { "JOINBATTLE 12 hun ter2 cafe0123", "> JOINBATTLE 12 ******** ********" },
        { "JOINBATTLE 12 hunter2", "> JOINBATTLE 12 ********" },
        { "JOINBATTLE 12", "> JOINBATTLE 12" },
        { "SAY main LOGIN is easy", "> SAY main LOGIN is easy" },
        { "MYSTATUS 0", "> MYSTATUS 0" },
    };
    for (const Case& c : sent)
        EXPECT_EQ(MaskSentLine(c.line, "fallbackuser", "fallback@example.invalid"), c.shown) << c.line;

    const Case received[] {
        { "JOINEDBATTLE 12 me cafe0123", "< JOINEDBATTLE 12 me ********" },
        { "JOINEDBATTLE 12  me\tcafe0123 trailing", "< JOINEDBATTLE 12  me\t******** trailing" },
        { "JOINEDBATTLE\t1 a b", "< JOINEDBATTLE\t1 a ********" },
        { "  \tJOINEDBATTLE 1 a b", "< " "  \tJOINEDBATTLE 1 a ********" },
        { "joinedbattle 1 a b", "< joinedbattle 1 a ********" },
        { "JOINEDBATTLE 12 me", "< JOINEDBATTLE 12 me" },
        { "SAID main bob JOINEDBATTLE 1 2 3", "< SAID main bob JOINEDBATTLE 1 2 3" },
    };
    for (const Case& c : received)
        EXPECT_EQ(MaskReceivedLine(c.line), c.shown) << c.line;
}

TEST(LobbyProtocol, ParseProtocolInt)
{
    struct Case {
        const char* word;
        std::optional<int32_t> want;
    } const cases[] = {
        { "42", 42 }, { "-7", -7 }, { "+8", 8 }, { "  12x", 12 }, { "2147483647", 2147483647 },
        { "-2147483648", INT32_MIN }, { "2147483648", std::nullopt }, { "99999999999999999999", std::nullopt },
        { "x12", std::nullopt }, { "-", std::nullopt }, { "", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseProtocolInt(c.word), c.want) << c.word;
}

TEST(LobbyProtocol, BattleStatusBitField)
{
    const uint32_t player = 2u + 3u * 4u + 1u * 64u + 1024u + (1u << 22) + 2u * (1u << 24);
    EXPECT_EQ(EncodeBattleStatus(true, false, 3, 1, 2), player);
    EXPECT_EQ(EncodeBattleStatus(true, true, 3, 1, 2), player - 1024u);
    // Only the low four bits of team, ally and side go on the wire.
    EXPECT_EQ(EncodeBattleStatus(false, true, 19, 16, 17), 4u * 3u + (1u << 22) + (1u << 24));

    BattleStatusFields zero = DecodeBattleStatus(0);
    EXPECT_TRUE(zero.spectator);
    EXPECT_FALSE(zero.ready);
    EXPECT_EQ(zero.team, 0);
    EXPECT_EQ(zero.ally, 0);

    BattleStatusFields all = DecodeBattleStatus(0xFFFFFFFFu);
    EXPECT_TRUE(all.ready);
    EXPECT_FALSE(all.spectator);
    EXPECT_EQ(all.team, 15);
    EXPECT_EQ(all.ally, 15);
    EXPECT_EQ(all.handicap, 127);
    EXPECT_EQ(all.sync, 3);
    EXPECT_EQ(all.side, 15);

    BattleStatusFields back = DecodeBattleStatus(player);
    EXPECT_TRUE(back.ready);
    EXPECT_FALSE(back.spectator);
    EXPECT_EQ(back.team, 3);
    EXPECT_EQ(back.ally, 1);
    EXPECT_EQ(back.side, 2);
    EXPECT_EQ(back.sync, 1);
    EXPECT_EQ(back.handicap, 0);

    UserStatusFields user = DecodeUserStatus(1 | 2 | (5 << 2) | 64);
    EXPECT_TRUE(user.inGame);
    EXPECT_TRUE(user.away);
    EXPECT_EQ(user.rank, 5);
}

TEST(LobbyProtocol, ComposedLines)
{
    EXPECT_EQ(ComposeJoinBattle(12, "", ""), "JOINBATTLE 12");
    EXPECT_EQ(ComposeJoinBattle(12, "", "ab12cd34"), "JOINBATTLE 12 * ab12cd34");
    EXPECT_EQ(ComposeJoinBattle(12, "secret", ""), "JOINBATTLE 12 secret");
    EXPECT_EQ(ComposeJoinBattle(12, "secret", "ab12cd34"), "JOINBATTLE 12 secret ab12cd34");

    EXPECT_EQ(ComposeMyBattleStatus(true, false, 3, 1, 2, 0x00ff00), "MYBATTLESTATUS 37749838 65280");
    EXPECT_EQ(ComposeMyBattleStatus(false, true, 0, 0, 0, -1), "MYBATTLESTATUS 4194304 0");

    EXPECT_EQ(ComposeLogin("alice", "password"), "LOGIN alice X03MO1qnZdYdgyfeuILPmQ== 0 * Ombrix 0.1\t0\tu sp");
    EXPECT_EQ(ComposeRegister("alice", "password", ""), "REGISTER alice X03MO1qnZdYdgyfeuILPmQ==");
    EXPECT_EQ(ComposeRegister("alice", "password", "a@b.invalid"), "REGISTER alice X03MO1qnZdYdgyfeuILPmQ== a@b.invalid");
    EXPECT_EQ(ComposeConfirmAgreement("1234"), "CONFIRMAGREEMENT 1234");
    EXPECT_EQ(ComposeSetScriptTagSide("alice", "Arm"), "SETSCRIPTTAGS game/players/alice/side=Arm");
    EXPECT_EQ(ComposeOpenBattle(8, "", "", "Red\tCanyon", "", "Quan\ndor"),
        "OPENBATTLE 0 0 * 8452 8 1 0 0 torvik\tunknown\tRed Canyon\tOmbrix hosted battle\tQuan dor");
}

TEST(LobbyProtocol, ParseBattleOpenedTable)
{
    const std::string head = "BATTLEOPENED 12 0 1 alice 10.0.0.1 8452 16 1 3 -98765 ";
    struct Case {
        const char* name;
        std::string line;
        int id;
        std::string founder;
        int port;
        int maxPlayers;
        bool passworded;
        int rank;
        std::string mapHash;
        std::string engineName;
        std::string map;
        std::string title;
        std::string game;
    } const cases[] = {
        { "full", head + "torvik\t105.0\tRed Canyon 1.0\tMy battle\tQuandor 1.2", 12, "alice", 8452, 16, true, 3, "-98765",
            "torvik", "Red Canyon 1.0", "My battle", "Quandor 1.2" },
        { "three texts", head + "torvik\t105.0\tRed Canyon", 12, "alice", 8452, 16, true, 3, "-98765", "torvik", "Red Canyon",
            "", "" },
        { "empty texts count", head + "\t\tMap\t\tGame\textra", 12, "alice", 8452, 16, true, 3, "-98765", "", "Map", "",
            "Game" },
        { "no texts", "BATTLEOPENED 12 0 1 alice 10.0.0.1 8452 16 0 3 55", 12, "alice", 8452, 16, false, 3, "55", "", "", "",
            "" },
        { "command only", "BATTLEOPENED", -1, "", 0, 0, false, 0, "", "", "", "", "" },
        { "bad id", "BATTLEOPENED x 0 1 alice", 0, "", 0, 0, false, 0, "", "", "", "", "" },
        { "bad port", "BATTLEOPENED 7 0 1 bob 1.2.3.4 none 16 0 0 1 e\tv\tm", 7, "bob", 0, 0, false, 0, "", "", "", "", "" },
        { "bad passworded", "BATTLEOPENED 7 0 1 bob 1.2.3.4 99 16 yes 5 1 e\tv\tm", 7, "bob", 99, 16, false, 0, "", "", "",
            "", "" },
        { "short", "BATTLEOPENED 7 0 1 bob", 7, "bob", 0, 0, false, 0, "", "", "", "", "" },
    };
    for (const Case& c : cases) {
        BattleInfo battle = ParseBattleOpened(c.line);
        EXPECT_EQ(battle.id, c.id) << c.name;
        EXPECT_EQ(battle.founder, c.founder) << c.name;
        EXPECT_EQ(battle.port, c.port) << c.name;
        EXPECT_EQ(battle.maxPlayers, c.maxPlayers) << c.name;
        EXPECT_EQ(battle.passworded, c.passworded) << c.name;
        EXPECT_EQ(battle.rank, c.rank) << c.name;
        EXPECT_EQ(battle.mapHash, c.mapHash) << c.name;
        EXPECT_EQ(battle.engineName, c.engineName) << c.name;
        EXPECT_EQ(battle.map, c.map) << c.name;
        EXPECT_EQ(battle.title, c.title) << c.name;
        EXPECT_EQ(battle.game, c.game) << c.name;
    }
    BattleInfo full = ParseBattleOpened(cases[0].line);
    EXPECT_EQ(full.natType, 1);
    EXPECT_EQ(full.hostIp, "10.0.0.1");
    EXPECT_EQ(full.engineVersion, "105.0");
}
