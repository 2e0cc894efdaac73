// Shared by the benchmarks that draw through the core: a hidden window with a
// 4.6 compatibility context, a renderer with the bundled font, and a core
// object whose platform layer and renderer point at them. The core starts its
// log and key bindings, so HOME and the XDG folders point at a temporary home
// first. Needs a display (xvfb-run with the Mesa 4.6 override).
#pragma once

#include "HiddenGLWindow.h"

#include "core/Core.h"
#include "core/CoreSDL.h"
#include "core/Rend.h"

#include <SDL2/SDL_ttf.h>

#include <GL/gl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

class BenchRenderCore {
public:
    BenchRenderCore(int width, int height, const std::string& homeName, bool shown = false)
    {
        if (!CreateHiddenGLWindow(width, height, m_window, m_context, shown))
            return;
        TTF_Init();
        const std::string assets = OMBRIX_ASSETS_DIR;
        m_rend = std::make_unique<Rend>();
        m_rend->width = width;
        m_rend->height = height;
        m_rend->InitText(assets + "/JetBrainsMono-Medium.ttf", assets);
        const std::filesystem::path home = std::filesystem::temp_directory_path() / homeName;
        std::filesystem::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
        m_core = std::make_unique<Core>();
        m_core->sdl = new CoreSDL(width, height);
        m_core->rend = m_rend.get();
        g_core = m_core.get();
        glViewport(0, 0, width, height);
        m_ready = true;
    }
    // The core would delete the renderer it points at; the renderer releases
    // its GL objects while the context exists.
    ~BenchRenderCore()
    {
        g_core = nullptr;
        if (m_core)
            m_core->rend = nullptr;
        if (m_rend)
            m_rend->Destroy();
        m_rend.reset();
        m_core.reset();
        if (m_context)
            SDL_GL_DeleteContext(m_context);
        if (m_window)
            SDL_DestroyWindow(m_window);
    }
    BenchRenderCore(const BenchRenderCore&) = delete;
    BenchRenderCore& operator=(const BenchRenderCore&) = delete;
    bool Ready() const { return m_ready; }
    SDL_Window* Window() const { return m_window; }

private:
    bool m_ready { false };
    SDL_Window* m_window { nullptr };
    SDL_GLContext m_context { nullptr };
    std::unique_ptr<Rend> m_rend;
    std::unique_ptr<Core> m_core;
};
