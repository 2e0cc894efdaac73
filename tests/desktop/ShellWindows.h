// A plain window with a title and a rectangle, initialised and handed to the desktop.
#pragma once

#include "desktop/Tavrin.h"

#include <memory>
#include <string>

namespace ombrixtest {

inline GLWindow* AddShellWindow(Tavrin& shell, int64_t id, const std::string& title = "", double x1 = -0.5,
    double y1 = 0.5, double x2 = 0.5, double y2 = -0.5)
{
    auto window = std::make_unique<GLWindow>(id);
    window->Init();
    window->title = title;
    window->x1 = x1;
    window->y1 = y1;
    window->x2 = x2;
    window->y2 = y2;
    return shell.InsertWindow(std::move(window));
}

} // namespace ombrixtest
