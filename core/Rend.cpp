// Rend: batches, primitives, the loading-screen shapes, start-up and teardown
// of the renderer. Relies on ModernRenderer for GL drawing and TTF for text.
#include "core/Rend.h"

#include "core/Core.h"
#include "core/Image.h"
#include "core/RendCoreAccess.h"
#include "core/TTF.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

namespace {

// A null color leaves the vertex with the default colour members of Vertex.
Vertex MakeVertex(float x, float y, float u, float v, const GLColor* color)
{
    Vertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.u = u;
    vertex.v = v;
    if (color != nullptr) {
        vertex.r = color->r;
        vertex.g = color->g;
        vertex.b = color->b;
        vertex.a = color->a;
    }
    return vertex;
}

// Written as a positive test so that NaN fails it and also becomes 1.
float LineWidthOrOne(float width)
{
    return width > 1.0f ? width : 1.0f;
}

// GL may hand out the name of a deleted texture again, so a name alone does not identify a
// texture's content. StartRecording passes this count along with each recording.
uint64_t g_textureEpoch = 0;

// Uploads RGBA8 rows as texture level 0; clampToEdge also clamps both wrap axes.
uint32_t UploadTexture(const uint8_t* pixels, int32_t width, int32_t height, GLint filter, bool clampToEdge)
{
    NoteTextureChange();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Only level 0 is uploaded, so both filters must be ones without mipmaps. GL's default
    // minifying filter expects the smaller levels and would leave the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    if (clampToEdge) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // The rows are tightly packed. Under an alignment of 8 left set by other code, a row 3 pixels
    // wide (12 bytes) would be read as 16 bytes and the image would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

} // namespace

Rend::Rend()
    : modern(std::make_unique<ModernRenderer>())
{
    Core::Printf("Rend.Rend()\n");
}

// Does no GL clean-up itself; Destroy does that and has to run while the GL context is still
// current.
Rend::~Rend()
{
    Core::Printf("Rend.~Rend()\n");
}

// Needs a current GL context, since the viewport, clear and blend calls go straight to GL. The
// result is the enabled flag; a missing projects folder or a failed image load is only logged.
bool Rend::Init(const RendStartup& startup)
{
    auto announce = [&](const char* step, double fraction) {
        if (startup.loadingStep) {
            startup.loadingStep(step, fraction);
        }
    };
    Core::Printf("Rend.Init()\n");
    announce("Loading renderer", 0.12);
    width = startup.windowWidth;
    height = startup.windowHeight;
    runtimeImagePath = startup.runtimeImagePath;
    demoImagePath = startup.demoImagePath;
    // A window reported as zero or negative in size still gets a viewport of at least 1 × 1.
    glViewport(0, 0, std::max(width, 1), std::max(height, 1));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetBlend(blend);

    announce("Loading renderer fonts", 0.3);
    InitText(startup.fontPath, startup.assetsDir);

    announce("Loading renderer assets", 0.48);
    if (modern) {
        modern->Init();
    }
    LoadImage();

    announce("Scanning filesystem", 0.72);
    // With an error_code the check reports failure as false instead of throwing out of start-up.
    std::error_code error;
    if (!std::filesystem::is_directory(startup.projectsDir, error)) {
        std::string message = "Error, path not found: '" + startup.projectsDir + "'";
        Core::Printf("<Error> Rend.Init() - %s\n", message.c_str());
    }

    announce("Loading renderer", 0.95);
    return enabled;
}

// May be called again: the old text renderer releases its resources before its replacement is
// made.
void Rend::InitText(const std::string& fontPath, const std::string& assetsDir)
{
    if (ttf) {
        ttf->Release();
    }
    std::string fallback = assetsDir + "/JetBrainsMono-Medium.ttf";
    ttf = std::make_unique<TTF>(*this, fontSize, fontPath, fallback);
    ttf->Init();
}

void Rend::Destroy()
{
    ResetCoreCursor();
    if (ttf) {
        ttf->Release();
        glBindTexture(GL_TEXTURE_2D, 0);
        ttf.reset();
    }
    if (modern) {
        modern->Destroy();
    }
    Core::Printf("Rend.Destroy()\n");
}

// Callers make sure that modern exists. m_state is brought up to date first and then copied, so
// the recording begins with the switches in force at this moment.
void Rend::StartRecording()
{
    // Outside a frame GL's own switches are the truth (code may have set them
    // directly); a frame keeps its record from start to end.
    if (!m_frameOpen) {
        m_state.scissor.enabled = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
        GLint box[4] = { 0, 0, 0, 0 };
        glGetIntegerv(GL_SCISSOR_BOX, box);
        m_state.scissor.x = box[0];
        m_state.scissor.y = box[1];
        m_state.scissor.width = box[2];
        m_state.scissor.height = box[3];
        m_state.stencilTest = glIsEnabled(GL_STENCIL_TEST) == GL_TRUE;
        m_state.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    }
    modern->BeginRecording(width, height, TextureEpoch());
    modern->state = m_state;
}

// Batches nest, and only the outermost one does any work. FillLoadingBar, for example, opens a
// batch (nesting 1), its FillRect raises that to 2 and lowers it to 1 again, and the outer end
// closes it. Every true needs one matching EndModernBatch.
bool Rend::BeginModernBatch()
{
    if (!modern) {
        return false;
    }
    if (modern->batchActive) {
        ++modern->nesting;
        return true;
    }
    if (!modern->Init()) {
        return false;
    }
    // Inside a frame the recording is already open and the batch adds to it. Outside one the batch
    // starts its own, which EndModernBatch submits.
    if (!Recording()) {
        StartRecording();
    }
    // Every outermost batch draws with blending on, whatever came before.
    SetBlendEnabled(true);
    modern->batchActive = true;
    modern->nesting = 1;
    return true;
}

void Rend::EndModernBatch()
{
    if (!modern || !modern->batchActive) {
        return;
    }
    if (modern->nesting > 1) {
        --modern->nesting;
        return;
    }
    modern->batchActive = false;
    modern->nesting = 0;
    // Inside a frame the commands stay in the list until SubmitFrame. Outside, they are drawn now,
    // and GL's switches are then set to m_state, which has blending on since BeginModernBatch.
    if (!m_frameOpen && Recording()) {
        modern->Submit();
        ApplySwitches();
    }
}

void Rend::BeginFrame()
{
    // Set before StartRecording, which would otherwise overwrite m_state with the switches read
    // from GL.
    m_frameOpen = true;
    m_frameReady = false;
    if (modern && modern->Init()) {
        StartRecording();
    }
}

// Closes the recording phase and tells whether the frame has to be drawn. On true the caller goes
// on to SubmitFrame; on false the recording is already gone and the last picture stands.
bool Rend::EndFrame()
{
    m_frameOpen = false;
    if (!Recording()) {
        // Without a drawing path the window is still cleared once.
        const bool redraw = m_redrawRequested;
        m_redrawRequested = false;
        return redraw;
    }
    // A batch left open by mistake ends with the frame.
    modern->batchActive = false;
    modern->nesting = 0;
    const uint64_t digest = modern->list.Digest();
    // A redraw request, the lack of any drawn frame to compare with, or a different digest each
    // force drawing. The request is not cleared here but in SubmitFrame, so it survives a frame
    // that is never submitted.
    const bool changed = m_redrawRequested || !m_haveDrawnDigest || digest != m_drawnDigest;
    m_frameReady = changed;
    if (!changed) {
        modern->DiscardRecording();
        ApplySwitches();
    }
    return changed;
}

void Rend::SubmitFrame()
{
    // Passes only after EndFrame returned true, and once per frame, because the flag is cleared
    // right below.
    if (!m_frameReady || !Recording()) {
        return;
    }
    m_frameReady = false;
    // The digest is remembered only for frames that are really drawn. A changed frame that was
    // skipped therefore still counts as changed next time.
    m_drawnDigest = modern->list.Digest();
    m_haveDrawnDigest = true;
    m_redrawRequested = false;
    modern->Submit();
    ApplySwitches();
    ++framesDrawn;
}

// The reference points into modern, so it must not be kept across ReloadShaders, which replaces
// that object.
const RenderStats& Rend::LastStats() const
{
    static const RenderStats none;
    return modern ? modern->stats : none;
}

// Sends m_state to GL. The scissor box is sent only with the test on, as GL ignores it otherwise.
void Rend::ApplySwitches() const
{
    if (m_state.scissor.enabled) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(m_state.scissor.x, m_state.scissor.y, m_state.scissor.width, m_state.scissor.height);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    if (m_state.stencilTest) {
        glEnable(GL_STENCIL_TEST);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    if (m_state.blend) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
}

void Rend::SwitchesChanged()
{
    if (modern) {
        modern->state = m_state;
    }
    // While recording, GL is left alone because the drawing happens later, in Submit;
    // ApplySwitches catches up after that. Without a recording the change takes effect at once.
    if (!Recording()) {
        ApplySwitches();
    }
}

void Rend::SetScissor(const ScissorBox& box)
{
    m_state.scissor = box;
    SwitchesChanged();
}

ScissorBox Rend::Scissor() const
{
    return m_state.scissor;
}

void Rend::SetStencilTest(bool on)
{
    m_state.stencilTest = on;
    SwitchesChanged();
}

bool Rend::StencilTest() const
{
    return m_state.stencilTest;
}

// Switching blending off lasts only until the next outermost batch, which turns it on again.
void Rend::SetBlendEnabled(bool on)
{
    m_state.blend = on;
    SwitchesChanged();
}

bool Rend::BlendEnabled() const
{
    return m_state.blend;
}

void Rend::SetDigestExempt(bool exempt)
{
    if (modern) {
        modern->list.SetDigestExempt(exempt);
    }
}

// While recording, draw is kept and runs later, so whatever it captures must outlive the
// submission. It does not run at all if the frame is discarded as unchanged, so digest has to
// differ whenever its picture would.
void Rend::DrawExternal(uint64_t digest, std::function<void()> draw)
{
    if (!draw) {
        return;
    }
    if (!Recording()) {
        draw();
        return;
    }
    modern->list.AddExternal(std::move(draw), digest);
}

bool Rend::FillRect(const GLColor* color, float x0, float y0, float x1, float y1)
{
    if (!BeginModernBatch()) {
        return false;
    }
    const Vertex vertices[4] = {
        MakeVertex(x0, y0, 0.0f, 0.0f, color),
        MakeVertex(x1, y0, 1.0f, 0.0f, color),
        MakeVertex(x1, y1, 1.0f, 1.0f, color),
        MakeVertex(x0, y1, 0.0f, 1.0f, color),
    };
    // Two triangles share the diagonal from corner 0 to corner 2. Texture 0 in the call below
    // means a plain coloured fill.
    const uint32_t indices[6] = { 0, 1, 2, 0, 2, 3 };
    bool drawn = modern->Draw(GL_TRIANGLES, vertices, 4, indices, 6, 1.0f, 0);
    EndModernBatch();
    return drawn;
}

bool Rend::DrawLine(const GLColor* color, float x0, float y0, float x1, float y1, float width)
{
    if (!BeginModernBatch()) {
        return false;
    }
    const Vertex vertices[2] = { MakeVertex(x0, y0, 0.0f, 0.0f, color), MakeVertex(x1, y1, 0.0f, 0.0f, color) };
    const uint32_t indices[2] = { 0, 1 };
    bool drawn = modern->Draw(GL_LINES, vertices, 2, indices, 2, LineWidthOrOne(width), 0);
    EndModernBatch();
    return drawn;
}

// Takes x, y pairs, three points to a triangle. An odd last number is ignored: 7 floats give 3
// points. Fewer than 3 points return false before a batch is opened.
bool Rend::FillTriangles(const std::vector<float>& points, const GLColor* color)
{
    const size_t count = points.size() / 2;
    if (count < 3) {
        return false;
    }
    if (!BeginModernBatch()) {
        return false;
    }
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    vertices.reserve(count);
    indices.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        vertices.push_back(MakeVertex(points[2 * i], points[2 * i + 1], 0.0f, 0.0f, color));
        indices.push_back(static_cast<uint32_t>(i));
    }
    bool drawn = modern->Draw(GL_TRIANGLES, vertices.data(), static_cast<int32_t>(vertices.size()), indices.data(),
        static_cast<int32_t>(indices.size()), 1.0f, 0);
    EndModernBatch();
    return drawn;
}

bool Rend::DrawLineLoop(const std::vector<float>& points, const GLColor* color, float width)
{
    const size_t count = points.size() / 2;
    if (count < 2) {
        return false;
    }
    if (!BeginModernBatch()) {
        return false;
    }
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    vertices.reserve(count);
    indices.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        vertices.push_back(MakeVertex(points[2 * i], points[2 * i + 1], 0.0f, 0.0f, color));
        indices.push_back(static_cast<uint32_t>(i));
        // The modulo closes the loop: 3 points give the index pairs 0-1, 1-2 and 2-0. Two points
        // give the same segment twice.
        indices.push_back(static_cast<uint32_t>((i + 1) % count));
    }
    bool drawn = modern->Draw(GL_LINES, vertices.data(), static_cast<int32_t>(vertices.size()), indices.data(),
        static_cast<int32_t>(indices.size()), LineWidthOrOne(width), 0);
    EndModernBatch();
    return drawn;
}

bool Rend::DrawTexturedRect(uint32_t texture, const GLColor* tint, float x0, float y0, float x1, float y1,
    float u0, float v0, float u1, float v1)
{
    return DrawTexturedQuad(texture, tint, x0, y0, x1, y1, u0, v0, u1, v1, 0.0f);
}

bool Rend::DrawBlurredTexturedRect(uint32_t texture, const GLColor* tint, float x0, float y0, float x1, float y1,
    float u0, float v0, float u1, float v1, float sigma)
{
    return DrawTexturedQuad(texture, tint, x0, y0, x1, y1, u0, v0, u1, v1, sigma);
}

// Shared by the plain and the blurred call; the plain one passes a sigma of 0. The pair u0, v0
// belongs to the corner x0, y0, so swapping v0 and v1 turns the image upside down.
bool Rend::DrawTexturedQuad(uint32_t texture, const GLColor* tint, float x0, float y0, float x1, float y1,
    float u0, float v0, float u1, float v1, float blurSigma)
{
    if (!BeginModernBatch()) {
        return false;
    }
    const Vertex vertices[4] = {
        MakeVertex(x0, y0, u0, v0, tint),
        MakeVertex(x1, y0, u1, v0, tint),
        MakeVertex(x1, y1, u1, v1, tint),
        MakeVertex(x0, y1, u0, v1, tint),
    };
    const uint32_t indices[6] = { 0, 1, 2, 0, 2, 3 };
    bool drawn = modern->Draw(GL_TRIANGLES, vertices, 4, indices, 6, 1.0f, texture, blurSigma);
    EndModernBatch();
    return drawn;
}

// Only places the clip shape; whether later draws obey it is decided by SetStencilTest.
void Rend::SetStencilClipRect(float x0, float y0, float x1, float y1)
{
    if (!BeginModernBatch()) {
        return;
    }
    // Recorded in order: the stencil buffer is cleared and gets the rectangle
    // when the recording is drawn; later draws with the stencil test on are
    // clipped to it.
    modern->list.AddStencilClip(x0, y0, x1, y1, m_state);
    EndModernBatch();
}

// The bottom edge is fixed at -0.36; the caller chooses the other three.
bool Rend::FillLoadingBar(const GLColor* color, float x0, float x1, float y1)
{
    if (!BeginModernBatch()) {
        return false;
    }
    bool drawn = FillRect(color, x0, -0.36f, x1, y1);
    EndModernBatch();
    return drawn;
}

bool Rend::FillArcRing(const GLColor* color, int32_t segmentsPerTurn, float innerRadius, float outerRadius,
    float startAngle, float sweep)
{
    // The negated comparisons also reject NaN. An infinite sweep passes on purpose of the limit
    // below, which cuts it to one full turn.
    if (!(innerRadius < outerRadius) || !(sweep > 0.0f) || !std::isfinite(innerRadius)
        || !std::isfinite(outerRadius) || !std::isfinite(startAngle)) {
        return false;
    }
    const double turn = 2.0 * std::numbers::pi;
    const int count = ArcSegmentCount(segmentsPerTurn, sweep);
    // Past a full turn the ring would cover itself, and a translucent colour would blend twice
    // there.
    sweep = static_cast<float>(std::min<double>(sweep, turn));
    std::vector<float> points;
    // Each segment needs 12 floats: two triangles of three x, y points. 16 segments take 192.
    points.reserve(static_cast<size_t>(count) * 12);
    for (int i = 0; i < count; ++i) {
        // Both angles come from the index, not from a running sum, so the end of one segment
        // equals the start of the next exactly and no gap opens between them.
        const double a0 = startAngle + static_cast<double>(i) / count * sweep;
        const double a1 = startAngle + static_cast<double>(i + 1) / count * sweep;
        const float outer0x = static_cast<float>(outerRadius * std::cos(a0));
        const float outer0y = static_cast<float>(outerRadius * std::sin(a0));
        const float inner0x = static_cast<float>(innerRadius * std::cos(a0));
        const float inner0y = static_cast<float>(innerRadius * std::sin(a0));
        const float outer1x = static_cast<float>(outerRadius * std::cos(a1));
        const float outer1y = static_cast<float>(outerRadius * std::sin(a1));
        const float inner1x = static_cast<float>(innerRadius * std::cos(a1));
        const float inner1y = static_cast<float>(innerRadius * std::sin(a1));
        // The four corners form a quad split along the edge from inner0 to outer1. The points lie
        // around the origin.
        points.insert(points.end(), { outer0x, outer0y, inner0x, inner0y, outer1x, outer1y });
        points.insert(points.end(), { outer1x, outer1y, inner0x, inner0y, inner1x, inner1y });
    }
    if (!BeginModernBatch()) {
        return false;
    }
    bool drawn = FillTriangles(points, color);
    EndModernBatch();
    return drawn;
}

void Rend::DrawText(const char* text, int32_t size, const GLColor* color, float x, float y)
{
    if (!ttf || text == nullptr || text[0] == '\0') {
        return;
    }
    // Kept for compatibility contexts, where fixed-function texturing is a
    // switch of its own.
    const bool wasOn = glIsEnabled(GL_TEXTURE_2D) == GL_TRUE;
    if (!wasOn) {
        glEnable(GL_TEXTURE_2D);
    }
    ttf->DrawText(text, size, color, x, y);
    if (!wasOn) {
        glDisable(GL_TEXTURE_2D);
    }
}

// Unlike SetBlendEnabled this reaches GL at once, even during a recording, and also sets the blend
// function. With an alpha of 0.25 the result is a quarter new colour and three quarters of what
// was there.
void Rend::SetBlend(bool on)
{
    Core::Printf("Rend.SetBlend(%d)\n", on ? 1 : 0);
    blend = on;
    m_state.blend = on;
    if (modern) {
        modern->state = m_state;
    }
    if (on) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_POINT_SMOOTH);
        glEnable(GL_LINE_SMOOTH);
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
}

// Polygon mode is not among the switches in m_state, so it goes straight to GL and is not restored
// by ApplySwitches.
void Rend::SetWireframe(bool on)
{
    Core::Printf("Rend.SetWireframe(%d)\n", on ? 1 : 0);
    wireframe = on;
    glPolygonMode(GL_FRONT_AND_BACK, on ? GL_LINE : GL_FILL);
}

void Rend::LoadImage()
{
    std::vector<uint8_t> pixels;
    int imageWidth = 0;
    int imageHeight = 0;
    std::string error;
    if (!LoadImageRGBA(runtimeImagePath, pixels, imageWidth, imageHeight, error)) {
        // The demo image is tried only when it is a different file. If it loads, the first error
        // is cleared; if not, the log names the runtime image and its error, not the demo's.
        if (!demoImagePath.empty() && demoImagePath != runtimeImagePath) {
            std::string demoError;
            if (LoadImageRGBA(demoImagePath, pixels, imageWidth, imageHeight, demoError)) {
                error.clear();
            }
        }
    }
    if (!error.empty()) {
        Core::Printf("(WW) Rend::LoadImage() failed: %s (%s)\n", runtimeImagePath.c_str(), error.c_str());
        runtimeImageTexture = 0;
        return;
    }
    runtimeImageTexture = UploadTexture(pixels.data(), imageWidth, imageHeight, GL_NEAREST, false);
}

// The caller owns the returned name and gives it back through DeleteTexture. The buffer must hold
// width × height × 4 bytes, 24 for a 2 × 3 image, and may be freed afterwards since GL copies it.
// Returns 0 for unusable input.
uint32_t Rend::CreateTextureRGBA(const uint8_t* pixels, int32_t width, int32_t height, bool linearFilter)
{
    if (!pixels || width <= 0 || height <= 0)
        return 0;
    return UploadTexture(pixels, width, height, linearFilter ? GL_LINEAR : GL_NEAREST, true);
}

void Rend::DeleteTexture(uint32_t texture)
{
    if (texture == 0)
        return;
    NoteTextureChange();
    GLuint name = texture;
    glDeleteTextures(1, &name);
}

// The old texture goes first, so a failed load leaves no image instead of the previous one.
bool Rend::ReloadTexture()
{
    Core::Printf("Rend.ReloadTexture()\n");
    if (runtimeImageTexture != 0) {
        NoteTextureChange();
        GLuint texture = runtimeImageTexture;
        glDeleteTextures(1, &texture);
        runtimeImageTexture = 0;
    }
    LoadImage();
    return runtimeImageTexture != 0;
}

// Any recording in progress is lost with the old renderer. The new one takes over m_state.
bool Rend::ReloadShaders()
{
    Core::Printf("Rend.ReloadShaders()\n");
    if (modern) {
        modern->Destroy();
    }
    modern = std::make_unique<ModernRenderer>();
    modern->state = m_state;
    // Forgetting the digest makes the next frame draw with the new shaders even if its content is
    // the same.
    m_haveDrawnDigest = false;
    return modern->Init();
}

// Called before textures are created or deleted here, so that recordings started later carry a new
// count.
void NoteTextureChange()
{
    ++g_textureEpoch;
}

uint64_t TextureEpoch()
{
    return g_textureEpoch;
}

bool FillLoadingBar(const GLColor* color, float x0, float x1, float y1)
{
    Rend* rend = CoreRenderer();
    return rend != nullptr && rend->FillLoadingBar(color, x0, x1, y1);
}

int32_t ArcSegmentCount(int32_t segmentsPerTurn, float sweep)
{
    if (!(sweep > 0.0f)) {
        return 0;
    }
    const double turn = 2.0 * std::numbers::pi;
    const double turns = std::min<double>(sweep, turn) / turn;
    // Clamped before the multiplication, so zero or negative counts act as 1 and the conversion to
    // int32_t cannot overflow.
    const double perTurn = std::clamp<double>(segmentsPerTurn, 1.0, kMaxArcSegments);
    return std::max(6, static_cast<int32_t>(std::ceil(turns * perTurn)));
}

bool FillArcRing(const GLColor* color, int32_t segmentsPerTurn, float innerRadius, float outerRadius,
    float startAngle, float sweep)
{
    Rend* rend = CoreRenderer();
    return rend != nullptr && rend->FillArcRing(color, segmentsPerTurn, innerRadius, outerRadius, startAngle, sweep);
}

// Does nothing while the core has no renderer.
void RendDrawText(const char* text, int32_t size, const GLColor* color, float x, float y)
{
    Rend* rend = CoreRenderer();
    if (rend != nullptr) {
        rend->DrawText(text, size, color, x, y);
    }
}
