// The lobby client against the scripted lobby server on 127.0.0.1: framing,
// keep-alive, time-outs, closes, bursts and a full send buffer.
#include "lobby/LobbyClient.h"
#include "lobby/LobbyProtocol.h"
#include "support/LogProbe.h"
#include "support/ScriptedLobbyServer.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

using namespace varnellobby;
using namespace std::chrono_literals;
using ombrixtest::ScriptedLobbyServer;

namespace {

// Collects the client's events the way the lobby's frame pump takes them.
class EventLog {
public:
    // Keeps a reference, so the client must outlive the log. Creating the log takes nothing from
    // the client; events stay queued there until the first wait.
    explicit EventLog(LobbyClient& client)
        : m_client(client)
    {
    }

    // Moves all waiting events into the log and then asks the predicate about the whole history,
    // not just the new ones. Returns false once the timeout has passed without success.
    bool WaitFor(const std::function<bool(const std::vector<LobbyEvent>&)>& done, std::chrono::milliseconds timeout = 10s)
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            for (LobbyEvent& event : m_client.TakeEvents())
                events.push_back(std::move(event));
            if (done(events))
                return true;
            // The deadline is checked after taking events and asking the predicate, so there is at
            // least one full pass even with a zero timeout. Tests rely on this when they pass a
            // predicate that returns true: it takes what is queued and returns at once.
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(2ms);
        }
    }

    // An event of this kind taken earlier satisfies the wait immediately. To wait for a second or
    // third one, use WaitFor with an exact count.
    bool WaitForKind(int32_t kind, std::chrono::milliseconds timeout = 10s)
    {
        return WaitFor([kind](const auto& all) { return Count(all, kind) > 0; }, timeout);
    }

    bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout = 10s)
    {
        return WaitFor([&](const auto& all) {
            for (const LobbyEvent& event : all) {
                if (event.kind == LobbyEventLineReceived && event.text == line)
                    return true;
            }
            return false;
        }, timeout);
    }

    static size_t Count(const std::vector<LobbyEvent>& all, int32_t kind)
    {
        return static_cast<size_t>(std::count_if(all.begin(), all.end(), [kind](const LobbyEvent& e) { return e.kind == kind; }));
    }

    // Looks just at events already taken and does not ask the client for more. Call one of the
    // waits first, or the newest events are not in the result.
    std::vector<std::string> Texts(int32_t kind) const
    {
        std::vector<std::string> texts;
        for (const LobbyEvent& event : events) {
            if (event.kind == kind)
                texts.push_back(event.text);
        }
        return texts;
    }

    // Grows in arrival order and is not cleared, so positions can be compared to check which event
    // came first. Each wait may append and so invalidates iterators into it.
    std::vector<LobbyEvent> events;

private:
    LobbyClient& m_client;
};

// Sends each chunk on its own and waits until the client has read it and cut
// its lines, so the client sees exactly these reads whatever the timing.
void SendChunksReadOneByOne(ScriptedLobbyServer& server, LobbyClient& client, const std::vector<std::string>& chunks)
{
    // Starts from the bytes already counted, so nothing else may be in flight. A greeting still on
    // its way would push the counter past the expected total and fail the equality check below,
    // which is why callers switch the greeting off.
    uint64_t total = client.receivedBytes;
    for (const std::string& chunk : chunks) {
        server.SendRaw(chunk);
        total += chunk.size();
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // Leaves early when the client stops running, so a lost connection fails quickly instead
        // of using up the ten seconds.
        while (client.receivedBytes < total && client.running && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        // A fatal assertion returns just from this helper. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that their own test stops too.
        ASSERT_EQ(client.receivedBytes, total) << "the client did not read the chunk";
    }
}

// A client with keep-alive timers long enough to stay out of the way.
void QuietTimers(LobbyClient& client)
{
    client.pingInterval = 60s;
    client.pongTimeout = 60s;
    client.idleTimeout = 60s;
}

} // namespace

TEST(LobbyClient, FramesLinesWhateverTheReadsLookLike)
{
    struct Case {
        const char* name;
        // Each chunk becomes one read. For "A\r" and "\nB\r\n" the first read ends on a CR that
        // turns out to belong to the line end, so the client has to hold it back and must give
        // "A", not "A\r".
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    } const cases[] = {
        { "split inside a line", { "HEL", "LO\n" }, { "HELLO" } },
        { "split between CR and LF", { "A\r", "\nB\r\n" }, { "A", "B" } },
        { "two lines in one read", { "X\nY\n" }, { "X", "Y" } },
        { "empty lines give nothing", { "\n\r\n\n" }, {} },
        { "inner CR stays", { "a\rb\n" }, { "a\rb" } },
        { "only one trailing CR goes", { "c\r\r\n" }, { "c\r" } },
        { "blanks are kept", { "  padded  \n" }, { "  padded  " } },
    };
    for (const Case& c : cases) {
        // Each case gets its own server and client, so an unfinished line from one case cannot run
        // into the next.
        ScriptedLobbyServer server;
        server.Greeting("");
        LobbyClient client;
        QuietTimers(client);
        EventLog log(client);
        client.Connect(server.Host(), server.Port());
        ASSERT_TRUE(server.WaitForClient()) << c.name;
        ASSERT_TRUE(log.WaitForKind(LobbyEventConnected)) << c.name;
        ASSERT_NO_FATAL_FAILURE(SendChunksReadOneByOne(server, client, c.chunks)) << c.name;
        // Some cases produce no line to wait for. Lines arrive in order, so once END is there,
        // whatever the chunks produced has been delivered as well.
        server.SendLine("END");
        ASSERT_TRUE(log.WaitForLine("END")) << c.name;
        std::vector<std::string> lines = log.Texts(LobbyEventLineReceived);
        // Takes off the END marker, which is the newest line, before comparing with the expected
        // ones.
        lines.pop_back();
        EXPECT_EQ(lines, c.lines) << c.name;
        ASSERT_FALSE(log.events.empty());
        EXPECT_EQ(log.events.front().kind, LobbyEventConnected) << c.name;
        EXPECT_EQ(log.events.front().text, "127.0.0.1:" + std::to_string(server.Port())) << c.name;
    }
}

TEST(LobbyClient, AnswersServerPingWithPong)
{
    ScriptedLobbyServer server;
    LobbyClient client;
    QuietTimers(client);
    EventLog log(client);
    client.Connect(server.Host(), server.Port());
    ASSERT_TRUE(log.WaitForLine("TASSERVER 0.38 * 8201 0"));
    server.SendLine("PING");
    ASSERT_TRUE(server.WaitForLine("PONG").has_value());
    // The server may have the PONG before the test has taken the client's own record of sending
    // it, so this event needs a separate wait.
    ASSERT_TRUE(log.WaitFor([](const auto& all) { return EventLog::Count(all, LobbyEventLineSent) > 0; }));
    // The received PING comes before the sent PONG.
    auto ping = std::find_if(log.events.begin(), log.events.end(),
        [](const LobbyEvent& e) { return e.kind == LobbyEventLineReceived && e.text == "PING"; });
    auto pong = std::find_if(log.events.begin(), log.events.end(),
        [](const LobbyEvent& e) { return e.kind == LobbyEventLineSent && e.text == "PONG"; });
    // Both iterators point into the log's vector. No wait may come between the searches and these
    // checks, because taking events can reallocate it.
    ASSERT_NE(ping, log.events.end());
    ASSERT_NE(pong, log.events.end());
    EXPECT_LT(ping - log.events.begin(), pong - log.events.begin());
    EXPECT_GT(client.lastReceiveMs.load(), 0);
    EXPECT_GT(client.lastSendMs.load(), 0);
}

TEST(LobbyClient, KeepAliveEndsASilentConnection)
{
    struct Case {
        const char* name;
        // In the first row a PING every 100 ms restarts the 400 ms PONG clock before it runs out,
        // leaving the 900 ms idle limit. In the second, the PING at 200 ms starts a 100 ms wait
        // that ends at about 300 ms, before the next PING at 400 ms. With a PONG time of zero, one
        // PING must still go out first.
        std::chrono::milliseconds ping, pong, idle;
        const char* reason;
        size_t minPings;
    } const cases[] = {
        // PINGs keep restarting the PONG clock, so the idle limit ends it.
        { "idle", 100ms, 400ms, 900ms, "connection idle timeout", 2 },
        { "no answer to PING", 200ms, 100ms, 5000ms, "heartbeat timeout: no server traffic after PING", 1 },
        { "no PONG time at all", 50ms, 0ms, 5000ms, "heartbeat timeout: no server traffic after PING", 1 },
    };
    for (const Case& c : cases) {
        ScriptedLobbyServer server;
        server.Greeting("");
        server.AnswerPing(false);
        LobbyClient client;
        client.pingInterval = c.ping;
        client.pongTimeout = c.pong;
        client.idleTimeout = c.idle;
        EventLog log(client);
        client.Connect(server.Host(), server.Port());
        ASSERT_TRUE(log.WaitForKind(LobbyEventDisconnected)) << c.name;
        // Comparing the whole list also proves that the end is reported once.
        EXPECT_EQ(log.Texts(LobbyEventDisconnected), std::vector<std::string> { c.reason }) << c.name;
        std::vector<std::string> sent = log.Texts(LobbyEventLineSent);
        EXPECT_GE(sent.size(), c.minPings) << c.name;
        for (const std::string& line : sent)
            EXPECT_EQ(line, "PING") << c.name;
        // The sent event is the client's own view; this checks that a PING really reached the
        // server.
        EXPECT_TRUE(server.WaitForLine("PING").has_value()) << c.name;
        // A time-out is reported through the disconnect reason alone, without an error event.
        EXPECT_EQ(EventLog::Count(log.events, LobbyEventError), 0u) << c.name;
        EXPECT_FALSE(client.connected.load()) << c.name;
        EXPECT_FALSE(client.running.load()) << c.name;
    }
}

TEST(LobbyClient, ServerCloseEndsTheConnection)
{
    ScriptedLobbyServer server;
    LobbyClient client;
    QuietTimers(client);
    EventLog log(client);
    client.Connect(server.Host(), server.Port());
    ASSERT_TRUE(log.WaitForKind(LobbyEventConnected));
    server.SendLine("LAST");
    // Closes straight after sending, so the last line and the end of the stream may reach the
    // client together. The line must not be lost when the close is noticed.
    server.CloseClient();
    ASSERT_TRUE(log.WaitForKind(LobbyEventDisconnected));
    EXPECT_EQ(log.Texts(LobbyEventDisconnected), std::vector<std::string> { "server closed connection" });
    // Lines that came before the close are still delivered, before the end.
    EXPECT_EQ(log.events.back().kind, LobbyEventDisconnected);
    EXPECT_EQ(log.Texts(LobbyEventLineReceived).back(), "LAST");
    EXPECT_FALSE(client.connected.load());
}

TEST(LobbyClient, RefusedConnectionGivesOneErrorOnly)
{
    LobbyClient client;
    EventLog log(client);
    client.Connect("127.0.0.1", ScriptedLobbyServer::UnusedPort());
    ASSERT_TRUE(log.WaitForKind(LobbyEventError));
    // Nothing signals that no further event will come, so the test allows some time and then takes
    // whatever is queued. A disconnect event after the failed connect would show up here.
    std::this_thread::sleep_for(150ms);
    log.WaitFor([](const auto&) { return true; });
    ASSERT_EQ(log.events.size(), 1u);
    // rfind with position 0 matches just at the start, so this is a prefix test. The rest is left
    // open because it depends on the cause of the failure.
    EXPECT_EQ(log.events[0].text.rfind("connect failed: ", 0), 0u) << log.events[0].text;
    EXPECT_FALSE(client.running.load());
    EXPECT_FALSE(client.connected.load());
}

TEST(LobbyClient, ConnectWhileConnectedStopsTheOldThreadFirstAndDropsStaleLines)
{
    ScriptedLobbyServer server;
    LobbyClient client;
    QuietTimers(client);
    EventLog log(client);
    client.Connect(server.Host(), server.Port());
    ASSERT_TRUE(log.WaitForKind(LobbyEventConnected));
    client.Connect(server.Host(), server.Port());
    // WaitForKind would be satisfied by the first connection's event, which is already in the log,
    // so the second is awaited by count.
    ASSERT_TRUE(log.WaitFor([](const auto& all) { return EventLog::Count(all, LobbyEventConnected) == 2; }));
    std::vector<int32_t> kinds;
    for (const LobbyEvent& event : log.events) {
        // Received lines are left out because it depends on timing whether the first connection's
        // greeting arrives before the second Connect ends it.
        if (event.kind != LobbyEventLineReceived)
            kinds.push_back(event.kind);
    }
    EXPECT_EQ(kinds, (std::vector<int32_t> { LobbyEventConnected, LobbyEventDisconnected, LobbyEventConnected }));
    EXPECT_EQ(log.Texts(LobbyEventDisconnected), std::vector<std::string> { "network thread stopped" });

    // A line queued while no thread runs is dropped by the next Connect.
    ASSERT_TRUE(server.WaitForConnections(2));
    // The client can report a connection before the server has accepted it. The wait for two
    // connections above makes sure that this closes the second one and not the first.
    server.CloseClient();
    ASSERT_TRUE(log.WaitFor([](const auto& all) { return EventLog::Count(all, LobbyEventDisconnected) == 2; }));
    // Send accepts the line although the connection has ended: success means queued, not sent. The
    // next Connect is what discards it.
    ASSERT_TRUE(client.Send("STALE"));
    client.Connect(server.Host(), server.Port());
    ASSERT_TRUE(log.WaitFor([](const auto& all) { return EventLog::Count(all, LobbyEventConnected) == 3; }));
    ASSERT_TRUE(client.Send("FRESH"));
    // Lines go out in order on one connection, so a surviving STALE would have reached the server
    // ahead of FRESH. Once FRESH is there, the list can be searched without further waiting.
    ASSERT_TRUE(server.WaitForLine("FRESH").has_value());
    for (const std::string& line : server.ReceivedLines())
        EXPECT_NE(line, "STALE");
    EXPECT_EQ(server.ConnectionCount(), 3u);
}

TEST(LobbyClient, DisconnectClearsAtOnceAndKeepsTheLastEvent)
{
    ScriptedLobbyServer server;
    LobbyClient client;
    QuietTimers(client);
    EventLog log(client);
    client.Connect(server.Host(), server.Port());
    ASSERT_TRUE(log.WaitForKind(LobbyEventConnected));
    client.Disconnect();
    EXPECT_FALSE(client.connected.load());
    EXPECT_EQ(client.lastReceiveMs.load(), 0);
    // One pass is enough: when Disconnect returns, the final event is already queued, and it can
    // still be taken although the connection is gone.
    log.WaitFor([](const auto&) { return true; });
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back().kind, LobbyEventDisconnected);
    EXPECT_EQ(log.events.back().text, "network thread stopped");
    // Repeats the call with nothing left to stop, which must neither hang nor crash.
    client.Disconnect();
}

TEST(LobbyClient, SendRefusesLineBreaksAndNulAndIgnoresEmptyLines)
{
    ScriptedLobbyServer server;
    server.Greeting("");
    LobbyClient client;
    QuietTimers(client);
    EventLog log(client);
    // A line break inside a line would let one Send carry two commands, here SAY and LOGIN. The
    // length 12 keeps the embedded NUL and the b after it; without it the string would end after
    // "SAY main a" and be a valid line.
    const std::string refused[] = { "SAY main a\rb", "SAY main a\nLOGIN x y", std::string("SAY main a\0b", 12), "", "\n" };
    client.Connect(server.Host(), server.Port());
    ASSERT_TRUE(log.WaitForKind(LobbyEventConnected));
    for (const std::string& line : refused)
        EXPECT_FALSE(client.Send(line)) << line;
    EXPECT_TRUE(client.Send("SAY main fine"));
    ASSERT_TRUE(server.WaitForLine("SAY main fine").has_value());
    // The good line was sent last, so a refused one that had slipped through would already be in
    // this list.
    EXPECT_EQ(server.ReceivedLines(), std::vector<std::string> { "SAY main fine" });
    ASSERT_TRUE(log.WaitFor([](const auto& all) { return EventLog::Count(all, LobbyEventLineSent) == 1; }));
    EXPECT_EQ(log.Texts(LobbyEventLineSent), std::vector<std::string> { "SAY main fine" });
}

TEST(LobbyClient, LinesQueuedWhileConnectingGoOutAfterTheConnection)
{
    ScriptedLobbyServer server;
    server.AddAccount("alice", "secret");
    LobbyClient client;
    QuietTimers(client);
    EventLog log(client);
    client.Connect(server.Host(), server.Port());
    // Both lines are queued without waiting for the connected event. They must follow Connect,
    // because Connect drops what was queued before it. The order DENIED, then ACCEPTED, shows that
    // they went out in the order they were queued.
    client.Send(ComposeLogin("alice", "wrong"));
    client.Send(ComposeLogin("alice", "secret"));
    ASSERT_TRUE(log.WaitForLine("LOGININFOEND"));
    std::vector<std::string> lines = log.Texts(LobbyEventLineReceived);
    EXPECT_EQ(lines[0], "TASSERVER 0.38 * 8201 0");
    EXPECT_EQ(lines[1], "DENIED Bad username/password");
    EXPECT_EQ(lines[2], "ACCEPTED alice");
}

TEST(LobbyClient, BurstOfTwoHundredThousandLinesArrivesInOrder)
{
    constexpr size_t kLines = 200000;
    ScriptedLobbyServer server;
    server.Greeting("");
    LobbyClient client;
    QuietTimers(client);
    EventLog log(client);
    client.Connect(server.Host(), server.Port());
    ASSERT_TRUE(server.WaitForClient());
    server.SendBurst(kLines);
    // Taking events while the burst runs is part of the test: a client whose event queue fills up
    // pauses its reading, so a caller that only slept here could stall the burst.
    ASSERT_TRUE(log.WaitFor([&](const auto& all) { return EventLog::Count(all, LobbyEventLineReceived) >= kLines; }, 120s));
    std::vector<std::string> lines = log.Texts(LobbyEventLineReceived);
    ASSERT_EQ(lines.size(), kLines);
    // The count alone would miss a swapped or repeated line, so each text is compared with its
    // index. The fatal check stops at the first mismatch instead of printing thousands.
    for (size_t i = 0; i < kLines; ++i)
        ASSERT_EQ(lines[i], ScriptedLobbyServer::BurstLine(i)) << i;
    EXPECT_TRUE(client.connected.load());
    EXPECT_EQ(EventLog::Count(log.events, LobbyEventDisconnected), 0u);
}

namespace {

// 5,000 of these (10 MB) are more than the socket buffers of both ends hold.
std::string QueuedLine(size_t index)
{
    // The index makes each line different, so a lost, repeated or swapped line is noticed. The
    // filler brings a line to a little over 2,000 bytes.
    return "SAY main " + std::to_string(index) + " " + std::string(2000, 'q');
}

} // namespace

TEST(LobbyClient, FullSendBufferKeepsTheConnectionWhileDataArrives)
{
    constexpr size_t kQueued = 5000;
    ScriptedLobbyServer server(8192);
    server.Greeting("");
    server.Scripted(false);
    // Set before the connection exists, so the server takes nothing from the start and the
    // client's output is bound to back up.
    server.PauseReading(true);
    LobbyClient client;
    QuietTimers(client);
    EventLog log(client);
    client.Connect(server.Host(), server.Port());
    ASSERT_TRUE(log.WaitForKind(LobbyEventConnected));
    for (size_t i = 0; i < kQueued; ++i)
        ASSERT_TRUE(client.Send(QueuedLine(i)));
    // A burst line is 60 bytes plus its line feed, so 2 MiB divided by 61 gives 34,379 lines.
    // Receiving that many shows that a blocked write does not hold up the reading.
    const size_t burst = 2 * 1024 * 1024 / 61;
    server.SendBurst(burst);

    // Everything sent by the server arrives although the client cannot write.
    ASSERT_TRUE(log.WaitFor([&](const auto& all) { return EventLog::Count(all, LobbyEventLineReceived) >= burst; }, 60s));
    // Allows time for a wrong disconnect or error to appear, then takes the queued events before
    // checking that there is none.
    std::this_thread::sleep_for(500ms);
    log.WaitFor([](const auto&) { return true; });
    EXPECT_TRUE(client.connected.load());
    EXPECT_EQ(EventLog::Count(log.events, LobbyEventDisconnected), 0u);
    EXPECT_EQ(EventLog::Count(log.events, LobbyEventError), 0u);
    // The socket's buffers cannot hold all queued lines: some still wait.
    EXPECT_LT(EventLog::Count(log.events, LobbyEventLineSent), kQueued);

    // Once the server reads again, the waiting lines must go out on the same connection, complete
    // and in their original order. This includes a line that was partly written when the buffer
    // filled up.
    server.PauseReading(false);
    ASSERT_TRUE(server.WaitForCount(kQueued, 60s));
    std::vector<std::string> received = server.ReceivedLines();
    for (size_t i = 0; i < kQueued; ++i)
        ASSERT_EQ(received[i], QueuedLine(i)) << i;
    // The server can have the last line before its sent event has been taken, so the count is
    // awaited rather than checked directly.
    ASSERT_TRUE(log.WaitFor([&](const auto& all) { return EventLog::Count(all, LobbyEventLineSent) == kQueued; }));
    EXPECT_TRUE(client.connected.load());
}

TEST(LobbyClient, GivesUpWhenTheServerTakesNoDataForTooLong)
{
    ScriptedLobbyServer server(8192);
    server.Greeting("");
    server.PauseReading(true);
    LobbyClient client;
    QuietTimers(client);
    // Shortened before Connect so that the stall ends the connection soon; the quiet keep-alive
    // timers cannot be what ends it.
    client.sendStallTimeout = 300ms;
    EventLog log(client);
    client.Connect(server.Host(), server.Port());
    ASSERT_TRUE(log.WaitForKind(LobbyEventConnected));
    // The results are not checked, because this loop just has to queue more than the buffers can
    // hold. The connection may already be ending while it runs.
    for (size_t i = 0; i < 5000; ++i)
        client.Send(QueuedLine(i));
    ASSERT_TRUE(log.WaitForKind(LobbyEventDisconnected, 30s));
    std::vector<std::string> errors = log.Texts(LobbyEventError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("send failed: ", 0), 0u) << errors[0];
    // After a send failure the cause is in the error event, and the disconnect event carries the
    // general text. Receive failures differ: there the disconnect event gives the cause as well.
    EXPECT_EQ(log.Texts(LobbyEventDisconnected), std::vector<std::string> { "network thread stopped" });
}

namespace {

// A client with quiet timers and the given line limit, connecting to a fresh
// server that sends no greeting.
struct LimitedConnection {
    explicit LimitedConnection(size_t maxLineBytes)
    {
        server.Greeting("");
        QuietTimers(client);
        client.maxLineBytes = maxLineBytes;
        // Connects after the timers and the limit are set. The log already exists by then, since
        // members are constructed before the constructor body runs.
        client.Connect(server.Host(), server.Port());
    }

    // The order of the members matters. The log refers to the client and so comes after it, and
    // destruction in reverse order ends the client while the server still exists.
    ScriptedLobbyServer server;
    LobbyClient client;
    EventLog log { client };
};

} // namespace

TEST(LobbyClient, LineLimitHoldsWhateverTheReadsLookLike)
{
    const std::string full(1000, 'k');
    const std::string over(1001, 'z');
    struct Case {
        const char* name;
        // The limit counts the line without its line end, so 1,000 bytes plus CR LF pass although
        // 1,002 bytes arrive. When the read stops after the CR, 1,001 bytes are waiting, and the
        // client must not refuse them yet because the CR may belong to the line end.
        std::vector<std::string> chunks;
        bool accepted;
    } const cases[] = {
        { "limit with CR LF in one read", { full + "\r\n" }, true },
        { "limit with CR and LF read apart", { full + "\r", "\n" }, true },
        { "limit with LF read apart", { full, "\n" }, true },
        { "one more, complete in one read", { over + "\n" }, false },
        { "one more, complete with CR LF", { over + "\r\n" }, false },
        { "one more, still unfinished", { over }, false },
        { "one more, CR read before LF", { over + "\r", "\n" }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LimitedConnection connection(1000);
        ScriptedLobbyServer& server = connection.server;
        LobbyClient& client = connection.client;
        EventLog& log = connection.log;
        ASSERT_TRUE(log.WaitForKind(LobbyEventConnected));
        // A refused line ends the connection, so the last read may not be counted.
        std::vector<std::string> chunks = c.chunks;
        // The last chunk is sent without waiting for it to be counted; the rest go one by one. For
        // a case with a single chunk the list is then empty and the helper does nothing.
        const std::string last = chunks.back();
        chunks.pop_back();
        ASSERT_NO_FATAL_FAILURE(SendChunksReadOneByOne(server, client, chunks));
        server.SendRaw(last);
        if (c.accepted) {
            server.SendLine("END");
            ASSERT_TRUE(log.WaitForLine("END"));
            EXPECT_EQ(log.Texts(LobbyEventLineReceived), (std::vector<std::string> { full, "END" }));
            EXPECT_EQ(EventLog::Count(log.events, LobbyEventError), 0u);
            EXPECT_TRUE(client.connected.load());
        } else {
            ASSERT_TRUE(log.WaitForKind(LobbyEventDisconnected));
            // An overlong line is dropped whole; no shortened piece of it may reach the caller.
            EXPECT_TRUE(log.Texts(LobbyEventLineReceived).empty());
            const std::string reason = "receive failed: line longer than 1000 bytes";
            EXPECT_EQ(log.Texts(LobbyEventError), std::vector<std::string> { reason });
            EXPECT_EQ(log.Texts(LobbyEventDisconnected), std::vector<std::string> { reason });
        }
    }
}

TEST(LobbyClient, OverlongLineEndsTheConnectionWithAnError)
{
    LimitedConnection connection(1000);
    ASSERT_TRUE(connection.server.WaitForClient());
    // A line of exactly the limit comes first and must still be delivered, even if it shares a
    // read with the overlong data.
    connection.server.SendLine(std::string(1000, 'k'));
    // There is no line feed at all, so the client has to give up on the length alone. Waiting for
    // the end of the line would let its buffer grow without a bound.
    connection.server.SendRaw(std::string(5000, 'z'));
    EventLog& log = connection.log;
    ASSERT_TRUE(log.WaitForKind(LobbyEventDisconnected));
    EXPECT_EQ(log.Texts(LobbyEventLineReceived), std::vector<std::string> { std::string(1000, 'k') });
    const std::string reason = "receive failed: line longer than 1000 bytes";
    EXPECT_EQ(log.Texts(LobbyEventError), std::vector<std::string> { reason });
    EXPECT_EQ(log.Texts(LobbyEventDisconnected), std::vector<std::string> { reason });
}

TEST(LobbyClient, AReceiveFailureIsReportedAsAnError)
{
    ScriptedLobbyServer server;
    server.Greeting("");
    LobbyClient client;
    QuietTimers(client);
    EventLog log(client);
    client.Connect(server.Host(), server.Port());
    ASSERT_TRUE(log.WaitForKind(LobbyEventConnected));
    server.ResetClient();
    ASSERT_TRUE(log.WaitForKind(LobbyEventDisconnected));
    // This is the system's own wording for ECONNRESET, so the test depends on the platform's
    // message text. The error event puts a prefix before it, while the disconnect event has it
    // bare.
    const std::string reset = "Connection reset by peer";
    EXPECT_EQ(log.Texts(LobbyEventError), std::vector<std::string> { "receive failed: " + reset });
    EXPECT_EQ(log.Texts(LobbyEventDisconnected), std::vector<std::string> { reset });
}

TEST(LobbyClient, AFullEventQueueStopsTheReadingAndLosesNothing)
{
    constexpr size_t kLines = 3000;
    // Full by the number of events, then by their bytes (60-byte lines).
    struct Case {
        size_t events;
        size_t bytes;
    };
    // Each case lets one cap take effect. The first stops at 100 events, far below 64 MiB. The
    // second stops at 6,000 bytes, about 100 lines of 60 bytes, while 3,000 lines cannot come near
    // 100,000 events.
    for (const Case c : { Case { 100, 64u << 20 }, Case { 100000, 6000 } }) {
        SCOPED_TRACE(c.events);
        ScriptedLobbyServer server;
        server.Greeting("");
        LobbyClient client;
        QuietTimers(client);
        client.maxQueuedEvents = c.events;
        client.maxQueuedEventBytes = c.bytes;
        // The log keeps messages from earlier cases and tests, so the check compares with this
        // count instead of expecting a fixed number.
        const int pausesBefore = ombrixtest::CountLogLines("reading paused until they are taken");
        client.Connect(server.Host(), server.Port());
        ASSERT_TRUE(server.WaitForClient());
        server.SendBurst(kLines);
        // Nobody takes events: the client stops at the cap.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (ombrixtest::CountLogLines("reading paused until they are taken") == pausesBefore
            && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        ASSERT_GT(ombrixtest::CountLogLines("reading paused until they are taken"), pausesBefore);
        if (c.events == 100) {
            // The event cap is exact. Nothing has been taken yet, so the connected event fills one
            // of the 100 places.
            EXPECT_EQ(client.QueuedEventCount(), 100u);
        } else {
            // A read may finish the lines it holds: at most its bytes beyond.
            EXPECT_GE(client.QueuedEventBytes(), c.bytes);
            // The upper bound is 6,000 + 65,536 + 61 = 71,597 bytes. The whole burst is 3,000
            // times 61, or 183,000 bytes, so staying below the bound shows that the reading really
            // stopped.
            EXPECT_LT(client.QueuedEventBytes(), c.bytes + 16 * 4096 + 61);
            EXPECT_LT(client.QueuedEventCount(), kLines);
        }

        // Taking the events lets every line through, in order, on the same connection.
        std::vector<std::string> lines;
        // Created just now so that nothing could take events while the queue was filling. The
        // waits on it make room, and the client resumes reading.
        EventLog log(client);
        ASSERT_TRUE(log.WaitFor([&](const auto& all) { return EventLog::Count(all, LobbyEventLineReceived) >= kLines; }));
        lines = log.Texts(LobbyEventLineReceived);
        ASSERT_EQ(lines.size(), kLines);
        for (size_t i = 0; i < kLines; ++i)
            ASSERT_EQ(lines[i], ScriptedLobbyServer::BurstLine(i)) << i;
        EXPECT_TRUE(client.connected.load());
        EXPECT_EQ(EventLog::Count(log.events, LobbyEventError), 0u);
    }
}

TEST(LobbyClient, SendRefusesLinesBeyondTheQueueCap)
{
    LobbyClient client;
    // The client is not connected in this test, so nothing empties the queue and the cap is
    // reached after exactly three lines.
    client.maxOutgoingLines = 3;
    const std::string warning = "lines already wait to be sent; dropping lines";
    const int before = ombrixtest::CountLogLines(warning);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(client.Send("SAY main " + std::to_string(i)));
    EXPECT_FALSE(client.Send("SAY main 3"));
    EXPECT_FALSE(client.Send("SAY main 4"));
    // Two lines were refused but one warning was logged, so a caller that keeps sending into a
    // full queue does not flood the log.
    EXPECT_EQ(ombrixtest::CountLogLines(warning) - before, 1);
}

TEST(LobbyClient, SlowReaderGetsEveryLineInOrder)
{
    ScriptedLobbyServer server(8192);
    server.Greeting("");
    server.Scripted(false);
    server.ReadPace(16 * 1024, 5ms);
    LobbyClient client;
    QuietTimers(client);
    EventLog log(client);
    client.Connect(server.Host(), server.Port());
    ASSERT_TRUE(log.WaitForKind(LobbyEventConnected));
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_TRUE(client.Send(QueuedLine(i)));
    ASSERT_TRUE(server.WaitForCount(1000, 60s));
    // About 2 MB pass through a slow reader, so a write may take just part of a line. Comparing
    // the full texts catches a remainder that was skipped or sent twice.
    std::vector<std::string> received = server.ReceivedLines();
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(received[i], QueuedLine(i)) << i;
    EXPECT_TRUE(client.connected.load());
}

TEST(LobbyClient, SilentServerHoldsItsOutputUntilReleased)
{
    ScriptedLobbyServer server;
    // Set before the client connects, so the greeting is held back too. The connected event still
    // arrives, which shows that it does not depend on a line from the server.
    server.Silent(true);
    LobbyClient client;
    QuietTimers(client);
    EventLog log(client);
    client.Connect(server.Host(), server.Port());
    ASSERT_TRUE(log.WaitForKind(LobbyEventConnected));
    server.SendLine("HELD");
    std::this_thread::sleep_for(300ms);
    log.WaitFor([](const auto&) { return true; });
    EXPECT_EQ(EventLog::Count(log.events, LobbyEventLineReceived), 0u);
    server.Silent(false);
    ASSERT_TRUE(log.WaitForLine("HELD"));
    // The held output comes out in its original order, with the greeting ahead of the later line.
    EXPECT_EQ(log.Texts(LobbyEventLineReceived), (std::vector<std::string> { "TASSERVER 0.38 * 8201 0", "HELD" }));
}

namespace {

// A name lookup that hangs for one name until the test lets it go, the way a
// lookup of an unreachable name server does; other names resolve normally.
class HangingResolver {
public:
    explicit HangingResolver(std::string hangingHost)
        : m_state(std::make_shared<State>())
    {
        m_state->host = std::move(hangingHost);
    }

    LobbyClient::Resolver Function() const
    {
        // The function owns a share of the state, not a pointer to this object. An abandoned
        // lookup can still be running when the resolver object is gone, and must not touch freed
        // memory then.
        auto state = m_state;
        return [state](const std::string& host, const std::string& service, const addrinfo& hints, addrinfo** result) {
            // The host name is read without the lock because it is set in the constructor and does
            // not change afterwards.
            if (host != state->host)
                return getaddrinfo(host.c_str(), service.c_str(), &hints, result);
            std::unique_lock lock(state->mutex);
            state->entered = true;
            state->changed.notify_all();
            // The limit of 30 seconds keeps a failed test, which never reaches Release, from
            // leaving the lookup waiting forever. Released or timed out, the lookup then fails
            // with EAI_NONAME and leaves the result untouched.
            state->changed.wait_for(lock, 30s, [&] { return state->released; });
            state->left = true;
            return EAI_NONAME;
        };
    }
    bool WaitEntered()
    {
        // Tests wait here before going on, because otherwise the lookup might not have started and
        // the checks that follow would prove nothing about a hanging one.
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, 10s, [&] { return m_state->entered; });
    }
    // The hanging lookup has returned (released, or timed out).
    bool Left()
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->left;
    }
    bool Released()
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->released;
    }
    void Release()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }

private:
    // The three flags go from false to true and are not reset, so one resolver object serves one
    // hanging lookup. The mutex guards them because the lookup and the test run on different
    // threads.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::string host;
        bool entered { false };
        bool released { false };
        bool left { false };
    };
    std::shared_ptr<State> m_state;
};

} // namespace

TEST(LobbyClient, ConnectNeverWaitsForALookupOrTheOldConnection)
{
    ScriptedLobbyServer server;
    HangingResolver resolver("lobby.hangs.test");
    LobbyClient client;
    QuietTimers(client);
    client.resolver = resolver.Function();
    EventLog log(client);

    client.Connect("lobby.hangs.test", 8200);
    ASSERT_TRUE(resolver.WaitEntered());
    EXPECT_EQ(client.Address(), "lobby.hangs.test:8200");
    // A second Connect while the first lookup hangs: it returns, and the new
    // connection comes up while that lookup still hangs.
    client.Connect(server.Host(), server.Port());
    // The lookup can return just after Release or 30 seconds. If it has not returned here, Connect
    // cannot have waited for it, which proves the point without measuring time.
    EXPECT_FALSE(resolver.Left()) << "Connect waited for the hanging lookup";
    EXPECT_EQ(client.Address(), server.Host() + ":" + std::to_string(server.Port()));
    ASSERT_TRUE(log.WaitForKind(LobbyEventConnected));
    EXPECT_FALSE(resolver.Left()) << "the new connection waited for the old lookup";
    EXPECT_TRUE(client.connected.load());

    // A stop (a logout) does not wait for the network thread either; the
    // connection ends on its own and says so.
    client.Stop();
    // Both flags are already false when Stop returns, although the network thread may still be
    // finishing. Its disconnect event comes later and is therefore awaited.
    EXPECT_FALSE(client.connected.load());
    EXPECT_FALSE(client.running.load());
    ASSERT_TRUE(log.WaitForKind(LobbyEventDisconnected));

    // The abandoned lookup ending later reports nothing: the owner moved on.
    resolver.Release();
    // Gives the released lookup time to fail. Its result belongs to a connection that was replaced
    // long ago, so it must not appear as an error of the current one.
    std::this_thread::sleep_for(200ms);
    log.WaitFor([](const auto&) { return true; });
    std::vector<int32_t> kinds;
    for (const LobbyEvent& event : log.events) {
        if (event.kind != LobbyEventLineReceived)
            kinds.push_back(event.kind);
    }
    // The first connection leaves no trace here, neither an error nor a disconnect, because it was
    // replaced before it had connected.
    EXPECT_EQ(kinds, (std::vector<int32_t> { LobbyEventConnected, LobbyEventDisconnected }));
    client.Disconnect();
}

TEST(LobbyClient, AConnectionStoppedWhileItResolvesReportsNothing)
{
    HangingResolver resolver("lobby.hangs.test");
    LobbyClient client;
    client.resolver = resolver.Function();
    EventLog log(client);
    client.Connect("lobby.hangs.test", 8200);
    ASSERT_TRUE(resolver.WaitEntered());
    // Disconnect waits for the network thread, which gives the lookup up.
    client.Disconnect();
    // Disconnect has returned while the lookup still hangs, so the network thread can end without
    // the lookup's result.
    EXPECT_FALSE(resolver.Left());
    EXPECT_FALSE(client.running.load());
    resolver.Release();
    std::this_thread::sleep_for(150ms);
    log.WaitFor([](const auto&) { return true; });
    // A disconnect event is missing here on purpose: this connection never reported that it was
    // up. The lookup's late failure must not add an error either.
    EXPECT_TRUE(log.events.empty());
}
