// The local content scan: engines, map and game archives and package
// repositories under one content root, the content hash, the package index
// reader (zlib) and the side-name reader. Files are opened close-on-exec.
#include "content/LocalContentScan.h"

#include "content/DownloadText.h"
#include "content/EngineInstallations.h"
#include "core/Core.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <set>
#include <unordered_set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace varnellobby {

namespace {

constexpr size_t kHashBlock = 8192;
constexpr int kIndexBlock = 16384;

class FileDescriptor {
public:
    explicit FileDescriptor(const fs::path& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Get() const { return m_fd; }
    // Hands the descriptor to a new owner.
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

    // Reads up to size bytes, retrying interrupted reads; -1 on error.
    ssize_t Read(void* buffer, size_t size) const
    {
        while (true) {
            const ssize_t count = ::read(m_fd, buffer, size);
            if (count < 0 && errno == EINTR)
                continue;
            return count;
        }
    }

private:
    int m_fd { -1 };
};

bool ReadWholeFile(const fs::path& path, std::string& contents)
{
    FileDescriptor file(path);
    if (!file.IsOpen())
        return false;
    char buffer[kHashBlock];
    contents.clear();
    while (true) {
        const ssize_t count = file.Read(buffer, sizeof(buffer));
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        contents.append(buffer, static_cast<size_t>(count));
    }
}

std::string TrimBlanks(const std::string& text)
{
    static constexpr const char* kBlanks = " \t\n\v\f\r";
    const size_t begin = text.find_first_not_of(kBlanks);
    if (begin == std::string::npos)
        return {};
    const size_t end = text.find_last_not_of(kBlanks);
    return text.substr(begin, end - begin + 1);
}

bool IsHexText(const std::string& text)
{
    if (text.empty())
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

bool IsArchiveExtension(const std::string& lowerExtension)
{
    return lowerExtension == ".vd7" || lowerExtension == ".vdz" || lowerExtension == ".vdd" || lowerExtension == ".vdp";
}

bool IsEngineExecutableName(const std::string& lowerName)
{
    const std::vector<std::string> names = EngineExecutableNames();
    return std::find(names.begin(), names.end(), lowerName) != names.end();
}

bool Exists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error) && !error;
}

// Walks a folder depth-first, entries before their contents. The visitor gets
// each entry with its type (links followed); it is not called for an entry
// whose type cannot be read, such as a dangling link, and the walk goes on
// with the next entry. Links to folders are reported but not entered. A
// folder that cannot be opened contributes nothing; an error while listing a
// folder ends only that folder's listing.
// The visitor also gets the entry's stat record (links followed), which the
// hash cache keys on; one stat per entry is all the walk costs.
using FolderVisitor = std::function<void(const fs::path&, fs::file_type, const struct stat&)>;

fs::file_type FileTypeOf(mode_t mode)
{
    if (S_ISREG(mode))
        return fs::file_type::regular;
    if (S_ISDIR(mode))
        return fs::file_type::directory;
    if (S_ISLNK(mode))
        return fs::file_type::symlink;
    if (S_ISFIFO(mode))
        return fs::file_type::fifo;
    if (S_ISSOCK(mode))
        return fs::file_type::socket;
    if (S_ISBLK(mode))
        return fs::file_type::block;
    if (S_ISCHR(mode))
        return fs::file_type::character;
    return fs::file_type::unknown;
}

void WalkFolder(const fs::path& folder, const FolderVisitor& visit)
{
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    const fs::directory_iterator end;
    while (!error && listing != end) {
        const fs::directory_entry& entry = *listing;
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) == 0) {
            const fs::file_type type = FileTypeOf(info.st_mode);
            visit(entry.path(), type, info);
            std::error_code linkError;
            const bool isLink = entry.is_symlink(linkError);
            if (type == fs::file_type::directory && !isLink && !linkError)
                WalkFolder(entry.path(), visit);
        }
        listing.increment(error);
    }
}

std::string HashRestOfFile(const FileDescriptor& file, uint64_t state)
{
    unsigned char buffer[kHashBlock];
    while (true) {
        const ssize_t count = file.Read(buffer, sizeof(buffer));
        if (count < 0)
            return {}; // a partial hash would look like a different file
        if (count == 0)
            break;
        state = ContentHashUpdate(state, buffer, static_cast<size_t>(count));
    }
    return FormatContentHash(state);
}

// The map archive test on an opened file: size, then up to the first 8 bytes
// read into head (got says how many), then the signature of the kind.
bool ReadMapArchiveHead(const FileDescriptor& file, const std::string& lowerExtension, unsigned char (&head)[8], size_t& got)
{
    got = 0;
    struct stat info {};
    if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0)
        return false;
    const auto size = static_cast<unsigned long long>(info.st_size);
    if (size <= 1023)
        return false;
    while (got < sizeof(head)) {
        const ssize_t count = file.Read(head + got, sizeof(head) - got);
        if (count <= 0)
            break;
        got += static_cast<size_t>(count);
    }
    if (lowerExtension == ".vdz")
        return got >= 4 && head[0] == 'P' && head[1] == 'K';
    if (lowerExtension == ".vd7") {
        static constexpr unsigned char kSignature[6] { 0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C };
        return got >= 6 && std::equal(kSignature, kSignature + 6, head);
    }
    if (lowerExtension == ".vdp")
        return size > 4096;
    return true;
}

// Opens an archive once for both the map test (when asked) and the hash. False
// when the map test fails; hash stays empty when the file cannot be read, and
// opened says whether the file could be opened at all.
bool TestAndHashArchive(const fs::path& path, const std::string& lowerExtension, bool testAsMap, std::string& hash,
    bool& opened)
{
    hash.clear();
    FileDescriptor file(path);
    opened = file.IsOpen();
    uint64_t state = kContentHashSeed;
    if (testAsMap) {
        unsigned char head[8] {};
        size_t got = 0;
        if (!ReadMapArchiveHead(file, lowerExtension, head, got))
            return false;
        state = ContentHashUpdate(state, head, got);
    }
    if (file.IsOpen())
        hash = HashRestOfFile(file, state);
    return true;
}

void ScanEngineFolder(const fs::path& folder, LocalContentDatabase& database)
{
    const std::vector<std::string> names = EngineExecutableNames();
    WalkFolder(folder, [&](const fs::path& path, fs::file_type type, const struct stat&) {
        if (type == fs::file_type::directory) {
            for (const std::string& name : names) {
                const fs::path executable = path / name;
                if (IsEngineExecutableFile(executable)) {
                    database.engines.push_back({ EngineVersionLabel(executable), executable, EngineKindOf(executable) });
                    break;
                }
            }
        } else if (type == fs::file_type::regular) {
            if (IsEngineExecutableName(ToLower(path.filename().string())) && IsEngineExecutableFile(path))
                database.engines.push_back({ EngineVersionLabel(path), path, EngineKindOf(path) });
        }
    });
}

// The map test and the hash of one archive file, from the cache when the
// file is unchanged, else read and then remembered.
bool TestAndHashArchiveCached(const fs::path& path, const std::string& lowerExtension, bool testAsMap,
    const struct stat& info, ContentHashCache* cache, std::string& hash)
{
    if (cache == nullptr) {
        bool opened = false;
        return TestAndHashArchive(path, lowerExtension, testAsMap, hash, opened);
    }
    const FileIdentity identity { static_cast<uint64_t>(info.st_size),
        static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
        static_cast<uint64_t>(info.st_ino), static_cast<uint64_t>(info.st_dev) };
    if (const ContentHashCache::Entry* known = cache->Find(path.native(), identity)) {
        hash = known->hash;
        return known->passesMapTest;
    }
    bool opened = false;
    const bool passes = TestAndHashArchive(path, lowerExtension, testAsMap, hash, opened);
    // An unreadable file is tried again next time rather than remembered.
    if (opened && (!passes || !hash.empty()))
        cache->Store(path.native(), { identity, passes, passes ? hash : std::string() });
    return passes;
}

void ScanContentFolder(const fs::path& folder, bool isMaps, LocalContentDatabase& database, ContentHashCache* cache)
{
    WalkFolder(folder, [&](const fs::path& path, fs::file_type type, const struct stat& info) {
        const bool isFile = type == fs::file_type::regular;
        if (!isFile && type != fs::file_type::directory)
            return;
        // The name, stem and extension by plain string cuts (the same rules as
        // path's): a rescan of thousands of archives should cost little more
        // than the walk's stat calls.
        const std::string& full = path.native();
        const size_t slash = full.rfind('/');
        std::string fileName = full.substr(slash == std::string::npos ? 0 : slash + 1);
        const size_t dot = fileName == ".." ? std::string::npos : fileName.rfind('.');
        const bool hasExtension = dot != std::string::npos && dot != 0;
        const std::string extension = hasExtension ? ToLower(fileName.substr(dot)) : std::string();
        if (isFile && !IsArchiveExtension(extension))
            return;
        std::string hash;
        if (isFile && !TestAndHashArchiveCached(path, extension, isMaps && extension != ".vdd", info, cache, hash)) {
            database.messages.push_back("ignored invalid map archive: " + EscapeControlCharacters(path.string()));
            return;
        }
        std::string stem = hasExtension ? fileName.substr(0, dot) : fileName;
        if (isMaps) {
            database.maps.push_back({ std::move(stem), std::move(fileName), std::move(hash), path });
        } else {
            // A game archive file has no side data of its own to read.
            std::vector<std::string> sides = isFile ? KnownGameSideNames(stem) : ReadGameSideNames(path, stem);
            database.games.push_back({ stem, std::move(fileName), stem, std::move(hash), path, std::move(sides) });
        }
    });
}

// Folders directly inside a folder, in listing order.
std::vector<fs::path> FoldersDirectlyIn(const fs::path& folder)
{
    std::vector<fs::path> folders;
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    const fs::directory_iterator end;
    while (!error && listing != end) {
        std::error_code typeError;
        if (listing->is_directory(typeError) && !typeError)
            folders.push_back(listing->path());
        listing.increment(error);
    }
    return folders;
}

struct KnownSides {
    std::vector<std::string> fragments;
    std::vector<std::string> sides;
};

const std::vector<KnownSides>& KnownSidesTable()
{
    static const std::vector<KnownSides> table {
        { { "quandor", "quan" }, { "Aldrenic", "Corvask" } },
        { { "stonefall" }, { "Granite Guild", "Ember Court", "Drift" } },
    };
    return table;
}

} // namespace

bool FolderHoldsEngine(const fs::path& folder)
{
    LocalContentDatabase found;
    ScanEngineFolder(folder, found);
    return !found.engines.empty();
}

uint64_t ContentHashUpdate(uint64_t state, const unsigned char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        state ^= data[i];
        state *= kContentHashPrime;
    }
    return state;
}

std::string FormatContentHash(uint64_t state)
{
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(state));
    return text;
}

std::string ContentHashOfFile(const fs::path& path)
{
    FileDescriptor file(path);
    if (!file.IsOpen())
        return {};
    return HashRestOfFile(file, kContentHashSeed);
}

bool PassesMapArchiveTest(const fs::path& path, const std::string& lowerExtension)
{
    FileDescriptor file(path);
    unsigned char head[8] {};
    size_t got = 0;
    return ReadMapArchiveHead(file, lowerExtension, head, got);
}

std::vector<LocalGameEntry> ReadRapidRepository(const fs::path& repositoryFolder, const fs::path& packagesFolder,
    std::size_t maxIndexBytes)
{
    std::vector<LocalGameEntry> games;
    const fs::path indexPath = repositoryFolder / "versions.gz";
    if (!Exists(indexPath))
        return games;
    FileDescriptor file(indexPath);
    if (!file.IsOpen())
        return games;
    gzFile stream = ::gzdopen(file.Get(), "rb");
    if (stream == nullptr)
        return games;
    file.Release(); // gzclose closes it now

    std::string text;
    char buffer[kIndexBlock];
    bool tooLarge = false;
    while (true) {
        const int count = ::gzread(stream, buffer, sizeof(buffer));
        if (count <= 0)
            break;
        if (static_cast<size_t>(count) > maxIndexBytes - text.size()) {
            tooLarge = true;
            break;
        }
        text.append(buffer, static_cast<size_t>(count));
    }
    ::gzclose(stream);
    if (tooLarge) {
        // A small compressed file can inflate to gigabytes; such an index is
        // not a real one, and none of its games is listed.
        Core::Printf("(WW) content scan: package index %s inflates to more than %zu bytes; its games are not listed\n",
            EscapeControlCharacters(indexPath.string()).c_str(), maxIndexBytes);
        return games;
    }

    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        const size_t c1 = line.find(',');
        if (c1 == std::string::npos)
            continue;
        const size_t c2 = line.find(',', c1 + 1);
        if (c2 == std::string::npos)
            continue;
        const size_t c3 = line.find(',', c2 + 1);
        const std::string tag = TrimBlanks(line.substr(0, c1));
        const std::string hash = TrimBlanks(line.substr(c1 + 1, c2 - c1 - 1));
        const std::string name = c3 == std::string::npos ? std::string() : TrimBlanks(line.substr(c3 + 1));
        // The hash becomes a file name; only a plain hex hash may do that.
        if (tag.empty() || name.empty() || !IsHexText(hash))
            continue;
        const fs::path descriptor = packagesFolder / (hash + ".vdp");
        if (!Exists(descriptor))
            continue;
        games.push_back({ name, tag, name, hash, descriptor, ReadGameSideNames(descriptor, name) });
    }
    return games;
}

namespace {

// A side name as written in a side data file: blanks, one closing ";" and
// one pair of matching quotes removed. Empty when nothing is left.
std::string CleanSideName(const std::string& text)
{
    std::string name = TrimBlanks(text);
    if (!name.empty() && name.back() == ';')
        name.pop_back();
    name = TrimBlanks(name);
    if (name.size() > 1 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
        name = name.substr(1, name.size() - 2);
    return TrimBlanks(name);
}

// Side names in their first-seen order, with the lower-cased forms in a hash
// set so that a long side file is read in linear time.
class SideNameList {
public:
    void Add(const std::string& text)
    {
        std::string name = CleanSideName(text);
        if (!name.empty() && m_lowered.insert(ToLower(name)).second)
            names.push_back(std::move(name));
    }

    std::vector<std::string> names;

private:
    std::unordered_set<std::string> m_lowered;
};

} // namespace

void AddSideName(std::vector<std::string>& names, const std::string& text)
{
    const std::string name = CleanSideName(text);
    if (name.empty())
        return;
    const std::string lowered = ToLower(name);
    for (const std::string& existing : names) {
        if (ToLower(existing) == lowered)
            return;
    }
    names.push_back(name);
}

std::vector<std::string> ReadGameSideNames(const fs::path& gamePath, const std::string& gameName)
{
    SideNameList result;
    std::error_code error;
    if (fs::is_directory(gamePath, error) && !error) {
        const fs::path files[] = {
            gamePath / "gamedata" / "sidedata.tdf",
            gamePath / "gamedata" / "sidedata.lua",
            gamePath / "gamedata" / "sidedata.json",
            gamePath / "sidedata.tdf",
        };
        for (const fs::path& file : files) {
            std::string contents;
            if (!ReadWholeFile(file, contents))
                continue;
            SideNameList fileNames;
            size_t start = 0;
            while (start < contents.size()) {
                size_t end = contents.find('\n', start);
                if (end == std::string::npos)
                    end = contents.size();
                std::string line = contents.substr(start, end - start);
                start = end + 1;
                std::string lowered = ToLower(line);
                const size_t comment = lowered.find("//");
                if (comment != std::string::npos) {
                    line.resize(comment);
                    lowered.resize(comment);
                }
                const size_t key = lowered.find("name");
                if (key == std::string::npos)
                    continue;
                const size_t equals = line.find('=', key);
                if (equals != std::string::npos)
                    fileNames.Add(line.substr(equals + 1));
            }
            for (const std::string& name : fileNames.names)
                result.Add(name);
        }
    }
    if (result.names.empty())
        return KnownGameSideNames(gameName);
    return std::move(result.names);
}

std::vector<std::string> KnownGameSideNames(const std::string& gameName)
{
    const std::string lowered = ToLower(gameName);
    for (const KnownSides& row : KnownSidesTable()) {
        for (const std::string& fragment : row.fragments) {
            if (lowered.find(fragment) != std::string::npos)
                return row.sides;
        }
    }
    return {};
}

bool EngineEntryLess(const EngineEntry& left, const EngineEntry& right)
{
    const std::string leftLabel = ToLower(left.versionLabel);
    const std::string rightLabel = ToLower(right.versionLabel);
    if (leftLabel != rightLabel)
        return leftLabel < rightLabel;
    return left.executable.string() < right.executable.string();
}

void LocalContentDatabase::Scan(const fs::path& root, LocalContentDatabase& database)
{
    ScanContentRoot(root, database, nullptr);
}

void ScanContentRoot(const fs::path& root, LocalContentDatabase& database, ContentHashCache* cache)
{
    // A root given with a trailing separator still has its own name.
    fs::path named = root;
    if (!named.has_filename() && named.has_parent_path())
        named = named.parent_path();
    const std::string rootName = ToLower(named.filename().string());

    std::vector<fs::path> engineFolders { root / "engine", root / "engines" };
    if (rootName == "engine" || rootName == "engines")
        engineFolders.push_back(root);
    for (const fs::path& folder : engineFolders) {
        if (Exists(folder))
            ScanEngineFolder(folder, database);
    }

    if (Exists(root / "maps"))
        ScanContentFolder(root / "maps", true, database, cache);
    if (Exists(root / "games"))
        ScanContentFolder(root / "games", false, database, cache);

    if (Exists(root / "rapid")) {
        for (const fs::path& host : FoldersDirectlyIn(root / "rapid")) {
            for (const fs::path& repository : FoldersDirectlyIn(host)) {
                std::vector<LocalGameEntry> games = ReadRapidRepository(repository, root / "packages");
                for (LocalGameEntry& game : games)
                    database.games.push_back(std::move(game));
            }
        }
    }
}

LocalContentDatabase ScanContentRoots(const std::vector<fs::path>& roots, ContentHashCache* cache)
{
    std::unique_lock<std::mutex> cacheLock;
    if (cache != nullptr) {
        cacheLock = std::unique_lock<std::mutex>(cache->mutex);
        cache->BeginScan();
    }
    LocalContentDatabase database;
    std::set<std::string> seenRoots;
    for (const fs::path& root : roots) {
        std::error_code error;
        fs::path key = fs::weakly_canonical(root, error);
        if (error)
            key = root;
        if (!seenRoots.insert(key.string()).second)
            continue;
        if (!Exists(root))
            continue;
        database.roots.push_back(root);
        ScanContentRoot(root, database, cache);
    }

    std::set<std::string> seenEngines;
    std::vector<EngineEntry> unique;
    for (EngineEntry& engine : database.engines) {
        std::error_code error;
        fs::path key = fs::weakly_canonical(engine.executable, error);
        if (error)
            key = engine.executable;
        if (seenEngines.insert(key.string()).second)
            unique.push_back(std::move(engine));
    }
    std::stable_sort(unique.begin(), unique.end(), EngineEntryLess);
    database.engines = std::move(unique);
    if (cache != nullptr)
        cache->EndScan();
    return database;
}

LocalContentDatabase ScanContentRootsWithKnownHashes(const std::vector<fs::path>& roots, const fs::path& cacheFile)
{
    static ContentHashCache cache;
    static fs::path loadedFile;
    static bool loaded = false;
    {
        std::lock_guard lock(cache.mutex);
        if (!loaded || cacheFile != loadedFile) {
            // A missing or damaged file leaves the cache empty; the scan refills it.
            if (!cacheFile.empty())
                cache.Load(cacheFile);
            loadedFile = cacheFile;
            loaded = true;
        }
    }
    LocalContentDatabase database = ScanContentRoots(roots, &cache);
    std::lock_guard lock(cache.mutex);
    if (!cacheFile.empty() && cache.Dirty())
        cache.Save(cacheFile);
    return database;
}

} // namespace varnellobby
