// The lobby server connection: one TCP connection with its own network thread,
// an outgoing-line queue and an event queue shared with the main thread, the
// keep-alive (PING/PONG) and the idle time-outs. Relies on POSIX sockets.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct addrinfo;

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

    LobbyClient();
    ~LobbyClient();
    LobbyClient(const LobbyClient&) = delete;
    LobbyClient& operator=(const LobbyClient&) = delete;

    // Stops any running connection and starts a new network thread; never
    // waits: the new thread first waits for the old one to end (so the old
    // connection's disconnected event comes before the new one's events),
    // and a name lookup in progress is abandoned, not waited for. The outcome
    // arrives as events; the event queue is left as it is. Lines queued
    // before the call are dropped.
    bool Connect(const std::string& host, int32_t port);
    // Stops the connection without waiting: `connected` and `running` are
    // clear at once, unsent lines are dropped, and the network thread ends
    // within about 100 ms. A connection stopped before it was made reports
    // nothing; one that was up reports "network thread stopped".
    void Stop();
    // Stop, then waits for the network thread to end. Safe when idle.
    void Disconnect();
    // "host:port" of the current (or last) connection attempt; empty before
    // the first.
    std::string Address();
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

    // The name lookup (getaddrinfo's contract); tests put a slow one here.
    // Written only while no network thread runs.
    using Resolver = std::function<int(const std::string& host, const std::string& service, const addrinfo& hints,
        addrinfo** result)>;
    Resolver resolver;

    // One connection attempt: its target, its stop flag and its own queue of
    // lines to send, so a connection that is ending never sends lines meant
    // for its successor. Lives in the source file.
    struct Session;

private:
    void Run(const std::shared_ptr<Session>& session);
    // Appends a batch under one lock, keeping its order, and empties it.
    void PushEvents(std::deque<LobbyEvent>& batch);
    // The current session: before the first Connect an idle one, whose queue
    // holds what is sent until then.
    std::shared_ptr<Session> CurrentSession();
    // Under sessionMutex: sets `connected` when the session is still the
    // current one and not stopped.
    bool MarkConnected(const std::shared_ptr<Session>& session);
    // Under sessionMutex: clears `connected` and `running` when the session
    // is still the current one.
    void MarkEnded(const std::shared_ptr<Session>& session);
    // Under sessionMutex: stamps `stamp` with the time now when the session
    // is still the current one and not stopped, so that a thread that is
    // ending never makes a stopped client look active again.
    void StampTraffic(const Session& session, std::atomic<int64_t>& stamp);

    // The network thread's side of one connection; lives in the source file.
    friend class LobbyConnection;

    // The newest network thread; each one joins its predecessor first. Main
    // thread only.
    std::thread thread;
    std::mutex sessionMutex;
    std::shared_ptr<Session> session;
    std::mutex eventMutex;
    std::deque<LobbyEvent> events;
    // Guarded by eventMutex: the bytes of the texts in events.
    size_t eventBytes { 0 };
};

} // namespace varnellobby
