// OpenGL switch save and restore for the toolkit's overlays, guarded by the
// presence of the core's renderer (which implies a current context). The
// scissor, stencil-test and blending switches belong to the renderer, which
// records them with every draw; the others are GL's own.
#include "widgets/GLRenderState.h"

#include "core/Rend.h"
#include "core/RendCoreAccess.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {

// Reads and changes a small set of OpenGL state and puts it back when a scope ends. The free
// functions check for the renderer first and do nothing, or return defaults, without it.
// GLStateSnapshot is built on them, saving on construction and restoring on destruction, while
// GLScissorScope does the same for the scissor through the renderer. Nested scopes must end in
// reverse order, or an outer state is overwritten by an inner one.
GLenum Capability(GLSwitch which)
{
    switch (which) {
    case GLSwitch::Texture2D:
        return GL_TEXTURE_2D;
    case GLSwitch::DepthTest:
        return GL_DEPTH_TEST;
    case GLSwitch::Blend:
        return GL_BLEND;
    case GLSwitch::StencilTest:
        return GL_STENCIL_TEST;
    }
    return GL_TEXTURE_2D;
}

bool HaveContext()
{
    return CoreRenderer() != nullptr;
}

} // namespace

bool IsGLSwitchOn(GLSwitch which)
{
    Rend* rend = CoreRenderer();
    if (!rend)
        return false;
    if (which == GLSwitch::Blend)
        return rend->BlendEnabled();
    if (which == GLSwitch::StencilTest)
        return rend->StencilTest();
    return glIsEnabled(Capability(which)) == GL_TRUE;
}

void SetGLSwitch(GLSwitch which, bool on)
{
    Rend* rend = CoreRenderer();
    if (!rend)
        return;
    // Goes through the renderer so that its record matches GL; a direct glEnable would change the
    // switch behind its back.
    if (which == GLSwitch::Blend) {
        rend->SetBlendEnabled(on);
        return;
    }
    if (which == GLSwitch::StencilTest) {
        rend->SetStencilTest(on);
        return;
    }
    if (on)
        glEnable(Capability(which));
    else
        glDisable(Capability(which));
}

// The earlier binding is not remembered, and GLStateSnapshot does not restore it either.
void BindNoTexture()
{
    if (HaveContext())
        glBindTexture(GL_TEXTURE_2D, 0);
}

GLBlendFactors CurrentBlendFactors()
{
    GLBlendFactors factors;
    if (!HaveContext())
        return factors;
    // These starting values are GL's own defaults for the two factors. Without a renderer the
    // function has already returned 0 for both.
    GLint source = GL_ONE;
    GLint destination = GL_ZERO;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    factors.source = source;
    factors.destination = destination;
    return factors;
}

void SetBlendFactors(const GLBlendFactors& factors)
{
    if (HaveContext())
        glBlendFunc(static_cast<GLenum>(factors.source), static_cast<GLenum>(factors.destination));
}

void UseAlphaBlending()
{
    if (HaveContext())
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

GLStateSnapshot::GLStateSnapshot()
{
    if (!HaveContext())
        return;
    m_valid = true;
    m_texture = IsGLSwitchOn(GLSwitch::Texture2D);
    m_depth = IsGLSwitchOn(GLSwitch::DepthTest);
    m_blend = IsGLSwitchOn(GLSwitch::Blend);
    m_stencil = IsGLSwitchOn(GLSwitch::StencilTest);
    m_factors = CurrentBlendFactors();
}

GLStateSnapshot::~GLStateSnapshot()
{
    // The renderer is checked again because it may have gone since construction; a snapshot taken
    // without one restores nothing.
    if (!m_valid || !HaveContext())
        return;
    SetGLSwitch(GLSwitch::Texture2D, m_texture);
    SetGLSwitch(GLSwitch::DepthTest, m_depth);
    SetGLSwitch(GLSwitch::Blend, m_blend);
    SetGLSwitch(GLSwitch::StencilTest, m_stencil);
    SetBlendFactors(m_factors);
}

// Answers from the saved values, not the current state, and gives false for every switch if there
// was no renderer at construction.
bool GLStateSnapshot::WasOn(GLSwitch which) const
{
    switch (which) {
    case GLSwitch::Texture2D:
        return m_texture;
    case GLSwitch::DepthTest:
        return m_depth;
    case GLSwitch::Blend:
        return m_blend;
    case GLSwitch::StencilTest:
        return m_stencil;
    }
    return false;
}

GLScissorScope::GLScissorScope()
{
    Rend* rend = CoreRenderer();
    m_valid = rend != nullptr;
    if (!m_valid)
        return;
    const ScissorBox box = rend->Scissor();
    m_wasOn = box.enabled;
    m_box[0] = box.x;
    m_box[1] = box.y;
    m_box[2] = box.width;
    m_box[3] = box.height;
    // Only the switch changes, so until ClipTo is called drawing is limited to the box that was
    // already set.
    ScissorBox on = box;
    on.enabled = true;
    rend->SetScissor(on);
}

GLScissorScope::~GLScissorScope()
{
    Rend* rend = CoreRenderer();
    if (!m_valid || !rend)
        return;
    rend->SetScissor({ m_wasOn, m_box[0], m_box[1], m_box[2], m_box[3] });
}

void GLScissorScope::ClipTo(double left, double top, double right, double bottom, int windowWidth, int windowHeight)
{
    if (!m_valid)
        return;
    const auto toX = [windowWidth](double x) { return std::clamp<long>(std::lround((x + 1.0) * 0.5 * windowWidth), 0, windowWidth); };
    const auto toY = [windowHeight](double y) { return std::clamp<long>(std::lround((y + 1.0) * 0.5 * windowHeight), 0, windowHeight); };
    // GL measures the scissor box from the lower left corner, so the bottom edge gives y. In an
    // 800 x 600 window, -0.5..0.5 both ways gives x 200, y 150, width 400 and height 300.
    const long x0 = toX(left);
    const long y0 = toY(bottom);
    // Both edges are rounded before subtracting, so neighbouring cells share the same pixel
    // border; an empty or inverted rectangle becomes 1 pixel wide.
    const long w = std::max(toX(right) - x0, 1L);
    const long h = std::max(toY(top) - y0, 1L);
    if (Rend* rend = CoreRenderer())
        rend->SetScissor({ true, static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(w),
            static_cast<int32_t>(h) });
}
