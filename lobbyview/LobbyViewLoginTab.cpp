// VarnelLobbyView: the Login tab. Server address with its two presets, host,
// port, account, password, e-mail and verification code fields (the two
// secrets always masked), the connection status and the connect/login/register
// buttons. It only paints and records regions; the mouse handling carries the
// actions out.
#include "lobbyview/VarnelLobbyView.h"

#include "lobby/LobbyServerPresets.h"
#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyTextLayout.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <algorithm>
#include <array>
#include <string>

using namespace lobbyview;

namespace {

// Vertical distance between the tops of two consecutive fields.
constexpr double kFieldStep = 0.052;
constexpr double kButtonHeight = 0.045;

struct LoginButton {
    const char* label;
    int32_t action;
    double left;   // offset from the tab's left edge
    double right;  // offset from the tab's left edge; 0 means "the host field's right edge"
};

constexpr std::array<LoginButton, 4> kFirstRow { {
    { "Connect (C)", kActionConnect, 0.0, 0.14 },
    { "Login (L)", kActionLogin, 0.152, 0.28 },
    { "Logout", kActionLogout, 0.292, 0.41 },
    { "Scan Local (S)", kActionRescanContent, 0.422, 0.0 },
} };

constexpr std::array<LoginButton, 2> kSecondRow { {
    { "Register", kActionRegister, 0.0, 0.14 },
    { "Confirm Code", kActionConfirmAgreement, 0.152, 0.315 },
} };

constexpr std::array<const char*, 3> kHelpTexts {
    "Email is optional for servers that allow it. Servers that require email send a verification code; "
    "enter it, then press Confirm Code.",
    "Click a field to edit. Tab changes field, Enter logs in or confirms code, Escape clears focus.",
    "VARNEL_ENGINE and VARNEL_CONTENT_PATH are still read from the environment for now.",
};

} // namespace

void VarnelLobbyView::DrawLoginTab(double x0, double y0, double x1, double)
{
    if (!m_owner)
        return;
    const VarnelLobbyWindow& window = *m_owner;
    const varnellobby::Settings& settings = window.settings;

    const double textWidth = std::max(x1 - x0 - 0.02, 0.06);
    const double presetX = std::max(std::min(x0 + 0.59, x1 - 0.258), x0 + 0.39);
    const double hostRight = std::min(x0 + 0.59, x1);
    const double addressRight = std::min(x1, presetX - 0.018);
    const double shortRight = std::min(x0 + 0.26, x1);
    const double accountRight = std::min(x0 + 0.36, x1);
    const double emailRight = std::min(x0 + 0.48, x1);

    DrawTextField("Lobby", window.ServerAddressFieldText(), false, kFieldServerAddress, x0, y0, addressRight);
    DrawButton(clickRegions, varnellobby::LobbyServerPresetText(0), kActionServerPreset, 0, presetX, y0 - 0.008,
        std::min(presetX + 0.215, x1), y0 - 0.048);
    DrawButton(clickRegions, varnellobby::LobbyServerPresetText(1), kActionServerPreset, 1, presetX, y0 - 0.056,
        std::min(presetX + 0.258, x1), y0 - 0.096);

    double y = y0 - 0.11;
    DrawTextField("Host", settings.server_host, false, kFieldServerHost, x0, y, hostRight);
    y -= kFieldStep;
    DrawTextField("Port", std::to_string(settings.server_port), false, kFieldServerPort, x0, y, shortRight);
    y -= kFieldStep;
    DrawTextField("User", settings.username, false, kFieldUserName, x0, y, accountRight);
    y -= kFieldStep;
    // The password and the verification code are only ever shown as one "*"
    // per character.
    DrawTextField("Password", settings.password, true, kFieldPassword, x0, y, accountRight);
    y -= kFieldStep;
    DrawTextField("Email", settings.registration_email, false, kFieldEmail, x0, y, emailRight);
    y -= kFieldStep;
    DrawTextField("Code", window.agreementCode, true, kFieldVerificationCode, x0, y, shortRight);

    const double statusY = y - 0.07;
    DrawTextPx("Status", 16, LobbyGreenColor, x0, statusY);
    const std::string status = window.ConnectionStatusText();
    DrawTextPx(status, 16, window.lobby.connected ? LobbyLimeColor : LobbyRedColor, x0 + 0.1, statusY);
    // The last refusal or failure, in the same row until the next attempt;
    // the Log tab keeps the whole line.
    if (!window.loginNotice.empty()) {
        const double noticeX = x0 + 0.1 + TextWidth(status + "  ", 16);
        DrawWrappedText(window.loginNotice, 16, LobbyRedColor, 1, noticeX, statusY, x1 - noticeX);
    }

    auto drawRow = [&](const auto& buttons, double top) {
        for (const LoginButton& button : buttons) {
            const double right = button.right > 0.0 ? std::min(x0 + button.right, x1) : hostRight;
            DrawButton(clickRegions, button.label, button.action, 0, x0 + button.left, top, right,
                top - kButtonHeight);
        }
    };
    const double firstRowTop = statusY - 0.056;
    drawRow(kFirstRow, firstRowTop);
    const double secondRowTop = firstRowTop - 0.066;
    drawRow(kSecondRow, secondRowTop);

    double helpY = secondRowTop - 0.07;
    for (const char* help : kHelpTexts)
        helpY = DrawWrappedText(help, 13, LobbyGreenColor, 2, x0, helpY, textWidth) - 0.01;
}
