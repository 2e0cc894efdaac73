// Map archive extraction: cache folder naming, the built-in zip reader
// (stored and deflated entries, inflated with zlib in bounded chunks), the 7z
// fallback into a staging folder, and the rename that publishes a filled folder.
#include "content/MapArchive.h"

#include "content/ProcessRunner.h"
#include "content/SafeNames.h"
#include "content/ToolCommands.h"
#include "content/ToolSearch.h"
#include "core/Paths.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

std::atomic<unsigned long long> g_stagingCounter { 0 };

fs::path StagingFolderFor(const fs::path& cacheFolder)
{
    fs::path staging = cacheFolder;
    staging += ".partial-" + std::to_string(::getpid()) + "-" + std::to_string(g_stagingCounter.fetch_add(1));
    return staging;
}

void RemoveQuietly(const fs::path& folder)
{
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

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

// Writes bytes [data, data + size) stored as they are.
bool WriteStored(std::FILE* file, const std::uint8_t* data, std::uint64_t size)
{
    return size == 0 || std::fwrite(data, 1, static_cast<size_t>(size), file) == size;
}

enum class InflateResult { Ok, WriteFailed, SizeMismatch };

// Inflates a raw deflate stream into the file in bounded chunks; the output
// must end exactly at the declared size together with the stream.
InflateResult WriteInflated(std::FILE* file, const std::uint8_t* data, std::uint64_t compressedSize,
    std::uint64_t declaredSize)
{
    z_stream stream {};
    if (inflateInit2(&stream, -15) != Z_OK)
        return InflateResult::SizeMismatch;
    std::vector<std::uint8_t> chunk(256 * 1024);
    std::uint64_t consumed = 0;
    std::uint64_t produced = 0;
    int status = Z_OK;
    InflateResult result = InflateResult::Ok;
    while (status != Z_STREAM_END) {
        if (stream.avail_in == 0 && consumed < compressedSize) {
            const std::uint64_t part = std::min<std::uint64_t>(compressedSize - consumed, 1u << 30);
            stream.next_in = const_cast<Bytef*>(data + consumed);
            stream.avail_in = static_cast<uInt>(part);
            consumed += part;
        }
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        const std::uint64_t made = chunk.size() - stream.avail_out;
        if (status != Z_OK && status != Z_STREAM_END) {
            result = InflateResult::SizeMismatch; // corrupt or ends early
            break;
        }
        produced += made;
        if (produced > declaredSize) {
            result = InflateResult::SizeMismatch;
            break;
        }
        if (made > 0 && std::fwrite(chunk.data(), 1, static_cast<size_t>(made), file) != made) {
            result = InflateResult::WriteFailed;
            break;
        }
        if (status == Z_OK && made == 0 && stream.avail_in == 0 && consumed >= compressedSize) {
            result = InflateResult::SizeMismatch; // input exhausted before the stream end
            break;
        }
    }
    inflateEnd(&stream);
    if (result == InflateResult::Ok && produced != declaredSize)
        result = InflateResult::SizeMismatch;
    return result;
}

ZipOutcome RunZipReader(ZipRun& run)
{
    const std::string& archive = run.archive;
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(archive, std::ios::binary);
        if (!in) {
            run.note = "Cannot open zip map archive: " + archive;
            return ZipOutcome::NotUsable;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::uint64_t size = bytes.size();
    if (size <= 21) {
        run.note = "Zip map archive is too small: " + archive;
        return ZipOutcome::NotUsable;
    }

    std::uint64_t endRecord = UINT64_MAX;
    const std::uint64_t lowest = size > kEndRecordSearch ? size - kEndRecordSearch : 0;
    for (std::uint64_t at = size - kEndRecordSize + 1; at-- > lowest;) {
        if (ReadLE32(bytes, at) == kEndRecordSignature) {
            endRecord = at;
            break;
        }
    }
    if (endRecord == UINT64_MAX) {
        run.note = "Zip end record not found in map archive: " + archive;
        return ZipOutcome::NotUsable;
    }
    const std::uint64_t entryCount = ReadLE16(bytes, endRecord + 10);
    std::uint64_t offset = ReadLE32(bytes, endRecord + 16);
    if (offset >= size) {
        run.note = "Zip central directory is invalid in map archive: " + archive;
        return ZipOutcome::NotUsable;
    }

    std::error_code ignored;
    int written = 0;
    for (std::uint64_t index = 0; index < entryCount; ++index) {
        if (size - offset < kCentralHeaderSize || ReadLE32(bytes, offset) != kCentralHeaderSignature)
            break;
        const std::uint64_t method = ReadLE16(bytes, offset + 10);
        const std::uint64_t compressedSize = ReadLE32(bytes, offset + 20);
        const std::uint64_t declaredSize = ReadLE32(bytes, offset + 24);
        const std::uint64_t nameLength = ReadLE16(bytes, offset + 28);
        const std::uint64_t extraLength = ReadLE16(bytes, offset + 30);
        const std::uint64_t commentLength = ReadLE16(bytes, offset + 32);
        const std::uint64_t localOffset = ReadLE32(bytes, offset + 42);
        const std::uint64_t headerLength = kCentralHeaderSize + nameLength + extraLength + commentLength;
        if (headerLength > size - offset)
            break;
        const std::string name(reinterpret_cast<const char*>(bytes.data() + offset + kCentralHeaderSize), nameLength);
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
        if (localOffset >= size || size - localOffset < kLocalHeaderSize
            || ReadLE32(bytes, localOffset) != kLocalHeaderSignature)
            continue;
        const std::uint64_t dataStart = localOffset + kLocalHeaderSize + ReadLE16(bytes, localOffset + 26)
            + ReadLE16(bytes, localOffset + 28);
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
        std::FILE* file = std::fopen(destination.c_str(), "wb");
        if (file == nullptr) {
            run.note = "Cannot write zip map payload: " + destination.string();
            return ZipOutcome::NotUsable;
        }
        const std::uint8_t* data = bytes.data() + dataStart;
        InflateResult result = InflateResult::Ok;
        if (method == 0)
            result = WriteStored(file, data, compressedSize) ? InflateResult::Ok : InflateResult::WriteFailed;
        else
            result = WriteInflated(file, data, compressedSize, declaredSize);
        const bool closed = std::fclose(file) == 0;
        if (result == InflateResult::SizeMismatch) {
            run.note = "Zip map entry size does not match its data: " + name + " in map archive: " + archive;
            return ZipOutcome::Refused;
        }
        if (result == InflateResult::WriteFailed || !closed) {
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
// published the same folder first, its copy is used.
bool Publish(const fs::path& staging, const fs::path& cacheFolder, std::string& mapFile, std::string& error)
{
    std::error_code renameError;
    fs::rename(staging, cacheFolder, renameError);
    if (renameError)
        RemoveQuietly(staging);
    const fs::path found = FindFirstMapFile(cacheFolder);
    if (found.empty()) {
        error = "Cannot complete map archive cache: " + (renameError ? renameError.message() : cacheFolder.string());
        return false;
    }
    mapFile = found.string();
    return true;
}

} // namespace

std::uint16_t ReadLE16(const std::vector<std::uint8_t>& bytes, std::uint64_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < 2)
        return 0;
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::uint32_t ReadLE32(const std::vector<std::uint8_t>& bytes, std::uint64_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return 0;
    return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8)
        | (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) | (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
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

    const fs::path staging = StagingFolderFor(cacheFolder);
    fs::create_directories(staging, fsError);
    if (fsError) {
        error = "Cannot create map archive cache: " + fsError.message();
        return false;
    }

    ZipRun zip { archive, options, staging };
    switch (RunZipReader(zip)) {
    case ZipOutcome::Extracted:
        return Publish(staging, cacheFolder, mapFile, error);
    case ZipOutcome::Refused:
        RemoveQuietly(staging);
        error = zip.note;
        return false;
    case ZipOutcome::NotUsable:
        break;
    }
    RemoveQuietly(staging);
    fs::create_directories(staging, fsError);
    if (fsError) {
        error = "Cannot create map archive cache: " + fsError.message();
        return false;
    }

    const std::string note = zip.note.empty() ? std::string() : " (" + zip.note + ")";
    const std::string program = FindSevenZipProgram(options.sevenZipPath, SevenZipNamesFor(LooksLikeZip(archive)));
    if (program.empty()) {
        RemoveQuietly(staging);
        error = "Map archive extraction needs 7z, 7za, or 7zr installed on PATH"
            + note;
        return false;
    }
    const fs::path unpacked = staging / "unpacked";
    const ProcessResult result = RunProcess(SevenZipExtractCommand(program, archive, unpacked));
    if (result.exitCode != 0) {
        RemoveQuietly(staging);
        error = "7zr failed with exit code " + std::to_string(result.exitCode) + note;
        return false;
    }
    CollectUnpacked(unpacked, staging);
    if (FindFirstMapFile(staging).empty()) {
        RemoveQuietly(staging);
        error = "Archive contains no Varnel .vmf map";
        return false;
    }
    return Publish(staging, cacheFolder, mapFile, error);
}

} // namespace varnellobby
