// Orbit camera and viewer geometry of the map preview.
#include "maps/MapCamera.h"

#include "lobby/LobbyText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace mappreview {

// Turns a map's size and height range into the camera, projection and small drawing values of the
// viewer, keeping no state outside the MapCamera that is passed in. MapRadius sets the scale:
// CameraForMap derives distance, limits and zoom step from it, and ProjectionFor the far plane.
// The orbit, pan and zoom steps then change that camera in place. ViewportFor, WaterLevelFor,
// WaterCells, StartBoxColor and DrapedHeight work from their arguments alone.
double MapRadius(const MapFileData& map)
{
    const double width = double(map.mapx) * map.squareSize;
    const double depth = double(map.mapy) * map.squareSize;
    const double rise = std::max(double(map.maxHeight) - map.minHeight, 1.0);
    return std::sqrt(width * width + depth * depth + rise * rise) / 2.0;
}

MapCamera CameraForMap(const MapFileData& map)
{
    const double r = MapRadius(map);
    MapCamera camera;
    // The negated mean height, which the draw's translation by the negated
    // target turns into a lift of the terrain's middle towards the eye.
    camera.targetY = -(double(map.minHeight) + map.maxHeight) / 2.0;
    camera.yaw = 35.0;
    camera.pitch = 52.0;
    // A radius of 1000 starts at distance 1550 with limits 40 and 9300 and a zoom step of 80. The
    // fixed floors keep very small maps usable.
    camera.distance = std::max(1.55 * r, 32.0);
    camera.minDistance = std::max(0.04 * r, 8.0);
    camera.maxDistance = std::max(8.0 * r, 6.0 * camera.distance);
    camera.zoomStep = std::max(0.08 * r, 16.0);
    return camera;
}

void OrbitCamera(MapCamera& camera, double dx, double dy, bool upperHalf)
{
    camera.yaw += dx * (upperHalf ? -0.28 : 0.28);
    camera.pitch = std::clamp(camera.pitch - dy * 0.28, -80.0, 80.0);
}

void PanCamera(MapCamera& camera, double dx, double dy, double viewerPixelHeight)
{
    // World units per pixel at the target's distance, from the same half angle as ProjectionFor:
    // at distance 1000 a viewer 728 pixels high gives about 1.
    const double s = camera.distance * 2.0 * kTan20 / std::max(viewerPixelHeight, 1.0);
    const double a = camera.yaw * std::numbers::pi / 180.0;
    // The drag is turned by the yaw so the ground follows the mouse. At yaw 0, dx moves only
    // targetX and dy only targetZ.
    camera.targetX -= (std::cos(a) * dx + std::sin(a) * dy) * s;
    camera.targetZ -= (std::sin(a) * dx - std::cos(a) * dy) * s;
}

void ZoomCamera(MapCamera& camera, bool wheelUp)
{
    const double next = camera.distance + (wheelUp ? -camera.zoomStep : camera.zoomStep);
    // std::clamp needs ordered bounds, so the upper one is raised to minDistance if it lies below.
    camera.distance = std::clamp(next, camera.minDistance, std::max(camera.minDistance, camera.maxDistance));
}

Frustum ProjectionFor(const MapFileData& map, double distance, double aspect)
{
    const double r = MapRadius(map);
    // Two percent of the distance, held within 4..256: distance 1000 gives 20, 100 gives 4 and
    // 20000 gives 256.
    const double nearPlane = 0.02 * distance < 4.0 ? 4.0 : std::min(256.0, 0.02 * distance);
    const double halfHeight = kTan20 * nearPlane;
    const double halfWidth = halfHeight * std::max(aspect, 1e-9);
    const double farPlane = std::max(2.2 * r + distance, nearPlane + 1024.0);
    return { -halfWidth, halfWidth, -halfHeight, halfHeight, nearPlane, farPlane };
}

std::array<int, 4> ViewportFor(double x1, double yTop, double x2, double yBottom, int width, int height)
{
    const double w = std::max(width, 1);
    const double h = std::max(height, 1);
    // Lower edges round down and upper edges up, so partly covered pixels count. With width 101,
    // -0.5..0.5 runs from 25 to 76, which is 51 pixels.
    const int left = int(std::min(w, std::trunc((1.0 + x1) / 2.0 * w)));
    const int right = int(std::min(w, std::ceil((1.0 + x2) / 2.0 * w)));
    const int bottom = int(std::min(h, std::trunc((1.0 + yBottom) / 2.0 * h)));
    const int top = int(std::min(h, std::ceil((1.0 + yTop) / 2.0 * h)));
    return { left, bottom, std::max(1, right - left), std::max(1, top - bottom) };
}

float WaterLevelFor(const std::string& mapName, const std::string& waterOption, float minHeight)
{
    if (waterOption.empty() || varnellobby::NormalizeName(mapName).find("squallv3") == std::string::npos)
        return 0.0f;
    const char* text = waterOption.c_str();
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Text without a leading number gets the same level as numbers other than 1 and 2.
    if (end == text)
        return 95.0f;
    if (value == 1)
        return minHeight - 1.0f;
    if (value == 2)
        return 145.0f;
    return 95.0f;
}

int WaterCells(int squares)
{
    // The two rules meet at 384 squares, where 384 / 16 is 24; from 2048 squares on the count
    // stays at 128.
    return squares < 384 ? 24 : std::min(128, squares / 16);
}

std::array<float, 4> StartBoxColor(int position, bool outline, float alphaFactor)
{
    static constexpr float kColors[6][3] = {
        { 0.12f, 0.72f, 1.0f },
        { 1.0f, 0.36f, 0.18f },
        { 0.26f, 1.0f, 0.38f },
        { 1.0f, 0.88f, 0.14f },
        { 0.86f, 0.42f, 1.0f },
        { 0.2f, 1.0f, 0.86f },
    };
    // A negative remainder would index before the table, so negative positions take the last
    // colour.
    const int index = position < 0 ? 5 : position % 6;
    const float alpha = alphaFactor * (outline ? 0.96f : 0.24f);
    return { kColors[index][0], kColors[index][1], kColors[index][2], alpha };
}

float DrapedHeight(const MapFileData& map, double wx, double wz)
{
    if (!map.valid || map.mapx < 1 || map.mapy < 1)
        return 0.0f;
    const double s = std::max(map.squareSize, 1);
    const double gx = std::clamp(wx / s + map.mapx / 2.0, 0.0, double(map.mapx));
    const double gz = std::clamp(wz / s + map.mapy / 2.0, 0.0, double(map.mapy));
    // The cell stops one short of the edge so that its far samples exist. With 64 squares of size
    // 8, wx = 256 gives gx 64, cell 63 and fraction 1, which is the edge sample itself.
    const std::int64_t ix = std::min<std::int64_t>(map.mapx - 1, std::max<std::int64_t>(0, std::int64_t(std::floor(gx))));
    const std::int64_t iz = std::min<std::int64_t>(map.mapy - 1, std::max<std::int64_t>(0, std::int64_t(std::floor(gz))));
    const double fx = gx - double(ix);
    const double fz = gz - double(iz);
    const double h00 = map.HeightAt(ix, iz);
    const double h10 = map.HeightAt(ix + 1, iz);
    const double h01 = map.HeightAt(ix, iz + 1);
    const double h11 = map.HeightAt(ix + 1, iz + 1);
    const double top = h00 + (h10 - h00) * fx;
    const double bottom = h01 + (h11 - h01) * fx;
    return float(top + (bottom - top) * fz);
}

} // namespace mappreview
