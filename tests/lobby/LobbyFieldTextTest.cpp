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

TEST(LobbyFieldText, TheLobbyFieldReadsHostAndPortOrSaysWhyNot)
{
    struct Case {
        const char* text;
        std::string host;   // empty: the text does not read
        int32_t port;
        const char* problem;
    };
    const Case cases[] = {
        { "  other.example:9000  ", "other.example", 9000, "" },
        { "tcp://other.example:9000/path", "other.example", 9000, "" },
        { "solo.example", "solo.example", 8200, "" },
        { "[::1]:8300", "::1", 8300, "" },
        { "[::1]", "::1", 8200, "" },
        { "", "", 0, "enter the lobby server as host:port" },
        { "   ", "", 0, "enter the lobby server as host:port" },
        { ":8200", "", 0, "the host name is missing" },
        { "host:", "", 0, "the port after \":\" is missing" },
        { "host:0", "", 0, "the port \"0\" is not a number from 1 to 65535" },
        { "host:65536", "", 0, "the port \"65536\" is not a number" },
        { "host:99999999999", "", 0, "the port \"99999999999\" is not a number" },
        { "host:80x", "", 0, "the port \"80x\" is not a number" },
        { "host::8", "", 0, "more than one \":\"" },
        { "lobby.example:8200other.example:9000", "", 0, "more than one \":\"" },
        { "two words:8200", "", 0, "the host name holds a blank" },
        { "[::1", "", 0, "\"]\" is missing" },
        { "[::1]x", "", 0, "only \":port\" may follow" },
    };
    for (const Case& c : cases) {
        std::string problem;
        const std::optional<ServerAddress> read = ReadServerAddressField(c.text, 8200, problem);
        if (c.host.empty()) {
            EXPECT_FALSE(read.has_value()) << c.text;
            EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.text << ": " << problem;
        } else {
            ASSERT_TRUE(read.has_value()) << c.text << ": " << problem;
            EXPECT_EQ(read->host, c.host) << c.text;
            EXPECT_EQ(read->port, c.port) << c.text;
        }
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
