// Side pictures: background removal on small generated pictures, decoding and
// upload under an OpenGL context, and the candidate file names of a side.
#include "content/ContentPicture.h"

#include "support/GLTestContext.h"
#include "support/TempHome.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace varnellobby;
namespace fs = std::filesystem;

namespace {

using Rgba = std::array<uint8_t, 4>;

// A width x height picture filled with `fill`, corners set to `corner`.
std::vector<uint8_t> Picture(int width, int height, Rgba fill, Rgba corner)
{
    // Rows follow one another without padding, four bytes a pixel, so pixel i starts at byte i *
    // 4.
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) {
        pixels.insert(pixels.end(), fill.begin(), fill.end());
    }
    // The corners overwrite the fill, so they come second. For 3 x 3 the indices are 0, 2, 6 and
    // 8, which leaves the centre, 4, and the middle of each edge in the fill colour.
    for (int index : { 0, width - 1, (height - 1) * width, height * width - 1 }) {
        std::copy(corner.begin(), corner.end(), pixels.begin() + index * 4);
    }
    return pixels;
}

// Takes a pixel index, row * width + column, not a byte offset; it must be below width * height.
Rgba At(const std::vector<uint8_t>& pixels, int index)
{
    return { pixels[index * 4], pixels[index * 4 + 1], pixels[index * 4 + 2], pixels[index * 4 + 3] };
}

constexpr Rgba kWhite { 255, 255, 255, 255 };

struct FadeCase {
    Rgba centre;
    Rgba expected;
};

// The removal works by distance from the corner colour. k = 57 lies midway between 44, cleared,
// and 70, kept, so all four channels are halved with the fraction dropped: 198 gives 99 and 255
// gives 127.
TEST(RemoveFlatBackgroundTest, ClearsAndFadesPixelsNearAnOpaqueFlatCornerColour)
{
    // Red differs from white by k: distance k * k.
    const std::vector<FadeCase> cases {
        { { 255, 255, 255, 255 }, { 0, 0, 0, 0 } },        // the background itself
        { { 211, 255, 255, 255 }, { 0, 0, 0, 0 } },        // k = 44: still cleared
        { { 198, 255, 255, 255 }, { 99, 127, 127, 127 } }, // k = 57: half way through the fade
        { { 185, 255, 255, 200 }, { 185, 255, 255, 200 } }, // k = 70: end of the fade, kept whole
        { { 184, 255, 255, 255 }, { 184, 255, 255, 255 } }, // k = 71: untouched
        { { 10, 20, 30, 255 }, { 10, 20, 30, 255 } },
    };
    for (const FadeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.centre[0]));
        std::vector<uint8_t> pixels = Picture(3, 3, c.centre, kWhite);
        RemoveFlatBackground(pixels, 3, 3);
        EXPECT_EQ(At(pixels, 4), c.expected);
        EXPECT_EQ(At(pixels, 0), (Rgba { 0, 0, 0, 0 }));
    }
}

TEST(RemoveFlatBackgroundTest, LeavesPicturesWithoutAFlatOpaqueBackgroundAlone)
{
    struct Case {
        const char* label;
        int width;
        int height;
        std::vector<uint8_t> pixels;
    };
    std::vector<uint8_t> oneClearCorner = Picture(3, 3, kWhite, kWhite);
    oneClearCorner[3] = 100; // alpha sum 865 < 880
    std::vector<uint8_t> twoColours = Picture(3, 3, kWhite, kWhite);
    // The mean of the four corners drops to 247.75, so this one lies 21.75 below it in red and in
    // green: 2 * 473 = 946, above 784. One channel changed alone would give 473 and still count as
    // flat.
    twoColours[8 * 4] = 226; // bottom-right red off by 29: spread above 28 * 28 from the mean
    twoColours[8 * 4 + 1] = 226;
    // The last two are 3 opaque white pixels of 4 bytes each. Their corners agree, so it is the
    // width or height of 1 that spares them.
    const std::vector<Case> cases {
        { "a corner not opaque enough", 3, 3, oneClearCorner },
        { "corners of different colours", 3, 3, twoColours },
        { "one pixel wide", 1, 3, std::vector<uint8_t>(12, 255) },
        { "one pixel high", 3, 1, std::vector<uint8_t>(12, 255) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> pixels = c.pixels;
        RemoveFlatBackground(pixels, c.width, c.height);
        EXPECT_EQ(pixels, c.pixels);
    }
}

TEST(SidePictureCandidatesTest, NamesEachFormInEachExtensionAndPrefix)
{
    std::vector<fs::path> own;
    std::vector<fs::path> game;
    // Holds references to both lists, so a const object can still fill them, and the lists must
    // outlive it.
    const SidePictureCandidates candidates { "Blue", "blue", own, game };
    candidates.AddSidePictureCandidates("pics", false);
    // An empty folder name adds nothing, so own is still empty although true selects it.
    candidates.AddSidePictureCandidates("", true);
    EXPECT_TRUE(own.empty());
    // Three name forms, four extensions and three prefixes give 3 * 4 * 3 = 36. The prefix changes
    // fastest, then the extension, then the form, so each form takes 12 places. Two forms are the
    // same here and both are kept, at 12 and at 24.
    ASSERT_EQ(game.size(), 36u);
    const std::vector<fs::path> start(game.begin(), game.begin() + 4);
    EXPECT_EQ(start, (std::vector<fs::path> { "pics/Blue.png", "pics/side_Blue.png", "pics/faction_Blue.png", "pics/Blue.jpg" }));
    EXPECT_EQ(game[12], fs::path("pics/blue.png"));
    EXPECT_EQ(game[24], fs::path("pics/blue.png"));
    EXPECT_EQ(game.back(), fs::path("pics/faction_blue.bmp"));

    candidates.AddSidePictureCandidates("assets", true);
    EXPECT_EQ(own.size(), 36u);
    EXPECT_EQ(game.size(), 36u);
}

TEST(SidePictureCandidatesTest, SideNamesThatWouldLeaveTheFolderNameNoFile)
{
    for (const char* side : { "../secret", "a/b", "a\\b", "..", "tab\there", "bell\a" }) {
        SCOPED_TRACE(side);
        EXPECT_FALSE(IsSafeSideName(side));
        std::vector<fs::path> own;
        std::vector<fs::path> game;
        SidePictureCandidates { side, "", own, game }.AddSidePictureCandidates("pics", true);
        EXPECT_TRUE(own.empty());
    }
    EXPECT_TRUE(IsSafeSideName("Iron Clad.v2"));
}

class ContentPictureGlTest : public ombrixtest::TempHomeTest {
protected:
    // Writes a 4 x 4 PNG: white border, red inside.
    fs::path WritePicture(const std::string& name) const
    {
        const fs::path file = Home().Root() / name;
        // ABGR8888 describes the packed 32-bit value; on a little-endian machine the bytes lie in
        // memory as R, G, B, A, the order Picture writes.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ABGR8888);
        EXPECT_NE(surface, nullptr);
        std::vector<uint8_t> pixels = Picture(4, 4, { 200, 0, 0, 255 }, kWhite);
        // Copied row by row because a surface row may be longer than its 16 bytes of pixels; pitch
        // is the real step.
        for (int row = 0; row < 4; ++row) {
            std::memcpy(static_cast<uint8_t*>(surface->pixels) + row * surface->pitch, pixels.data() + row * 16, 16);
        }
        EXPECT_EQ(IMG_SavePNG(surface, file.c_str()), 0) << SDL_GetError();
        SDL_FreeSurface(surface);
        return file;
    }
};

TEST_F(ContentPictureGlTest, LoadsAPictureIntoATextureWithoutItsBackground)
{
    // Textures need a current context, so it is made before the load and outlives the texture
    // deleted at the end.
    ombrixtest::GLTestContext gl(32, 32);
    ASSERT_TRUE(gl.Ready()) << gl.Error();
    const fs::path file = WritePicture("side.png");
    ContentPicture picture;
    ASSERT_TRUE(LoadPictureTexture(picture, file, "file"));
    EXPECT_TRUE(picture.ok);
    EXPECT_NE(picture.texture, 0u);
    EXPECT_EQ(picture.width, 4);
    EXPECT_EQ(picture.height, 4);
    EXPECT_EQ(picture.source, "file:" + file.string());

    std::vector<uint8_t> uploaded(4 * 4 * 4);
    glBindTexture(GL_TEXTURE_2D, picture.texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, uploaded.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // Pixel 0 is a white corner and pixel 5, row 1 column 1, is red: the background was removed
    // before the upload.
    EXPECT_EQ(At(uploaded, 0), (Rgba { 0, 0, 0, 0 }));
    EXPECT_EQ(At(uploaded, 5), (Rgba { 200, 0, 0, 255 }));
    GLuint texture = picture.texture;
    glDeleteTextures(1, &texture);
}

TEST_F(ContentPictureGlTest, MissingOrUndecodableFilesLeaveThePictureAsItWas)
{
    ombrixtest::GLTestContext gl(32, 32);
    ASSERT_TRUE(gl.Ready()) << gl.Error();
    ombrixtest::WriteFile(Home().Root() / "broken.png", "not a picture");
    fs::create_directories(Home().Root() / "folder.png");
    for (const char* name : { "missing.png", "broken.png", "folder.png" }) {
        SCOPED_TRACE(name);
        // Starts with recognisable values, so that a load that fails after changing a field would
        // show.
        ContentPicture picture { 7, 2, 3, false, "earlier" };
        EXPECT_FALSE(LoadPictureTexture(picture, Home().Root() / name, "file"));
        EXPECT_EQ(picture.texture, 7u);
        EXPECT_EQ(picture.width, 2);
        EXPECT_EQ(picture.source, "earlier");
    }
    // 0 is never the name of a created texture in OpenGL, so it can report failure, here for no
    // pixels and for a zero width.
    EXPECT_EQ(CreateTextureRGBA({}, 4, 4), 0u);
    EXPECT_EQ(CreateTextureRGBA(std::vector<uint8_t>(16, 1), 0, 4), 0u);
}

} // namespace
