// Helpers the text and table widgets share: the loaded font, the fixed cell
// width text is laid out on, and the placement of a widget in its parent
// window by its fractions. Relies on the core's renderer and the window geometry.
#pragma once

#include <cstdint>

class GLChildWindow;
class GLColor;
class TTF;

// The core renderer's text renderer when its font is loaded, else null.
TTF* LoadedFont();
// Width of one glyph cell in NDC at a pixel size (0 or less counts as 1):
// the atlas cell width with a loaded font, else half the size.
double CharCellWidthNdc(const GLChildWindow* widget, int32_t px);
// The widget's rectangle in its parent window from its fractions, inset by
// half the window's border; false without a parent or for an empty rectangle.
bool PlaceInParentWindow(const GLChildWindow& widget, double& left, double& top, double& right, double& bottom);

// Deletes a widget-owned colour and clears the pointer.
void ReleaseColor(GLColor*& color);

// The caret and selection rules the text widgets share. A selection exists
// when both ends are 0 or more and differ; its range is [lo, hi) with both
// ends clamped into 0..length.
bool SelectionExists(int32_t anchor, int32_t end);
void SelectionBounds(int32_t anchor, int32_t end, int32_t length, int32_t& lo, int32_t& hi);
// Moves the caret to the index clamped into 0..length. With extend the
// selection grows from the old caret (or its existing anchor); without it
// the selection collapses at the caret.
void MoveCaretWithin(int32_t index, bool extend, int32_t length, int32_t& caret, int32_t& anchor, int32_t& end);
// A missing end collapses the selection at the caret; both ends are clamped.
void ClampSelection(int32_t caret, int32_t length, int32_t& anchor, int32_t& end);
