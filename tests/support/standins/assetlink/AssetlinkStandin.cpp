// Stand-in content library for tests. It exports the entry points the lobby
// binds and plays a game's archives with plain folders:
// - $ASSETLINK_STANDIN_ARCHIVES/<name>/ is the archive called <name>; an
//   absolute path to a folder is an archive too.
// - <archive>/sides.txt holds the side names, one a line.
// - every other file of the folder is a file of the virtual file system,
//   named by its path relative to the archive folder.
// - $ASSETLINK_STANDIN_LOG, when set, receives one line per call that changes
//   state ("Init", "UnInit", "AddAllArchives <name>", "RemoveAllArchives").
// - $ASSETLINK_STANDIN_INIT_ERRORS="a;b" makes Init fail with those error
//   texts; $ASSETLINK_STANDIN_INIT_FAIL=1 makes it fail without any.
// Built variants: ASSETLINK_STANDIN_REQUIRED_ONLY leaves out the optional
// entry points; ASSETLINK_STANDIN_LACKS_FILESIZE leaves out FileSizeVFS.
#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file is held in memory whole. The position never passes the end of the bytes, which
// ReadFileVFS relies on when it subtracts the two.
struct OpenFile {
    std::vector<char> bytes;
    size_t position { 0 };
};

// All entry points share this state. The sides are derived from the active archives and must be
// rebuilt whenever those change, while the listing belongs to the latest InitDirListVFS call.
// Handles start at 1 because OpenFileVFS returns 0 for failure.
struct StandinState {
    bool ready { false };
    std::vector<fs::path> active;
    std::vector<std::string> sides;
    std::deque<std::string> errors;
    std::map<int, OpenFile> files;
    int nextHandle { 1 };
    std::vector<std::string> listing;
};

StandinState& State()
{
    static StandinState state;
    return state;
}

// An unset variable and an empty one both come back as an empty string, so callers treat them
// alike.
std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

void Record(const std::string& line)
{
    const std::string log = Env("ASSETLINK_STANDIN_LOG");
    if (!log.empty()) {
        // The temporary stream appends and closes within this statement, so a test can read the
        // line as soon as the call has returned.
        std::ofstream(log, std::ios::app) << line << "\n";
    }
}

// Refuses ".." anywhere in the name, so even "a..b" is turned down, along with empty and absolute
// names.
bool NameStaysInside(const std::string& name)
{
    return !name.empty() && name.find("..") == std::string::npos && name.front() != '/';
}

// An absolute path counts if it is a folder; any other name must be a single folder directly below
// the archives root. An empty path means not found. The error_code overloads report file system
// errors without throwing through the C entry points.
fs::path ArchiveFolder(const std::string& name)
{
    std::error_code ec;
    if (!name.empty() && name.front() == '/' && fs::is_directory(name, ec)) {
        return name;
    }
    const std::string root = Env("ASSETLINK_STANDIN_ARCHIVES");
    if (root.empty() || !NameStaysInside(name) || name.find('/') != std::string::npos) {
        return {};
    }
    fs::path folder = fs::path(root) / name;
    return fs::is_directory(folder, ec) ? folder : fs::path();
}

// Rebuilds the list from scratch in the order the archives were added. Blank lines are skipped, an
// archive without sides.txt adds nothing, and an archive added twice lists its sides twice.
void ReloadSides()
{
    StandinState& state = State();
    state.sides.clear();
    for (const fs::path& folder : state.active) {
        std::ifstream in(folder / "sides.txt");
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty()) {
                state.sides.push_back(line);
            }
        }
    }
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int Init(int, int)
{
    Record("Init");
    StandinState& state = State();
    const std::string errors = Env("ASSETLINK_STANDIN_INIT_ERRORS");
    // Configured error texts take precedence over the plain failure switch. "a;b" queues "a" and
    // then "b" for GetNextError, and ready is left as it was.
    if (!errors.empty()) {
        std::stringstream parts(errors);
        std::string part;
        while (std::getline(parts, part, ';')) {
            state.errors.push_back(part);
        }
        return 0;
    }
    if (Env("ASSETLINK_STANDIN_INIT_FAIL") == "1") {
        return 0;
    }
    state.ready = true;
    return 1;
}

__attribute__((visibility("default"))) int UnInit()
{
    Record("UnInit");
    // Replacing the whole state also drops open files, queued errors and the listing, and handle
    // numbers start again at 1.
    State() = StandinState {};
    return 1;
}

#ifndef ASSETLINK_STANDIN_REQUIRED_ONLY
// Files that are already open stay readable, since their bytes were loaded when they were opened.
__attribute__((visibility("default"))) void RemoveAllArchives()
{
    Record("RemoveAllArchives");
    State().active.clear();
    ReloadSides();
}
#endif

__attribute__((visibility("default"))) int AddAllArchives(const char* name)
{
    Record(std::string("AddAllArchives ") + (name != nullptr ? name : ""));
    StandinState& state = State();
    const fs::path folder = ArchiveFolder(name != nullptr ? name : "");
    // Adding an archive before a successful Init fails with the same error text as an unknown
    // name.
    if (!state.ready || folder.empty()) {
        state.errors.push_back(std::string("no archive named ") + (name != nullptr ? name : ""));
        return 0;
    }
    // New archives go to the end, so for a file present in several of them OpenFileVFS picks the
    // one added first.
    state.active.push_back(folder);
    ReloadSides();
    return 1;
}

__attribute__((visibility("default"))) int GetSideCount()
{
    return static_cast<int>(State().sides.size());
}

// The pointer refers to the stored string and is valid only until the sides are rebuilt or UnInit
// is called.
__attribute__((visibility("default"))) const char* GetSideName(int index)
{
    const StandinState& state = State();
    if (index < 0 || index >= static_cast<int>(state.sides.size())) {
        return nullptr;
    }
    return state.sides[static_cast<size_t>(index)].c_str();
}

__attribute__((visibility("default"))) int OpenFileVFS(const char* name)
{
    StandinState& state = State();
    if (name == nullptr || !NameStaysInside(name)) {
        return 0;
    }
    for (const fs::path& folder : state.active) {
        std::error_code ec;
        const fs::path file = folder / name;
        if (!fs::is_regular_file(file, ec)) {
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        OpenFile open;
        open.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Closing a file does not free its number for reuse, so an old handle cannot reach a newer
        // file before UnInit resets the count.
        const int handle = state.nextHandle++;
        state.files[handle] = std::move(open);
        return handle;
    }
    return 0;
}

__attribute__((visibility("default"))) void CloseFileVFS(int handle)
{
    State().files.erase(handle);
}

__attribute__((visibility("default"))) int ReadFileVFS(int handle, void* buffer, int wanted)
{
    auto found = State().files.find(handle);
    if (found == State().files.end() || buffer == nullptr || wanted <= 0) {
        return 0;
    }
    OpenFile& open = found->second;
    // The read is cut to what is left: in a 10-byte file at position 8, asking for 4 copies 2
    // bytes, and the next call returns 0.
    const size_t count = std::min(static_cast<size_t>(wanted), open.bytes.size() - open.position);
    std::memcpy(buffer, open.bytes.data() + open.position, count);
    open.position += count;
    return static_cast<int>(count);
}

#ifndef ASSETLINK_STANDIN_LACKS_FILESIZE
__attribute__((visibility("default"))) int FileSizeVFS(int handle)
{
    auto found = State().files.find(handle);
    // An unknown handle gives -1, which keeps it apart from an empty file of size 0.
    return found == State().files.end() ? -1 : static_cast<int>(found->second.bytes.size());
}
#endif

#ifndef ASSETLINK_STANDIN_REQUIRED_ONLY
// Fills the listing that FindFilesVFS walks and returns its length. The result is 0 when the
// folder has entries but none match, and -1 when no active archive has an entry there. A file
// found in two archives is listed twice.
__attribute__((visibility("default"))) int InitDirListVFS(const char* folder, const char* pattern, const char*)
{
    StandinState& state = State();
    state.listing.clear();
    if (folder == nullptr || pattern == nullptr || !NameStaysInside(folder)) {
        return -1;
    }
    bool any = false;
    for (const fs::path& archive : state.active) {
        std::error_code ec;
        std::vector<std::string> names;
        // A folder missing from one archive sets ec and ends the loop, and the next archive is
        // still searched.
        for (fs::directory_iterator it(archive / folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (it->is_regular_file(ec) && fnmatch(pattern, name.c_str(), FNM_CASEFOLD) == 0) {
                names.push_back(std::string(folder) + "/" + name);
            }
            any = true;
        }
        // Directory order is unspecified, so the names are sorted within each archive to give
        // tests a stable result.
        std::sort(names.begin(), names.end());
        state.listing.insert(state.listing.end(), names.begin(), names.end());
    }
    return any ? static_cast<int>(state.listing.size()) : -1;
}

// The caller starts at cursor 0 and passes each result back in. With two names the calls return 1,
// 2 and then 0, which marks the end.
__attribute__((visibility("default"))) int FindFilesVFS(int cursor, char* buffer, int size)
{
    const StandinState& state = State();
    if (cursor < 0 || cursor >= static_cast<int>(state.listing.size()) || buffer == nullptr || size <= 0) {
        return 0;
    }
    const std::string& name = state.listing[static_cast<size_t>(cursor)];
    // One byte is kept for the terminator, so a longer name is cut: "maps/a.txt" in a 5-byte
    // buffer becomes "maps".
    const size_t count = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, name.data(), count);
    buffer[count] = '\0';
    return cursor + 1;
}

__attribute__((visibility("default"))) const char* GetNextError()
{
    static std::string current;
    StandinState& state = State();
    if (state.errors.empty()) {
        return nullptr;
    }
    // The text is copied out before its queue entry is removed, so the returned pointer stays
    // valid until a later call fetches another error.
    current = state.errors.front();
    state.errors.pop_front();
    return current.c_str();
}
#endif

} // extern "C"
