// VarnelLobbyWindow: the user's lobby actions (connect, server address, login,
// registration, e-mail code, join, battle status, team, ally, side, colour),
// the side-name lookup, the keyboard with field editing, paste and chat
// history, and the frame-rate step. Field rules live in lobby/LobbyFieldText.
#include "lobbyview/VarnelLobbyView.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include "content/AssetlinkLibrary.h"
#include "content/ContentNames.h"
#include "content/LocalContentScan.h"
#include "core/Core.h"
#include "lobby/LobbyFieldText.h"
#include "lobby/LobbyProtocol.h"
#include "lobby/LobbyText.h"
#include "lobby/StartScript.h"

#include <SDL.h>

#include <algorithm>
#include <limits>
#include <cmath>

using namespace varnellobby;

namespace {

constexpr int32_t kMaxTeam = 15;

// Sides of a game that neither the content library nor the game names.
const std::vector<std::string>& DefaultSideNames()
{
    static const std::vector<std::string> sides { "Side 1", "Side 2" };
    return sides;
}

// Maps an index of either sign into 0..count - 1. C++ keeps the sign in %, so the second step is
// needed: -1 of 2 gives -1, then 1. A count of 0 is treated as 1 and yields 0, which avoids
// dividing by zero.
int32_t WrapIndex(int32_t index, int32_t count)
{
    const int32_t n = std::max(count, 1);
    return ((index % n) + n) % n;
}

bool IsEnterKey(int key)
{
    return key == SDLK_RETURN || key == SDLK_KP_ENTER;
}

} // namespace

// Returns true when the attempt was handed to the client, not when a connection exists. Without a
// usable host it drops the three pending actions, so none of them fires on a later connection.
// Callers must raise their pending flag before the call; raised afterwards, it would survive a
// refusal.
bool VarnelLobbyWindow::ConnectToServer()
{
    if (settings.server_host.empty() || IsPlaceholderAddress(settings.server_host)) {
        loginPending = false;
        registrationPending = false;
        confirmationPending = false;
        NoteLoginFailure("connect blocked: no lobby server set; type one into Lobby or Host, or set VARNEL_LOBBY_HOST");
        return false;
    }
    client.Connect(settings.server_host, settings.server_port);
    return true;
}

// State from the previous connection, above all handshakeReceived, is reset before the client is
// called. If the old flag stayed set, Login could send at once instead of queueing until the new
// server has answered.
void VarnelLobbyWindow::Connect()
{
    loginNotice.clear();
    registrationAccepted = false;
    settings.Save();
    handshakeReceived = false;
    userInfoRequested.clear();
    noRanks = false;
    if (!settings.username.empty() && !settings.password.empty())
        loginPending = true;
    AppendLog("connecting to " + ServerAddressText());
    ConnectToServer();
}

// settings holds the address ConnectToServer uses and lobby holds a second copy, so both must
// change together. Nothing is saved or connected here; Connect does both.
void VarnelLobbyWindow::SetServerAddress(const std::string& text)
{
    const ServerAddress address = ParseServerAddress(text, settings.server_port);
    settings.server_host = address.host;
    settings.server_port = address.port;
    lobby.serverHost = address.host;
    lobby.serverPort = address.port;
}

// Runs in stages. Without a connection it queues and connects; connected but before the handshake
// it only queues; after the handshake it saves the settings and sends the login.
void VarnelLobbyWindow::Login()
{
    // A negative colour means none was chosen yet. The hash of the normalised name modulo the
    // palette size picks the entry, so names that normalise alike get the same colour during a
    // run. This happens even when the login below is refused.
    if (room.localColour < 0) {
        const std::string name = settings.username.empty() ? lobby.ownName : settings.username;
        room.localColour
            = kBattleColorPalette[std::hash<std::string> {}(NormalizeName(name)) % kBattleColorPalette.size()];
    }
    loginNotice.clear();
    if (lobby.loggedIn) {
        AppendLog("login ignored: already logged in as " + lobby.ownName);
        return;
    }
    if (settings.username.empty()) {
        NoteLoginFailure("login blocked: username is empty");
        return;
    }
    // A name from the settings file or the environment is checked as the
    // field checks a typed one: a blank would shift the password digest into
    // the words that are logged and shown.
    if (HoldsBlankOrControl(settings.username)) {
        AppendLog("login blocked: the user name holds a blank or a control character");
        return;
    }
    if (!lobby.connected) {
        loginPending = true;
        AppendLog("login queued until connected");
        ConnectToServer();
        return;
    }
    if (!handshakeReceived) {
        loginPending = true;
        AppendLog("login queued until server handshake");
        return;
    }
    settings.Save();
    client.Send(ComposeLogin(settings.username, settings.password));
}

// Follows the stages of Login but also demands a password; the e-mail address may be empty.
// Queueing a registration cancels a queued confirmation, and ConfirmAgreement does the reverse, so
// queueing one never leaves the other waiting too.
void VarnelLobbyWindow::Register()
{
    loginNotice.clear();
    if (settings.username.empty()) {
        NoteLoginFailure("registration blocked: username is empty");
        return;
    }
    if (HoldsBlankOrControl(settings.username)) {
        AppendLog("registration blocked: the user name holds a blank or a control character");
        return;
    }
    if (settings.password.empty()) {
        NoteLoginFailure("registration blocked: password is empty");
        return;
    }
    if (!lobby.connected) {
        registrationPending = true;
        confirmationPending = false;
        AppendLog("registration queued until connected");
        ConnectToServer();
        return;
    }
    if (!handshakeReceived) {
        registrationPending = true;
        confirmationPending = false;
        AppendLog("registration queued until server handshake");
        return;
    }
    settings.Save();
    registrationPending = false;
    client.Send(ComposeRegister(settings.username, settings.password, settings.registration_email));
}

void VarnelLobbyWindow::ConfirmAgreement()
{
    loginNotice.clear();
    if (agreementCode.empty()) {
        NoteLoginFailure("confirmation blocked: enter the email verification code first");
        return;
    }
    if (!lobby.connected) {
        registrationPending = false;
        confirmationPending = true;
        AppendLog("confirmation queued until connected");
        ConnectToServer();
        return;
    }
    if (!handshakeReceived) {
        registrationPending = false;
        confirmationPending = true;
        AppendLog("confirmation queued until server handshake");
        return;
    }
    confirmationPending = false;
    client.Send(ComposeConfirmAgreement(agreementCode));
}

void VarnelLobbyWindow::JoinSelectedBattle()
{
    room.roomNotice.clear();
    if (!RequireLoggedIn("join battle"))
        return;
    BattleInfo* battle = SelectedBattle();
    if (battle == nullptr) {
        ReportRefusal("no selected battle to join");
        return;
    }
    const int32_t battleId = battle->id;
    // A negative roomBattleId means no room. Only a change to another battle sends LEAVEBATTLE and
    // resets the room's state; joining the battle one is already in skips this step and just sends
    // the join again.
    if (room.roomBattleId >= 0 && room.roomBattleId != battleId) {
        AppendLog("leaving current battle before joining " + std::to_string(battleId));
        client.Send("LEAVEBATTLE");
        room.rejoinPending = false;
        room.roomBattleId = -1;
        lobby.roomUsers.clear();
        room.startRects.clear();
        room.autobalance = false;
        room.teamAllyEditPending = false;
    }
    room.restoreBattleStatus = true;
    room.rejoinBattleId = battleId;
    room.localReady = settings.last_ready;
    room.localSpectator = settings.last_spectator;
    lobby.roomUsers.clear();
    room.rejoinPending = false;
    // The script password is kept when the same battle is joined again and made anew otherwise.
    // With 12 stored as the last battle, joining 12 reuses the stored password, while joining 15
    // creates and saves a new one.
    if (battleId != settings.last_battle_id || settings.last_script_password.empty()) {
        settings.last_battle_id = battleId;
        settings.last_script_password = RandomScriptPassword();
        settings.Save();
    }
    battle->scriptPassword = settings.last_script_password;
    client.Send(ComposeJoinBattle(battleId, "", settings.last_script_password));
    activeTab = kTabRoom;
}

// Applies the choice at once: fields, saved settings and the own row change without waiting for an
// answer, then one message carries the complete state. SetTeam and SetAlly differ in this, as they
// wait for the host.
void VarnelLobbyWindow::SetLocalBattleStatus(bool ready, bool spectator)
{
    room.roomNotice.clear();
    if (!RequireLoggedIn("battle status update"))
        return;
    const bool leftSpectating = room.localSpectator && !spectator;
    room.localReady = ready;
    room.localSpectator = spectator;
    // This comes before the own row and the message are filled from localTeam and localAlly, so a
    // slot it changes reaches both.
    if (leftSpectating)
        AssignFreeSlot(true);
    settings.last_ready = ready;
    settings.last_spectator = spectator;
    settings.Save();
    if (RoomUser* own = OwnRoomRow()) {
        own->ready = room.localReady;
        own->spectator = room.localSpectator;
        own->team = room.localTeam;
        own->ally = room.localAlly;
    }
    AppendLog(std::string("local battle status requested: ") + (room.localSpectator ? "spectator" : "player")
        + (room.localReady ? " ready" : " wait") + " team=" + std::to_string(room.localTeam + 1)
        + " ally=" + std::to_string(room.localAlly + 1));
    client.Send(ComposeMyBattleStatus(room.localReady, room.localSpectator, room.localTeam, room.localAlly,
        room.localSide, room.localColour));
}

// The local colour and the own row change even without a login; only sending needs one. A colour
// chosen early is not lost, because later status messages carry room.localColour.
void VarnelLobbyWindow::SetBattleColor(int32_t colour)
{
    room.localColour = colour;
    const std::string own = NormalizeName(lobby.ownName);
    for (RoomUser& user : lobby.roomUsers) {
        if (NormalizeName(user.name) == own)
            user.colour = colour;
    }
    if (RequireLoggedIn("battle color update"))
        client.Send(ComposeMyBattleStatus(room.localReady, room.localSpectator, room.localTeam, room.localAlly,
            room.localSide, room.localColour));
}

// Asks for a team without changing localTeam: the old team and ally are remembered, and
// teamAllyEditPending blocks further team or ally edits until it is cleared. A request for 20 is
// clamped to 15 and logged as team 16.
void VarnelLobbyWindow::SetTeam(int32_t team)
{
    room.roomNotice.clear();
    if (!RequireLoggedIn("team edit"))
        return;
    if (room.teamAllyEditPending) {
        ReportRefusal("team edit ignored: waiting for host confirmation");
        return;
    }
    const int32_t requested = std::clamp(team, 0, kMaxTeam);
    if (requested == room.localTeam)
        return;
    if (IsTeamOrAllyTaken(requested, true)) {
        ReportRefusal("team " + std::to_string(requested + 1) + " is already occupied; choose a free team id");
        return;
    }
    room.teamAllyEditPending = true;
    room.previousTeam = room.localTeam;
    room.previousAlly = room.localAlly;
    AppendLog("requested team " + std::to_string(requested + 1) + "; waiting for host confirmation");
    client.Send(ComposeMyBattleStatus(room.localReady, room.localSpectator, requested, room.localAlly,
        room.localSide, room.localColour));
}

// Shares the pending flag with SetTeam, so only one of the two edits can be open at a time.
// Several players may belong to one ally, so there is no check for a taken number.
void VarnelLobbyWindow::SetAlly(int32_t ally)
{
    room.roomNotice.clear();
    if (!RequireLoggedIn("ally edit"))
        return;
    if (room.teamAllyEditPending) {
        ReportRefusal("ally edit ignored: waiting for host confirmation");
        return;
    }
    const int32_t requested = std::clamp(ally, 0, kMaxTeam);
    if (requested == room.localAlly)
        return;
    room.teamAllyEditPending = true;
    room.previousTeam = room.localTeam;
    room.previousAlly = room.localAlly;
    AppendLog("requested ally " + std::to_string(requested + 1) + "; waiting for host confirmation");
    client.Send(ComposeMyBattleStatus(room.localReady, room.localSpectator, room.localTeam, requested,
        room.localSide, room.localColour));
}

// Looks for another player with this team, or this ally when byTeam is false. Spectators hold no
// slot and are passed over. The own row is recognised by OwnName or the user name in the settings;
// while OwnName is empty, no row is skipped as the own one.
bool VarnelLobbyWindow::IsTeamOrAllyTaken(int32_t value, bool byTeam) const
{
    const std::string own = OwnName();
    for (const RoomUser& user : lobby.roomUsers) {
        if (user.spectator)
            continue;
        if (!own.empty() && (user.name == own || user.name == settings.username))
            continue;
        if ((byTeam ? user.team : user.ally) == value)
            return true;
    }
    return false;
}

// The index wraps, so stepping past either end continues at the other: with two sides, -1 selects
// 1 and 2 selects 0. The own row shows the choice at once.
void VarnelLobbyWindow::SetLocalSide(int32_t index)
{
    room.roomNotice.clear();
    if (!RequireLoggedIn("faction edit"))
        return;
    const std::vector<std::string> names = FactionNames();
    room.localSide = WrapIndex(index, static_cast<int32_t>(names.size()));
    const std::string name
        = names.empty() ? "Side " + std::to_string(room.localSide) : names[static_cast<size_t>(room.localSide)];
    room.sideChangePending = true;
    room.pendingSideIndex = room.localSide;
    room.pendingSideName = name;
    AppendLog("local side/faction set to " + name);
    if (RoomUser* own = OwnRoomRow())
        own->side = room.localSide;
    const std::string ownName = OwnName();
    // The script tag carries the side's name and may be left out; the battle status below carries
    // its index and is sent in either case.
    if (!ownName.empty()) {
        // Both go into a "key=value" script tag line: a blank, "=", ";" or a
        // line break in either would change what the host reads.
        if (IsSafeScriptTagValue(name) && IsSafeScriptTagValue(ownName))
            client.Send(ComposeSetScriptTagSide(ownName, name));
        else
            AppendLog("side not sent as a script tag: the side or player name holds a blank, \"=\", \";\" or a line break");
    }
    client.Send(ComposeMyBattleStatus(room.localReady, room.localSpectator, room.localTeam, room.localAlly,
        room.localSide, room.localColour));
}

// A pending choice wins over the index, so the name the user picked stays even if the list of
// names changes meanwhile. Otherwise the index is wrapped, since the list may be shorter than the
// one it was chosen from.
std::string VarnelLobbyWindow::LocalSideName()
{
    if (room.sideChangePending && !room.pendingSideName.empty())
        return room.pendingSideName;
    const std::vector<std::string> names = FactionNames();
    if (!names.empty())
        return names[static_cast<size_t>(WrapIndex(room.localSide, static_cast<int32_t>(names.size())))];
    return "Side " + std::to_string(room.localSide);
}

// Falls back from source to source down to the defaults, so the result is never empty. The answer,
// defaults included, is cached under the exact game name and stays until another game is asked for
// or factionCacheValid is cleared.
std::vector<std::string> VarnelLobbyWindow::FactionNames()
{
    const BattleInfo* battle = CurrentBattle();
    const std::string game = battle ? battle->game : std::string();
    if (sync.factionCacheValid && sync.factionCacheGame == game)
        return sync.factionCacheNames;
    // The game's archives through the engine's content library first, then
    // the side names the scan read from the game's own files.
    AssetlinkLibrary& library = AssetlinkLibrary::Instance();
    const bool bound = library.Load(settings, sync.content);
    std::vector<std::string> names;
    // Several entries may match the game; the first one that gives names ends the search.
    for (const LocalGameEntry& entry : sync.content.games) {
        if (!GameNamesMatch(entry, game))
            continue;
        if (bound)
            names = ReadArchiveSideNames(library, entry);
        if (names.empty())
            names = entry.sideNames;
        if (!names.empty())
            break;
    }
    if (names.empty())
        names = KnownGameSideNames(NormalizeName(game));
    if (names.empty())
        names = DefaultSideNames();
    sync.factionCacheGame = game;
    sync.factionCacheNames = names;
    sync.factionCacheValid = true;
    return names;
}

// Returns true when the key was used. The order of tests matters: an open dialog swallows every
// key, paste comes before the general Ctrl test, and a focused field takes plain keys before the
// shortcuts, so typing c or l in a field cannot connect or log in.
bool VarnelLobbyWindow::OnKey(int key, bool shift, bool ctrl, bool alt)
{
    if (modal.modalOpen) {
        if (key == SDLK_ESCAPE || key == SDLK_RETURN)
            CloseModal();
        return true;
    }
    const bool focused = focusedField != kFieldNone;
    if (focused && !alt && ((ctrl && key == SDLK_v) || (shift && key == SDLK_INSERT)))
        return PasteClipboard();
    // Ctrl+C copies the view's text selection; every other Ctrl key is not the window's.
    if (ctrl && !alt)
        return key == SDLK_c && view ? view->CopySelectionToClipboard() : false;
    if (ctrl || alt)
        return false;
    if (focused) {
        HandleFieldKey(key, shift);
        return true;
    }
    // SDL numbers the digit keys in sequence, so key 3 minus key 1 gives tab index 2.
    if (key >= SDLK_1 && key <= SDLK_8) {
        SetActiveTab(key - SDLK_1);
        return true;
    }
    // On the Battles tab the arrow, page, Home and End keys move the selected
    // row through the list as it is sorted; the list follows it.
    if (activeTab == kTabBattles && view) {
        // A page is one row less than is visible, so one row stays in sight: 10 visible rows give
        // a step of 9. The minimum of 1 keeps the key working in a very low window.
        const int32_t page = std::max(view->BattleRowsVisible() - 1, 1);
        // Far beyond a real list, yet half the int32_t range leaves room to add a row number
        // without overflow.
        const int32_t far = std::numeric_limits<int32_t>::max() / 2;
        int32_t step = 0;
        switch (key) {
        case SDLK_UP: step = -1; break;
        case SDLK_DOWN: step = 1; break;
        case SDLK_PAGEUP: step = -page; break;
        case SDLK_PAGEDOWN: step = page; break;
        case SDLK_HOME: step = -far; break;
        case SDLK_END: step = far; break;
        default: break;
        }
        if (step != 0) {
            view->StepBattleSelection(step);
            return true;
        }
    }
    switch (key) {
    case SDLK_RETURN:
        LaunchBattle();
        return true;
    case SDLK_c:
        Connect();
        return true;
    case SDLK_j:
        JoinSelectedBattle();
        return true;
    case SDLK_l:
        Login();
        return true;
    case SDLK_s:
        QueueLocalContentScan();
        return true;
    case SDLK_y:
        SyncSelectedBattle();
        return true;
    default:
        return false;
    }
}

// Apart from chat the fields have no caret, so Backspace and Delete both remove the last
// character. Host, port and user name also update their copies in lobby.
void VarnelLobbyWindow::HandleFieldKey(int key, bool shift)
{
    const int32_t field = focusedField;
    if (key == SDLK_BACKSPACE || key == SDLK_DELETE) {
        switch (field) {
        case kFieldServerAddress:
            // Only the text being edited changes; it is read on Enter or on
            // leaving the field.
            EraseLastChar(serverAddressDraft);
            break;
        case kFieldServerHost:
            EraseLastChar(settings.server_host);
            lobby.serverHost = settings.server_host;
            break;
        case kFieldServerPort:
            settings.server_port = PortWithoutLastDigit(settings.server_port);
            lobby.serverPort = settings.server_port;
            break;
        case kFieldUserName:
            EraseLastChar(settings.username);
            lobby.ownName = settings.username;
            break;
        case kFieldPassword:
            EraseLastChar(settings.password);
            break;
        case kFieldEmail:
            EraseLastChar(settings.registration_email);
            break;
        case kFieldVerificationCode:
            EraseLastChar(agreementCode);
            break;
        case kFieldTabLabels:
            EraseLastChar(topButtonsText);
            break;
        case kFieldMapSearch:
            EraseLastChar(sync.mapSearch);
            break;
        // Editing ends browsing in the history, so the stashed draft is dropped and the index
        // returns to -1. With abcd and caret 2, Backspace leaves acd and caret 1, Delete leaves
        // abd and caret 2.
        case kFieldChatInput: {
            chat.chatStash.clear();
            chat.chatHistoryIndex = -1;
            chat.chatCaret = std::clamp<int32_t>(chat.chatCaret, 0, static_cast<int32_t>(chat.chatInput.size()));
            const auto caret = static_cast<size_t>(chat.chatCaret);
            if (key == SDLK_BACKSPACE && caret > 0) {
                chat.chatInput.erase(caret - 1, 1);
                --chat.chatCaret;
            } else if (key == SDLK_DELETE && caret < chat.chatInput.size()) {
                chat.chatInput.erase(caret, 1);
            }
            break;
        }
        default:
            break;
        }
        return;
    }
    if (key == SDLK_TAB) {
        SetFocusedField(NextFieldOnTab(field, shift));
        activeTab = kTabLogin;
        return;
    }
    if (IsEnterKey(key)) {
        if (field == kFieldChatInput) {
            SendChatInput();
        } else if (field == kFieldMapSearch) {
            focusedField = kFieldNone;
        } else if (field == kFieldTabLabels) {
            const std::vector<std::string> labels = SplitTabLabels(topButtonsText);
            if (labels.empty()) {
                topButtonsText = JoinWithCommas(settings.lobby_top_buttons);
                AppendLog("lobby top buttons unchanged: field is empty");
            } else {
                settings.lobby_top_buttons = labels;
                settings.Save();
                AppendLog("updated lobby top buttons");
            }
            focusedField = kFieldNone;
        } else {
            // An address that does not read keeps the field open for a fix.
            if (field == kFieldServerAddress && !ApplyServerAddressDraft())
                return;
            SetFocusedField(kFieldNone);
            // Enter in the code field confirms; in the other login fields it logs in, or connects
            // first. Connect queues the login itself when name and password are set, so no Login
            // call is needed after it.
            if (field == kFieldVerificationCode)
                ConfirmAgreement();
            else if (lobby.connected)
                Login();
            else
                Connect();
        }
        return;
    }
    if (key == SDLK_ESCAPE) {
        SetFocusedField(kFieldNone);
        return;
    }
    if (field != kFieldChatInput)
        return;
    const auto length = static_cast<int32_t>(chat.chatInput.size());
    switch (key) {
    case SDLK_HOME:
        chat.chatCaret = 0;
        break;
    case SDLK_END:
        chat.chatCaret = length;
        break;
    case SDLK_RIGHT:
        chat.chatCaret = std::min(chat.chatCaret + 1, length);
        break;
    case SDLK_LEFT:
        chat.chatCaret = std::max(chat.chatCaret - 1, 0);
        break;
    case SDLK_DOWN:
        StepChatHistory(1);
        break;
    case SDLK_UP:
        StepChatHistory(-1);
        break;
    default:
        break;
    }
}

// Returns false only when no field has the focus. An empty clipboard or refused text still counts
// as handled. Text is appended at the end, except in chat, where it goes in at the caret.
bool VarnelLobbyWindow::PasteClipboard()
{
    if (focusedField == kFieldNone)
        return false;
    std::string pasted;
    if (clipboardSource) {
        pasted = clipboardSource();
    } else if (SDL_HasClipboardText() == SDL_TRUE) {
        // SDL hands over its own allocation, which must go back through SDL_free; pasted has
        // copied it by then.
        if (char* text = SDL_GetClipboardText()) {
            pasted = text;
            SDL_free(text);
        }
    }
    const std::string cleaned = CleanPastedText(pasted);
    if (cleaned.empty())
        return true;
    switch (focusedField) {
    case kFieldServerAddress:
        AppendClipped(serverAddressDraft, cleaned, kServerAddressLimit);
        break;
    case kFieldServerHost:
        AppendClipped(settings.server_host, cleaned, kServerHostLimit);
        lobby.serverHost = settings.server_host;
        break;
    case kFieldServerPort:
        settings.server_port = PortWithPastedDigits(settings.server_port, cleaned);
        lobby.serverPort = settings.server_port;
        break;
    case kFieldUserName:
        if (!AcceptUserNameText(cleaned))
            break;
        AppendClipped(settings.username, cleaned, kUserNameLimit);
        lobby.ownName = settings.username;
        break;
    case kFieldPassword:
        AppendClipped(settings.password, cleaned, kPasswordLimit);
        break;
    case kFieldEmail:
        AppendClipped(settings.registration_email, cleaned, kEmailLimit);
        break;
    case kFieldVerificationCode:
        AppendClipped(agreementCode, cleaned, kVerificationCodeLimit);
        break;
    case kFieldTabLabels:
        AppendClipped(topButtonsText, cleaned, kTabLabelsLimit);
        break;
    case kFieldMapSearch:
        AppendClipped(sync.mapSearch, cleaned, kMapSearchLimit);
        break;
    case kFieldChatInput: {
        chat.chatStash.clear();
        chat.chatHistoryIndex = -1;
        // Checked first because the sizes are unsigned: over the limit, the subtraction below
        // would wrap to a huge count. With room for 3 characters, pasting hello inserts hel and
        // moves the caret by 3.
        if (chat.chatInput.size() >= kChatInputLimit)
            break;
        chat.chatCaret = std::clamp<int32_t>(chat.chatCaret, 0, static_cast<int32_t>(chat.chatInput.size()));
        const std::string inserted = cleaned.substr(0, kChatInputLimit - chat.chatInput.size());
        chat.chatInput.insert(static_cast<size_t>(chat.chatCaret), inserted);
        chat.chatCaret += static_cast<int32_t>(inserted.size());
        break;
    }
    default:
        break;
    }
    return true;
}

// Index -1 means not browsing. With 3 lines, Up goes to 2, 1, 0 and stays at 0; Down from 2
// reaches 3, which equals the count, so the stashed draft returns and browsing ends.
void VarnelLobbyWindow::StepChatHistory(int step)
{
    if (chat.chatHistory.empty())
        return;
    const auto count = static_cast<int32_t>(chat.chatHistory.size());
    if (chat.chatHistoryIndex < 0) {
        // The unfinished draft is stashed before the first history line overwrites it.
        chat.chatStash = chat.chatInput;
        if (step >= 0)
            return;
        chat.chatHistoryIndex = count - 1;
    } else {
        chat.chatHistoryIndex = std::max(chat.chatHistoryIndex + step, 0);
        if (chat.chatHistoryIndex >= count) {
            chat.chatHistoryIndex = -1;
            chat.chatInput = chat.chatStash;
            chat.chatStash.clear();
            chat.chatCaret = static_cast<int32_t>(chat.chatInput.size());
            return;
        }
    }
    chat.chatInput = chat.chatHistory[static_cast<size_t>(chat.chatHistoryIndex)];
    chat.chatCaret = static_cast<int32_t>(chat.chatInput.size());
}

void VarnelLobbyWindow::AdjustRateLimit(float delta)
{
    if (!g_core)
        return;
    // Limits the rate to 1..1000, for example 998 plus 5 gives 1000. ClampRates runs afterwards
    // and the log reads the rate last, so a change it makes is shown too.
    g_core->rate = std::clamp(g_core->rate + delta, 1.0f, 1000.0f);
    g_core->ClampRates();
    AppendLog("rate set to " + std::to_string(static_cast<long>(std::lround(g_core->rate))));
}
