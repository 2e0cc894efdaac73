// Loading and saving the lobby settings, and the config and state folders.
#include "lobby/LobbySettings.h"

#include "core/Core.h"
#include "core/Paths.h"
#include "lobby/LobbyText.h"
#include "lobby/SecretStore.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace varnellobby {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Load builds the settings record in layers, each allowed to override the one before, and then
// cleans the result before it looks up secrets under the final host and user. Save writes the
// plain values as JSON and hands both passwords to the secret store, so they stay out of the file
// it writes. The two calls are linked by damagedFileToKeep: Load marks a settings file it could
// not take whole, and the next Save must copy that file aside before it may overwrite it. The path
// and mirror helpers keep no state; they read the environment or the record afresh on each call.
constexpr char kSharedStateFolderName[] = "tavrin-varnel-lobby";

// Built on the first call and kept for the whole run, so the returned reference stays valid. Load
// copies it when no button list came from the file.
const std::vector<std::string>& DefaultTopButtons()
{
    static const std::vector<std::string> labels { "Login", "Log", "Chat", "Battles", "Room", "Sync", "Downloads", "Settings" };
    return labels;
}

// A variable that is set but empty counts as not set, the same rule GetEnvOr follows.
bool EnvironmentSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// Nothing comes back only when the file cannot be opened. An empty file gives an empty string,
// which then fails to parse and so counts as damaged rather than missing.
std::optional<std::string> ReadWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return std::nullopt;
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// The decimal conversion of the port variable: leading white space, an
// optional sign, the leading digits; nothing when there are none or the
// value leaves the 32-bit range.
std::optional<int32_t> ParseLeadingInt(const std::string& text)
{
    // strtoll reports overflow through errno but does not clear it on success, so a stale ERANGE
    // would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    // If no digits were read, end still points at the start. "8200abc" gives 8200, "abc" gives
    // nothing, and 3000000000 fits a long long but is refused by the 32-bit check.
    if (end == text.c_str() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

// Reads the members of the settings object in their fixed order; false at the
// first member of a wrong type, leaving that and all later fields alone.
class MemberReader {
public:
    // Only a reference is kept, so the JSON object must outlive the reader.
    explicit MemberReader(const json& object)
        : m_object(object)
    {
    }

    // A missing key counts as success and leaves the field alone, which is how defaults survive a
    // file that names only some settings. A JSON null is present but is no string, so it ends the
    // reading.
    bool Text(const char* key, std::string& field)
    {
        const json* value = Find(key);
        if (!value)
            return true;
        if (!value->is_string())
            return false;
        field = value->get<std::string>();
        return true;
    }

    // Takes true and false as 1 and 0, whole numbers, and fractions cut towards zero, so 8200.9
    // becomes 8200. The field is written only after the range check has passed.
    bool Integer(const char* key, int32_t& field)
    {
        const json* value = Find(key);
        if (!value)
            return true;
        // The JSON library does not count booleans as numbers, so they need their own branch ahead
        // of the number test.
        if (value->is_boolean()) {
            field = value->get<bool>() ? 1 : 0;
            return true;
        }
        if (!value->is_number())
            return false;
        // A value beyond the 32-bit range counts as malformed, not as a wrapped number.
        double number = std::trunc(value->get<double>());
        // Whole numbers are checked in their own 64-bit type. The parser stores values without a
        // minus sign as unsigned and negative ones as signed, so 8200 takes the first branch and
        // the default battle id of -1 the second.
        if (value->is_number_integer()) {
            if (value->is_number_unsigned()) {
                // 2147483647 is still accepted; 2147483648 is refused.
                if (value->get<uint64_t>() > static_cast<uint64_t>(INT32_MAX))
                    return false;
                field = static_cast<int32_t>(value->get<uint64_t>());
                return true;
            }
            int64_t integer = value->get<int64_t>();
            if (integer < INT32_MIN || integer > INT32_MAX)
                return false;
            field = static_cast<int32_t>(integer);
            return true;
        }
        // The range must be tested before the cast, because converting a double that does not fit
        // into an int32_t is undefined behaviour. The fraction is already gone here, so
        // 2147483647.5 still passes.
        if (!std::isfinite(number) || number < INT32_MIN || number > INT32_MAX)
            return false;
        field = static_cast<int32_t>(number);
        return true;
    }

    // Stricter than Integer: a 0 or 1 in the file is the wrong type here and ends the reading.
    bool Flag(const char* key, bool& field)
    {
        const json* value = Find(key);
        if (!value)
            return true;
        if (!value->is_boolean())
            return false;
        field = value->get<bool>();
        return true;
    }

    // Arrays only; other element types are skipped, another member type is
    // ignored without ending the reading.
    template<typename Element>
    void List(const char* key, std::vector<Element>& field)
    {
        const json* value = Find(key);
        if (!value || !value->is_array())
            return;
        // The list from the file replaces what the field held. An array without strings therefore
        // leaves it empty, and for the top buttons Load then puts the default labels back.
        field.clear();
        for (const json& element : *value) {
            if (element.is_string())
                field.emplace_back(element.get<std::string>());
        }
    }

private:
    // The pointer leads into the JSON object itself and is valid only while that object is
    // unchanged.
    const json* Find(const char* key) const
    {
        auto found = m_object.find(key);
        return found == m_object.end() ? nullptr : &*found;
    }

    const json& m_object;
};

// Returns false when the reading stopped at a malformed member.
bool ReadMembers(const json& object, Settings& settings)
{
    MemberReader reader(object);
    // The && chain stops at the first false, so the order decides what survives a malformed
    // member. If server_port holds a string, server_host is still taken from the file while the
    // username and everything after it keep their defaults. Adding a member in the middle changes
    // which settings are lost in such a case.
    bool complete = reader.Text("server_host", settings.server_host) && reader.Integer("server_port", settings.server_port)
        && reader.Text("username", settings.username) && reader.Text("password", settings.password)
        && reader.Text("registration_email", settings.registration_email)
        && reader.Text("engine_executable", settings.engine_executable)
        && reader.Text("pakfetch_executable", settings.pakfetch_executable)
        && reader.Text("curl_executable", settings.curl_executable)
        && reader.Text("wget_executable", settings.wget_executable)
        && reader.Text("map_mirror_url", settings.map_mirror_url)
        && reader.Text("engine_mirror_url", settings.engine_mirror_url)
        && reader.Text("rapid_repo_source", settings.rapid_repo_source)
        && reader.Text("rapid_repo_master_url", settings.rapid_repo_master_url)
        && reader.Integer("last_battle_id", settings.last_battle_id)
        && reader.Text("last_script_password", settings.last_script_password)
        && reader.Flag("auto_launch_on_start", settings.auto_launch_on_start)
        && reader.Flag("unready_on_game_end", settings.unready_on_game_end)
        && reader.Flag("last_ready", settings.last_ready) && reader.Flag("last_spectator", settings.last_spectator);
    // The lists come last, so a malformed member above also leaves both of them unread.
    if (!complete)
        return false;
    reader.List("content_paths", settings.content_paths);
    reader.List("lobby_top_buttons", settings.lobby_top_buttons);
    return true;
}

// Reads the settings file or its older name into the record. Returns the path
// of a file whose content could not be taken whole.
std::optional<fs::path> ReadSettingsFile(Settings& settings)
{
    // The older name is tried only when the current file cannot be opened. A current file that
    // opens but is damaged is reported as such and does not bring the older values back.
    fs::path path = SettingsFilePath();
    std::optional<std::string> text = ReadWholeFile(path);
    if (!text) {
        path = OlderSettingsFilePath();
        text = ReadWholeFile(path);
    }
    if (!text)
        return std::nullopt;
    // With exceptions switched off, a syntax error gives a discarded value instead of a throw, so
    // Load can carry on with defaults.
    json document = json::parse(*text, nullptr, false);
    if (document.is_discarded()) {
        Core::Printf("(WW) lobby settings: %s does not parse; using defaults\n", path.string().c_str());
        return path;
    }
    if (!document.is_object()) {
        Core::Printf("(WW) lobby settings: %s holds no settings object; using defaults\n", path.string().c_str());
        return path;
    }
    // Members read before the malformed one stay in the record. The path is still returned,
    // because the next Save would otherwise overwrite the values that were not read.
    if (!ReadMembers(document, settings)) {
        Core::Printf("(WW) lobby settings: %s has a member of the wrong type; later members use defaults\n",
            path.string().c_str());
        return path;
    }
    return std::nullopt;
}

// Runs after the file has been read, so the current field serves as the fallback and a variable
// with a value wins over the file.
void ApplyEnvironment(Settings& settings)
{
    settings.server_host = GetEnvOr("VARNEL_LOBBY_HOST", settings.server_host);
    if (EnvironmentSet("VARNEL_LOBBY_PORT")) {
        // A port text without a usable number is passed over, and the port from the file or the
        // default stays.
        if (auto port = ParseLeadingInt(std::getenv("VARNEL_LOBBY_PORT")))
            settings.server_port = *port;
    }
    settings.username = GetEnvOr("VARNEL_LOBBY_USER", settings.username);
    settings.password = GetEnvOr("VARNEL_LOBBY_PASSWORD", settings.password);
    settings.registration_email = GetEnvOr("VARNEL_LOBBY_EMAIL", settings.registration_email);
    settings.engine_executable = GetEnvOr("VARNEL_ENGINE", settings.engine_executable);
    settings.pakfetch_executable = GetEnvOr("PAKFETCH", settings.pakfetch_executable);
    settings.curl_executable = GetEnvOr("CURL", settings.curl_executable);
    settings.wget_executable = GetEnvOr("WGET", settings.wget_executable);
    // A mirror variable that is set but empty switches that mirror off.
    if (const char* mapMirror = std::getenv("VARNEL_MAP_MIRROR_URL"))
        settings.map_mirror_url = mapMirror;
    if (const char* engineMirror = std::getenv("VARNEL_ENGINE_MIRROR_URL"))
        settings.engine_mirror_url = engineMirror;
    settings.rapid_repo_source = GetEnvOr("OMBRIX_RAPID_REPO_SOURCE", settings.rapid_repo_source);
    settings.rapid_repo_master_url = GetEnvOr("OMBRIX_RAPID_REPO_MASTER", settings.rapid_repo_master_url);
}

// Leaves one of two states: "wendrick" with an index address, or "varnelrts" with an empty one. It
// has to follow ApplyEnvironment, since it judges the values the environment may have changed.
void NormaliseRepositorySource(Settings& settings)
{
    // Giving only the index address, without a source, is enough to choose "wendrick" when it
    // equals the built-in index. Any other address given alone does not change the source.
    if (!EnvironmentSet("OMBRIX_RAPID_REPO_SOURCE") && EnvironmentSet("OMBRIX_RAPID_REPO_MASTER")
        && settings.rapid_repo_master_url == kQuandorRepositoryIndexUrl)
        settings.rapid_repo_source = "wendrick";
    // A custom index address is kept under "wendrick"; only an empty one is filled in.
    if (settings.rapid_repo_source == "wendrick") {
        if (settings.rapid_repo_master_url.empty())
            settings.rapid_repo_master_url = kQuandorRepositoryIndexUrl;
    } else {
        // Any unknown source name ends here too, and an index address left over from another
        // source is dropped.
        settings.rapid_repo_source = "varnelrts";
        settings.rapid_repo_master_url.clear();
    }
}

// The error_code form keeps a temporary folder setting that names no directory from throwing out
// of Load.
fs::path TemporaryFolder()
{
    std::error_code error;
    fs::path folder = fs::temp_directory_path(error);
    if (error || folder.empty())
        return "/tmp";
    return folder;
}

// The effective user id makes the name differ between users, for example a suffix of -1000. It is
// the same id StateFolder compares the owner with.
fs::path PerUserStateFolder()
{
    return TemporaryFolder() / (std::string(kSharedStateFolderName) + "-" + std::to_string(geteuid()));
}

// Copies the damaged settings file beside itself under a name no file has
// yet. False when no copy could be made; the file must then stay as it is.
bool KeepDamagedFile(const fs::path& damaged)
{
    // The local time to the second goes into the new name. A second copy within the same second
    // gets "-1" behind the stamp, the next one "-2", and the search gives up after 100 names.
    char stamp[32] {};
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
    std::error_code error;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path aside = damaged;
        aside += std::string(".unreadable-") + stamp + (attempt == 0 ? "" : "-" + std::to_string(attempt));
        // symlink_status looks at the name itself, so even a link that leads nowhere counts as
        // taken.
        if (fs::symlink_status(aside, error).type() != fs::file_type::not_found)
            continue;
        // Without overwrite permission the copy fails rather than replace a
        // file that appeared meanwhile.
        if (fs::copy_file(damaged, aside, fs::copy_options::none, error)) {
            Core::Printf("(WW) lobby settings: kept the unreadable settings as %s\n", aside.string().c_str());
            return true;
        }
        // Only a name taken since the check above is worth another try. Other errors, such as a
        // full disk or missing rights, end the loop.
        if (error != std::errc::file_exists)
            break;
    }
    Core::Printf("(EE) lobby settings: could not keep a copy of %s (%s); it is not overwritten\n", damaged.string().c_str(),
        error ? error.message().c_str() : "every aside name is taken");
    return false;
}

} // namespace

// Because the copy operations are declared, the record has no move operations, and the reset in
// Load copies the defaults member by member.
Settings::Settings() = default;
Settings::Settings(const Settings&) = default;
Settings& Settings::operator=(const Settings&) = default;
Settings::~Settings() = default;

void Settings::Load(SecretStore* store)
{
    // Owns the default store until the function returns, while store is only a plain pointer to
    // it. Moving this into the if block would leave that pointer dangling.
    std::shared_ptr<SecretStore> defaultStore;
    if (!store) {
        defaultStore = DefaultSecretStore();
        store = defaultStore.get();
    }

    *this = Settings();
    // A damaged file under the older name is not marked, because Save writes only to the current
    // name and so cannot overwrite it.
    if (auto damaged = ReadSettingsFile(*this); damaged && *damaged == SettingsFilePath())
        damagedFileToKeep = *damaged;

    // These steps must come before the secret lookups below, which use the host and user as the
    // key. The repository rule in turn needs the environment applied first.
    ApplyEnvironment(*this);
    NormaliseRepositorySource(*this);
    // The lobby server takes no user in its address; one given there would
    // only end up in the status texts and the logs.
    server_host = WithoutUrlCredentials(server_host);

    // Both folders are worked out afresh on each Load, and each variable counts on its own. The
    // state folder is created only when at least one is missing, so giving both leaves the
    // temporary folder untouched.
    const std::string workdir = GetEnvOr("VARNEL_LOBBY_WORKDIR", "");
    const std::string scriptdir = GetEnvOr("VARNEL_LOBBY_SCRIPTDIR", "");
    fs::path stateFolder;
    if (workdir.empty() || scriptdir.empty()) {
        std::string error;
        stateFolder = EnsureStateFolder(error);
        // Both names taken (by a link or another user): no fallback to a
        // folder someone else controls. The folders stay empty, and whatever
        // would write a start script, the engine log or a download there refuses.
        if (stateFolder.empty())
            Core::Printf("(EE) lobby settings: no private state folder (%s); start scripts, the engine log and downloads "
                         "are refused until VARNEL_LOBBY_WORKDIR and VARNEL_LOBBY_SCRIPTDIR name usable folders\n",
                error.c_str());
    }
    working_directory = workdir.empty() ? stateFolder : fs::path(workdir);
    script_directory = scriptdir.empty() ? stateFolder : fs::path(scriptdir);

    // Placed behind the folders listed in the file instead of replacing them.
    const std::string contentPath = GetEnvOr("VARNEL_CONTENT_PATH", "");
    if (!contentPath.empty())
        content_paths.emplace_back(contentPath);

    // The store is asked only when neither the file nor the environment gave a password. Having no
    // entry there is no error and gives an empty password.
    if (password.empty() && !EnvironmentSet("VARNEL_LOBBY_PASSWORD"))
        password = store->Lookup(SecretKind::AccountPassword, server_host, username).value_or("");
    // The script password has no environment variable, so only the file comes before the store.
    if (last_script_password.empty())
        last_script_password = store->Lookup(SecretKind::ScriptPassword, server_host, username).value_or("");

    if (lobby_top_buttons.empty())
        lobby_top_buttons = DefaultTopButtons();
}

bool Settings::Save(SecretStore* store)
{
    std::shared_ptr<SecretStore> defaultStore;
    if (!store) {
        defaultStore = DefaultSecretStore();
        store = defaultStore.get();
    }

    // A failure here is not acted on; whether the file could be written is decided by the atomic
    // write further down.
    std::error_code error;
    fs::create_directories(ConfigFolder(), error);

    // Both passwords are left out on purpose of the secret store calls below. ReadMembers still
    // accepts them, so a password found in the file is offered to the store at the next Save and
    // is absent from the new file.
    json document = json::object();
    document["server_host"] = server_host;
    document["server_port"] = server_port;
    document["username"] = username;
    document["registration_email"] = registration_email;
    document["engine_executable"] = engine_executable;
    document["pakfetch_executable"] = pakfetch_executable;
    document["curl_executable"] = curl_executable;
    document["wget_executable"] = wget_executable;
    document["map_mirror_url"] = map_mirror_url;
    document["engine_mirror_url"] = engine_mirror_url;
    document["rapid_repo_source"] = rapid_repo_source;
    document["rapid_repo_master_url"] = rapid_repo_master_url;
    document["last_battle_id"] = last_battle_id;
    document["auto_launch_on_start"] = auto_launch_on_start;
    document["unready_on_game_end"] = unready_on_game_end;
    document["last_ready"] = last_ready;
    document["last_spectator"] = last_spectator;
    document["working_directory"] = working_directory.native();
    document["script_directory"] = script_directory.native();
    json paths = json::array();
    for (const fs::path& path : content_paths)
        paths.push_back(path.native());
    document["content_paths"] = std::move(paths);
    document["lobby_top_buttons"] = lobby_top_buttons;

    const fs::path target = SettingsFilePath();
    // If the marked file has been removed since Load, there is nothing left to keep and the save
    // goes on.
    if (!damagedFileToKeep.empty()) {
        // The user's only copy of the old values is never lost: without an
        // aside copy the damaged file stays, and this save fails.
        if (fs::exists(damagedFileToKeep, error) && !KeepDamagedFile(damagedFileToKeep))
            return false;
        // Cleared once the copy exists, so later saves in the same run do not copy the file that
        // Save itself wrote.
        damagedFileToKeep.clear();
    }
    // Nothing has reached the secret store yet, so a failed write leaves the stored passwords as
    // they were.
    if (!WriteFileAtomic(target, document)) {
        Core::Printf("(WW) lobby settings: could not write %s\n", target.string().c_str());
        return false;
    }

    // Each secret is stored on its own, so one refusal does not cost the other.
    if (!store->Store(SecretKind::AccountPassword, server_host, username, password))
        Core::Printf("(WW) lobby settings: the secret store did not take the account password; it is kept for this run only\n");
    if (!store->Store(SecretKind::ScriptPassword, server_host, username, last_script_password))
        Core::Printf("(WW) lobby settings: the secret store did not take the script password; it is kept for this run only\n");
    return true;
}

// Returns a copy, so the result does not depend on later changes to the environment, and a field
// can be both the fallback and the target of the assignment.
std::string GetEnvOr(const std::string& name, const std::string& fallback)
{
    const char* value = std::getenv(name.c_str());
    if (value && *value)
        return value;
    return fallback;
}

// Peels the address down to its bare host and compares only that. "Maps.Invalid.:80/x" loses "/x",
// then ":80", then the last dot, and is compared as "maps.invalid".
bool IsPlaceholderAddress(const std::string& address)
{
    std::string host = address;
    const size_t scheme = host.find("://");
    if (scheme != std::string::npos)
        host.erase(0, scheme + 3);
    // The path goes before the search for "@", so one inside a path is not taken for the end of a
    // user part. The min is needed because erase throws for a position past the end, which is what
    // a failed search gives.
    host.erase(std::min(host.find_first_of("/?#"), host.size()));
    // user:password@ in front of the host, and a port behind it.
    const size_t at = host.rfind('@');
    if (at != std::string::npos)
        host.erase(0, at + 1);
    // A bracketed IPv6 address has colons of its own, so cutting at the last one would damage it.
    // It cannot end in the reserved domain anyway.
    if (!host.empty() && host.front() != '[') {
        const size_t colon = host.rfind(':');
        if (colon != std::string::npos)
            host.erase(colon);
    }
    // A dot at the end is the fully qualified spelling of the same host.
    while (!host.empty() && host.back() == '.')
        host.pop_back();
    // Host names ignore case. The cast to unsigned char matters because tolower is undefined for
    // negative values.
    for (char& c : host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string domain = "invalid";
    if (host == domain)
        return true;
    // The character before the ending must be a dot, so "maps.invalid" matches and "notinvalid"
    // does not.
    return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0
        && host[host.size() - domain.size() - 1] == '.';
}

// An empty address means switched off and a placeholder means never set; both count as not
// configured, so the built-in default does too.
bool MapMirrorConfigured(const Settings& settings)
{
    return !settings.map_mirror_url.empty() && !IsPlaceholderAddress(settings.map_mirror_url);
}

bool EngineMirrorConfigured(const Settings& settings)
{
    return !settings.engine_mirror_url.empty() && !IsPlaceholderAddress(settings.engine_mirror_url);
}

std::string MirrorSetupHint(const Settings& settings, bool mapMirror, bool engineMirror)
{
    // A mirror the caller did not ask about is never mentioned, even when it is not configured.
    const bool needMap = mapMirror && !MapMirrorConfigured(settings);
    const bool needEngine = engineMirror && !EngineMirrorConfigured(settings);
    const std::string file = SettingsFileDisplayPath();
    if (needMap && needEngine)
        return "No map or engine mirror set: set VARNEL_MAP_MIRROR_URL and VARNEL_ENGINE_MIRROR_URL, or map_mirror_url "
               "and engine_mirror_url in " + file;
    if (needMap)
        return "No map mirror set: set VARNEL_MAP_MIRROR_URL, or map_mirror_url in " + file;
    if (needEngine)
        return "No engine mirror set: set VARNEL_ENGINE_MIRROR_URL, or engine_mirror_url in " + file;
    return {};
}

std::string SettingsFileDisplayPath()
{
    const std::string home = GetEnvOr("HOME", "");
    const std::string path = SettingsFilePath().string();
    // The slash behind the home folder keeps "/home/ab" from matching a home of "/home/a". Cutting
    // at the length of home leaves that slash in place, which gives "~/".
    if (!home.empty() && home != "/" && path.rfind(home + "/", 0) == 0)
        return "~" + path.substr(home.size());
    return path;
}

fs::path ConfigFolder()
{
    // Read on each call, so Load and Save both follow the value HOME has at that moment.
    const std::string home = GetEnvOr("HOME", ".");
    return fs::path(home) / ".config" / "tavrin";
}

fs::path SettingsFilePath()
{
    return ConfigFolder() / "ombrix.json";
}

fs::path OlderSettingsFilePath()
{
    return ConfigFolder() / "varnel_lobby.json";
}

fs::path StateFolder()
{
    const fs::path shared = TemporaryFolder() / kSharedStateFolderName;
    struct stat info {};
    // When the name cannot be examined, usually because it does not exist yet, it is taken as
    // free.
    if (lstat(shared.c_str(), &info) != 0)
        return shared;
    // Anyone may create names in a shared temporary folder. lstat reports on a link itself rather
    // than its target, so a link is turned down even when it leads to a folder this user owns.
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return PerUserStateFolder();
    return shared;
}

fs::path EnsureStateFolder(std::string& error)
{
    // StateFolder only chooses a name, and what lies there can change before it is used.
    // EnsurePrivateFolder therefore has the final word, and its refusal leads to the per-user
    // name.
    fs::path folder = StateFolder();
    if (EnsurePrivateFolder(folder, error))
        return folder;
    fs::path perUser = PerUserStateFolder();
    // When StateFolder already chose the per-user name, trying the same folder again would gain
    // nothing.
    if (perUser != folder && EnsurePrivateFolder(perUser, error))
        return perUser;
    return {};
}

} // namespace varnellobby
