// Map archive extraction: cache folder naming, the built-in zip reader
// (stored and deflated entries read from the file in blocks, inflated with
// zlib in bounded chunks), the 7z fallback into a staging folder watched for
// size and time while it runs, the rename that publishes a filled folder, and
// the removal of staging folders that ended runs left behind.
#include "content/MapArchive.h"

#include "content/ProcessRunner.h"
#include "content/SafeNames.h"
#include "content/ToolCommands.h"
#include "content/ToolSearch.h"
#include "core/Core.h"
#include "core/Paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace varnellobby {

namespace {

constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint64_t kEndRecordSize = 22;
constexpr std::uint64_t kEndRecordSearch = 66000;
constexpr std::uint64_t kCentralHeaderSize = 46;
constexpr std::uint64_t kLocalHeaderSize = 30;
// The central directory is read through a block of this size; entry data in
// chunks of kDataBlock, so memory does not grow with the archive.
constexpr std::size_t kDirectoryBlock = 64 * 1024;
constexpr std::size_t kDataBlock = 256 * 1024;
constexpr const char* kStagingMarker = ".partial-";

std::uint16_t LE16At(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t LE32At(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8)
        | (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// An archive read by offset. The central directory goes through one block
// buffer; entry data through the caller's chunks.
class ArchiveFile {
public:
    explicit ArchiveFile(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        struct stat info {};
        if (m_fd >= 0 && (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_fd >= 0)
            m_size = static_cast<std::uint64_t>(info.st_size);
    }
    ~ArchiveFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    std::uint64_t Size() const { return m_size; }

    // Copies the bytes [offset, offset + length); false when they do not all
    // lie in the file (or the file shrank meanwhile).
    bool Read(std::uint64_t offset, std::uint8_t* out, std::size_t length)
    {
        if (offset > m_size || m_size - offset < length)
            return false;
        while (length > 0) {
            const ssize_t got = ::pread(m_fd, out, length, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            out += got;
            offset += static_cast<std::uint64_t>(got);
            length -= static_cast<std::size_t>(got);
        }
        return true;
    }

    // The bytes [offset, offset + length) from the block buffer, refilled from
    // the offset when they are not in it; null when they do not all lie in the file.
    const std::uint8_t* View(std::uint64_t offset, std::size_t length)
    {
        if (offset >= m_blockStart && offset - m_blockStart <= m_blockLength
            && m_blockLength - (offset - m_blockStart) >= length)
            return m_block.data() + (offset - m_blockStart);
        if (offset > m_size || m_size - offset < length)
            return nullptr;
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(std::max(length, kDirectoryBlock), m_size - offset));
        if (m_block.size() < wanted)
            m_block.resize(wanted);
        m_blockLength = 0;
        if (!Read(offset, m_block.data(), wanted))
            return nullptr;
        m_blockStart = offset;
        m_blockLength = wanted;
        return m_block.data();
    }

    // Little-endian values; 0 when they do not lie in the file.
    std::uint16_t LE16(std::uint64_t offset)
    {
        const std::uint8_t* bytes = View(offset, 2);
        return bytes != nullptr ? LE16At(bytes) : 0;
    }
    std::uint32_t LE32(std::uint64_t offset)
    {
        const std::uint8_t* bytes = View(offset, 4);
        return bytes != nullptr ? LE32At(bytes) : 0;
    }

private:
    int m_fd { -1 };
    std::uint64_t m_size { 0 };
    std::vector<std::uint8_t> m_block;
    std::uint64_t m_blockStart { 0 };
    std::size_t m_blockLength { 0 };
};

std::string LowerCopy(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string LowerExtension(const fs::path& path)
{
    return LowerCopy(path.extension().string());
}

bool IsMapPayloadExtension(const std::string& lowerExtension)
{
    return lowerExtension == ".vmf" || lowerExtension == ".vmt" || lowerExtension == ".vmd";
}

// The text after the last "/" or "\".
std::string BaseName(const std::string& name)
{
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Where one entry goes inside the folder being filled, or empty when the entry
// is not wanted. depth counts the folders above the entry in the archive.
struct EntryTarget {
    fs::path relative;
    bool mapInfo { false };
    size_t depth { 0 };
};

EntryTarget TargetForEntry(const std::string& name)
{
    EntryTarget target;
    const std::string base = BaseName(name);
    if (!IsSafeDownloadName(base))
        return target;
    const std::string lower = LowerCopy(base);
    target.depth = static_cast<size_t>(std::count_if(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\'; }));
    if (lower == "mapinfo.lua") {
        target.relative = "mapinfo.lua";
        target.mapInfo = true;
    } else if (IsMapPayloadExtension(LowerExtension(base))) {
        target.relative = fs::path("maps") / base;
    }
    return target;
}

// The start time of a process in clock ticks after boot (field 22 of
// /proc/PID/stat), which tells a process apart from a later one that got the
// same pid; empty when it cannot be read.
std::optional<std::uint64_t> ProcessStartTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    // The command name in parentheses may hold blanks and parentheses itself.
    const size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    size_t at = nameEnd + 1;
    for (int field = 3; field <= 22; ++field) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string::npos)
            return std::nullopt;
        const size_t fieldEnd = std::min(line.find(' ', at), line.size());
        if (field == 22) {
            const std::string text = line.substr(at, fieldEnd - at);
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            return std::strtoull(text.c_str(), nullptr, 10);
        }
        at = fieldEnd;
    }
    return std::nullopt;
}

std::atomic<unsigned long long> g_stagingCounter { 0 };

void RemoveQuietly(const fs::path& folder)
{
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// Whose a staging folder is, from its name "<cache folder>.partial-PID-START-N"
// (START: the process's start ticks). Names of older versions lack START.
struct StagingOwner {
    pid_t pid { 0 };
    std::optional<std::uint64_t> startTicks;
};

std::optional<StagingOwner> ParseStagingName(const std::string& name)
{
    const size_t marker = name.find(kStagingMarker);
    if (marker == std::string::npos || marker == 0)
        return std::nullopt;
    std::vector<std::string> numbers;
    size_t at = marker + std::string_view(kStagingMarker).size();
    while (at <= name.size()) {
        const size_t dash = std::min(name.find('-', at), name.size());
        numbers.push_back(name.substr(at, dash - at));
        at = dash + 1;
    }
    for (const std::string& number : numbers)
        if (number.empty() || number.size() > 19 || number.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
    if (numbers.size() != 2 && numbers.size() != 3)
        return std::nullopt;
    StagingOwner owner;
    const unsigned long long pid = std::strtoull(numbers[0].c_str(), nullptr, 10);
    if (pid == 0 || pid > 0x7fffffffULL)
        return std::nullopt;
    owner.pid = static_cast<pid_t>(pid);
    if (numbers.size() == 3)
        owner.startTicks = std::strtoull(numbers[1].c_str(), nullptr, 10);
    return owner;
}

// True unless the process that named the folder is known to be gone. A pid in
// use counts as the owner unless its start time shows it is a later process.
bool StagingOwnerRuns(const StagingOwner& owner)
{
    if (!owner.startTicks && owner.pid == ::getpid())
        return false; // this run names its folders with a start time
    if (::kill(owner.pid, 0) != 0 && errno == ESRCH)
        return false;
    if (!owner.startTicks)
        return true;
    const std::optional<std::uint64_t> actual = ProcessStartTicks(owner.pid);
    return !actual || *owner.startTicks == 0 || *actual == *owner.startTicks;
}

// A staging folder that is removed with everything in it unless published.
class StagingFolder {
public:
    explicit StagingFolder(fs::path path)
        : m_path(std::move(path))
    {
    }
    ~StagingFolder()
    {
        if (!m_published)
            RemoveQuietly(m_path);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    const fs::path& Path() const { return m_path; }
    void MarkPublished() { m_published = true; }

private:
    fs::path m_path;
    bool m_published { false };
};

// Outcome of the built-in zip reader.
enum class ZipOutcome {
    Extracted, // at least one map file written
    NotUsable, // not a zip, or nothing usable: the 7z fallback may try
    Refused,   // hostile or inconsistent data: the extraction ends here
};

struct ZipRun {
    const std::string& archive;
    const MapArchiveOptions& options;
    const fs::path& folder;
    std::string note;   // for NotUsable and Refused
    std::uint64_t totalWritten { 0 };
    size_t mapInfoDepth { SIZE_MAX };
};

enum class EntryResult { Ok, ReadFailed, WriteFailed, SizeMismatch };

// Copies a stored entry's bytes from the archive to the file in chunks.
EntryResult WriteStored(std::FILE* file, ArchiveFile& archive, std::uint64_t dataStart, std::uint64_t size)
{
    std::vector<std::uint8_t> chunk(static_cast<size_t>(std::min<std::uint64_t>(size, kDataBlock)));
    for (std::uint64_t done = 0; done < size;) {
        const size_t part = static_cast<size_t>(std::min<std::uint64_t>(size - done, chunk.size()));
        if (!archive.Read(dataStart + done, chunk.data(), part))
            return EntryResult::ReadFailed;
        if (std::fwrite(chunk.data(), 1, part, file) != part)
            return EntryResult::WriteFailed;
        done += part;
    }
    return EntryResult::Ok;
}

// Inflates a raw deflate stream from the archive into the file in chunks. The
// output never passes the declared size: a stream that would is refused
// before the excess is written. It must end exactly there with the stream.
EntryResult WriteInflated(std::FILE* file, ArchiveFile& archive, std::uint64_t dataStart,
    std::uint64_t compressedSize, std::uint64_t declaredSize)
{
    z_stream stream {};
    if (inflateInit2(&stream, -15) != Z_OK)
        return EntryResult::SizeMismatch;
    std::vector<std::uint8_t> input(kDataBlock);
    std::vector<std::uint8_t> output(kDataBlock);
    std::uint64_t consumed = 0;
    std::uint64_t produced = 0;
    int status = Z_OK;
    EntryResult result = EntryResult::Ok;
    while (status != Z_STREAM_END) {
        if (stream.avail_in == 0 && consumed < compressedSize) {
            const size_t part = static_cast<size_t>(std::min<std::uint64_t>(compressedSize - consumed, input.size()));
            if (!archive.Read(dataStart + consumed, input.data(), part)) {
                result = EntryResult::ReadFailed;
                break;
            }
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(part);
            consumed += part;
        }
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        status = inflate(&stream, Z_NO_FLUSH);
        const std::uint64_t made = output.size() - stream.avail_out;
        if (status != Z_OK && status != Z_STREAM_END) {
            result = EntryResult::SizeMismatch; // corrupt or ends early
            break;
        }
        produced += made;
        if (produced > declaredSize) {
            result = EntryResult::SizeMismatch;
            break;
        }
        if (made > 0 && std::fwrite(output.data(), 1, static_cast<size_t>(made), file) != made) {
            result = EntryResult::WriteFailed;
            break;
        }
        if (status == Z_OK && made == 0 && stream.avail_in == 0 && consumed >= compressedSize) {
            result = EntryResult::SizeMismatch; // input exhausted before the stream end
            break;
        }
    }
    inflateEnd(&stream);
    if (result == EntryResult::Ok && produced != declaredSize)
        result = EntryResult::SizeMismatch;
    return result;
}

ZipOutcome RunZipReader(ZipRun& run)
{
    const std::string& archive = run.archive;
    ArchiveFile file(archive);
    if (!file.IsOpen()) {
        run.note = "Cannot open zip map archive: " + archive;
        return ZipOutcome::NotUsable;
    }
    const std::uint64_t size = file.Size();
    if (size <= 21) {
        run.note = "Zip map archive is too small: " + archive;
        return ZipOutcome::NotUsable;
    }

    // The end record lies in the last kEndRecordSearch bytes.
    std::uint64_t endRecord = UINT64_MAX;
    const std::uint64_t lowest = size > kEndRecordSearch ? size - kEndRecordSearch : 0;
    if (const std::uint8_t* tail = file.View(lowest, static_cast<size_t>(size - lowest))) {
        for (std::uint64_t at = size - kEndRecordSize + 1; at-- > lowest;) {
            if (LE32At(tail + (at - lowest)) == kEndRecordSignature) {
                endRecord = at;
                break;
            }
        }
    }
    if (endRecord == UINT64_MAX) {
        run.note = "Zip end record not found in map archive: " + archive;
        return ZipOutcome::NotUsable;
    }
    const std::uint64_t entryCount = file.LE16(endRecord + 10);
    std::uint64_t offset = file.LE32(endRecord + 16);
    if (offset >= size) {
        run.note = "Zip central directory is invalid in map archive: " + archive;
        return ZipOutcome::NotUsable;
    }

    std::error_code ignored;
    int written = 0;
    for (std::uint64_t index = 0; index < entryCount; ++index) {
        const std::uint8_t* header = file.View(offset, kCentralHeaderSize);
        if (header == nullptr || LE32At(header) != kCentralHeaderSignature)
            break;
        const std::uint64_t method = LE16At(header + 10);
        const std::uint64_t compressedSize = LE32At(header + 20);
        const std::uint64_t declaredSize = LE32At(header + 24);
        const std::uint64_t nameLength = LE16At(header + 28);
        const std::uint64_t extraLength = LE16At(header + 30);
        const std::uint64_t commentLength = LE16At(header + 32);
        const std::uint64_t localOffset = LE32At(header + 42);
        const std::uint64_t headerLength = kCentralHeaderSize + nameLength + extraLength + commentLength;
        if (headerLength > size - offset)
            break;
        const std::uint8_t* nameBytes = file.View(offset + kCentralHeaderSize, static_cast<size_t>(nameLength));
        if (nameBytes == nullptr)
            break;
        const std::string name(reinterpret_cast<const char*>(nameBytes), static_cast<size_t>(nameLength));
        offset += headerLength;

        const fs::path normalised = fs::path(name).lexically_normal();
        if (name.empty() || fs::path(name).is_absolute() || name.front() == '\\'
            || normalised.string().starts_with(".."))
            continue;
        const EntryTarget target = TargetForEntry(name);
        if (target.relative.empty())
            continue;
        if (target.mapInfo && target.depth >= run.mapInfoDepth)
            continue;
        std::uint8_t local[kLocalHeaderSize];
        if (!file.Read(localOffset, local, sizeof local) || LE32At(local) != kLocalHeaderSignature)
            continue;
        const std::uint64_t dataStart = localOffset + kLocalHeaderSize + LE16At(local + 26) + LE16At(local + 28);
        if (dataStart > size || size - dataStart < compressedSize)
            continue;
        if (method != 0 && method != 8)
            continue;

        if (declaredSize > run.options.maxEntryBytes || declaredSize > run.options.maxTotalBytes - std::min(run.totalWritten, run.options.maxTotalBytes)) {
            run.note = "Zip map entry exceeds the size limit: " + name + " in map archive: " + archive;
            return ZipOutcome::Refused;
        }
        if (method == 0 && compressedSize != declaredSize) {
            run.note = "Zip map entry size does not match its data: " + name + " in map archive: " + archive;
            return ZipOutcome::Refused;
        }

        const fs::path destination = run.folder / target.relative;
        fs::create_directories(destination.parent_path(), ignored);
        if (!target.mapInfo && fs::exists(destination, ignored))
            continue; // the first entry with a base name wins
        std::FILE* out = std::fopen(destination.c_str(), "wb");
        if (out == nullptr) {
            run.note = "Cannot write zip map payload: " + destination.string();
            return ZipOutcome::NotUsable;
        }
        const EntryResult result = method == 0 ? WriteStored(out, file, dataStart, compressedSize)
                                               : WriteInflated(out, file, dataStart, compressedSize, declaredSize);
        const bool closed = std::fclose(out) == 0;
        if (result == EntryResult::SizeMismatch) {
            run.note = "Zip map entry size does not match its data: " + name + " in map archive: " + archive;
            return ZipOutcome::Refused;
        }
        if (result == EntryResult::ReadFailed) {
            run.note = "Cannot read zip map archive: " + archive;
            return ZipOutcome::NotUsable;
        }
        if (result == EntryResult::WriteFailed || !closed) {
            run.note = "Failed while writing zip map payload: " + destination.string();
            return ZipOutcome::NotUsable;
        }
        run.totalWritten += declaredSize;
        if (target.mapInfo)
            run.mapInfoDepth = target.depth;
        ++written;
    }

    if (written == 0) {
        run.note = "Zip map archive contains no extractable VMF/VMT payload";
        return ZipOutcome::NotUsable;
    }
    if (FindFirstMapFile(run.folder).empty()) {
        run.note = "Zip map archive extracted but no Varnel .vmf map was found";
        return ZipOutcome::NotUsable;
    }
    return ZipOutcome::Extracted;
}

// Moves the wanted regular files of what 7z unpacked into the folder's fixed
// layout; links and other kinds of entries are left out.
void CollectUnpacked(const fs::path& unpacked, const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder / "maps", error);
    size_t mapInfoDepth = SIZE_MAX;
    fs::recursive_directory_iterator walk(unpacked, error);
    const fs::recursive_directory_iterator end;
    while (!error && walk != end) {
        std::error_code typeError;
        const fs::file_status status = walk->symlink_status(typeError);
        if (!typeError && fs::is_regular_file(status)) {
            const fs::path relative = walk->path().lexically_relative(unpacked);
            const EntryTarget target = TargetForEntry(relative.generic_string());
            std::error_code moveError;
            if (target.mapInfo && target.depth < mapInfoDepth) {
                fs::rename(walk->path(), folder / target.relative, moveError);
                if (!moveError)
                    mapInfoDepth = target.depth;
            } else if (!target.relative.empty() && !target.mapInfo && !fs::exists(folder / target.relative, moveError)) {
                fs::rename(walk->path(), folder / target.relative, moveError);
            }
        }
        walk.increment(error);
    }
    RemoveQuietly(unpacked);
}

bool LooksLikeZip(const std::string& archive)
{
    std::ifstream in(archive, std::ios::binary);
    char magic[4] {};
    return in.read(magic, 4) && magic[0] == 'P' && magic[1] == 'K';
}

// Renames the filled staging folder to the cache folder. When another worker
// published the same folder first, its copy is used (and ours removed).
bool Publish(StagingFolder& staging, const fs::path& cacheFolder, std::string& mapFile, std::string& error)
{
    std::error_code renameError;
    fs::rename(staging.Path(), cacheFolder, renameError);
    if (!renameError)
        staging.MarkPublished();
    const fs::path found = FindFirstMapFile(cacheFolder);
    if (found.empty()) {
        error = "Cannot complete map archive cache: " + (renameError ? renameError.message() : cacheFolder.string());
        return false;
    }
    mapFile = found.string();
    return true;
}

// What 7z has unpacked so far, measured while it runs: the size caps of the
// zip reader (per file and in total) and the time limit. The folder walk is
// spaced out by twice its own cost, so a tree of many files cannot make the
// watch itself the bottleneck.
class UnpackWatch {
public:
    enum class Limit { None, Size, Time };

    UnpackWatch(fs::path folder, const MapArchiveOptions& options)
        : m_folder(std::move(folder))
        , m_options(options)
        , m_deadline(std::chrono::steady_clock::now() + options.maxUnpackTime)
    {
    }

    // False once a limit is reached; the reason stays in LimitReached(). The
    // last look, when 7z's output closed, always measures.
    bool Continue(bool last)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= m_deadline) {
            m_limit = Limit::Time;
            return false;
        }
        if (!last && now < m_nextWalk)
            return true;
        if (!WithinSizeCaps())
            return false;
        const auto walked = std::chrono::steady_clock::now();
        m_nextWalk = walked + 2 * (walked - now);
        return true;
    }

    Limit LimitReached() const { return m_limit; }

private:
    // Measures the whole folder now; false (and Limit::Size) when a cap is passed.
    bool WithinSizeCaps()
    {
        std::uint64_t total = 0;
        std::error_code error;
        fs::recursive_directory_iterator walk(m_folder, error);
        const fs::recursive_directory_iterator end;
        while (!error && walk != end) {
            std::error_code entryError;
            if (fs::is_regular_file(walk->symlink_status(entryError)) && !entryError) {
                const std::uintmax_t size = fs::file_size(walk->path(), entryError);
                if (!entryError) {
                    total += size;
                    if (size > m_options.maxEntryBytes || total > m_options.maxTotalBytes) {
                        m_limit = Limit::Size;
                        return false;
                    }
                }
            }
            walk.increment(error);
        }
        return true;
    }

    fs::path m_folder;
    const MapArchiveOptions& m_options;
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::steady_clock::time_point m_nextWalk {};
    Limit m_limit { Limit::None };
};

// The 7z command line with progress on standard output: when the lobby ends
// while 7z runs, its next progress line breaks the pipe and ends 7z too.
std::vector<std::string> MapSevenZipCommand(const std::string& program, const std::string& archive, const fs::path& folder)
{
    std::vector<std::string> argv = SevenZipExtractCommand(program, archive, folder);
    argv.insert(argv.begin() + 3, "-bsp1");
    return argv;
}

} // namespace

std::uint16_t ReadLE16(const std::vector<std::uint8_t>& bytes, std::uint64_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < 2)
        return 0;
    return LE16At(bytes.data() + offset);
}

std::uint32_t ReadLE32(const std::vector<std::uint8_t>& bytes, std::uint64_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return 0;
    return LE32At(bytes.data() + offset);
}

std::string MapCacheFolderName(std::string_view key)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : key) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return std::to_string(hash);
}

std::string MapCacheKey(const std::string& archive)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(archive, error);
    if (error)
        return {};
    const fs::file_time_type written = fs::last_write_time(archive, error);
    if (error)
        return {};
    return archive + ":" + std::to_string(size) + ":" + std::to_string(written.time_since_epoch().count());
}

fs::path FindFirstMapFile(const fs::path& folder)
{
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, error);
    const fs::recursive_directory_iterator end;
    while (!error && walk != end) {
        std::error_code typeError;
        if (walk->is_regular_file(typeError) && !typeError && LowerExtension(walk->path()) == ".vmf")
            return walk->path();
        walk.increment(error);
    }
    return {};
}

std::vector<std::string> SevenZipNamesFor(bool zipArchive)
{
    if (zipArchive)
        return { "7z", "7za", "7zr" };
    return { "7zr", "7z", "7za" };
}

std::string FindSevenZipProgram(const std::string& configured, const std::vector<std::string>& names)
{
    if (!configured.empty() && IsExecutableOnPath(configured))
        return configured;
    const char* value = std::getenv("PATH");
    if (value == nullptr)
        return {};
    const std::string searchPath(value);
    size_t start = 0;
    while (start <= searchPath.size()) {
        const size_t colon = std::min(searchPath.find(':', start), searchPath.size());
        const fs::path folder = searchPath.substr(start, colon - start);
        start = colon + 1;
        if (folder.empty() || !folder.is_absolute())
            continue;
        for (const std::string& name : names)
            if (IsExecutableOnPath(folder / name))
                return (folder / name).string();
    }
    return {};
}

bool ExtractMapArchive(const std::string& archive, std::string& mapFile, std::string& error)
{
    return ExtractMapArchive(archive, mapFile, error, MapArchiveOptions {});
}

bool ExtractMapArchive(const std::string& archive, std::string& mapFile, std::string& error,
    const MapArchiveOptions& options)
{
    mapFile.clear();
    error.clear();
    std::error_code fsError;
    if (archive.empty() || !fs::is_regular_file(archive, fsError)) {
        error = "Map archive does not exist: " + archive;
        return false;
    }
    const std::string key = MapCacheKey(archive);
    if (key.empty()) {
        error = "Map archive does not exist: " + archive;
        return false;
    }
    const fs::path root = options.cacheRoot.empty() ? fs::path(Paths::MapArchivesDir()) : options.cacheRoot;
    const fs::path cacheFolder = root / MapCacheFolderName(key);
    if (const fs::path found = FindFirstMapFile(cacheFolder); !found.empty()) {
        mapFile = found.string();
        return true;
    }

    // Every way out below that does not publish removes the staging folder.
    StagingFolder staging(MapStagingFolder(cacheFolder));
    fs::create_directories(staging.Path(), fsError);
    if (fsError) {
        error = "Cannot create map archive cache: " + fsError.message();
        return false;
    }

    ZipRun zip { archive, options, staging.Path() };
    switch (RunZipReader(zip)) {
    case ZipOutcome::Extracted:
        return Publish(staging, cacheFolder, mapFile, error);
    case ZipOutcome::Refused:
        error = zip.note;
        return false;
    case ZipOutcome::NotUsable:
        break;
    }
    RemoveQuietly(staging.Path());
    fs::create_directories(staging.Path(), fsError);
    if (fsError) {
        error = "Cannot create map archive cache: " + fsError.message();
        return false;
    }

    const std::string note = zip.note.empty() ? std::string() : " (" + zip.note + ")";
    const std::string program = FindSevenZipProgram(options.sevenZipPath, SevenZipNamesFor(LooksLikeZip(archive)));
    if (program.empty()) {
        error = "Map archive extraction needs 7z, 7za, or 7zr installed on PATH"
            + note;
        return false;
    }
    const fs::path unpacked = staging.Path() / "unpacked";
    UnpackWatch watch(unpacked, options);
    const ProcessResult result
        = RunWatchedProcess(MapSevenZipCommand(program, archive, unpacked), [&watch](bool last) { return watch.Continue(last); });
    if (watch.LimitReached() == UnpackWatch::Limit::Size) {
        error = "Map archive unpacks beyond the size limit: " + archive;
        return false;
    }
    if (watch.LimitReached() == UnpackWatch::Limit::Time) {
        error = "Map archive unpacking took longer than the time limit: " + archive;
        return false;
    }
    if (result.exitCode != 0) {
        error = "7zr failed with exit code " + std::to_string(result.exitCode) + note;
        return false;
    }
    CollectUnpacked(unpacked, staging.Path());
    if (FindFirstMapFile(staging.Path()).empty()) {
        error = "Archive contains no Varnel .vmf map";
        return false;
    }
    return Publish(staging, cacheFolder, mapFile, error);
}

fs::path MapStagingFolder(const fs::path& cacheFolder)
{
    fs::path staging = cacheFolder;
    staging += kStagingMarker + std::to_string(::getpid()) + "-" + std::to_string(ProcessStartTicks(::getpid()).value_or(0)) + "-"
        + std::to_string(g_stagingCounter.fetch_add(1));
    return staging;
}

size_t RemoveStaleMapStaging(const fs::path& cacheRoot)
{
    const fs::path root = cacheRoot.empty() ? fs::path(Paths::MapArchivesDir()) : cacheRoot;
    size_t removed = 0;
    std::error_code error;
    fs::directory_iterator walk(root, error);
    const fs::directory_iterator end;
    while (!error && walk != end) {
        const fs::path path = walk->path();
        std::error_code typeError;
        const bool folder = fs::is_directory(walk->symlink_status(typeError)) && !typeError;
        walk.increment(error);
        const std::optional<StagingOwner> owner = ParseStagingName(path.filename().string());
        if (!folder || !owner || StagingOwnerRuns(*owner))
            continue;
        std::error_code removeError;
        fs::remove_all(path, removeError);
        if (!removeError)
            ++removed;
    }
    if (removed > 0)
        Core::Printf("[Ombrix] map cache: removed %zu unfinished unpacking folder(s) of ended runs\n", removed);
    return removed;
}

} // namespace varnellobby
