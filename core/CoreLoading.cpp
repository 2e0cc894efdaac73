// The core's loading-screen state: progress steps, one frame per step while the
// main loop has not started, and the reset when the application is up. The
// frame itself is laid out and painted by the loading-screen helpers.
#include "core/Core.h"

#include "core/CoreSDL.h"
#include "core/LoadingScreen.h"
#include "core/Stopwatch.h"

#include <GL/gl.h>

#include <algorithm>

void Core::SetLoadingProgress(const std::string& text, double fraction)
{
    loadingStepText = text;
    loadingProgressTarget = ClampLoadingFraction(fraction);
    if (!loading)
        loadingProgressShown = loadingProgressTarget;
    loading = true;
    if (!mainLoopRunning)
        DrawLoadingScreen();
}

void Core::DrawLoadingScreen()
{
    if (!loading || !sdl || !sdl->window)
        return;
    loadingProgressShown = std::min(loadingProgressShown + 0.006, loadingProgressTarget);

    // Keeps the window responsive during start-up; input made meanwhile is lost.
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            running = false;
            return;
        }
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            sdl->width = event.window.data1;
            sdl->height = event.window.data2;
        }
    }

    const int percent = LoadingPercent(loadingProgressShown);
    SDL_SetWindowTitle(sdl->window, LoadingWindowTitle(loadingStepText, percent).c_str());

    const double uptimeSeconds = uptime ? uptime->Elapsed() : 0.0;
    const LoadingScreenLayout layout = ComputeLoadingScreenLayout(sdl->width, sdl->height, loadingProgressShown,
        LoadingRingStartAngle(SDL_GetTicks(), uptimeSeconds));
    DrawLoadingScreenFrame(rend, layout, loadingStepText);

    if (sdl->doubleBuffer)
        SDL_GL_SwapWindow(sdl->window);
    else
        glFinish();
}

void Core::ResetLoadingState()
{
    loading = false;
    loadingStepText.clear();
    loadingProgressShown = 0.0;
    loadingProgressTarget = 0.0;
    if (sdl && sdl->window)
        SDL_SetWindowTitle(sdl->window, windowTitle.c_str());
}
