// Shared by the benchmarks that draw: one hidden SDL window with an OpenGL 4.6
// compatibility context and a stencil buffer. Needs a display (xvfb-run with
// the Mesa 4.6 override).
#pragma once

#include <SDL2/SDL.h>

// Initialises SDL's video, creates the window and makes the context current.
// False when any step fails; the window and context are then whatever was made.
// A shown window is double buffered like the program's, for benchmarks that swap.
inline bool CreateHiddenGLWindow(int width, int height, SDL_Window*& window, SDL_GLContext& context,
    bool shown = false)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 6);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_OPENGL | (shown ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN));
    if (window == nullptr)
        return false;
    context = SDL_GL_CreateContext(window);
    return context != nullptr;
}
