// A scripted lobby server for tests and benchmarks: one TCP listener on
// 127.0.0.1 at a free port, one client at a time, served by its own thread.
// Header-only so that benchmarks can use it without the test library.
//
// What it does by itself (while Scripted(true), the default):
//   - greets every new client with Greeting() ("TASSERVER 0.38 * 8201 0");
//     output and a CloseClient request made before the client is accepted
//     apply to the next client; what is still unsent when a client goes is dropped;
//   - LOGIN <user> <digest> ...: ACCEPTED <user> when an account with that
//     password digest exists (AddAccount), then the world (users, channels,
//     battles, battle statuses) and "LOGININFOEND"; else "DENIED Bad username/password";
//   - REGISTER <user> <digest> [email]: REGISTRATIONACCEPTED and a new account,
//     or REGISTRATIONDENIED when the name is taken or an e-mail is required;
//   - PING: PONG (unless AnswerPing(false)); JOIN <chan>: JOIN and CLIENTS;
//     CHANNELS: one CHANNELS line; GETUSERINFO <user>: USERINFO;
//     JOINBATTLE <id> ...: JOINBATTLE, JOINEDBATTLE lines, CLIENTBATTLESTATUS of
//     the members and REQUESTBATTLESTATUS (JOINBATTLEFAILED for unknown ids);
//     MYBATTLESTATUS <s> <c>: CLIENTBATTLESTATUS for the logged-in user;
//     LEAVEBATTLE: LEFTBATTLE; SAY/SAYBATTLE: SAID/SAIDBATTLE echoes.
// What a test can make it do: SendLine / SendRaw (half lines, CRLF, anything),
// SendBurst (many numbered lines in one write), Silent (send nothing at all),
// CloseClient, ResetClient, PauseReading / ReadPace (read slowly so the client's send
// buffer fills), and every line received is recorded (ReceivedLines, WaitForLine).
#pragma once

#include "lobby/LobbyDigest.h"
#include "lobby/LobbyProtocol.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ombrixtest {

// What the server announces after a login.
struct ScriptedWorld {
    struct User {
        std::string name;
        int status { 0 }; // CLIENTSTATUS bits: 0 in game, 1 away, 2-4 rank
    };
    struct Member {
        std::string name;
        uint32_t battleStatus { 0 };
        int colour { 0 };
    };
    struct Battle {
        int id { 0 };
        std::string founder;
        std::string engineName { "torvik" };
        std::string engineVersion { "105.0" };
        std::string map { "Red Canyon 1.0" };
        std::string title { "Test battle" };
        std::string game { "Quandor 1.2" };
        int maxPlayers { 8 };
        std::vector<Member> members;
    };
    struct Channel {
        std::string name;
        std::vector<std::string> users;
    };
    std::vector<User> users;
    std::vector<Channel> channels;
    std::vector<Battle> battles;

    // Two users, one channel and one battle founded by "alice" with "bob" in it.
    static ScriptedWorld Small()
    {
        ScriptedWorld world;
        world.users = { { "alice", 4 }, { "bob", 0 } };
        world.channels = { { "main", { "alice", "bob" } } };
        Battle battle;
        battle.id = 12;
        battle.founder = "alice";
        battle.members = { { "alice", (1u << 10) | (1u << 22), 0xff0000 }, { "bob", (1u << 22), 0x00ff00 } };
        world.battles = { battle };
        return world;
    }
};

class ScriptedLobbyServer {
public:
    using Clock = std::chrono::steady_clock;

    // receiveBufferBytes > 0 shrinks the kernel's receive buffer of accepted
    // connections, so that a client's writes block soon while PauseReading holds.
    explicit ScriptedLobbyServer(int receiveBufferBytes = 0)
    {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listen < 0)
            throw std::runtime_error("ScriptedLobbyServer: socket failed");
        int on = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        if (receiveBufferBytes > 0)
            setsockopt(m_listen, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof(receiveBufferBytes));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_listen, 8) != 0)
            throw std::runtime_error("ScriptedLobbyServer: bind/listen failed");
        socklen_t length = sizeof(address);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error("ScriptedLobbyServer: pipe failed");
        m_thread = std::thread([this] { Serve(); });
    }

    ~ScriptedLobbyServer()
    {
        m_stop = true;
        Wake();
        m_thread.join();
        if (m_client >= 0)
            close(m_client);
        close(m_listen);
        close(m_wake[0]);
        close(m_wake[1]);
    }

    ScriptedLobbyServer(const ScriptedLobbyServer&) = delete;
    ScriptedLobbyServer& operator=(const ScriptedLobbyServer&) = delete;

    std::string Host() const { return "127.0.0.1"; }
    int Port() const { return m_port; }
    // A port on which nobody listens (bound once, then released).
    static int UnusedPort()
    {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        close(fd);
        return ntohs(address.sin_port);
    }

    // --- behaviour switches (take effect at once) ---
    void AddAccount(const std::string& user, const std::string& password)
    {
        std::lock_guard lock(m_mutex);
        m_accounts[user] = varnellobby::PasswordDigest(password);
    }
    void SetWorld(ScriptedWorld world)
    {
        std::lock_guard lock(m_mutex);
        m_world = std::move(world);
    }
    // Empty: send no greeting.
    void Greeting(std::string line)
    {
        std::lock_guard lock(m_mutex);
        m_greeting = std::move(line);
    }
    void Scripted(bool on) { m_scripted = on; }
    void AnswerPing(bool on) { m_answerPing = on; }
    void RequireEmail(bool on) { m_requireEmail = on; }
    // Sends nothing at all (queued output waits) until switched off again.
    void Silent(bool on)
    {
        m_silent = on;
        Wake();
    }
    // Stops reading from the client, so its send buffer fills.
    void PauseReading(bool on)
    {
        m_pauseReading = on;
        Wake();
    }
    // Reads at most bytesPerSlice bytes every slice (0 = no limit).
    void ReadPace(size_t bytesPerSlice, std::chrono::milliseconds slice = std::chrono::milliseconds(10))
    {
        m_readBytesPerSlice = bytesPerSlice;
        m_readSliceMs = static_cast<int>(slice.count());
        Wake();
    }

    // --- actions on the current client ---
    bool WaitForClient(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [this] { return m_clientConnected; });
    }
    void SendLine(const std::string& line) { SendRaw(line + "\n"); }
    void SendRaw(const std::string& bytes)
    {
        {
            std::lock_guard lock(m_mutex);
            m_out += bytes;
        }
        Wake();
    }
    // count lines "BURST <index> <padding>" of about lineBytes bytes each,
    // handed to the socket as fast as it takes them.
    void SendBurst(size_t count, size_t lineBytes = 60)
    {
        std::string bytes;
        bytes.reserve(count * (lineBytes + 1));
        for (size_t i = 0; i < count; ++i)
            bytes += BurstLine(i, lineBytes) + "\n";
        SendRaw(bytes);
    }
    static std::string BurstLine(size_t index, size_t lineBytes = 60)
    {
        std::string line = "BURST " + std::to_string(index) + " ";
        if (line.size() < lineBytes)
            line.append(lineBytes - line.size(), 'x');
        return line;
    }
    // Closes the current client connection after the pending output is written.
    void CloseClient()
    {
        m_closeRequested = true;
        Wake();
    }
    // Ends the current client connection at once with a reset (no orderly
    // close), so that the client's next receive fails.
    void ResetClient()
    {
        m_resetRequested = true;
        CloseClient();
    }
    // True once every queued byte has been handed to the socket.
    bool WaitOutputFlushed(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [this] { return m_out.empty() || !m_clientConnected; });
    }

    // --- records ---
    std::vector<std::string> ReceivedLines() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    size_t ReceivedCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_received.size();
    }
    size_t ConnectionCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_connections;
    }
    // The first received line (from index `from` on) that begins with prefix.
    std::optional<std::string> WaitForLine(const std::string& prefix,
        std::chrono::milliseconds timeout = std::chrono::seconds(5), size_t from = 0)
    {
        std::unique_lock lock(m_mutex);
        std::optional<std::string> found;
        m_changed.wait_for(lock, timeout, [&] {
            for (size_t i = from; i < m_received.size(); ++i) {
                if (m_received[i].rfind(prefix, 0) == 0) {
                    found = m_received[i];
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    bool WaitForCount(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_received.size() >= count; });
    }
    // True once the server has accepted its count-th connection (one client at
    // a time: the earlier ones are then gone).
    bool WaitForConnections(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_connections >= count; });
    }
    // True when the current client has gone (closed by either side).
    bool WaitForClientGone(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [this] { return !m_clientConnected; });
    }

private:
    void Wake()
    {
        char byte = 1;
        [[maybe_unused]] ssize_t ignored = write(m_wake[1], &byte, 1);
    }

    void Serve()
    {
        std::string in;
        auto sliceStart = Clock::now();
        size_t readThisSlice = 0;
        while (!m_stop) {
            bool hasOutput;
            {
                std::lock_guard lock(m_mutex);
                hasOutput = !m_out.empty();
            }
            if (m_client >= 0 && m_closeRequested && !(hasOutput && !m_silent)) {
                DropClient(in);
                continue;
            }
            const size_t pace = m_readBytesPerSlice;
            if (pace > 0 && Clock::now() - sliceStart >= std::chrono::milliseconds(m_readSliceMs)) {
                sliceStart = Clock::now();
                readThisSlice = 0;
            }
            const bool mayRead = !m_pauseReading && (pace == 0 || readThisSlice < pace);
            pollfd entries[3] {};
            entries[0] = { m_wake[0], POLLIN, 0 };
            entries[1] = { m_client < 0 ? m_listen : -1, POLLIN, 0 };
            short clientEvents = static_cast<short>((mayRead ? POLLIN : 0) | (hasOutput && !m_silent ? POLLOUT : 0));
            entries[2] = { m_client >= 0 ? m_client : -1, clientEvents, 0 };
            int timeout = pace > 0 || m_pauseReading ? std::max(1, m_readSliceMs.load()) : 200;
            if (poll(entries, 3, timeout) < 0 && errno != EINTR)
                return;
            if (entries[0].revents & POLLIN) {
                char drain[64];
                while (read(m_wake[0], drain, sizeof(drain)) > 0) {
                }
            }
            if (entries[1].revents & POLLIN)
                Accept(in);
            if (m_client < 0)
                continue;
            if (entries[2].revents & POLLOUT)
                WriteSome();
            if (!mayRead && (entries[2].revents & (POLLHUP | POLLERR))) {
                // A hung-up client stays readable; while not reading, do not spin on it.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (m_client >= 0 && (entries[2].revents & (POLLIN | POLLHUP | POLLERR)) && mayRead) {
                size_t limit = pace == 0 ? 65536 : std::min<size_t>(65536, pace - readThisSlice);
                char buffer[65536];
                ssize_t got = recv(m_client, buffer, limit, MSG_DONTWAIT);
                if (got > 0) {
                    readThisSlice += static_cast<size_t>(got);
                    in.append(buffer, static_cast<size_t>(got));
                    CutLines(in);
                } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                    DropClient(in);
                }
            }
        }
    }

    void Accept(std::string& in)
    {
        int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        {
            std::lock_guard lock(m_mutex);
            m_client = fd;
            m_clientConnected = true;
            m_loggedInUser.clear();
            ++m_connections;
            // Output a test queued before the accept goes after the greeting.
            if (!m_greeting.empty())
                m_out.insert(0, m_greeting + "\n");
        }
        in.clear();
        m_changed.notify_all();
    }

    void DropClient(std::string& in)
    {
        if (m_resetRequested.exchange(false)) {
            linger reset { 1, 0 };
            setsockopt(m_client, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        }
        close(m_client);
        in.clear();
        {
            std::lock_guard lock(m_mutex);
            m_client = -1;
            m_clientConnected = false;
            m_out.clear();
        }
        m_closeRequested = false;
        m_changed.notify_all();
    }

    void WriteSome()
    {
        std::lock_guard lock(m_mutex);
        while (!m_out.empty()) {
            ssize_t written = send(m_client, m_out.data(), m_out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written <= 0)
                break;
            m_out.erase(0, static_cast<size_t>(written));
        }
        if (m_out.empty())
            m_changed.notify_all();
    }

    void QueueLine(const std::string& line)
    {
        std::lock_guard lock(m_mutex);
        m_out += line;
        m_out += '\n';
    }

    void CutLines(std::string& in)
    {
        size_t start = 0;
        std::vector<std::string> lines;
        for (size_t lf; (lf = in.find('\n', start)) != std::string::npos; start = lf + 1) {
            std::string line = in.substr(start, lf - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(std::move(line));
        }
        in.erase(0, start);
        {
            std::lock_guard lock(m_mutex);
            m_received.insert(m_received.end(), lines.begin(), lines.end());
        }
        m_changed.notify_all();
        if (m_scripted) {
            for (const std::string& line : lines)
                Respond(line);
        }
    }

    void Respond(const std::string& line)
    {
        const std::vector<std::string> words = varnellobby::SplitWords(line);
        if (words.empty())
            return;
        const std::string& command = words[0];
        std::lock_guard lock(m_mutex);
        auto send = [this](const std::string& text) {
            m_out += text;
            m_out += '\n';
        };
        const std::string self = m_loggedInUser;
        if (command == "PING") {
            if (m_answerPing)
                send("PONG");
        } else if (command == "LOGIN" && words.size() >= 3) {
            auto account = m_accounts.find(words[1]);
            if (account == m_accounts.end() || account->second != words[2]) {
                send("DENIED Bad username/password");
                return;
            }
            m_loggedInUser = words[1];
            send("ACCEPTED " + words[1]);
            for (const auto& user : m_world.users)
                send("ADDUSER " + user.name + " XX 0");
            send("ADDUSER " + words[1] + " XX 0");
            for (const auto& user : m_world.users)
                send("CLIENTSTATUS " + user.name + " " + std::to_string(user.status));
            for (const auto& battle : m_world.battles) {
                send("BATTLEOPENED " + std::to_string(battle.id) + " 0 0 " + battle.founder + " 127.0.0.1 8452 "
                    + std::to_string(battle.maxPlayers) + " 0 0 1234567 " + battle.engineName + "\t"
                    + battle.engineVersion + "\t" + battle.map + "\t" + battle.title + "\t" + battle.game);
                for (const auto& member : battle.members) {
                    if (member.name != battle.founder)
                        send("JOINEDBATTLE " + std::to_string(battle.id) + " " + member.name);
                }
            }
            send("LOGININFOEND");
        } else if (command == "REGISTER" && words.size() >= 3) {
            if (m_accounts.count(words[1]))
                send("REGISTRATIONDENIED Username already exists");
            else if (m_requireEmail && words.size() < 4)
                send("REGISTRATIONDENIED An email address is required to register");
            else {
                m_accounts[words[1]] = words[2];
                send("REGISTRATIONACCEPTED");
            }
        } else if (command == "JOIN" && words.size() >= 2) {
            send("JOIN " + words[1]);
            std::string clients = "CLIENTS " + words[1];
            for (const auto& channel : m_world.channels) {
                if (channel.name == words[1]) {
                    for (const auto& user : channel.users)
                        clients += " " + user;
                }
            }
            send(clients + (self.empty() ? "" : " " + self));
        } else if (command == "CHANNELS") {
            std::string names = "CHANNELS";
            for (const auto& channel : m_world.channels)
                names += " " + channel.name;
            send(names);
        } else if (command == "GETUSERINFO" && words.size() >= 2) {
            send("USERINFO " + words[1] + " 0 0 3");
        } else if (command == "JOINBATTLE" && words.size() >= 2) {
            const ScriptedWorld::Battle* battle = nullptr;
            for (const auto& candidate : m_world.battles) {
                if (std::to_string(candidate.id) == words[1])
                    battle = &candidate;
            }
            if (!battle) {
                send("JOINBATTLEFAILED No such battle");
                return;
            }
            m_battleId = battle->id;
            const std::string scriptPassword = words.size() >= 4 ? words[3] : "";
            send("JOINBATTLE " + words[1] + " 998877");
            send("JOINEDBATTLE " + words[1] + " " + self + (scriptPassword.empty() ? "" : " " + scriptPassword));
            for (const auto& member : battle->members) {
                send("CLIENTBATTLESTATUS " + member.name + " " + std::to_string(member.battleStatus) + " "
                    + std::to_string(member.colour));
            }
            send("REQUESTBATTLESTATUS");
        } else if (command == "MYBATTLESTATUS" && words.size() >= 3) {
            send("CLIENTBATTLESTATUS " + self + " " + words[1] + " " + words[2]);
        } else if (command == "LEAVEBATTLE") {
            send("LEFTBATTLE " + std::to_string(m_battleId) + " " + self);
        } else if (command == "SAY" && words.size() >= 3) {
            send("SAID " + words[1] + " " + self + " " + varnellobby::TextAfterWords(line, words, 2));
        } else if (command == "SAYBATTLE" && words.size() >= 2) {
            send("SAIDBATTLE " + self + " " + varnellobby::TextAfterWords(line, words, 1));
        }
    }

    int m_listen { -1 };
    int m_port { 0 };
    int m_wake[2] { -1, -1 };
    int m_client { -1 }; // only the server thread changes it
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_scripted { true };
    std::atomic<bool> m_answerPing { true };
    std::atomic<bool> m_requireEmail { false };
    std::atomic<bool> m_silent { false };
    std::atomic<bool> m_pauseReading { false };
    std::atomic<bool> m_closeRequested { false };
    std::atomic<bool> m_resetRequested { false };
    std::atomic<size_t> m_readBytesPerSlice { 0 };
    std::atomic<int> m_readSliceMs { 10 };

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_clientConnected { false };
    size_t m_connections { 0 };
    std::string m_out;
    std::vector<std::string> m_received;
    std::map<std::string, std::string> m_accounts;
    std::string m_greeting { "TASSERVER 0.38 * 8201 0" };
    ScriptedWorld m_world;
    std::string m_loggedInUser;
    int m_battleId { -1 };
};

} // namespace ombrixtest
