// MouseState: the one shared record of the mouse. The main loop writes the pixel
// position and the buttons from SDL events; the desktop shell copies the
// previous, press and drag fields; widgets read it. Reached through the core.
#pragma once

#include <cstdint>
#include <utility>

struct MouseState {
    // Pointer in window pixels, origin at the top-left corner, then converted
    // to NDC with the desktop pan subtracted. Reads the window size from the
    // core (1 × 1 without it) and the pan from the core's shell hooks.
    std::pair<double, double> UpdateNdc();

    // Window pixels, origin top-left.
    std::int32_t x { 0 };
    std::int32_t y { 0 };
    // Pixel position of the previous desktop input pass.
    std::int32_t previousX { 0 };
    std::int32_t previousY { 0 };
    // NDC with the desktop pan subtracted; the third component is always 0.
    double position[3] { 0.0, 0.0, 0.0 };
    double previousPosition[3] { 0.0, 0.0, 0.0 };
    // Position at the last button press seen by the desktop.
    double pressPosition[3] { 0.0, 0.0, 0.0 };
    // Kept while a left press on the desktop is held.
    double dragAnchor[3] { 0.0, 0.0, 0.0 };
    // B1..B7 by button number: 0 left, 1 middle, 2 right, 3 first extra button
    // and wheel-up pulse, 4 second extra button and wheel-down pulse; 5 and 6
    // are never set by events. 1 while held.
    std::uint8_t buttons[7] { 0, 0, 0, 0, 0, 0, 0 };
    std::uint8_t previousButtons[7] { 0, 0, 0, 0, 0, 0, 0 };
};

// Pixel position to NDC: x = 2·px/w − 1, y = 1 − 2·py/h, then the pan
// subtracted. Width and height below 1 count as 1.
std::pair<double, double> PixelToNdc(double px, double py, int width, int height, double panX, double panY);
