// Preparation of a map preview on a job-system worker: finds the map file in a
// map folder or packed archive (unpacked into the map cache), reads and checks
// it and its tile files, reads the water settings, builds the terrain mesh and
// texture. No OpenGL call and no access to the viewer's state happens here.
#pragma once

#include "content/MapArchive.h"
#include "maps/MapFileData.h"

#include <cstdint>
#include <filesystem>
#include <string>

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
