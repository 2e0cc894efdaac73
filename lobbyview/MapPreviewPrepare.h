// Preparation of a map preview on a job-system worker: finds the map file in a
// map folder or packed archive (unpacked into the map cache), reads and checks
// it and its tile files, reads the water settings, builds the terrain mesh and
// texture, and posts the result to the main thread. No OpenGL call and no
// access to the viewer's state happens here.
#pragma once

#include "content/MapArchive.h"
#include "lobbyview/MapFileData.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class JobSystem;
class MapPreview;

// What the job captures when it is submitted.
struct MapPreviewJob {
    MapPreview* view { nullptr };    // carried only; examined on the main thread
    JobSystem* jobs { nullptr };
    std::weak_ptr<bool> alive;       // the viewer's alive token
    std::int64_t generation { 0 };
    std::string key;
    std::string archivePath;         // packed archive file or unpacked map folder
    varnellobby::MapArchiveOptions archive;
    // The preparation steps; empty: mappreview::PrepareMapPreviewData.
    std::function<std::string(const std::string&, const varnellobby::MapArchiveOptions&, PreparedMapPreview&)> prepare;
};

// What the continuation on the main thread receives.
struct MapPreviewResult {
    MapPreview* view { nullptr };
    std::weak_ptr<bool> alive;
    std::int64_t generation { 0 };
    std::string key;
    std::string error; // empty on success; starts with "map viewer unavailable: "
    PreparedMapPreview prepared;
};

namespace mappreview {

// Texture limits: the mosaic is built for maps of at most this many squares a
// side, and a texture side never exceeds kMaxTextureSide.
inline constexpr std::int32_t kMaxMosaicSquares = 2048;
inline constexpr std::int64_t kMaxTextureSide = 4096;
inline constexpr std::int64_t kMaxMeshCells = 257;

// The decimation step of the mesh for a map of mapx x mapy squares.
std::int64_t MeshStep(std::int32_t mapx, std::int32_t mapy);
// Terrain mesh of a valid map: vertices row by row and two triangles per cell.
void BuildTerrainMesh(const MapFileData& map, std::vector<TerrainVertex>& vertices, std::vector<std::uint32_t>& indices);
// Terrain texture: the tile mosaic when it can be built from the tile files in
// mapFolder, else the minimap. False when neither exists.
bool BuildTerrainTexture(const MapFileData& map, const std::filesystem::path& mapFolder,
    std::vector<std::uint8_t>& pixels, std::int32_t& width, std::int32_t& height);

// Mipmap levels 1.. of a texture (each halves the sides, at least 1), every
// pixel the mean of the 2 x 2 pixels above it (edge pixels repeat).
std::vector<TextureLevel> BuildMipLevels(const std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height);

// Steps of the job without the posting: fills `prepared` and returns the job
// error (empty on success).
std::string PrepareMapPreviewData(const std::string& archivePath, const varnellobby::MapArchiveOptions& archive,
    PreparedMapPreview& prepared);

} // namespace mappreview

// The job: runs PrepareMapPreviewData and posts exactly one MapPreviewResult
// whose continuation is UploadMapPreview, also when the preparation throws
// (the error then names the exception).
void PrepareMapPreview(MapPreviewJob job);
