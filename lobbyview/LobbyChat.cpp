// VarnelLobbyWindow: battle chat, the autohost's phrases and commands, votes,
// rings, private messages and their sound.
//
// Placeholder until the chat handling lands: private messages are stored in
// their conversation and the autobalance phrases are recognised; sending chat,
// game reconnects, votes, room chat reactions, rings, option and split
// commands and the sound do nothing yet.
#include "lobbyview/VarnelLobbyWindow.h"

#include "lobby/LobbyText.h"

#include <initializer_list>

using namespace varnellobby;

namespace {

bool ContainsAny(const std::string& text, std::initializer_list<const char*> fragments)
{
    for (const char* fragment : fragments) {
        if (text.find(fragment) != std::string::npos)
            return true;
    }
    return false;
}

bool MentionsAutobalance(const std::string& normalised)
{
    return ContainsAny(normalised, { "autobalance", "autobalancing" });
}

} // namespace

bool IsAutobalanceOnPhrase(const std::string& text)
{
    const std::string n = NormalizeName(text);
    return MentionsAutobalance(n)
        && ContainsAny(n, { "enabled", "cannot", "cant", "denied", "disabledteamselection", "ison", "turnedon",
            "settoon", "autobalanceon", "autobalancingon", "autobalance1" });
}

bool IsAutobalanceOffPhrase(const std::string& text)
{
    const std::string n = NormalizeName(text);
    return MentionsAutobalance(n)
        && ContainsAny(n, { "disabled", "isoff", "turnedoff", "settooff", "autobalanceoff", "autobalancingoff",
            "autobalance0" });
}

void VarnelLobbyWindow::SendChatInput()
{
}

void VarnelLobbyWindow::RequestGameReconnect(bool)
{
}

void VarnelLobbyWindow::Vote(bool)
{
}

void VarnelLobbyWindow::ReactToBattleChat(const ChatMessage&)
{
}

void VarnelLobbyWindow::DetectRing(const ChatMessage&)
{
}

void VarnelLobbyWindow::ObserveOptionCommand(const std::string&)
{
}

void VarnelLobbyWindow::PreviewSplitCommand(const std::string&)
{
}

void VarnelLobbyWindow::AddPrivateMessage(const ChatMessage& message, bool)
{
    if (!IsPmChannelName(message.channel))
        return;
    lobby.AppendChannelMessage(message);
    chatLines.push_back(message);
}

void VarnelLobbyWindow::PlayPrivateMessageSound()
{
}
