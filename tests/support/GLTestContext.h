// Test fixture piece: a hidden SDL window with an OpenGL context and an
// offscreen framebuffer (RGBA8 colour, 24-bit depth, 8-bit stencil) bound for
// drawing, so tests can draw and read the pixels back. Needs a display (Xvfb).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct SDL_Window;

namespace ombrixtest {

class GLTestContext {
public:
    // Asks for the given version with the compatibility profile; when that
    // fails, for 3.0 compatibility, as the program's start-up does.
    explicit GLTestContext(int width = 256, int height = 256, int major = 4, int minor = 6);
    ~GLTestContext();
    GLTestContext(const GLTestContext&) = delete;
    GLTestContext& operator=(const GLTestContext&) = delete;

    bool Ready() const { return m_ready; }
    const std::string& Error() const { return m_error; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    SDL_Window* Window() const { return m_window; }

    // Clears colour, depth and stencil and leaves the stencil test off.
    void Clear(float r, float g, float b, float a);
    // RGBA of one pixel; x from the left, y from the bottom.
    std::array<uint8_t, 4> Pixel(int x, int y) const;
    // Whole framebuffer, bottom row first.
    std::vector<uint8_t> Pixels() const;
    // Writes the framebuffer as a PNG (top row first) for a human to look at.
    bool SavePng(const std::filesystem::path& path) const;

private:
    int m_width { 0 };
    int m_height { 0 };
    bool m_ready { false };
    std::string m_error;
    SDL_Window* m_window { nullptr };
    void* m_context { nullptr };
    uint32_t m_framebuffer { 0 };
    uint32_t m_colorBuffer { 0 };
    uint32_t m_depthStencilBuffer { 0 };
};

// True when every channel is within `tolerance` of the expected bytes.
bool ColorNear(const std::array<uint8_t, 4>& pixel, int r, int g, int b, int tolerance = 3);

} // namespace ombrixtest
