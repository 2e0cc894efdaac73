// Map file, tile file and map-definition readers of the map preview.
#include "maps/MapFormats.h"

#include "support/MapFixtures.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace mappreview;
using ombrixtest::Bytes;
using ombrixtest::PutLE32;
namespace fs = std::filesystem;

namespace {

std::uint32_t Bits(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

TEST(MapFileChecks, CorruptHeadersAreRejectedWithTheirCheck)
{
    const char* header = "Unsupported map: expected classic Varnel VMF header";
    const char* dimensions = "Unsupported or invalid VMF dimensions/version";
    const char* heights = "Unsupported map: VMF height range is not finite or out of range";
    const char* heightmap = "Missing or truncated VMF heightmap";
    struct Case {
        const char* label;
        std::function<void(Bytes&)> mutate;
        const char* message;
    };
    const Case cases[] = {
        { "83 bytes", [](Bytes& b) { b.resize(83); }, header },
        { "wrong magic", [](Bytes& b) { b[3] = 'X'; }, header },
        { "version 3", [](Bytes& b) { PutLE32(b, 16, 3); }, dimensions },
        { "version 0", [](Bytes& b) { PutLE32(b, 16, 0); }, dimensions },
        { "mapx 0", [](Bytes& b) { PutLE32(b, 24, 0); }, dimensions },
        { "mapy negative", [](Bytes& b) { PutLE32(b, 28, std::uint32_t(-4)); }, dimensions },
        { "mapx 16385", [](Bytes& b) { PutLE32(b, 24, 16385); }, dimensions },
        { "square size 0", [](Bytes& b) { PutLE32(b, 32, 0); }, dimensions },
        { "square size absurd", [](Bytes& b) { PutLE32(b, 32, 1u << 30); }, dimensions },
        { "min height NaN", [](Bytes& b) { PutLE32(b, 44, Bits(std::numeric_limits<float>::quiet_NaN())); }, heights },
        { "max height infinite", [](Bytes& b) { PutLE32(b, 48, Bits(std::numeric_limits<float>::infinity())); }, heights },
        { "max height absurd", [](Bytes& b) { PutLE32(b, 48, Bits(3.0e38f)); }, heights },
        { "heightmap offset -1", [](Bytes& b) { PutLE32(b, 52, std::uint32_t(-1)); }, heightmap },
        { "heightmap offset past end", [](Bytes& b) { PutLE32(b, 52, 1u << 31 >> 1); }, heightmap },
        { "one byte short", [](Bytes& b) { b.pop_back(); }, heightmap },
        { "dimensions beyond the data", [](Bytes& b) { PutLE32(b, 24, 16384); PutLE32(b, 28, 16384); }, heightmap },
    };
    ombrixtest::TestMapLayout layout;
    layout.mapx = 4;
    layout.mapy = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes bytes = ombrixtest::BuildMapFile(layout);
        c.mutate(bytes);
        MapFileData map;
        EXPECT_FALSE(ParseMapFile(bytes, "m.vmf", map));
        EXPECT_EQ(map.message, c.message);
    }

    Bytes exact = ombrixtest::BuildMapFile(layout);
    MapFileData map;
    ASSERT_TRUE(ParseMapFile(exact, "m.vmf", map)) << map.message;
    EXPECT_EQ(map.heightmap.size(), 25u);
    EXPECT_EQ(map.path, "m.vmf");
}

TEST(MapFileChecks, HeightsAreSwappedAndTileTablesDegradeQuietly)
{
    ombrixtest::TestMapLayout layout;
    layout.mapx = 8;
    layout.mapy = 4;
    layout.minHeight = 100.0f;
    layout.maxHeight = -50.0f;
    layout.minimapColor = 0x07E0;
    layout.tileFiles = { { "a.vmt", 3 }, { "b.vmt", -2 } };
    layout.tileIndices = { 4, 1 };
    const Bytes good = ombrixtest::BuildMapFile(layout);
    MapFileData map;
    ASSERT_TRUE(ParseMapFile(good, "m.vmf", map));
    EXPECT_EQ(map.minHeight, -50.0f);
    EXPECT_EQ(map.maxHeight, 100.0f);
    ASSERT_EQ(map.tileFiles.size(), 2u);
    EXPECT_EQ(map.tileFiles[0].name, "a.vmt");
    EXPECT_EQ(map.tileFiles[1].tileCount, 0);
    EXPECT_EQ(map.tileIndices, (std::vector<std::int32_t> { 4, 1 }));
    EXPECT_EQ(map.minimap.size(), 1024u * 1024u * 4u);
    EXPECT_EQ(map.minimap[1], 255); // pure green

    const std::uint64_t table = ombrixtest::MapTileTableOffset(layout);
    Bytes tooMany = good;
    PutLE32(tooMany, table, 1025);
    MapFileData ignored;
    ASSERT_TRUE(ParseMapFile(tooMany, "m.vmf", ignored));
    EXPECT_TRUE(ignored.tileFiles.empty());
    EXPECT_TRUE(ignored.tileIndices.empty());

    // The last name runs to the end of the file: no NUL, no index grid.
    Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(table + 8 + 4 + 6 + 4 + 3));
    MapFileData open;
    ASSERT_TRUE(ParseMapFile(cut, "m.vmf", open));
    ASSERT_EQ(open.tileFiles.size(), 2u);
    EXPECT_EQ(open.tileFiles[1].name, "b.v");
    EXPECT_TRUE(open.tileIndices.empty());

    Bytes noMinimap = good;
    PutLE32(noMinimap, 64, std::uint32_t(good.size() - 100));
    MapFileData without;
    ASSERT_TRUE(ParseMapFile(noMinimap, "m.vmf", without));
    EXPECT_TRUE(without.minimap.empty());
}

TEST(MapFileChecks, Dxt1BlocksDecodeToTheFourColourPalette)
{
    // c0 pure red, c1 pure blue; pixel k takes palette entry k % 4.
    Bytes block { 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4 };
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(DecodeDxt1(block, 0, 4, 4, pixels));
    ASSERT_EQ(pixels.size(), 64u);
    const std::uint8_t expected[4][4] = { { 255, 0, 0, 255 }, { 0, 0, 255, 255 }, { 170, 0, 85, 255 }, { 85, 0, 170, 255 } };
    for (int k = 0; k < 16; ++k) {
        const int entry = (0xE4 >> (2 * (k % 4))) & 3;
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(pixels[size_t(k * 4 + c)], expected[entry][c]) << "pixel " << k << " channel " << c;
    }
    // A 3x2 image uses one block and leaves nothing outside.
    ASSERT_TRUE(DecodeDxt1(block, 0, 3, 2, pixels));
    EXPECT_EQ(pixels.size(), 24u);
    EXPECT_FALSE(DecodeDxt1(block, 1, 4, 4, pixels));
    EXPECT_FALSE(DecodeDxt1(block, 9, 4, 4, pixels));
    EXPECT_FALSE(DecodeDxt1(block, 0, 8, 4, pixels));
}

TEST(MapInfoReaders, KeysAreFoundAsTheLobbyReadsThem)
{
    struct BoolCase {
        const char* text;
        const char* key;
        bool expected;
    };
    const BoolCase bools[] = {
        { "hasWaterPlane=true", "hasWaterPlane", true },
        { "HASWATERPLANE = False", "hasWaterPlane", false },
        { "hasWaterPlane = maybe,\n other = 1,\n hasWaterPlane = true", "hasWaterPlane", true },
        { "hasWaterPlane =                  true", "hasWaterPlane", false }, // beyond 16 characters
        { "hasWaterPlane", "hasWaterPlane", false },
        { "nothing here", "voidWater", false },
        // Several occurrences before one "=" share its window; a later one decides.
        { "hasWaterPlane hasWaterPlane = maybe\nhasWaterPlane = true", "hasWaterPlane", true },
        { "voidWater voidWater voidWater = 7\nvoidWater voidWater= false\n", "voidWater", false },
        { "hasWaterPlane = 1 hasWaterPlane", "hasWaterPlane", false },
        { "hasWaterPlanehasWaterPlane=true", "hasWaterPlane", true },
    };
    for (const BoolCase& c : bools)
        EXPECT_EQ(MapInfoBool(c.text, c.key), c.expected) << c.text;

    struct NumberCase {
        std::string text;
        bool found;
        float value;
    };
    const NumberCase numbers[] = {
        { "minheight = -40.5\n", true, -40.5f },
        { "MinHeight=\t 20", true, 20.0f },
        { "minheight = 1.5e3", true, 1.5f },
        { "minheight = abc", false, 0.0f },
        { "minheight = .", false, 0.0f },
        { "minheight 12", false, 0.0f },
        { "minheight = 1" + std::string(60, '0'), false, 0.0f },
    };
    for (const NumberCase& c : numbers) {
        float value = 0.0f;
        EXPECT_EQ(MapInfoNumber(c.text, "minheight", value), c.found) << c.text;
        if (c.found) {
            EXPECT_FLOAT_EQ(value, c.value) << c.text;
        }
    }
    EXPECT_EQ(StripLuaLineComments("a = 1 -- note\n-- gone\nb = 2"), "a = 1 \n\nb = 2");
}

class WaterSettings : public ombrixtest::TempHomeTest {};

TEST_F(WaterSettings, MapInfoWinsOverTheDefinitionFile)
{
    struct Case {
        const char* label;
        const char* mapInfo; // null: none
        const char* definition; // null: none
        float minHeight, maxHeight;
        bool water;
        float expectMin, expectMax;
    };
    const Case cases[] = {
        { "void water, plane only in a comment", "voidWater = true -- hasWaterPlane = true\n", nullptr, -10, 50, false, -10, 50 },
        { "commented void water", "-- voidWater = true\nhasWaterPlane=true\n", nullptr, -10, 50, true, -10, 50 },
        { "plane above the terrain", "hasWaterPlane = true\n", nullptr, 10, 50, false, 10, 50 },
        { "definition in capitals", nullptr, "[WATER]\nminheight = 20\nmaxheight = -40\n", 0, 100, true, -40, 20 },
        { "definition without water", nullptr, "[smf]\nminheight = -5\nmaxheight = 5\n", 0, 100, false, -5, 5 },
        { "neither file", nullptr, nullptr, -10, 50, false, -10, 50 },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path root = Home().Root() / std::to_string(index++);
        const fs::path mapFile = root / "maps" / "m.vmf";
        fs::create_directories(mapFile.parent_path());
        if (c.mapInfo)
            ombrixtest::WriteFile(root / "mapinfo.lua", c.mapInfo);
        if (c.definition)
            ombrixtest::WriteFile(root / "maps" / "m.vmd", c.definition);
        MapFileData map;
        map.minHeight = c.minHeight;
        map.maxHeight = c.maxHeight;
        ReadWaterSettings(map, mapFile);
        EXPECT_EQ(map.hasWaterPlane, c.water);
        EXPECT_EQ(map.minHeight, c.expectMin);
        EXPECT_EQ(map.maxHeight, c.expectMax);
    }
}

// A hostile "mapinfo.lua": the key a million times before its only "=" (whose
// value decides nothing), then once with a value. Every occurrence but the
// last shares that first "="; the reading still finds the last one's value.
TEST_F(WaterSettings, MapInfoRepeatingAKeyIsReadToTheEnd)
{
    std::string repeated;
    for (int i = 0; i < 80000; ++i)
        repeated += "hasWaterPlane ";
    const fs::path root = Home().Root() / "hostile";
    const fs::path mapFile = root / "maps" / "m.vmf";
    fs::create_directories(mapFile.parent_path());
    struct Case {
        std::string tail;
        bool water;
    };
    const Case cases[] = { { "= 1\nhasWaterPlane = true\n", true }, { "= 1\nhasWaterPlane = false\n", false },
        { "= 1\n", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        ombrixtest::WriteFile(root / "mapinfo.lua", repeated + c.tail);
        MapFileData map;
        map.minHeight = -10.0f;
        map.maxHeight = 10.0f;
        ReadWaterSettings(map, mapFile);
        EXPECT_EQ(map.hasWaterPlane, c.water);
    }
}

TEST_F(WaterSettings, TileFilesAreLookedUpByTheirLastComponentAsRegularFiles)
{
    const fs::path folder = Home().Root() / "maps";
    ombrixtest::WriteBytes(folder / "tiles.vmt", ombrixtest::BuildTileFile({ 0xF800, 0x001F }));
    ombrixtest::WriteFile(Home().Root() / "outside.vmt", "x");
    fs::create_symlink(Home().Root() / "outside.vmt", folder / "link.vmt");

    EXPECT_EQ(TileFilePath(folder, "tiles.vmt"), folder / "tiles.vmt");
    EXPECT_EQ(TileFilePath(folder, "..\\..\\somewhere\\tiles.vmt"), folder / "tiles.vmt");
    EXPECT_EQ(TileFilePath(folder, "/etc/../tiles.vmt"), folder / "tiles.vmt");
    EXPECT_EQ(TileFilePath(folder, "../outside.vmt"), fs::path());
    EXPECT_EQ(TileFilePath(folder, "link.vmt"), fs::path());
    EXPECT_EQ(TileFilePath(folder, "maps/.."), fs::path());
    EXPECT_EQ(TileFilePath(folder, ""), fs::path());

    // The stored relative name inside the map folder comes first.
    ombrixtest::WriteBytes(folder / "tiles" / "medium_b.vmt", ombrixtest::BuildTileFile({ 0x07E0 }));
    ombrixtest::WriteBytes(folder / "tiles" / "tiles.vmt", ombrixtest::BuildTileFile({ 0x07E0 }));
    ombrixtest::WriteFile(Home().Root() / "elsewhere" / "far.vmt", "x");
    fs::create_symlink(Home().Root() / "elsewhere", folder / "linked");
    fs::create_symlink(folder / "tiles" / "medium_b.vmt", folder / "tiles" / "alias.vmt");
    ombrixtest::WriteFile(folder / "plain", "not a folder");
    EXPECT_EQ(TileFilePath(folder, "tiles/medium_b.vmt"), folder / "tiles" / "medium_b.vmt");
    EXPECT_EQ(TileFilePath(folder, "tiles\\medium_b.vmt"), folder / "tiles" / "medium_b.vmt");
    EXPECT_EQ(TileFilePath(folder, "./tiles//medium_b.vmt"), folder / "tiles" / "medium_b.vmt");
    EXPECT_EQ(TileFilePath(folder, "tiles/tiles.vmt"), folder / "tiles" / "tiles.vmt");
    EXPECT_EQ(TileFilePath(folder, "other/tiles.vmt"), folder / "tiles.vmt"); // then the last component
    // Names that leave the folder, or pass through a link, are not taken as stored.
    EXPECT_EQ(TileFilePath(folder, "tiles/../tiles/medium_b.vmt"), fs::path());
    EXPECT_EQ(TileFilePath(folder, "linked/far.vmt"), fs::path());
    EXPECT_EQ(TileFilePath(folder, "tiles/alias.vmt"), fs::path());
    EXPECT_EQ(TileFilePath(folder, "plain/medium_b.vmt"), fs::path());
    EXPECT_EQ(TileFilePath(folder, (folder / "tiles" / "medium_b.vmt").string()), fs::path());
    EXPECT_EQ(TileFilePath(folder, "\\tiles\\medium_b.vmt"), fs::path());

    LoadedTileFile tile;
    EXPECT_TRUE(LoadTileFile(folder / "tiles.vmt", 2, tile));
    EXPECT_FALSE(LoadTileFile(folder / "tiles.vmt", 3, tile)); // fewer tiles than the table says
    Bytes badSize = ombrixtest::BuildTileFile({ 0xF800 });
    PutLE32(badSize, 24, 16);
    ombrixtest::WriteBytes(folder / "bad.vmt", badSize);
    EXPECT_FALSE(LoadTileFile(folder / "bad.vmt", 1, tile));
}
