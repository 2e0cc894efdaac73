// The local content scan: engines, map and game archives and package
// repositories under one content root, the content hash, the package index
// reader (zlib) and the side-name reader. Files are opened close-on-exec.
#include "content/LocalContentScan.h"

#include "content/DownloadText.h"
#include "content/EngineInstallations.h"
#include "core/Core.h"
#include "core/TextUtil.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace varnellobby {

namespace {

constexpr size_t kReadBlock = 8192;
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
    char buffer[kReadBlock];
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

// A folder open for the walk. What is found in it is looked at and opened
// relative to it, which spares the kernel walking the whole path again for
// every file; whoever still has to read files of it keeps it open.
class OpenFolder {
public:
    explicit OpenFolder(DIR* listing)
        : m_listing(listing)
    {
    }
    ~OpenFolder() { ::closedir(m_listing); }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    int Fd() const { return ::dirfd(m_listing); }

private:
    DIR* m_listing;
};

// One entry of the walk: the open folder it is in with the folder's path, its
// name there, and its type (links followed).
struct WalkEntry {
    const fs::path& folderPath;
    const std::shared_ptr<OpenFolder>& folder;
    const char* name;
    fs::file_type type;

    fs::path Path() const { return folderPath / name; }
    // The entry's stat record (links followed); false when it cannot be read.
    bool Stat(struct stat& info) const { return ::fstatat(folder->Fd(), name, &info, 0) == 0; }
};

// Walks a folder depth-first, entries before their contents. The visitor gets
// each entry with its type (links followed); it is not called for an entry
// whose type cannot be read, such as a dangling link, and the walk goes on
// with the next entry. Links to folders are reported but not entered. A
// folder that cannot be opened contributes nothing; an error while listing a
// folder ends only that folder's listing. Files and folders that the listing
// names as such are not looked at further, so a walk costs one stat only for
// links and entries of unknown type.
using FolderVisitor = std::function<void(const WalkEntry&)>;

void WalkOpenedFolder(int fd, const fs::path& folder, const FolderVisitor& visit)
{
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ::close(fd);
        return;
    }
    const auto open = std::make_shared<OpenFolder>(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        fs::file_type type = fs::file_type::unknown;
        if (entry->d_type == DT_REG) {
            type = fs::file_type::regular;
        } else if (entry->d_type == DT_DIR) {
            type = fs::file_type::directory;
        } else {
            struct stat info {};
            if (::fstatat(open->Fd(), name, &info, 0) != 0)
                continue;
            type = FileTypeOf(info.st_mode);
        }
        visit({ folder, open, name, type });
        if (type == fs::file_type::directory) {
            // Without following a link: a link to a folder is not entered.
            const int inner = ::openat(open->Fd(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0)
                WalkOpenedFolder(inner, folder / name, visit);
        }
    }
}

void WalkFolder(const fs::path& folder, const FolderVisitor& visit)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        WalkOpenedFolder(fd, folder, visit);
}

// The map archive test on an opened file: its size, then up to its first 8
// bytes.
bool ReadMapArchiveHead(const FileDescriptor& file, const std::string& lowerExtension)
{
    struct stat info {};
    if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0)
        return false;
    unsigned char head[8] {};
    size_t got = 0;
    while (got < sizeof(head)) {
        const ssize_t count = file.Read(head + got, sizeof(head) - got);
        if (count <= 0)
            break;
        got += static_cast<size_t>(count);
    }
    return MapArchiveHeadPasses(static_cast<uint64_t>(info.st_size), head, got, lowerExtension);
}

void ScanEngineFolder(const fs::path& folder, LocalContentDatabase& database)
{
    const std::vector<std::string> names = EngineExecutableNames();
    WalkFolder(folder, [&](const WalkEntry& entry) {
        const fs::path path = entry.Path();
        if (entry.type == fs::file_type::directory) {
            for (const std::string& name : names) {
                const fs::path executable = path / name;
                if (IsEngineExecutableFile(executable)) {
                    database.engines.push_back({ EngineVersionLabel(executable), executable, EngineKindOf(executable) });
                    break;
                }
            }
        } else if (entry.type == fs::file_type::regular) {
            if (IsEngineExecutableName(ToLower(path.filename().string())) && IsEngineExecutableFile(path))
                database.engines.push_back({ EngineVersionLabel(path), path, EngineKindOf(path) });
        }
    });
}

// One archive file or folder found in a maps or games folder.
struct FoundArchive {
    fs::path path;
    std::string fileName;
    std::string stem;
    std::string lowerExtension;
    bool isFile { false };
    // Read before hashing only when the cache may know the file.
    FileIdentity identity;
    bool identityKnown { false };
    // The folder the file is in, held open until the file was read.
    std::shared_ptr<OpenFolder> folder;
    bool vanished { false };
    bool passes { true };
    std::string hash;
};

// Files of at most this many folders wait to be read together; then they are
// read, so that the folders can be closed.
constexpr size_t kMostHeldFolders = 32;

// The map test and the hash of the archive files found from `from` on, from
// the cache when a file is unchanged; the others are read (many side by side)
// and then remembered.
void TestAndHashFound(std::vector<FoundArchive>& found, size_t from, bool isMaps, ContentHashCache* cache)
{
    std::vector<ArchiveHashJob> jobs;
    std::vector<size_t> jobOf;
    for (size_t i = from; i < found.size(); ++i) {
        FoundArchive& archive = found[i];
        if (!archive.isFile)
            continue;
        if (cache != nullptr && archive.identityKnown) {
            if (const ContentHashCache::Entry* known = cache->Find(archive.path.native(), archive.identity)) {
                archive.passes = known->passesMapTest;
                archive.hash = known->hash;
                continue;
            }
        }
        const bool testAsMap = isMaps && archive.lowerExtension != ".vdd";
        jobs.push_back({ archive.fileName, archive.folder->Fd(), archive.lowerExtension, testAsMap, archive.identity,
            archive.identityKnown });
        jobOf.push_back(i);
    }
    TestAndHashArchives(jobs);
    for (size_t j = 0; j < jobs.size(); ++j) {
        ArchiveHashJob& job = jobs[j];
        FoundArchive& archive = found[jobOf[j]];
        // A file removed since the listing named it is not there any more.
        archive.vanished = job.vanished;
        archive.passes = job.passes;
        archive.hash = job.passes ? std::move(job.hash) : std::string();
        // An unreadable file is tried again next time rather than remembered.
        if (cache != nullptr && job.opened && (!archive.passes || !archive.hash.empty()))
            cache->Store(archive.path.native(), { job.identity, archive.passes, archive.hash });
    }
    for (size_t i = from; i < found.size(); ++i)
        found[i].folder.reset();
}

void ScanContentFolder(const fs::path& folder, bool isMaps, LocalContentDatabase& database, ContentHashCache* cache)
{
    std::vector<FoundArchive> found;
    size_t unread = 0;
    std::vector<const OpenFolder*> heldFolders;
    WalkFolder(folder, [&](const WalkEntry& entry) {
        const bool isFile = entry.type == fs::file_type::regular;
        if (!isFile && entry.type != fs::file_type::directory)
            return;
        // The name, stem and extension by plain string cuts (the same rules as
        // path's): a rescan of thousands of archives should cost little more
        // than the walk's stat calls.
        std::string fileName = entry.name;
        const size_t dot = fileName.rfind('.');
        const bool hasExtension = dot != std::string::npos && dot != 0;
        std::string lowerExtension = hasExtension ? ToLower(fileName.substr(dot)) : std::string();
        if (isFile && !IsArchiveExtension(lowerExtension))
            return;
        if (isFile && std::find(heldFolders.begin(), heldFolders.end(), entry.folder.get()) == heldFolders.end()) {
            if (heldFolders.size() == kMostHeldFolders) {
                TestAndHashFound(found, unread, isMaps, cache);
                unread = found.size();
                heldFolders.clear();
            }
            heldFolders.push_back(entry.folder.get());
        }
        fs::path path = entry.Path();
        // Only a file the cache may know is looked at before it is read; the
        // others have their identity read from the opened file.
        FileIdentity identity;
        bool identityKnown = false;
        if (isFile && cache != nullptr && cache->Knows(path.native())) {
            struct stat info {};
            if (!entry.Stat(info))
                return;
            identity = IdentityOf(info);
            identityKnown = true;
        }
        std::string stem = hasExtension ? fileName.substr(0, dot) : fileName;
        found.push_back({ std::move(path), std::move(fileName), std::move(stem), std::move(lowerExtension), isFile,
            identity, identityKnown, isFile ? entry.folder : nullptr });
    });
    TestAndHashFound(found, unread, isMaps, cache);
    for (FoundArchive& archive : found) {
        if (archive.vanished)
            continue;
        if (!archive.passes) {
            database.messages.push_back("ignored invalid map archive: " + EscapeControlCharacters(archive.path.string()));
            continue;
        }
        if (isMaps) {
            database.maps.push_back({ std::move(archive.stem), std::move(archive.fileName), std::move(archive.hash),
                std::move(archive.path) });
        } else {
            // A game archive file has no side data of its own to read.
            std::vector<std::string> sides
                = archive.isFile ? KnownGameSideNames(archive.stem) : ReadGameSideNames(archive.path, archive.stem);
            database.games.push_back({ archive.stem, std::move(archive.fileName), archive.stem, std::move(archive.hash),
                std::move(archive.path), std::move(sides) });
        }
    }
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

bool PassesMapArchiveTest(const fs::path& path, const std::string& lowerExtension)
{
    FileDescriptor file(path);
    return ReadMapArchiveHead(file, lowerExtension);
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
