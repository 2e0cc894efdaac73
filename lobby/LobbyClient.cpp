// The lobby client's network thread: resolve, connect without blocking, then
// one loop that writes queued lines, keeps the connection alive and cuts the
// received bytes into lines. Never waits longer than 100 ms at a time.
#include "lobby/LobbyClient.h"

#include "core/Core.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <system_error>
#include <cstring>
#include <fcntl.h>

namespace varnellobby {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollSliceMs = 100;
constexpr size_t kReceiveChunk = 4096;
// Receives per pass before the loop looks at its timers and the send queue again.
constexpr int kReceivesPerPass = 16;
// Lines are moved from the shared queue into the socket's pending bytes only
// while fewer than this many bytes wait, so a stalled server does not make the
// thread copy the whole queue.
constexpr size_t kPendingHighWater = 256 * 1024;
constexpr size_t kSendChunk = 64 * 1024;

std::string SystemErrorText(int error)
{
    char buffer[256] {};
    return strerror_r(error, buffer, sizeof(buffer));
}

bool ContainsLineBreakOrNul(const std::string& line)
{
    return line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

} // namespace

int64_t SteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

struct LobbyClient::Session {
    Session(std::string sessionHost, int32_t sessionPort)
        : host(std::move(sessionHost))
        , port(sessionPort)
    {
    }

    const std::string host;
    const int32_t port;
    std::atomic<bool> running { true };
    std::mutex outgoingMutex;
    std::deque<std::string> outgoing;
    // Guarded by outgoingMutex: the last Send was refused for a full queue.
    bool outgoingFull { false };
};

namespace {

// A name lookup on a helper thread of its own, so that the network thread can
// give it up when its connection is stopped: the lookup itself cannot be cut
// short. Whoever finishes last frees the result.
struct PendingLookup {
    std::mutex mutex;
    std::condition_variable finished;
    bool done { false };
    bool abandoned { false };
    int result { 0 };
    addrinfo* addresses { nullptr };
};

constexpr int kLookupStopped = 1 << 20;

int DefaultResolve(const std::string& host, const std::string& service, const addrinfo& hints, addrinfo** result)
{
    return getaddrinfo(host.c_str(), service.c_str(), &hints, result);
}

// kLookupStopped when the session was stopped before the lookup ended.
int ResolveUnlessStopped(const LobbyClient::Resolver& resolver, const std::string& host, const std::string& service,
    const addrinfo& hints, const std::atomic<bool>& running, addrinfo** result)
{
    auto lookup = std::make_shared<PendingLookup>();
    LobbyClient::Resolver resolve = resolver ? resolver : LobbyClient::Resolver(DefaultResolve);
    try {
        std::thread([lookup, resolve, host, service, hints] {
            addrinfo* found = nullptr;
            const int code = resolve(host, service, hints, &found);
            std::lock_guard lock(lookup->mutex);
            if (lookup->abandoned) {
                if (found)
                    freeaddrinfo(found);
            } else {
                lookup->result = code;
                lookup->addresses = found;
            }
            lookup->done = true;
            lookup->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the lookup runs here, and a stop waits for it.
        return resolve(host, service, hints, result);
    }
    std::unique_lock lock(lookup->mutex);
    while (!lookup->done) {
        if (!running) {
            lookup->abandoned = true;
            return kLookupStopped;
        }
        lookup->finished.wait_for(lock, std::chrono::milliseconds(kPollSliceMs));
    }
    *result = lookup->addresses;
    return lookup->result;
}

} // namespace

// One connected socket as the network thread sees it: the bytes still to be
// written with the lines they belong to, and the received bytes not yet cut.
class LobbyConnection {
public:
    enum class WriteResult { Done, Blocked, Failed };

    LobbyConnection(LobbyClient& client, LobbyClient::Session& session, int fd)
        : m_client(client)
        , m_session(session)
        , m_fd(fd)
    {
    }

    bool HasPendingBytes() const { return m_outOffset < m_out.size(); }
    Clock::time_point LastWriteProgress() const { return m_lastWriteProgress; }

    void Queue(std::string line)
    {
        if (!HasPendingBytes())
            m_lastWriteProgress = Clock::now();
        m_out += line;
        m_out.push_back('\n');
        m_outLines.push_back({ m_out.size(), std::move(line) });
    }

    // Moves lines from the shared queue while few bytes are pending. The
    // mutex is released before anything is written.
    void TakeOutgoing()
    {
        if (m_out.size() - m_outOffset >= kPendingHighWater)
            return;
        std::deque<std::string> taken;
        {
            std::lock_guard lock(m_session.outgoingMutex);
            size_t budget = kPendingHighWater - (m_out.size() - m_outOffset);
            while (!m_session.outgoing.empty() && budget > 0) {
                size_t size = m_session.outgoing.front().size() + 1;
                budget = size >= budget ? 0 : budget - size;
                taken.push_back(std::move(m_session.outgoing.front()));
                m_session.outgoing.pop_front();
            }
        }
        for (std::string& line : taken)
            Queue(std::move(line));
    }

    // Writes as much as the socket takes now. A full send buffer is not an
    // error: the bytes stay pending and the caller goes on reading.
    WriteResult Flush()
    {
        std::deque<LobbyEvent> sent;
        WriteResult result = WriteResult::Done;
        while (HasPendingBytes()) {
            size_t size = std::min(m_out.size() - m_outOffset, kSendChunk);
            ssize_t written = send(m_fd, m_out.data() + m_outOffset, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written > 0) {
                m_outOffset += static_cast<size_t>(written);
                m_lastWriteProgress = Clock::now();
                while (!m_outLines.empty() && m_outLines.front().end <= m_outOffset) {
                    sent.push_back({ LobbyEventLineSent, std::move(m_outLines.front().line) });
                    m_outLines.pop_front();
                    m_client.StampTraffic(m_session, m_client.lastSendMs);
                }
                continue;
            }
            if (written == 0) {
                sent.push_back({ LobbyEventError, "send failed: socket wrote zero bytes" });
                result = WriteResult::Failed;
                break;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                result = WriteResult::Blocked;
                break;
            }
            sent.push_back({ LobbyEventError, "send failed: " + SystemErrorText(errno) });
            result = WriteResult::Failed;
            break;
        }
        Compact();
        m_client.PushEvents(sent);
        return result;
    }

    enum class ReceiveResult { Data, Nothing, Closed, Failed };

    // Reads what is there (a few 4096-byte receives at most) into the buffer.
    ReceiveResult Receive(std::string& errorText, size_t& bytes)
    {
        bytes = 0;
        bool any = false;
        char chunk[kReceiveChunk];
        for (int pass = 0; pass < kReceivesPerPass; ++pass) {
            ssize_t got = recv(m_fd, chunk, sizeof(chunk), MSG_DONTWAIT);
            if (got > 0) {
                m_in.append(chunk, static_cast<size_t>(got));
                bytes += static_cast<size_t>(got);
                any = true;
                if (static_cast<size_t>(got) < sizeof(chunk))
                    break;
                continue;
            }
            if (got == 0)
                return any ? ReceiveResult::Data : ReceiveResult::Closed;
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            if (any)
                break;
            errorText = SystemErrorText(errno);
            return ReceiveResult::Failed;
        }
        return any ? ReceiveResult::Data : ReceiveResult::Nothing;
    }

    // Cuts complete lines off the receive buffer, at most `room` of them, and
    // queues each as an event; a server PING is answered at once. Returns
    // false with a reason when the connection must end; an overlong line is
    // also reported as an error. A line is measured without its line end (LF
    // or CR LF), whether or not its end has arrived yet.
    bool CutLines(std::string& reason, size_t room)
    {
        std::deque<LobbyEvent> batch;
        size_t start = 0;
        bool ok = true;
        bool overlong = false;
        bool stoppedForRoom = false;
        while (start < m_in.size()) {
            if (batch.size() >= room) {
                stoppedForRoom = true;
                break;
            }
            const void* found = std::memchr(m_in.data() + start, '\n', m_in.size() - start);
            if (!found)
                break;
            size_t lf = static_cast<size_t>(static_cast<const char*>(found) - m_in.data());
            size_t end = lf;
            if (end > start && m_in[end - 1] == '\r')
                --end;
            size_t length = end - start;
            if (length > m_client.maxLineBytes) {
                overlong = true;
                break;
            }
            std::string line(m_in, start, length);
            start = lf + 1;
            if (line.empty())
                continue;
            const bool isPing = line == "PING";
            batch.push_back({ LobbyEventLineReceived, std::move(line) });
            if (isPing) {
                room -= batch.size();
                m_client.PushEvents(batch);
                Queue("PONG");
                if (Flush() == WriteResult::Failed) {
                    reason = "PONG send failed";
                    ok = false;
                    break;
                }
            }
        }
        m_in.erase(0, start);
        // Every complete line before `start` was cut; one is left only when
        // the room ran out.
        m_linesLeft = stoppedForRoom;
        if (ok && !overlong && !stoppedForRoom) {
            // The unfinished tail: a CR at its end may be the start of its line end.
            size_t tail = m_in.size();
            if (tail > 0 && m_in.back() == '\r')
                --tail;
            overlong = tail > m_client.maxLineBytes;
        }
        m_client.PushEvents(batch);
        if (overlong) {
            reason = "receive failed: line longer than " + std::to_string(m_client.maxLineBytes) + " bytes";
            m_client.PushEvent(LobbyEventError, reason);
            return false;
        }
        return ok;
    }

    // Whether complete lines still wait in the receive buffer (left there
    // while the event queue was full).
    bool HasCompleteLine() const { return m_linesLeft; }

private:
    struct PendingLine {
        size_t end { 0 };
        std::string line;
    };

    // Drops written bytes from the front once they outweigh the rest.
    void Compact()
    {
        if (m_outOffset == m_out.size()) {
            m_out.clear();
            m_outOffset = 0;
            return;
        }
        if (m_outOffset < kSendChunk || m_outOffset * 2 < m_out.size())
            return;
        m_out.erase(0, m_outOffset);
        for (PendingLine& pending : m_outLines)
            pending.end -= m_outOffset;
        m_outOffset = 0;
    }

    LobbyClient& m_client;
    LobbyClient::Session& m_session;
    int m_fd { -1 };
    std::string m_out;
    size_t m_outOffset { 0 };
    std::deque<PendingLine> m_outLines;
    Clock::time_point m_lastWriteProgress { Clock::now() };
    std::string m_in;
    bool m_linesLeft { false };
};

LobbyClient::LobbyClient()
    : session(std::make_shared<Session>(std::string(), 0))
{
    session->running = false;
}

LobbyClient::~LobbyClient()
{
    Disconnect();
}

bool LobbyClient::Connect(const std::string& newHost, int32_t newPort)
{
    auto next = std::make_shared<Session>(newHost, newPort);
    {
        std::lock_guard lock(sessionMutex);
        session->running = false;
        session = next;
        connected = false;
        running = true;
    }
    lastReceiveMs = 0;
    lastSendMs = 0;
    receivedBytes = 0;
    // The old thread is handed to the new one, which waits for it before it
    // does anything, so the frame never waits for a lookup or a shutdown.
    std::thread previous = std::move(thread);
    thread = std::thread([this, next, previous = std::move(previous)]() mutable {
        if (previous.joinable())
            previous.join();
        Run(next);
    });
    return true;
}

void LobbyClient::Stop()
{
    std::lock_guard lock(sessionMutex);
    session->running = false;
    {
        std::lock_guard queue(session->outgoingMutex);
        session->outgoing.clear();
    }
    running = false;
    connected = false;
    lastReceiveMs = 0;
    lastSendMs = 0;
}

void LobbyClient::Disconnect()
{
    Stop();
    if (thread.joinable())
        thread.join();
}

std::string LobbyClient::Address()
{
    std::lock_guard lock(sessionMutex);
    return session->host.empty() ? std::string() : session->host + ":" + std::to_string(session->port);
}

std::shared_ptr<LobbyClient::Session> LobbyClient::CurrentSession()
{
    std::lock_guard lock(sessionMutex);
    return session;
}

bool LobbyClient::MarkConnected(const std::shared_ptr<Session>& candidate)
{
    std::lock_guard lock(sessionMutex);
    if (session != candidate || !candidate->running)
        return false;
    connected = true;
    return true;
}

void LobbyClient::MarkEnded(const std::shared_ptr<Session>& ended)
{
    ended->running = false;
    std::lock_guard lock(sessionMutex);
    if (session != ended)
        return;
    connected = false;
    running = false;
}

void LobbyClient::StampTraffic(const Session& owner, std::atomic<int64_t>& stamp)
{
    std::lock_guard lock(sessionMutex);
    if (session.get() == &owner && owner.running)
        stamp = SteadyMilliseconds();
}

bool LobbyClient::Send(const std::string& line)
{
    if (line.empty())
        return false;
    if (ContainsLineBreakOrNul(line)) {
        Core::Printf("(WW) LobbyClient::Send refused a line holding CR, LF or NUL (%zu bytes)\n", line.size());
        return false;
    }
    const std::shared_ptr<Session> current = CurrentSession();
    std::lock_guard lock(current->outgoingMutex);
    if (current->outgoing.size() >= maxOutgoingLines) {
        // One warning per run of dropped lines, not one per line.
        if (!current->outgoingFull) {
            current->outgoingFull = true;
            Core::Printf("(WW) LobbyClient::Send: %zu lines already wait to be sent; dropping lines until the queue drains\n",
                current->outgoing.size());
        }
        return false;
    }
    current->outgoingFull = false;
    current->outgoing.push_back(line);
    return true;
}

size_t LobbyClient::QueuedEventCount()
{
    std::lock_guard lock(eventMutex);
    return events.size();
}

size_t LobbyClient::QueuedEventBytes()
{
    std::lock_guard lock(eventMutex);
    return eventBytes;
}

std::deque<LobbyEvent> LobbyClient::TakeEvents()
{
    std::deque<LobbyEvent> taken;
    std::lock_guard lock(eventMutex);
    taken.swap(events);
    eventBytes = 0;
    return taken;
}

std::vector<std::string> LobbyClient::QueuedLines()
{
    const std::shared_ptr<Session> current = CurrentSession();
    std::lock_guard lock(current->outgoingMutex);
    return { current->outgoing.begin(), current->outgoing.end() };
}

void LobbyClient::PushEvent(int32_t kind, std::string text)
{
    std::lock_guard lock(eventMutex);
    eventBytes += text.size();
    events.push_back({ kind, std::move(text) });
}

void LobbyClient::PushEvents(std::deque<LobbyEvent>& batch)
{
    if (batch.empty())
        return;
    {
        std::lock_guard lock(eventMutex);
        for (LobbyEvent& event : batch) {
            eventBytes += event.text.size();
            events.push_back(std::move(event));
        }
    }
    batch.clear();
}

namespace {

// Waits until the socket is writable, the deadline passes or the client is
// stopped, in slices of at most 100 ms.
bool WaitSocketWritable(int fd, const std::atomic<bool>& running, Clock::time_point deadline)
{
    for (;;) {
        if (!running)
            return false;
        auto now = Clock::now();
        if (now >= deadline)
            return false;
        auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        int slice = static_cast<int>(std::clamp<int64_t>(remaining, 1, kPollSliceMs));
        pollfd entry { fd, POLLOUT, 0 };
        int ready = poll(&entry, 1, slice);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

void EnableKeepAlive(int fd)
{
    int on = 1;
    int idle = 30;
    int interval = 15;
    int probes = 4;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle));
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof(interval));
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof(probes));
}

} // namespace

void LobbyClient::Run(const std::shared_ptr<Session>& session)
{
    // What the owner stopped before the connection was made reports nothing:
    // the owner has moved on (to another server, or logged out).
    const std::atomic<bool>& running = session->running;
    if (!running) {
        MarkEnded(session);
        return;
    }
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    int resolved = ResolveUnlessStopped(resolver, session->host, std::to_string(session->port), hints, running, &addresses);
    if (resolved == kLookupStopped) {
        MarkEnded(session);
        return;
    }
    if (resolved != 0) {
        if (addresses)
            freeaddrinfo(addresses);
        MarkEnded(session);
        PushEvent(LobbyEventError, std::string("getaddrinfo failed: ") + gai_strerror(resolved));
        return;
    }

    int fd = -1;
    int lastError = ECONNREFUSED;
    for (addrinfo* address = addresses; address && running; address = address->ai_next) {
        int candidate = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (candidate < 0) {
            lastError = errno;
            continue;
        }
        int flags = fcntl(candidate, F_GETFL, 0);
        if (flags < 0 || fcntl(candidate, F_SETFL, flags | O_NONBLOCK) < 0) {
            lastError = errno;
            close(candidate);
            continue;
        }
        if (connect(candidate, address->ai_addr, address->ai_addrlen) == 0) {
            fd = candidate;
            break;
        }
        int error = errno;
        if (error == EINPROGRESS || error == EALREADY || error == EAGAIN) {
            if (WaitSocketWritable(candidate, running, Clock::now() + connectTimeout)) {
                int pending = 0;
                socklen_t length = sizeof(pending);
                if (getsockopt(candidate, SOL_SOCKET, SO_ERROR, &pending, &length) < 0)
                    pending = errno;
                if (pending == 0) {
                    fd = candidate;
                    break;
                }
                error = pending;
            } else {
                error = running ? ETIMEDOUT : ECANCELED;
            }
        }
        lastError = error;
        close(candidate);
    }
    freeaddrinfo(addresses);
    if (fd >= 0 && !MarkConnected(session)) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        const bool stopped = !running;
        MarkEnded(session);
        if (!stopped)
            PushEvent(LobbyEventError, "connect failed: " + SystemErrorText(lastError));
        return;
    }

    EnableKeepAlive(fd);
    StampTraffic(*session, lastReceiveMs);
    StampTraffic(*session, lastSendMs);
    PushEvent(LobbyEventConnected, session->host + ":" + std::to_string(session->port));

    LobbyConnection connection(*this, *session, fd);
    auto pingTimer = Clock::now();
    auto receiveTimer = Clock::now();
    bool awaiting = false;
    bool readingPaused = false;
    std::string reason;

    while (running) {
        connection.TakeOutgoing();
        if (connection.Flush() == LobbyConnection::WriteResult::Failed)
            break;

        // A full event queue stops the reading until the owner takes events;
        // the server's lines wait in the socket meanwhile, and the wait is
        // ours, so it counts against none of the server's time-outs.
        const size_t queued = QueuedEventCount();
        const size_t queuedBytes = QueuedEventBytes();
        const size_t room = queued >= maxQueuedEvents || queuedBytes >= maxQueuedEventBytes ? 0 : maxQueuedEvents - queued;
        if (room == 0) {
            if (!readingPaused)
                Core::Printf("(WW) lobby client: %zu events (%zu bytes) wait for the owner; reading paused until they are taken\n",
                    queued, queuedBytes);
            readingPaused = true;
            pingTimer = receiveTimer = Clock::now();
            awaiting = false;
        } else {
            if (readingPaused)
                Core::Printf("(II) lobby client: events taken; reading resumed\n");
            readingPaused = false;
            if (connection.HasCompleteLine() && !connection.CutLines(reason, room))
                break;
        }

        auto now = Clock::now();
        if (now - pingTimer >= pingInterval) {
            connection.Queue("PING");
            if (connection.Flush() == LobbyConnection::WriteResult::Failed) {
                reason = "heartbeat send failed";
                break;
            }
            pingTimer = Clock::now();
            awaiting = true;
            if (pongTimeout <= Duration::zero()) {
                reason = "heartbeat timeout: no server traffic after PING";
                break;
            }
        } else if (awaiting && now - pingTimer >= pongTimeout) {
            reason = "heartbeat timeout: no server traffic after PING";
            break;
        }
        if (now - receiveTimer >= idleTimeout) {
            reason = "connection idle timeout";
            break;
        }
        if (connection.HasPendingBytes() && now - connection.LastWriteProgress() >= sendStallTimeout) {
            auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(sendStallTimeout).count() / 1000.0;
            char text[128];
            std::snprintf(text, sizeof(text), "send failed: the server took no data for %.1f s", seconds);
            PushEvent(LobbyEventError, text);
            break;
        }

        const bool mayRead = !readingPaused && !connection.HasCompleteLine();
        const bool watch = mayRead || connection.HasPendingBytes();
        // With nothing to watch the wait is a plain pause of one slice.
        pollfd entry { watch ? fd : -1, static_cast<short>((mayRead ? POLLIN : 0) | (connection.HasPendingBytes() ? POLLOUT : 0)), 0 };
        int ready = poll(&entry, 1, kPollSliceMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            reason = "select failed: " + SystemErrorText(errno);
            PushEvent(LobbyEventError, reason);
            break;
        }
        if (ready == 0 || !mayRead || !(entry.revents & (POLLIN | POLLHUP | POLLERR)))
            continue;

        std::string errorText;
        size_t bytes = 0;
        auto received = connection.Receive(errorText, bytes);
        if (received == LobbyConnection::ReceiveResult::Closed) {
            reason = "server closed connection";
            break;
        }
        if (received == LobbyConnection::ReceiveResult::Failed) {
            // The owner learns why, as with every other failure.
            PushEvent(LobbyEventError, "receive failed: " + errorText);
            reason = errorText;
            break;
        }
        if (received == LobbyConnection::ReceiveResult::Data) {
            receiveTimer = Clock::now();
            StampTraffic(*session, lastReceiveMs);
            receivedBytes += bytes;
            if (!connection.CutLines(reason, room))
                break;
            awaiting = false;
        }
    }

    // The flags are cleared before the event goes out, so an owner that sees
    // the disconnected event also sees the connection as down.
    close(fd);
    MarkEnded(session);
    PushEvent(LobbyEventDisconnected, reason.empty() ? "network thread stopped" : reason);
}

} // namespace varnellobby
