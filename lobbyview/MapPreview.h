// The 3D map preview as a self-contained component that the lobby view owns
// (one object, main thread only). It shows the battle's map as a lit,
// textured terrain with its water plane and start boxes inside a rectangle.
//
// How the view uses it, every frame, from the painters of the Room tab and the
// battle side panel:
//   1. Set `viewerRect` (x1, yTop, x2, yBottom in normalised device
//      coordinates) and `viewerHovered` (mouse inside, bounds included).
//   2. Call EnsureMapViewer(battle, content maps, job system). It picks the
//      local map archive, starts the preparation job when the battle's key
//      changed and returns true once a mesh for that key is loaded; while the
//      texture is still being copied in (a budget per frame) it continues that.
//   3. When it returned true, call DrawMapViewer(battle, rectangle, start
//      rectangles, frame) for the 3D pass; otherwise show `mapStatus` (a
//      loading note or an error starting with "map viewer unavailable: ").
// The view's mouse handling calls HandleMouse once per frame before its own
// click handling; true means the preview used the input (orbit, pan, zoom).
// When the view takes over a new content scan it may call
// ForgetFailedPreview so that a map that failed is tried once more.
//
// Results of the preparation job arrive through the job system's main-thread
// queue (UploadMapPreview); the alive token, the request generation and the
// key decide whether a result still applies. Destroying the object drops any
// result still in flight and releases the OpenGL objects.
#pragma once

#include "content/ContentRecords.h"
#include "content/MapArchive.h"
#include "desktop/Culling.h"
#include "lobby/LobbyRecords.h"
#include "lobbyview/MapPreviewJob.h"
#include "maps/MapCamera.h"
#include "maps/MapChoice.h"
#include "maps/MapFileData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class JobSystem;
class Tavrin;
class GLWindow;

// What the viewer holds of a loaded preview, OpenGL names included.
struct MapViewerState {
    bool textured { true };
    bool showWater { true };
    bool forceWaterPlane { false };
    float waterLevel { 0.0f };
    MapFileData mapData;
    std::string status;
    std::uint32_t vertexArray { 0 };
    std::uint32_t vertexBuffer { 0 };
    std::uint32_t indexBuffer { 0 };
    std::uint32_t texture { 0 };
    std::int32_t indexCount { 0 };
    // The texture's levels still to be copied (level 0 first), the level and
    // row reached, and whether every level is in the texture. The terrain is
    // drawn untextured until then.
    std::vector<TextureLevel> pendingLevels;
    std::size_t pendingLevel { 0 };
    std::int32_t pendingRow { 0 };
    bool textureComplete { false };

    // Copies whole rows of the pending levels into the texture, about
    // budgetBytes (at least one row); true once every level is in.
    bool ContinueTextureUpload(std::uint64_t budgetBytes);

    // Deletes the texture, the index buffer, the vertex buffer and the vertex
    // array (each when present), resets mapData and clears status.
    void ReleaseGL();
    bool HasMesh() const { return mapData.valid && indexCount > 0; }
};

// What the frame tells the 3D pass about its surroundings.
struct MapViewerFrame {
    int windowWidth { 1 };  // pixels
    int windowHeight { 1 };
    // Screen rectangles of opaque windows in front of the lobby window (frame
    // insets, pan and drag offsets applied); used when culling is on.
    bool cullingOn { false };
    std::vector<tavrincull::CullRect> covers;
    // The user is working with the preview or its window (focus, hover, a
    // camera drag, the lobby window focused or dragged).
    bool interacting { false };
};

// One frame of mouse input for the camera.
struct MapViewerMouse {
    double x { 0.0 }; // normalised device coordinates, y upward
    double y { 0.0 };
    int windowWidth { 1 };
    int windowHeight { 1 };
    bool leftDown { false }, leftWasDown { false };
    bool middleDown { false }, middleWasDown { false };
    bool wheelUp { false }, wheelDown { false }; // a wheel step this frame
};

// The covering rectangles for a window of the shell: opaque windows before it
// in the draw order, grown by their frame insets and moved by pan and drag.
std::vector<tavrincull::CullRect> CollectViewerCovers(const Tavrin& shell, std::int64_t windowId);

class MapPreview {
public:
    MapPreview();
    ~MapPreview();
    MapPreview(const MapPreview&) = delete;
    MapPreview& operator=(const MapPreview&) = delete;

    // Where archives are unpacked (default: the program's map cache) and the
    // configured 7z program.
    void SetArchiveOptions(const varnellobby::MapArchiveOptions& options) { m_archiveOptions = options; }

    bool EnsureMapViewer(const varnellobby::BattleInfo& battle, const std::vector<varnellobby::LocalMapEntry>& maps,
        JobSystem* jobs);
    // The job's continuation, on the main thread.
    void UploadMapPreview(MapPreviewResult& result);
    // The 3D pass into the rectangle; needs a current OpenGL context.
    void DrawMapViewer(const varnellobby::BattleInfo& battle, double x1, double yTop, double x2, double yBottom,
        const std::vector<varnellobby::StartRect>& startRects, const MapViewerFrame& frame);
    // Stands for what DrawMapViewer would draw with these arguments now:
    // equal digests, equal pixels (the camera, the mesh, the texture's
    // progress, the water, the start boxes, the rectangle and the frame).
    std::uint64_t DrawDigest(const varnellobby::BattleInfo& battle, double x1, double yTop, double x2,
        double yBottom, const std::vector<varnellobby::StartRect>& startRects, const MapViewerFrame& frame) const;
    // Orbit, pan and zoom from one frame of mouse input; true when used.
    bool HandleMouse(const MapViewerMouse& mouse);
    // Lets the next EnsureMapViewer call try a map whose preview failed.
    void ForgetFailedPreview() { failedMapKey.clear(); }

    // Texture bytes copied per frame: a large texture reaches the GPU over
    // several frames so that no frame stalls on it.
    std::uint64_t uploadBudgetBytes { 8u << 20 };

    // True while DrawMapViewer's last call drew the 3D pass.
    bool LastDrawn() const { return m_lastDrawn; }

    MapViewerState state;
    std::string mapKey;
    std::string pendingMapKey;
    std::string missingMapKey;
    std::string failedMapKey; // key whose preparation failed; not retried
    std::string mapStatus;
    std::int64_t mapGeneration { 0 };
    bool mapPending { false };
    std::shared_ptr<bool> aliveToken;
    mappreview::MapCamera camera;
    double viewerRect[4] { 0.0, 0.0, 0.0, 0.0 }; // x1, yTop, x2, yBottom
    bool viewerHovered { false };
    bool orbitDrag { false };
    bool panDrag { false };
    double lastPixelX { 0.0 };
    double lastPixelY { 0.0 };

private:
    void DrawWaterPlane();
    void DrawStartBoxes(const std::vector<varnellobby::StartRect>& startRects);

    varnellobby::MapArchiveOptions m_archiveOptions;
    bool m_lastDrawn { false };
};

// Runs the result's continuation when the viewer still exists.
void UploadMapPreview(MapPreviewResult& result);
