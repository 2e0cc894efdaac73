// The map preview component: choosing the archive and starting the preparation
// job, its continuation with the upload into OpenGL objects, the
// fixed-function 3D pass (terrain, water plane, start boxes) and the camera's
// mouse input.
#include "lobbyview/MapPreview.h"

#include "core/Core.h"
#include "core/JobSystem.h"
#include "core/TextUtil.h"
#include "desktop/Tavrin.h"
#include "lobby/LobbyText.h"
#include "widgets/GLWindow.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <set>

using varnellobby::BattleInfo;
using varnellobby::LocalMapEntry;

namespace {

// OpenGL 4.2 and later give immutable texture storage.
bool HasImmutableTextureStorage()
{
    // Both start at 0 because a context older than OpenGL 3.0 rejects these queries and leaves the
    // variables alone; the answer is then false. Version 4.1 gives false, 4.2 and 5.0 give true.
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    return major > 4 || (major == 4 && minor >= 2);
}

} // namespace

// Needs the GL context current whenever an object exists. The names are set to 0 after deletion,
// so a second call deletes nothing. It also drops mapData and a half-done upload, so anything new
// must be stored after this call.
void MapViewerState::ReleaseGL()
{
    if (texture != 0)
        glDeleteTextures(1, &texture);
    if (indexBuffer != 0)
        glDeleteBuffers(1, &indexBuffer);
    if (vertexBuffer != 0)
        glDeleteBuffers(1, &vertexBuffer);
    if (vertexArray != 0)
        glDeleteVertexArrays(1, &vertexArray);
    texture = indexBuffer = vertexBuffer = vertexArray = 0;
    indexCount = 0;
    pendingLevels.clear();
    pendingLevel = 0;
    pendingRow = 0;
    textureComplete = false;
    mapData.Reset();
    status.clear();
}

// Sends the next rows of the pending levels and returns whether the texture is whole. pendingLevel
// and pendingRow remember the position between calls. A state without a texture returns false.
bool MapViewerState::ContinueTextureUpload(std::uint64_t budgetBytes)
{
    if (textureComplete || texture == 0)
        return textureComplete;
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    std::uint64_t spent = 0;
    // The test for spent == 0 lets at least one row through on each call, so an upload advances
    // even with a budget smaller than a row.
    while (pendingLevel < pendingLevels.size() && (spent == 0 || spent < budgetBytes)) {
        const TextureLevel& level = pendingLevels[pendingLevel];
        const std::uint64_t rowBytes = std::uint64_t(level.width) * 4;
        const std::uint64_t left = budgetBytes > spent ? budgetBytes - spent : 0;
        // Whole rows only, at least one and no more than the level has left; each level therefore
        // needs a height of at least 1. With a budget of 1,000,000 bytes and a width of 1024, a
        // row takes 4096 bytes, so 244 rows go first. The 576 bytes left still buy one more row,
        // so a call exceeds its budget by less than one row.
        const std::int64_t rows = std::clamp<std::int64_t>(std::int64_t(left / std::max<std::uint64_t>(rowBytes, 1)), 1,
            level.height - pendingRow);
        glTexSubImage2D(GL_TEXTURE_2D, GLint(pendingLevel), 0, pendingRow, level.width, GLsizei(rows), GL_RGBA,
            GL_UNSIGNED_BYTE, level.pixels.data() + std::uint64_t(pendingRow) * rowBytes);
        spent += std::uint64_t(rows) * rowBytes;
        pendingRow += std::int32_t(rows);
        if (pendingRow >= level.height) {
            ++pendingLevel;
            pendingRow = 0;
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    if (pendingLevel >= pendingLevels.size()) {
        textureComplete = true;
        // Dropping the levels releases their pixels, which are no longer needed once OpenGL has
        // them.
        pendingLevels = {};
    }
    return textureComplete;
}

// Collects the rectangles of the opaque windows that precede windowId in the draw order;
// DrawMapViewer measures with such covers how much of the preview is visible. If windowId is not
// in the order, every opaque window listed counts as a cover.
std::vector<tavrincull::CullRect> CollectViewerCovers(const Tavrin& shell, std::int64_t windowId)
{
    std::vector<tavrincull::CullRect> covers;
    std::set<std::int64_t> seen;
    for (std::int64_t id : shell.drawOrder) {
        if (id == windowId)
            break;
        // An id listed twice yields one cover.
        if (!seen.insert(id).second)
            continue;
        const GLWindow* w = shell.FindWindow(id);
        if (w == nullptr || !IsWindowOpaqueForCulling(w))
            continue;
        // A dragged window is shown at its offset before its stored coordinates change, so the
        // offset is added to the pan for that window alone.
        const bool follow = w->IsBeingDragged();
        const double ox = shell.panX + (follow ? shell.dragOffsetX : 0.0);
        const double oy = shell.panY + (follow ? shell.dragOffsetY : 0.0);
        // The insets move each edge outwards: y grows upwards here, so the top edge y1 gains iy
        // and the bottom edge y2 loses it.
        const double ix = w->FrameInsetX();
        const double iy = w->FrameInsetY();
        covers.push_back({ w->x1 - ix + ox, w->y1 + iy + oy, w->x2 + ix + ox, w->y2 - iy + oy });
    }
    return covers;
}

// The token is shared with preparation jobs, whose results may arrive after this object is gone.
MapPreview::MapPreview()
    : aliveToken(std::make_shared<bool>(true))
{
}

MapPreview::~MapPreview()
{
    *aliveToken = false;
    // The flag is set to false before the reference is dropped, so a result is refused even when
    // someone else still holds the token. The GL context must be current here if the state holds
    // objects.
    aliveToken.reset();
    state.ReleaseGL();
}

// Meant to be called again and again: it returns true once the mesh for this battle is loaded, and
// otherwise starts or awaits its job. The early returns come in order: loaded, pending, failed.
// Only a key that is none of these discards the old preview and looks for an archive.
bool MapPreview::EnsureMapViewer(const BattleInfo& battle, const std::vector<LocalMapEntry>& maps, JobSystem* jobs)
{
    const std::string key = MapRequestKey(battle);
    // The mesh is usable before its texture is complete; each call here uploads another portion.
    if (key == mapKey && state.HasMesh()) {
        state.ContinueTextureUpload(uploadBudgetBytes);
        return true;
    }
    if (mapPending && key == pendingMapKey) {
        mapStatus = "map viewer loading...";
        return false;
    }
    // A failed map is not tried again while the same key is asked for, which would otherwise start
    // a job on every call. Asking for another key clears the mark.
    if (!failedMapKey.empty() && key == failedMapKey)
        return false; // mapStatus still holds the failure
    state.ReleaseGL();
    mapKey.clear();
    mapStatus.clear();
    mapPending = false;
    pendingMapKey.clear();
    failedMapKey.clear();

    int score = 0;
    const int chosen = ChooseLocalMap(maps, battle.map, score);
    if (chosen < 0) {
        mapStatus = "map viewer unavailable: local map not found";
        // The search for an archive is repeated on every call, so a map that arrives later is
        // picked up. The message is printed once per missing key.
        if (key != missingMapKey) {
            Core::Printf("[Ombrix] map viewer: no local archive for '%s'\n", battle.map.c_str());
            missingMapKey = key;
        }
        return false;
    }
    missingMapKey.clear();
    if (jobs == nullptr || !jobs->IsRunning()) {
        mapStatus = "map viewer unavailable: background job system is not running";
        return false;
    }
    const LocalMapEntry& entry = maps[size_t(chosen)];
    Core::Printf("[Ombrix] map viewer: selected '%s' score=%d for '%s'\n", entry.archivePath.c_str(), score,
        battle.map.c_str());

    // UploadMapPreview accepts a result only if generation and key both match, so they are set
    // before the job is submitted.
    ++mapGeneration;
    mapPending = true;
    pendingMapKey = key;
    mapStatus = "map viewer loading...";

    // The job gets its own copies of the key, path and options. Its pointer to this view may
    // outlive the view, which is why the alive token travels with it.
    MapPreviewJob job;
    job.view = this;
    job.jobs = jobs;
    job.alive = aliveToken;
    job.generation = mapGeneration;
    job.key = key;
    job.archivePath = entry.archivePath.string();
    job.archive = m_archiveOptions;
    const std::uint64_t id = jobs->Submit([job = std::move(job)]() mutable { PrepareMapPreview(std::move(job)); },
        "ombrix map prepare");
    // An id of 0 means the job was not queued. The pending mark is taken back, or the viewer would
    // wait for a result that cannot come; the next call tries again.
    if (id == 0) {
        mapPending = false;
        pendingMapKey.clear();
        mapStatus = "map viewer unavailable: background job queue rejected the request";
    }
    return false;
}

// Entry point for a finished job. It checks the token before touching result.view, since the
// pointer may refer to a destroyed preview. It has to run on the thread that owns the GL context.
void UploadMapPreview(MapPreviewResult& result)
{
    const std::shared_ptr<bool> alive = result.alive.lock();
    if (!alive || !*alive || result.view == nullptr)
        return;
    result.view->UploadMapPreview(result);
}

void MapPreview::UploadMapPreview(MapPreviewResult& result)
{
    // The key alone does not suffice. If the user goes from map A to B and back to A, the first
    // job for A still has the right key but carries generation 1, while the view expects 3.
    if (mapGeneration != result.generation || pendingMapKey != result.key)
        return;
    mapPending = false;
    pendingMapKey.clear();
    if (!result.error.empty()) {
        // The error names archives and their entries.
        mapStatus = ShownText(result.error);
        // Makes EnsureMapViewer return early for this key and keep the message set above.
        failedMapKey = result.key;
        Core::Printf("[Ombrix] %s\n", result.error.c_str());
        return;
    }

    PreparedMapPreview& prepared = result.prepared;
    // Must come before the new data is stored, because ReleaseGL resets mapData and zeroes the
    // object names.
    state.ReleaseGL();
    state.mapData = std::move(prepared.map);

    glGenVertexArrays(1, &state.vertexArray);
    glBindVertexArray(state.vertexArray);
    glGenBuffers(1, &state.vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, state.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(prepared.vertices.size() * sizeof(TerrainVertex)),
        prepared.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &state.indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, state.indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(prepared.indices.size() * sizeof(std::uint32_t)),
        prepared.indices.data(), GL_STATIC_DRAW);
    // The vertex array goes first: it records the element buffer binding, so unbinding the index
    // buffer while it was still bound would erase that record.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    state.indexCount = std::int32_t(prepared.indices.size());

    if (prepared.textured && !prepared.pixels.empty() && prepared.textureWidth > 0 && prepared.textureHeight > 0) {
        // Storage for every level now; the pixels follow within the frame
        // budget, this frame and the next ones (EnsureMapViewer).
        state.pendingLevels.push_back({ prepared.textureWidth, prepared.textureHeight, std::move(prepared.pixels) });
        for (TextureLevel& level : prepared.mipLevels)
            state.pendingLevels.push_back(std::move(level));
        glGenTextures(1, &state.texture);
        glBindTexture(GL_TEXTURE_2D, state.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        // Limits sampling to the levels that exist: a base image with three mip levels gives a
        // maximum level of 3. With the default limit, a chain that stops before 1x1 would leave
        // the texture incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(state.pendingLevels.size() - 1));
        // glTexStorage2D derives the level sizes itself by halving, 1024x512 then 512x256, so the
        // prepared mip levels must follow the same sizes. The other branch takes the size from
        // each level.
        if (HasImmutableTextureStorage()) {
            // Storage without a fill: its memory is touched only as the rows arrive.
            glTexStorage2D(GL_TEXTURE_2D, GLsizei(state.pendingLevels.size()), GL_RGBA8, prepared.textureWidth,
                prepared.textureHeight);
        } else {
            for (size_t level = 0; level < state.pendingLevels.size(); ++level)
                glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_RGBA8, state.pendingLevels[level].width,
                    state.pendingLevels[level].height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        state.ContinueTextureUpload(uploadBudgetBytes);
    }

    // From here on EnsureMapViewer takes the loaded path for this key, although the texture may
    // still need further calls.
    mapKey = result.key;
    mapStatus.clear();
    // Every newly loaded map starts with a fresh camera, computed from the mapData stored above.
    camera = mappreview::CameraForMap(state.mapData);
    Core::Printf("[Ombrix] map viewer: loaded '%s'\n", result.key.c_str());
}

// Returns true when the event was used for the preview. A drag must start inside viewerRect but
// may continue outside it, so running drags are handled before the tests that need the pointer
// inside.
bool MapPreview::HandleMouse(const MapViewerMouse& mouse)
{
    const double top = viewerRect[1];
    const double bottom = viewerRect[3];
    const bool under = state.HasMesh() && mouse.x >= viewerRect[0] && mouse.x <= viewerRect[2] && mouse.y <= top
        && mouse.y >= bottom;
    // A release ends the drag wherever the pointer is, even when the mesh is gone.
    if (!mouse.leftDown && mouse.leftWasDown)
        orbitDrag = false;
    if (!mouse.middleDown && mouse.middleWasDown)
        panDrag = false;
    // Pixels measured from the window centre: at a width of 1920, x = 0.5 gives 480. Only
    // differences between two positions are used, so the origin does not matter.
    const double px = std::round(mouse.windowWidth * mouse.x * 0.5);
    const double py = std::round(mouse.windowHeight * mouse.y * 0.5);
    if (orbitDrag && mouse.leftDown && state.HasMesh()) {
        mappreview::OrbitCamera(camera, px - lastPixelX, py - lastPixelY, mouse.y > (top + bottom) / 2.0);
        lastPixelX = px;
        lastPixelY = py;
        return true;
    }
    if (panDrag && mouse.middleDown && state.HasMesh()) {
        // Turns the rectangle's height into pixels, at least 1: from 0.5 to -0.5 in a window 1080
        // high gives 540.
        const double heightPixels = std::max(std::round((top - bottom) * mouse.windowHeight * 0.5), 1.0);
        mappreview::PanCamera(camera, px - lastPixelX, py - lastPixelY, heightPixels);
        lastPixelX = px;
        lastPixelY = py;
        return true;
    }
    if ((mouse.wheelUp || mouse.wheelDown) && under) {
        mappreview::ZoomCamera(camera, mouse.wheelUp);
        return true;
    }
    // Only a fresh press starts a drag; a button already held when the pointer enters does not. If
    // both buttons go down together, orbiting wins. The stored position makes the first movement
    // relative to the press.
    if (under && ((mouse.leftDown && !mouse.leftWasDown) || (mouse.middleDown && !mouse.middleWasDown))) {
        orbitDrag = mouse.leftDown && !mouse.leftWasDown;
        panDrag = !orbitDrag;
        lastPixelX = px;
        lastPixelY = py;
        return true;
    }
    return false;
}

// Draws the preview into a rectangle given in window coordinates from -1 to 1, with y upwards.
// m_lastDrawn becomes true only at the end, so after an early return it tells that nothing was
// drawn.
void MapPreview::DrawMapViewer(const BattleInfo& battle, double x1, double yTop, double x2, double yBottom,
    const std::vector<varnellobby::StartRect>& startRects, const MapViewerFrame& frame)
{
    m_lastDrawn = false;
    if (!state.HasMesh())
        return;
    x1 = std::clamp(x1, -1.0, 1.0);
    x2 = std::clamp(x2, -1.0, 1.0);
    yTop = std::clamp(yTop, -1.0, 1.0);
    yBottom = std::clamp(yBottom, -1.0, 1.0);
    if (x2 <= x1 || yTop <= yBottom)
        return;
    if (frame.cullingOn) {
        const tavrincull::CullRect rect { x1, yTop, x2, yBottom };
        if (rect.Area() <= 1e-9)
            return;
        const double fraction = tavrincull::VisibleFraction(rect, frame.covers);
        // A mostly covered preview is skipped, with a lower limit while the user interacts. At 10
        // percent visible it is left out at rest but still drawn during a drag.
        if (fraction <= (frame.interacting || orbitDrag || panDrag ? 0.06 : 0.25))
            return;
    }

    const int W = std::max(frame.windowWidth, 1);
    const int H = std::max(frame.windowHeight, 1);
    const std::array<int, 4> viewport = mappreview::ViewportFor(x1, yTop, x2, yBottom, W, H);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glScissor(viewport[0], viewport[1], viewport[2], viewport[3]);
    // glClear ignores the viewport but obeys the scissor box. Without it the clear below would
    // wipe the whole window.
    glEnable(GL_SCISSOR_TEST);

    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glClearColor(0.025f, 0.03f, 0.04f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    const MapFileData& map = state.mapData;
    const mappreview::Frustum frustum = mappreview::ProjectionFor(map, camera.distance,
        double(viewport[2]) / double(viewport[3]));
    // Both matrices are saved here and restored after the start boxes. Every push needs its pop,
    // or the stack would fill up over the frames.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glFrustum(frustum.left, frustum.right, frustum.bottom, frustum.top, frustum.nearPlane, frustum.farPlane);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The calls act on a vertex in reverse order: the target moves to the origin, then yaw and
    // pitch turn the scene, and last it is pushed away by the camera distance.
    glTranslated(0.0, 0.0, -camera.distance);
    glRotated(camera.pitch, 1.0, 0.0, 0.0);
    glRotated(camera.yaw, 0.0, 1.0, 0.0);
    glTranslated(-camera.targetX, -camera.targetY, -camera.targetZ);

    // Stored before the water plane is drawn, because DrawWaterPlane reads the level from the
    // state.
    state.waterLevel = mappreview::WaterLevelFor(battle.map, BattleWaterOption(battle), map.minHeight);

    // Until all levels have arrived the terrain is drawn untextured; sampling earlier would show
    // levels whose pixels are still undefined.
    if (state.textured && state.texture != 0 && state.textureComplete) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, state.texture);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBindVertexArray(state.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, state.vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, state.indexBuffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // The byte offsets 0, 12 and 24 require TerrainVertex to begin with three floats of position,
    // three of normal and two of texture coordinates. They change together with that struct.
    glVertexPointer(3, GL_FLOAT, sizeof(TerrainVertex), reinterpret_cast<const void*>(0));
    glNormalPointer(GL_FLOAT, sizeof(TerrainVertex), reinterpret_cast<const void*>(12));
    glTexCoordPointer(2, GL_FLOAT, sizeof(TerrainVertex), reinterpret_cast<const void*>(24));
    glDrawElements(GL_TRIANGLES, state.indexCount, GL_UNSIGNED_INT, nullptr);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);

    // The translucent parts come after the terrain: they blend with its colours and are hidden by
    // its depth values.
    DrawWaterPlane();
    DrawStartBoxes(startRects);

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // The state is set to fixed values, not to what it was before the call. Code that draws next
    // gets the full window viewport, blending and 2D texturing on, and depth test and lighting
    // off.
    glViewport(0, 0, W, H);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glDisable(GL_LIGHT1);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_NORMALIZE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    m_lastDrawn = true;
}

// Hashes values that the picture depends on, so that two calls can be compared without drawing. A
// new input to the drawing code has to be added here to alter the digest.
std::uint64_t MapPreview::DrawDigest(const BattleInfo& battle, double x1, double yTop, double x2, double yBottom,
    const std::vector<varnellobby::StartRect>& startRects, const MapViewerFrame& frame) const
{
    XXH3_state_t* hash = XXH3_createState();
    XXH3_64bits_reset(hash);
    // Hashes the raw bytes, so it suits only plain values without padding. Pointers or structs
    // with gaps would make equal states differ.
    const auto add = [hash](const auto& value) { XXH3_64bits_update(hash, &value, sizeof(value)); };
    // The length goes in first, so that neighbouring texts "ab", "c" and "a", "bc" give different
    // input.
    const auto addText = [hash, &add](const std::string& text) {
        add(text.size());
        XXH3_64bits_update(hash, text.data(), text.size());
    };
    for (double value : { x1, yTop, x2, yBottom, camera.yaw, camera.pitch, camera.distance, camera.targetX,
             camera.targetY, camera.targetZ })
        add(value);
    addText(mapKey);
    add(mapGeneration);
    for (bool flag : { state.textured, state.showWater, state.forceWaterPlane, state.textureComplete, state.HasMesh(),
             orbitDrag, panDrag, frame.cullingOn, frame.interacting })
        add(flag);
    add(state.vertexArray);
    add(state.texture);
    add(state.indexCount);
    // The upload position changes the digest with each portion sent, so a texture still arriving
    // does not look like a settled picture.
    add(state.pendingLevel);
    add(state.pendingRow);
    addText(battle.map);
    addText(BattleWaterOption(battle));
    for (const varnellobby::StartRect& rect : startRects)
        for (int32_t value : { rect.ally, rect.left, rect.top, rect.right, rect.bottom })
            add(value);
    add(frame.windowWidth);
    add(frame.windowHeight);
    for (const tavrincull::CullRect& cover : frame.covers)
        for (double value : { cover.x1, cover.y1, cover.x2, cover.y2 })
            add(value);
    const std::uint64_t digest = XXH3_64bits_digest(hash);
    // The hash state is allocated on the heap, so a return added above this line would have to
    // free it as well.
    XXH3_freeState(hash);
    return digest;
}

// Draws a translucent sheet, its border and a grid at state.waterLevel, relying on the matrices
// DrawMapViewer has set up.
void MapPreview::DrawWaterPlane()
{
    const MapFileData& map = state.mapData;
    const float level = state.waterLevel;
    // The level must lie strictly between the lowest and highest ground. At or below the lowest
    // point no water could show, and at or above the highest it would cover the whole map.
    if (!state.showWater || !state.HasMesh() || !(map.hasWaterPlane || state.forceWaterPlane)
        || !(map.minHeight < level && level < map.maxHeight))
        return;
    const double y = level + 0.25;
    // Half the map's extent, as the map is centred on the origin: 512 squares of size 8 are 4096
    // wide, so x runs from -2048 to 2048.
    const double hx = std::max(1.0, double(map.mapx) * map.squareSize) / 2.0;
    const double hz = std::max(1.0, double(map.mapy) * map.squareSize) / 2.0;
    const int cellsX = mappreview::WaterCells(map.mapx);
    const int cellsZ = mappreview::WaterCells(map.mapy);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The water is tested against the terrain's depth but writes none, so it cannot hide the start
    // boxes drawn after it.
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LESS);

    glColor4f(0.08f, 0.46f, 0.82f, 0.34f);
    glBegin(GL_QUADS);
    for (int j = 0; j < cellsZ; ++j) {
        // Neighbouring cells compute their common edge with the same expression, so no gap opens
        // between them. With hz = 2048 and 4 cells, the first runs from -2048 to -1024.
        const double z0 = -hz + 2.0 * hz * j / cellsZ;
        const double z1 = -hz + 2.0 * hz * (j + 1) / cellsZ;
        for (int i = 0; i < cellsX; ++i) {
            const double x0 = -hx + 2.0 * hx * i / cellsX;
            const double x1 = -hx + 2.0 * hx * (i + 1) / cellsX;
            glVertex3d(x0, y, z0);
            glVertex3d(x1, y, z0);
            glVertex3d(x1, y, z1);
            glVertex3d(x0, y, z1);
        }
    }
    glEnd();

    glLineWidth(1.2f);
    glColor4f(0.38f, 0.82f, 1.0f, 0.58f);
    glBegin(GL_LINE_LOOP);
    glVertex3d(-hx, y + 0.15, -hz);
    glVertex3d(hx, y + 0.15, -hz);
    glVertex3d(hx, y + 0.15, hz);
    glVertex3d(-hx, y + 0.15, hz);
    glEnd();

    glLineWidth(0.7f);
    glColor4f(0.55f, 0.9f, 1.0f, 0.18f);
    glBegin(GL_LINES);
    // Seven lines each way divide the sheet into eight parts: with hx = 2048, i = 1 gives x =
    // -1536 and i = 4 gives 0. The border is already drawn, so 0 and 8 are left out.
    for (int i = 1; i <= 7; ++i) {
        const double x = -hx + 2.0 * hx * i / 8.0;
        const double z = -hz + 2.0 * hz * i / 8.0;
        glVertex3d(x, y + 0.1, -hz);
        glVertex3d(x, y + 0.1, hz);
        glVertex3d(-hx, y + 0.1, z);
        glVertex3d(hx, y + 0.1, z);
    }
    glEnd();

    glDepthFunc(GL_LESS);
    // Must be switched on again, because glClear obeys the depth mask too: the next frame's depth
    // clear would otherwise do nothing.
    glDepthMask(GL_TRUE);
    glLineWidth(1.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Lays the start boxes over the terrain in two passes, fills and then outlines. Both use the same
// helpers, so a box is skipped or kept alike in each. Hovering makes the colours stronger and the
// outlines thicker.
void MapPreview::DrawStartBoxes(const std::vector<varnellobby::StartRect>& startRects)
{
    const MapFileData& map = state.mapData;
    if (startRects.empty() || !state.HasMesh())
        return;
    const double wm = std::max(1.0, double(map.mapx) * map.squareSize);
    const double dm = std::max(1.0, double(map.mapy) * map.squareSize);
    const double s = std::max(1, map.squareSize);
    // Height above the ground in map units: squares of size 8 give 7.2, while size 4 would give
    // 3.6 and is raised to 6.
    const double lift = std::max(6.0, 0.9 * s);
    const float fillFactor = viewerHovered ? 1.0f : 0.72f;
    const float outlineFactor = viewerHovered ? 1.0f : 0.82f;
    // Takes fractions of the map from 0 to 1, with 0.5 at the centre, and emits one vertex on the
    // ground. It may only be called between glBegin and glEnd.
    auto drape = [&](double fx, double fz) {
        const double wx = wm * (fx - 0.5);
        const double wz = dm * (fz - 0.5);
        glVertex3d(wx, mappreview::DrapedHeight(map, wx, wz) + lift, wz);
    };
    struct Box {
        double l, r, t, b;
    };
    // Start rectangles are in units of 1/200 of the map: left 0 and right 50 become 0 and 0.25.
    // Values outside the map are cut to its edge.
    auto boxOf = [](const varnellobby::StartRect& rect) {
        return Box { std::clamp(rect.left / 200.0, 0.0, 1.0), std::clamp(rect.right / 200.0, 0.0, 1.0),
            std::clamp(rect.top / 200.0, 0.0, 1.0), std::clamp(rect.bottom / 200.0, 0.0, 1.0) };
    };
    // The box's fractions and steps, its colour set; false for a box to skip.
    // Fills are divided about every 12 squares, outlines every 8.
    auto beginBox = [&](size_t k, bool outline, Box& box, int& nx, int& nz) {
        box = boxOf(startRects[k]);
        // Empty or reversed boxes are skipped, including those that clamping has reduced to
        // nothing.
        if (!(box.l < box.r && box.t < box.b))
            return false;
        const std::array<float, 4> color
            = mappreview::StartBoxColor(int(k), outline, outline ? outlineFactor : fillFactor);
        glColor4f(color[0], color[1], color[2], color[3]);
        // Longer sides get more steps so that they follow the ground. On a map 4096 wide with
        // squares of 8, a box a quarter wide spans 1024: the fill step of 96 gives 11 parts, the
        // outline step of 64 gives 16. The limits bound the cost on large maps and the coarseness
        // on small boxes.
        const double unit = (outline ? 8.0 : 12.0) * s;
        const int low = outline ? 8 : 4;
        const int high = outline ? 96 : 64;
        nx = std::clamp(int(std::ceil(wm * (box.r - box.l) / unit)), low, high);
        nz = std::clamp(int(std::ceil(dm * (box.b - box.t) / unit)), low, high);
        return true;
    };

    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Without depth writes, overlapping boxes blend with each other and do not cut each other off.
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Negative values pull the fills towards the viewer in depth, so they do not flicker against
    // the terrain just beneath them. It affects polygons only, not the outlines.
    glPolygonOffset(-4.0f, -16.0f);
    for (size_t k = 0; k < startRects.size(); ++k) {
        Box box {};
        int nx = 0;
        int nz = 0;
        if (!beginBox(k, false, box, nx, nz))
            continue;
        // One strip per row of the box. Each column adds a vertex on the row's near and far edge,
        // and the next row starts on the same edge values, so the rows join without a gap.
        for (int j = 0; j < nz; ++j) {
            glBegin(GL_TRIANGLE_STRIP);
            for (int i = 0; i <= nx; ++i) {
                const double fx = box.l + i * (box.r - box.l) / nx;
                drape(fx, box.t + j * (box.b - box.t) / nz);
                drape(fx, box.t + (j + 1) * (box.b - box.t) / nz);
            }
            glEnd();
        }
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glLineWidth(viewerHovered ? 2.4f : 1.8f);
    // Outlines wait until all fills are done, so no box's fill tints the border of another.
    for (size_t k = 0; k < startRects.size(); ++k) {
        Box box {};
        int nx = 0;
        int nz = 0;
        if (!beginBox(k, true, box, nx, nz))
            continue;
        // Walks the border once: top, right, bottom backwards, left backwards. Each later side
        // leaves out the corner already drawn, and the last vertex meets the first, which closes
        // the line. With 16 steps each way that makes 65 vertices.
        glBegin(GL_LINE_STRIP);
        for (int i = 0; i <= nx; ++i)
            drape(box.l + i * (box.r - box.l) / nx, box.t);
        for (int j = 1; j <= nz; ++j)
            drape(box.r, box.t + j * (box.b - box.t) / nz);
        for (int i = nx - 1; i >= 0; --i)
            drape(box.l + i * (box.r - box.l) / nx, box.b);
        for (int j = nz - 1; j >= 0; --j)
            drape(box.l, box.t + j * (box.b - box.t) / nz);
        glEnd();
    }
    // Depth writes are switched on again here for the same reason as after the water: the next
    // depth clear needs them.
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glLineWidth(1.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_POLYGON_OFFSET_FILL);
}
