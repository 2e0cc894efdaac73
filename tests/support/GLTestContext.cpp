// Hidden-window GL context with an offscreen framebuffer for pixel read-back tests.
#include "support/GLTestContext.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>

namespace ombrixtest {

// Builds a hidden SDL window, a GL context and an offscreen framebuffer, then offers clearing,
// pixel read-back and PNG export on them. The constructor works in stages and stops at the first
// failure with m_error set and m_ready still false. The destructor therefore checks each handle
// and copes with a half-built object. Clear and the read-back methods act on whichever context and
// framebuffer are current, so they need a ready object whose framebuffer is still bound.
GLTestContext::GLTestContext(int width, int height, int major, int minor)
    : m_width(width)
    , m_height(height)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        m_error = std::string("SDL_Init: ") + SDL_GetError();
        return;
    }
    // These attributes are requests that SDL reads when it creates the window and the context, so
    // they must be set beforehand.
    auto attributes = [](int wantMajor, int wantMinor) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, wantMajor);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, wantMinor);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    };
    attributes(major, minor);
    m_window = SDL_CreateWindow("ombrix-gl-test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (m_window == nullptr) {
        m_error = std::string("SDL_CreateWindow: ") + SDL_GetError();
        return;
    }
    m_context = SDL_GL_CreateContext(m_window);
    if (m_context == nullptr) {
        // The version is read again at context creation, so the same window can serve a second
        // attempt at 3.0.
        attributes(3, 0);
        m_context = SDL_GL_CreateContext(m_window);
    }
    if (m_context == nullptr || SDL_GL_MakeCurrent(m_window, m_context) != 0) {
        m_error = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
        return;
    }

    // An offscreen target keeps read-back independent of window visibility.
    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glGenRenderbuffers(1, &m_colorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorBuffer);
    glGenRenderbuffers(1, &m_depthStencilBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depthStencilBuffer);
    // Depth and stencil share one packed buffer, which is why a single renderbuffer goes to the
    // combined attachment point.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthStencilBuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        m_error = "offscreen framebuffer incomplete";
        return;
    }
    glViewport(0, 0, width, height);
    m_ready = true;
}

GLTestContext::~GLTestContext()
{
    // GL objects are deleted while their context still exists, then the context goes, then its
    // window.
    if (m_context != nullptr) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (m_framebuffer != 0) {
            glDeleteFramebuffers(1, &m_framebuffer);
        }
        if (m_colorBuffer != 0) {
            glDeleteRenderbuffers(1, &m_colorBuffer);
        }
        if (m_depthStencilBuffer != 0) {
            glDeleteRenderbuffers(1, &m_depthStencilBuffer);
        }
        SDL_GL_DeleteContext(m_context);
    }
    if (m_window != nullptr) {
        SDL_DestroyWindow(m_window);
    }
    // Shuts SDL down for the whole process, so the lifetimes of two of these objects must not
    // overlap.
    SDL_Quit();
}

void GLTestContext::Clear(float r, float g, float b, float a)
{
    glDisable(GL_STENCIL_TEST);
    // glClear obeys the stencil mask. A partial mask left by earlier drawing would keep old
    // stencil bits alive.
    glStencilMask(0xFF);
    glClearColor(r, g, b, a);
    glClearStencil(0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

std::array<uint8_t, 4> GLTestContext::Pixel(int x, int y) const
{
    std::array<uint8_t, 4> pixel {};
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

std::vector<uint8_t> GLTestContext::Pixels() const
{
    std::vector<uint8_t> pixels(static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4);
    glFinish();
    // Rows must be packed tightly to fit the vector. At width 255 a row is 1020 bytes, and an
    // alignment of 8 would pad it to 1024 and write past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

bool GLTestContext::SavePng(const std::filesystem::path& path) const
{
    std::vector<uint8_t> pixels = Pixels();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, m_width, m_height, 32, SDL_PIXELFORMAT_ABGR8888);
    if (surface == nullptr) {
        return false;
    }
    const size_t row = static_cast<size_t>(m_width) * 4;
    for (int y = 0; y < m_height; ++y) {
        // GL delivers the bottom row first and PNG wants the top one. At height 256, surface row 0
        // takes GL row 255. The surface is stepped by its pitch, which may exceed the row length.
        std::memcpy(static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(y) * static_cast<size_t>(surface->pitch),
            pixels.data() + static_cast<size_t>(m_height - 1 - y) * row, row);
    }
    const bool saved = IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return saved;
}

// Compares red, green and blue and ignores alpha. The bytes widen to int before subtraction, so
// with tolerance 3 an expected 128 accepts 125 to 131.
bool ColorNear(const std::array<uint8_t, 4>& pixel, int r, int g, int b, int tolerance)
{
    return std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance
        && std::abs(pixel[2] - b) <= tolerance;
}

} // namespace ombrixtest
