// VarnelLobbyView: construction, character input and the bound text field.
#include "lobbyview/VarnelLobbyView.h"

#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <algorithm>
#include <string>

namespace {

// Sets up the view over its owning window and routes each typed byte into the text field that
// window has in focus. The view holds no text itself: OnChar edits the window's strings directly,
// and the server host, port and user name are copied on into the window's lobby state so that both
// agree. DrawTextField goes the other way, reading focus and caret from the same window for
// painting.
constexpr int32_t kPortMaximum = 65535;

// The port field takes digits only: the current digits ("" for port 0) grow
// by one while there are at most four, and the number is kept within 0..65535.
void TypePortDigit(VarnelLobbyWindow& window, char c)
{
    if (c < '0' || c > '9')
        return;
    const int32_t port = window.settings.server_port;
    // Port 0 counts as an empty field, so typing 8 gives 8, and a typed 0 leaves it empty.
    std::string digits = port == 0 ? std::string() : std::to_string(port);
    if (digits.size() > kServerPortDigits - 1)
        return;
    digits.push_back(c);
    // The length check above keeps stoi within range; 6553 followed by 6 makes 65536, which is
    // stored as 65535.
    const int32_t value = std::min(std::stoi(digits), kPortMaximum);
    window.settings.server_port = value;
    window.lobby.serverPort = value;
}

void TypeChatCharacter(VarnelLobbyWindow& window, char c)
{
    // Runs before the length check, so even a character dropped by a full input resets the history
    // position and the stash.
    window.chat.chatHistoryIndex = -1;
    window.chat.chatStash.clear();
    if (window.chat.chatInput.size() >= kChatInputLimit)
        return;
    const int32_t length = static_cast<int32_t>(window.chat.chatInput.size());
    // The stored caret may lie outside the text, and inserting there would be undefined: with
    // "abc" a caret of 7 becomes 3, the end.
    window.chat.chatCaret = std::clamp(window.chat.chatCaret, 0, length);
    window.chat.chatInput.insert(window.chat.chatInput.begin() + window.chat.chatCaret, c);
    ++window.chat.chatCaret;
}

} // namespace

VarnelLobbyView::VarnelLobbyView(VarnelLobbyWindow* owner)
    : m_owner(owner)
{
    id = kLobbyViewId;
    alignment = "CenterMiddle";
    sx1 = 0.0;
    sy1 = 0.0;
    sx2 = 1.0;
    sy2 = 1.0;
    parent = owner;
    userData = owner;
    resizable = false;
    movable = false;
}

VarnelLobbyView::~VarnelLobbyView() = default;

bool VarnelLobbyView::OnChar(char c)
{
    if (!m_owner)
        return false;
    VarnelLobbyWindow& window = *m_owner;
    const int32_t field = window.focusedField;
    // The range test relies on the address and map search ids being the lowest and highest of the
    // fields. The cast matters where char is signed: bytes from 128 up, as in UTF-8 text, would
    // otherwise be negative and rejected as control bytes.
    if (field < kFieldServerAddress || field > kFieldMapSearch || static_cast<unsigned char>(c) < 32)
        return false;

    switch (field) {
    case kFieldServerAddress:
        VarnelLobbyWindow::AppendCharWithin(c, window.serverAddressDraft, kServerAddressLimit);
        break;
    case kFieldServerHost:
        VarnelLobbyWindow::AppendCharWithin(c, window.settings.server_host, kServerHostLimit);
        window.lobby.serverHost = window.settings.server_host;
        break;
    case kFieldServerPort:
        TypePortDigit(window, c);
        break;
    case kFieldUserName:
        // The rule sees the one new character, not the whole name; a refused one still counts as
        // handled.
        if (!window.AcceptUserNameText(std::string(1, c)))
            break;
        VarnelLobbyWindow::AppendCharWithin(c, window.settings.username, kUserNameLimit);
        window.lobby.ownName = window.settings.username;
        break;
    case kFieldPassword:
        VarnelLobbyWindow::AppendCharWithin(c, window.settings.password, kPasswordLimit);
        break;
    case kFieldEmail:
        VarnelLobbyWindow::AppendCharWithin(c, window.settings.registration_email, kEmailLimit);
        break;
    case kFieldVerificationCode:
        VarnelLobbyWindow::AppendCharWithin(c, window.agreementCode, kVerificationCodeLimit);
        break;
    case kFieldTabLabels:
        VarnelLobbyWindow::AppendCharWithin(c, window.topButtonsText, kTabLabelsLimit);
        break;
    case kFieldChatInput:
        TypeChatCharacter(window, c);
        break;
    case kFieldMapSearch:
        VarnelLobbyWindow::AppendCharWithin(c, window.sync.mapSearch, kMapSearchLimit);
        break;
    default:
        return false;
    }
    return true;
}

void VarnelLobbyView::DrawTextField(const std::string& label, const std::string& value, bool masked,
    int32_t fieldId, double x, double top, double x1)
{
    // Without an owner the context keeps its defaults, so the field can still be drawn.
    lobbyview::TextFieldContext context;
    if (m_owner) {
        context.hasOwner = true;
        context.focusedField = m_owner->focusedField;
        context.chatCaret = m_owner->chat.chatCaret;
    }
    lobbyview::DrawTextField(clickRegions, context, label, value, masked, fieldId, x, top, x1);
}
