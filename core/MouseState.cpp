// Mouse position conversion from window pixels to NDC; the window size and the
// desktop pan come through the core.
#include "core/MouseState.h"

#include "core/Core.h"
#include "core/CoreSDL.h"

#include <algorithm>

std::pair<double, double> PixelToNdc(double px, double py, int width, int height, double panX, double panY)
{
    const double w = std::max(1, width);
    const double h = std::max(1, height);
    return { 2.0 * px / w - 1.0 - panX, 1.0 - 2.0 * py / h - panY };
}

std::pair<double, double> MouseState::UpdateNdc()
{
    int width = 1;
    int height = 1;
    double panX = 0.0;
    double panY = 0.0;
    if (g_core && g_core->sdl) {
        width = g_core->sdl->width;
        height = g_core->sdl->height;
    }
    if (g_core && g_core->shell && g_core->assembly.shellPan)
        g_core->assembly.shellPan(g_core->shell, panX, panY);
    const auto [nx, ny] = PixelToNdc(x, y, width, height, panX, panY);
    position[0] = nx;
    position[1] = ny;
    position[2] = 0.0;
    return { nx, ny };
}
