// Records of the map preview: the parsed map file, one terrain vertex and the
// product of the preparation job. Plain data; relies on the standard library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TileFileRef {
    std::string name;          // as stored in the map file, may hold folders
    std::int32_t tileCount { 0 }; // never negative
};

struct MapFileData {
    bool valid { false };
    std::string path;
    std::string message; // text of the check that failed
    std::int32_t mapx { 0 };
    std::int32_t mapy { 0 };
    std::int32_t squareSize { 8 };
    std::int32_t tileSize { 32 };
    float minHeight { 0.0f };
    float maxHeight { 0.0f };
    bool hasWaterPlane { false };
    std::vector<std::uint16_t> heightmap; // (mapx + 1) x (mapy + 1), row by row
    std::vector<std::uint8_t> minimap;    // 1024 x 1024 RGBA8, empty when absent
    std::vector<TileFileRef> tileFiles;
    std::vector<std::int32_t> tileIndices; // one per 4x4-square cell, row by row

    MapFileData() = default;
    MapFileData(const MapFileData&) = default;
    MapFileData& operator=(const MapFileData&) = default;
    MapFileData(MapFileData&& other) noexcept { *this = std::move(other); }
    MapFileData& operator=(MapFileData&& other) noexcept;

    // Clears the flags, texts and vectors; sizes and heights keep their values.
    void Reset();
    // Height at sample (x, z), both clamped to the heightmap; 0 when it is empty.
    float HeightAt(std::int64_t x, std::int64_t z) const;
};

// 32 bytes: position, normal, texture coordinates.
struct TerrainVertex {
    float px, py, pz;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(TerrainVertex) == 32);

// One reduced level of the terrain texture, RGBA8 row by row.
struct TextureLevel {
    std::int32_t width { 0 };
    std::int32_t height { 0 };
    std::vector<std::uint8_t> pixels;
};

struct PreparedMapPreview {
    MapFileData map;
    std::vector<TerrainVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<std::uint8_t> pixels; // RGBA8, row by row
    std::int32_t textureWidth { 0 };
    std::int32_t textureHeight { 0 };
    // Mipmap levels 1.. down to 1 x 1, made on the worker so that the main
    // thread only copies them into the texture.
    std::vector<TextureLevel> mipLevels;
    std::string error;
    bool textured { false };
};
