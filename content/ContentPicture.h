// Side pictures as OpenGL textures: decoding a picture file, making a flat
// opaque background transparent, uploading RGBA pixels, and the file names
// under which a side's picture may lie in a folder. Main thread only (the
// OpenGL context lives there).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace varnellobby {

struct ContentPicture {
    uint32_t texture { 0 }; // OpenGL texture name; 0 for none
    int32_t width { 0 };
    int32_t height { 0 };
    bool ok { false };  // a texture was created
    std::string source; // source word, ":", file path
};

// Decodes the file, removes its flat background and uploads it. Returns the
// new value of picture.ok; on a missing or undecodable file the picture is
// left as it was.
bool LoadPictureTexture(ContentPicture& picture, const std::filesystem::path& file, const std::string& sourceWord);

// When the four corners are opaque and share one colour, pixels near that
// colour become transparent black and a band around them fades out. Pixels
// are packed RGBA rows of width * 4 bytes.
void RemoveFlatBackground(std::vector<uint8_t>& pixels, int width, int height);

// A 2D texture (linear filters, clamped edges) holding the RGBA pixels; 0 when
// there is nothing to upload. The caller owns and deletes it.
uint32_t CreateTextureRGBA(const std::vector<uint8_t>& pixels, int width, int height);

// True when a side name may be part of a file name: it holds no "/" or "\",
// no ".." and no control character. Other names never find a picture file.
bool IsSafeSideName(const std::string& name);

// Candidate picture files of one side: for the side name, the second name
// and the lower-cased side name (empty ones skipped), each of ".png", ".jpg",
// ".jpeg", ".bmp", the plain, "side_" and "faction_" file names in a folder.
// A side name that fails IsSafeSideName adds nothing.
struct SidePictureCandidates {
    std::string sideName;
    std::string secondName;
    std::vector<std::filesystem::path>& firstList;
    std::vector<std::filesystem::path>& secondList;

    void AddSidePictureCandidates(const std::filesystem::path& folder, bool first) const;
};

} // namespace varnellobby
