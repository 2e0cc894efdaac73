// Faction picture search and caches, generated side badges and rank pictures.
#include "lobbyview/FactionIcons.h"

#include "content/AssetlinkLibrary.h"
#include "content/ContentNames.h"
#include "content/ContentRecords.h"
#include "core/Core.h"
#include "core/Image.h"
#include "core/Paths.h"
#include "core/Rend.h"
#include "lobby/LobbyText.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <system_error>

namespace fs = std::filesystem;

namespace varnellobby {

namespace {

constexpr int kBadgeSize = 32;
// Radii in pixels from the badge centre. With that centre at 15.5 the ring's outer edge stays
// about 1.7 pixels short of the outermost pixel centres.
constexpr double kRingInner = 11.76;
constexpr double kRingOuter = 13.76;
// Upper limit, 8388608 bytes, for one picture read from an archive. ReadArchiveFile checks it
// before it allocates, so a huge reported size costs no memory.
constexpr int kMaxArchivePictureBytes = 8 * 1024 * 1024;

// Folders tried inside an unpacked game, in this order. LuaUI and luaui are both listed because a
// case-sensitive file system treats them as different folders.
constexpr std::array<const char*, 9> kGameFolderPictureFolders { "sidepics", "sidedata", "LuaUI/Images",
    "LuaUI/Images/factions", "LuaUI/Icons", "luaui/images", "luaui/images/factions", "luaui/icons", "unitpics" };
constexpr std::array<const char*, 5> kRootPictureFolders { "sidepics", "LuaUI/Images/factions", "LuaUI/Icons",
    "luaui/images/factions", "luaui/icons" };
constexpr std::array<const char*, 4> kPictureExtensions { ".png", ".jpg", ".jpeg", ".bmp" };

enum class EmblemShape { Disc, Square, Diamond, Triangle };

// One side's look. normalisedName must be spelled exactly as NormalizeName returns it, since
// FindSideStyle compares without further conversion; an entry in another spelling would never be
// found.
struct SideStyle {
    const char* normalisedName;
    EmblemShape shape;
    std::array<float, 3> emblem; // badge emblem colour
    std::array<float, 4> letter; // lettered badge fill
};

// A few side short names with their own emblem and colours; every other side
// gets the defaults below.
constexpr std::array<SideStyle, 4> kSideStyles { {
    { "northmen", EmblemShape::Triangle, { 0.35f, 0.8f, 0.45f }, { 0.2f, 0.6f, 0.3f, 1.0f } },
    { "ironclad", EmblemShape::Square, { 0.95f, 0.35f, 0.3f }, { 0.75f, 0.2f, 0.18f, 1.0f } },
    { "verdant", EmblemShape::Diamond, { 0.55f, 0.95f, 0.3f }, { 0.4f, 0.7f, 0.15f, 1.0f } },
    { "ashen", EmblemShape::Disc, { 0.75f, 0.55f, 0.95f }, { 0.5f, 0.35f, 0.7f, 1.0f } },
} };
constexpr std::array<float, 3> kDefaultEmblem { 0.3f, 0.72f, 1.0f };
constexpr std::array<float, 4> kDefaultLetter { 0.2f, 0.55f, 0.95f, 1.0f };

// Null means the side has no entry, and the callers then fall back to the defaults. The result
// points into the constant table, so it stays valid for the whole run.
const SideStyle* FindSideStyle(const std::string& side)
{
    const std::string key = NormalizeName(side);
    for (const SideStyle& style : kSideStyles) {
        if (key == style.normalisedName) {
            return &style;
        }
    }
    return nullptr;
}

// Tests one pixel by its offset from the centre. The limits keep each shape within kRingInner: the
// square's outermost pixel lies at offset 7.5, 7.5, a distance of about 10.6, so the ring hides no
// part of it.
bool InsideEmblem(EmblemShape shape, double dx, double dy, double distance)
{
    switch (shape) {
    case EmblemShape::Disc:
        return distance <= kRingInner;
    case EmblemShape::Square:
        return std::abs(dx) <= 8.0 && std::abs(dy) <= 8.0;
    case EmblemShape::Diamond:
        return std::abs(dx) + std::abs(dy) <= 11.0;
    case EmblemShape::Triangle:
        // The triangle widens with dy: at -7.5 the limit is 1.5 * 0.55 = 0.825, which admits the
        // two pixels at -0.5 and 0.5; at 7.5 it is 9.075, which admits 18. The narrow end
        // therefore points to row 0.
        return dy >= -9.0 && dy <= 8.0 && std::abs(dx) <= (dy + 9.0) * 0.55;
    }
    return false;
}

// Texture 0 stands for no texture. Setting it back to 0 after the delete makes a second call on
// the same picture do nothing. The OpenGL context that owns the texture must be current.
void DeleteTexture(ContentPicture& picture)
{
    if (picture.texture != 0) {
        NoteTextureChange();
        GLuint texture = picture.texture;
        glDeleteTextures(1, &texture);
        picture.texture = 0;
    }
}

// Reads one file of the active archive set; false when it is missing, empty,
// larger than the limit or shorter than its size.
bool ReadArchiveFile(AssetlinkLibrary& library, const std::string& name, std::vector<uint8_t>& bytes)
{
    const int handle = library.OpenFileVFS(name.c_str());
    if (handle <= 0) {
        return false;
    }
    const int size = library.FileSizeVFS(handle);
    if (size < 1 || size > kMaxArchivePictureBytes) {
        library.CloseFileVFS(handle);
        return false;
    }
    bytes.assign(static_cast<size_t>(size), 0);
    int total = 0;
    // One read may deliver less than asked, so it repeats until the size is reached. A result of 0
    // or less ends the loop early and the function returns false, with bytes only partly filled.
    // The min keeps total from passing size.
    while (total < size) {
        const int read = library.ReadFileVFS(handle, bytes.data() + total, size - total);
        if (read <= 0) {
            break;
        }
        total += std::min(read, size - total);
    }
    library.CloseFileVFS(handle);
    return total == size;
}

bool DecodePicture(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& pixels, int& width, int& height)
{
    std::string error;
    if (!EnsureImageLoaderReady(error)) {
        return false;
    }
    // The stream reads straight from bytes without a copy, so bytes must outlive the load. The
    // cast to int cannot overflow, as ReadArchiveFile admits at most 8 MiB.
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (stream == nullptr) {
        return false;
    }
    // The 1 hands the stream to SDL_image, which closes it on success and on failure alike;
    // closing it here as well would free it twice.
    SDL_Surface* surface = IMG_Load_RW(stream, 1);
    if (surface == nullptr) {
        return false;
    }
    const bool ok = SurfaceToRGBA(surface, pixels, width, height, error);
    SDL_FreeSurface(surface);
    return ok;
}

} // namespace

// Draws the badge from arithmetic alone, so it needs no file and no GL context. Pixels outside the
// ring, and those between ring and emblem, keep the initial zeros and stay fully transparent.
std::vector<uint8_t> GenerateSideBadge(const std::string& side)
{
    std::vector<uint8_t> pixels(kBadgeSize * kBadgeSize * 4, 0);
    const SideStyle* style = FindSideStyle(side);
    const EmblemShape shape = style != nullptr ? style->shape : EmblemShape::Disc;
    const std::array<float, 3> colour = style != nullptr ? style->emblem : kDefaultEmblem;
    for (int row = 0; row < kBadgeSize; ++row) {
        for (int column = 0; column < kBadgeSize; ++column) {
            const double dx = column - 15.5;
            const double dy = row - 15.5;
            const double distance = std::sqrt(dx * dx + dy * dy);
            uint8_t* pixel = &pixels[static_cast<size_t>(row * kBadgeSize + column) * 4];
            if (distance >= kRingInner && distance <= kRingOuter) {
                pixel[0] = 255;
                pixel[1] = 245;
                pixel[2] = 80;
                pixel[3] = 255;
            } else if (InsideEmblem(shape, dx, dy, distance)) {
                // Shading falls from the centre outward. With a colour channel of 1.0, a pixel
                // beside the centre (distance 0.71) gets shade 0.985 and value 251; one at offset
                // 10.5, 0.5 gets 0.771 and 196.
                const double shade = 0.7 + 0.3 * (1.0 - std::min(1.0, distance / kRingOuter));
                for (int channel = 0; channel < 3; ++channel) {
                    pixel[channel] = static_cast<uint8_t>(colour[static_cast<size_t>(channel)] * shade * 255.0);
                }
                pixel[3] = 255;
            }
        }
    }
    return pixels;
}

std::array<float, 4> SideBadgeColour(const std::string& side)
{
    const SideStyle* style = FindSideStyle(side);
    return style != nullptr ? style->letter : kDefaultLetter;
}

fs::path RankIconPath(int rank)
{
    const std::string file = rank >= 0 && rank <= 7 ? "rank" + std::to_string(rank) + ".png" : "rank_unknown.png";
    return fs::path(Paths::AssetsDir()) / "ombrix" / "ranks" / "24" / file;
}

std::string RankTooltipText(int rank)
{
    static constexpr std::array<const char*, 8> labels { "Newbie", "Beginner", "Average", "Above average",
        "Experienced", "Highly experienced", "Veteran", "Legendary" };
    // Widening to 64 bits first keeps the addition from overflowing for the largest int.
    const std::string number = rank >= 0 ? std::to_string(static_cast<int64_t>(rank) + 1) : "?";
    const char* label = rank >= 0 && rank <= 7 ? labels[static_cast<size_t>(rank)] : "Unknown";
    return "Rank " + number + ": " + label;
}

// Pixels with zero alpha are the only ones written and pixels with nonzero alpha the only ones
// averaged, so a filled pixel never feeds a neighbour's mean and the colour spreads exactly one
// pixel outward.
void BleedIntoTransparent(std::vector<uint8_t>& pixels, int width, int height)
{
    if (width <= 1 || height <= 1 || pixels.size() < static_cast<size_t>(width) * height * 4) {
        return;
    }
    const std::vector<uint8_t> source = pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t at = (static_cast<size_t>(y) * width + x) * 4;
            if (source[at + 3] != 0) {
                continue;
            }
            int sums[3] = { 0, 0, 0 };
            int count = 0;
            // The window is cut at the picture's edges, so a corner pixel has 3 neighbours rather
            // than 8. The division below rounds down: red values 200 and 101 give 301 / 2 = 150.
            for (int ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny) {
                for (int nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx) {
                    const size_t n = (static_cast<size_t>(ny) * width + nx) * 4;
                    if ((nx != x || ny != y) && source[n + 3] != 0) {
                        for (int c = 0; c < 3; ++c) {
                            sums[c] += source[n + c];
                        }
                        ++count;
                    }
                }
            }
            if (count > 0) {
                for (int c = 0; c < 3; ++c) {
                    pixels[at + c] = static_cast<uint8_t>(sums[c] / count);
                }
            }
        }
    }
}

// Normalised coordinates span 2 units across the window, so 24 pixels are 48 / size: at a width of
// 1920 the limit is 0.025, and an area 0.04 wide is cut to it. The lower bound of 0.001 also turns
// an empty or inverted area into a tiny valid box.
IconRect RankIconBox(const IconRect& area, int windowWidth, int windowHeight)
{
    const bool sized = windowWidth > 0 && windowHeight > 0;
    const double largestWidth = sized ? 48.0 / windowWidth : 0.018;
    const double largestHeight = sized ? 48.0 / windowHeight : 0.018;
    const double width = std::clamp(area.x2 - area.x1, 0.001, largestWidth);
    const double height = std::clamp(area.yTop - area.yBottom, 0.001, largestHeight);
    const double centreX = (area.x1 + area.x2) / 2;
    const double centreY = (area.yTop + area.yBottom) / 2;
    return { centreX - width / 2, centreY + height / 2, centreX + width / 2, centreY - height / 2 };
}

// Example: 20 characters of 0.01 give a width of 0.224. At x = 0.8 the right edge would be 0.812 +
// 0.224 = 1.036, past 0.98, so the box moves to left = 0.8 - 0.224 - 0.012 = 0.564.
IconRect RankTooltipBox(double x, double y, size_t textLength, double charWidth)
{
    const double width = std::max(0.15, static_cast<double>(textLength) * charWidth + 0.024);
    double left = x + 0.012;
    if (left + width > 0.98) {
        left = std::max(-0.98, x - width - 0.012);
    }
    const double top = std::min(0.98, y + 0.022);
    return { left, top, left + width, top - 0.038 };
}

FactionIconCache::FactionIconCache()
    : library(&AssetlinkLibrary::Instance())
{
    const fs::path own = fs::path("ombrix") / "factions";
    ownFolders.push_back(fs::path(Paths::AssetsDir()) / own);
    std::error_code ec;
    const fs::path current = fs::current_path(ec);
    ownFolders.push_back(ec ? fs::path("assets") / own : current / "assets" / own);
}

// ClearFactionIcons leaves the rank pictures alone, so they are released here. The GL context must
// still be current when the cache is destroyed.
FactionIconCache::~FactionIconCache()
{
    ClearFactionIcons();
    for (auto& [key, picture] : rankIcons) {
        DeleteTexture(picture);
    }
}

void FactionIconCache::ClearFactionIcons()
{
    for (auto& [key, picture] : factionIcons) {
        DeleteTexture(picture);
    }
    factionIcons.clear();
}

// Collects candidate paths first and loads afterwards, stopping at the first picture that works.
// The outcome is stored whatever it is, even a badge or a picture that is not ok, so later calls
// for the same game and side do not search again.
const ContentPicture* FactionIconCache::GetFactionIcon(const std::string& side, const FactionIconLookup& lookup)
{
    const std::string gameName = lookup.game != nullptr ? *lookup.game : std::string();
    const std::string key = NormalizeName(gameName) + ":" + NormalizeName(side);
    if (auto found = factionIcons.find(key); found != factionIcons.end()) {
        return &found->second;
    }

    ContentPicture picture;
    // A side name that could leave a folder finds no file and gets the badge.
    const bool searchFiles = IsSafeSideName(side);
    std::vector<fs::path> ownList;
    std::vector<fs::path> gameList;
    std::vector<const LocalGameEntry*> games;
    const SidePictureCandidates candidates { side, NormalizeName(side), ownList, gameList };
    if (searchFiles) {
        for (const fs::path& folder : ownFolders) {
            candidates.AddSidePictureCandidates(folder, true);
        }
        if (lookup.database != nullptr) {
            for (const LocalGameEntry& game : lookup.database->games) {
                // Without a current game every scanned game is accepted.
                if (lookup.game != nullptr && !GameNamesMatch(game, *lookup.game)) {
                    continue;
                }
                // Remembered before the folder test, because packed archives are no directories
                // and are left to LoadFromArchives.
                games.push_back(&game);
                std::error_code ec;
                if (!fs::is_directory(game.archivePath, ec)) {
                    continue;
                }
                for (const char* folder : kGameFolderPictureFolders) {
                    candidates.AddSidePictureCandidates(game.archivePath / folder, false);
                }
            }
            for (const fs::path& root : lookup.database->roots) {
                for (const char* folder : kRootPictureFolders) {
                    candidates.AddSidePictureCandidates(root / folder, false);
                }
            }
        }
    }

    bool loaded = false;
    for (const fs::path& file : gameList) {
        if ((loaded = LoadPictureTexture(picture, file, "file"))) {
            break;
        }
    }
    if (!loaded && searchFiles && lookup.settings != nullptr && lookup.database != nullptr && library != nullptr) {
        loaded = LoadFromArchives(picture, side, lookup, games);
    }
    for (size_t i = 0; !loaded && i < ownList.size(); ++i) {
        loaded = LoadPictureTexture(picture, ownList[i], "asset");
    }
    if (!loaded) {
        std::vector<uint8_t> badge = GenerateSideBadge(side);
        RemoveFlatBackground(badge, kBadgeSize, kBadgeSize);
        picture.texture = CreateTextureRGBA(badge, kBadgeSize, kBadgeSize);
        picture.width = kBadgeSize;
        picture.height = kBadgeSize;
        picture.ok = picture.texture != 0;
        picture.source = "generated";
    }
    Core::Printf("[Ombrix] faction icon '%s' source=%s\n", side.c_str(),
        picture.source.empty() ? "none" : picture.source.c_str());
    // An unordered_map keeps its elements in place when it grows, so the returned pointer survives
    // later insertions.
    return &factionIcons.emplace(key, std::move(picture)).first->second;
}

// Tries each matching game in turn and returns true at the first usable texture. The caller must
// have checked settings, database and library for null; they are dereferenced here without a test.
bool FactionIconCache::LoadFromArchives(ContentPicture& picture, const std::string& side,
    const FactionIconLookup& lookup, const std::vector<const LocalGameEntry*>& games)
{
    AssetlinkLibrary& lib = *library;
    if (!lib.Load(*lookup.settings, *lookup.database)) {
        if (!assetlinkIconsLogged) {
            Core::Printf("[Ombrix] assetlink faction icons unavailable: %s\n", lib.lastError.c_str());
            assetlinkIconsLogged = true;
        }
        return false;
    }
    std::vector<std::string> forms;
    for (const std::string& form : { side, ToLowerCopy(side), NormalizeName(side) }) {
        if (!form.empty()) {
            forms.push_back(form);
        }
    }
    for (const LocalGameEntry* game : games) {
        // Held while one game is mapped and read, so another user of the library that takes the
        // same mutex cannot change the mapped archives in between. It is released before the next
        // game.
        std::lock_guard lock(lib.mutex);
        if (!lib.initialised || lib.AddAllArchives == nullptr || lib.OpenFileVFS == nullptr
            || lib.CloseFileVFS == nullptr || lib.ReadFileVFS == nullptr || lib.FileSizeVFS == nullptr
            || lib.GetSideCount == nullptr || !lib.MapGameArchive(*game)) {
            continue;
        }
        std::vector<std::string> names;
        // Three spellings, four endings and three prefixes make 36 names per folder; for a side
        // Ashen the first are Ashen.png, side_Ashen.png and faction_Ashen.png. The names from
        // ListSidePictures are tried after these.
        for (const char* folder : kArchiveSidePictureFolders) {
            for (const std::string& form : forms) {
                for (const char* extension : kPictureExtensions) {
                    for (const char* prefix : { "", "side_", "faction_" }) {
                        names.push_back(std::string(folder) + "/" + prefix + form + extension);
                    }
                }
            }
        }
        for (std::string& listed : lib.ListSidePictures()) {
            names.push_back(std::move(listed));
        }
        bool found = false;
        for (const std::string& name : names) {
            std::vector<uint8_t> bytes;
            std::vector<uint8_t> pixels;
            int width = 0;
            int height = 0;
            if (!ReadArchiveFile(lib, name, bytes) || !DecodePicture(bytes, pixels, width, height)) {
                continue;
            }
            RemoveFlatBackground(pixels, width, height);
            picture.texture = CreateTextureRGBA(pixels, width, height);
            picture.width = width;
            picture.height = height;
            picture.ok = picture.texture != 0;
            picture.source = "assetlink:" + game->name;
            found = true;
            break;
        }
        if (!found) {
            lib.lastError = lib.CollectErrors();
        }
        // A picture that decoded but got no texture ends the search in this game, yet ok is false
        // and the next game is tried.
        if (picture.ok) {
            return true;
        }
    }
    return false;
}

// Ranks outside 0..7 are folded into key -1, so they share one entry and one texture. A failed
// load is stored as well, which keeps a missing file from being opened and logged on each call.
const ContentPicture* FactionIconCache::GetRankIcon(int rank)
{
    const int32_t key = rank >= 0 && rank <= 7 ? rank : -1;
    if (auto found = rankIcons.find(key); found != rankIcons.end()) {
        return &found->second;
    }
    ContentPicture picture;
    const fs::path path = RankIconPath(key);
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    std::string error;
    if (LoadImageRGBA(path.string(), pixels, width, height, error)) {
        if (!pixels.empty() && width > 1 && height > 1) {
            BleedIntoTransparent(pixels, width, height);
            picture.texture = CreateTextureRGBA(pixels, width, height);
            picture.width = width;
            picture.height = height;
            picture.ok = picture.texture != 0;
        }
    } else {
        Core::Printf("[Ombrix] rank icon load failed: rank=%d path='%s' error='%s'\n", key, path.string().c_str(),
            error.c_str());
    }
    return &rankIcons.emplace(key, std::move(picture)).first->second;
}

} // namespace varnellobby
