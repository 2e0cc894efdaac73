// The map preview's orbit camera and the geometry the viewer draws with, as
// pure functions: camera placement for a map, orbit, pan and zoom steps, the
// projection, the pixel viewport, the water level and plane, the start box
// colours and the terrain height under a draped point.
#pragma once

#include "maps/MapFileData.h"

#include <array>
#include <string>

namespace mappreview {

inline constexpr double kTan20 = 0.36397023426620234;

struct MapCamera {
    double yaw { 35.0 };   // degrees
    double pitch { 52.0 }; // degrees, kept within -80..80
    double distance { 1000.0 };
    double minDistance { 20.0 };
    double maxDistance { 5000.0 };
    double zoomStep { 40.0 };
    double targetX { 0.0 };
    double targetY { 0.0 };
    double targetZ { 0.0 };
};

// Half the diagonal of the map's box (width, depth and at least 1 of rise).
double MapRadius(const MapFileData& map);
// The camera placed for a newly loaded map.
MapCamera CameraForMap(const MapFileData& map);

// A left drag of (dx, dy) pixels; upperHalf when the mouse lies above the
// middle of the viewer, which turns the yaw the other way.
void OrbitCamera(MapCamera& camera, double dx, double dy, bool upperHalf);
// A middle drag of (dx, dy) pixels in a viewer viewerPixelHeight pixels high.
void PanCamera(MapCamera& camera, double dx, double dy, double viewerPixelHeight);
// One wheel step: towards the target for wheel up.
void ZoomCamera(MapCamera& camera, bool wheelUp);

struct Frustum {
    double left, right, bottom, top, nearPlane, farPlane;
};
Frustum ProjectionFor(const MapFileData& map, double distance, double aspect);

// Pixel viewport (left, bottom, width, height) of an NDC rectangle in a
// window of width x height pixels.
std::array<int, 4> ViewportFor(double x1, double yTop, double x2, double yBottom, int width, int height);

// Height of the water plane: 0 except for maps whose normalised name holds
// "squallv3" and that carry a water-level option.
float WaterLevelFor(const std::string& mapName, const std::string& waterOption, float minHeight);

// Cells of the water plane along a side of `squares` squares.
int WaterCells(int squares);

// Colour of start box `position` (fill or outline) with the alpha factor.
std::array<float, 4> StartBoxColor(int position, bool outline, float alphaFactor);

// Terrain height under the world position (wx, wz), interpolated between the
// four surrounding samples; 0 for a map that is not valid.
float DrapedHeight(const MapFileData& map, double wx, double wz);

} // namespace mappreview
