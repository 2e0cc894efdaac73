// Writers of generated map, tile and zip files for the map preview tests.
#include "support/MapFixtures.h"

#include "content/SafeNames.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <zlib.h>

namespace ombrixtest {

namespace {

// Builds binary files as byte vectors, writing numbers byte by byte in little-endian order
// whatever the host's order. Map and tile builders start from a zeroed header, patch its fields by
// offset and append the data behind it; a part's offset is taken from the vector's size just
// before that part is appended. The zip builder grows the local records and the central directory
// side by side and joins them at the end. Larger or differently packed archives come from shell
// commands instead.
void AppendLE16(Bytes& bytes, std::uint16_t value)
{
    bytes.push_back(std::uint8_t(value));
    bytes.push_back(std::uint8_t(value >> 8));
}

void AppendLE32(Bytes& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(std::uint8_t(value >> (8 * i)));
}

std::uint32_t FloatBits(float value)
{
    // Copies the bit pattern rather than converting the number: 100.0f gives 0x42C80000, not 100.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::string Deflate(const std::string& data)
{
    // Negative window bits make zlib write a raw deflate stream without its own header and
    // checksum, which is the form a zip entry holds.
    z_stream stream {};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case, so that one deflate call with Z_FINISH can complete the stream.
    std::string out(deflateBound(&stream, uLong(data.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

int RunInFolder(const std::filesystem::path& folder, const std::string& command)
{
    // The cd comes first, so relative names in the command resolve against the folder, and a
    // failed cd skips the command. The result is 0 only if the last program run reports success.
    const std::string line = "cd " + varnellobby::ShellSingleQuote(folder.string()) + " && " + command + " >/dev/null 2>&1";
    return std::system(line.c_str());
}

} // namespace

std::uint64_t MapHeightmapOffset() { return 84; }

std::uint64_t MapTileTableOffset(const TestMapLayout& layout)
{
    // Mirrors the order in BuildMapFile and must change with it. An 8 by 8 map has 9 * 9 two-byte
    // samples, so the table starts at 84 + 162 = 246, or at 524534 with a minimap.
    std::uint64_t offset = 84 + 2 * std::uint64_t(layout.mapx + 1) * std::uint64_t(layout.mapy + 1);
    if (layout.minimapColor)
        offset += 256 * 256 * 8;
    return offset;
}

// Overwrites four bytes that must already exist; the vector is not grown.
void PutLE32(Bytes& bytes, std::uint64_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = std::uint8_t(value >> (8 * i));
}

Bytes SolidDxt1Block(std::uint16_t color)
{
    // Both end colours are the same and all index bits are 0, so each of the 16 pixels takes the
    // first colour. The block is 8 bytes long.
    Bytes block;
    AppendLE16(block, color);
    AppendLE16(block, color);
    AppendLE32(block, 0);
    return block;
}

TestMapLayout SlopeMapLayout(std::int32_t squares, std::uint16_t minimapColor)
{
    TestMapLayout layout;
    layout.mapx = squares;
    layout.mapy = squares;
    layout.minHeight = -20.0f;
    layout.maxHeight = 80.0f;
    layout.minimapColor = minimapColor;
    // Keeps the largest sample within 16 bits: 8 squares give a step of 4000 and (8 + 8) * 4000 =
    // 64000 at the far corner. The lower bound of 1 avoids a division by zero.
    const int step = 32000 / std::max(squares, 1);
    layout.height = [step](int x, int z) { return std::uint16_t((x + z) * step); };
    return layout;
}

Bytes BuildMapFile(const TestMapLayout& layout)
{
    Bytes bytes(84, 0);
    // The text has 15 characters; the 16th byte copied is its terminating zero.
    std::memcpy(bytes.data(), "varnel map file", 16);
    PutLE32(bytes, 16, std::uint32_t(layout.version));
    PutLE32(bytes, 24, std::uint32_t(layout.mapx));
    PutLE32(bytes, 28, std::uint32_t(layout.mapy));
    PutLE32(bytes, 32, std::uint32_t(layout.squareSize));
    PutLE32(bytes, 40, std::uint32_t(layout.tileSize));
    PutLE32(bytes, 44, FloatBits(layout.minHeight));
    PutLE32(bytes, 48, FloatBits(layout.maxHeight));
    // The heightmap follows the header directly, so this is also the value of MapHeightmapOffset.
    PutLE32(bytes, 52, 84);
    // Samples sit on the corners of squares, hence one more than mapx and mapy each way, stored
    // row by row with x running fastest.
    for (int z = 0; z <= layout.mapy; ++z)
        for (int x = 0; x <= layout.mapx; ++x)
            AppendLE16(bytes, layout.height ? layout.height(x, z) : 0);
    if (layout.minimapColor) {
        // Must come before the blocks are appended, while the size is still the minimap's start.
        // The field stays 0 without a minimap.
        PutLE32(bytes, 64, std::uint32_t(bytes.size()));
        const Bytes block = SolidDxt1Block(*layout.minimapColor);
        // 65536 blocks of 8 bytes make the 524288 bytes that MapTileTableOffset adds.
        for (int i = 0; i < 256 * 256; ++i)
            bytes.insert(bytes.end(), block.begin(), block.end());
    }
    if (!layout.tileFiles.empty()) {
        PutLE32(bytes, 60, std::uint32_t(bytes.size()));
        AppendLE32(bytes, std::uint32_t(layout.tileFiles.size()));
        // The sum over all files is stored ahead of the per-file records, so it is worked out
        // first.
        std::int32_t total = 0;
        for (const auto& file : layout.tileFiles)
            total += file.second;
        AppendLE32(bytes, std::uint32_t(total));
        for (const auto& [name, count] : layout.tileFiles) {
            AppendLE32(bytes, std::uint32_t(count));
            bytes.insert(bytes.end(), name.begin(), name.end());
            bytes.push_back(0);
        }
        // Rounds up, so a partly covered group of four squares still gets a cell: mapx 8 gives 2
        // and mapx 9 gives 3. Missing indices become 0 and surplus ones are dropped.
        const size_t cells = size_t((layout.mapx + 3) / 4) * size_t((layout.mapy + 3) / 4);
        for (size_t i = 0; i < cells; ++i)
            AppendLE32(bytes, std::uint32_t(i < layout.tileIndices.size() ? layout.tileIndices[i] : 0));
    }
    return bytes;
}

Bytes BuildTileFile(const std::vector<std::uint16_t>& colors)
{
    Bytes bytes(32, 0);
    std::memcpy(bytes.data(), "varnel tilefile", 16);
    PutLE32(bytes, 16, 1);
    PutLE32(bytes, 20, std::uint32_t(colors.size()));
    PutLE32(bytes, 24, 32);
    PutLE32(bytes, 28, 1);
    for (std::uint16_t color : colors) {
        const Bytes block = SolidDxt1Block(color);
        // 64 blocks of 8 bytes plus the 168 zero bytes make 680 bytes a tile, so tile k starts at
        // 32 + 680 * k; tile 2 is at 1392.
        for (int i = 0; i < 64; ++i)
            bytes.insert(bytes.end(), block.begin(), block.end());
        bytes.resize(bytes.size() + 168, 0);
    }
    return bytes;
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes BuildZip(const std::vector<ZipTestEntry>& entries, const std::string& comment)
{
    Bytes archive;
    Bytes central;
    for (const ZipTestEntry& entry : entries) {
        const std::string payload = entry.deflate ? Deflate(entry.data) : entry.data;
        // An override changes only what the headers say, not how the payload is packed, so a test
        // can declare a method or size that disagrees with the data.
        const std::uint16_t method = entry.method.value_or(entry.deflate ? 8 : 0);
        const std::uint32_t declared = entry.declaredSize.value_or(std::uint32_t(entry.data.size()));
        // Taken over the uncompressed data, as the zip format requires, whether or not the entry
        // is deflated.
        const std::uint32_t crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), uInt(entry.data.size())));
        // Read before the local header is appended; the central record points back to this
        // position.
        const std::uint32_t localOffset = std::uint32_t(archive.size());

        AppendLE32(archive, 0x04034b50);
        AppendLE16(archive, 20);
        AppendLE16(archive, 0);
        AppendLE16(archive, method);
        AppendLE32(archive, 0); // time and date
        AppendLE32(archive, crc);
        AppendLE32(archive, std::uint32_t(payload.size()));
        AppendLE32(archive, declared);
        AppendLE16(archive, std::uint16_t(entry.name.size()));
        AppendLE16(archive, 0);
        archive.insert(archive.end(), entry.name.begin(), entry.name.end());
        archive.insert(archive.end(), payload.begin(), payload.end());

        // Repeats the method, checksum, sizes and name of the local header; the two must agree for
        // a reader that compares them.
        AppendLE32(central, 0x02014b50);
        AppendLE16(central, 20);
        AppendLE16(central, 20);
        AppendLE16(central, 0);
        AppendLE16(central, method);
        AppendLE32(central, 0);
        AppendLE32(central, crc);
        AppendLE32(central, std::uint32_t(payload.size()));
        AppendLE32(central, declared);
        AppendLE16(central, std::uint16_t(entry.name.size()));
        AppendLE16(central, 0);
        AppendLE16(central, 0);
        AppendLE16(central, 0);
        AppendLE16(central, 0);
        AppendLE32(central, 0);
        AppendLE32(central, localOffset);
        central.insert(central.end(), entry.name.begin(), entry.name.end());
    }
    const std::uint32_t centralOffset = std::uint32_t(archive.size());
    archive.insert(archive.end(), central.begin(), central.end());
    AppendLE32(archive, 0x06054b50);
    AppendLE16(archive, 0);
    AppendLE16(archive, 0);
    // The entry count goes in twice: for this disk and for the whole archive, which are the same
    // in a single-part file.
    AppendLE16(archive, std::uint16_t(entries.size()));
    AppendLE16(archive, std::uint16_t(entries.size()));
    AppendLE32(archive, std::uint32_t(central.size()));
    AppendLE32(archive, centralOffset);
    AppendLE16(archive, std::uint16_t(comment.size()));
    archive.insert(archive.end(), comment.begin(), comment.end());
    return archive;
}

bool PackWithZip(const std::filesystem::path& folder, const std::filesystem::path& archive)
{
    // The command runs inside folder, so a relative archive path would resolve there and not
    // against the caller's directory.
    return RunInFolder(folder, "zip -q -r " + varnellobby::ShellSingleQuote(archive.string()) + " .") == 0;
}

bool PackWith7z(const std::filesystem::path& folder, const std::filesystem::path& archive)
{
    return RunInFolder(folder, "7z a -bd -y -t7z " + varnellobby::ShellSingleQuote(archive.string()) + " .") == 0;
}

bool PackZerosWith7z(std::uint64_t bytes, const std::filesystem::path& archive)
{
    // A pipeline's status is that of its last program, so success here is 7z's, not head's. The
    // text after -si becomes the entry name.
    return RunInFolder(archive.parent_path(), "head -c " + std::to_string(bytes) + " /dev/zero | 7z a -bd -y -t7z -mx1 -simaps/zeros.vmf "
        + varnellobby::ShellSingleQuote(archive.string())) == 0;
}

bool PackZerosWithBzip2Zip(std::uint64_t bytes, const std::filesystem::path& archive)
{
    // The final dash makes zip read the entry's data from standard input.
    return RunInFolder(archive.parent_path(), "head -c " + std::to_string(bytes) + " /dev/zero | zip -q -Z bzip2 "
        + varnellobby::ShellSingleQuote(archive.string()) + " -") == 0;
}

} // namespace ombrixtest
