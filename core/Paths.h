// Resource paths and command-line options: one process-wide record resolved from
// the command line, TAVRIN_ environment variables and defaults; the crash-safe
// JSON file writer; the user data and config folder helpers.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct PathsState {
    // Inputs set by the program entry before Paths::Init; each may be empty.
    std::filesystem::path baseDir;
    std::filesystem::path baseAssetsDir;
    std::filesystem::path userDataDir;

    // When set, Paths::Init creates the whole folder tree and migrates the old
    // map-archive cache; otherwise only a few folders.
    bool createFolders { true };
    bool initialized { false };

    std::filesystem::path projectRoot;
    std::filesystem::path assetsDir;
    std::filesystem::path runtimeDir;
    std::filesystem::path cacheDir;
    std::filesystem::path dataDir;
    std::filesystem::path projectsDir;
    std::filesystem::path audioEnvelopeDir;
    std::filesystem::path videoThumbnailsDir;
    std::filesystem::path mapDataDir;
    std::filesystem::path mapArchivesDir;
    std::filesystem::path logsDir;
    std::filesystem::path recordingsDir;
    std::filesystem::path videoFile;
    std::filesystem::path picturesDir;
    std::filesystem::path objFile;
    std::filesystem::path objFilterFile;
    std::filesystem::path menuJsonFile;
    std::filesystem::path demoImageFile;
    std::filesystem::path runtimeImageFile;
    std::filesystem::path fontFile;
    std::filesystem::path windowStateFile;
    std::filesystem::path appConfigFile;
    std::filesystem::path keybindingsFile;
    std::filesystem::path infoLogFile;

    std::vector<std::string> windowsList;
    std::string windowSession;
    std::string windowsOption;
    std::string presetText { "1440p" };
    int windowWidth { 2560 };
    int windowHeight { 1440 };
};

namespace Paths {

// The one process-wide record. Written by Init on the main thread before other
// threads start; read-only afterwards (except the entry's window-size override).
PathsState& State();

// Resolves every value from the arguments (argv[0] is skipped), the
// environment and the defaults. Init(0, nullptr) uses no arguments.
void Init(int argc, const char* const* argv);
// Init(0, nullptr) unless a resolution already happened.
void EnsureInitialized();

// One path or window option: its name ("--assets-dir") and its variable.
struct OptionName {
    const char* name;
    const char* environment;
};
// Every option Init reads, in its own order.
std::vector<OptionName> Options();
// The arguments Init does not read (argv[0] skipped): neither an option, nor
// "--option=value", nor the value an option takes.
std::vector<std::string> UnknownArguments(int argc, const char* const* argv);

// Each makes sure the paths are resolved first.
std::string AssetsDir();
std::string RuntimeDir();
std::string WindowStateFile();
std::string LogsDir();
std::string InfoLogFile();
std::string KeybindingsFile();
std::string ProjectsDir();
std::string MapArchivesDir();

} // namespace Paths

// Writes the JSON (2-space indent, newline at the end) to a unique temporary
// file beside the target, syncs it and renames it over the target. On any
// failure the target is untouched, no temporary file is left, and false is returned.
bool WriteFileAtomic(const std::filesystem::path& path, const nlohmann::json& json);
// The same for plain text, written as it stands. The temporary is created
// exclusively under a random name; the target keeps its permissions, and a new
// file is readable by its owner only.
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view text);

// Claims a folder for this user's private files (logs, start scripts, the
// engine's output): its missing parents are created, the folder itself with
// mode 0700; then it must be a real folder, not a symbolic link, owned by this
// user, and a folder others could enter is made private. False with the
// reason in `error` (the folder's path and what is wrong) otherwise.
bool EnsurePrivateFolder(const std::filesystem::path& folder, std::string& error);

// Opens a private file for writing (logs and the like): created with mode 0600,
// never through a symbolic link at its name; a file of another user or one that
// is not a regular file is refused too, and an existing one others could read
// is made private. `flags` adds O_APPEND or O_TRUNC. The descriptor is
// close-on-exec; -1 with the reason (the path and what is wrong) in `refusal`.
int OpenPrivateFile(const std::filesystem::path& path, int flags, std::string& refusal);

// Renames the file (or folder) to "<file>.bad", or "<file>.bad.N" with the
// smallest free N below kMaxAsideCopies, never replacing an earlier copy.
// Returns the new path, or an empty path (and the reason in `error`) when
// the entry stays where it is.
inline constexpr int kMaxAsideCopies = 100;
std::filesystem::path MoveAside(const std::filesystem::path& file, std::error_code& error);

// Moves one entry of the old map-archive cache to its new place; an existing
// destination wins. Failures are reported on standard error, never thrown.
void MigrateMapCacheEntry(const std::filesystem::path& source, const std::filesystem::path& destination);

// Writes the path in double quotes, with backslashes and quotes escaped.
void QuotePathForMessage(std::ostream& out, const std::filesystem::path& path);

// XDG_DATA_HOME/Ombrix, else HOME/.local/share/Ombrix, else ./Ombrix (not created).
std::filesystem::path DataDirectory();
// The application's ini file: XDG_CONFIG_HOME/Ombrix, else HOME/.config/Ombrix,
// else the data folder; joined with "ombrix.ini".
std::filesystem::path ConfigFilePath();
// weakly_canonical of the path, or the path unchanged when that fails.
std::filesystem::path CanonicalPathOrSelf(const std::filesystem::path& path);
