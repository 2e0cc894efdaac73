// Map preview preparation: map file discovery, terrain mesh, terrain texture
// and its mipmap levels.
#include "maps/MapPreviewPrepare.h"

#include "maps/MapFormats.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace fs = std::filesystem;

namespace mappreview {

namespace {

// Turns a map folder or packed archive into what the preview draws: parsed map data, a terrain
// mesh, a texture and its smaller levels. PrepareMapPreviewData runs the steps in order and passes
// their results on through the caller's PreparedMapPreview. The texture is stitched from the map's
// tile files; if that fails at any point the minimap stands in, so a bad tile file does not fail
// the job. The functions share no state beyond their arguments.
constexpr const char* kUnavailable = "map viewer unavailable: ";

// Rounds up; needs a >= 0 and b > 0. CeilDiv(4104, 4096) is 8199 / 4096 = 2.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// Writes one decoded 32x32 tile into the texture at cell (p, q).
void PlaceTile(const std::vector<std::uint8_t>& tilePixels, std::int64_t p, std::int64_t q, std::int64_t fullWidth,
    std::int64_t fullHeight, std::int64_t factor, std::int64_t width, std::int64_t height, std::vector<std::uint8_t>& pixels)
{
    // Scales down by overwriting, not averaging: source pixels that share a target replace one
    // another, so with factor 4 the pixel at (3, 3) ends up in target (0, 0). Tiles overhanging
    // the right or bottom edge are cut at the full size.
    for (std::int64_t v = 0; v < 32; ++v) {
        const std::int64_t y = 32 * q + v;
        if (y >= fullHeight)
            break;
        const std::int64_t ty = y / factor;
        if (ty >= height)
            break;
        for (std::int64_t u = 0; u < 32; ++u) {
            const std::int64_t x = 32 * p + u;
            if (x >= fullWidth)
                break;
            const std::int64_t tx = x / factor;
            if (tx >= width)
                break;
            const std::uint8_t* in = tilePixels.data() + (v * 32 + u) * 4;
            std::copy(in, in + 4, pixels.begin() + (ty * width + tx) * 4);
        }
    }
}

// Stitches the tiles row by row. The outputs are assigned only once the last tile is placed, so a
// false return leaves them as they were.
bool BuildMosaic(const MapFileData& map, const fs::path& mapFolder, std::vector<std::uint8_t>& pixels,
    std::int32_t& outWidth, std::int32_t& outHeight)
{
    if (map.tileFiles.empty() || map.tileIndices.empty() || map.mapx < 1 || map.mapy < 1
        || map.mapx > kMaxMosaicSquares || map.mapy > kMaxMosaicSquares)
        return false;
    // A tile covers 4 x 4 squares at 8 pixels a square, and a partly used tile still counts: 6
    // squares need 2 tiles, of which 48 of 64 pixels are kept.
    const std::int64_t tx = (std::int64_t(map.mapx) + 3) / 4;
    const std::int64_t tz = (std::int64_t(map.mapy) + 3) / 4;
    if (std::int64_t(map.tileIndices.size()) < tx * tz)
        return false;

    const std::int64_t fullWidth = 8 * std::int64_t(map.mapx);
    const std::int64_t fullHeight = 8 * std::int64_t(map.mapy);
    const std::int64_t larger = std::max(fullWidth, fullHeight);
    // One factor serves both sides, which keeps the map's proportions. 1024 squares give 8192
    // pixels, so factor 2 and a side of 4096.
    const std::int64_t factor = larger <= kMaxTextureSide ? 1 : CeilDiv(larger, kMaxTextureSide);
    const std::int64_t width = CeilDiv(fullWidth, factor);
    const std::int64_t height = CeilDiv(fullHeight, factor);

    std::vector<LoadedTileFile> files;
    std::uint64_t first = 0;
    for (const TileFileRef& ref : map.tileFiles) {
        LoadedTileFile loaded;
        const fs::path path = TileFilePath(mapFolder, ref.name);
        if (path.empty() || !LoadTileFile(path, std::uint64_t(ref.tileCount), loaded))
            return false;
        // Tile numbers run on across the files in table order, so this order must not change. A
        // file starting past the 32-bit range could not be reached by an index.
        if (first > UINT32_MAX)
            return false;
        loaded.first = first;
        first += loaded.count;
        files.push_back(std::move(loaded));
    }

    std::vector<std::uint8_t> texture(std::size_t(width * height * 4), 0);
    std::vector<std::uint8_t> tilePixels;
    for (std::int64_t q = 0; q < tz; ++q) {
        for (std::int64_t p = 0; p < tx; ++p) {
            // Going through uint32 turns a negative index into a huge number: -1 becomes
            // 4294967295, which normally lies in no file's range and so ends the mosaic.
            const std::uint64_t n = std::uint32_t(map.tileIndices[std::size_t(q * tx + p)]);
            const LoadedTileFile* owner = nullptr;
            for (const LoadedTileFile& file : files) {
                if (file.first <= n && n < file.first + file.count) {
                    owner = &file;
                    break;
                }
            }
            if (owner == nullptr)
                return false;
            // The index becomes local to its file: if the file starts at 100, tile 102 is its
            // record 2, at byte 32 + 680 * 2 = 1392.
            const std::uint64_t offset = kTileFileHeaderBytes + kTileRecordBytes * (n - owner->first);
            // 512 bytes are the 8 x 8 DXT1 blocks of 8 bytes that make up a 32 x 32 image. The
            // offset is compared first so that the unsigned subtraction cannot wrap.
            if (offset > owner->bytes.size() || owner->bytes.size() - offset < 512)
                return false;
            if (!DecodeDxt1(owner->bytes, offset, 32, 32, tilePixels))
                return false;
            PlaceTile(tilePixels, p, q, fullWidth, fullHeight, factor, width, height, texture);
        }
    }
    pixels = std::move(texture);
    outWidth = std::int32_t(width);
    outHeight = std::int32_t(height);
    return true;
}

} // namespace

// Works on height samples, one more than the squares: 256 squares give 257 samples and step 1, 512
// squares give 513 and step 2.
std::int64_t MeshStep(std::int32_t mapx, std::int32_t mapy)
{
    const std::int64_t larger = std::max<std::int64_t>(std::int64_t(mapx) + 1, std::int64_t(mapy) + 1);
    return larger <= kMaxMeshCells ? 1 : (larger + kMaxMeshCells - 1) / kMaxMeshCells;
}

// Samples the heights every MeshStep squares and centres the mesh on the origin. An empty map
// yields empty vectors; squareSize must be positive, or a flat spot would divide by a zero length.
void BuildTerrainMesh(const MapFileData& map, std::vector<TerrainVertex>& vertices, std::vector<std::uint32_t>& indices)
{
    vertices.clear();
    indices.clear();
    if (map.mapx < 1 || map.mapy < 1)
        return;
    const std::int64_t w = std::int64_t(map.mapx) + 1;
    const std::int64_t h = std::int64_t(map.mapy) + 1;
    const std::int64_t step = MeshStep(map.mapx, map.mapy);
    const std::int64_t cx = (std::int64_t(map.mapx) + step - 1) / step;
    const std::int64_t cz = (std::int64_t(map.mapy) + step - 1) / step;
    const double sq = map.squareSize;
    vertices.reserve(std::size_t((cx + 1) * (cz + 1)));
    for (std::int64_t j = 0; j <= cz; ++j) {
        // The last row is pinned to the map's edge, as is the last column below. With 259 squares
        // and step 2, column 130 would be at 260 and is moved to 259, leaving a narrower last
        // cell.
        std::int64_t z = j * step;
        if (j == cz || z > h - 1)
            z = h - 1;
        for (std::int64_t i = 0; i <= cx; ++i) {
            std::int64_t x = i * step;
            if (i == cx || x > w - 1)
                x = w - 1;
            // Slope from the neighbours one step away on both sides. At the border these
            // coordinates lie outside the map, so HeightAt has to accept them.
            const double dx = double(map.HeightAt(x + step, z)) - map.HeightAt(x - step, z);
            const double dz = double(map.HeightAt(x, z + step)) - map.HeightAt(x, z - step);
            // The distance between the two neighbours, used as the normal's upward part; flat
            // ground gives (0, 1, 0).
            const double up = 2.0 * sq * double(step);
            const double length = std::sqrt(dx * dx + up * up + dz * dz);
            TerrainVertex vertex {};
            vertex.px = float((double(x) - double(w - 1) / 2.0) * sq);
            vertex.py = map.HeightAt(x, z);
            vertex.pz = float((double(z) - double(h - 1) / 2.0) * sq);
            vertex.nx = float(-dx / length);
            vertex.ny = float(up / length);
            vertex.nz = float(-dz / length);
            vertex.u = float(double(x) / double(w - 1));
            vertex.v = float(double(z) / double(h - 1));
            vertices.push_back(vertex);
        }
    }
    indices.reserve(std::size_t(cx * cz * 6));
    for (std::int64_t r = 0; r < cz; ++r) {
        for (std::int64_t c = 0; c < cx; ++c) {
            // Indices need 32 bits: a 256 x 256 map already has 257 * 257 = 66049 vertices.
            const std::uint32_t a = std::uint32_t(r * (cx + 1) + c);
            const std::uint32_t b = a + std::uint32_t(cx + 1);
            // Both triangles wind so that their faces point up (+y). With cx = 2, the first cell
            // of row 1 gives 3, 6, 4 and 4, 6, 7.
            indices.insert(indices.end(), { a, b, a + 1, a + 1, b, b + 1 });
        }
    }
}

bool BuildTerrainTexture(const MapFileData& map, const fs::path& mapFolder, std::vector<std::uint8_t>& pixels,
    std::int32_t& width, std::int32_t& height)
{
    if (BuildMosaic(map, mapFolder, pixels, width, height))
        return true;
    // The exact size check also rejects a map without a minimap, whose buffer is empty.
    if (map.minimap.size() == std::size_t(kMinimapSize) * kMinimapSize * 4) {
        pixels = map.minimap;
        width = kMinimapSize;
        height = kMinimapSize;
        return true;
    }
    pixels.clear();
    width = 0;
    height = 0;
    return false;
}

// Builds each level from the one before it, down to 1 x 1. A 1 x 1 texture, or a buffer too small
// for its sides, gives an empty list.
std::vector<TextureLevel> BuildMipLevels(const std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height)
{
    std::vector<TextureLevel> levels;
    // Must cover the longest chain, since `above` points into this vector and a reallocation would
    // leave it dangling. 32-bit sides halve to 1 in at most 30 steps.
    levels.reserve(32);
    const std::vector<std::uint8_t>* above = &pixels;
    std::int64_t w = width;
    std::int64_t h = height;
    if (w < 1 || h < 1 || std::uint64_t(pixels.size()) < std::uint64_t(w * h * 4))
        return levels;
    while (w > 1 || h > 1) {
        const std::int64_t nw = std::max<std::int64_t>(1, w / 2);
        const std::int64_t nh = std::max<std::int64_t>(1, h / 2);
        TextureLevel level { std::int32_t(nw), std::int32_t(nh), std::vector<std::uint8_t>(std::size_t(nw * nh * 4)) };
        for (std::int64_t y = 0; y < nh; ++y) {
            const std::int64_t y0 = std::min(2 * y, h - 1);
            // The clamp takes effect only once a side is down to 1, where the single row or column
            // is read twice.
            const std::int64_t y1 = std::min(2 * y + 1, h - 1);
            for (std::int64_t x = 0; x < nw; ++x) {
                const std::int64_t x0 = std::min(2 * x, w - 1);
                const std::int64_t x1 = std::min(2 * x + 1, w - 1);
                for (int c = 0; c < 4; ++c) {
                    const unsigned sum = unsigned((*above)[std::size_t((y0 * w + x0) * 4 + c)])
                        + (*above)[std::size_t((y0 * w + x1) * 4 + c)] + (*above)[std::size_t((y1 * w + x0) * 4 + c)]
                        + (*above)[std::size_t((y1 * w + x1) * 4 + c)];
                    // Adding 2 rounds to nearest: 10, 10, 10 and 12 sum to 42 and give 11. The
                    // largest sum, 1020, still gives 255.
                    level.pixels[std::size_t((y * nw + x) * 4 + c)] = std::uint8_t((sum + 2) / 4);
                }
            }
        }
        levels.push_back(std::move(level));
        above = &levels.back().pixels;
        w = nw;
        h = nh;
    }
    return levels;
}

// Failures to find or unpack the map return before `prepared` is touched; read and parse failures
// also leave their text, without the prefix, in prepared.error.
std::string PrepareMapPreviewData(const std::string& archivePath, const varnellobby::MapArchiveOptions& archive,
    PreparedMapPreview& prepared)
{
    fs::path mapFile;
    std::error_code error;
    // With the error_code overload a path that cannot be examined does not throw; it is treated as
    // an archive, whose unpacking then reports the problem.
    if (fs::is_directory(archivePath, error)) {
        mapFile = varnellobby::FindFirstMapFile(archivePath);
    } else {
        std::string extracted;
        std::string extractError;
        if (!varnellobby::ExtractMapArchive(archivePath, extracted, extractError, archive))
            return kUnavailable + extractError;
        mapFile = extracted;
    }
    if (mapFile.empty())
        return std::string(kUnavailable) + "archive contains no VMF";

    MapFileData& map = prepared.map;
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(mapFile, bytes)) {
        map.message = "Unable to open VMF map: " + mapFile.string();
    } else if (ParseMapFile(bytes, mapFile.string(), map)) {
        bytes = {};
        // Comes before the mesh because a .vmd file can also set the height range.
        ReadWaterSettings(map, mapFile);
        map.valid = true;
        BuildTerrainMesh(map, prepared.vertices, prepared.indices);
        // Having no texture is not an error: `textured` stays false, no mip levels are built and
        // the job still succeeds.
        prepared.textured = BuildTerrainTexture(map, mapFile.parent_path(), prepared.pixels, prepared.textureWidth,
            prepared.textureHeight);
        if (prepared.textured)
            prepared.mipLevels = BuildMipLevels(prepared.pixels, prepared.textureWidth, prepared.textureHeight);
    }
    prepared.error = map.message;
    if (!prepared.error.empty())
        return kUnavailable + prepared.error;
    return {};
}

} // namespace mappreview
