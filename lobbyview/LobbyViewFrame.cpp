// VarnelLobbyView: the per-frame frame (outer frame, "Lobby" column, tab strip,
// active tab, frame-rate footer, modal box).
#include "lobbyview/VarnelLobbyView.h"

#include "core/UiZoom.h"
#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyRegionTrace.h"
#include "lobbyview/LobbyTextLayout.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>

using namespace lobbyview;

namespace {

constexpr std::array<const char*, 8> kDefaultTabNames { "Login", "Log", "Chat", "Battles", "Room", "Sync",
    "Downloads", "Settings" };
// One pixel in x units when the window width is unknown.
constexpr double kFallbackPixel = 0.0015625;
constexpr size_t kModalLineLimit = 12;
constexpr uint64_t kBlinkPeriodMs = 260;
constexpr uint64_t kRateSampleMs = 199;

const GLColor kTabYellow { 1.0f, 1.0f, 0.0f, 1.0f };
const GLColor kTabHoverFill { 0.08f, 0.78f, 0.08f, 1.0f };
const GLColor kTabActiveFill { 0.8f, 0.1f, 0.1f, 1.0f };
const GLColor kTabFill { 0.5f, 0.02f, 0.02f, 1.0f };
const GLColor kTabBlinkHoverFill { 1.0f, 0.26f, 0.18f, 1.0f };
const GLColor kFooterFill { 0.018f, 0.036f, 0.046f, 0.94f };
const GLColor kFooterLine { 0.82f, 0.78f, 0.24f, 1.0f };
const GLColor kFooterText { 0.92f, 0.95f, 0.99f, 1.0f };
const GLColor kModalDim { 0.0f, 0.0f, 0.0f, 0.62f };
const GLColor kModalFill { 0.04f, 0.052f, 0.066f, 0.98f };

std::string TabLabel(const VarnelLobbyWindow* window, size_t index)
{
    if (window && index < window->settings.lobby_top_buttons.size()
        && !window->settings.lobby_top_buttons[index].empty())
        return window->settings.lobby_top_buttons[index];
    return kDefaultTabNames[index];
}

} // namespace

void VarnelLobbyView::Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY)
{
    x1 = rx1;
    y1 = ry1;
    x2 = rx2;
    y2 = ry2;
    const double X1 = rx1 + offsetX;
    const double Y1 = ry1 + offsetY;
    const double X2 = rx2 + offsetX;
    const double Y2 = ry2 + offsetY;
    clickRegions.clear();

    DrawFilledRect(LobbyInkColor, X1, Y1, X2, Y2);
    const FrameRect inner { X1 + 0.014, Y1 - 0.014, X2 - 0.014, Y2 + 0.014 };
    DrawFilledRect(LobbyShadeColor, inner.left, inner.top, inner.right, inner.bottom);
    DrawBorderLine(inner.left, inner.top, inner.right, inner.top, 1.4);

    const int32_t tab = m_owner ? m_owner->activeTab : kTabLogin;
    const double panelWidth = std::clamp(0.27 * (inner.right - inner.left), 0.3, 0.43);
    const double panelLeft = (inner.right - 0.01) - panelWidth;
    const double contentLeft = inner.left + 0.01;
    const double contentRight = tab == kTabRoom ? inner.right - 0.01 : panelLeft - 0.01;
    const double contentTop = inner.top - 0.012;
    const double contentBottom = inner.bottom + 0.012;

    DrawSectionHeader("Lobby", contentLeft, contentTop, contentRight, contentBottom);
    DrawTabStrip(contentLeft, contentTop, contentRight);

    const double bodyLeft = contentLeft + 0.02;
    const double bodyTop = contentTop - 0.075;
    const double bodyRight = contentRight - 0.02;
    const double bodyBottom = contentBottom + 0.018;
    switch (tab) {
    case kTabLogin:
        DrawLoginTab(bodyLeft, bodyTop, bodyRight, bodyBottom);
        break;
    case kTabLog:
        DrawLogTab(bodyLeft, bodyTop, bodyRight, bodyBottom);
        break;
    case kTabChat:
        DrawChatTab(bodyLeft, bodyTop, bodyRight, bodyBottom);
        break;
    case kTabBattles:
        DrawBattlesTab(bodyLeft, bodyTop, bodyRight, bodyBottom);
        break;
    case kTabRoom:
        DrawRoomTab(bodyLeft, bodyTop, bodyRight, bodyBottom);
        break;
    case kTabSync:
        DrawSyncTab(bodyLeft, bodyTop, bodyRight, bodyBottom);
        break;
    case kTabDownloads:
        DrawDownloadsTab(bodyLeft, bodyTop, bodyRight, bodyBottom);
        break;
    case kTabSettings:
        DrawSettingsTab(bodyLeft, bodyTop, bodyRight, bodyBottom);
        break;
    default:
        break;
    }
    if (tab != kTabRoom)
        DrawBattleDetails(panelLeft, contentTop, inner.right - 0.01, contentBottom);

    DrawRateFooter(inner);
    if (m_owner && m_owner->modalOpen)
        DrawModalDialog(inner.left, inner.top, inner.right, inner.bottom);
    TraceClickRegions(clickRegions);
}

void VarnelLobbyView::DrawTabStrip(double contentLeft, double contentTop, double contentRight)
{
    LobbyCanvas& canvas = ActiveCanvas();
    const int32_t activeTab = m_owner ? m_owner->activeTab : kTabLogin;
    double limit = contentRight - 0.01;
    if (activeTab == kTabRoom) {
        const double a = contentLeft + 0.02;
        const double b = contentRight - 0.02;
        const double c = std::clamp(0.34 * (b - a), 0.46, 0.62);
        limit = std::max(b - c - 0.014, a);
    }
    const double ty = contentTop - 0.012;
    const double tb = ty - 0.044;
    const int32_t windowWidth = canvas.WindowWidth();
    const double u = windowWidth > 0 ? 2.0 / windowWidth : kFallbackPixel;

    const uint64_t ticks = canvas.TicksMs();
    const bool flashing = m_owner && m_owner->privateMessageFlashUntil > static_cast<double>(ticks) * 0.001;
    const bool blinkPhase = flashing && (ticks / kBlinkPeriodMs) % 2 == 0;

    double x = contentLeft + 0.01;
    for (size_t i = 0; i < kDefaultTabNames.size(); ++i) {
        if (x >= limit)
            break;
        const std::string label = TabLabel(m_owner, i);
        const double x2 = x + std::max(TextWidth(label, 14) + 26.0 * u, 92.0 * u);
        const bool hovered = IsHovered(x, ty, x2, tb);
        const bool active = static_cast<int32_t>(i) == activeTab;

        if (i == kTabChat && blinkPhase) {
            DrawFilledRect(hovered ? kTabBlinkHoverFill : LobbyRedColor, x, ty, x2, tb);
            DrawLine(LobbyYellowColor, x, ty, x2, ty, 1.4);
            DrawThinLine(LobbyYellowColor, x, tb, x2, tb);
            DrawTextPx(label, 14, LobbyLimeColor, x + 0.006, ty - 0.016);
        } else {
            DrawFilledRect(hovered ? kTabHoverFill : active ? kTabActiveFill : kTabFill, x, ty, x2, tb);
            DrawLine(kTabYellow, x, ty, x2, ty, active ? 2.0 : 1.4);
            DrawThinLine(kTabYellow, x, tb, x2, tb);
            DrawThinLine(kTabYellow, x, ty, x, tb);
            DrawThinLine(kTabYellow, x2, ty, x2, tb);
            DrawTextPx(label, 14, kTabYellow, x + 0.006, ty - 0.016);
        }
        clickRegions.push_back({ x, ty, x2, tb, kActionTab, static_cast<int32_t>(i), {} });
        if (active) {
            DrawLine(kTabYellow, x + 0.006, ty - 0.039, x2 - 0.006, ty - 0.039, 2.0);
            DrawLine(kTabYellow, x, ty, x2, ty, 1.4);
        }
        x = x2 + 4.0 * u;
    }
}

void VarnelLobbyView::DrawRateFooter(const FrameRect& inner)
{
    LobbyCanvas& canvas = ActiveCanvas();
    if (!m_owner || !m_owner->showRateFooter || !canvas.HasRenderer() || !canvas.HasText() || !canvas.HasPlatform())
        return;
    const double fr = inner.right - 0.016;
    const double fl = fr - 0.41;
    const double fb = inner.bottom + 0.018;
    const double ft = fb + 0.046;
    const double bt = ft - 0.008;
    const double bb = bt - 0.03;
    const double px1 = fr - 0.01;
    const double px0 = px1 - 0.034;
    const double mx1 = px0 - 0.01;
    const double mx0 = mx1 - 0.034;

    // Frames drawn per second since the last sample: the window's real rate
    // while it is drawn. An idle window draws nothing, and the footer's own
    // change does not make it draw (the text is drawn uncounted below).
    const uint64_t now = canvas.TicksMs();
    const uint64_t drawn = canvas.HasFrameTiming() ? canvas.FramesDrawn() : 0;
    if (!rateSampleValid || now < rateSampleMs || drawn < rateSampleFrames) {
        rateSampleValid = true;
        rateSampleMs = now;
        rateSampleFrames = drawn;
    } else if (now - rateSampleMs > kRateSampleMs) {
        rateShown = static_cast<double>(drawn - rateSampleFrames) * 1000.0 / static_cast<double>(now - rateSampleMs);
        rateSampleMs = now;
        rateSampleFrames = drawn;
    }
    char text[96];
    std::snprintf(text, sizeof text, "FPS %.1f | Rate %d", rateShown,
        static_cast<int>(std::lround(canvas.TargetRate())));

    DrawFilledRect(kFooterFill, fl, ft, fr, fb);
    DrawThinLine(kFooterLine, fl, ft, fr, ft);
    DrawThinLine(kFooterLine, fl, fb, fr, fb);
    DrawThinLine(kFooterLine, mx0 - 0.006, ft + 0.004, mx0 - 0.006, fb - 0.004);
    canvas.SetUncounted(true);
    canvas.DrawTextRightAligned(text, ScaleUiPixels(22, 10, 48), kFooterText, static_cast<float>(mx0 - 0.014),
        static_cast<float>(ft - 0.014));
    canvas.SetUncounted(false);
    DrawButton(clickRegions, "-", kActionRateDown, 0, mx0, bt, mx1, bb);
    DrawButton(clickRegions, "+", kActionRateUp, 0, px0, bt, px1, bb);
}

void VarnelLobbyView::DrawModalDialog(double x0, double top, double x1, double bottom)
{
    if (!m_owner)
        return;
    const VarnelLobbyWindow& window = *m_owner;
    DrawFilledRect(kModalDim, x0, top, x1, bottom);

    const double bw = std::min(0.88 * (x1 - x0), 1.12);
    const double bh = std::min(0.82 * (top - bottom), 0.78);
    const double left = (x0 + x1 - bw) / 2.0;
    const double right = left + bw;
    const double boxTop = (top + bottom + bh) / 2.0;
    const double boxBottom = boxTop - bh;
    DrawFilledRect(kModalFill, left, boxTop, right, boxBottom);
    DrawLine(LobbyRedColor, left, boxTop, right, boxTop, 2.0);
    DrawBorderLine(left, boxBottom, right, boxBottom, 1.2);
    DrawBorderLine(left, boxTop, left, boxBottom, 1.2);
    DrawBorderLine(right, boxTop, right, boxBottom, 1.2);

    const std::string title = !window.modalTitle.empty() ? window.modalTitle
        : window.modalConfirm                            ? std::string("Confirm")
                                                         : std::string("Sync failed");
    DrawTextPx(title, 18, LobbyRedColor, left + 0.026, boxTop - 0.045);
    DrawTextDefault(window.modalConfirm ? "This action modifies local Varnel RTS data files."
                                        : "The lobby could not sync one or more required content items.",
        LobbyGreenColor, left + 0.026, boxTop - 0.086);

    const double lineWidth = std::max(bw - 0.052, 0.12);
    double y = boxTop - 0.13;
    size_t drawn = 0;
    std::istringstream lines(window.modalText);
    std::string line;
    while (drawn < kModalLineLimit && y > boxBottom + 0.105 && std::getline(lines, line)) {
        // Blank lines (nothing but whitespace) take no room.
        if (line.find_first_not_of(" \t\r\v\f") == std::string::npos)
            continue;
        y = DrawWrappedText(line, 13, drawn == 0 ? LobbyYellowColor : LobbyLimeColor, 3, left + 0.026, y,
                lineWidth)
            - 0.006;
        ++drawn;
    }
    if (drawn == 0)
        DrawTextDefault("Unable to find a working download source.", LobbyLimeColor, left + 0.026, y);

    const double by = boxBottom + 0.07;
    if (window.modalConfirm) {
        DrawButton(clickRegions, "No", kActionCloseModal, 0, right - 0.26, by, right - 0.15, by - 0.044);
        DrawButton(clickRegions, "Yes", kActionAcceptModal, 0, right - 0.13, by, right - 0.026, by - 0.044);
    } else {
        DrawButton(clickRegions, "OK", kActionCloseModal, 0, right - 0.13, by, right - 0.026, by - 0.044);
    }
}
