// VarnelLobbyWindow: user actions on the connection, the account and the own
// battle status, side names, the keyboard and the frame-rate step.
//
// Placeholder until the lobby actions land: connecting, logging in,
// registering, confirming the code, the battle status, side names and the
// frame-rate step work; the server address editing, joining, colour, team,
// ally and side choices and the keyboard do nothing yet.
#include "lobbyview/VarnelLobbyWindow.h"

#include "content/ContentNames.h"
#include "content/LocalContentScan.h"
#include "core/Core.h"
#include "lobby/LobbyProtocol.h"
#include "lobby/LobbyText.h"

#include <algorithm>
#include <cmath>

using namespace varnellobby;

void VarnelLobbyWindow::Connect()
{
    settings.Save();
    handshakeReceived = false;
    userInfoRequested.clear();
    noRanks = false;
    if (!settings.username.empty() && !settings.password.empty())
        loginPending = true;
    AppendLog("connecting to " + ServerAddressText());
    client.Connect(settings.server_host, settings.server_port);
}

void VarnelLobbyWindow::SetServerAddress(const std::string&)
{
}

void VarnelLobbyWindow::Login()
{
    if (localColour < 0) {
        const std::string name = settings.username.empty() ? lobby.ownName : settings.username;
        localColour = kBattleColorPalette[std::hash<std::string> {}(NormalizeName(name)) % kBattleColorPalette.size()];
    }
    if (lobby.loggedIn) {
        AppendLog("login ignored: already logged in as " + lobby.ownName);
        return;
    }
    if (settings.username.empty()) {
        AppendLog("login blocked: username is empty");
        return;
    }
    if (!lobby.connected) {
        loginPending = true;
        AppendLog("login queued until connected");
        client.Connect(settings.server_host, settings.server_port);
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

void VarnelLobbyWindow::Register()
{
    if (settings.username.empty()) {
        AppendLog("registration blocked: username is empty");
        return;
    }
    if (settings.password.empty()) {
        AppendLog("registration blocked: password is empty");
        return;
    }
    if (!lobby.connected) {
        registrationPending = true;
        confirmationPending = false;
        AppendLog("registration queued until connected");
        client.Connect(settings.server_host, settings.server_port);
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
    if (agreementCode.empty()) {
        AppendLog("confirmation blocked: enter the email verification code first");
        return;
    }
    if (!lobby.connected) {
        registrationPending = false;
        confirmationPending = true;
        AppendLog("confirmation queued until connected");
        client.Connect(settings.server_host, settings.server_port);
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
}

void VarnelLobbyWindow::SetLocalBattleStatus(bool ready, bool spectator)
{
    if (!RequireLoggedIn("battle status update"))
        return;
    const bool leftSpectator = localSpectator && !spectator;
    localReady = ready;
    localSpectator = spectator;
    if (leftSpectator)
        AssignFreeSlot(true);
    settings.last_ready = ready;
    settings.last_spectator = spectator;
    settings.Save();
    const std::string own = OwnName();
    for (RoomUser& user : lobby.roomUsers) {
        if (user.name == own) {
            user.ready = ready;
            user.spectator = spectator;
            user.team = localTeam;
            user.ally = localAlly;
        }
    }
    AppendLog(std::string("local battle status requested: ") + (spectator ? "spectator" : "player")
        + (ready ? " ready" : " wait") + " team=" + std::to_string(localTeam + 1)
        + " ally=" + std::to_string(localAlly + 1));
    client.Send(ComposeMyBattleStatus(localReady, localSpectator, localTeam, localAlly, localSide, localColour));
}

void VarnelLobbyWindow::SetBattleColor(int32_t)
{
}

void VarnelLobbyWindow::SetTeam(int32_t)
{
}

void VarnelLobbyWindow::SetAlly(int32_t)
{
}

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

void VarnelLobbyWindow::SetLocalSide(int32_t)
{
}

std::string VarnelLobbyWindow::LocalSideName()
{
    if (sideChangePending && !pendingSideName.empty())
        return pendingSideName;
    const std::vector<std::string> names = FactionNames();
    if (!names.empty()) {
        const int32_t n = static_cast<int32_t>(names.size());
        return names[static_cast<size_t>(((localSide % n) + n) % n)];
    }
    return "Side " + std::to_string(localSide);
}

std::vector<std::string> VarnelLobbyWindow::FactionNames()
{
    const BattleInfo* battle = CurrentBattle();
    const std::string game = battle ? battle->game : std::string();
    if (factionCacheValid && factionCacheGame == game)
        return factionCacheNames;
    std::vector<std::string> names;
    for (const LocalGameEntry& entry : content.games) {
        if (GameNamesMatch(entry, game) && !entry.sideNames.empty()) {
            names = entry.sideNames;
            break;
        }
    }
    if (names.empty())
        names = KnownGameSideNames(game);
    if (names.empty())
        names = { "Side 1", "Side 2" };
    factionCacheGame = game;
    factionCacheNames = names;
    factionCacheValid = true;
    return names;
}

bool VarnelLobbyWindow::OnKey(int, bool, bool, bool)
{
    return false;
}

void VarnelLobbyWindow::HandleFieldKey(int, bool)
{
}

bool VarnelLobbyWindow::PasteClipboard()
{
    return false;
}

void VarnelLobbyWindow::StepChatHistory(int)
{
}

void VarnelLobbyWindow::AdjustRateLimit(float delta)
{
    if (!g_core)
        return;
    g_core->rate = std::clamp(g_core->rate + delta, 1.0f, 1000.0f);
    g_core->ClampRates();
    AppendLog("rate set to " + std::to_string(static_cast<long>(std::lround(g_core->rate))));
}
