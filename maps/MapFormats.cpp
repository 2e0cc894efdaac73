// Map, tile and map-definition file readers of the map preview.
#include "maps/MapFormats.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

// Reads map, tile and definition files through bounds-checked little-endian access, so truncated
// input ends in a failed check and not in a read past the bytes. ParseMapFile fills a MapFileData
// from the offsets in the header; ReadWaterSettings must come after it, because it may replace the
// heights and then judges them. TileFilePath turns a stored tile name into a file below the map
// folder, and LoadTileFile reads and checks such a file. ParseMapFile neither sets valid nor
// empties old vectors, so a reused record needs Reset first.
MapFileData& MapFileData::operator=(MapFileData&& other) noexcept
{
    // A self-move would otherwise reach the clears below and lose the record's own data.
    if (this == &other)
        return *this;
    valid = other.valid;
    path = std::move(other.path);
    message = std::move(other.message);
    mapx = other.mapx;
    mapy = other.mapy;
    squareSize = other.squareSize;
    tileSize = other.tileSize;
    minHeight = other.minHeight;
    maxHeight = other.maxHeight;
    hasWaterPlane = other.hasWaterPlane;
    heightmap = std::move(other.heightmap);
    minimap = std::move(other.minimap);
    tileFiles = std::move(other.tileFiles);
    tileIndices = std::move(other.tileIndices);
    // The standard leaves a moved-from vector in an unspecified state. Clearing makes the source
    // truly empty, so its HeightAt returns 0 although its sizes remain.
    other.heightmap.clear();
    other.minimap.clear();
    other.tileFiles.clear();
    other.tileIndices.clear();
    return *this;
}

void MapFileData::Reset()
{
    valid = false;
    hasWaterPlane = false;
    path.clear();
    message.clear();
    heightmap.clear();
    minimap.clear();
    tileFiles.clear();
    tileIndices.clear();
}

float MapFileData::HeightAt(std::int64_t x, std::int64_t z) const
{
    // Widened before adding 1, so that the largest 32-bit size cannot overflow.
    const std::int64_t w = std::int64_t(mapx) + 1;
    const std::int64_t h = std::int64_t(mapy) + 1;
    // The sizes can outlive the samples, as after Reset, so they are checked against the vector
    // before they index it.
    if (heightmap.empty() || w < 1 || h < 1 || std::uint64_t(w * h) > heightmap.size())
        return 0.0f;
    x = std::clamp<std::int64_t>(x, 0, w - 1);
    z = std::clamp<std::int64_t>(z, 0, h - 1);
    // Sample 0 is minHeight and 65535 is maxHeight. With a range of -100..300, sample 32768 lies
    // at about 100.
    return float(heightmap[size_t(z * w + x)]) * (maxHeight - minHeight) / 65535.0f + minHeight;
}

namespace mappreview {

namespace {

bool Fits(const std::vector<std::uint8_t>& bytes, std::uint64_t offset, std::uint64_t length)
{
    // Subtracting, once the offset is known to be inside, avoids offset + length, which could wrap
    // around for a huge offset and seem to fit.
    return offset <= bytes.size() && bytes.size() - offset >= length;
}

// Reinterprets four bytes as a float through memcpy, which avoids the undefined behaviour of a
// pointer cast. An offset past the end gives 0.
float FloatAt(const std::vector<std::uint8_t>& bytes, std::uint64_t offset)
{
    std::int32_t raw = 0;
    ReadU32At(bytes, offset, raw);
    float value = 0.0f;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

// Returns 0 past the end, which looks the same as a stored 0. Callers that must tell them apart
// check the size first.
std::int32_t IntAt(const std::vector<std::uint8_t>& bytes, std::uint64_t offset)
{
    std::int32_t value = 0;
    ReadU32At(bytes, offset, value);
    return value;
}

// The table holds two counts, then a tile count and a NUL-terminated name for each file, then one
// index per 4x4-square cell. It is optional: a broken table reports nothing and leaves map with
// whatever was complete up to that point.
void ReadTileTable(const std::vector<std::uint8_t>& bytes, std::int64_t tableOffset, MapFileData& map)
{
    const std::uint64_t start = std::uint64_t(tableOffset);
    std::int32_t fileCount = 0;
    std::int32_t total = 0;
    if (!ReadU32At(bytes, start, fileCount) || !ReadU32At(bytes, start + 4, total)
        || std::uint32_t(fileCount) > kMaxTileFiles)
        return;
    std::vector<TileFileRef> files;
    std::uint64_t at = start + 8;
    for (std::int32_t i = 0; i < fileCount; ++i) {
        std::int32_t count = 0;
        if (!ReadU32At(bytes, at, count)) {
            map.tileFiles = std::move(files);
            return; // the table ends here, without indices
        }
        at += 4;
        // The start is held to the end of the bytes. A name without a NUL runs to that end and
        // leaves the position one past it, so the next bounds check fails.
        const auto nameStart = bytes.begin() + std::ptrdiff_t(std::min<std::uint64_t>(at, bytes.size()));
        const auto nul = std::find(nameStart, bytes.end(), std::uint8_t(0));
        const std::uint64_t nameLength = std::uint64_t(nul - nameStart);
        // A negative count becomes 0, which keeps the promise made by TileFileRef.
        files.push_back({ std::string(nameStart, nul), std::max(count, 0) });
        at += nameLength + 1;
    }
    map.tileFiles = std::move(files);
    // Partial cells at the edges count as whole ones: 10 x 8 squares give 3 x 2 cells, or 24 bytes
    // of indices.
    const std::uint64_t cells = std::uint64_t((std::int64_t(map.mapx) + 3) / 4) * std::uint64_t((std::int64_t(map.mapy) + 3) / 4);
    // Without the full set no indices are stored, but the file names read so far stay.
    if (!Fits(bytes, at, cells * 4))
        return;
    map.tileIndices.resize(cells);
    for (std::uint64_t i = 0; i < cells; ++i)
        map.tileIndices[i] = IntAt(bytes, at + 4 * i);
}

// Expands RGB565 with truncating integer arithmetic.
void Expand565(std::uint32_t c, int rgb[3])
{
    // Multiplying before dividing lets 31 reach exactly 255; 16 gives 4080 / 31 = 131.
    rgb[0] = int((c >> 11) & 31) * 255 / 31;
    rgb[1] = int((c >> 5) & 63) * 255 / 63;
    rgb[2] = int(c & 31) * 255 / 31;
}

} // namespace

// Joins the bytes one by one, so neither the host's byte order nor the alignment matters. On
// failure value keeps what it held, and IntAt and FloatAt rely on that for their 0.
bool ReadU32At(const std::vector<std::uint8_t>& bytes, std::uint64_t offset, std::int32_t& value)
{
    if (!Fits(bytes, offset, 4))
        return false;
    const std::uint32_t raw = std::uint32_t(bytes[offset]) | (std::uint32_t(bytes[offset + 1]) << 8)
        | (std::uint32_t(bytes[offset + 2]) << 16) | (std::uint32_t(bytes[offset + 3]) << 24);
    value = std::int32_t(raw);
    return true;
}

// Each 8-byte block covers 4x4 pixels with two RGB565 colours and sixteen 2-bit palette entries.
// On failure pixels is left untouched.
bool DecodeDxt1(const std::vector<std::uint8_t>& bytes, std::uint64_t offset, int width, int height,
    std::vector<std::uint8_t>& pixels)
{
    if (width < 1 || height < 1)
        return false;
    // Rounded up, since a partial block is stored whole: a width of 5 takes 2 blocks.
    const std::uint64_t blocksX = (std::uint64_t(width) + 3) / 4;
    const std::uint64_t blocksY = (std::uint64_t(height) + 3) / 4;
    if (offset > bytes.size() || !Fits(bytes, offset, blocksX * blocksY * 8))
        return false;
    pixels.assign(std::uint64_t(width) * std::uint64_t(height) * 4, 0);
    const std::uint8_t* block = bytes.data() + offset;
    for (std::uint64_t by = 0; by < blocksY; ++by) {
        for (std::uint64_t bx = 0; bx < blocksX; ++bx, block += 8) {
            const std::uint32_t c0 = std::uint32_t(block[0]) | (std::uint32_t(block[1]) << 8);
            const std::uint32_t c1 = std::uint32_t(block[2]) | (std::uint32_t(block[3]) << 8);
            const std::uint32_t word = std::uint32_t(block[4]) | (std::uint32_t(block[5]) << 8)
                | (std::uint32_t(block[6]) << 16) | (std::uint32_t(block[7]) << 24);
            int palette[4][3];
            Expand565(c0, palette[0]);
            Expand565(c1, palette[1]);
            for (int k = 0; k < 3; ++k) {
                // Two blends at one and two thirds between the end colours: 255 and 0 give 170 and
                // 85.
                palette[2][k] = (2 * palette[0][k] + palette[1][k]) / 3;
                palette[3][k] = (palette[0][k] + 2 * palette[1][k]) / 3;
            }
            for (std::uint64_t j = 0; j < 4; ++j) {
                const std::uint64_t y = by * 4 + j;
                // Edge blocks may reach beyond the image, and those rows and columns are dropped.
                // The block pointer still moves on by 8, because the loop header advances it.
                if (y >= std::uint64_t(height))
                    break;
                for (std::uint64_t i = 0; i < 4; ++i) {
                    const std::uint64_t x = bx * 4 + i;
                    if (x >= std::uint64_t(width))
                        break;
                    // Entries start at the lowest bits, row by row: row 1, column 2 sits at bit
                    // 12.
                    const int entry = int((word >> (2 * (4 * j + i))) & 3);
                    std::uint8_t* out = pixels.data() + (y * std::uint64_t(width) + x) * 4;
                    out[0] = std::uint8_t(palette[entry][0]);
                    out[1] = std::uint8_t(palette[entry][1]);
                    out[2] = std::uint8_t(palette[entry][2]);
                    out[3] = 255;
                }
            }
        }
    }
    return true;
}

// Only A to Z change and the length stays the same, so a position or key length taken from the
// original also holds in the copy.
std::string ToLowerAsciiCopy(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

// Finds the key without regard to case, takes the first "=" after it and looks for "true" or
// "false" in the next 16 characters. An occurrence followed by neither leads to the next one, and
// without a decision the answer is false.
bool MapInfoBool(const std::string& text, const std::string& key)
{
    const std::string lowerText = ToLowerAsciiCopy(text);
    const std::string lowerKey = ToLowerAsciiCopy(key);
    if (lowerKey.empty())
        return false;
    // Every occurrence of the key that ends before an undecided "=" would look
    // at that same "=" again; the search goes on past it instead, so each
    // byte of the text is looked at a bounded number of times. (An occurrence
    // cannot straddle the "=" while the key holds none.)
    const bool keyHasEquals = lowerKey.find('=') != std::string::npos;
    size_t found = lowerText.find(lowerKey);
    while (found != std::string::npos) {
        const size_t keyEnd = found + lowerKey.size();
        const size_t equals = lowerText.find('=', keyEnd);
        // If no "=" follows this occurrence, none can follow a later one.
        if (equals == std::string::npos)
            return false;
        const std::string_view window = std::string_view(lowerText).substr(equals + 1, 16);
        if (window.find("true") != std::string_view::npos)
            return true;
        if (window.find("false") != std::string_view::npos)
            return false;
        found = lowerText.find(lowerKey, keyHasEquals ? keyEnd : std::max(keyEnd, equals + 1));
    }
    return false;
}

// Reads the number after the first "=" that follows the key's first occurrence. value is written
// only on success.
bool MapInfoNumber(const std::string& text, const std::string& key, float& value)
{
    const std::string lowerText = ToLowerAsciiCopy(text);
    const size_t found = lowerText.find(ToLowerAsciiCopy(key));
    if (found == std::string::npos)
        return false;
    const size_t equals = lowerText.find('=', found + key.size());
    if (equals == std::string::npos)
        return false;
    size_t at = equals + 1;
    // strchr also matches the terminating NUL of its list, so a NUL byte in the text has to be
    // ruled out separately.
    while (at < lowerText.size() && std::strchr(" \t\n\v\f\r", lowerText[at]) != nullptr && lowerText[at] != '\0')
        ++at;
    size_t end = at;
    // The run ends at the first other character, so "-350.5;" gives "-350.5". Exponent letters are
    // not part of it: "1e5" reads as 1.
    while (end < lowerText.size() && std::strchr("+-.0123456789", lowerText[end]) != nullptr && lowerText[end] != '\0')
        ++end;
    if (end == at)
        return false;
    const std::string run = lowerText.substr(at, end - at);
    // strtod sets errno on a range error but never clears it, so an old value would look like a
    // failure.
    errno = 0;
    char* parsedEnd = nullptr;
    const double parsed = std::strtod(run.c_str(), &parsedEnd);
    // The last bound lies just under the largest float, which keeps the narrowing below defined.
    if (parsedEnd == run.c_str() || errno == ERANGE || !std::isfinite(parsed) || std::fabs(parsed) > 3.4e38)
        return false;
    value = float(parsed);
    return true;
}

// Cuts each line at its first "--" and keeps the line breaks, so that MapInfoBool does not take a
// setting from a commented-out line.
std::string StripLuaLineComments(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    size_t start = 0;
    while (start < text.size()) {
        size_t newline = text.find('\n', start);
        const bool hasNewline = newline != std::string::npos;
        if (!hasNewline)
            newline = text.size();
        const std::string line = text.substr(start, newline - start);
        // With no "--" the search gives npos, and substr then returns the whole line.
        result += line.substr(0, line.find("--"));
        if (hasNewline)
            result += '\n';
        // After a last line without a break this lies one past the end, which stops the loop.
        start = newline + 1;
    }
    return result;
}

bool ReadWholeFile(const fs::path& path, std::vector<std::uint8_t>& bytes, std::uint64_t maxBytes)
{
    bytes.clear();
    std::error_code error;
    if (!fs::is_regular_file(path, error) || error)
        return false;
    const std::uintmax_t size = fs::file_size(path, error);
    // The limit is tested before the resize, so an oversized file costs no memory.
    if (error || size > maxBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.resize(size);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
    bytes.resize(std::size_t(in.gcount())); // a file that shrank meanwhile keeps what was read
    return true;
}

// Hands over the bytes as they are, without line-break conversion. text changes only on success.
bool ReadWholeText(const fs::path& path, std::string& text, std::uint64_t maxBytes)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, maxBytes))
        return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
}

// Checks the header before storing anything from it, then requires the heightmap, while the
// minimap and the tile table are optional. message is set on each failure, but sizes and heights
// may already be stored when the heightmap turns out to be missing.
bool ParseMapFile(const std::vector<std::uint8_t>& bytes, const std::string& path, MapFileData& map)
{
    static const char kMagic[] = "varnel map file";
    // 84 bytes cover all the header fields read below, so the 0 that IntAt and FloatAt return past
    // the end cannot arise there. The comparison leaves out the magic's closing NUL.
    if (bytes.size() < 84 || std::memcmp(bytes.data(), kMagic, 15) != 0) {
        map.message = "Unsupported map: expected classic Varnel VMF header";
        return false;
    }
    const std::int32_t version = IntAt(bytes, 16);
    const std::int32_t mapx = IntAt(bytes, 24);
    const std::int32_t mapy = IntAt(bytes, 28);
    const std::int32_t squareSize = IntAt(bytes, 32);
    if ((version != 1 && version != 2) || mapx < 1 || mapy < 1 || squareSize < 1 || mapx > kMaxMapSquares
        || mapy > kMaxMapSquares || squareSize > kMaxSquareSize) {
        map.message = "Unsupported or invalid VMF dimensions/version";
        return false;
    }
    float minHeight = FloatAt(bytes, 44);
    float maxHeight = FloatAt(bytes, 48);
    if (!std::isfinite(minHeight) || !std::isfinite(maxHeight) || std::fabs(minHeight) > kMaxHeightMagnitude
        || std::fabs(maxHeight) > kMaxHeightMagnitude) {
        map.message = "Unsupported map: VMF height range is not finite or out of range";
        return false;
    }
    // HeightAt and the camera take minHeight as the lower of the two.
    if (minHeight > maxHeight)
        std::swap(minHeight, maxHeight);
    map.mapx = mapx;
    map.mapy = mapy;
    map.squareSize = squareSize;
    map.tileSize = std::max(IntAt(bytes, 40), 1);
    map.minHeight = minHeight;
    map.maxHeight = maxHeight;

    const std::int32_t heightOffset = IntAt(bytes, 52);
    // There is one more sample than squares along each side: 64 x 64 squares need 65 x 65 = 4225
    // samples, or 8450 bytes.
    const std::uint64_t samples = (std::uint64_t(mapx) + 1) * (std::uint64_t(mapy) + 1);
    if (heightOffset < 0 || !Fits(bytes, std::uint64_t(heightOffset), samples * 2)) {
        map.message = "Missing or truncated VMF heightmap";
        return false;
    }
    map.heightmap.resize(samples);
    const std::uint8_t* source = bytes.data() + heightOffset;
    for (std::uint64_t i = 0; i < samples; ++i)
        map.heightmap[i] = std::uint16_t(source[2 * i] | (source[2 * i + 1] << 8));

    const std::int32_t minimapOffset = IntAt(bytes, 64);
    // A minimap that cannot be decoded leaves the vector empty and the map still loads.
    if (minimapOffset > 0 && !DecodeDxt1(bytes, std::uint64_t(minimapOffset), kMinimapSize, kMinimapSize, map.minimap))
        map.minimap.clear();

    const std::int32_t tableOffset = IntAt(bytes, 60);
    if (tableOffset > 0)
        ReadTileTable(bytes, tableOffset, map);

    map.path = path;
    return true;
}

void ReadWaterSettings(MapFileData& map, const fs::path& mapFile)
{
    bool flag = false;
    std::string text;
    // The file is sought one level above the map's own folder: "root/maps/name" leads to
    // "root/mapinfo.lua".
    const fs::path mapInfo = mapFile.parent_path().parent_path() / "mapinfo.lua";
    fs::path definition = mapFile;
    definition.replace_extension(".vmd");
    // The definition file is only consulted when mapinfo.lua cannot be read, so its heights never
    // override the parsed ones while mapinfo.lua is there.
    if (ReadWholeText(mapInfo, text)) {
        const std::string code = StripLuaLineComments(text);
        // voidWater wins over hasWaterPlane when both are true.
        flag = !MapInfoBool(code, "voidWater") && MapInfoBool(code, "hasWaterPlane");
    } else if (ReadWholeText(definition, text)) {
        flag = ToLowerAsciiCopy(text).find("[water]") != std::string::npos;
        float low = 0.0f;
        float high = 0.0f;
        // Both heights must be present and within the limit. With just one of them, the pair from
        // the map file stays.
        if (MapInfoNumber(text, "minheight", low) && MapInfoNumber(text, "maxheight", high)
            && std::fabs(low) <= kMaxHeightMagnitude && std::fabs(high) <= kMaxHeightMagnitude) {
            map.minHeight = std::min(low, high);
            map.maxHeight = std::max(low, high);
        }
    }
    // Tests the heights after a possible replacement. The terrain must lie on both sides of 0:
    // -50..200 keeps the plane, 0..300 does not.
    map.hasWaterPlane = flag && map.minHeight < 0.0f && map.maxHeight > 0.0f;
}

namespace {

bool IsPlainFile(const fs::path& path)
{
    std::error_code error;
    // symlink_status does not follow links, so a link to a regular file is not accepted.
    const fs::file_status status = fs::symlink_status(path, error);
    return !error && fs::is_regular_file(status);
}

// The stored name taken as a path below the map folder ("/" and "\\" both
// separate). Empty when it is absolute, climbs with "..", passes through a
// link or anything but a folder, or does not end at a regular file.
fs::path StoredTilePath(const fs::path& mapFolder, const std::string& storedName)
{
    if (storedName.empty() || storedName.front() == '/' || storedName.front() == '\\')
        return {};
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= storedName.size()) {
        // Without a further separator this is the end of the name, and start then moves past it
        // and ends the loop. Doubled separators give empty parts, which are skipped.
        const size_t separator = std::min(storedName.find_first_of("/\\", start), storedName.size());
        const std::string part = storedName.substr(start, separator - start);
        start = separator + 1;
        if (part == "..")
            return {};
        if (!part.empty() && part != ".")
            parts.push_back(part);
    }
    if (parts.empty())
        return {};
    fs::path candidate = mapFolder;
    // Folders are tested one level at a time, since a link at any depth could lead out of the map
    // folder.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        candidate /= parts[i];
        std::error_code error;
        if (!fs::is_directory(fs::symlink_status(candidate, error)) || error)
            return {};
    }
    candidate /= parts.back();
    return IsPlainFile(candidate) ? candidate : fs::path();
}

} // namespace

fs::path TileFilePath(const fs::path& mapFolder, const std::string& storedName)
{
    // System calls end a path at a NUL, so the file opened would not be the one named.
    if (storedName.find('\0') != std::string::npos)
        return {};
    if (fs::path stored = StoredTilePath(mapFolder, storedName); !stored.empty())
        return stored;
    // When the stored path finds nothing, the bare file name is tried directly in the map folder:
    // "tiles/a.bin" becomes "a.bin". Having no separator and not being "..", it cannot leave that
    // folder.
    const size_t slash = storedName.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? storedName : storedName.substr(slash + 1);
    if (base.empty() || base == "." || base == "..")
        return {};
    const fs::path candidate = mapFolder / base;
    return IsPlainFile(candidate) ? candidate : fs::path();
}

// Loads a tile file that must hold at least count records. After a failure tile.bytes may still
// hold the rejected content, so the result has to be checked before use.
bool LoadTileFile(const fs::path& path, std::uint64_t count, LoadedTileFile& tile)
{
    static const char kMagic[] = "varnel tilefile";
    const std::uint64_t needed = kTileFileHeaderBytes + kTileRecordBytes * count; // count < 2^31: no overflow
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    // Checked on disk first, so a file that is too short is turned away without being read.
    if (error || size < needed || size < kTileFileHeaderBytes)
        return false;
    // Checked again because the file may have shrunk between the two steps.
    if (!ReadWholeFile(path, tile.bytes) || tile.bytes.size() < needed)
        return false;
    const std::vector<std::uint8_t>& b = tile.bytes;
    if (std::memcmp(b.data(), kMagic, 15) != 0 || IntAt(b, 16) != 1 || IntAt(b, 24) != 32 || IntAt(b, 28) != 1)
        return false;
    const std::int32_t stored = IntAt(b, 20);
    // More tiles than asked for are fine; tile.count then records the requested number, not the
    // stored one.
    if (stored < 0 || std::uint64_t(stored) < count)
        return false;
    tile.count = count;
    return true;
}

} // namespace mappreview
