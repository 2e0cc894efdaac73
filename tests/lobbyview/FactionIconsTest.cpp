// Faction and rank pictures: the order of the picture sources (game folders,
// game archives through the stand-in content library, own assets, generated
// badge), the cache, the badge colours and the rank pictures.
#include "lobbyview/FactionIcons.h"

#include "content/AssetlinkLibrary.h"
#include "content/ContentRecords.h"
#include "core/Image.h"
#include "lobby/LobbySettings.h"
#include "support/GLTestContext.h"
#include "support/LogProbe.h"
#include "support/TempHome.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace varnellobby;
namespace fs = std::filesystem;

namespace {

using Rgba = std::array<uint8_t, 4>;

// Pixels lie row by row, four bytes each: column 28 of row 15 in a picture 32 wide starts at byte
// (15 * 32 + 28) * 4 = 2032. Nothing checks the range, so a caller makes sure of the buffer's size
// first.
Rgba At(const std::vector<uint8_t>& pixels, int width, int column, int row)
{
    const size_t at = static_cast<size_t>(row * width + column) * 4;
    return { pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3] };
}

// Returns void because the ASSERT macros need that. A failed one leaves only this helper, and the
// calling test runs on.
void WritePng(const fs::path& file)
{
    // Saving a PNG does not create folders, so the missing parents are made here.
    fs::create_directories(file.parent_path());
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_ABGR8888);
    ASSERT_NE(surface, nullptr);
    // Pitch is the byte length of a row with its padding, so pitch times 2 covers both rows. Alpha
    // becomes 200 like the colours.
    std::memset(surface->pixels, 200, static_cast<size_t>(surface->pitch) * 2);
    ASSERT_EQ(IMG_SavePNG(surface, file.c_str()), 0) << SDL_GetError();
    SDL_FreeSurface(surface);
}

// Sets up a temporary home, a GL context for the textures the lookups make, one known game and an
// empty cache. No picture exists at first: a test writes the sources it wants and then asks the
// cache.
class FactionIconsTest : public ombrixtest::TempHomeTest {
protected:
    void SetUp() override
    {
        // Must come first, as the paths below are built from Home().
        TempHomeTest::SetUp();
        m_gl.emplace(32, 32);
        // On failure SetUp stops here and the test body is not run, so no lookup happens without a
        // context.
        ASSERT_TRUE(m_gl->Ready()) << m_gl->Error();
        m_root = Home().Root() / "content";
        m_archives = Home().Root() / "archives";
        m_archivesEnv.emplace("ASSETLINK_STANDIN_ARCHIVES", m_archives.string());
        m_game.name = "Blades 1.2";
        m_game.fileNameOrTag = "blades.vdz";
        m_game.archivePath = m_root / "games" / "blades.vdz";
        // The list holds a copy. A test that edits m_game later has to assign m_database.games
        // again, or the lookup still sees the old path.
        m_database.games.push_back(m_game);
        m_database.roots.push_back(m_root);
        m_cache.emplace();
        // The cache keeps a plain pointer; m_library is declared before m_cache and so outlives
        // it.
        m_cache->library = &m_library;
        m_cache->ownFolders = { Home().Root() / "assets" / "ombrix" / "factions" };
    }
    void TearDown() override
    {
        // Undone in reverse order: the cache goes while the GL context of its textures still
        // exists, and the home folder goes last.
        m_cache.reset();
        m_archivesEnv.reset();
        m_gl.reset();
        TempHomeTest::TearDown();
    }

    // Hands out pointers to the fixture's members, so a change to the database or the battle's
    // game is seen by the next lookup without further steps.
    FactionIconLookup Lookup() const { return { &m_battleGame, &m_settings, &m_database }; }

    std::optional<ombrixtest::GLTestContext> m_gl;
    fs::path m_root;
    fs::path m_archives;
    LocalGameEntry m_game;
    LocalContentDatabase m_database;
    Settings m_settings;
    std::string m_battleGame { "Blades 1.2" };
    AssetlinkLibrary m_library;
    std::optional<FactionIconCache> m_cache;

private:
    std::optional<ombrixtest::ScopedEnv> m_archivesEnv;
};

// One row of the source table: the four flags say which sources are put on disk before the lookup.
struct SourceCase {
    const char* label;
    const char* side;
    bool gameFolder;
    bool archive;
    bool library;
    bool asset;
    // Only the start is compared, since the rest is a path in the temporary home. The colon keeps
    // "asset:" from matching an "assetlink:" source.
    std::string expectedSource; // "file:", "assetlink:", "asset:" prefixes or "generated"
};

TEST_F(FactionIconsTest, TakesThePictureFromTheFirstSourceThatHasOne)
{
    // Going down the first three rows, the winning source is taken away and the next one has to
    // step in. The fourth row keeps the archive but not the library needed to read it. The last
    // row has every source and still expects the badge.
    const std::vector<SourceCase> cases {
        { "unpacked game folder first", "Ironclad", true, true, true, true, "file:" },
        { "then the game's archives", "Ironclad", false, true, true, true, "assetlink:Blades 1.2" },
        { "then the own assets", "Ironclad", false, false, true, true, "asset:" },
        { "own assets when no library is installed", "Ironclad", false, true, false, true, "asset:" },
        { "else a generated badge", "Ironclad", false, false, false, false, "generated" },
        { "a side name with a separator never picks a file", "sub/Ironclad", true, true, true, true, "generated" },
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The rows share one fixture, so what the row before left on disk is wiped.
        fs::remove_all(m_root);
        fs::remove_all(m_archives);
        fs::remove_all(Home().Root() / "assets");
        // Five rows ask for the same side of the same game. Without this they would get the first
        // row's cached picture.
        m_cache->ClearFactionIcons();
        const std::string side = c.side;
        if (c.gameFolder) {
            // The folder game holds the picture under the lower-cased name.
            LocalGameEntry folderGame = m_game;
            folderGame.archivePath = m_root / "games" / "blades-folder.vdd";
            // Both entries carry the same game name, one a folder and one an archive, so the first
            // row also shows that the folder wins over the archive of the same game.
            m_database.games = { folderGame, m_game };
            WritePng(folderGame.archivePath / "LuaUI" / "Images" / "factions" / "side_ironclad.png");
            // Bait for the last row: a side name pasted into a path as it stands would find this
            // file, and the like one among the own assets.
            WritePng(folderGame.archivePath / "LuaUI" / "Images" / "factions" / "sub" / "Ironclad.png");
        } else {
            m_database.games = { m_game };
        }
        if (c.archive) {
            // A plain folder called blades.vdz plays the archive, under the root that SetUp put in
            // the environment.
            ombrixtest::WriteFile(m_archives / "blades.vdz" / "sides.txt", "Ironclad\n");
            WritePng(m_archives / "blades.vdz" / "sidepics" / "ironclad.png");
        }
        if (c.library) {
            fs::create_directories(m_root / "engine");
            // The copy needs its folder to exist and fails if the target does; the wipe at the top
            // of the loop sees to the second.
            fs::copy_file(fs::path(OMBRIX_ASSETLINK_STANDIN_DIR) / "full" / "libassetlink.so",
                m_root / "engine" / "libassetlink.so");
        }
        if (c.asset) {
            WritePng(Home().Root() / "assets" / "ombrix" / "factions" / "faction_Ironclad.png");
            WritePng(Home().Root() / "assets" / "ombrix" / "factions" / "sub" / "Ironclad.png");
        }
        const ContentPicture* picture = m_cache->GetFactionIcon(side, Lookup());
        // The checks below read through the pointer, so a null has to end the test here.
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->ok);
        EXPECT_NE(picture->texture, 0u);
        EXPECT_EQ(picture->source.substr(0, c.expectedSource.size()), c.expectedSource) << picture->source;
    }
}

TEST_F(FactionIconsTest, ServesTheSecondFrameFromTheCacheUntilAScanClearsIt)
{
    // Other tests of the same run may have logged this line already, so only the increase is
    // checked.
    const int unavailableBefore = ombrixtest::CountLogLines("assetlink faction icons unavailable");
    const ContentPicture* first = m_cache->GetFactionIcon("Northmen", Lookup());
    EXPECT_EQ(first->source, "generated");
    // Equal pointers mean the same cache entry was served. Case and the exclamation mark do not
    // count in the key.
    EXPECT_EQ(m_cache->GetFactionIcon("northmen!", Lookup()), first); // same normalised key
    EXPECT_EQ(ombrixtest::CountLogLines("faction icon 'Northmen' source=generated"), 1);
    EXPECT_EQ(ombrixtest::CountLogLines("faction icon 'northmen!'"), 0);
    EXPECT_EQ(ombrixtest::CountLogLines("assetlink faction icons unavailable: libassetlink.so not found"),
        unavailableBefore + 1);

    // A newly installed game folder is found once the cache is cleared.
    m_game.archivePath = m_root / "games" / "blades.vdd";
    // Puts the changed path into the database, which held a copy of the old entry.
    m_database.games = { m_game };
    WritePng(m_game.archivePath / "sidepics" / "Northmen.png");
    // The generated badge is cached like a found picture, so the new file would stay unseen
    // without this.
    m_cache->ClearFactionIcons();
    EXPECT_TRUE(m_cache->factionIcons.empty());
    const ContentPicture* again = m_cache->GetFactionIcon("Northmen", Lookup());
    EXPECT_EQ(again->source, "file:" + (m_game.archivePath / "sidepics" / "Northmen.png").string());
    // The library's absence is logged once per cache, not per search.
    EXPECT_EQ(ombrixtest::CountLogLines("assetlink faction icons unavailable"), unavailableBefore + 1);
}

TEST_F(FactionIconsTest, WithoutABattleEveryGameIsSearchedAndTheKeyHasNoGame)
{
    m_game.name = "Other Game";
    // The game has a name no battle mentions; its picture can only turn up if the search is not
    // limited to one game.
    m_game.archivePath = m_root / "games" / "other.vdd";
    m_database.games = { m_game };
    WritePng(m_game.archivePath / "sidedata" / "Ashen.png");
    const ContentPicture* picture = m_cache->GetFactionIcon("Ashen", { nullptr, &m_settings, &m_database });
    // rfind with position 0 looks at the start only, which makes it a prefix test.
    EXPECT_EQ(picture->source.rfind("file:", 0), 0u) << picture->source;
    // The game's part before the colon is empty, and the side follows in lower case.
    EXPECT_EQ(m_cache->factionIcons.count(":ashen"), 1u);
}

TEST(SideBadgeTest, ListedSidesGetTheirEmblemAndColourOthersTheBlueDisc)
{
    const std::vector<uint8_t> plain = GenerateSideBadge("Somebody");
    const std::vector<uint8_t> listed = GenerateSideBadge("Iron Clad");
    // Has to hold before At reads from the buffer.
    ASSERT_EQ(plain.size(), 32u * 32u * 4u);
    EXPECT_EQ(At(plain, 32, 0, 0), (Rgba { 0, 0, 0, 0 }));
    EXPECT_EQ(At(plain, 32, 28, 15), (Rgba { 255, 245, 80, 255 })); // on the ring
    EXPECT_EQ(At(plain, 32, 15, 15), (Rgba { 75, 180, 251, 255 })); // disc, shade near 1
    // About four fifths of the colour in the middle: 75 falls to 60, 180 to 145 and 251 to 202.
    EXPECT_EQ(At(plain, 32, 25, 15), (Rgba { 60, 145, 202, 255 })); // disc, darker further out
    EXPECT_EQ(At(listed, 32, 28, 15), (Rgba { 255, 245, 80, 255 }));
    // The same pixel belongs to the disc in the plain badge, so this tells the two shapes apart.
    EXPECT_EQ(At(listed, 32, 25, 15), (Rgba { 0, 0, 0, 0 })); // outside the square emblem
    EXPECT_EQ(At(listed, 32, 15, 15)[0], 238);
    EXPECT_EQ(At(listed, 32, 15, 15)[2], 75);

    EXPECT_EQ(SideBadgeColour("Somebody"), (std::array<float, 4> { 0.2f, 0.55f, 0.95f, 1.0f }));
    // An empty name is no special case; it gets the colour of an unlisted side.
    EXPECT_EQ(SideBadgeColour(""), SideBadgeColour("Somebody"));
    EXPECT_EQ(SideBadgeColour("IRONCLAD"), SideBadgeColour("iron-clad"));
    EXPECT_NE(SideBadgeColour("ironclad"), SideBadgeColour("Somebody"));
    EXPECT_NE(SideBadgeColour("ironclad"), SideBadgeColour("northmen"));
}

TEST(RankIconTest, TooltipTextsAndPicturePaths)
{
    // Ranks count from 0 but are shown from 1, so 3 reads "Rank 4". Past the known ranks the
    // number stays and the title is unknown; a negative rank has no number either.
    const std::vector<std::pair<int, std::string>> texts {
        { 0, "Rank 1: Newbie" }, { 3, "Rank 4: Above average" }, { 7, "Rank 8: Legendary" },
        { 12, "Rank 13: Unknown" }, { -1, "Rank ?: Unknown" },
    };
    for (const auto& [rank, text] : texts) {
        EXPECT_EQ(RankTooltipText(rank), text);
    }
    EXPECT_EQ(RankIconPath(5).filename(), "rank5.png");
    EXPECT_EQ(RankIconPath(12).filename(), "rank_unknown.png");
    // Ranks out of range on either side share one picture.
    EXPECT_EQ(RankIconPath(-3), RankIconPath(12));
    EXPECT_EQ(RankIconPath(0).parent_path().filename(), "24");

    // The shipped pictures decode as 24 x 24.
    for (const char* name : { "rank0.png", "rank7.png", "rank_unknown.png" }) {
        std::vector<uint8_t> pixels;
        int width = 0;
        int height = 0;
        std::string error;
        // Stops at a picture that fails to load, so the sizes below are not compared without one.
        ASSERT_TRUE(LoadImageRGBA(std::string(OMBRIX_SOURCE_DIR) + "/assets/ombrix/ranks/24/" + name, pixels, width,
            height, error)) << name << ": " << error;
        EXPECT_EQ(width, 24);
        EXPECT_EQ(height, 24);
    }
}

TEST(RankIconTest, PictureBoxAndTooltipPlacement)
{
    // 24 pixels of a 480 x 240 window: 0.1 wide and 0.2 high at most.
    const IconRect box = RankIconBox({ -0.5, 0.5, 0.5, -0.5 }, 480, 240);
    // The view is 2 wide, so 24 of 480 pixels are 24 * 2 / 480 = 0.1, half on each side of the
    // rectangle's centre at 0.
    EXPECT_NEAR(box.x1, -0.05, 1e-12);
    EXPECT_NEAR(box.x2, 0.05, 1e-12);
    EXPECT_NEAR(box.yTop, 0.1, 1e-12);
    EXPECT_NEAR(box.yBottom, -0.1, 1e-12);
    // A window of size 0 and a rectangle without width must still give a box with some extent.
    const IconRect unsized = RankIconBox({ 0.0, 0.0, 0.0, -1.0 }, 0, 0);
    EXPECT_NEAR(unsized.x2 - unsized.x1, 0.001, 1e-12);
    EXPECT_NEAR(unsized.yTop - unsized.yBottom, 0.018, 1e-12);
    EXPECT_NEAR(unsized.yTop + unsized.yBottom, -1.0, 1e-12); // centred on the rectangle

    struct Case {
        double x;
        double y;
        size_t length;
        double expectedLeft;
        double expectedTop;
        double expectedWidth;
    };
    // The tip opens 0.012 right of the point and its top lies 0.022 above it. Its width is the
    // characters plus 0.024: 20 give 0.224, while 4 give 0.064 and are raised to 0.15. In the last
    // row the right end would be 0.9 + 0.012 + 0.164 = 1.076, past the edge at 1, so it flips; its
    // top would be 0.992 and is held at 0.98.
    const std::vector<Case> cases {
        { 0.0, 0.0, 4, 0.012, 0.022, 0.15 },           // short text: the least width
        { 0.0, 0.5, 20, 0.012, 0.522, 0.224 },          // 20 characters of 0.01
        { 0.9, 0.97, 14, 0.9 - 0.164 - 0.012, 0.98, 0.164 }, // near the right edge: opens to the left
    };
    for (const Case& c : cases) {
        const IconRect tip = RankTooltipBox(c.x, c.y, c.length, 0.01);
        EXPECT_NEAR(tip.x1, c.expectedLeft, 1e-9);
        EXPECT_NEAR(tip.x2 - tip.x1, c.expectedWidth, 1e-9);
        EXPECT_NEAR(tip.yTop, c.expectedTop, 1e-9);
        EXPECT_NEAR(tip.yTop - tip.yBottom, 0.038, 1e-9);
    }
}

TEST(RankIconTest, TransparentPixelsTakeTheMeanColourOfVisibleNeighbours)
{
    // 3 x 2: red and blue visible on the top row, the rest transparent.
    std::vector<uint8_t> pixels {
        200, 0, 0, 255, 0, 0, 0, 0, 0, 0, 100, 255,
        0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 0,
    };
    BleedIntoTransparent(pixels, 3, 2);
    // Red on the left and blue on the right average to (200 + 0) / 2 = 100 and (0 + 100) / 2 = 50.
    // Alpha stays 0, so the pixel remains invisible.
    EXPECT_EQ(At(pixels, 3, 1, 0), (Rgba { 100, 0, 50, 0 }));
    // Only the red pixel above counts. The filled pixel diagonally above is still transparent and
    // adds nothing.
    EXPECT_EQ(At(pixels, 3, 0, 1), (Rgba { 200, 0, 0, 0 }));
    // The 9, 9, 9 stored under zero alpha is replaced, not mixed in.
    EXPECT_EQ(At(pixels, 3, 2, 1), (Rgba { 0, 0, 100, 0 }));
    EXPECT_EQ(At(pixels, 3, 0, 0), (Rgba { 200, 0, 0, 255 }));
}

} // namespace
