// The desktop secret store: a real secret service (gnome-keyring on a private
// D-Bus session started here), no bus at all, and a bus that never answers.
#include "core/Log.h"
#include "lobby/LobbySettings.h"
#include "lobby/SecretStore.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

using namespace varnellobby;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// GLib and GIO synchronise their D-Bus worker through atomics and locks that
// live in uninstrumented system libraries, which ThreadSanitizer cannot see;
// races reported inside those libraries are therefore not ours to judge.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libglib-2.0.so\nrace:libgio-2.0.so\nrace:libgobject-2.0.so\nrace:libsecret-1.so\n";
}

namespace {

bool ProgramOnPath(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A private session bus and a keyring daemon serving the secret service on it,
// both ended with the object.
class PrivateKeyring {
public:
    explicit PrivateKeyring(const fs::path& runtimeDir)
    {
        // A session bus without service activation: otherwise an early call to
        // the secret service would start a second, locked keyring daemon.
        const fs::path config = runtimeDir / "session.conf";
        ombrixtest::WriteFile(config,
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:dir=" + runtimeDir.string() + "</listen>"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        const std::string command = "dbus-daemon --config-file=" + config.string() + " --fork --print-address=1 --print-pid=1";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return;
        char line[512] {};
        if (fgets(line, sizeof(line), pipe))
            address = line;
        if (fgets(line, sizeof(line), pipe))
            m_busPid = std::atoi(line);
        pclose(pipe);
        while (!address.empty() && (address.back() == '\n' || address.back() == '\r'))
            address.pop_back();
        if (address.empty())
            return;
        m_busEnv.emplace("DBUS_SESSION_BUS_ADDRESS", address);
        m_runtimeEnv.emplace("XDG_RUNTIME_DIR", runtimeDir.string());

    }

    void StartKeyringDaemon()
    {
        int input[2];
        if (pipe2(input, O_CLOEXEC) != 0)
            return;
        m_keyringPid = fork();
        if (m_keyringPid == 0) {
            dup2(input[0], STDIN_FILENO);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets",
                static_cast<char*>(nullptr));
            _exit(127);
        }
        // An empty password line unlocks (or creates) the login keyring.
        close(input[0]);
        [[maybe_unused]] ssize_t written = write(input[1], "\n", 1);
        close(input[1]);
    }

    void StopKeyringDaemon()
    {
        if (m_keyringPid > 0) {
            kill(m_keyringPid, SIGTERM);
            waitpid(m_keyringPid, nullptr, 0);
        }
        m_keyringPid = -1;
    }

    ~PrivateKeyring()
    {
        StopKeyringDaemon();
        if (m_busPid > 0)
            kill(m_busPid, SIGTERM);
    }

    std::string address;

private:
    pid_t m_busPid { -1 };
    pid_t m_keyringPid { -1 };
    std::optional<ombrixtest::ScopedEnv> m_busEnv;
    std::optional<ombrixtest::ScopedEnv> m_runtimeEnv;
};

// Starts the keyring daemon and waits until it takes an item.
bool StartUsableKeyring(PrivateKeyring& keyring)
{
    keyring.StartKeyringDaemon();
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (DesktopSecretStore(500ms).ServiceReachable()
            && DesktopSecretStore().Store(SecretKind::AccountPassword, "probe.invalid", "probe", "x"))
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

} // namespace

class SecretStoreTest : public ombrixtest::TempHomeTest {};

TEST_F(SecretStoreTest, RealSecretServiceKeepsBothPasswordsAcrossStores)
{
    if (!ProgramOnPath("dbus-daemon") || !ProgramOnPath("gnome-keyring-daemon"))
        GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon missing";
    const fs::path runtimeDir = Home().Root() / "run";
    fs::create_directories(runtimeDir);
    fs::permissions(runtimeDir, fs::perms::owner_all);
    PrivateKeyring keyring(runtimeDir);
    ASSERT_FALSE(keyring.address.empty());

    if (!StartUsableKeyring(keyring)) {
        for (const auto& record : Log::GetRecords())
            ADD_FAILURE() << record.message;
        FAIL() << "the keyring daemon never took an item";
    }
    Log::Clear();

    ombrixtest::ScopedEnv tmp("TMPDIR", Home().Root().string());
    DesktopSecretStore writer;
    Settings settings;
    settings.Load(&writer);
    settings.server_host = "lobby.test.invalid";
    settings.username = "alice";
    settings.password = "correct horse";
    settings.last_script_password = "c0ffee42";
    ASSERT_TRUE(settings.Save(&writer));
    for (const auto& record : Log::GetRecords())
        EXPECT_EQ(record.message.find("lobby secrets"), std::string::npos) << record.message;
    EXPECT_EQ(ombrixtest::ReadFile(SettingsFilePath()).find("correct horse"), std::string::npos);

    // A fresh store has no memory of its own: the values come from the daemon.
    DesktopSecretStore reader;
    EXPECT_EQ(reader.Lookup(SecretKind::AccountPassword, "lobby.test.invalid", "alice"), "correct horse");
    EXPECT_EQ(reader.Lookup(SecretKind::ScriptPassword, "lobby.test.invalid", "alice"), "c0ffee42");
    EXPECT_FALSE(reader.Lookup(SecretKind::AccountPassword, "lobby.test.invalid", "bob").has_value());
    Settings loaded;
    loaded.Load(&reader);
    EXPECT_EQ(loaded.password, "correct horse");
    EXPECT_EQ(loaded.last_script_password, "c0ffee42");

    // An emptied password removes the entry.
    EXPECT_TRUE(writer.Store(SecretKind::AccountPassword, "lobby.test.invalid", "alice", ""));
    EXPECT_FALSE(DesktopSecretStore().Lookup(SecretKind::AccountPassword, "lobby.test.invalid", "alice").has_value());
}

TEST_F(SecretStoreTest, WithoutAnyBusPasswordsStayInMemoryForTheRun)
{
    ombrixtest::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    ombrixtest::ScopedEnv noRuntime("XDG_RUNTIME_DIR", (Home().Root() / "empty-run").string());
    ombrixtest::ScopedEnv noDisplay("DISPLAY", std::nullopt);
    DesktopSecretStore store;
    EXPECT_FALSE(store.ServiceReachable());
    EXPECT_FALSE(store.Lookup(SecretKind::AccountPassword, "h", "u").has_value());
    EXPECT_TRUE(store.Store(SecretKind::AccountPassword, "h", "u", "pw"));
    EXPECT_EQ(store.Lookup(SecretKind::AccountPassword, "h", "u"), "pw");
    EXPECT_FALSE(DesktopSecretStore().Lookup(SecretKind::AccountPassword, "h", "u").has_value());
}

TEST_F(SecretStoreTest, BusThatNeverAnswersIsGivenUpAfterTheProbeTime)
{
    // A socket that accepts connections and never says a word.
    const fs::path socketPath = Home().Root() / "mute-bus";
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 4), 0);

    ombrixtest::ScopedEnv mute("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socketPath.string());
    DesktopSecretStore store(300ms);
    EXPECT_FALSE(store.ServiceReachable());
    EXPECT_TRUE(store.Store(SecretKind::ScriptPassword, "h", "u", "abcd0123"));
    EXPECT_EQ(store.Lookup(SecretKind::ScriptPassword, "h", "u"), "abcd0123");
    close(listener);
}
