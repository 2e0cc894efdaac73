// Resolution of the resource paths and window options, the atomic JSON writer,
// the map-cache migration and the user folder helpers. Relies on the C++
// filesystem library, POSIX fsync and nlohmann::json.
#include "core/Paths.h"

#include "core/TextUtil.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Serialises initialisation: Paths::Init and Paths::EnsureInitialized hold this lock while
// InitLocked runs. The mutex is not recursive, so nothing reached from InitLocked may call a Paths
// accessor, which would lock it again and hang.
std::mutex& InitMutex()
{
    static std::mutex mutex;
    return mutex;
}

// An unset variable and an empty one both come back as an empty string, so callers test only
// empty() to mean "not given".
std::string EnvText(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Options that take one value; --window-session is handled apart because it
// takes a list. Table order is the order "--name=value" forms are matched in.
enum OptionIndex {
    kProjectRoot,
    kAssetsDir,
    kRuntimeDir,
    kLogsDir,
    kVideo,
    kObj,
    kObjFilter,
    kMenuJson,
    kDemoImage,
    kRuntimeImage,
    kFont,
    kWindowState,
    kInfoLog,
    kWindowSession,
    kWindows,
    kGfxPreset,
    kWindowSize,
    // Sizes both kOptions and the values array in InitLocked, so it has to stay last.
    kOptionCount
};

// The name carries its leading dashes, since arguments are compared with it whole. The environment
// variable is consulted when the command line gave no value or an empty one.
struct OptionSpec {
    const char* name;
    const char* environment;
};

// Rows are found by OptionIndex, so they must keep the enum's order. A new option needs a row and
// an enumerator at the same position; a missing row would leave null pointers at the end, which
// the string comparisons cannot take.
constexpr OptionSpec kOptions[kOptionCount] = {
    { "--project-root", "TAVRIN_PROJECT_ROOT" },
    { "--assets-dir", "TAVRIN_ASSETS_DIR" },
    { "--runtime-dir", "TAVRIN_RUNTIME_DIR" },
    { "--logs-dir", "TAVRIN_LOGS_DIR" },
    { "--video", "TAVRIN_VIDEO_FILE" },
    { "--obj", "TAVRIN_OBJ_FILE" },
    { "--obj-filter", "TAVRIN_OBJ_FILTER_FILE" },
    { "--menu-json", "TAVRIN_MENU_JSON_FILE" },
    { "--demo-image", "TAVRIN_DEMO_IMAGE_FILE" },
    { "--runtime-image", "TAVRIN_RUNTIME_IMAGE_FILE" },
    { "--font", "TAVRIN_FONT_FILE" },
    { "--window-state", "TAVRIN_WINDOW_STATE_FILE" },
    { "--info-log", "TAVRIN_INFO_LOG_FILE" },
    { "--window-session", "TAVRIN_WINDOW_SESSION" },
    { "--windows", "TAVRIN_WINDOWS" },
    { "--gfxpreset", "TAVRIN_GFX_PRESET" },
    { "--window-size", "TAVRIN_WINDOW_SIZE" },
};

// The project marker: the build description at the top of the source tree.
constexpr const char* kProjectMarker = "CMakeLists.txt";

// A path that cannot be examined counts as absent, so a permission error does not stop start-up.
bool ExistsNoThrow(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

// Leading blanks, an optional sign and digits; anything after is ignored.
std::optional<int> LeadingInt(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    // std::from_chars accepts a minus sign but no plus, so the plus is stepped over by hand.
    if (at < text.size() && text[at] == '+')
        ++at;
    int value = 0;
    const char* begin = text.data() + at;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(begin, end, value);
    // Text without digits and numbers too large for an int both give nullopt. "1440 px" gives
    // 1440, because parsing stops at the blank.
    if (error != std::errc() || ptr == begin)
        return std::nullopt;
    return value;
}

// Paths from the command line or the environment are made absolute first, so a
// relative one means the same folder whatever the program later changes to.
fs::path ResolveGiven(const std::string& value)
{
    // fs::absolute needs the current folder; when that cannot be read, the value is used as it was
    // given.
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(value), error);
    return CanonicalPathOrSelf(error ? fs::path(value) : absolute);
}

void CreateFolder(const fs::path& path)
{
    // parent_path() of a bare file name is empty, and there is then nothing to create.
    if (path.empty())
        return;
    std::error_code ignored;
    fs::create_directories(path, ignored);
}

// Moves map archives from their place under the cache folder to mapArchivesDir. It runs on each
// initialisation with createFolders set and returns early once the old folder is gone.
void MigrateMapCache(const PathsState& state)
{
    const fs::path oldFolder = state.cacheDir / "varnel-map-archives";
    if (state.cacheDir.empty() || state.mapArchivesDir.empty() || oldFolder == state.mapArchivesDir)
        return;
    if (!ExistsNoThrow(oldFolder))
        return;
    CreateFolder(state.mapArchivesDir);
    std::error_code error;
    fs::directory_iterator it(oldFolder, error);
    const fs::directory_iterator end;
    // Collect first: entries are moved away while iterating otherwise.
    std::vector<fs::path> entries;
    while (!error && it != end) {
        entries.push_back(it->path());
        it.increment(error);
    }
    // Each entry is moved by itself, so archives already in the new folder stay and one failed
    // entry does not hold back the others.
    for (const fs::path& entry : entries)
        MigrateMapCacheEntry(entry, state.mapArchivesDir / entry.filename());
    std::error_code ignored;
    // Entries that could not be moved keep the old folder alive, and the next start tries them
    // again.
    if (fs::is_empty(oldFolder, ignored) && !ignored)
        fs::remove(oldFolder, ignored);
}

// Fills the state in dependency order: arguments, then environment, then defaults built from
// fields set just before. The caller must hold InitMutex. With argc 0 the argument loop does
// nothing and only environment and defaults count.
void InitLocked(PathsState& state, int argc, const char* const* argv)
{
    std::string values[kOptionCount];
    std::vector<std::string> windowsList;
    std::string sessionName;

    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv && argv[i] ? argv[i] : "";
        if (argument == kOptions[kWindowSession].name) {
            // Takes every word up to the next one starting with "--". For "--window-session a b
            // --font f.ttf" the list becomes a, b and the loop goes on at --font. Empty words are
            // consumed but not stored.
            while (i + 1 < argc) {
                const std::string next = argv[i + 1] ? argv[i + 1] : "";
                if (next.rfind("--", 0) == 0)
                    break;
                ++i;
                if (next.empty())
                    continue;
                windowsList.push_back(next);
                if (sessionName.empty())
                    sessionName = next;
            }
            continue;
        }
        bool matched = false;
        for (int option = 0; option < kOptionCount; ++option) {
            if (option == kWindowSession || argument != kOptions[option].name)
                continue;
            matched = true;
            // The next argument is the value whatever it looks like, and the extra step keeps it
            // from being read as an option. A name at the very end has no value and changes
            // nothing; a repeated option keeps its last value.
            if (i + 1 < argc) {
                values[option] = argv[i + 1] ? argv[i + 1] : "";
                ++i;
            }
            break;
        }
        if (matched)
            continue;
        for (int option = 0; option < kOptionCount; ++option) {
            // The "=" belongs to the prefix so that one name cannot match a longer one:
            // "--obj-filter=x" does not start with "--obj=".
            const std::string prefix = std::string(kOptions[option].name) + "=";
            if (argument.rfind(prefix, 0) != 0)
                continue;
            const std::string rest = argument.substr(prefix.size());
            if (option == kWindowSession) {
                sessionName = rest;
                if (!rest.empty())
                    windowsList.push_back(rest);
            } else {
                values[option] = rest;
            }
            break;
        }
    }

    // The command line wins over the environment. An explicit empty value, as in "--font=", counts
    // as not given and lets the variable through.
    for (int option = 0; option < kOptionCount; ++option) {
        if (option == kWindowSession)
            continue;
        if (values[option].empty())
            values[option] = EnvText(kOptions[option].environment);
    }
    if (sessionName.empty())
        sessionName = EnvText(kOptions[kWindowSession].environment);

    const std::string home = EnvText("HOME");
    const bool haveHome = !home.empty();

    // The fallback is called only when no value was given, and at that moment, so it may read
    // state fields only if they were assigned further up. Moving one of these assignments above a
    // field it uses would build a path from an empty or old value.
    auto pick = [&](OptionIndex option, const std::function<fs::path()>& fallback) {
        return values[option].empty() ? fallback() : ResolveGiven(values[option]);
    };

    // These three are inputs that must be in the state before initialisation; an empty one leaves
    // the choice to the defaults below.
    const fs::path baseDir = CanonicalPathOrSelf(state.baseDir);
    const fs::path baseAssetsDir = CanonicalPathOrSelf(state.baseAssetsDir);
    const fs::path userDataDir = CanonicalPathOrSelf(state.userDataDir);

    state.projectRoot = pick(kProjectRoot, [&] {
        if (!baseDir.empty())
            return baseDir;
        std::error_code error;
        fs::path current = fs::current_path(error);
        if (error)
            return fs::path(".");
        // Started in a build folder directly below the source tree, the program still finds the
        // root: from /src/build, with the marker only in /src, the result is /src. Only one level
        // up is tried.
        if (!ExistsNoThrow(current / kProjectMarker) && current.has_parent_path()
            && ExistsNoThrow(current.parent_path() / kProjectMarker))
            return current.parent_path();
        return current;
    });
    state.assetsDir = pick(kAssetsDir, [&] {
        return baseAssetsDir.empty() ? state.projectRoot / "assets" : baseAssetsDir;
    });
    state.runtimeDir = pick(kRuntimeDir, [&] {
        return userDataDir.empty() ? state.projectRoot / "runtime" : userDataDir;
    });
    state.cacheDir = state.runtimeDir / "cache";
    // With HOME set, the data folder lies outside runtimeDir, so --runtime-dir does not move the
    // map archives; without HOME they follow it.
    state.dataDir = haveHome ? fs::path(home) / ".local" / "share" / "tavrin"
                             : state.runtimeDir / "data";
    state.projectsDir = state.runtimeDir / "projects";
    state.audioEnvelopeDir = state.cacheDir / "audio-envelope";
    state.videoThumbnailsDir = state.cacheDir / "video-thumbnails";
    state.mapDataDir = state.dataDir / "varnel-maps";
    state.mapArchivesDir = state.mapDataDir / "archives";
    state.logsDir = pick(kLogsDir, [&] { return state.runtimeDir / "logs"; });
    state.recordingsDir = state.runtimeDir / "recordings";
    state.videoFile = pick(kVideo, [&] {
        return haveHome ? fs::path(home) / "Videos" / "demo.mp4" : fs::path("demo.mp4");
    });
    state.picturesDir = haveHome ? CanonicalPathOrSelf(fs::path(home) / "Pictures") : fs::path("$HOME/Pictures");
    state.objFile = pick(kObj, [&] { return state.assetsDir / "demo_model.obj"; });
    state.objFilterFile = pick(kObjFilter, [&] { return state.assetsDir / "demo_model_filter.json"; });
    state.menuJsonFile = pick(kMenuJson, [&] { return state.assetsDir / "menu_window2.json"; });
    state.demoImageFile = pick(kDemoImage, [&] { return state.assetsDir / "window2_image_button.jpg"; });
    state.runtimeImageFile = pick(kRuntimeImage, [&] { return state.projectRoot / "image.png"; });
    state.fontFile = pick(kFont, [&] { return state.assetsDir / "JetBrainsMono-Medium.ttf"; });
    state.windowStateFile = pick(kWindowState, [&] { return state.runtimeDir / "state" / "window-state.json"; });
    state.appConfigFile = state.runtimeDir / "state" / "app-config.json";
    state.keybindingsFile = state.runtimeDir / "state" / "keybindings.json";
    state.infoLogFile = pick(kInfoLog, [&] { return state.logsDir / "infolog.txt"; });

    // The collected list comes first, then the environment's session name, then "all". The list
    // therefore has at least one element when front() is called below.
    if (windowsList.empty())
        windowsList.push_back(sessionName.empty() ? std::string("all") : sessionName);
    state.windowsList = windowsList;
    state.windowSession = state.windowsList.front();
    state.windowsOption = values[kWindows];

    const std::string preset = ToLower(values[kGfxPreset]);
    if (preset == "4k" || preset == "2160p") {
        state.presetText = "2160p";
        state.windowWidth = 3840;
        state.windowHeight = 2160;
    } else if (preset == "1080p") {
        state.presetText = "1080p";
        state.windowWidth = 1920;
        state.windowHeight = 1080;
    } else {
        // An empty or unknown preset ends here, so the window size is set in every case before
        // --window-size is looked at.
        state.presetText = "1440p";
        state.windowWidth = 2560;
        state.windowHeight = 1440;
    }

    // An explicit size overrides the preset, but only as a whole. "1280x720" splits at index 4
    // into 1280 and 720 and also becomes the preset text; "300x200" is below the 320 by 240
    // minimum and leaves the preset untouched.
    const std::string& size = values[kWindowSize];
    const std::size_t split = size.find_first_of("xX,");
    if (!size.empty() && split != std::string::npos) {
        const std::optional<int> width = LeadingInt(std::string_view(size).substr(0, split));
        const std::optional<int> height = LeadingInt(std::string_view(size).substr(split + 1));
        if (width && height && *width >= 320 && *height >= 240) {
            state.windowWidth = *width;
            state.windowHeight = *height;
            state.presetText = size;
        }
    }

    // Without createFolders the map cache is not migrated either, and only the projects folder and
    // the parents of the window state and log files are made.
    if (state.createFolders) {
        for (const fs::path& folder : { state.runtimeDir, state.runtimeDir / "state", state.cacheDir, state.dataDir,
                 state.projectsDir, state.audioEnvelopeDir, state.videoThumbnailsDir, state.mapDataDir,
                 state.mapArchivesDir, state.runtimeDir / "temp", state.runtimeDir / "snapshots",
                 state.runtimeDir / "screenshots", state.recordingsDir, state.logsDir })
            CreateFolder(folder);
        MigrateMapCache(state);
    } else {
        CreateFolder(state.projectsDir);
    }
    CreateFolder(state.windowStateFile.parent_path());
    CreateFolder(state.infoLogFile.parent_path());

    // Set last: if something above throws, the flag is not raised by this run, and an earlier
    // failure leaves the next EnsureInitialized to try again.
    state.initialized = true;
}

// Shared body of the accessors: resolves the paths on first use, then returns the chosen field as
// a new string. An accessor called before Paths::Init works from environment and defaults and
// creates those folders; a later Init resolves everything again.
std::string Resolved(fs::path PathsState::*member)
{
    Paths::EnsureInitialized();
    return (Paths::State().*member).string();
}

} // namespace

// Hands out the one state object without locking or resolving anything, so inputs such as baseDir
// and createFolders can be set before Init reads them.
PathsState& Paths::State()
{
    static PathsState state;
    return state;
}

std::vector<Paths::OptionName> Paths::Options()
{
    std::vector<OptionName> names;
    for (const OptionSpec& option : kOptions)
        names.push_back({ option.name, option.environment });
    return names;
}

// Walks the arguments by the same rules as InitLocked but stores nothing, so a change to the
// parsing there has to be repeated here. For "--font a.ttf --fnt b.ttf" the first pair is skipped,
// and both "--fnt" and "b.ttf" are returned.
std::vector<std::string> Paths::UnknownArguments(int argc, const char* const* argv)
{
    std::vector<std::string> unknown;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv && argv[i] ? argv[i] : "";
        if (argument == kOptions[kWindowSession].name) {
            // Its list runs up to the next "--" argument.
            while (i + 1 < argc && !(argv[i + 1] && std::string(argv[i + 1]).rfind("--", 0) == 0))
                ++i;
            continue;
        }
        bool known = false;
        for (const OptionSpec& option : kOptions) {
            if (argument == option.name) {
                // Steps over the option's value, which would otherwise be reported as unknown.
                ++i;
                known = true;
                break;
            }
            if (argument.rfind(std::string(option.name) + "=", 0) == 0) {
                known = true;
                break;
            }
        }
        if (!known)
            unknown.push_back(argument);
    }
    return unknown;
}

// Resolves again on every call, even when the state is already initialised, so the arguments
// replace what an earlier accessor settled on.
void Paths::Init(int argc, const char* const* argv)
{
    std::lock_guard lock(InitMutex());
    InitLocked(State(), argc, argv);
}

void Paths::EnsureInitialized()
{
    std::lock_guard lock(InitMutex());
    if (!State().initialized)
        InitLocked(State(), 0, nullptr);
}

std::string Paths::AssetsDir() { return Resolved(&PathsState::assetsDir); }
std::string Paths::RuntimeDir() { return Resolved(&PathsState::runtimeDir); }
std::string Paths::WindowStateFile() { return Resolved(&PathsState::windowStateFile); }
std::string Paths::LogsDir() { return Resolved(&PathsState::logsDir); }
std::string Paths::InfoLogFile() { return Resolved(&PathsState::infoLogFile); }
std::string Paths::KeybindingsFile() { return Resolved(&PathsState::keybindingsFile); }
std::string Paths::ProjectsDir() { return Resolved(&PathsState::projectsDir); }
std::string Paths::MapArchivesDir() { return Resolved(&PathsState::mapArchivesDir); }

// Writes the text to a temporary file, flushes it and renames it over the target, so a reader
// finds the old content or the new, not a half-written file. Missing parent folders are created.
// False means the target was not replaced.
bool WriteFileAtomic(const fs::path& path, std::string_view text)
{
    if (path.empty())
        return false;
    const fs::path parent = path.parent_path();
    if (!parent.empty()) {
        std::error_code error;
        fs::create_directories(parent, error);
        if (error)
            return false;
    }

    // A fresh name beside the target, created exclusively: nothing planted at
    // a guessed name (a link, say) is ever followed or written through.
    std::string pattern = path.string() + ".tmp.XXXXXX";
    // mkostemp replaces the six X's in pattern with the name it chose, which is why the temporary
    // path is built only afterwards. Being in the target's folder keeps the later rename within
    // one file system.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const fs::path temporary(pattern);
    auto discard = [&temporary] {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    };

    // A file the user made more (or less) private keeps its permissions; a
    // new one stays readable by its owner only.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);

    // write may take fewer bytes than asked: if 4 of 10 go out, offset becomes 4 and the next call
    // offers the remaining 6. An interrupted call is repeated; a count of 0 is treated as failure
    // so the loop cannot spin. Empty text skips the loop and gives an empty file.
    bool written = true;
    std::size_t offset = 0;
    while (written && offset < text.size()) {
        const ssize_t count = ::write(fd, text.data() + offset, text.size() - offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            written = false;
        else
            offset += static_cast<std::size_t>(count);
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // a file without its content.
    written = written && ::fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even when an earlier
    // step failed.
    written = ::close(fd) == 0 && written;
    if (!written) {
        discard();
        return false;
    }

    std::error_code renameError;
    fs::rename(temporary, path, renameError);
    if (renameError) {
        discard();
        return false;
    }

    // Flushing the folder makes the rename itself last through a crash. Its failure does not
    // change the result, because the new file is already in place.
    const fs::path folder = parent.empty() ? fs::path(".") : parent;
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

// Indents by two spaces and ends with a newline. Invalid UTF-8 in a string is written as the
// replacement character instead of making dump throw; any other exception gives false before the
// target is touched.
bool WriteFileAtomic(const fs::path& path, const nlohmann::json& json)
{
    std::string text;
    try {
        text = json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception&) {
        return false;
    }
    text += '\n';
    // The explicit string_view selects the text overload; a std::string could convert to either
    // parameter type.
    return WriteFileAtomic(path, std::string_view(text));
}

// Creates the folder, or accepts an existing one only if it is a real folder of the effective
// user, then closes it to group and others. On failure error says why; on success it is left as it
// was.
bool EnsurePrivateFolder(const fs::path& folder, std::string& error)
{
    if (folder.empty()) {
        error = "no folder given";
        return false;
    }
    if (folder.has_parent_path()) {
        std::error_code parentError;
        // Missing parents get ordinary permissions; only the last folder is made with mode 0700.
        fs::create_directories(folder.parent_path(), parentError);
        if (parentError) {
            error = folder.parent_path().string() + ": " + parentError.message();
            return false;
        }
    }
    // An existing entry is no failure here; the checks below decide whether it is acceptable.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = folder.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // lstat describes the entry itself, so a link is seen as a link; stat would report the folder
    // it points to.
    if (::lstat(folder.c_str(), &info) != 0) {
        error = folder.string() + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        error = folder.string() + " is a symbolic link";
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = folder.string() + " is not a folder";
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        error = folder.string() + " belongs to another user";
        return false;
    }
    // The mask picks the group and other bits: 0755 leaves 055 and is cut to 0700, while 0700
    // leaves 0 and is not touched.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        error = folder.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Opens a file for writing, creating it if needed, with the caller's extra flags added. Returns a
// descriptor the caller must close, or -1 with the reason in refusal, which is empty after
// success.
int OpenPrivateFile(const fs::path& path, int flags, std::string& refusal)
{
    refusal.clear();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | flags, 0600);
    if (fd < 0) {
        // With O_NOFOLLOW, open reports a link as the last path component as ELOOP, so that error
        // gets a clearer message.
        refusal = path.string() + (errno == ELOOP ? std::string(" is a symbolic link") : ": " + std::string(std::strerror(errno)));
        return -1;
    }
    struct stat info {};
    // fstat asks about the open descriptor rather than the path, so the checks concern the very
    // file that will be written.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        refusal = path.string() + " is not a regular file of this user";
        return -1;
    }
    // The mode given to open applies only to a newly created file; an older one with 0644 is
    // narrowed here.
    if ((info.st_mode & 077) != 0)
        ::fchmod(fd, 0600);
    return fd;
}

// Renames the file to the first free name among ".bad", ".bad.1", ".bad.2" and so on, without
// replacing an earlier copy. Returns the new path, or an empty path with error set.
fs::path MoveAside(const fs::path& file, std::error_code& error)
{
    error.clear();
    for (int copy = 0; copy < kMaxAsideCopies; ++copy) {
        fs::path aside = file;
        aside += copy == 0 ? std::string(".bad") : ".bad." + std::to_string(copy);
        // RENAME_NOREPLACE makes the kernel refuse a taken name with EEXIST, so test and rename
        // are one step. If "a.json.bad" exists, the next round tries "a.json.bad.1".
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        // EINVAL and ENOSYS mean that exclusive rename is not supported and lead to the fallback.
        // Other errors, such as a missing source, would not improve with another name and end the
        // search.
        if (errno != EINVAL && errno != ENOSYS) {
            error.assign(errno, std::generic_category());
            return {};
        }
        // A file system without exclusive rename: check, then rename.
        std::error_code probe;
        // symlink_status does not follow links, so even a link to nothing counts as a taken name.
        if (fs::exists(fs::symlink_status(aside, probe)))
            continue;
        fs::rename(file, aside, error);
        return error ? fs::path() : aside;
    }
    error = std::make_error_code(std::errc::file_exists);
    return {};
}

// Puts the path in double quotes and a backslash before quotes and backslashes inside it, so the
// message shows where the path begins and ends.
void QuotePathForMessage(std::ostream& out, const fs::path& path)
{
    out << '"';
    for (char c : path.string()) {
        if (c == '\\' || c == '"')
            out << '\\';
        out << c;
    }
    out << '"';
}

// Moves one file or folder, merging folder into folder by calling itself for each child. Problems
// are printed or ignored, not thrown, so InitLocked carries on. Each level catches its own
// exceptions, which lets the remaining siblings continue.
void MigrateMapCacheEntry(const fs::path& source, const fs::path& destination)
{
    try {
        if (source.empty() || destination.empty() || source == destination)
            return;
        std::error_code error;
        if (!fs::exists(fs::symlink_status(source, error)))
            return;
        if (destination.has_parent_path())
            fs::create_directories(destination.parent_path(), error);

        error.clear();
        const bool destinationExists = fs::exists(fs::symlink_status(destination, error));
        if (!destinationExists) {
            // The cheap way first. It fails when cache and data lie on different file systems, and
            // the copy below then does the work.
            fs::rename(source, destination, error);
            if (!error)
                return;
            std::error_code copyError;
            fs::copy(source, destination,
                fs::copy_options::recursive | fs::copy_options::overwrite_existing, copyError);
            if (copyError) {
                std::ostringstream message;
                message << "Tavrin: failed to migrate Varnel map cache entry from ";
                QuotePathForMessage(message, source);
                message << " to ";
                QuotePathForMessage(message, destination);
                message << ": " << copyError.message() << "\n";
                std::cerr << message.str();
                return;
            }
            // Reached only after a complete copy; after a failed one the source stays for another
            // attempt.
            std::error_code ignored;
            fs::remove_all(source, ignored);
            return;
        }

        std::error_code ignored;
        // With a and b in the source and a in the destination folder, b is moved across and, if a
        // is a file, the source's a is deleted.
        if (fs::is_directory(source, ignored) && fs::is_directory(destination, ignored)) {
            std::vector<fs::path> entries;
            fs::directory_iterator it(source, error);
            const fs::directory_iterator end;
            while (!error && it != end) {
                entries.push_back(it->path());
                it.increment(error);
            }
            for (const fs::path& entry : entries)
                MigrateMapCacheEntry(entry, destination / entry.filename());
            // A child that could not be moved keeps its source folder from being removed.
            if (fs::is_empty(source, ignored) && !ignored)
                fs::remove(source, ignored);
            return;
        }
        // Not both folders: the entry already at the destination wins.
        fs::remove_all(source, ignored);
    } catch (const std::exception& error) {
        std::cerr << "Tavrin: failed to migrate Varnel map cache entry: " << error.what() << "\n";
    }
}

// Independent of PathsState: it reads the environment on each call and creates nothing.
// XDG_DATA_HOME comes first, then HOME, then the current folder.
fs::path DataDirectory()
{
    const std::string dataHome = EnvText("XDG_DATA_HOME");
    if (!dataHome.empty())
        return fs::path(dataHome) / "Ombrix";
    const std::string home = EnvText("HOME");
    if (!home.empty())
        return fs::path(home) / ".local" / "share" / "Ombrix";
    std::error_code error;
    const fs::path current = fs::current_path(error);
    return (error ? fs::path(".") : current) / "Ombrix";
}

fs::path ConfigFilePath()
{
    const std::string configHome = EnvText("XDG_CONFIG_HOME");
    fs::path folder;
    if (!configHome.empty()) {
        folder = fs::path(configHome) / "Ombrix";
    } else {
        const std::string home = EnvText("HOME");
        // Without HOME the settings file goes into the data folder, which may still come from
        // XDG_DATA_HOME.
        folder = home.empty() ? DataDirectory() : fs::path(home) / ".config" / "Ombrix";
    }
    return folder / "ombrix.ini";
}

// weakly_canonical resolves links in the part of the path that exists and tidies the rest as text,
// so it also works for files not yet created. An empty path stays empty, which InitLocked relies
// on to tell that a base folder was not given.
fs::path CanonicalPathOrSelf(const fs::path& path)
{
    if (path.empty())
        return path;
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    return error ? path : canonical;
}
