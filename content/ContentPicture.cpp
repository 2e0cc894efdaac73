// Side picture decoding, background removal and texture upload.
#include "content/ContentPicture.h"

#include "core/Image.h"
#include "core/Rend.h"
#include "lobby/LobbyText.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>

namespace fs = std::filesystem;

namespace varnellobby {

namespace {

// Corner alpha sum below this: the corners are not opaque enough.
constexpr int kOpaqueCornerAlphaSum = 880;
// Squared colour distances: corners within 28 share one colour, pixels within
// 44 become transparent, pixels up to 70 fade.
constexpr int kCornerSpread = 28 * 28;
constexpr int kClearDistance = 44 * 44;
constexpr int kFadeDistance = 70 * 70;

// Sum of the squared red, green and blue differences, without alpha. No root is taken, so results
// compare with the squared limits above: differences of 10, 20 and 20 give 900, a distance of 30,
// which is beyond the corner limit of 784.
int ColourDistance(const uint8_t* pixel, const std::array<int, 3>& mean)
{
    int sum = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const int difference = pixel[channel] - mean[static_cast<size_t>(channel)];
        sum += difference * difference;
    }
    return sum;
}

} // namespace

bool LoadPictureTexture(ContentPicture& picture, const fs::path& file, const std::string& sourceWord)
{
    std::error_code ec;
    // The error_code form reports an inaccessible path as false instead of throwing.
    if (!fs::is_regular_file(file, ec)) {
        return false;
    }
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    std::string error;
    if (!LoadImageRGBA(file.string(), pixels, width, height, error)) {
        return false;
    }
    RemoveFlatBackground(pixels, width, height);
    // From here on the picture is overwritten even if the upload fails: texture is then 0 and ok
    // false, while size and source describe the file that was tried.
    picture.texture = CreateTextureRGBA(pixels, width, height);
    picture.width = width;
    picture.height = height;
    picture.ok = picture.texture != 0;
    picture.source = sourceWord + ":" + file.string();
    return picture.ok;
}

void RemoveFlatBackground(std::vector<uint8_t>& pixels, int width, int height)
{
    if (width < 2 || height < 2 || pixels.empty()) {
        return;
    }
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    if (pixels.size() < w * h * 4) {
        return;
    }
    // Byte offsets of the corner pixels. A picture 3 wide and 2 high gives 0, 8, 12 and 20.
    const std::array<size_t, 4> corners { 0, (w - 1) * 4, (h - 1) * w * 4, ((h - 1) * w + (w - 1)) * 4 };
    std::array<int, 4> sums {};
    for (size_t corner : corners) {
        for (size_t channel = 0; channel < 4; ++channel) {
            sums[channel] += pixels[corner + channel];
        }
    }
    // Four opaque corners sum to 1020, and 880 means an average alpha of 220. A single fully clear
    // corner leaves at most 765, so such a picture stays unchanged.
    if (sums[3] < kOpaqueCornerAlphaSum) {
        return;
    }
    const std::array<int, 3> mean { sums[0] / 4, sums[1] / 4, sums[2] / 4 };
    int spread = 0;
    for (size_t corner : corners) {
        spread = std::max(spread, ColourDistance(&pixels[corner], mean));
    }
    if (spread > kCornerSpread) {
        return;
    }
    // Tests each pixel, not just those connected to the border, so patches of the background
    // colour inside the figure vanish as well.
    for (size_t offset = 0; offset < w * h * 4; offset += 4) {
        uint8_t* pixel = &pixels[offset];
        const int distance = ColourDistance(pixel, mean);
        if (distance <= kClearDistance) {
            std::fill(pixel, pixel + 4, uint8_t { 0 });
        } else if (distance <= kFadeDistance) {
            // Rises from 0 at distance 44 to 1 at distance 70. At 57 the factor is 0.5, and a
            // pixel of 200, 100, 60, 255 becomes 100, 50, 30, 127.
            const float factor = (std::sqrt(static_cast<float>(distance)) - 44.0f) / 26.0f;
            for (int channel = 0; channel < 4; ++channel) {
                pixel[channel] = static_cast<uint8_t>(static_cast<float>(pixel[channel]) * factor);
            }
        }
    }
}

uint32_t CreateTextureRGBA(const std::vector<uint8_t>& pixels, int width, int height)
{
    if (pixels.empty() || width <= 0 || height <= 0
        || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        return 0;
    }
    GLuint texture = 0;
    NoteTextureChange();
    glGenTextures(1, &texture);
    if (texture == 0) {
        return 0;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // OpenGL copies the pixels during this call, so the vector may be freed afterwards.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

bool IsSafeSideName(const std::string& name)
{
    if (name.find("..") != std::string::npos) {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Plain char may be signed; without the cast the bytes of UTF-8 names would be negative,
        // fall below 0x20 and be refused.
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f;
    });
}

void SidePictureCandidates::AddSidePictureCandidates(const fs::path& folder, bool first) const
{
    // One unsuitable name drops the whole side for this folder, even when the other would pass.
    if (folder.empty() || !IsSafeSideName(sideName) || !IsSafeSideName(secondName)) {
        return;
    }
    std::vector<fs::path>& list = first ? firstList : secondList;
    // Adds up to 36 paths per folder: 3 names, 4 extensions, 3 forms. A side name already in lower
    // case is listed twice.
    for (const std::string& name : { sideName, secondName, ToLowerCopy(sideName) }) {
        if (name.empty()) {
            continue;
        }
        for (const char* extension : { ".png", ".jpg", ".jpeg", ".bmp" }) {
            list.push_back(folder / (name + extension));
            list.push_back(folder / ("side_" + name + extension));
            list.push_back(folder / ("faction_" + name + extension));
        }
    }
}

} // namespace varnellobby
