// Lobby settings: precedence of environment, file and defaults, wrong member
// types, saving, the aside copy of a damaged file and the private state folder.
#include "lobby/LobbySettings.h"
#include "lobby/SecretStore.h"
#include "support/LogProbe.h"
#include "support/TempHome.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <functional>
#include <memory>

using namespace varnellobby;
namespace fs = std::filesystem;

namespace {

const char* const kLobbyVariables[] = { "VARNEL_LOBBY_HOST", "VARNEL_LOBBY_PORT", "VARNEL_LOBBY_USER", "VARNEL_LOBBY_PASSWORD",
    "VARNEL_LOBBY_EMAIL", "VARNEL_ENGINE", "PAKFETCH", "CURL", "WGET", "VARNEL_MAP_MIRROR_URL", "VARNEL_ENGINE_MIRROR_URL",
    "OMBRIX_RAPID_REPO_SOURCE", "OMBRIX_RAPID_REPO_MASTER", "VARNEL_LOBBY_WORKDIR", "VARNEL_LOBBY_SCRIPTDIR",
    "VARNEL_CONTENT_PATH" };

using EnvList = std::vector<std::pair<std::string, std::string>>;

class LobbySettingsTest : public ombrixtest::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        for (const char* name : kLobbyVariables)
            m_env.push_back(std::make_unique<ombrixtest::ScopedEnv>(name, std::nullopt));
        m_tmp = Home().Root() / "tmp";
        fs::create_directories(m_tmp);
        m_env.push_back(std::make_unique<ombrixtest::ScopedEnv>("TMPDIR", m_tmp.string()));
    }
    void TearDown() override
    {
        m_scoped.clear();
        m_env.clear();
        TempHomeTest::TearDown();
    }

    void SetEnv(const EnvList& values)
    {
        for (const auto& [name, value] : values)
            m_scoped.push_back(std::make_unique<ombrixtest::ScopedEnv>(name, value));
    }
    void WriteSettings(const std::string& text) { ombrixtest::WriteFile(SettingsFilePath(), text); }
    Settings Load()
    {
        Settings settings;
        settings.Load(&store);
        return settings;
    }
    std::vector<fs::path> AsideCopies() const
    {
        std::vector<fs::path> found;
        if (!fs::is_directory(ConfigFolder()))
            return found;
        for (const auto& entry : fs::directory_iterator(ConfigFolder())) {
            if (entry.path().filename().string().rfind("ombrix.json.unreadable-", 0) == 0)
                found.push_back(entry.path());
        }
        return found;
    }

    MemorySecretStore store;
    fs::path m_tmp;

private:
    std::vector<std::unique_ptr<ombrixtest::ScopedEnv>> m_env;
    std::vector<std::unique_ptr<ombrixtest::ScopedEnv>> m_scoped;
};

} // namespace

TEST_F(LobbySettingsTest, DefaultsWithoutFileOrEnvironment)
{
    Settings settings = Load();
    EXPECT_EQ(settings.server_host, kDefaultLobbyServerHost);
    EXPECT_EQ(settings.server_port, 8200);
    EXPECT_EQ(settings.username, "guest");
    EXPECT_EQ(settings.rapid_repo_source, "varnelrts");
    EXPECT_EQ(settings.rapid_repo_master_url, "");
    EXPECT_EQ(settings.last_battle_id, -1);
    EXPECT_EQ(settings.working_directory, m_tmp / "tavrin-varnel-lobby");
    EXPECT_EQ(settings.script_directory, m_tmp / "tavrin-varnel-lobby");
    EXPECT_EQ(settings.lobby_top_buttons,
        (std::vector<std::string> { "Login", "Log", "Chat", "Battles", "Room", "Sync", "Downloads", "Settings" }));
    EXPECT_EQ(SettingsFilePath(), Home().Home() / ".config" / "tavrin" / "ombrix.json");
    EXPECT_FALSE(fs::exists(SettingsFilePath()));
}

TEST_F(LobbySettingsTest, EnvironmentOverFileOverDefaults)
{
    const std::string file = R"({"server_host":"file.host.invalid","server_port":8111,"username":"fileuser",)"
                             R"("rapid_repo_source":"wendrick","working_directory":"/from/file"})";
    struct Case {
        const char* name;
        std::string settingsFile;
        std::string olderFile;
        EnvList env;
        std::function<std::string(const Settings&)> field;
        std::string want;
    };
    auto host = [](const Settings& s) { return s.server_host; };
    auto port = [](const Settings& s) { return std::to_string(s.server_port); };
    auto user = [](const Settings& s) { return s.username; };
    auto source = [](const Settings& s) { return s.rapid_repo_source + " " + s.rapid_repo_master_url; };
    auto workdir = [](const Settings& s) { return s.working_directory.string(); };
    auto scriptdir = [](const Settings& s) { return s.script_directory.string(); };
    auto paths = [](const Settings& s) {
        std::string all;
        for (const auto& p : s.content_paths)
            all += p.string() + ";";
        return all;
    };
    auto password = [](const Settings& s) { return s.password; };
    const std::string state = (m_tmp / "tavrin-varnel-lobby").string();
    const std::string quandor = kQuandorRepositoryIndexUrl;
    const Case cases[] = {
        { "file host", file, "", {}, host, "file.host.invalid" },
        { "env host", file, "", { { "VARNEL_LOBBY_HOST", "env.host.invalid" } }, host, "env.host.invalid" },
        { "empty env does not override", file, "", { { "VARNEL_LOBBY_USER", "" } }, user, "fileuser" },
        { "env user", "", "", { { "VARNEL_LOBBY_USER", "envuser" } }, user, "envuser" },
        { "port digits then letters", file, "", { { "VARNEL_LOBBY_PORT", " 8300abc" } }, port, "8300" },
        { "port letters only", file, "", { { "VARNEL_LOBBY_PORT", "abc" } }, port, "8111" },
        { "port out of range", file, "", { { "VARNEL_LOBBY_PORT", "99999999999" } }, port, "8111" },
        { "older file when new one missing", "", R"({"username":"olduser"})", {}, user, "olduser" },
        { "new file wins over older", R"({"username":"newuser"})", R"({"username":"olduser"})", {}, user, "newuser" },
        { "file source wendrick gets the index", file, "", {}, source, "wendrick " + quandor },
        { "unknown source word", file, "", { { "OMBRIX_RAPID_REPO_SOURCE", "other" } }, source, "varnelrts " },
        { "varnelrts drops the master", R"({"rapid_repo_master_url":"http://m.invalid/x"})", "", {}, source, "varnelrts " },
        { "master env naming the index picks wendrick", "", "", { { "OMBRIX_RAPID_REPO_MASTER", quandor } }, source,
            "wendrick " + quandor },
        { "explicit source keeps varnelrts", "", "",
            { { "OMBRIX_RAPID_REPO_MASTER", quandor }, { "OMBRIX_RAPID_REPO_SOURCE", "varnelrts" } }, source, "varnelrts " },
        { "workdir never from file", file, "", {}, workdir, state },
        { "workdir from env", file, "", { { "VARNEL_LOBBY_WORKDIR", "/w" } }, workdir, "/w" },
        { "scriptdir from env", file, "", { { "VARNEL_LOBBY_SCRIPTDIR", "/s" } }, scriptdir, "/s" },
        { "content path appended unsplit", R"({"content_paths":["/a"]})", "", { { "VARNEL_CONTENT_PATH", "/b:/c" } }, paths,
            "/a;/b:/c;" },
        { "password from older file member", R"({"password":"frompw"})", "", {}, password, "frompw" },
        { "password from env", R"({"password":"frompw"})", "", { { "VARNEL_LOBBY_PASSWORD", "envpw" } }, password, "envpw" },
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        fs::remove(SettingsFilePath(), ignored);
        fs::remove(OlderSettingsFilePath(), ignored);
        if (!c.settingsFile.empty())
            WriteSettings(c.settingsFile);
        if (!c.olderFile.empty())
            ombrixtest::WriteFile(OlderSettingsFilePath(), c.olderFile);
        {
            std::vector<std::unique_ptr<ombrixtest::ScopedEnv>> env;
            for (const auto& [name, value] : c.env)
                env.push_back(std::make_unique<ombrixtest::ScopedEnv>(name, value));
            EXPECT_EQ(c.field(Load()), c.want) << c.name;
        }
    }
}

TEST_F(LobbySettingsTest, MirrorsFromDefaultsFileAndEnvironment)
{
    struct Case {
        const char* name;
        std::string settingsFile;
        EnvList env;
        std::string mapMirror;
        bool mapConfigured;
        std::string engineMirror;
        bool engineConfigured;
    };
    const Case cases[] = {
        { "built-in placeholders are not configured", "", {}, kDefaultMapMirrorUrl, false, kDefaultEngineMirrorUrl, false },
        { "real addresses from the file", R"({"map_mirror_url":"https://maps.example.org/m","engine_mirror_url":"https://r.example.org"})",
            {}, "https://maps.example.org/m", true, "https://r.example.org", true },
        { "real addresses from the environment", "",
            { { "VARNEL_MAP_MIRROR_URL", "http://127.0.0.1:8080/maps" }, { "VARNEL_ENGINE_MIRROR_URL", "https://r.example.org" } },
            "http://127.0.0.1:8080/maps", true, "https://r.example.org", true },
        { "an empty variable switches its mirror off",
            R"({"map_mirror_url":"https://maps.example.org/m","engine_mirror_url":"https://r.example.org"})",
            { { "VARNEL_MAP_MIRROR_URL", "" }, { "VARNEL_ENGINE_MIRROR_URL", "" } }, "", false, "", false },
        { "another placeholder from the file", R"({"map_mirror_url":"http://user@Maps.Test.INVALID:81/x"})", {},
            "http://user@Maps.Test.INVALID:81/x", false, kDefaultEngineMirrorUrl, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove(SettingsFilePath(), ignored);
        if (!c.settingsFile.empty())
            WriteSettings(c.settingsFile);
        std::vector<std::unique_ptr<ombrixtest::ScopedEnv>> env;
        for (const auto& [name, value] : c.env)
            env.push_back(std::make_unique<ombrixtest::ScopedEnv>(name, value));
        const Settings settings = Load();
        EXPECT_EQ(settings.map_mirror_url, c.mapMirror);
        EXPECT_EQ(MapMirrorConfigured(settings), c.mapConfigured);
        EXPECT_EQ(settings.engine_mirror_url, c.engineMirror);
        EXPECT_EQ(EngineMirrorConfigured(settings), c.engineConfigured);
        const std::string hint = MirrorSetupHint(settings, true, true);
        EXPECT_EQ(hint.empty(), c.mapConfigured && c.engineConfigured) << hint;
        EXPECT_EQ(hint.find("VARNEL_MAP_MIRROR_URL") != std::string::npos, !c.mapConfigured) << hint;
        EXPECT_EQ(hint.find("VARNEL_ENGINE_MIRROR_URL") != std::string::npos, !c.engineConfigured) << hint;
    }
}

TEST(LobbyAddresses, PlaceholdersAreNamesUnderInvalid)
{
    const std::pair<const char*, bool> cases[] = {
        { "lobby.ombrix.invalid", true },
        { "https://maps.ombrix.invalid/varnel/maps", true },
        { "HTTP://X.INVALID.:8080", true },
        { "invalid", true },
        { "ftp://u:p@a.invalid/x?y#z", true },
        { "https://notinvalid/maps", false },
        { "https://maps.invalid.example.org/", false },
        { "127.0.0.1", false },
        { "", false },
        { "[::1]:8200", false },
    };
    for (const auto& [address, placeholder] : cases)
        EXPECT_EQ(IsPlaceholderAddress(address), placeholder) << address;
}

TEST_F(LobbySettingsTest, SecretStoreFillsMissingPasswordsUnlessTheEnvironmentHasOne)
{
    store.Store(SecretKind::AccountPassword, "h.invalid", "alice", "stored-pw");
    store.Store(SecretKind::ScriptPassword, "h.invalid", "alice", "0badf00d");
    WriteSettings(R"({"server_host":"h.invalid","username":"alice"})");
    Settings settings = Load();
    EXPECT_EQ(settings.password, "stored-pw");
    EXPECT_EQ(settings.last_script_password, "0badf00d");

    SetEnv({ { "VARNEL_LOBBY_PASSWORD", "env-pw" } });
    EXPECT_EQ(Load().password, "env-pw");
    // Filed under host and user: another user finds nothing.
    SetEnv({ { "VARNEL_LOBBY_USER", "bob" } });
    EXPECT_EQ(Load().last_script_password, "");
}

TEST_F(LobbySettingsTest, WrongMemberTypesEndTheReading)
{
    struct Case {
        const char* name;
        std::string text;
        std::function<std::string(const Settings&)> field;
        std::string want;
    };
    auto portAndUser = [](const Settings& s) { return std::to_string(s.server_port) + " " + s.username; };
    auto flags = [](const Settings& s) {
        return std::to_string(s.last_battle_id) + (s.auto_launch_on_start ? " auto" : " -") + (s.last_ready ? " ready" : " -")
            + (s.last_spectator ? " spec" : " -");
    };
    auto paths = [](const Settings& s) {
        std::string all;
        for (const auto& p : s.content_paths)
            all += p.string() + ";";
        return all + "|" + std::to_string(s.lobby_top_buttons.size());
    };
    const Case cases[] = {
        { "string port stops before username", R"({"server_port":"8300","username":"bob"})", portAndUser, "8200 guest" },
        { "fraction cut toward zero", R"({"server_port":8300.9,"username":"bob"})", portAndUser, "8300 bob" },
        { "negative fraction", R"({"server_port":-3.7})", portAndUser, "-3 guest" },
        { "boolean port", R"({"server_port":true})", portAndUser, "1 guest" },
        { "port beyond 32 bits is malformed", R"({"server_port":5000000000,"username":"bob"})", portAndUser, "8200 guest" },
        { "numeric flag ends reading", R"({"last_battle_id":7,"auto_launch_on_start":true,"last_ready":1,"last_spectator":true})",
            flags, "7 auto - -" },
        { "array keeps strings only", R"({"content_paths":["/a",3,"/b"]})", paths, "/a;/b;|8" },
        { "list as string is ignored", R"({"content_paths":"/a","lobby_top_buttons":["A"]})", paths, "|1" },
        { "empty tab labels give defaults", R"({"lobby_top_buttons":[]})", paths, "|8" },
        { "not an object", R"(["server_port",1])", portAndUser, "8200 guest" },
        { "does not parse", R"({"server_port":8300,)", portAndUser, "8200 guest" },
        { "trailing text", R"({"username":"bob"} x)", portAndUser, "8200 guest" },
    };
    for (const Case& c : cases) {
        WriteSettings(c.text);
        EXPECT_EQ(c.field(Load()), c.want) << c.name;
    }
}

TEST_F(LobbySettingsTest, SaveWritesSortedMembersWithoutPasswordsAndStoresSecrets)
{
    WriteSettings(R"({"server_host":"h.invalid","username":"alice","password":"old-clear-pw"})");
    Settings settings = Load();
    settings.last_script_password = "1234abcd";
    settings.content_paths = { "/x" };
    ASSERT_TRUE(settings.Save(&store));

    const std::string text = ombrixtest::ReadFile(SettingsFilePath());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.rfind("{\n  \"auto_launch_on_start\": false,", 0), 0u) << text;
    EXPECT_EQ(text.find("password\""), std::string::npos) << text;
    EXPECT_EQ(text.find("old-clear-pw"), std::string::npos);
    nlohmann::json document = nlohmann::json::parse(text);
    std::vector<std::string> keys;
    for (auto it = document.begin(); it != document.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys.front(), "auto_launch_on_start");
    EXPECT_EQ(keys.back(), "working_directory");
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(keys.size(), 21u);
    EXPECT_EQ(document["content_paths"], nlohmann::json::array({ "/x" }));
    EXPECT_EQ(store.Lookup(SecretKind::AccountPassword, "h.invalid", "alice"), "old-clear-pw");
    EXPECT_EQ(store.Lookup(SecretKind::ScriptPassword, "h.invalid", "alice"), "1234abcd");

    // Reading back gives the same record, the password now from the store.
    Settings again = Load();
    EXPECT_EQ(again.password, "old-clear-pw");
    EXPECT_EQ(again.content_paths, settings.content_paths);
    EXPECT_TRUE(AsideCopies().empty());
    // No temporary file is left beside the settings file.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(ConfigFolder()))
        ++files;
    EXPECT_EQ(files, 1u);
}

TEST_F(LobbySettingsTest, SaveReportsAFailedWriteAndStoresNoSecret)
{
    fs::create_directories(ConfigFolder().parent_path());
    ombrixtest::WriteFile(ConfigFolder(), "a file where the folder should be");
    Settings settings = Load();
    settings.password = "pw";
    EXPECT_FALSE(settings.Save(&store));
    EXPECT_FALSE(store.Lookup(SecretKind::AccountPassword, settings.server_host, settings.username).has_value());
}

TEST_F(LobbySettingsTest, DamagedFileIsCopiedAsideOnceBeforeTheFirstSave)
{
    const std::string cases[] = { "{ \"username\": \"bob\", broken", R"({"username":"bob","server_port":"x","last_ready":true})" };
    for (const std::string& damaged : cases) {
        for (const fs::path& old : AsideCopies())
            fs::remove(old);
        WriteSettings(damaged);
        Settings settings = Load();
        ASSERT_TRUE(settings.Save(&store));
        ASSERT_TRUE(settings.Save(&store));
        std::vector<fs::path> copies = AsideCopies();
        ASSERT_EQ(copies.size(), 1u) << damaged;
        EXPECT_EQ(ombrixtest::ReadFile(copies[0]), damaged);
        EXPECT_NO_THROW(nlohmann::json::parse(ombrixtest::ReadFile(SettingsFilePath())));

        // Once rewritten, the file loads whole and nothing more is copied.
        Settings reloaded = Load();
        ASSERT_TRUE(reloaded.Save(&store));
        EXPECT_EQ(AsideCopies().size(), 1u);
    }
}

TEST_F(LobbySettingsTest, AFailedWriteMidSaveLeavesTheOldFileWhole)
{
    WriteSettings(R"({"server_host":"h.invalid","username":"alice"})");
    const std::string before = ombrixtest::ReadFile(SettingsFilePath());
    Settings settings = Load();
    settings.password = "pw";
    settings.content_paths.assign(50, Home().Root() / "a long content path that makes the file grow");
    {
        // Writes beyond 64 bytes fail with EFBIG, in the middle of the new file.
        rlimit old {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 64;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool saved = settings.Save(&store);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(saved);
    }
    EXPECT_EQ(ombrixtest::ReadFile(SettingsFilePath()), before);
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(ConfigFolder()))
        ++files;
    EXPECT_EQ(files, 1u) << "a temporary file was left behind";
    EXPECT_FALSE(store.Lookup(SecretKind::AccountPassword, "h.invalid", "alice").has_value());
}

namespace {

// A store that refuses one kind of secret and keeps the other.
class RefusingStore : public MemorySecretStore {
public:
    explicit RefusingStore(SecretKind refused)
        : m_refused(refused)
    {
    }
    bool Store(SecretKind kind, const std::string& host, const std::string& user, const std::string& secret) override
    {
        return kind != m_refused && MemorySecretStore::Store(kind, host, user, secret);
    }

private:
    SecretKind m_refused;
};

} // namespace

TEST_F(LobbySettingsTest, EachSecretIsStoredOnItsOwn)
{
    const struct {
        SecretKind refused;
        SecretKind kept;
        std::string keptValue;
        std::string warning;
    } cases[] = {
        { SecretKind::AccountPassword, SecretKind::ScriptPassword, "script-pw", "did not take the account password" },
        { SecretKind::ScriptPassword, SecretKind::AccountPassword, "account-pw", "did not take the script password" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        RefusingStore refusing(c.refused);
        Settings settings = Load();
        settings.password = "account-pw";
        settings.last_script_password = "script-pw";
        const int warnings = ombrixtest::CountLogLines(c.warning);
        EXPECT_TRUE(settings.Save(&refusing));
        EXPECT_EQ(refusing.Lookup(c.kept, settings.server_host, settings.username), c.keptValue);
        EXPECT_FALSE(refusing.Lookup(c.refused, settings.server_host, settings.username).has_value());
        EXPECT_EQ(ombrixtest::CountLogLines(c.warning) - warnings, 1);
    }
}

TEST_F(LobbySettingsTest, ADamagedFileThatCannotBeCopiedAsideIsNotOverwritten)
{
    const std::string damaged = "{ \"username\": \"bob\", broken";
    WriteSettings(damaged);
    Settings settings = Load();
    // Every aside name the save may pick in the next seconds is taken already.
    const std::time_t now = std::time(nullptr);
    for (std::time_t second = now; second < now + 4; ++second) {
        std::tm local {};
        localtime_r(&second, &local);
        char stamp[32] {};
        std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
        for (int attempt = 0; attempt < 100; ++attempt) {
            ombrixtest::WriteFile(ConfigFolder() / ("ombrix.json.unreadable-" + std::string(stamp)
                                                       + (attempt == 0 ? "" : "-" + std::to_string(attempt))),
                "taken");
        }
    }
    EXPECT_FALSE(settings.Save(&store));
    EXPECT_EQ(ombrixtest::ReadFile(SettingsFilePath()), damaged);
    EXPECT_TRUE(ombrixtest::LogHas("it is not overwritten"));
}

TEST_F(LobbySettingsTest, ConfigFolderWithoutHome)
{
    ombrixtest::ScopedEnv noHome("HOME", std::nullopt);
    EXPECT_EQ(ConfigFolder(), fs::path(".") / ".config" / "tavrin");
    ombrixtest::ScopedEnv emptyHome("HOME", "");
    EXPECT_EQ(SettingsFilePath(), fs::path(".") / ".config" / "tavrin" / "ombrix.json");
}

TEST_F(LobbySettingsTest, StateFolderIsPrivateAndAvoidsForeignNames)
{
    const fs::path shared = m_tmp / "tavrin-varnel-lobby";
    const fs::path perUser = m_tmp / ("tavrin-varnel-lobby-" + std::to_string(geteuid()));
    struct stat info {};

    // Created by Load with mode 0700; a too-open folder of our own is tightened.
    Load();
    ASSERT_EQ(lstat(shared.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    chmod(shared.c_str(), 0777);
    std::string error;
    EXPECT_TRUE(EnsurePrivateFolder(shared, error)) << error;
    lstat(shared.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A symlink or a file under the shared name: the per-user name is used.
    fs::remove(shared);
    const fs::path elsewhere = m_tmp / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, shared);
    EXPECT_EQ(StateFolder(), perUser);
    EXPECT_FALSE(EnsurePrivateFolder(shared, error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_EQ(Load().working_directory, perUser);
    lstat(perUser.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    fs::remove(shared);
    ombrixtest::WriteFile(shared, "not a folder");
    EXPECT_EQ(StateFolder(), perUser);

    // Both names taken by links: no folder at all, rather than one someone
    // else controls; nothing lands in the links' targets.
    fs::remove(shared);
    fs::remove(perUser);
    fs::create_directory_symlink(elsewhere, shared);
    fs::create_directory_symlink(elsewhere, perUser);
    const int refusals = ombrixtest::CountLogLines("no private state folder");
    const Settings hostile = Load();
    EXPECT_TRUE(hostile.working_directory.empty());
    EXPECT_TRUE(hostile.script_directory.empty());
    EXPECT_EQ(ombrixtest::CountLogLines("no private state folder") - refusals, 1);
    EXPECT_TRUE(EnsureStateFolder(error).empty());
    EXPECT_TRUE(fs::is_empty(elsewhere));
    fs::remove(shared);
    fs::remove(perUser);

    if (geteuid() == 0) {
        // Only root can hand a folder to someone else to show the ownership check.
        fs::remove(shared);
        fs::create_directory(shared);
        ASSERT_EQ(chown(shared.c_str(), 12345, 12345), 0);
        EXPECT_EQ(StateFolder(), perUser);
        EXPECT_FALSE(EnsurePrivateFolder(shared, error));
        EXPECT_NE(error.find("another user"), std::string::npos) << error;
    }
}
