// The lobby view's palette of eleven colours, shared by every painter of the
// view, and the fixed colours inside its controls. Set once at start-up and
// never changed.
#pragma once

#include "core/GLColor.h"

extern const GLColor LobbyRedColor;
extern const GLColor LobbyVioletColor;
extern const GLColor LobbyGreenColor;
extern const GLColor LobbyLimeColor;
extern const GLColor LobbySteelColor;
extern const GLColor LobbyYellowColor;
extern const GLColor LobbySkyColor;
extern const GLColor LobbyNavyColor;
extern const GLColor LobbySlateColor;
extern const GLColor LobbyShadeColor;
extern const GLColor LobbyInkColor;

namespace lobbyview {

extern const GLColor kToggleOnColor;
extern const GLColor kToggleOnHoverColor;
extern const GLColor kToggleOffColor;
extern const GLColor kToggleOffHoverColor;
extern const GLColor kToggleBoxOnColor;
extern const GLColor kToggleBoxOffColor;
extern const GLColor kToggleMarkColor;
extern const GLColor kSelectorSelectedColor;
extern const GLColor kSectionHeaderFillColor;
extern const GLColor kSectionHeaderLineColor;
extern const GLColor kFieldFocusedFillColor;
extern const GLColor kFieldFillColor;
// Tables and lists of the tabs: header strip and alternating row fills.
extern const GLColor kListHeaderFillColor;
extern const GLColor kListEvenRowColor;
extern const GLColor kListOddRowColor;

} // namespace lobbyview
