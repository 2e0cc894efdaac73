// Preview preparation: terrain mesh and texture from tiny generated maps, and
// the whole preparation from a map folder and from real .vdz and .vd7 archives.
#include "maps/MapPreviewPrepare.h"

#include "maps/MapFormats.h"
#include "support/MapFixtures.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mappreview;
namespace fs = std::filesystem;

namespace {

// Builds the map bytes and parses them in memory, so no file on disk is involved. A failed parse
// is recorded with the parser's message, but the caller still gets the map and the test goes on.
MapFileData ParsedMap(const ombrixtest::TestMapLayout& layout)
{
    MapFileData map;
    EXPECT_TRUE(ParseMapFile(ombrixtest::BuildMapFile(layout), "m.vmf", map)) << map.message;
    // Set by hand, so the flag holds whatever the parse left in it.
    map.valid = true;
    return map;
}

// Pixels are four bytes each, stored row by row. At width 64, pixel (5, 5) starts at byte (5 * 64
// + 5) * 4 = 1300. The position must lie inside the image, since the index is not checked.
std::array<int, 4> PixelAt(const std::vector<std::uint8_t>& pixels, int width, int x, int y)
{
    const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
    return { pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3] };
}

} // namespace

TEST(TerrainMesh, TinyMapGivesCentredVerticesNormalsAndTwoTrianglesPerCell)
{
    ombrixtest::TestMapLayout layout;
    layout.mapx = 2;
    layout.mapy = 2;
    layout.squareSize = 8;
    layout.minHeight = 0.0f;
    layout.maxHeight = 65535.0f; // one unit per raw step
    // Height rises by 4 per column and 2 per row, so the slopes along x and z differ and swapped
    // axes would show up in the normal.
    layout.height = [](int x, int z) { return std::uint16_t(x * 4 + z * 2); };
    const MapFileData map = ParsedMap(layout);

    std::vector<TerrainVertex> vertices;
    std::vector<std::uint32_t> indices;
    BuildTerrainMesh(map, vertices, indices);
    ASSERT_EQ(vertices.size(), 9u);
    // Rows are 3 vertices wide, so cell (0, 0) has corners 0, 1, 3 and 4. It gives triangles 0, 3,
    // 1 and 1, 3, 4, which share the diagonal 1-3 and have the same winding. The cells follow row
    // by row.
    EXPECT_EQ(indices, (std::vector<std::uint32_t> { 0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5, 3, 6, 4, 4, 6, 7, 4, 7, 5, 5, 7, 8 }));

    const TerrainVertex& corner = vertices[0];
    // Two squares of 8 units make the map 16 wide, and centring puts its edges at -8 and 8.
    EXPECT_FLOAT_EQ(corner.px, -8.0f);
    EXPECT_FLOAT_EQ(corner.pz, -8.0f);
    EXPECT_FLOAT_EQ(corner.py, 0.0f);
    EXPECT_FLOAT_EQ(corner.u, 0.0f);
    const TerrainVertex& last = vertices[8];
    EXPECT_FLOAT_EQ(last.px, 8.0f);
    EXPECT_FLOAT_EQ(last.pz, 8.0f);
    // The far corner is h(2, 2) = 2 * 4 + 2 * 2 = 12.
    EXPECT_FLOAT_EQ(last.py, 12.0f);
    EXPECT_FLOAT_EQ(last.u, 1.0f);
    EXPECT_FLOAT_EQ(last.v, 1.0f);

    // Centre: dx = h(2,1) - h(0,1) = 8, dz = h(1,2) - h(1,0) = 4, up = 2 * 8 * 1.
    const TerrainVertex& centre = vertices[4];
    // The normal before scaling is (-dx, up, -dz) = (-8, 16, -4), and its length is the square
    // root of 336.
    const float length = std::sqrt(64.0f + 256.0f + 16.0f);
    EXPECT_FLOAT_EQ(centre.py, 6.0f);
    EXPECT_NEAR(centre.nx, -8.0f / length, 1e-6);
    EXPECT_NEAR(centre.ny, 16.0f / length, 1e-6);
    EXPECT_NEAR(centre.nz, -4.0f / length, 1e-6);
    EXPECT_FLOAT_EQ(centre.u, 0.5f);
}

TEST(TerrainMesh, LargeMapsAreDecimatedToAtMost258VerticesASide)
{
    struct Case {
        std::int32_t mapx, mapy;
        std::int64_t step;
        size_t across, down;
    };
    // One step serves both axes and follows the longer side. For 1000 x 10 it is 4: 1000 / 4 + 1 =
    // 251 columns, while the rows lie at 0, 4, 8 and the edge 10, which makes 4. The extra edge
    // row keeps the mesh as large as the map when the step doesn't divide a side.
    const Case cases[] = { { 256, 100, 1, 257, 101 }, { 1024, 1024, 4, 257, 257 }, { 1000, 10, 4, 251, 4 },
        { 16384, 16384, 64, 257, 257 } };
    for (const Case& c : cases) {
        EXPECT_EQ(MeshStep(c.mapx, c.mapy), c.step);
        if (c.mapx > 2048)
            continue; // only the step matters for the largest maps here
        ombrixtest::TestMapLayout layout;
        layout.mapx = c.mapx;
        layout.mapy = c.mapy;
        const MapFileData map = ParsedMap(layout);
        std::vector<TerrainVertex> vertices;
        std::vector<std::uint32_t> indices;
        BuildTerrainMesh(map, vertices, indices);
        EXPECT_EQ(vertices.size(), c.across * c.down) << c.mapx << "x" << c.mapy;
        EXPECT_EQ(indices.size(), (c.across - 1) * (c.down - 1) * 6);
        // Half the map's width at 8 units a square is mapx * 4.
        EXPECT_FLOAT_EQ(vertices.back().px, float(c.mapx) * 4.0f); // the last column is the map's edge
        EXPECT_FLOAT_EQ(vertices.back().v, 1.0f);
    }
}

class TerrainTexture : public ombrixtest::TempHomeTest {};

TEST_F(TerrainTexture, MosaicPlacesTilesFromSeveralFilesElseTheMinimap)
{
    const fs::path folder = Home().Root() / "maps";
    // Colours are 16-bit with 5, 6 and 5 bits for red, green and blue. Tile numbers run on across
    // the files in list order: 0 is red and 1 green from the first file, 2 is blue and 3 white
    // from the second.
    ombrixtest::WriteBytes(folder / "first.vmt", ombrixtest::BuildTileFile({ 0xF800, 0x07E0 }));
    ombrixtest::WriteBytes(folder / "second.vmt", ombrixtest::BuildTileFile({ 0x001F, 0xFFFF }));
    ombrixtest::TestMapLayout layout;
    layout.mapx = 8;
    layout.mapy = 6; // 2 x 2 tile cells, the mosaic is 64 x 48 pixels
    layout.minimapColor = 0xFFE0;
    // The first name carries a folder and a backslash, yet the file lies directly in the map
    // folder, so the lookup must still find it by its last part.
    layout.tileFiles = { { "textures\\first.vmt", 2 }, { "second.vmt", 2 } };
    // Row by row, the cells are white and red above, green and blue below. A tile covers 4 x 4
    // squares and 32 x 32 pixels, so the lower row keeps only 16 of its 32 pixel rows.
    layout.tileIndices = { 3, 0, 1, 2 };
    MapFileData map = ParsedMap(layout);

    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    ASSERT_TRUE(BuildTerrainTexture(map, folder, pixels, width, height));
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 48);
    EXPECT_EQ(PixelAt(pixels, width, 5, 5), (std::array<int, 4> { 255, 255, 255, 255 }));  // tile 3
    EXPECT_EQ(PixelAt(pixels, width, 40, 31), (std::array<int, 4> { 255, 0, 0, 255 }));   // tile 0
    EXPECT_EQ(PixelAt(pixels, width, 0, 32), (std::array<int, 4> { 0, 255, 0, 255 }));    // tile 1
    EXPECT_EQ(PixelAt(pixels, width, 63, 47), (std::array<int, 4> { 0, 0, 255, 255 }));   // tile 2, cut at row 48

    // Each entry spoils the good map in one way that rules out the mosaic, so the minimap has to
    // take its place.
    struct Fallback {
        const char* label;
        std::function<void(MapFileData&)> change;
    };
    // The two files hold tiles 0 to 3, so 4 is the first number past the end. The fourth case
    // declares 3 tiles where the file holds 2, and the last leaves 3 indices for 4 cells.
    const Fallback fallbacks[] = {
        { "tile number in no file", [](MapFileData& m) { m.tileIndices[2] = 4; } },
        { "negative tile number", [](MapFileData& m) { m.tileIndices[0] = -1; } },
        { "missing tile file", [](MapFileData& m) { m.tileFiles[1].name = "absent.vmt"; } },
        { "file holds fewer tiles", [](MapFileData& m) { m.tileFiles[1].tileCount = 3; } },
        { "index grid too short", [](MapFileData& m) { m.tileIndices.resize(3); } },
    };
    for (const Fallback& f : fallbacks) {
        SCOPED_TRACE(f.label);
        // A fresh copy for each case keeps the changes from adding up.
        MapFileData changed = map;
        f.change(changed);
        // The outputs still hold the previous image, so this also checks that old pixels and sizes
        // are replaced.
        ASSERT_TRUE(BuildTerrainTexture(changed, folder, pixels, width, height));
        EXPECT_EQ(width, 1024);
        EXPECT_EQ(height, 1024);
        EXPECT_EQ(PixelAt(pixels, width, 512, 512), (std::array<int, 4> { 255, 255, 0, 255 }));
        // Without a minimap neither source is left, so the call must fail and also empty the
        // pixels of the image built just before.
        changed.minimap.clear();
        EXPECT_FALSE(BuildTerrainTexture(changed, folder, pixels, width, height));
        EXPECT_TRUE(pixels.empty());
    }
}

TEST_F(TerrainTexture, WideMosaicIsReducedToTheTextureLimit)
{
    const fs::path folder = Home().Root() / "maps";
    ombrixtest::WriteBytes(folder / "t.vmt", ombrixtest::BuildTileFile({ 0xF800, 0x001F }));
    ombrixtest::TestMapLayout layout;
    layout.mapx = 1024; // 8192 pixels: reduced by 2
    layout.mapy = 4;
    layout.tileFiles = { { "t.vmt", 2 } };
    // 1024 squares make 256 cells in a single row. Only the last one is blue, which marks the
    // right edge.
    layout.tileIndices.assign(256, 0);
    layout.tileIndices[255] = 1;
    const MapFileData map = ParsedMap(layout);
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    ASSERT_TRUE(BuildTerrainTexture(map, folder, pixels, width, height));
    EXPECT_EQ(width, 4096);
    EXPECT_EQ(height, 16);
    EXPECT_EQ(PixelAt(pixels, width, 0, 0), (std::array<int, 4> { 255, 0, 0, 255 }));
    EXPECT_EQ(PixelAt(pixels, width, 4095, 15), (std::array<int, 4> { 0, 0, 255, 255 }));
    // Halving turns 32 columns into 16, so blue starts at 4096 - 16 = 4080. Column 4079 averages
    // source columns 8158 and 8159, both in the red tile, so it must stay pure red.
    EXPECT_EQ(PixelAt(pixels, width, 4080, 0), (std::array<int, 4> { 0, 0, 255, 255 })); // the last tile's 16 columns
    EXPECT_EQ(PixelAt(pixels, width, 4079, 0), (std::array<int, 4> { 255, 0, 0, 255 }));
}

TEST(TextureMipLevels, AverageTwoByTwoPixelsDownToOne)
{
    // 4 x 2 pixels; only the red channel varies.
    std::vector<std::uint8_t> pixels(4 * 2 * 4, 255);
    const int reds[8] = { 0, 10, 20, 30, 40, 50, 60, 71 };
    for (int i = 0; i < 8; ++i)
        pixels[size_t(i) * 4] = std::uint8_t(reds[i]);
    // The list starts at half size and leaves out the full image: 4 x 2 gives 2 x 1 and then 1 x
    // 1.
    const std::vector<TextureLevel> levels = BuildMipLevels(pixels, 4, 2);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].width, 2);
    EXPECT_EQ(levels[0].height, 1);
    EXPECT_EQ(levels[0].pixels, (std::vector<std::uint8_t> { 25, 255, 255, 255, 45, 255, 255, 255 })); // (0+10+40+50+2)/4, (20+30+60+71+2)/4
    EXPECT_EQ(levels[1].width, 1);
    EXPECT_EQ(levels[1].height, 1);
    EXPECT_EQ(levels[1].pixels[0], 35); // (25 + 45 + 25 + 45 + 2) / 4, the single row repeated
    EXPECT_EQ(BuildMipLevels(pixels, 4096, 4096).size(), 0u); // fewer pixels than the sides claim
    // 4096 is 2 to the 12th, so the width needs 12 halvings. The height reaches 1 after four of
    // them and stays there while the width goes on.
    EXPECT_EQ(BuildMipLevels(std::vector<std::uint8_t>(4096u * 16u * 4u), 4096, 16).size(), 12u);
}

class PreparePreview : public ombrixtest::TempHomeTest {
protected:
    // A map folder: maps/Hills.vmf with a red minimap and heights -20..80,
    // mapinfo.lua declaring a water plane.
    fs::path WriteMapFolder(const std::string& name)
    {
        const fs::path root = Home().Root() / name;
        // The upper-case extension makes the map search ignore case, and the test below expects
        // the spelling to be kept in the path.
        ombrixtest::WriteBytes(
            root / "maps" / "Hills.VMF", ombrixtest::BuildMapFile(ombrixtest::SlopeMapLayout(16, 0xF800)));
        ombrixtest::WriteFile(root / "mapinfo.lua", "return { hasWaterPlane = true }\n");
        return root;
    }

    // Returns an empty string on success, otherwise the message with the viewer prefix. The cache
    // lies under the test's home, so unpacked archives stay with the test's own files.
    std::string Prepare(const fs::path& archive, PreparedMapPreview& prepared)
    {
        varnellobby::MapArchiveOptions options;
        options.cacheRoot = Home().Root() / "cache";
        return PrepareMapPreviewData(archive.string(), options, prepared);
    }
};

TEST_F(PreparePreview, FolderZipAnd7zArchivesGiveTheSamePreviewWithWater)
{
    const fs::path folder = WriteMapFolder("hills");
    const fs::path zip = Home().Root() / "hills.vdz";
    const fs::path sevenZip = Home().Root() / "hills.vd7";
    ASSERT_TRUE(ombrixtest::PackWithZip(folder, zip));
    ASSERT_TRUE(ombrixtest::PackWith7z(folder, sevenZip));

    for (const fs::path& source : { folder, zip, sevenZip }) {
        SCOPED_TRACE(source.string());
        PreparedMapPreview prepared;
        EXPECT_EQ(Prepare(source, prepared), "");
        EXPECT_TRUE(prepared.map.valid);
        EXPECT_TRUE(prepared.map.hasWaterPlane);
        EXPECT_EQ(fs::path(prepared.map.path).filename(), "Hills.VMF");
        EXPECT_EQ(prepared.vertices.size(), 17u * 17u);
        EXPECT_EQ(prepared.indices.size(), 16u * 16u * 6u);
        EXPECT_TRUE(prepared.textured);
        // A mosaic of 16 squares would be 128 pixels wide, so 1024 shows that the minimap was
        // used.
        EXPECT_EQ(prepared.textureWidth, 1024);
        EXPECT_EQ(prepared.pixels[0], 255);
        EXPECT_FLOAT_EQ(prepared.vertices.front().py, -20.0f);
    }
}

TEST_F(PreparePreview, FailuresCarryTheViewerPrefix)
{
    const fs::path emptyFolder = Home().Root() / "empty";
    fs::create_directories(emptyFolder / "maps");
    const fs::path badFolder = Home().Root() / "bad";
    // A run of 'x' has the right file name but cannot match the map header, so the search succeeds
    // and the parse fails.
    ombrixtest::WriteFile(badFolder / "maps" / "bad.vmf", std::string(83, 'x'));
    const fs::path noMap = Home().Root() / "nomap.vdz";
    ombrixtest::WriteBytes(noMap, ombrixtest::BuildZip({ { "maps/only.vmt", "tile" } }));
    // While this object lives, programs are looked up in these two folders only.
    ombrixtest::ScopedEnv path("PATH", "/usr/bin:/bin");

    PreparedMapPreview prepared;
    EXPECT_EQ(Prepare(emptyFolder, prepared), "map viewer unavailable: archive contains no VMF");
    EXPECT_EQ(Prepare(badFolder, prepared), "map viewer unavailable: Unsupported map: expected classic Varnel VMF header");
    // The stored error is the bare message; the prefix is added only to the returned string.
    EXPECT_EQ(prepared.error, "Unsupported map: expected classic Varnel VMF header");
    EXPECT_TRUE(prepared.vertices.empty());
    PreparedMapPreview fromArchive;
    // An archive without a map is reported in other words than a folder without one, so both texts
    // are checked.
    EXPECT_EQ(Prepare(noMap, fromArchive), "map viewer unavailable: Archive contains no Varnel .vmf map");
    PreparedMapPreview missing;
    EXPECT_EQ(Prepare(Home().Root() / "gone.vdz", missing),
        "map viewer unavailable: Map archive does not exist: " + (Home().Root() / "gone.vdz").string());
}

// A map whose tile file lies in a subfolder of the map folder, named there by
// its relative path: the preview shows the tile mosaic, not the minimap,
// from the folder and from archives packed from it.
TEST_F(PreparePreview, TileFileInASubfolderGivesTheMosaic)
{
    const fs::path folder = Home().Root() / "tiled";
    ombrixtest::TestMapLayout layout = ombrixtest::SlopeMapLayout(8, 0xFFE0); // yellow minimap
    layout.tileFiles = { { "tiles/medium_b.vmt", 2 } };
    // The 8 x 8 squares make 2 x 2 cells, red and blue in a checkerboard. Neither is the minimap's
    // yellow, so a fallback would show in both colour and size.
    layout.tileIndices = { 0, 1, 1, 0 };
    ombrixtest::WriteBytes(folder / "maps" / "Tiled.vmf", ombrixtest::BuildMapFile(layout));
    ombrixtest::WriteBytes(folder / "maps" / "tiles" / "medium_b.vmt", ombrixtest::BuildTileFile({ 0xF800, 0x001F }));
    const fs::path zip = Home().Root() / "tiled.vdz";
    const fs::path sevenZip = Home().Root() / "tiled.vd7";
    ASSERT_TRUE(ombrixtest::PackWithZip(folder, zip));
    ASSERT_TRUE(ombrixtest::PackWith7z(folder, sevenZip));

    for (const fs::path& source : { folder, zip, sevenZip }) {
        SCOPED_TRACE(source.string());
        PreparedMapPreview prepared;
        // Stops the test on failure, because the pixel reads below need a filled buffer.
        ASSERT_EQ(Prepare(source, prepared), "");
        ASSERT_TRUE(prepared.textured);
        EXPECT_EQ(prepared.textureWidth, 64);
        EXPECT_EQ(prepared.textureHeight, 64);
        EXPECT_EQ(PixelAt(prepared.pixels, 64, 0, 0), (std::array<int, 4> { 255, 0, 0, 255 }));
        EXPECT_EQ(PixelAt(prepared.pixels, 64, 63, 0), (std::array<int, 4> { 0, 0, 255, 255 }));
    }
}
