// The toolkit's shared theme colours, created once on first use and never
// freed; callers copy the values into their own colours.
#pragma once

#include "core/GLColor.h"

const GLColor* ThemeAccentColor();
const GLColor* ThemePanelColor();
// The border colour of restyled buttons.
const GLColor* ThemeBorderColor();
