// A lobby window for tests, without Init: no view, no scan, no connection
// unless the test makes one. HOME points at a temporary folder (settings saves
// land there), secrets stay in memory, the lobby clock is a number the test
// moves, and the lines the window queued for the server can be taken. The
// pump's budget clock stands still, so every frame applies all waiting server
// events unless a test gives the window another clock.
#pragma once

#include "core/Core.h"
#include "desktop/Tavrin.h"
#include "lobby/SecretStore.h"
#include "lobbyview/VarnelLobbyWindow.h"
#include "support/TempHome.h"

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ombrixtest {

// A core with a desktop shell, published as the global core for its
// lifetime, so that the notifications the lobby posts can be read.
struct ShellCore {
    ShellCore()
    {
        core.assembly.destroyShell = [](Tavrin* shell) { delete shell; };
        core.shell = new Tavrin;
        g_core = &core;
    }
    ~ShellCore() { g_core = nullptr; }
    ShellCore(const ShellCore&) = delete;
    ShellCore& operator=(const ShellCore&) = delete;

    Core core;
};

class LobbyWindowHarness {
public:
    LobbyWindowHarness()
    {
        varnellobby::SetDefaultSecretStore(std::make_shared<varnellobby::MemorySecretStore>());
        window.tickSource = [this] { return nowMs; };
        window.budgetClock = [] { return std::chrono::steady_clock::time_point(); };
        window.settings.server_host = "127.0.0.1";
        window.settings.username = "me";
        window.settings.password = "secret";
    }
    ~LobbyWindowHarness() { varnellobby::SetDefaultSecretStore(nullptr); }
    LobbyWindowHarness(const LobbyWindowHarness&) = delete;
    LobbyWindowHarness& operator=(const LobbyWindowHarness&) = delete;

    void Feed(std::initializer_list<std::string> lines)
    {
        for (const std::string& line : lines)
            window.HandleServerMessage(line);
    }
    // The lines queued since the last call, oldest first.
    std::vector<std::string> TakeSent()
    {
        const std::vector<std::string> all = window.client.QueuedLines();
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(m_taken, all.size())), all.end());
        m_taken = all.size();
        return fresh;
    }
    // As if the server had accepted the login on a live connection.
    void LogIn()
    {
        window.lobby.connected = true;
        window.client.connected = true;
        window.handshakeReceived = true;
        window.lobby.loggedIn = true;
        window.lobby.ownName = window.settings.username;
    }
    // Runs frames (without drawing) until done() holds; false on time-out.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            window.PumpFrame();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The texts of the lobby log, oldest first.
    std::vector<std::string> LogTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& line : window.lobby.lobbyLog)
            texts.push_back(line.text);
        return texts;
    }
    int CountLogged(const std::string& text) const
    {
        int count = 0;
        for (const auto& line : window.lobby.lobbyLog)
            count += line.text == text;
        return count;
    }
    bool Logged(const std::string& text) const { return CountLogged(text) > 0; }

    ScopedTempHome home;
    uint64_t nowMs { 100000 };
    VarnelLobbyWindow window { 1 };

private:
    size_t m_taken { 0 };
};

} // namespace ombrixtest
