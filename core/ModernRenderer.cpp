// The GL 4.6 core-profile drawing path: shader program, vertex array and
// buffers, and the indexed draw every primitive and every text run ends in.
#include "core/ModernRenderer.h"

#include "core/Core.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cstddef>

namespace {

const char* const kVertexSource = R"(#version 460 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform mat4 uProjection;
out vec2 vUV;
out vec4 vColor;
void main()
{
    vUV = aUV;
    vColor = aColor;
    gl_Position = uProjection * vec4(aPos.x, aPos.y, 0.0, 1.0);
}
)";

const char* const kFragmentSource = R"(#version 460 core
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uUseTexture;
uniform float uBlurSigma;
out vec4 FragColor;
void main()
{
    if (uUseTexture == 0) {
        FragColor = vColor;
        return;
    }
    if (uBlurSigma <= 0.0001) {
        FragColor = texture(uTex, vUV) * vColor;
        return;
    }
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

    GLuint vertexStage = CompileStage(GL_VERTEX_SHADER, kVertexSource, "modern_ui.vs");
    GLuint fragmentStage = CompileStage(GL_FRAGMENT_SHADER, kFragmentSource, "modern_ui.fs");
    if (vertexStage == 0 || fragmentStage == 0) {
        if (vertexStage != 0) {
            glDeleteShader(vertexStage);
        }
        if (fragmentStage != 0) {
            glDeleteShader(fragmentStage);
        }
        return false;
    }

    program = glCreateProgram();
    if (program != 0) {
        glAttachShader(program, vertexStage);
        glAttachShader(program, fragmentStage);
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            char log[1024] = {};
            GLsizei length = 0;
            glGetProgramInfoLog(program, sizeof(log), &length, log);
            Core::Printf("(WW) Rend shader link failed (%s): %s\n", "modern_ui", log);
            glDeleteProgram(program);
            program = 0;
        }
    }
    glDeleteShader(vertexStage);
    glDeleteShader(fragmentStage);
    if (program == 0) {
        return false;
    }

    uProjection = glGetUniformLocation(program, "uProjection");
    uUseTexture = glGetUniformLocation(program, "uUseTexture");
    uTex = glGetUniformLocation(program, "uTex");
    uBlurSigma = glGetUniformLocation(program, "uBlurSigma");
    if (uProjection < 0 || uUseTexture < 0 || uTex < 0 || uBlurSigma < 0) {
        Core::Printf("(WW) Rend modern renderer shader uniforms missing (projection=%d useTex=%d tex=%d blur=%d)\n",
            uProjection, uUseTexture, uTex, uBlurSigma);
        Destroy();
        return false;
    }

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
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, r)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    ready = true;
    Core::Printf("Rend modern renderer initialized: OpenGL 4.6 core shader, VAO/VBO/EBO, glDrawElements path.\n");
    return true;
}

bool ModernRenderer::Draw(uint32_t mode, const Vertex* vertices, int32_t vertexCount, const uint32_t* indices,
    int32_t indexCount, float lineWidth, uint32_t texture)
{
    if (!batchActive || !ready || vertices == nullptr || indices == nullptr || vertexCount <= 0
        || indexCount <= 0) {
        return false;
    }
    auto started = std::chrono::steady_clock::now();

    glBindVertexArray(vertexArray);
    // The element buffer binding is part of the vertex array; the array buffer
    // binding is not, so bind it for the upload.
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount) * static_cast<GLsizeiptr>(sizeof(Vertex)),
        vertices, GL_DYNAMIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount) * 4, indices, GL_DYNAMIC_DRAW);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(uUseTexture, texture != 0 ? 1 : 0);
    glUniform1f(uBlurSigma, 0.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (mode == GL_LINES) {
        glLineWidth(lineWidth);
    }
    glDrawElements(mode, indexCount, GL_UNSIGNED_INT, nullptr);

    gpuSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return true;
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
    uProjection = -1;
    uUseTexture = -1;
    uTex = -1;
    ready = false;
    batchActive = false;
    nesting = 0;
}
