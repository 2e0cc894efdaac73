// ModernRenderer: the one OpenGL 4.6 core-profile drawing path of the user
// interface (one shader program, one vertex array, one vertex and one index
// buffer). Needs a current GL context; used only through Rend and TTF.
#pragma once

#include <cstdint>
#include <vector>

// The vertex format of the whole toolkit: 32 bytes, attribute 0 = (x, y),
// 1 = (u, v), 2 = (r, g, b, a).
struct Vertex {
    float x { 0.0f };
    float y { 0.0f };
    float u { 0.0f };
    float v { 0.0f };
    float r { 1.0f };
    float g { 1.0f };
    float b { 1.0f };
    float a { 1.0f };
};
static_assert(sizeof(Vertex) == 32, "Vertex must stay 8 packed floats");

class ModernRenderer {
public:
    ModernRenderer() = default;
    ModernRenderer(const ModernRenderer&) = delete;
    ModernRenderer& operator=(const ModernRenderer&) = delete;
    ~ModernRenderer() = default;

    // Builds the program, looks up the uniforms and creates the buffers. Runs
    // once per object: later calls return the first result without GL work.
    bool Init();
    // Uploads the arrays and issues one indexed draw; false without an open
    // batch, before a successful Init or for empty input.
    bool Draw(uint32_t mode, const Vertex* vertices, int32_t vertexCount, const uint32_t* indices,
        int32_t indexCount, float lineWidth, uint32_t texture);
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
    int32_t uProjection { -1 };
    int32_t uUseTexture { -1 };
    int32_t uTex { -1 };
    int32_t uBlurSigma { -1 };
    double gpuSeconds { 0.0 };
    std::vector<Vertex> scratchVertices;
    std::vector<uint32_t> scratchIndices;

private:
    // Compiles, links, looks up the uniforms and creates the buffers.
    bool Build();
};
