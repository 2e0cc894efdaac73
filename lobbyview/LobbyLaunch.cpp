// VarnelLobbyWindow: the engine launch with its start script.
//
// Placeholder until the engine launch lands: LaunchBattle does nothing yet.
#include "lobbyview/VarnelLobbyWindow.h"

void VarnelLobbyWindow::LaunchBattle()
{
}
