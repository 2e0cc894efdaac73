// GLColor: the toolkit's colour object, four floats read by the renderer and
// the widgets. Header only; depends on nothing.
#pragma once

class GLColor {
public:
    GLColor() = default;
    GLColor(float red, float green, float blue, float alpha = 1.0f)
        : r(red), g(green), b(blue), a(alpha)
    {
    }
    GLColor(const GLColor&) = default;
    GLColor& operator=(const GLColor&) = default;
    virtual ~GLColor() = default;

    void Set(float red, float green, float blue, float alpha)
    {
        r = red;
        g = green;
        b = blue;
        a = alpha;
    }

    float r { 0.0f };
    float g { 0.0f };
    float b { 0.0f };
    float a { 1.0f };
};
