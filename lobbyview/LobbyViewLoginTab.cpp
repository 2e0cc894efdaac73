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
#include <vector>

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

    // The label column is as wide as the longest label; the boxes keep their
    // widths and move right by what it grew.
    double labelColumn = 0.13;
    for (const char* label : { "Lobby", "Host", "Port", "User", "Password", "Email", "Code" })
        labelColumn = std::max(labelColumn, FieldLabelWidth(label));
    const double grown = labelColumn - 0.13;
    const double fieldHeight = FieldHeight();
    const double fieldStep = std::max(kFieldStep, fieldHeight + 0.01);
    const double buttonHeight = FitHeight(kButtonHeight, 14);

    const std::string preset0 = varnellobby::LobbyServerPresetText(0);
    const std::string preset1 = varnellobby::LobbyServerPresetText(1);
    const double textWidth = std::max(x1 - x0 - 0.02, 0.06);
    // The presets are as wide as their host:port labels; their column moves
    // left as far as that needs.
    const double presetWidth0 = std::max(0.215, ButtonWidthFor(preset0));
    const double presetWidth1 = std::max(0.258, ButtonWidthFor(preset1));
    const double presetX = std::max(std::min(x0 + 0.59, x1 - std::max({ 0.258, presetWidth0, presetWidth1 })), x0 + 0.39);
    // Each box holds as many characters as the layout meant it to (29 for the
    // host, 21 for the e-mail, 13 for the account, 7 for port and code), and
    // the whole text an empty box shows, where the row has room, however wide
    // the font's cells are.
    const auto holding = [&](double right, size_t characters) {
        const size_t shown = std::max(characters, FieldPlaceholderLength());
        return std::min(std::max(x0 + right + grown, x0 + labelColumn + 0.022 + TextWidth(shown, 15)), x1);
    };
    const double hostRight = holding(0.59, 29);
    const double addressRight = std::min(x1, presetX - 0.018);
    const double shortRight = holding(0.26, 7);
    const double accountRight = holding(0.36, 13);
    const double emailRight = holding(0.48, 21);

    const auto field = [&](const char* label, const std::string& value, bool masked, int32_t id, double top,
                           double right) {
        TextFieldContext context;
        context.hasOwner = true;
        context.focusedField = window.focusedField;
        context.chatCaret = window.chat.chatCaret;
        context.labelColumn = labelColumn;
        lobbyview::DrawTextField(clickRegions, context, label, value, masked, id, x0, top, right);
    };
    field("Lobby", window.ServerAddressFieldText(), false, kFieldServerAddress, y0, addressRight);
    const double preset0Top = y0 - 0.008;
    const double preset0Bottom = preset0Top - std::max(0.04, buttonHeight);
    DrawButton(clickRegions, preset0, kActionServerPreset, 0, presetX, preset0Top,
        std::min(presetX + presetWidth0, x1), preset0Bottom);
    const double preset1Top = preset0Bottom - 0.008;
    const double preset1Bottom = preset1Top - std::max(0.04, buttonHeight);
    DrawButton(clickRegions, preset1, kActionServerPreset, 1, presetX, preset1Top,
        std::min(presetX + presetWidth1, x1), preset1Bottom);

    double y = std::min(y0 - 0.11, preset1Bottom - 0.014);
    field("Host", settings.server_host, false, kFieldServerHost, y, hostRight);
    y -= fieldStep;
    field("Port", std::to_string(settings.server_port), false, kFieldServerPort, y, shortRight);
    y -= fieldStep;
    field("User", settings.username, false, kFieldUserName, y, accountRight);
    y -= fieldStep;
    // The password and the verification code are only ever shown as one "*"
    // per character.
    field("Password", settings.password, true, kFieldPassword, y, accountRight);
    y -= fieldStep;
    field("Email", settings.registration_email, false, kFieldEmail, y, emailRight);
    y -= fieldStep;
    field("Code", window.agreementCode, true, kFieldVerificationCode, y, shortRight);

    // The status text follows its label; a long one wraps onto a second line.
    const double statusY = std::min(y - 0.07, LineBelow(y - fieldHeight, 0.012, 16));
    DrawTextPx("Status", 16, LobbyGreenColor, x0, statusY);
    const double statusX = x0 + std::max(0.1, TextWidth("Status", 16) + 0.02);
    const double statusWidth = std::max(x1 - statusX, 0.06);
    double statusEnd = DrawWrappedText(window.ConnectionStatusText(), 16,
        window.lobby.connected ? LobbyLimeColor : LobbyRedColor, 2, statusX, statusY, statusWidth);
    // The last refusal or failure, under the connection status until the next
    // attempt; the Log tab keeps the whole line.
    if (!window.loginNotice.empty())
        statusEnd = DrawWrappedText(window.loginNotice, 16, LobbyRedColor, 2, statusX, statusEnd, statusWidth);

    auto drawRow = [&](const auto& buttons, double top) {
        std::vector<RowSlot> slots;
        for (const LoginButton& button : buttons)
            slots.push_back({ button.left, button.right > 0.0 ? button.right : hostRight - x0,
                ButtonWidthFor(button.label) });
        const std::vector<Span> spans = PlaceRow(x0, slots);
        for (size_t i = 0; i < buttons.size(); ++i)
            DrawButton(clickRegions, buttons[i].label, buttons[i].action, 0, spans[i].x0, top,
                std::max(std::min(spans[i].x1, x1), spans[i].x0 + ButtonWidthFor(buttons[i].label)),
                top - buttonHeight);
    };
    const double firstRowTop = std::min(statusY - 0.056, GlyphBottom(statusEnd + TextLineHeight(16), 16) - 0.012);
    drawRow(kFirstRow, firstRowTop);
    const double secondRowTop = firstRowTop - std::max(0.066, buttonHeight + 0.012);
    drawRow(kSecondRow, secondRowTop);

    double helpY = std::min(secondRowTop - 0.07, LineBelow(secondRowTop - buttonHeight, 0.012, 13));
    // Each help text whole, on as many lines as the width needs.
    for (const char* help : kHelpTexts)
        helpY = DrawWrappedText(help, 13, LobbyGreenColor, 4, x0, helpY, textWidth) - 0.01;
}
