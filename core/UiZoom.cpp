// The process-wide UI zoom and the pixel scaling and clamp helpers.
#include "core/UiZoom.h"

#include <algorithm>
#include <cmath>

double uiZoom = 1.0;

double SetUiZoom(double z)
{
    // A non-finite zoom would turn every scaled size into garbage; keep the old one.
    if (!std::isfinite(z)) {
        return uiZoom;
    }
    uiZoom = std::clamp(z, 0.2, 3.0);
    return uiZoom;
}

int ScaleUiPixels(double value, int min, int max)
{
    const double scaled = std::round(value * uiZoom);
    const int upper = std::max(max, min);
    if (!(scaled >= min)) {
        return min;
    }
    if (scaled > upper) {
        return upper;
    }
    return static_cast<int>(scaled);
}

double ScaleUiValue(double value, double min, double max)
{
    const double scaled = value * uiZoom;
    const double upper = std::max(max, min);
    if (!(scaled >= min)) {
        return min;
    }
    return std::min(scaled, upper);
}

int ClampInt(int value, int min, int max)
{
    const int lower = std::max(min, 1);
    const int upper = std::max(max, lower);
    return std::clamp(value, lower, upper);
}

double ClampDouble(double value, double min, double max)
{
    const double upper = std::max(max, min);
    return std::clamp(value, min, upper);
}
