// Image helpers: one-time SDL2_image initialisation, file decoding and
// surface conversion to packed RGBA rows.
#include "core/Image.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstring>

namespace {

// Turns image files and SDL surfaces into packed RGBA bytes. LoadImageRGBA sets up SDL2_image
// through EnsureImageLoaderReady, decodes the file and passes the surface to SurfaceToRGBA, which
// does the conversion and copying. The result of the first setup lives in a function-local static
// that later calls reuse. Failures return false with a text in error. SurfaceToRGBA leaves the
// surface it is given to its caller and frees only its own converted copy.
struct LoaderState {
    bool attempted { false };
    bool ready { false };
};

LoaderState& Loader()
{
    static LoaderState state;
    return state;
}

std::string SdlErrorText()
{
    const char* text = SDL_GetError();
    return text != nullptr ? std::string(text) : std::string();
}

} // namespace

bool EnsureImageLoaderReady(std::string& error)
{
    LoaderState& loader = Loader();
    if (!loader.attempted) {
        loader.attempted = true;
        loader.ready = IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG | IMG_INIT_WEBP) != 0;
    }
    if (!loader.ready) {
        error = SdlErrorText();
        return false;
    }
    return true;
}

bool LoadImageRGBA(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height,
    std::string& error)
{
    if (!EnsureImageLoaderReady(error)) {
        return false;
    }
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (loaded == nullptr) {
        error = SdlErrorText();
        return false;
    }
    // The outputs are reset only after decoding worked, so a file that cannot be loaded leaves the
    // caller's old values untouched.
    pixels.clear();
    width = 0;
    height = 0;
    bool converted = SurfaceToRGBA(loaded, pixels, width, height, error);
    SDL_FreeSurface(loaded);
    return converted;
}

bool SurfaceToRGBA(SDL_Surface* surface, std::vector<uint8_t>& pixels, int& width, int& height,
    std::string& error)
{
    if (surface == nullptr) {
        error = "no surface to convert";
        return false;
    }
    // SDL names this format from the highest bits down, so on a little-endian machine the bytes in
    // memory run R, G, B, A.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ABGR8888, 0);
    if (rgba == nullptr) {
        error = SdlErrorText();
        return false;
    }
    width = rgba->w;
    height = rgba->h;
    bool ok = false;
    if (width > 0 && height > 0) {
        const size_t rowBytes = static_cast<size_t>(width) * 4;
        pixels.resize(rowBytes * static_cast<size_t>(height));
        const bool mustLock = SDL_MUSTLOCK(rgba);
        if (mustLock) {
            SDL_LockSurface(rgba);
        }
        // The pixel pointer is read after locking, because SDL guarantees it only while such a
        // surface is locked.
        const auto* source = static_cast<const uint8_t*>(rgba->pixels);
        // The pitch may include padding, so rows are copied singly: at width 3 with a pitch of 16,
        // 12 bytes are copied and 4 skipped.
        for (int row = 0; row < height; ++row) {
            std::memcpy(pixels.data() + rowBytes * static_cast<size_t>(row),
                source + static_cast<size_t>(rgba->pitch) * static_cast<size_t>(row), rowBytes);
        }
        if (mustLock) {
            SDL_UnlockSurface(rgba);
        }
        ok = true;
    } else {
        error = "decoded image has invalid dimensions";
    }
    SDL_FreeSurface(rgba);
    return ok;
}
