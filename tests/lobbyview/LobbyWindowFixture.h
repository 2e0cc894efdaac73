// Lobby window action tests on the shared window harness: a fresh window per
// test (or per table row), logged in as "carol" on paper, with the start
// script, engine log and content folders in the harness's temporary HOME, a
// battle that can be made ready and a stand-in engine.
#pragma once

#include "lobbyview/VarnelLobbyWindow.h"

#include "support/ContentStandins.h"
#include "support/LobbyWindowHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ombrixtest {

class LobbyWindowTest : public ::testing::Test {
protected:
    void SetUp() override { NewWindow(); }
    void TearDown() override
    {
        window = nullptr;
        m_harness.reset();
    }

    // A fresh window (and HOME) in place of the current one.
    void NewWindow()
    {
        window = nullptr;
        m_harness.reset();
        m_harness = std::make_unique<LobbyWindowHarness>();
        window = &m_harness->window;
        window->settings.username = "carol";
        window->settings.password.clear();
        window->settings.working_directory = Root() / "work";
        window->settings.script_directory = Root() / "scripts";
        window->settings.content_paths = { Root() / "content" };
    }

    std::filesystem::path Root() const { return m_harness->home.Root(); }
    std::filesystem::path HomeFolder() const { return m_harness->home.Home(); }
    uint64_t& Clock() { return m_harness->nowMs; }

    void LogIn() { m_harness->LogIn(); }
    // The lines queued on the client since the last call.
    std::vector<std::string> Sent() { return m_harness->TakeSent(); }
    // Whether some lobby log line contains the text.
    bool Logged(const std::string& text) const
    {
        for (const std::string& line : m_harness->LogTexts()) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    // Battle `id` founded by alice on 127.0.0.1:8452, listed and selected.
    varnellobby::BattleInfo& AddBattle(int32_t id = 12, bool ready = true)
    {
        varnellobby::BattleInfo battle;
        battle.id = id;
        battle.founder = "alice";
        battle.hostIp = "127.0.0.1";
        battle.port = 8452;
        battle.engineVersion = "105.0";
        battle.game = "Quandor 1.2";
        battle.map = "Red Canyon 1.0";
        battle.syncState = ready ? varnellobby::ContentStatusReady : varnellobby::ContentStatusMissingMap;
        window->lobby.battles.push_back(battle);
        window->indexes.InvalidateIndexes();
        window->RefreshBattleListView();
        window->selectedBattleRow = static_cast<int32_t>(window->lobby.battles.size()) - 1;
        return window->lobby.battles.back();
    }

    // Puts the user into the room of battle `id`.
    void EnterRoom(int32_t id = 12)
    {
        window->room.roomBattleId = id;
        varnellobby::RoomUser own;
        own.name = "carol";
        window->lobby.roomUsers.push_back(own);
    }

    // A stand-in engine of version 105.0 known to the window's content.
    std::filesystem::path InstallEngine()
    {
        const std::filesystem::path engine
            = WriteStandinEngine(Root() / "content" / "engine" / "torvik_105.0" / "torvik");
        window->sync.content.engines.push_back({ "105.0", engine, 2 });
        return engine;
    }

    VarnelLobbyWindow* window { nullptr };

private:
    std::unique_ptr<LobbyWindowHarness> m_harness;
};

} // namespace ombrixtest
