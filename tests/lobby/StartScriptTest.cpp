// The engine start script: its exact text, and the values that refuse a launch
// because they could change the script's structure.
#include "lobby/StartScript.h"

#include <gtest/gtest.h>

using namespace varnellobby;

// Both expected scripts are written out in full, so a changed tab, separator, key order or final
// newline fails the test. The comparison covers the whole text, not just the presence of some
// keys.
TEST(StartScript, ComposesTheJoiningClientScriptByteForByte)
{
    const StartScriptValues withPassword { 12, "192.0.2.7", 8452, "alice", "0a1b2c3d" };
    EXPECT_EQ(ComposeStartScript(withPassword),
        "[GAME]\n{\n\tHostIP=192.0.2.7;\n\tHostPort=8452;\n\tMyPlayerName=alice;\n\tMyPasswd=0a1b2c3d;\n"
        "\tIsHost=0;\n\tCamMode=1;\n}\n");
    // With an empty password the MyPasswd line is missing altogether, rather than present with an
    // empty value. The name also shows that square brackets pass unescaped, although brackets
    // enclose the section header.
    const StartScriptValues withoutPassword { 3, "host.example.invalid", 1, "[TAG]bob_2", "" };
    EXPECT_EQ(ComposeStartScript(withoutPassword),
        "[GAME]\n{\n\tHostIP=host.example.invalid;\n\tHostPort=1;\n\tMyPlayerName=[TAG]bob_2;\n"
        "\tIsHost=0;\n\tCamMode=1;\n}\n");
    EXPECT_EQ(StartScriptFileName(12), "script-battle-12.txt");
}

TEST(StartScript, RefusesValuesThatCouldChangeTheScript)
{
    struct Case {
        const char* name;
        StartScriptValues values;
        const char* refusal; // empty: accepted
    };
    // The rows stand at the edges of each rule. Port 65535 passes while 0 and 70000 get different
    // messages. A bare IPv6 address passes, but "[::1]" is refused for its '[', which is allowed
    // in a player name.
    const Case cases[] = {
        { "plain values", { 7, "10.0.0.1", 8452, "alice", "abc123" }, "" },
        { "ipv6 host", { 7, "2001:db8::1", 65535, "alice", "" }, "" },
        { "host name", { 7, "game-1.host.invalid", 8452, "alice", "" }, "" },
        { "clan tag in the name", { 7, "10.0.0.1", 8452, "[TAG]bob", "" }, "" },
        { "empty host", { 7, "", 8452, "alice", "" }, "battle launch blocked: missing host IP/port for battle 7" },
        { "port zero", { 7, "10.0.0.1", 0, "alice", "" }, "battle launch blocked: missing host IP/port for battle 7" },
        { "port too big", { 7, "10.0.0.1", 70000, "alice", "" },
            "battle launch blocked: port 70000 is above 65535 for battle 7" },
        { "host label starting with dash", { 7, "-a.b", 8452, "alice", "" },
            "battle launch blocked: host is not an IP address or host name for battle 7" },
        { "host with brackets", { 7, "[::1]", 8452, "alice", "" },
            "battle launch blocked: start script value HostIP holds '[' for battle 7" },
        { "empty name", { 7, "10.0.0.1", 8452, "", "" },
            "battle launch blocked: player name is empty or has characters unsafe in a start script for battle 7" },
        { "name with blank", { 7, "10.0.0.1", 8452, "al ice", "" },
            "battle launch blocked: player name is empty or has characters unsafe in a start script for battle 7" },
        { "password with comment", { 7, "10.0.0.1", 8452, "alice", "ab//cd" },
            "battle launch blocked: script password has characters unsafe in a start script for battle 7" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartScriptRefusal(c.values), c.refusal) << c.name;
}

// Every value is read whole: what follows a NUL counts as much as what comes
// before it, and each refusal names the script key of the value.
TEST(StartScript, RefusesEveryValueWithANulALineBreakOrAScriptCharacter)
{
    struct Bad {
        std::string tail;
        const char* fault;
    };
    // The first row needs an explicit length, because building a string from a plain literal would
    // stop at the leading NUL. Its 12 bytes are the 11 written ones plus the literal's own
    // terminator. Rows with several bad characters expect the first to be named: "\nIsHost=1"
    // gives a line break, not '='.
    const Bad bads[] = {
        { std::string("\0;IsHost=1;", 12), "a NUL byte" },
        { "\r", "a line break" },
        { "\nIsHost=1", "a line break" },
        { "\x1b", "a control character" },
        { ";IsHost=1", "';'" },
        { "=1", "'='" },
        { "}", "'}'" },
        { "{", "'{'" },
    };
    const StartScriptValues good { 4, "1.2.3.4", 8452, "alice", "0a1b2c3d" };
    for (const Bad& bad : bads) {
        StartScriptValues host = good;
        // The tail follows a valid value, so a check that looked just at the start, or stopped at
        // a NUL, would accept it. Each copy spoils one field, which ties the key in the message to
        // that field.
        host.hostIp += bad.tail;
        StartScriptValues name = good;
        name.playerName += bad.tail;
        StartScriptValues password = good;
        password.scriptPassword += bad.tail;
        const std::pair<const char*, const StartScriptValues*> fields[]
            = { { "HostIP", &host }, { "MyPlayerName", &name }, { "MyPasswd", &password } };
        for (const auto& [key, values] : fields) {
            EXPECT_EQ(StartScriptRefusal(*values),
                std::string("battle launch blocked: start script value ") + key + " holds " + bad.fault
                    + " for battle 4")
                << key << " + " << bad.fault;
        }
    }
    EXPECT_EQ(StartScriptRefusal(good), "");
    // The host check itself does not stop at a NUL either.
    EXPECT_FALSE(IsSafeScriptHost(std::string("1.2.3.4\0", 8)));
}

TEST(StartScript, ScriptTagValuesHaveNoSeparators)
{
    struct Case {
        const char* value;
        bool safe;
    };
    // Unlike the script password, a tag value may not be empty. Blanks and tabs are refused along
    // with '=', ';' and line breaks, while a dash is allowed.
    const Case cases[] = {
        { "Aldrenic", true }, { "Granite-Guild", true }, { "", false }, { "Granite Guild", false },
        { "a=b", false }, { "a;b", false }, { "a\nb", false }, { "a\rb", false }, { "a\tb", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSafeScriptTagValue(c.value), c.safe) << c.value;
}
