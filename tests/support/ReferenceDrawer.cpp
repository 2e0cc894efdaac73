// One primitive at a time: the drawing the batched renderer is checked against.
#include "support/ReferenceDrawer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>

namespace ombrixtest {
namespace {

// Replays a DrawList journal through OpenGL with a shader program of its own. The constructor
// compiles and links that program and sets up one vertex array with a vertex and an index buffer;
// Draw then refills both buffers for each recorded primitive, sets that primitive's state and
// issues its draw call. Positions reach gl_Position unchanged, so the list's vertices must already
// be in normalised device coordinates. If the program cannot be built, m_program stays 0 and Draw
// returns without touching GL.
const char* const kVertex = R"(#version 460 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
out vec2 vUV;
out vec4 vColor;
void main()
{
    vUV = aUV;
    vColor = aColor;
    gl_Position = vec4(aPos, 0.0, 1.0);
}
)";

// Colour, texture times colour, or the 5x5 Gaussian blur of the texture.
const char* const kFragment = R"(#version 460 core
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
    } else if (uBlurSigma <= 0.0) {
        FragColor = texture(uTex, vUV) * vColor;
    } else {
        vec2 texelStep = vec2(1.0) / max(vec2(textureSize(uTex, 0)), vec2(1.0));
        vec4 sum = vec4(0.0);
        float weights = 0.0;
        for (int y = -2; y <= 2; ++y) {
            for (int x = -2; x <= 2; ++x) {
                float w = exp(-float(x * x + y * y) / (2.0 * uBlurSigma * uBlurSigma));
                sum += texture(uTex, vUV + vec2(float(x), float(y)) * texelStep) * w;
                weights += w;
            }
        }
        FragColor = (sum / max(weights, 0.000001)) * vColor;
    }
}
)";

// Returns 0 when compilation fails, after deleting the shader object, so the caller has nothing to
// release.
GLuint Stage(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

void Switch(GLenum capability, bool on)
{
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

// Each entry sets all three switches, on or off, so none leaks from the entry before. The scissor
// box goes to GL as recorded, which means window pixels counted from the lower left corner.
void ApplyState(const DrawState& state)
{
    Switch(GL_SCISSOR_TEST, state.scissor.enabled);
    if (state.scissor.enabled)
        glScissor(state.scissor.x, state.scissor.y, state.scissor.width, state.scissor.height);
    Switch(GL_STENCIL_TEST, state.stencilTest);
    Switch(GL_BLEND, state.blend);
}

} // namespace

ReferenceDrawer::ReferenceDrawer()
{
    const GLuint vertex = Stage(GL_VERTEX_SHADER, kVertex);
    const GLuint fragment = Stage(GL_FRAGMENT_SHADER, kFragment);
    if (vertex != 0 && fragment != 0) {
        const GLuint program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked == GL_TRUE)
            m_program = program;
        else
            glDeleteProgram(program);
    }
    // Deleting 0 is ignored, so a failed stage needs no check. Shaders attached to a linked
    // program are only marked here and live until the program is deleted.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (m_program == 0)
        return;
    m_useTexture = glGetUniformLocation(m_program, "uUseTexture");
    m_blurSigma = glGetUniformLocation(m_program, "uBlurSigma");
    m_texture = glGetUniformLocation(m_program, "uTex");
    GLuint names[2] = { 0, 0 };
    glGenVertexArrays(1, &m_vertexArray);
    glGenBuffers(2, names);
    m_vertexBuffer = names[0];
    m_indexBuffer = names[1];
    glBindVertexArray(m_vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    // The vertex array remembers this binding, so binding the array again in Draw brings the index
    // buffer back. GL_ARRAY_BUFFER is not remembered that way and is bound separately.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, r)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Needs the context current. Both buffers are generated together, so one test covers the pair.
ReferenceDrawer::~ReferenceDrawer()
{
    GLuint names[2] = { m_vertexBuffer, m_indexBuffer };
    if (m_vertexBuffer != 0)
        glDeleteBuffers(2, names);
    if (m_vertexArray != 0)
        glDeleteVertexArrays(1, &m_vertexArray);
    if (m_program != 0)
        glDeleteProgram(m_program);
}

void ReferenceDrawer::Draw(const DrawList& list, int width, int height)
{
    if (!Ready())
        return;
    const std::vector<Vertex>& vertices = list.Vertices();
    // Kept as a lambda because it must run again after each external callback, which may leave
    // other GL state bound.
    const auto bind = [&] {
        glViewport(0, 0, width, height);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(m_program);
        glUniform1i(m_texture, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(m_vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    };
    bind();
    for (const DrawList::JournalEntry& entry : list.Journal()) {
        if (entry.kind == DrawList::Command::Kind::External) {
            list.RunExternal(entry.external);
            bind();
            continue;
        }
        ApplyState(entry.key.state);
        // Only this entry's vertices are uploaded, so its indices must count from firstVertex:
        // with firstVertex 8 and vertexCount 4, vertices 8 to 11 become 0 to 3.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(entry.vertexCount * sizeof(Vertex)),
            vertices.data() + entry.firstVertex, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(entry.indices.size() * sizeof(uint32_t)),
            entry.indices.data(), GL_STREAM_DRAW);
        if (entry.kind == DrawList::Command::Kind::StencilClip) {
            glUniform1i(m_useTexture, 0);
            // The mask also governs glClear, so it is opened before the clear.
            glStencilMask(0xFF);
            glClearStencil(0);
            glClear(GL_STENCIL_BUFFER_BIT);
            // GL_NEVER rejects every fragment, so no colour is written, while GL_REPLACE on that
            // failure stores 1 under the shape. This relies on the entry's state having the
            // stencil test enabled.
            glStencilFunc(GL_NEVER, 1, 0xFF);
            glStencilOp(GL_REPLACE, GL_KEEP, GL_KEEP);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(entry.indices.size()), GL_UNSIGNED_INT, nullptr);
            // Later entries with the stencil test on now draw only where the value is 1, until
            // another clip entry rebuilds it.
            glStencilFunc(GL_EQUAL, 1, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
            continue;
        }
        glBindTexture(GL_TEXTURE_2D, entry.key.texture);
        glUniform1i(m_useTexture, entry.key.texture != 0 ? 1 : 0);
        // Zero or less selects plain sampling. With sigma 2, the texel at offset (2, 2) weighs
        // exp(-8/8), about 0.37, against 1 at the centre.
        glUniform1f(m_blurSigma, entry.key.blurSigma);
        if (entry.key.mode == GL_LINES)
            glLineWidth(entry.key.lineWidth);
        glDrawElements(entry.key.mode, static_cast<GLsizei>(entry.indices.size()), GL_UNSIGNED_INT, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
}

} // namespace ombrixtest
