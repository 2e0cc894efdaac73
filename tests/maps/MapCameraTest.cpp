// The orbit camera and the viewer's geometry as pure functions.
#include "maps/MapCamera.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mappreview;

namespace {

MapFileData FlatMap(int mapx, int mapy, int squareSize, float minHeight, float maxHeight)
{
    MapFileData map;
    map.valid = true;
    map.mapx = mapx;
    map.mapy = mapy;
    map.squareSize = squareSize;
    map.minHeight = minHeight;
    map.maxHeight = maxHeight;
    map.heightmap.assign(size_t(mapx + 1) * size_t(mapy + 1), 0);
    return map;
}

} // namespace

TEST(MapCameraMaths, CameraIsPlacedFromTheMapSize)
{
    // 300 x 400 world units with a rise of 0: r = sqrt(300^2 + 400^2 + 1) / 2.
    const MapFileData map = FlatMap(30, 40, 10, 20.0f, 20.0f);
    const double r = std::sqrt(300.0 * 300.0 + 400.0 * 400.0 + 1.0) / 2.0;
    EXPECT_DOUBLE_EQ(MapRadius(map), r);
    const MapCamera camera = CameraForMap(map);
    EXPECT_DOUBLE_EQ(camera.distance, 1.55 * r);
    EXPECT_DOUBLE_EQ(camera.minDistance, 0.04 * r);
    EXPECT_DOUBLE_EQ(camera.maxDistance, 6.0 * 1.55 * r);
    EXPECT_DOUBLE_EQ(camera.zoomStep, 0.08 * r);
    EXPECT_DOUBLE_EQ(camera.targetY, -20.0);
    EXPECT_DOUBLE_EQ(camera.yaw, 35.0);
    EXPECT_DOUBLE_EQ(camera.pitch, 52.0);

    const MapCamera tiny = CameraForMap(FlatMap(1, 1, 1, 0.0f, 0.0f));
    EXPECT_DOUBLE_EQ(tiny.distance, 32.0);
    EXPECT_DOUBLE_EQ(tiny.minDistance, 8.0);
    EXPECT_DOUBLE_EQ(tiny.maxDistance, 6.0 * 32.0);
    EXPECT_DOUBLE_EQ(tiny.zoomStep, 16.0);
}

TEST(MapCameraMaths, OrbitPanAndZoomStayWithinTheirLimits)
{
    MapCamera camera;
    OrbitCamera(camera, 10.0, 0.0, false);
    EXPECT_DOUBLE_EQ(camera.yaw, 35.0 + 2.8);
    OrbitCamera(camera, 10.0, 0.0, true);
    EXPECT_DOUBLE_EQ(camera.yaw, 35.0);
    OrbitCamera(camera, 0.0, -1000.0, false);
    EXPECT_DOUBLE_EQ(camera.pitch, 80.0);
    OrbitCamera(camera, 0.0, 1000.0, false);
    EXPECT_DOUBLE_EQ(camera.pitch, -80.0);

    // One pixel is distance * 2 * tan 20 / height world units.
    MapCamera pan;
    pan.yaw = 0.0;
    pan.distance = 100.0;
    PanCamera(pan, 10.0, 0.0, 200.0);
    EXPECT_NEAR(pan.targetX, -10.0 * 100.0 * 2.0 * kTan20 / 200.0, 1e-12);
    EXPECT_NEAR(pan.targetZ, 0.0, 1e-12);
    pan = MapCamera {};
    pan.yaw = 90.0;
    pan.distance = 100.0;
    PanCamera(pan, 10.0, 0.0, 200.0);
    EXPECT_NEAR(pan.targetX, 0.0, 1e-9);
    EXPECT_NEAR(pan.targetZ, -10.0 * 100.0 * 2.0 * kTan20 / 200.0, 1e-9);

    MapCamera zoom;
    zoom.distance = 50.0;
    zoom.minDistance = 20.0;
    zoom.maxDistance = 100.0;
    zoom.zoomStep = 40.0;
    ZoomCamera(zoom, true);
    EXPECT_DOUBLE_EQ(zoom.distance, 20.0);
    ZoomCamera(zoom, false);
    ZoomCamera(zoom, false);
    EXPECT_DOUBLE_EQ(zoom.distance, 100.0);
}

TEST(MapCameraMaths, ProjectionAndViewport)
{
    const MapFileData small = FlatMap(10, 10, 8, 0.0f, 100.0f);
    Frustum near = ProjectionFor(small, 100.0, 2.0);
    EXPECT_DOUBLE_EQ(near.nearPlane, 4.0);
    EXPECT_DOUBLE_EQ(near.top, kTan20 * 4.0);
    EXPECT_DOUBLE_EQ(near.right, 2.0 * kTan20 * 4.0);
    EXPECT_DOUBLE_EQ(near.farPlane, 4.0 + 1024.0);
    const MapFileData map = FlatMap(100, 100, 8, 0.0f, 100.0f);
    const double r = MapRadius(map);
    Frustum far = ProjectionFor(map, 20000.0, 1.0);
    EXPECT_DOUBLE_EQ(far.nearPlane, 256.0);
    EXPECT_DOUBLE_EQ(far.farPlane, 2.2 * r + 20000.0);
    EXPECT_DOUBLE_EQ(ProjectionFor(map, 500.0, 1.0).nearPlane, 10.0);

    EXPECT_EQ(ViewportFor(-1.0, 1.0, 1.0, -1.0, 200, 100), (std::array<int, 4> { 0, 0, 200, 100 }));
    EXPECT_EQ(ViewportFor(-0.5, 0.5, 0.001, -0.5, 200, 100), (std::array<int, 4> { 50, 25, 51, 50 }));
    EXPECT_EQ(ViewportFor(0.5, 0.5, 0.5, 0.5, 200, 100), (std::array<int, 4> { 150, 75, 1, 1 }));
}

TEST(MapCameraMaths, WaterLevelStartBoxColoursAndDrapedHeights)
{
    struct Case {
        const char* map;
        const char* option;
        float level;
    };
    const Case cases[] = {
        { "Squall V3.1", "2", 145.0f },
        { "Squall V3.1", " 7", 95.0f },
        { "Squall V3.1", "1", -51.0f },
        { "Squall V3.1", "high", 95.0f },
        { "Squall V3.1", "", 0.0f },
        { "Other Map", "2", 0.0f },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WaterLevelFor(c.map, c.option, -50.0f), c.level) << c.map << " / " << c.option;
    EXPECT_EQ(WaterCells(383), 24);
    EXPECT_EQ(WaterCells(1024), 64);
    EXPECT_EQ(WaterCells(8192), 128);

    EXPECT_EQ(StartBoxColor(5, true, 1.0f), StartBoxColor(11, true, 1.0f));
    EXPECT_EQ(StartBoxColor(-3, false, 1.0f), StartBoxColor(5, false, 1.0f));
    const std::array<float, 4> first = StartBoxColor(0, false, 0.5f);
    EXPECT_FLOAT_EQ(first[0], 0.12f);
    EXPECT_FLOAT_EQ(first[3], 0.5f * 0.24f);
    EXPECT_FLOAT_EQ(StartBoxColor(1, true, 0.82f)[3], 0.82f * 0.96f);

    MapFileData map = FlatMap(2, 2, 10, 0.0f, 65535.0f);
    map.heightmap = { 0, 10, 20, 30, 40, 50, 60, 70, 80 };
    EXPECT_FLOAT_EQ(DrapedHeight(map, -10.0, -10.0), 0.0f);          // sample (0, 0)
    EXPECT_FLOAT_EQ(DrapedHeight(map, -5.0, -10.0), 5.0f);           // half way to (1, 0)
    EXPECT_FLOAT_EQ(DrapedHeight(map, 5.0, 5.0), (40 + 50 + 70 + 80) / 4.0f);
    EXPECT_FLOAT_EQ(DrapedHeight(map, 500.0, 500.0), 80.0f);         // clamped to the far corner
    map.valid = false;
    EXPECT_FLOAT_EQ(DrapedHeight(map, 5.0, 5.0), 0.0f);
}
