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

// The scissor test's state and box, saved so that a widget can clip its
// texts cell by cell and put the scissor back afterwards.
class GLScissorScope {
public:
    // Saves the state and switches the scissor test on.
    GLScissorScope();
    GLScissorScope(const GLScissorScope&) = delete;
    GLScissorScope& operator=(const GLScissorScope&) = delete;
    ~GLScissorScope();

    // Scissors to an NDC rectangle (top above bottom) converted to window
    // pixels, clamped into the window and at least 1 x 1.
    void ClipTo(double left, double top, double right, double bottom, int windowWidth, int windowHeight);

private:
    bool m_valid { false };
    bool m_wasOn { false };
    int m_box[4] { 0, 0, 0, 0 };
};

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
