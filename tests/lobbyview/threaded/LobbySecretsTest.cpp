// No secret reaches text: secret-bearing protocol lines in odd spacing and a
// map mirror address with a user and password go through the real paths (the
// client's events, a map index refresh with real curl on loopback) and are
// then looked for in both log files, the log ring, the lobby log, every tab as
// painted, the status texts and the "Sync failed" box.
#include "lobbyview/CanvasFixture.h"

#include "core/Core.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "desktop/Tavrin.h"
#include "lobby/LobbyDigest.h"
#include "lobbyview/VarnelLobbyView.h"
#include "support/LobbyWindowHarness.h"
#include "support/ScriptedLobbyServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using ombrixtest::LobbyWindowHarness;
using varnellobby::LobbyEventLineReceived;
using varnellobby::LobbyEventLineSent;

namespace {

class LobbySecrets : public ombrixtest::CanvasTest {
protected:
    void SetUp() override
    {
        // A core of the test's own, so both log files are written below the
        // temporary home.
        m_runtime.emplace("TAVRIN_RUNTIME_DIR", (harness.home.Root() / "runtime").string());
        Paths::State() = PathsState {};
        Log::Shutdown();
        m_core.emplace();
        // With a shell, the notifications the lobby posts can be read too.
        m_core->assembly.destroyShell = [](Tavrin* shell) { delete shell; };
        m_core->shell = new Tavrin;
        g_core = &*m_core;
        window = &harness.window;
        view = std::make_unique<VarnelLobbyView>(window);
    }
    void TearDown() override
    {
        view.reset();
        g_core = nullptr;
        m_core.reset();
        Paths::State() = PathsState {};
        m_runtime.reset();
    }

    // Every text the user or a log can see, each as one entry.
    std::vector<std::string> EverythingShown()
    {
        std::vector<std::string> shown;
        for (int32_t tab = 0; tab < 8; ++tab) {
            window->activeTab = tab;
            canvas.Clear();
            view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
            for (const std::string& text : Texts())
                shown.push_back(text);
        }
        for (const auto& line : window->lobby.lobbyLog)
            shown.push_back(line.text);
        for (const LogRecord& record : Log::GetRecords())
            shown.push_back(record.message);
        Log::Flush();
        shown.push_back(ombrixtest::ReadFile(Log::FilePath()));
        std::fflush(m_core->infoLog);
        shown.push_back(ombrixtest::ReadFile(Paths::InfoLogFile()));
        shown.push_back(window->sync.syncStatusText);
        shown.push_back(window->modal.modalTitle + "\n" + window->modal.modalText);
        shown.push_back(window->statusText);
        shown.push_back(window->ConnectionStatusText());
        for (const Notification& toast : m_core->shell->toasts)
            shown.push_back(toast.title + "\n" + toast.text);
        return shown;
    }

    LobbyWindowHarness harness;
    VarnelLobbyWindow* window { nullptr };
    std::unique_ptr<VarnelLobbyView> view;

private:
    std::optional<ombrixtest::ScopedEnv> m_runtime;
    std::optional<Core> m_core;
};

bool AnyContains(const std::vector<std::string>& texts, const std::string& fragment)
{
    for (const std::string& text : texts)
        if (text.find(fragment) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST_F(LobbySecrets, NoSecretReachesALogAStatusTextABoxOrTheScreen)
{
    const std::string password = "Hunter2Pw";
    const std::string digest = varnellobby::PasswordDigest(password);
    window->settings.password = password;
    window->settings.username = "me";
    harness.LogIn();
    const std::string mirror
        = "http://alice:S3cretMirrorPw@127.0.0.1:" + std::to_string(ombrixtest::ScriptedLobbyServer::UnusedPort()) + "/maps";
    window->settings.map_mirror_url = mirror;

    struct Line {
        int32_t kind;
        std::string text;
    };
    const Line lines[] {
        { LobbyEventLineSent, "LOGIN  me\t" + digest + " 0 * Ombrix 0.1\t0\tu sp" },
        { LobbyEventLineSent, "REGISTER\tme  " + digest + " me@example.invalid" },
        { LobbyEventLineSent, "REGISTER ca rol " + digest + " me@example.invalid" },
        { LobbyEventLineSent, "JOINBATTLE 12 * cafe0123" },
        { LobbyEventLineSent, "  CONFIRMAGREEMENT\t735194" },
        { LobbyEventLineReceived, "JOINEDBATTLE\t12 bob bb44cc55" },
        { LobbyEventLineReceived, "  \tJOINEDBATTLE 12 me\tzz11yy22" },
    };
    for (const Line& line : lines)
        window->client.PushEvent(line.kind, line.text);

    // The mirror refresh runs for real: curl is refused on a closed port.
    window->RefreshMapIndex();
    ASSERT_TRUE(harness.PumpUntil([&] { return window->modal.modalOpen; }));
    harness.nowMs += 1000;
    window->PumpFrame();

    const std::vector<std::string> shown = EverythingShown();
    // What the lines did arrive, masked, and the refresh was reported.
    EXPECT_TRUE(harness.Logged("> LOGIN me ******** 0 *"));
    EXPECT_TRUE(harness.Logged("> REGISTER ca ******** "));
    // Logged with its tab escaped, as every outside text is.
    EXPECT_TRUE(harness.Logged("< JOINEDBATTLE\\t12 bob ********"));
    EXPECT_TRUE(AnyContains(shown, "map mirror refresh started: http://127.0.0.1:"));
    EXPECT_TRUE(AnyContains(shown, "sync: failed to read map mirror index: curl: (7)"));
    EXPECT_EQ(window->modal.modalTitle, "Sync failed");
    // The box says why the page could not be read, not that it had no links.
    EXPECT_TRUE(AnyContains(shown, "Sync failed\nmap mirror refresh failed: could not read http://127.0.0.1:"));
    EXPECT_EQ(window->settings.last_script_password, "zz11yy22");

    const std::string secrets[] { password, digest, "cafe0123", "735194", "bb44cc55", "zz11yy22", "S3cretMirrorPw",
        "alice" };
    for (const std::string& secret : secrets)
        for (const std::string& text : shown)
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in: " << text;
}
