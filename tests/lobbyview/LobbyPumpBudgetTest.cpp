// Server events applied within the pump's per-frame budget, on a clock the
// test drives: how many a frame applies, that the rest follow on the next
// frames in order, and that spreading them changes nothing else.
#include "support/LobbyWindowHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using ombrixtest::LobbyWindowHarness;
using varnellobby::LobbyEventDisconnected;
using varnellobby::LobbyEventError;
using varnellobby::LobbyEventLineReceived;
using namespace std::chrono_literals;

namespace {

// A clock that moves on by `step` every time it is read: each event applied
// then costs one step of the budget.
struct SteppingClock {
    std::chrono::steady_clock::time_point now;
    std::chrono::nanoseconds step;
    std::chrono::steady_clock::time_point operator()()
    {
        now += step;
        return now;
    }
};

std::string Line(int i)
{
    return "SERVERMSG line " + std::to_string(i);
}

// The numbers of the lines the lobby log shows, in its order.
std::vector<int> AppliedLines(const LobbyWindowHarness& h)
{
    std::vector<int> numbers;
    const std::string prefix = "< " + Line(0).substr(0, Line(0).size() - 1);
    for (const std::string& text : h.LogTexts()) {
        if (text.rfind(prefix, 0) == 0)
            numbers.push_back(std::stoi(text.substr(prefix.size())));
    }
    return numbers;
}

} // namespace

TEST(LobbyPumpBudget, EventsBeyondTheBudgetWaitForTheNextFramesInOrder)
{
    struct Case {
        const char* name;
        int lines;
        std::chrono::nanoseconds costPerLine;
        std::chrono::nanoseconds budget;
        std::vector<size_t> perFrame;
    };
    const Case cases[] = {
        { "a burst within the budget", 3, 1ms, 4ms, { 3 } },
        { "exactly the budget", 4, 1ms, 4ms, { 4 } },
        { "budget spent after four", 10, 1ms, 4ms, { 4, 4, 2 } },
        { "a line longer than the budget", 3, 10ms, 4ms, { 1, 1, 1 } },
        { "no budget still applies one", 2, 1ms, 0ms, { 1, 1 } },
        { "a big burst", 20000, 1us, 4ms, { 4000, 4000, 4000, 4000, 4000 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LobbyWindowHarness h;
        VarnelLobbyWindow& w = h.window;
        w.connectionEventBudget = c.budget;
        w.budgetClock = SteppingClock { {}, c.costPerLine };
        for (int i = 0; i < c.lines; ++i)
            w.client.PushEvent(LobbyEventLineReceived, Line(i));

        std::vector<size_t> perFrame;
        size_t applied = 0;
        for (size_t frame = 0; frame < c.perFrame.size() + 1; ++frame) {
            w.PumpFrame();
            const size_t now = AppliedLines(h).size();
            if (now > applied)
                perFrame.push_back(now - applied);
            applied = now;
        }
        EXPECT_EQ(perFrame, c.perFrame);
        std::vector<int> expected(static_cast<size_t>(c.lines));
        for (int i = 0; i < c.lines; ++i)
            expected[static_cast<size_t>(i)] = i;
        EXPECT_EQ(AppliedLines(h), expected);
        EXPECT_TRUE(w.pendingConnectionEvents.empty());
    }
}

TEST(LobbyPumpBudget, NewEventsAreTakenOnlyAfterTheWaitingOnes)
{
    LobbyWindowHarness h;
    VarnelLobbyWindow& w = h.window;
    w.budgetClock = SteppingClock { {}, 1ms };
    for (int i = 0; i < 6; ++i)
        w.client.PushEvent(LobbyEventLineReceived, Line(i));
    w.PumpFrame();
    EXPECT_EQ(AppliedLines(h), (std::vector<int> { 0, 1, 2, 3 }));
    // Lines that arrive meanwhile stay in the client's queue, behind the
    // waiting ones, so the queue's limit still holds the server back.
    w.client.PushEvent(LobbyEventLineReceived, Line(6));
    w.PumpFrame();
    EXPECT_EQ(AppliedLines(h), (std::vector<int> { 0, 1, 2, 3, 4, 5 }));
    EXPECT_EQ(w.client.QueuedEventCount(), 1u);
    w.PumpFrame();
    EXPECT_EQ(AppliedLines(h), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6 }));
}

// The same events leave the same log and connection state whether they are
// applied in one frame or spread over several: the watchdog and the
// reconnect wait until the events before them are applied.
TEST(LobbyPumpBudget, SpreadEventsHaveTheEffectsOfOneFrame)
{
    struct Scenario {
        const char* name;
        std::function<void(LobbyWindowHarness&)> setUp;
    };
    const Scenario scenarios[] = {
        { "a burst, then the server closes the connection",
            [](LobbyWindowHarness& h) {
                h.LogIn();
                for (int i = 0; i < 10; ++i)
                    h.window.client.PushEvent(LobbyEventLineReceived, Line(i));
                h.window.client.PushEvent(LobbyEventDisconnected, "server closed connection");
                h.window.client.connected = false;
            } },
        { "a reconnect attempt that fails after some events",
            [](LobbyWindowHarness& h) {
                VarnelLobbyWindow& w = h.window;
                w.reconnect.autoReconnectActive = true;
                w.reconnect.autoReconnectHost = w.settings.server_host;
                w.reconnect.autoReconnectPort = w.settings.server_port;
                w.loginPending = true;
                for (int i = 0; i < 10; ++i)
                    w.client.PushEvent(LobbyEventError, "read failed " + std::to_string(i));
                w.client.PushEvent(LobbyEventDisconnected, "connection refused");
            } },
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        LobbyWindowHarness oneFrame;
        scenario.setUp(oneFrame);
        oneFrame.window.PumpFrame();
        ASSERT_TRUE(oneFrame.window.pendingConnectionEvents.empty());

        LobbyWindowHarness spread;
        spread.window.budgetClock = SteppingClock { {}, 1ms };
        scenario.setUp(spread);
        int frames = 0;
        do {
            spread.window.PumpFrame();
            ++frames;
        } while (!spread.window.pendingConnectionEvents.empty());
        EXPECT_EQ(frames, 3);

        EXPECT_EQ(spread.LogTexts(), oneFrame.LogTexts());
        EXPECT_EQ(spread.window.lobby.connected, oneFrame.window.lobby.connected);
        EXPECT_EQ(spread.window.reconnect.reconnectAt, oneFrame.window.reconnect.reconnectAt);
        EXPECT_EQ(spread.window.reconnect.reconnectDelay, oneFrame.window.reconnect.reconnectDelay);
        EXPECT_EQ(spread.window.reconnect.autoReconnectActive, oneFrame.window.reconnect.autoReconnectActive);
    }
}
