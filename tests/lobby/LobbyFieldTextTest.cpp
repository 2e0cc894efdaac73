// Text-field rules of the lobby: the server address reader, pasted-text
// cleaning, Tab order, the port field's digit edits and the tab-label list.
#include "lobby/LobbyFieldText.h"

#include <gtest/gtest.h>

using namespace varnellobby;

TEST(LobbyFieldText, ReadsServerAddresses)
{
    struct Case {
        const char* text;
        int32_t currentPort;
        const char* host;
        int32_t port;
    };
    const Case cases[] = {
        { "  lobby.example.invalid:8201/some/path  ", 8200, "lobby.example.invalid", 8201 },
        { "tcp://10.0.0.5:9000", 8200, "10.0.0.5", 9000 },
        { "host:70000", 8200, "host", 65535 },
        { "host:", 8200, "host:", 8200 },
        { "host", 1234, "host", 1234 },
        { "host:8a", 8200, "host:8a", 8200 },
        { "host:99999999999", 8200, "host", 8200 },
        { "  ", 8200, "", 0 },
        { "[::1]:8200", 1, "[::1]", 8200 },
        // A user and password never become part of the host.
        { "tcp://alice:S3cret@lobby.example.invalid:8201", 8200, "lobby.example.invalid", 8201 },
        { "alice:p@ss@lobby.example.invalid", 8200, "lobby.example.invalid", 8200 },
    };
    for (const Case& c : cases) {
        const ServerAddress address = ParseServerAddress(c.text, c.currentPort);
        EXPECT_EQ(address.host, c.host) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
    }
}

TEST(LobbyFieldText, CleansPastedText)
{
    struct Case {
        std::string pasted;
        std::string cleaned;
    };
    const Case cases[] = {
        { "a\r\n\tb", "a b" },
        { "\n\nab", "ab" },
        { "ab\n", "ab " },
        { std::string("a\0b\x1b" "c", 5), "abc" },
        { "x\ty\nz", "x y z" },
        { "caf\xc3\xa9", "caf\xc3\xa9" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CleanPastedText(c.pasted), c.cleaned);
}

TEST(LobbyFieldText, TabOrderWrapsBetweenTheLoginFields)
{
    struct Case {
        int field;
        bool shift;
        int next;
    };
    const Case cases[] = {
        { 0, false, 1 }, { 1, false, 2 }, { 6, false, 7 }, { 7, false, 2 }, { 9, false, 2 },
        { 2, true, 1 }, { 1, true, 7 }, { 0, true, 7 }, { 8, true, 7 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextFieldOnTab(c.field, c.shift), c.next) << c.field << (c.shift ? " shift" : "");
}

TEST(LobbyFieldText, PortDigitsShrinkAndGrow)
{
    EXPECT_EQ(PortWithoutLastDigit(8200), 820);
    EXPECT_EQ(PortWithoutLastDigit(8), 0);
    EXPECT_EQ(PortWithoutLastDigit(0), 0);

    struct Case {
        int32_t port;
        const char* pasted;
        int32_t result;
    };
    const Case cases[] = {
        { 0, "80x80", 8080 },
        { 82, "001", 65535 },
        { 8200, "123", 65535 },
        { 12, "abc", 12 },
        { 0, "", 0 },
        { 123, "4567", 12345 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortWithPastedDigits(c.port, c.pasted), c.result) << c.port << " + " << c.pasted;
}

TEST(LobbyFieldText, SplitsTabLabels)
{
    EXPECT_EQ(SplitTabLabels(" Login, Log;\nChat\r\n ,  Battles "),
        (std::vector<std::string> { "Login", "Log", "Chat", "Battles" }));
    EXPECT_TRUE(SplitTabLabels(" , ;\n").empty());
}
