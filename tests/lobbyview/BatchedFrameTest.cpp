// The lobby window's every tab at 1600x900 through the real renderer, drawn
// as the program draws a frame (one recording, merged, reordered and with
// hidden fills left out), against the reference drawing of the same recorded
// primitives one at a time in recording order: the pixels must be the same,
// or within one colour level where blending rounds differently.
#include "core/RenderFixture.h"

#include "core/MouseState.h"
#include "lobbyview/VarnelLobbyView.h"
#include "lobbyview/VarnelLobbyWindow.h"
#include "support/LobbyWindowHarness.h"
#include "support/ReferenceDrawer.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class BatchedFrame : public ombrixtest::RenderTest {
protected:
    int Width() const override { return 1600; }
    int Height() const override { return 900; }

    void SetUp() override
    {
        RenderTest::SetUp();
        UseCore().mouse = &m_mouse;
        UseBundledFont();
        m_mouse.position[0] = 999.0;
        m_mouse.position[1] = 999.0;
        window = &m_harness->window;
        window->AddChild(kLobbyViewId, std::make_unique<VarnelLobbyView>(window));
        window->opaque = true;
        window->frameShown = false;
        window->hasTitleBar = false;
        window->statusBarShown = false;
        window->x1 = -1.0;
        window->y1 = 1.0;
        window->x2 = 1.0;
        window->y2 = -1.0;
        window->showRateFooter = true;
        Populate();
        m_reference = std::make_unique<ombrixtest::ReferenceDrawer>();
    }
    void TearDown() override
    {
        m_reference.reset();
        m_harness.reset();
        if (m_core)
            m_core->mouse = nullptr;
        RenderTest::TearDown();
    }

    // A lobby with battles, users, a chat channel and a battle room.
    void Populate()
    {
        m_harness->LogIn();
        window->settings.username = "carol";
        window->lobby.ownName = "carol";
        std::vector<std::string> lines;
        for (int i = 0; i < 40; ++i) {
            const std::string host = "host" + std::to_string(i);
            lines.push_back("ADDUSER " + host + " XX 0");
            lines.push_back("BATTLEOPENED " + std::to_string(100 + i) + " 0 0 " + host + " 127.0.0.1 8452 8 0 0 "
                "1234567 torvik\t105.0\tRed Canyon 1.0\tBattle number " + std::to_string(i) + "\tQuandor 1.2");
        }
        lines.push_back("ADDUSER carol XX 0");
        lines.push_back("JOIN main");
        lines.push_back("CLIENTS main host0 host1 carol");
        lines.push_back("SAID main host0 hello there, anyone for a game on Red Canyon?");
        lines.push_back("SAID main host1 https://example.invalid/maps is where the maps are");
        lines.push_back("JOINBATTLE 100");
        lines.push_back("JOINEDBATTLE 100 carol");
        lines.push_back("CLIENTBATTLESTATUS host0 4195330 255");
        lines.push_back("CLIENTBATTLESTATUS carol 4194306 65280");
        lines.push_back("SAIDBATTLE host0 welcome to the room");
        for (const std::string& line : lines)
            window->HandleServerMessage(line);
        window->selectedBattleRow = 1;
    }

    // Draws one frame batched and once more one primitive at a time; the
    // number of channels further apart than one colour level, and the
    // renderer's cost of the batched frame.
    struct Comparison {
        size_t farApart { 0 };
        size_t apart { 0 };
        RenderStats stats;
    };
    Comparison DrawBothWays()
    {
        Comparison result;
        m_rend->modern->list.KeepJournal(true);
        m_gl->Clear(0.0f, 0.0f, 0.0f, 1.0f);
        m_rend->RequestRedraw();
        m_rend->BeginFrame();
        window->Draw(0.0, 0.0);
        EXPECT_TRUE(m_rend->EndFrame());
        m_rend->SubmitFrame();
        result.stats = m_rend->LastStats();
        const std::vector<uint8_t> batched = m_gl->Pixels();

        m_gl->Clear(0.0f, 0.0f, 0.0f, 1.0f);
        m_reference->Draw(m_rend->modern->list, Width(), Height());
        const std::vector<uint8_t> reference = m_gl->Pixels();
        EXPECT_EQ(batched.size(), reference.size());
        for (size_t i = 0; i < batched.size() && i < reference.size(); ++i) {
            const int difference = std::abs(int(batched[i]) - int(reference[i]));
            result.apart += difference > 0;
            result.farApart += difference > 1;
        }
        return result;
    }

    VarnelLobbyWindow* window { nullptr };
    std::unique_ptr<ombrixtest::ReferenceDrawer> m_reference;

private:
    MouseState m_mouse;
    std::unique_ptr<ombrixtest::LobbyWindowHarness> m_harness { std::make_unique<ombrixtest::LobbyWindowHarness>() };
};

TEST_F(BatchedFrame, EveryTabLooksAsItsPrimitivesDrawnOneAtATime)
{
    ASSERT_TRUE(m_reference->Ready());
    struct Case {
        int32_t tab;
        bool modal;
    };
    const Case cases[] = { { kTabLogin, false }, { kTabLog, false }, { kTabChat, false }, { kTabBattles, false },
        { kTabRoom, false }, { kTabSync, false }, { kTabDownloads, false }, { kTabSettings, false },
        { kTabLogin, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE("tab " + std::to_string(c.tab) + (c.modal ? " with the modal box" : ""));
        window->activeTab = c.tab;
        window->modal.modalOpen = c.modal;
        window->modal.modalText = "first line\nsecond line";
        const Comparison comparison = DrawBothWays();
        EXPECT_EQ(comparison.farApart, 0u) << comparison.apart << " channels differ at all";
        // It was really batched: one upload each, fewer draws than primitives.
        EXPECT_EQ(comparison.stats.vertexUploads, 1u);
        EXPECT_EQ(comparison.stats.indexUploads, 1u);
        EXPECT_EQ(comparison.stats.programBinds, 1u);
        EXPECT_LT(comparison.stats.drawCalls, comparison.stats.primitives);
    }
}

} // namespace
