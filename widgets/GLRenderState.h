// Saving and restoring the few OpenGL switches the toolkit's overlays change
// (2D texturing, depth test, blending, stencil test, blend factors). Every
// call does nothing while the core has no renderer, so drawing code stays
// safe without a GL context.
#pragma once

enum class GLSwitch {
    Texture2D,
    DepthTest,
    Blend,
    StencilTest,
};

bool IsGLSwitchOn(GLSwitch which);
void SetGLSwitch(GLSwitch which, bool on);
// Unbinds the 2D texture.
void BindNoTexture();

struct GLBlendFactors {
    int source { 0 };
    int destination { 0 };
};
GLBlendFactors CurrentBlendFactors();
void SetBlendFactors(const GLBlendFactors& factors);
// Source alpha over one minus source alpha.
void UseAlphaBlending();

// Remembers the four switches and the blend factors and puts them back on destruction.
class GLStateSnapshot {
public:
    GLStateSnapshot();
    GLStateSnapshot(const GLStateSnapshot&) = delete;
    GLStateSnapshot& operator=(const GLStateSnapshot&) = delete;
    ~GLStateSnapshot();

    bool WasOn(GLSwitch which) const;

private:
    bool m_valid { false };
    bool m_texture { false };
    bool m_depth { false };
    bool m_blend { false };
    bool m_stencil { false };
    GLBlendFactors m_factors;
};
