// Helpers the text and table widgets share: the loaded font, the fixed cell
// width text is laid out on, and the placement of a widget in its parent
// window by its fractions. Relies on the core's renderer and the window geometry.
#pragma once

#include <cstdint>

class GLChildWindow;
class TTF;

// The core renderer's text renderer when its font is loaded, else null.
TTF* LoadedFont();
// Width of one glyph cell in NDC at a pixel size (0 or less counts as 1):
// the atlas cell width with a loaded font, else half the size.
double CharCellWidthNdc(const GLChildWindow* widget, int32_t px);
// The widget's rectangle in its parent window from its fractions, inset by
// half the window's border; false without a parent or for an empty rectangle.
bool PlaceInParentWindow(const GLChildWindow& widget, double& left, double& top, double& right, double& bottom);
