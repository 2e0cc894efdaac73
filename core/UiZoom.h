// The process-wide UI zoom and the functions that scale pixel sizes by it,
// plus two small clamps. No dependencies.
#pragma once

#include <cstdint>

// Multiplies frame and widget pixel sizes; 1.0 at start, kept within
// 0.2..3.0. Written only through SetUiZoom.
extern double uiZoom;

// Stores z limited to 0.2..3.0 and returns the stored value; a non-finite z
// is refused and the zoom stays as it was.
double SetUiZoom(double z);
// round(value × uiZoom), halves away from zero, within min..max(max, min).
int ScaleUiPixels(double value, int min, int max);
// value × uiZoom within min..max(max, min).
double ScaleUiValue(double value, double min, double max);
// min is raised to at least 1 and max to at least min before clamping.
int ClampInt(int value, int min, int max);
// max is raised to at least min before clamping.
double ClampDouble(double value, double min, double max);
