// Side (faction) and rank pictures of the battle room as cached textures.
// A side's picture is looked up once per game and side: unpacked game content
// on disk, then the game's archives through the content library, then the
// program's own assets, else a generated coloured badge. Rank pictures are
// the program's own, one per rank 0..7 and one for every other rank.
// Main thread only; the caches own their textures.
#pragma once

#include "content/ContentPicture.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace varnellobby {

struct Settings;
struct LocalContentDatabase;
struct LocalGameEntry;
class AssetlinkLibrary;

// What one faction picture search may use. Without settings and database
// (the view has no owning window) only the own assets and the badge remain.
struct FactionIconLookup {
    const std::string* game { nullptr }; // the current battle's game; null without a battle
    const Settings* settings { nullptr };
    const LocalContentDatabase* database { nullptr };
};

// The 32 x 32 RGBA badge of a side: a ring and the side's emblem.
std::vector<uint8_t> GenerateSideBadge(const std::string& side);
// Fill colour (r, g, b, a) of the lettered badge drawn when a side has no texture.
std::array<float, 4> SideBadgeColour(const std::string& side);

// assets/ombrix/ranks/24/rank<N>.png for 0..7, rank_unknown.png otherwise.
std::filesystem::path RankIconPath(int rank);
// "Rank 1: Newbie" ... "Rank 8: Legendary"; "Rank 13: Unknown", "Rank ?: Unknown".
std::string RankTooltipText(int rank);
// Gives every transparent pixel next to a visible one the mean colour of its
// visible neighbours (alpha stays 0), so filtering shows no dark fringe.
void BleedIntoTransparent(std::vector<uint8_t>& pixels, int width, int height);

// A rectangle in normalised device coordinates (y upward).
struct IconRect {
    double x1 { 0 };
    double yTop { 0 };
    double x2 { 0 };
    double yBottom { 0 };
};
// The rank picture's box: at most 24 pixels each way of a window of the given
// size (0.018 each way when the size is unknown), centred on the rectangle.
IconRect RankIconBox(const IconRect& area, int windowWidth, int windowHeight);
// The tooltip's box for a picture whose right and top edges are (x, y): it
// opens to the right unless it would leave the screen, then to the left.
IconRect RankTooltipBox(double x, double y, size_t textLength, double charWidth);

class FactionIconCache {
public:
    FactionIconCache();
    ~FactionIconCache();
    FactionIconCache(const FactionIconCache&) = delete;
    FactionIconCache& operator=(const FactionIconCache&) = delete;

    // The cached picture for the game and side, searched on first use. Never
    // null; the picture may be not ok. Valid until ClearFactionIcons.
    const ContentPicture* GetFactionIcon(const std::string& side, const FactionIconLookup& lookup);
    // Deletes the faction textures and empties the cache (after a content
    // scan, so newly installed games are searched again).
    void ClearFactionIcons();
    // The cached rank picture (key 0..7, else -1), loaded on first use.
    const ContentPicture* GetRankIcon(int rank);

    std::unordered_map<std::string, ContentPicture> factionIcons;
    std::unordered_map<int32_t, ContentPicture> rankIcons;
    bool assetlinkIconsLogged { false };
    // The program's own faction picture folders, searched in order.
    std::vector<std::filesystem::path> ownFolders;
    AssetlinkLibrary* library;

private:
    bool LoadFromArchives(ContentPicture& picture, const std::string& side, const FactionIconLookup& lookup,
        const std::vector<const LocalGameEntry*>& games);
};

} // namespace varnellobby
