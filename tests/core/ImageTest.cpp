// Image helpers: surface conversion honours the row pitch, decoding files,
// and the failure texts.
#include "core/Image.h"

#include "support/TempHome.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace ombrixtest;

// Passes hand-made SDL surfaces to SurfaceToRGBA and a PNG written on the spot to LoadImageRGBA,
// then compares the RGBA bytes. Both functions return success as a bool and fill the caller's
// pixels, size and error text. A surface stays with the test that made it, which frees it after
// the conversion.
TEST(ImageTest, SurfaceRowsArePackedWithoutThePitchPadding)
{
    // 3 × 2 RGB24: 9 bytes of pixels per row, padded to a 12-byte pitch.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(surface, nullptr);
    // Without padding the test would pass even if the pitch were ignored.
    ASSERT_GT(surface->pitch, 9);
    auto* bytes = static_cast<uint8_t*>(surface->pixels);
    for (int y = 0; y < 2; ++y) {
        for (int i = 0; i < 9; ++i) {
            // Row 0 holds 1 to 9 and row 1 holds 11 to 19, so a shifted row or a copied padding
            // byte shows up in the result.
            bytes[y * surface->pitch + i] = static_cast<uint8_t>(10 * y + i + 1);
        }
    }
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    std::string error;
    ASSERT_TRUE(SurfaceToRGBA(surface, pixels, width, height, error)) << error;
    SDL_FreeSurface(surface);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    const std::vector<uint8_t> expected = {
        1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255,
        11, 12, 13, 255, 14, 15, 16, 255, 17, 18, 19, 255,
    };
    EXPECT_EQ(pixels, expected);
}

TEST(ImageTest, EmptySurfaceHasInvalidDimensions)
{
    // No columns but four rows: one zero dimension is enough to be refused.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 0, 4, 32, SDL_PIXELFORMAT_ABGR8888);
    ASSERT_NE(surface, nullptr);
    std::vector<uint8_t> pixels;
    int width = -1;
    int height = -1;
    std::string error;
    EXPECT_FALSE(SurfaceToRGBA(surface, pixels, width, height, error));
    EXPECT_EQ(error, "decoded image has invalid dimensions");
    SDL_FreeSurface(surface);
}

TEST(ImageTest, FilesDecodeToRgbaAndMissingFilesFail)
{
    ScopedTempHome home;
    const std::filesystem::path file = home.Root() / "two.png";
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 32, SDL_PIXELFORMAT_ABGR8888);
    ASSERT_NE(surface, nullptr);
    // The half-transparent second pixel must keep 200, 100, 50, so colours are not multiplied by
    // alpha on the way.
    const uint8_t source[8] = { 1, 2, 3, 255, 200, 100, 50, 128 };
    std::memcpy(surface->pixels, source, sizeof(source));
    ASSERT_EQ(IMG_SavePNG(surface, file.c_str()), 0) << SDL_GetError();
    SDL_FreeSurface(surface);

    // Old contents, to show that the result replaces the vector and is not appended to it.
    std::vector<uint8_t> pixels = { 9, 9 };
    int width = 0;
    int height = 0;
    std::string error;
    ASSERT_TRUE(LoadImageRGBA(file.string(), pixels, width, height, error)) << error;
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(pixels, std::vector<uint8_t>(source, source + 8));

    // Emptied so that any text found afterwards comes from the failed call.
    error.clear();
    EXPECT_FALSE(LoadImageRGBA((home.Root() / "missing.png").string(), pixels, width, height, error));
    EXPECT_FALSE(error.empty());
}
