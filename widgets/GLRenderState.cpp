// OpenGL switch save and restore for the toolkit's overlays, guarded by the
// presence of the core's renderer (which implies a current context).
#include "widgets/GLRenderState.h"

#include "core/RendCoreAccess.h"

#include <GL/gl.h>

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
