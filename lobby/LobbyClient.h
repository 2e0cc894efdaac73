// The lobby server connection: one TCP connection with its own network thread,
// an outgoing-line queue and an event queue shared with the main thread, the
// keep-alive (PING/PONG) and the idle time-outs. Relies on POSIX sockets.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varnellobby {

enum LobbyEventKind : int32_t {
    LobbyEventConnected = 0,
    LobbyEventDisconnected = 1,
    LobbyEventLineReceived = 2,
    LobbyEventLineSent = 3,
    LobbyEventError = 4,
};

struct LobbyEvent {
    int32_t kind { LobbyEventError };
    std::string text;
};

// The monotonic clock in whole milliseconds.
int64_t SteadyMilliseconds();

class LobbyClient {
public:
    using Duration = std::chrono::nanoseconds;

    LobbyClient() = default;
    ~LobbyClient();
    LobbyClient(const LobbyClient&) = delete;
    LobbyClient& operator=(const LobbyClient&) = delete;

    // Stops any running connection and starts a new network thread. The outcome
    // arrives as events; the event queue is left as it is.
    bool Connect(const std::string& host, int32_t port);
    // Stops and joins the network thread and drops unsent lines. Safe when idle.
    void Disconnect();
    // Queues one line (without line end). Empty lines are ignored; a line holding
    // CR, LF or NUL is refused, since it would smuggle further protocol lines in,
    // and so is a line while maxOutgoingLines lines wait (with one warning in
    // the program log per run of refused lines). Returns whether it was queued.
    bool Send(const std::string& line);
    // Every queued event, oldest first; the queue is empty afterwards.
    std::deque<LobbyEvent> TakeEvents();
    // How many events wait to be taken.
    size_t QueuedEventCount();
    // The bytes of the texts of the events that wait to be taken.
    size_t QueuedEventBytes();
    // Appends one event (the network thread's side; tests stand in for it).
    void PushEvent(int32_t kind, std::string text);
    // A copy of the lines not yet taken by a network thread, oldest first.
    std::vector<std::string> QueuedLines();

    std::atomic<bool> running { false };
    std::atomic<bool> connected { false };
    std::atomic<int64_t> lastReceiveMs { 0 };
    std::atomic<int64_t> lastSendMs { 0 };
    // Bytes read from the server on this connection so far; counted once a
    // read is complete, before its lines are cut.
    std::atomic<uint64_t> receivedBytes { 0 };

    // Written only while no network thread runs.
    Duration pingInterval { std::chrono::seconds(20) };
    Duration pongTimeout { std::chrono::seconds(45) };
    Duration idleTimeout { std::chrono::seconds(75) };
    Duration connectTimeout { std::chrono::seconds(5) };
    // How long unsent bytes may wait for room in a full socket send buffer
    // before the connection is given up. A big lobby's login makes the client
    // queue thousands of lines while the server is still sending.
    Duration sendStallTimeout { std::chrono::seconds(60) };
    // A received line longer than this ends the connection with an error
    // instead of growing the receive buffer without end.
    size_t maxLineBytes { 1024 * 1024 };
    // Events waiting for the owner at which the network thread stops reading
    // from the server (with a warning in the program log) until the owner
    // takes them; nothing is dropped. Only the client's own events (lines
    // sent, errors) can go beyond it.
    size_t maxQueuedEvents { 100000 };
    // The same for the bytes of the waiting events' texts: a server's long
    // lines must not pile up in memory while the owner is busy.
    size_t maxQueuedEventBytes { 64u << 20 };
    // Lines waiting to be sent at which Send refuses further lines.
    size_t maxOutgoingLines { 100000 };

private:
    void Run();
    // Appends a batch under one lock, keeping its order, and empties it.
    void PushEvents(std::deque<LobbyEvent>& batch);

    // The network thread's side of one connection; lives in the source file.
    friend class LobbyConnection;

    std::thread thread;
    std::mutex outgoingMutex;
    std::deque<std::string> outgoing;
    // Guarded by outgoingMutex: the last Send was refused for a full queue.
    bool outgoingFull { false };
    std::mutex eventMutex;
    std::deque<LobbyEvent> events;
    // Guarded by eventMutex: the bytes of the texts in events.
    size_t eventBytes { 0 };
    // Written only while no network thread runs.
    std::string host;
    int32_t port { 0 };
};

} // namespace varnellobby
