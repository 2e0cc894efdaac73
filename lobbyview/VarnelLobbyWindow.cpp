// VarnelLobbyWindow (placeholder): lifecycle and the frame-rate step.
#include "lobbyview/VarnelLobbyWindow.h"

#include "core/Core.h"

#include <algorithm>
#include <cmath>

VarnelLobbyWindow::VarnelLobbyWindow(int64_t windowId)
    : GLWindow(windowId)
{
}

VarnelLobbyWindow::~VarnelLobbyWindow() = default;

bool VarnelLobbyWindow::Init()
{
    const bool ok = GLWindow::Init();
    m_initialized = true;
    return ok;
}

void VarnelLobbyWindow::Deinit()
{
    if (!m_initialized)
        return;
    m_initialized = false;
    GLWindow::Deinit();
}

void VarnelLobbyWindow::AdjustRateLimit(float step)
{
    if (!g_core)
        return;
    g_core->rate = std::clamp(g_core->rate + step, 1.0f, 1000.0f);
    g_core->ClampRates();
    m_lobbyLog.push_back("rate set to " + std::to_string(static_cast<long>(std::lround(g_core->rate))));
}
