// The GL 4.6 core-profile drawing path: the UI and blur programs, the vertex
// array and streaming buffers, the recording of every primitive and text run,
// and the submission of a recording in one upload per buffer.
#include "core/ModernRenderer.h"

#include "core/Core.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace {

const char* const kVertexSource = R"(#version 460 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aDepth;
out vec2 vUV;
out vec4 vColor;
void main()
{
    vUV = aUV;
    vColor = aColor;
    gl_Position = vec4(aPos.x, aPos.y, aDepth, 1.0);
}
)";

// Every fragment of the interface pays for this shader, so it does only what
// a draw needs: its colour, or its texture times its colour.
const char* const kFragmentSource = R"(#version 460 core
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uUseTexture;
out vec4 FragColor;
void main()
{
    if (uUseTexture == 0) {
        FragColor = vColor;
        return;
    }
    FragColor = texture(uTex, vUV) * vColor;
}
)";

// A 5x5 Gaussian blur of the texture, times the colour; only draws that ask
// for a blur use it.
const char* const kBlurFragmentSource = R"(#version 460 core
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
uniform float uBlurSigma;
out vec4 FragColor;
void main()
{
    vec2 texSize = vec2(textureSize(uTex, 0));
    vec2 texelStep = vec2(1.0) / max(texSize, vec2(1.0));
    float sigma = max(uBlurSigma, 0.0001);
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int y = -2; y <= 2; ++y) {
        for (int x = -2; x <= 2; ++x) {
            float w = exp(-float(x * x + y * y) / (2.0 * sigma * sigma));
            sum += texture(uTex, vUV + vec2(float(x), float(y)) * texelStep) * w;
            weights += w;
        }
    }
    FragColor = (sum / max(weights, 0.000001)) * vColor;
}
)";

// What the vertex buffer holds: the vertex and its depth (see DrawList::Depths).
struct UploadVertex {
    Vertex vertex;
    float depth { 0.0f };
};
static_assert(sizeof(UploadVertex) == 36, "UploadVertex must stay 9 packed floats");

// The bits of the depth buffer the draws land in; 0 without one.
GLint TargetDepthBits()
{
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    const GLenum attachment = framebuffer == 0 ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
    GLint type = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type == GL_NONE)
        return 0;
    GLint bits = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &bits);
    return bits;
}

GLuint CompileStage(GLenum type, const char* source, const char* label)
{
    GLuint shader = glCreateShader(type);
    if (shader == 0) {
        return 0;
    }
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = {};
        GLsizei length = 0;
        glGetShaderInfoLog(shader, sizeof(log), &length, log);
        Core::Printf("(WW) Rend shader compile failed (%s): %s\n", label, log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

bool ModernRenderer::Init()
{
    if (initAttempted) {
        return ready;
    }
    initAttempted = true;
    ready = false;
    // Whatever step fails, the log says once that nothing will be drawn.
    if (!Build()) {
        Core::Printf("(WW) Rend modern renderer unavailable; legacy renderer remains active.\n");
        return false;
    }
    return true;
}

namespace {

// Links a program of the two stages (deleted either way); 0 on failure, logged.
GLuint LinkProgram(GLuint vertexStage, GLuint fragmentStage, const char* label)
{
    GLuint linkedProgram = glCreateProgram();
    if (linkedProgram != 0) {
        glAttachShader(linkedProgram, vertexStage);
        glAttachShader(linkedProgram, fragmentStage);
        glLinkProgram(linkedProgram);
        GLint linked = GL_FALSE;
        glGetProgramiv(linkedProgram, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            char log[1024] = {};
            GLsizei length = 0;
            glGetProgramInfoLog(linkedProgram, sizeof(log), &length, log);
            Core::Printf("(WW) Rend shader link failed (%s): %s\n", label, log);
            glDeleteProgram(linkedProgram);
            linkedProgram = 0;
        }
    }
    glDeleteShader(vertexStage);
    glDeleteShader(fragmentStage);
    return linkedProgram;
}

} // namespace

bool ModernRenderer::Build()
{
    // The shaders need OpenGL 4.6. On an older context the driver's compile or
    // link log names a symptom, not the cause; say what is missing instead.
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major < 4 || (major == 4 && minor < 6)) {
        const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        Core::Printf("(WW) Rend modern renderer needs an OpenGL 4.6 context; this context is %d.%d (%s)\n", major,
            minor, version ? version : "?");
        return false;
    }

    const char* const stageLabels[4] = { "modern_ui.vs", "modern_ui.fs", "modern_ui.vs", "modern_ui_blur.fs" };
    const GLenum stageTypes[4] = { GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_VERTEX_SHADER, GL_FRAGMENT_SHADER };
    const char* const stageSources[4] = { kVertexSource, kFragmentSource, kVertexSource, kBlurFragmentSource };
    GLuint stages[4] = { 0, 0, 0, 0 };
    bool compiled = true;
    for (int i = 0; i < 4 && compiled; ++i) {
        stages[i] = CompileStage(stageTypes[i], stageSources[i], stageLabels[i]);
        compiled = stages[i] != 0;
    }
    if (!compiled) {
        for (GLuint stage : stages)
            if (stage != 0)
                glDeleteShader(stage);
        return false;
    }
    program = LinkProgram(stages[0], stages[1], "modern_ui");
    blurProgram = LinkProgram(stages[2], stages[3], "modern_ui_blur");
    if (program == 0 || blurProgram == 0) {
        Destroy();
        return false;
    }

    uUseTexture = glGetUniformLocation(program, "uUseTexture");
    uTex = glGetUniformLocation(program, "uTex");
    uBlurTex = glGetUniformLocation(blurProgram, "uTex");
    uBlurSigma = glGetUniformLocation(blurProgram, "uBlurSigma");
    if (uUseTexture < 0 || uTex < 0 || uBlurSigma < 0 || uBlurTex < 0) {
        Core::Printf("(WW) Rend modern renderer shader uniforms missing (useTex=%d tex=%d blur=%d)\n", uUseTexture,
            uTex, uBlurSigma);
        Destroy();
        return false;
    }
    // The uniforms that never change are set once.
    glUseProgram(program);
    glUniform1i(uTex, 0);
    glUseProgram(blurProgram);
    glUniform1i(uBlurTex, 0);
    glUseProgram(0);

    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glGenBuffers(1, &indexBuffer);
    if (vertexArray == 0 || vertexBuffer == 0 || indexBuffer == 0) {
        Core::Printf("(WW) Rend modern renderer failed to allocate VAO/VBO/EBO.\n");
        Destroy();
        return false;
    }

    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    const auto attribute = [](GLuint location, GLint size, size_t offset) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(
            location, size, GL_FLOAT, GL_FALSE, sizeof(UploadVertex), reinterpret_cast<const void*>(offset));
    };
    attribute(0, 2, offsetof(UploadVertex, vertex) + offsetof(Vertex, x));
    attribute(1, 2, offsetof(UploadVertex, vertex) + offsetof(Vertex, u));
    attribute(2, 4, offsetof(UploadVertex, vertex) + offsetof(Vertex, r));
    attribute(3, 1, offsetof(UploadVertex, depth));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    ready = true;
    Core::Printf("Rend modern renderer initialized: OpenGL 4.6 core shader, VAO/VBO/EBO, glDrawElements path.\n");
    return true;
}

bool ModernRenderer::Draw(uint32_t mode, const Vertex* vertices, int32_t vertexCount, const uint32_t* indices,
    int32_t indexCount, float lineWidth, uint32_t texture, float blurSigma)
{
    if (!batchActive || !recording || !ready || vertices == nullptr || indices == nullptr || vertexCount <= 0
        || indexCount <= 0) {
        return false;
    }
    DrawKey key;
    key.mode = mode;
    key.texture = texture;
    // Line width matters to lines only; triangles of any width share a draw.
    key.lineWidth = mode == GL_LINES ? lineWidth : 1.0f;
    // Without a texture there is nothing to blur.
    key.blurSigma = texture != 0 && blurSigma > 0.0f ? blurSigma : 0.0f;
    key.state = state;
    list.AddPrimitive(key, vertices, vertexCount, indices, indexCount);
    return true;
}

void ModernRenderer::BeginRecording(int32_t width, int32_t height, uint64_t textureEpoch)
{
    viewportWidth = std::max(width, 1);
    viewportHeight = std::max(height, 1);
    list.Begin(viewportWidth, viewportHeight, textureEpoch);
    recording = true;
}

void ModernRenderer::DiscardRecording()
{
    recording = false;
}

void ModernRenderer::ApplyState(const DrawState& wanted, DrawState& current, bool& known)
{
    const auto toggle = [](GLenum capability, bool on) {
        if (on)
            glEnable(capability);
        else
            glDisable(capability);
    };
    if (!known || wanted.scissor.enabled != current.scissor.enabled)
        toggle(GL_SCISSOR_TEST, wanted.scissor.enabled);
    // The box outlives the switch, so it is set only when it differs.
    if (wanted.scissor.enabled
        && (!known || wanted.scissor.x != current.scissor.x || wanted.scissor.y != current.scissor.y
            || wanted.scissor.width != current.scissor.width || wanted.scissor.height != current.scissor.height))
        glScissor(wanted.scissor.x, wanted.scissor.y, wanted.scissor.width, wanted.scissor.height);
    if (!known || wanted.stencilTest != current.stencilTest)
        toggle(GL_STENCIL_TEST, wanted.stencilTest);
    if (!known || wanted.blend != current.blend)
        toggle(GL_BLEND, wanted.blend);
    current = wanted;
    known = true;
}

void ModernRenderer::Submit()
{
    recording = false;
    // Reordering by depth needs a depth buffer that holds every piece's
    // depth apart; the draws then clear it first.
    list.SetDepthOrdering(ready && TargetDepthBits() >= 24);
    list.Finish();
    stats = RenderStats {};
    stats.primitives = list.PrimitiveCount();
    stats.primitivesHidden = list.RemovedCount();
    stats.pixelsFilled = list.PixelsFilled();
    if (!ready || list.Empty())
        return;
    auto started = std::chrono::steady_clock::now();

    // The fixed part of every UI draw, set once for the submission.
    const bool depthOrdered = list.DepthOrdered();
    const auto bindPath = [this, depthOrdered] {
        glViewport(0, 0, viewportWidth, viewportHeight);
        if (depthOrdered) {
            // Equal depths belong to one primitive, whose later triangles
            // win where they overlap its earlier ones, as drawn in order.
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        glDisable(GL_CULL_FACE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindVertexArray(vertexArray);
        ++stats.vertexArrayBinds;
        glActiveTexture(GL_TEXTURE0);
    };
    bindPath();
    // Orphaning uploads: the driver gives the buffers fresh storage, so this
    // frame's data never waits for the last frame's draws.
    const std::vector<Vertex>& vertices = list.Vertices();
    const std::vector<float>& depths = list.Depths();
    const std::vector<uint32_t>& indices = list.Indices();
    static_assert(alignof(UploadVertex) == alignof(float));
    scratchUpload.resize(vertices.size() * sizeof(UploadVertex));
    auto* upload = reinterpret_cast<UploadVertex*>(scratchUpload.data());
    for (size_t i = 0; i < vertices.size(); ++i)
        upload[i] = { vertices[i], i < depths.size() ? depths[i] : 0.0f };
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratchUpload.size()), scratchUpload.data(),
        GL_STREAM_DRAW);
    ++stats.vertexUploads;
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
        indices.empty() ? nullptr : indices.data(), GL_STREAM_DRAW);
    ++stats.indexUploads;

    uint32_t boundProgram = 0;
    const auto useProgram = [&](uint32_t wanted) {
        if (wanted != boundProgram) {
            glUseProgram(wanted);
            boundProgram = wanted;
            ++stats.programBinds;
        }
    };
    DrawState current;
    bool stateKnown = false;
    bool depthWrites = true;
    // Every depth starts farthest; the scissor box must not limit the clear.
    const auto clearDepth = [&] {
        if (!depthOrdered)
            return;
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        depthWrites = true;
        glClearDepth(1.0);
        glClear(GL_DEPTH_BUFFER_BIT);
        stateKnown = false;
    };
    clearDepth();
    uint32_t boundTexture = 0;
    bool textureKnown = false;
    int useTexture = -1;
    float lineWidth = -1.0f;
    float blurSigma = -1.0f;

    for (const DrawList::Command& command : list.Commands()) {
        if (command.kind == DrawList::Command::Kind::External) {
            ++stats.externalDraws;
            // The other drawing is fixed-function GL: it must find no program,
            // vertex array, buffer or texture of ours bound.
            glUseProgram(0);
            glBindVertexArray(0);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glBindTexture(GL_TEXTURE_2D, 0);
            glDisable(GL_DEPTH_TEST);
            glDepthMask(GL_TRUE);
            list.RunExternal(command.external);
            // The other drawing leaves its own state behind: take ours up
            // again; the depths it left mean nothing to what follows.
            bindPath();
            clearDepth();
            boundProgram = 0;
            stateKnown = false;
            textureKnown = false;
            lineWidth = -1.0f;
            continue;
        }
        ApplyState(command.key.state, current, stateKnown);
        if (command.kind == DrawList::Command::Kind::StencilClip) {
            // The stencil buffer gets the rectangle (1 inside); every fragment
            // fails the test, so the colour buffer is untouched.
            useProgram(program);
            if (useTexture != 0) {
                glUniform1i(uUseTexture, 0);
                useTexture = 0;
            }
            glStencilMask(0xFF);
            glClearStencil(0);
            glClear(GL_STENCIL_BUFFER_BIT);
            glStencilFunc(GL_NEVER, 1, 0xFF);
            glStencilOp(GL_REPLACE, GL_KEEP, GL_KEEP);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(command.indexCount), GL_UNSIGNED_INT,
                reinterpret_cast<const void*>(static_cast<uintptr_t>(command.firstIndex) * sizeof(uint32_t)));
            ++stats.drawCalls;
            glStencilFunc(GL_EQUAL, 1, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
            continue;
        }
        if (depthOrdered && command.writesDepth != depthWrites) {
            glDepthMask(command.writesDepth ? GL_TRUE : GL_FALSE);
            depthWrites = command.writesDepth;
        }
        const DrawKey& key = command.key;
        const bool blur = key.blurSigma > 0.0f;
        useProgram(blur ? blurProgram : program);
        if (!textureKnown || key.texture != boundTexture) {
            glBindTexture(GL_TEXTURE_2D, key.texture);
            boundTexture = key.texture;
            textureKnown = true;
        }
        if (blur) {
            if (key.blurSigma != blurSigma) {
                glUniform1f(uBlurSigma, key.blurSigma);
                blurSigma = key.blurSigma;
            }
        } else {
            const int wanted = key.texture != 0 ? 1 : 0;
            if (wanted != useTexture) {
                glUniform1i(uUseTexture, wanted);
                useTexture = wanted;
            }
        }
        if (key.mode == GL_LINES && key.lineWidth != lineWidth) {
            glLineWidth(key.lineWidth);
            lineWidth = key.lineWidth;
        }
        glDrawElements(key.mode, static_cast<GLsizei>(command.indexCount), GL_UNSIGNED_INT,
            reinterpret_cast<const void*>(static_cast<uintptr_t>(command.firstIndex) * sizeof(uint32_t)));
        ++stats.drawCalls;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
    if (depthOrdered) {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    }
    gpuSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void ModernRenderer::Destroy()
{
    if (indexBuffer != 0) {
        glDeleteBuffers(1, &indexBuffer);
        indexBuffer = 0;
    }
    if (vertexBuffer != 0) {
        glDeleteBuffers(1, &vertexBuffer);
        vertexBuffer = 0;
    }
    if (vertexArray != 0) {
        glDeleteVertexArrays(1, &vertexArray);
        vertexArray = 0;
    }
    if (program != 0) {
        glDeleteProgram(program);
        program = 0;
    }
    if (blurProgram != 0) {
        glDeleteProgram(blurProgram);
        blurProgram = 0;
    }
    uUseTexture = -1;
    uTex = -1;
    uBlurTex = -1;
    uBlurSigma = -1;
    ready = false;
    batchActive = false;
    recording = false;
    nesting = 0;
}
