// The view palette and the controls' fixed colours.
#include "lobbyview/LobbyPalette.h"

// Gives the colours that LobbyPalette.h declares their single definitions, so every painter reads
// the same objects. The header must stay included here: a const at namespace scope is otherwise
// private to its file, and other files would fail to link. The fourth component is 1 everywhere
// except in LobbyShadeColor (0.96) and kSectionHeaderFillColor (0.98).
const GLColor LobbyRedColor { 1.0f, 0.2f, 0.12f, 1.0f };
const GLColor LobbyVioletColor { 0.78f, 0.38f, 1.0f, 1.0f };
const GLColor LobbyGreenColor { 0.06f, 0.68f, 0.16f, 1.0f };
const GLColor LobbyLimeColor { 0.1f, 1.0f, 0.24f, 1.0f };
const GLColor LobbySteelColor { 0.12f, 0.42f, 0.56f, 1.0f };
const GLColor LobbyYellowColor { 1.0f, 0.95f, 0.05f, 1.0f };
const GLColor LobbySkyColor { 0.25f, 0.65f, 1.0f, 1.0f };
const GLColor LobbyNavyColor { 0.055f, 0.09f, 0.13f, 1.0f };
const GLColor LobbySlateColor { 0.09f, 0.16f, 0.21f, 1.0f };
const GLColor LobbyShadeColor { 0.025f, 0.035f, 0.048f, 0.96f };
const GLColor LobbyInkColor { 0.01f, 0.016f, 0.024f, 1.0f };

namespace lobbyview {

const GLColor kListHeaderFillColor { 0.035f, 0.048f, 0.06f, 1.0f };
const GLColor kListEvenRowColor { 0.018f, 0.03f, 0.04f, 1.0f };
const GLColor kListOddRowColor { 0.012f, 0.022f, 0.032f, 1.0f };
const GLColor kToggleOnColor { 0.1f, 0.55f, 0.25f, 1.0f };
const GLColor kToggleOnHoverColor { 0.16f, 0.68f, 0.32f, 1.0f };
const GLColor kToggleOffColor { 0.45f, 0.2f, 0.2f, 1.0f };
const GLColor kToggleOffHoverColor { 0.58f, 0.28f, 0.28f, 1.0f };
const GLColor kToggleBoxOnColor { 0.2f, 0.95f, 0.35f, 1.0f };
const GLColor kToggleBoxOffColor { 0.85f, 0.3f, 0.3f, 1.0f };
const GLColor kToggleMarkColor { 0.0f, 0.0f, 0.0f, 1.0f };
// Equal to kToggleOnColor but a separate object, so a change to one does not carry over to the
// other.
const GLColor kSelectorSelectedColor { 0.1f, 0.55f, 0.25f, 1.0f };
const GLColor kSectionHeaderFillColor { 0.012f, 0.02f, 0.03f, 0.98f };
const GLColor kSectionHeaderLineColor { 0.05f, 0.16f, 0.22f, 1.0f };
const GLColor kFieldFocusedFillColor { 0.025f, 0.055f, 0.06f, 1.0f };
const GLColor kFieldFillColor { 0.012f, 0.02f, 0.028f, 1.0f };

} // namespace lobbyview
