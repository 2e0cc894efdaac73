// The lobby's persistent settings record with its file, environment overrides
// and secret-store entries, plus the config and state folder locations.
// Relies on core's atomic JSON writer and the lobby's secret store seam.
#pragma once

#include "core/Paths.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace varnellobby {

class SecretStore;

// Built-in addresses; each can be replaced by a setting or its environment variable.
inline constexpr char kDefaultLobbyServerHost[] = "lobby.ombrix.invalid";
inline constexpr char kDefaultMapMirrorUrl[] = "https://maps.ombrix.invalid/varnel/maps";
inline constexpr char kDefaultEngineMirrorUrl[] = "https://releases.ombrix.invalid/torvik/releases/download";
inline constexpr char kQuandorRepositoryIndexUrl[] = "https://packages.quandor.invalid/repos.gz";
inline constexpr int32_t kDefaultLobbyServerPort = 8200;

struct Settings {
    Settings();
    Settings(const Settings&);
    Settings& operator=(const Settings&);
    ~Settings();

    // Defaults, then the settings file (or its older name), then the
    // environment, then the secret store. Never fails. A null store means
    // DefaultSecretStore().
    void Load(SecretStore* store = nullptr);
    // Writes the settings file atomically and the two secrets, each secret on
    // its own (a refusal is logged; the value stays for this run). False when
    // the file could not be written (the secrets are then not stored either),
    // or when a damaged settings file could not be copied aside first (the
    // file is then left as it was).
    bool Save(SecretStore* store = nullptr);

    std::string server_host { kDefaultLobbyServerHost };
    int32_t server_port { kDefaultLobbyServerPort };
    std::string username { "guest" };
    std::string password;
    std::string registration_email;
    std::string engine_executable;
    std::string pakfetch_executable;
    std::string curl_executable;
    std::string wget_executable;
    std::string map_mirror_url { kDefaultMapMirrorUrl };
    std::string engine_mirror_url { kDefaultEngineMirrorUrl };
    std::string rapid_repo_source { "varnelrts" };
    std::string rapid_repo_master_url;
    int32_t last_battle_id { -1 };
    std::string last_script_password;
    bool auto_launch_on_start { false };
    bool unready_on_game_end { false };
    bool last_ready { false };
    bool last_spectator { false };
    // Empty when no private folder could be had (see EnsureStateFolder):
    // nothing may then be written for these folders.
    std::filesystem::path working_directory;
    std::filesystem::path script_directory;
    std::vector<std::filesystem::path> content_paths;
    std::vector<std::string> lobby_top_buttons;

    // The settings file as read when its content could not be taken whole
    // (does not parse, or reading stopped at a malformed member). The next Save
    // copies it aside once before overwriting it, so the user's values survive.
    std::filesystem::path damagedFileToKeep;
};

// The environment variable's value when it is set and not empty, else fallback.
std::string GetEnvOr(const std::string& name, const std::string& fallback);

// Whether an address names a placeholder host: one under the reserved
// ".invalid" domain (with or without a scheme, port or path). The built-in
// addresses are such placeholders; nothing is ever fetched from them.
bool IsPlaceholderAddress(const std::string& address);
// A map or engine mirror is configured when its address is set and is not a
// placeholder.
bool MapMirrorConfigured(const Settings& settings);
bool EngineMirrorConfigured(const Settings& settings);
// One line telling what to set for the mirrors that are not configured among
// the ones asked about; empty when all of those are configured.
std::string MirrorSetupHint(const Settings& settings, bool mapMirror, bool engineMirror);
// The settings file as the user would type it: "~/" for the home folder.
std::string SettingsFileDisplayPath();

// "tavrin" in ".config" of HOME (or of the current folder without HOME).
std::filesystem::path ConfigFolder();
std::filesystem::path SettingsFilePath();
// The older settings file, read only when the settings file cannot be opened.
std::filesystem::path OlderSettingsFilePath();
// "tavrin-varnel-lobby" in the system's temporary folder, or a per-user name
// when the shared name is taken by someone else or is a symlink. Creates nothing.
std::filesystem::path StateFolder();
// StateFolder made private with EnsurePrivateFolder, falling back to the
// per-user name when the shared one cannot be used. Empty with an error text
// when neither works.
std::filesystem::path EnsureStateFolder(std::string& error);

} // namespace varnellobby
