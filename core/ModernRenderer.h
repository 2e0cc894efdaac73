// ModernRenderer: the one OpenGL 4.6 core-profile drawing path of the user
// interface. Draws are recorded into a DrawList and submitted together: one
// vertex and one index upload into streaming buffers, the program and vertex
// array bound once, one draw per run of primitives that share their state.
// Every vertex carries a depth for the list's depth-ordered form; the draws
// then test it against a depth buffer cleared at the start of the submission.
// The UI program is a plain colour or texture times colour; the 5x5 blur has a
// program of its own, used only by draws that ask for a blur. Needs a current
// GL context; used only through Rend and TTF.
#pragma once

#include "core/DrawList.h"
#include "core/Vertex.h"

#include <cstdint>
#include <vector>

// What one submission cost: the counting seam of the renderer's tests and
// benchmarks.
struct RenderStats {
    uint64_t drawCalls { 0 };
    uint64_t vertexUploads { 0 };
    uint64_t indexUploads { 0 };
    uint64_t programBinds { 0 };
    uint64_t vertexArrayBinds { 0 };
    uint64_t externalDraws { 0 };
    uint64_t primitives { 0 };
    // Primitives left out because an opaque rectangle drawn later hides them.
    uint64_t primitivesHidden { 0 };
    // Pixels filled, in window-fulls.
    double pixelsFilled { 0.0 };
};

class ModernRenderer {
public:
    ModernRenderer() = default;
    ModernRenderer(const ModernRenderer&) = delete;
    ModernRenderer& operator=(const ModernRenderer&) = delete;
    ~ModernRenderer() = default;

    // Builds the programs, looks up the uniforms and creates the buffers. Runs
    // once per object: later calls return the first result without GL work.
    bool Init();
    // Records one indexed primitive with the current state; false without an
    // open batch, before a successful Init or for empty input. A blur sigma
    // above 0 draws the texture through the blur program.
    bool Draw(uint32_t mode, const Vertex* vertices, int32_t vertexCount, const uint32_t* indices,
        int32_t indexCount, float lineWidth, uint32_t texture, float blurSigma = 0.0f);
    // Starts a new recording for a viewport of this size.
    void BeginRecording(int32_t width, int32_t height, uint64_t textureEpoch);
    // Draws what was recorded and ends the recording; stats holds its cost.
    void Submit();
    // Drops what was recorded.
    void DiscardRecording();
    // Releases the GL objects; initAttempted stays set so a failed path is
    // not retried on the same object.
    void Destroy();

    bool initAttempted { false };
    bool ready { false };
    bool batchActive { false };
    int32_t nesting { 0 };
    int32_t viewportWidth { 1 };
    int32_t viewportHeight { 1 };
    uint32_t program { 0 };
    uint32_t vertexArray { 0 };
    uint32_t vertexBuffer { 0 };
    uint32_t indexBuffer { 0 };
    int32_t uUseTexture { -1 };
    int32_t uTex { -1 };
    // The blur program and its uniforms.
    uint32_t blurProgram { 0 };
    int32_t uBlurTex { -1 };
    int32_t uBlurSigma { -1 };
    double gpuSeconds { 0.0 };
    std::vector<Vertex> scratchVertices;
    std::vector<uint32_t> scratchIndices;
    // The vertices with their depths, as uploaded.
    std::vector<unsigned char> scratchUpload;

    // The state recorded with every draw (Rend keeps it up to date).
    DrawState state;
    bool recording { false };
    DrawList list;
    RenderStats stats;

private:
    // Compiles, links, looks up the uniforms and creates the buffers.
    bool Build();
    // Puts the scissor, stencil and blend switches of a draw into effect.
    void ApplyState(const DrawState& wanted, DrawState& current, bool& known);
};
