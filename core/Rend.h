// Rend: the renderer object of the process. Wraps the GL 4.6 drawing path in
// nestable batches, offers the toolkit's primitives in normalised device
// coordinates, owns the text renderer and the runtime image. Primitives are
// recorded and drawn when the outermost batch ends, or, inside a frame, all
// at once when the frame is submitted; a frame that would draw what the last
// one drew is not drawn again. Main thread only, with the GL context current.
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

    // Batches nest. The outermost begin starts a recording (unless a frame is
    // being recorded) and switches blending on; the outermost end draws the
    // recording (unless a frame is being recorded). False when the drawing
    // path is unavailable.
    bool BeginModernBatch();
    void EndModernBatch();

    // One frame: everything drawn between BeginFrame and EndFrame is one
    // recording. EndFrame tells whether it is worth drawing: true when it
    // differs from the last frame drawn, or after RequestRedraw; SubmitFrame
    // then draws it (after the caller cleared the buffers). A frame not
    // submitted is dropped by the next BeginFrame.
    void BeginFrame();
    bool EndFrame();
    void SubmitFrame();
    // The window's contents were lost or resized: the next frame is drawn.
    void RequestRedraw() { m_redrawRequested = true; }
    bool FrameOpen() const { return m_frameOpen; }
    // Frames drawn by SubmitFrame since start-up.
    uint64_t framesDrawn { 0 };
    // The cost of the last submission (a frame, or an outermost batch).
    const RenderStats& LastStats() const;

    // The switches every recorded draw carries. Outside a recording they also
    // take effect in GL at once.
    void SetScissor(const ScissorBox& box);
    ScissorBox Scissor() const;
    void SetStencilTest(bool on);
    bool StencilTest() const;
    void SetBlendEnabled(bool on);
    bool BlendEnabled() const;
    // What is drawn while set does not count as a change of the frame: a
    // frame that differs from the last drawn one only there is not drawn.
    void SetDigestExempt(bool exempt);
    // Drawing of its own (fixed-function GL) at this place of the order; it
    // runs when the recording is drawn, at once when nothing is recorded.
    // `digest` stands for what it draws: equal digests, equal pixels.
    void DrawExternal(uint64_t digest, std::function<void()> draw);

    // Primitives open and close their own batch when none is open.
    bool FillRect(const GLColor* color, float x0, float y0, float x1, float y1);
    bool DrawLine(const GLColor* color, float x0, float y0, float x1, float y1, float width);
    // Points are (x, y) pairs; every three points make one triangle.
    bool FillTriangles(const std::vector<float>& points, const GLColor* color);
    bool DrawLineLoop(const std::vector<float>& points, const GLColor* color, float width);
    bool DrawTexturedRect(uint32_t texture, const GLColor* tint, float x0, float y0, float x1, float y1,
        float u0, float v0, float u1, float v1);
    // The texture through the 5x5 Gaussian blur of the given sigma.
    bool DrawBlurredTexturedRect(uint32_t texture, const GLColor* tint, float x0, float y0, float x1, float y1,
        float u0, float v0, float u1, float v1, float sigma);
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

private:
    bool Recording() const { return modern && modern->recording; }
    void StartRecording();
    // Puts the tracked switches into GL (outside a recording).
    void ApplySwitches() const;
    // The recording takes the switches up; outside one GL does at once.
    void SwitchesChanged();
    // A textured rectangle; a blur sigma above 0 draws it through the blur.
    bool DrawTexturedQuad(uint32_t texture, const GLColor* tint, float x0, float y0, float x1, float y1, float u0,
        float v0, float u1, float v1, float blurSigma);

    bool m_frameOpen { false };
    bool m_frameReady { false };
    bool m_redrawRequested { true };
    bool m_haveDrawnDigest { false };
    uint64_t m_drawnDigest { 0 };
    DrawState m_state;
};

// Counts texture creations and deletions; a frame drawn after one is never
// taken for the last (a new texture may reuse an old name).
void NoteTextureChange();
uint64_t TextureEpoch();

// Segments FillArcRing uses: segmentsPerTurn (1 to kMaxArcSegments) for each
// full turn of the sweep, at least 6; a sweep beyond one turn (infinite
// included) counts as one turn. 0 for a sweep that is not positive.
inline constexpr int32_t kMaxArcSegments = 4096;
int32_t ArcSegmentCount(int32_t segmentsPerTurn, float sweep);

// The same loading-screen operations over the core object's renderer; they do
// nothing while there is no core or renderer.
bool FillLoadingBar(const GLColor* color, float x0, float x1, float y1);
bool FillArcRing(const GLColor* color, int32_t segmentsPerTurn, float innerRadius, float outerRadius,
    float startAngle, float sweep);
void RendDrawText(const char* text, int32_t size, const GLColor* color, float x, float y);
