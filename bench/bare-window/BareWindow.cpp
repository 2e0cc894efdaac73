// The reference the frame benchmarks compare the lobby with: a bare SDL2 +
// OpenGL window of the program's kind (4.6 compatibility context, double
// buffered, shown) that clears and swaps at a given size and rate, paced like
// the program's frame loop (sleep until the previous start plus the period, no
// catch-up). At the end it prints one line with the frames it drew, the wall
// seconds and the process's CPU seconds (all threads, the software
// rasteriser's included).
//
//   ombrix-bare-window --width 1600 --height 900 --rate 120 --seconds 5
//   (--rate 0 runs frames back to back; --frames N stops after N frames)
#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

double ProcessCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One frame: events, clear, swap. Not inlined, so that an instruction count
// can be limited to it (callgrind --toggle-collect=BareFrame*).
__attribute__((noinline)) bool BareFrame(SDL_Window* window)
{
    SDL_Event event;
    bool quit = false;
    while (SDL_PollEvent(&event))
        quit = quit || event.type == SDL_QUIT;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    glFinish();
    return !quit;
}

} // namespace

int main(int argc, char** argv)
{
    int width = 1600;
    int height = 900;
    double rate = 120.0;
    double seconds = 5.0;
    long frameLimit = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--width")
            width = std::atoi(value);
        else if (option == "--height")
            height = std::atoi(value);
        else if (option == "--rate")
            rate = std::atof(value);
        else if (option == "--seconds")
            seconds = std::atof(value);
        else if (option == "--frames")
            frameLimit = std::atol(value);
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bare-window: SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 6);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* window = SDL_CreateWindow("bare-window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
        height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "bare-window: no OpenGL context: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);
    glViewport(0, 0, width, height);

    using Clock = std::chrono::steady_clock;
    const auto period = rate > 0.0 ? std::chrono::nanoseconds(static_cast<long long>(1e9 / rate))
                                   : std::chrono::nanoseconds(0);
    const double cpuStart = ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::nanoseconds(static_cast<long long>(seconds * 1e9));
    Clock::time_point anchor = start;
    long frames = 0;
    while (frameLimit > 0 ? frames < frameLimit : Clock::now() < end) {
        if (!BareFrame(window))
            break;
        ++frames;
        const Clock::time_point deadline = anchor + period;
        const Clock::time_point now = Clock::now();
        if (period.count() <= 0 || now >= deadline) {
            anchor = now;
        } else {
            std::this_thread::sleep_for(deadline - now);
            anchor = deadline;
        }
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = ProcessCpuSeconds() - cpuStart;
    std::printf("bare-window frames=%ld seconds=%.4f cpu=%.4f\n", frames, wall, cpu);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
