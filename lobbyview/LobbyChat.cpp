// VarnelLobbyWindow: sending chat, the battle host's chat interplay (start,
// reconnect authorisation, votes, autobalance, option and split previews),
// rings, private messages and their sound. Phrase recognition lives in
// lobby/AutohostPhrases; host phrases count only from the battle's founder.
#include "lobbyview/VarnelLobbyWindow.h"

#include "lobby/AutohostPhrases.h"
#include "lobby/LobbyProtocol.h"
#include "lobby/LobbyText.h"

using namespace varnellobby;

namespace {

// Sends the user's chat lines and reacts to arriving ones, turning certain phrases from the
// battle's founder into launches, vote prompts, autobalance and option changes. A start request
// sent to the battle arms launchOnStart, and a reconnect request arms reconnectAuthPending; the
// founder's later answer in ReactToBattleChat settles them and may launch the game. Sent and
// received battle lines go through the same option and split helpers, so a command shows its
// effect before the host answers. Deadlines are Now() plus seconds, while notification times are
// in milliseconds.
constexpr uint64_t kNotificationMs = 7000;
constexpr double kReconnectAuthSeconds = 8.0;
constexpr double kVoteHoldOffSeconds = 10.0;
constexpr double kVotePromptSeconds = 120.0;
constexpr double kRingThrottleSeconds = 2.0;
constexpr double kPrivateFlashSeconds = 4.0;

std::string WithoutTrailingBlanksAndTabs(const std::string& text)
{
    // The index found is that of the last character to keep, hence the + 1: "hi " gives 1 and so
    // two characters. Leading blanks stay.
    const size_t end = text.find_last_not_of(" \t");
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

} // namespace

bool IsAutobalanceOnPhrase(const std::string& text)
{
    // The qualified name is needed: an unqualified call would also find this wrapper, as the using
    // directive brings the other one into view.
    return varnellobby::IsAutobalanceOnPhrase(text);
}

bool IsAutobalanceOffPhrase(const std::string& text)
{
    return varnellobby::IsAutobalanceOffPhrase(text);
}

void VarnelLobbyWindow::SendChatInput()
{
    const std::string text = WithoutTrailingBlanksAndTabs(chat.chatInput);
    if (text.empty())
        return;
    // Returning here, or from the room check below, leaves chatInput as it is, so the user can
    // send the line again later.
    if (!lobby.connected || !lobby.loggedIn) {
        AppendLog("chat blocked: lobby is reconnecting");
        return;
    }
    if (activeTab == 4 && room.roomBattleId < 0) {
        AppendLog("room chat blocked: not joined to a battle room yet");
        return;
    }
    // Only a direct repeat of the latest entry is left out; a text sent earlier, with others in
    // between, is stored again.
    if (chat.chatHistory.empty() || chat.chatHistory.back() != text)
        chat.chatHistory.push_back(text);
    chat.chatHistoryIndex = -1;
    chat.chatStash.clear();

    // Tab 4 speaks to the battle whatever channel is current; the other tabs use the current
    // channel, or "main" when none is set.
    const std::string target
        = activeTab == 4 ? std::string("battle") : (lobby.currentChannel.empty() ? std::string("main") : lobby.currentChannel);
    lobby.FindOrAddChannel(target);
    if (IsPmChannelName(target)) {
        client.Send("SAYPRIVATE " + StripPmChannelPrefix(target) + " " + text);
        // The sent private line is added to the conversation here, with incoming false, so it
        // appears at once and without sound or notification.
        ChatMessage message;
        message.channel = target;
        message.user = OwnName();
        message.text = text;
        message.time = FormatClockTime();
        AddPrivateMessage(message, false);
    } else if (target == "battle") {
        client.Send("SAYBATTLE " + text);
    } else {
        client.Send("SAY " + target + " " + text);
    }

    if (target == "battle") {
        // With the battle already running there is no start to wait for, so the game launches now
        // unless the user is in it. Otherwise the flag is armed and ReactToBattleChat launches on
        // the founder's start phrase.
        if (IsStartRequest(text)) {
            if (IsCurrentBattleInGame()) {
                AppendLog("start command sent while battle is running; launching locally");
                if (!IsLocalUserInGame())
                    LaunchBattle();
            } else {
                launch.launchOnStart = true;
                AppendLog("start command sent; waiting for KOVAS start confirmation before launching");
            }
        }
        if (varnellobby::IsAutobalanceOnPhrase(text)) {
            room.autobalance = true;
            AppendLog("autobalance marked enabled; team/ally editing disabled");
        } else if (varnellobby::IsAutobalanceOffPhrase(text)) {
            room.autobalance = false;
            AppendLog("autobalance marked disabled; team/ally editing enabled");
        }
        ObserveOptionCommand(text);
        PreviewSplitCommand(text);
    }
    chat.chatInput.clear();
    chat.chatCaret = 0;
}

void VarnelLobbyWindow::RequestGameReconnect(bool spectator)
{
    if (!RequireLoggedIn("game reconnect"))
        return;
    if (room.roomBattleId < 0) {
        AppendLog("reconnect blocked: not in a battle room");
        return;
    }
    if (!IsCurrentBattleInGame()) {
        AppendLog("reconnect blocked: battle is not running; use Start/Launch");
        return;
    }
    // Kept until the answer arrives, because ClassifyReconnectAnswer needs to know which role was
    // asked for.
    launch.reconnectAsSpectator = spectator;
    room.localSpectator = spectator;
    settings.last_spectator = spectator;
    settings.Save();
    // Copies the choice into the user's own room row, when there is one, so the row agrees with
    // the status sent next.
    if (RoomUser* own = OwnRoomRow()) {
        own->spectator = room.localSpectator;
        own->ready = room.localReady;
        own->team = room.localTeam;
        own->ally = room.localAlly;
    }
    client.Send(ComposeMyBattleStatus(room.localReady, room.localSpectator, room.localTeam, room.localAlly,
        room.localSide, room.localColour));
    // Built by appending: "#" + a temporary trips a false overlap warning in optimised builds.
    std::string target = "spec";
    // localTeam counts from 0 but the chat command from 1, so team 0 is sent as "#1".
    if (!spectator)
        target = std::string("#").append(std::to_string(room.localTeam + 1));
    client.Send("SAYBATTLE !joinAs " + target);
    // ReactToBattleChat reads answers only while this flag is set, so whatever ends the wait must
    // clear it.
    launch.reconnectAuthPending = true;
    launch.reconnectAuthDeadline = Now() + kReconnectAuthSeconds;
    AppendLog("requested KOVAS reconnect as " + target + "; waiting for authorization response");
}

void VarnelLobbyWindow::Vote(bool yes)
{
    if (!RequireLoggedIn("vote") || room.roomBattleId < 0)
        return;
    vote.votePromptOpen = false;
    vote.votePromptExpiry = 0;
    // Host lines about the vote just answered must not reopen the prompt. A vote sent at 100 s
    // holds prompts off until 110 s; a prompt phrase at 105 s is ignored, one at 110 s opens it.
    vote.voteHoldOffUntil = Now() + kVoteHoldOffSeconds;
    client.Send(std::string("SAYBATTLE ") + (yes ? "!vote y" : "!vote n"));
    AppendLog(std::string("sent vote: ") + (yes ? "yes" : "no"));
}

void VarnelLobbyWindow::ReactToBattleChat(const ChatMessage& message)
{
    // Only the battle's founder speaks for the host: the same words from
    // anyone else could launch the engine, flip settings or open votes.
    const int32_t roomIndex = indexes.FindBattleIndex(room.roomBattleId);
    // The founder comparison is exact, case included. An empty founder is refused separately, or a
    // message with an empty user name would match it.
    const BattleInfo* roomBattle = roomIndex >= 0 ? &lobby.battles[static_cast<size_t>(roomIndex)] : nullptr;
    if (roomBattle == nullptr || roomBattle->founder.empty() || message.user != roomBattle->founder)
        return;
    const std::string& text = message.text;
    // The normalised copy feeds most phrase checks; the raw text is kept for the autobalance,
    // option and split parsers and for the log.
    const std::string n = NormalizeName(text);

    if (varnellobby::IsAutobalanceOnPhrase(text))
        room.autobalance = true;
    else if (varnellobby::IsAutobalanceOffPhrase(text))
        room.autobalance = false;

    if (IsTeamAllyRejection(n)) {
        // The previous values belong to an edit still awaiting its answer, so without one nothing
        // is rolled back.
        if (room.teamAllyEditPending) {
            room.localTeam = room.previousTeam;
            room.localAlly = room.previousAlly;
            if (RoomUser* own = OwnRoomRow()) {
                own->team = room.localTeam;
                own->ally = room.localAlly;
            }
        }
        room.teamAllyEditPending = false;
        AppendLog("team/ally edit rejected by host; local value restored");
    }

    // Each definite answer clears the pending flag; None leaves it set, so a later line can still
    // be the answer.
    if (launch.reconnectAuthPending) {
        switch (ClassifyReconnectAnswer(n, OwnName(), launch.reconnectAsSpectator)) {
        case ReconnectAnswer::AlreadyInGame:
            launch.reconnectAuthPending = false;
            launch.reconnectAsSpectator = false;
            launch.reconnectAuthorised = true;
            AppendLog("KOVAS says you are already added in-game; launching locally with existing authorization");
            LaunchBattle();
            break;
        case ReconnectAnswer::Authorised:
            launch.reconnectAuthPending = false;
            // Must run before reconnectAsSpectator is cleared below, or the spectator status would
            // not be sent again ahead of the launch.
            if (launch.reconnectAsSpectator)
                client.Send(ComposeMyBattleStatus(room.localReady, true, room.localTeam, room.localAlly,
                    room.localSide, room.localColour));
            launch.reconnectAsSpectator = false;
            launch.reconnectAuthorised = true;
            AppendLog("KOVAS reconnect authorized; launching locally");
            LaunchBattle();
            break;
        case ReconnectAnswer::Rejected:
            launch.reconnectAuthPending = false;
            launch.reconnectAsSpectator = false;
            launch.reconnectAuthorised = false;
            AppendLog("KOVAS reconnect rejected: " + text.substr(0, 120));
            break;
        case ReconnectAnswer::None:
            break;
        }
    }

    // Searches the raw text, so case matters: "Balancing" matches and "balancing" does not.
    if (text.find("!balance") != std::string::npos || text.find("Balancing") != std::string::npos)
        ApplyServerBattleStatus();

    // The sender is already known to be the founder, so this only leaves out the case where the
    // user hosts the battle.
    if (NormalizeName(message.user) != NormalizeName(OwnName())) {
        if (IsVoteEndPhrase(n)) {
            vote.votePromptOpen = false;
            vote.votePromptExpiry = 0;
            // A finished vote also ends the hold-off, so the next vote can prompt at once.
            vote.voteHoldOffUntil = 0;
        } else if (IsVotePromptPhrase(n) && !vote.votePromptOpen && vote.voteHoldOffUntil <= Now()) {
            vote.votePromptOpen = true;
            vote.votePromptExpiry = Now() + kVotePromptSeconds;
        }
    }

    ObserveOptionCommand(text);
    // Drops a leading star and the character after it, so "* !split" is parsed as "!split".
    PreviewSplitCommand(text.size() > 2 && text[0] == '*' ? text.substr(2) : text);

    // Tested before the start phrase and returns, so a line matching both does not launch. The
    // armed request is dropped, and a later start needs a new one or auto-launch.
    if (IsStartRefusalPhrase(n)) {
        if (launch.launchOnStart)
            AppendLog("KOVAS did not start the game: " + text.substr(0, 100));
        launch.launchOnStart = false;
        return;
    }
    if (IsGameStartPhrase(n) && (launch.launchOnStart || launch.autoLaunchOnStart)) {
        // Saved before the flag is cleared, since the log wording depends on it. One start uses up
        // launchOnStart, while autoLaunchOnStart stays set for the next.
        const bool awaited = launch.launchOnStart;
        launch.launchOnStart = false;
        if (IsLocalUserInGame()) {
            AppendLog("launch skipped: local game already marked running");
        } else {
            AppendLog(std::string(awaited ? "KOVAS start confirmed: " : "auto-launch trigger from battle chat: ")
                + text.substr(0, 80));
            LaunchBattle();
        }
    }
}

void VarnelLobbyWindow::DetectRing(const ChatMessage& message)
{
    const std::string own = OwnName();
    // The user's own lines do not ring, nor does anything while the own name is empty or
    // normalises to nothing.
    if (own.empty() || NormalizeName(own).empty() || message.user == own)
        return;
    if (!IsRingFor(message.text, own))
        return;
    const double now = Now();
    // Measured from the last ring let through; suppressed ones do not extend it. Rings at 10.0,
    // 11.5 and 12.1 s sound at 10.0 and 12.1.
    if (now - lastRingTime < kRingThrottleSeconds)
        return;
    lastRingTime = now;
    PlayPrivateMessageSound();
    const std::string shown = message.user + ": " + message.text.substr(0, 96);
    AppendLog("ring notification from " + shown);
    PostNotification(kNotifyInformation, "Ring", shown, kNotificationMs);
}

void VarnelLobbyWindow::ObserveOptionCommand(const std::string& text)
{
    if (room.roomBattleId < 0 || indexes.FindBattleIndex(room.roomBattleId) < 0)
        return;
    bool changed = false;
    for (const auto& [key, value] : OptionTagsFromCommand(text)) {
        // Looked up per tag: keeping within the bounds may move the battle.
        const int32_t roomIndex = indexes.FindBattleIndex(room.roomBattleId);
        if (roomIndex < 0)
            break;
        const std::map<std::string, std::string>& tags = lobby.battles[static_cast<size_t>(roomIndex)].scriptTags;
        auto existing = tags.find(key);
        // Skipping values already stored means a command seen twice, once when sent and once from
        // the host, refreshes the list only the first time.
        if (value.empty() || (existing != tags.end() && existing->second == value))
            continue;
        indexes.SetBattleScriptTag(static_cast<size_t>(roomIndex), key, value);
        changed = true;
    }
    if (IsPresetCommand(text))
        AppendLog("KOVAS preset command observed; option values will update from host feedback/script tags");
    // One refresh covers all tags, and it also runs for those already set when the loop stops
    // early.
    if (changed)
        RefreshBattleListView();
}

void VarnelLobbyWindow::PreviewSplitCommand(const std::string& text)
{
    // No value means the text is not a split command. Otherwise the boxes replace the room's start
    // boxes locally; nothing is sent from here.
    const std::optional<SplitPreview> preview = PreviewSplit(text);
    if (!preview)
        return;
    room.startRects = preview->boxes;
    AppendLog("start boxes preview updated from split command: " + preview->direction + " "
        + std::to_string(preview->percentage));
}

void VarnelLobbyWindow::AddPrivateMessage(const ChatMessage& message, bool incoming)
{
    if (!IsPmChannelName(message.channel))
        return;
    // True when tab 2 already shows this conversation; it decides below whether an incoming
    // message needs the flash and sound.
    const bool viewing = activeTab == 2 && lobby.currentChannel == message.channel;
    lobby.AppendChannelMessage(message);
    indexes.AppendChatLine(message);
    // Writing a private line brings its conversation to the front, whichever tab it was sent from.
    if (!incoming) {
        lobby.currentChannel = message.channel;
        activeTab = 2;
        return;
    }
    if (viewing) {
        lobby.currentChannel = message.channel;
        activeTab = 2;
    } else {
        privateMessageFlashUntil = Now() + kPrivateFlashSeconds;
        PlayPrivateMessageSound();
    }
    // Posted for incoming messages even when the conversation is in view.
    PostNotification(kNotifyInformation, "Private message", message.user + ": " + message.text.substr(0, 96), kNotificationMs);
}

void VarnelLobbyWindow::PlayPrivateMessageSound()
{
    std::string error;
    // A sound that cannot play is only logged, so the ring or message that asked for it still gets
    // its notification.
    if (!privateMessageSound.Play(error))
        AppendLog("private message sound unavailable: " + error);
}
