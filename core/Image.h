// Image helpers over SDL2_image: decode files or surfaces into tightly packed
// 8-bit RGBA rows (bytes R, G, B, A), top row first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Surface;

// Initialises the image loader (JPG, PNG, WEBP) on the first call only; a
// failed first initialisation makes every call fail with the SDL error.
bool EnsureImageLoaderReady(std::string& error);
bool LoadImageRGBA(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height,
    std::string& error);
bool SurfaceToRGBA(SDL_Surface* surface, std::vector<uint8_t>& pixels, int& width, int& height,
    std::string& error);
