// Rend: the renderer object of the process. Wraps the GL 4.6 drawing path in
// nestable batches, offers the toolkit's primitives in normalised device
// coordinates, owns the text renderer and the runtime image. Main thread only,
// with the GL context current.
#pragma once

#include "core/GLColor.h"
#include "core/ModernRenderer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TTF;

// What Rend::Init needs from start-up: the window size, the resource paths and
// the loading-screen announcer for its steps.
struct RendStartup {
    int32_t windowWidth { 1 };
    int32_t windowHeight { 1 };
    std::string fontPath;         // the font option's file
    std::string assetsDir;        // holds the fallback font
    std::string runtimeImagePath; // the runtime-image option
    std::string demoImagePath;    // second choice for the runtime image
    std::string projectsDir;      // listed as a start-up step
    std::function<void(const std::string& step, double fraction)> loadingStep;
};

class Rend {
public:
    Rend();
    Rend(const Rend&) = delete;
    Rend& operator=(const Rend&) = delete;
    ~Rend();

    // Start-up after the GL context exists: viewport, blend, the text renderer
    // with its first atlas, the drawing path, the runtime image and the
    // projects-folder check. Returns `enabled`.
    bool Init(const RendStartup& startup);
    // Creates and initialises the text renderer; part of Init, callable alone.
    void InitText(const std::string& fontPath, const std::string& assetsDir);
    // Releases glyph textures, fonts and the GL program while the context exists.
    void Destroy();

    // Batches nest: only the outermost begin sets GL state, only the outermost
    // end unbinds. False when the drawing path is unavailable.
    bool BeginModernBatch();
    void EndModernBatch();

    // Primitives open and close their own batch when none is open.
    bool FillRect(const GLColor* color, float x0, float y0, float x1, float y1);
    bool DrawLine(const GLColor* color, float x0, float y0, float x1, float y1, float width);
    // Points are (x, y) pairs; every three points make one triangle.
    bool FillTriangles(const std::vector<float>& points, const GLColor* color);
    bool DrawLineLoop(const std::vector<float>& points, const GLColor* color, float width);
    bool DrawTexturedRect(uint32_t texture, const GLColor* tint, float x0, float y0, float x1, float y1,
        float u0, float v0, float u1, float v1);
    // Writes the rectangle into the stencil buffer and leaves the stencil test
    // passing only inside it; the caller enables and disables GL_STENCIL_TEST.
    void SetStencilClipRect(float x0, float y0, float x1, float y1);

    // Loading-screen shapes. The bar's top edge is fixed at y = -0.36.
    bool FillLoadingBar(const GLColor* color, float x0, float x1, float y1);
    // A ring sector around the NDC origin; nothing for an empty ring or sweep.
    bool FillArcRing(const GLColor* color, int32_t segmentsPerTurn, float innerRadius, float outerRadius,
        float startAngle, float sweep);
    // TTF::DrawText with 2D texturing switched on for the call.
    void DrawText(const char* text, int32_t size, const GLColor* color, float x, float y);

    // Uploads tightly packed RGBA8 rows (top row first) as a 2D texture with
    // edge clamping and a linear or nearest filter; 0 when nothing was made.
    uint32_t CreateTextureRGBA(const uint8_t* pixels, int32_t width, int32_t height, bool linearFilter);
    void DeleteTexture(uint32_t texture);

    void SetBlend(bool on);
    void SetWireframe(bool on);
    void LoadImage();
    bool ReloadTexture();
    bool ReloadShaders();

    bool enabled { true };
    bool blend { true };
    bool depth { true };
    bool wireframe { false };
    int32_t width { 1920 };
    int32_t height { 1080 };
    uint64_t frameCounter { 0 };
    uint32_t runtimeImageTexture { 0 };
    std::unique_ptr<TTF> ttf;
    int32_t uiFontSize { 20 };
    int32_t fontSize { 32 };
    double uiSeconds { 0.0 };
    double submitSeconds { 0.0 };
    double swapSeconds { 0.0 };
    std::unique_ptr<ModernRenderer> modern;
    std::string runtimeImagePath;
    std::string demoImagePath;
};

// The same loading-screen operations over the core object's renderer; they do
// nothing while there is no core or renderer.
bool FillLoadingBar(const GLColor* color, float x0, float x1, float y1);
bool FillArcRing(const GLColor* color, int32_t segmentsPerTurn, float innerRadius, float outerRadius,
    float startAngle, float sweep);
void RendDrawText(const char* text, int32_t size, const GLColor* color, float x, float y);
