// Shared theme colours; function-local statics give the thread-safe one-time creation.
#include "core/Theme.h"

const GLColor* ThemeAccentColor()
{
    static const GLColor* const color = new GLColor(1.0f, 1.0f, 0.0f, 1.0f);
    return color;
}

const GLColor* ThemePanelColor()
{
    static const GLColor* const color = new GLColor(0.96f, 0.98f, 1.0f, 1.0f);
    return color;
}

const GLColor* ThemeBorderColor()
{
    static const GLColor* const color = new GLColor(0.70f, 0.78f, 0.92f, 1.0f);
    return color;
}
