// The layout rules a painted frame must keep, checked on what a recording
// canvas kept: every text measured by its glyphs' real extent (one glyph cell
// per byte, the font's ascent and descent), every control, cell and column the
// painters marked, and every fill in drawing order. A frame breaks a rule when
// two texts overlap, a text runs outside the control, cell or column it was
// drawn in, a fill drawn after a text covers it, or a text runs outside the
// view or the clip it was drawn under. Layers started by an overlay (a modal
// box, a drop-down list) are checked among themselves: what they cover is
// meant to be covered.
#pragma once

#include "lobbyview/LobbyCanvas.h"

#include <string>
#include <vector>

namespace ombrixtest {

// One sentence per broken rule, naming the texts (and the box or fill)
// involved; empty when the frame keeps every rule.
std::vector<std::string> CheckLayout(lobbyview::RecordingCanvas& canvas);

} // namespace ombrixtest
