// OpenGL switch save and restore for the toolkit's overlays, guarded by the
// presence of the core's renderer (which implies a current context).
#include "widgets/GLRenderState.h"

#include "core/RendCoreAccess.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {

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
    return HaveContext() && glIsEnabled(Capability(which)) == GL_TRUE;
}

void SetGLSwitch(GLSwitch which, bool on)
{
    if (!HaveContext())
        return;
    if (on)
        glEnable(Capability(which));
    else
        glDisable(Capability(which));
}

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
    if (!m_valid || !HaveContext())
        return;
    SetGLSwitch(GLSwitch::Texture2D, m_texture);
    SetGLSwitch(GLSwitch::DepthTest, m_depth);
    SetGLSwitch(GLSwitch::Blend, m_blend);
    SetGLSwitch(GLSwitch::StencilTest, m_stencil);
    SetBlendFactors(m_factors);
}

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
    m_valid = HaveContext();
    if (!m_valid)
        return;
    m_wasOn = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    GLint box[4] = { 0, 0, 0, 0 };
    glGetIntegerv(GL_SCISSOR_BOX, box);
    std::copy(box, box + 4, m_box);
    glEnable(GL_SCISSOR_TEST);
}

GLScissorScope::~GLScissorScope()
{
    if (!m_valid)
        return;
    glScissor(m_box[0], m_box[1], m_box[2], m_box[3]);
    if (!m_wasOn)
        glDisable(GL_SCISSOR_TEST);
}

void GLScissorScope::ClipTo(double left, double top, double right, double bottom, int windowWidth, int windowHeight)
{
    if (!m_valid)
        return;
    const auto toX = [windowWidth](double x) { return std::clamp<long>(std::lround((x + 1.0) * 0.5 * windowWidth), 0, windowWidth); };
    const auto toY = [windowHeight](double y) { return std::clamp<long>(std::lround((y + 1.0) * 0.5 * windowHeight), 0, windowHeight); };
    const long x0 = toX(left);
    const long y0 = toY(bottom);
    const long w = std::max(toX(right) - x0, 1L);
    const long h = std::max(toY(top) - y0, 1L);
    glScissor(static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLsizei>(w), static_cast<GLsizei>(h));
}
