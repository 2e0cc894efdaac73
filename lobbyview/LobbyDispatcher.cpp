// VarnelLobbyWindow: the server message dispatcher. Each received protocol
// line changes the lobby state: the login handshake, users, channels and chat,
// the battle list, and the battle room with its people, start boxes, script
// tags and the own battle status. Also the room helpers it shares with the
// actions and the chat handling. Malformed lines never fail: short lines and
// unknown commands are ignored, numbers that do not convert take defaults.
#include "lobbyview/VarnelLobbyWindow.h"

#include "content/BattleContent.h"
#include "core/TextUtil.h"
#include "lobby/LobbyProtocol.h"
#include "lobby/LobbyText.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

using namespace varnellobby;

namespace {

// Turns one received line into changes of the lobby state and, where needed, an answer to the
// server. HandleServerMessage screens and splits the line, finds the section of its first word in
// a table and passes on both the words and the whole line, from which free text is cut. The
// handlers share the lobby lists, the indexes over them and the room state. Login empties what was
// known and may ask to rejoin a battle; joining then sets room.roomBattleId, against which later
// room messages are matched.
constexpr char kRegistrationAcceptedNotice[] = "registration accepted: enter the code from the e-mail, then Confirm Code";

// Arguments a command needs (words after the command).
bool HasArgs(const std::vector<std::string>& words, size_t count)
{
    // words[0] is the command itself, so two arguments need at least three words. The handlers
    // rely on this check before they index into words.
    return words.size() >= count + 1;
}

// Callers choose a fallback that suits the field: -1 for battle ids, ranks and colours, 0 for
// status words.
int32_t NumberOr(const std::string& word, int32_t fallback)
{
    return ParseProtocolInt(word).value_or(fallback);
}

// Words are joined with single spaces. For a map update with the words 5 and 6 being "Red" and
// "Valley", starting at 5 gives "Red Valley"; a start past the end gives an empty string.
std::string JoinFrom(const std::vector<std::string>& words, size_t first)
{
    std::string joined;
    for (size_t i = first; i < words.size(); ++i) {
        if (i > first)
            joined += ' ';
        joined += words[i];
    }
    return joined;
}

bool ContainsText(const std::string& text, const char* fragment)
{
    return text.find(fragment) != std::string::npos;
}

// The time is the local clock at the moment of receipt, not something the server sent.
ChatMessage MakeChat(const std::string& channel, const std::string& user, const std::string& text, bool system)
{
    ChatMessage message;
    message.channel = channel;
    message.user = user;
    message.text = text;
    message.system = system;
    message.time = FormatClockTime();
    return message;
}

// The index word of FORCETEAMNO and FORCEALLYNO: the first argument, or the
// second when the first names the own user.
const std::string& ForcedIndexWord(const std::vector<std::string>& words, const std::string& own)
{
    // For own name "bob", both "FORCETEAMNO bob 3" and "FORCETEAMNO 3" yield "3". Callers must
    // have checked for one argument, and the returned reference lives only as long as the words
    // or, in general, the caller's list.
    if (words.size() >= 3 && words[1] == own)
        return words[2];
    return words[1];
}

enum class Section { Login, Users, Chat, BattleList, Room };

// Which part of the dispatcher handles a command; one hash lookup per line
// instead of comparing the command with every name in turn.
const std::unordered_map<std::string_view, Section>& CommandSections()
{
    // Built once, on the first call. The keys are views of string literals, which live as long as
    // the program. A new command needs an entry here as well as a branch in its handler, otherwise
    // its lines are dropped before any handler runs.
    static const std::unordered_map<std::string_view, Section> sections {
        { "TASSERVER", Section::Login },
        { "ACCEPTED", Section::Login },
        { "REGISTRATIONACCEPTED", Section::Login },
        { "REGISTRATIONDENIED", Section::Login },
        { "DENIED", Section::Login },
        { "AGREEMENT", Section::Login },
        { "AGREEMENTEND", Section::Login },
        { "ADDUSER", Section::Users },
        { "USERINFO", Section::Users },
        { "FAILED", Section::Users },
        { "REMOVEUSER", Section::Users },
        { "CLIENTSTATUS", Section::Users },
        { "JOIN", Section::Chat },
        { "CHANNEL", Section::Chat },
        { "CHANNELS", Section::Chat },
        { "CLIENTS", Section::Chat },
        { "JOINED", Section::Chat },
        { "LEFT", Section::Chat },
        { "SAID", Section::Chat },
        { "SAIDEX", Section::Chat },
        { "SAIDBATTLE", Section::Chat },
        { "SAIDBATTLEEX", Section::Chat },
        { "SAIDPRIVATE", Section::Chat },
        { "SAIDPRIVATEEX", Section::Chat },
        { "RING", Section::Chat },
        { "BATTLEOPENED", Section::BattleList },
        { "ADDOPENBATTLE", Section::BattleList },
        { "REMOVEOPENBATTLE", Section::BattleList },
        { "BATTLECLOSED", Section::BattleList },
        { "UPDATEBATTLEINFO", Section::BattleList },
        { "JOINBATTLE", Section::Room },
        { "JOINBATTLEFAILED", Section::Room },
        { "JOINEDBATTLE", Section::Room },
        { "LEFTBATTLE", Section::Room },
        { "CLIENTBATTLESTATUS", Section::Room },
        { "REQUESTBATTLESTATUS", Section::Room },
        { "FORCETEAMNO", Section::Room },
        { "FORCEALLYNO", Section::Room },
        { "ADDSTARTRECT", Section::Room },
        { "REMOVESTARTRECT", Section::Room },
        { "SETSCRIPTTAGS", Section::Room },
    };
    return sections;
}

} // namespace

void VarnelLobbyWindow::HandleServerMessage(const std::string& received)
{
    // What the server sends ends up in names, titles and chat on screen, in
    // notifications, the settings and the start script: control characters
    // (other than the protocol's TAB) are made visible before anything reads
    // the line, so none of them reaches those raw.
    std::string escaped;
    // This is a quick screening so that ordinary lines need no copy. In UTF-8 the byte 0xc2 begins
    // U+0080 to U+00BF, a range that includes control characters but also harmless signs, so it
    // merely sends the line to the closer look of EscapeControlCharacters. The cast matters where
    // char is signed: 0xc2 would otherwise be negative.
    const bool clean = std::none_of(received.begin(), received.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 32 && byte != '\t') || byte == 127 || byte == 0xc2;
    });
    if (!clean)
        escaped = EscapeControlCharacters(received, true);
    // Words and whole line must come from the same text, because TextAfterWords is given both.
    // Binding a reference avoids copying either string.
    const std::string& line = clean ? received : escaped;

    const std::vector<std::string> words = SplitWords(line);
    if (words.empty())
        return;
    const std::string& command = words[0];
    const auto section = CommandSections().find(command);
    if (section == CommandSections().end())
        return;
    // The handlers' return value is not needed here: false means that no branch matched, for
    // example because arguments were missing.
    switch (section->second) {
    case Section::Login:
        HandleLoginCommand(command, words, line);
        break;
    case Section::Users:
        HandleUserCommand(command, words, line);
        break;
    case Section::Chat:
        HandleChatCommand(command, words, line);
        break;
    case Section::BattleList:
        HandleBattleListCommand(command, words, line);
        break;
    case Section::Room:
        HandleRoomCommand(command, words, line);
        break;
    }
}

// Handles the greeting, the outcome of login and registration, and the agreement. The pending
// flags tell what the user asked for before the server's greeting arrived.
bool VarnelLobbyWindow::HandleLoginCommand(const std::string& command, const std::vector<std::string>& words,
    const std::string& line)
{
    if (command == "TASSERVER") {
        handshakeReceived = true;
        // One request is started per greeting: registration goes before confirmation, and
        // confirmation before login.
        if (registrationPending) {
            Register();
        } else if (confirmationPending) {
            ConfirmAgreement();
        } else if (loginPending) {
            // Cleared before the call, so that whatever Login does to the flag itself is not
            // overwritten.
            loginPending = false;
            Login();
        }
        return true;
    }
    if (command == "ACCEPTED") {
        lobby.loggedIn = true;
        // The name the server confirms replaces the one typed at login and is saved. Without an
        // argument the configured name stands.
        lobby.ownName = HasArgs(words, 1) ? words[1] : settings.username;
        settings.username = lobby.ownName;
        registrationPending = false;
        confirmationPending = false;
        settings.Save();
        // What an earlier connection reported is stale: the server reports
        // users, their battles and their room statuses again.
        lobby.users.clear();
        indexes.ClearUserBattles();
        indexes.ClearRoomUserStatus();
        // The connection has succeeded, so the automatic retries end and the next outage starts
        // again from a delay of 2.0.
        reconnect.autoReconnectActive = false;
        reconnect.reconnectDelay = 2.0;

        lobby.battles.clear();
        // The list was emptied directly and not through the indexes, so positions remembered there
        // would point at battles that are gone.
        indexes.InvalidateIndexes();
        RefreshBattleListView();
        client.Send("MYSTATUS 0");
        client.Send("JOIN main");
        client.Send("CHANNELS");
        // An id of 0 or more means there is a room to return to after the reconnect. The ready and
        // spectator choices are restored from the settings first, because a status request can
        // follow the join.
        if (room.rejoinBattleId >= 0) {
            room.restoreBattleStatus = true;
            room.localReady = settings.last_ready;
            room.localSpectator = settings.last_spectator;
            // The stored password is reused only for the battle it belongs to. With last_battle_id
            // 12 and a password, rejoining 12 keeps it, while rejoining 15 draws a new one and
            // saves the pair before the join is sent, so that the JOINBATTLE answer finds them
            // matching.
            if (room.rejoinBattleId != settings.last_battle_id || settings.last_script_password.empty()) {
                settings.last_battle_id = room.rejoinBattleId;
                settings.last_script_password = RandomScriptPassword();
                settings.Save();
            }
            client.Send(ComposeJoinBattle(room.rejoinBattleId, "", settings.last_script_password));
            activeTab = kTabRoom;
            SetFocusedField(kFieldChatInput);
        }
        return true;
    }
    if (command == "REGISTRATIONACCEPTED") {
        registrationPending = false;
        settings.Save();
        AppendLog("registration accepted: check your email for the verification code, then enter it and press "
                  "Confirm Code");
        // The confirmation may arrive on a connection that is already logged in, where a second
        // login is not attempted.
        if (!lobby.loggedIn)
            Login();
        // After the login attempt, which starts with an empty notice.
        registrationAccepted = true;
        loginNotice = kRegistrationAcceptedNotice;
        return true;
    }
    if (command == "REGISTRATIONDENIED") {
        registrationPending = false;
        std::string reason = TextAfterWords(line, words, 1);
        if (reason.empty())
            reason = "server refused registration";
        NoteLoginFailure("registration denied: " + reason);
        const std::string lowered = ToLowerCopy(reason);
        // Both parts must occur, in any letter case: "Email address required" raises the
        // notification, "invalid email" does not and stays a plain login failure.
        if (ContainsText(lowered, "email") && (ContainsText(lowered, "required") || ContainsText(lowered, "must")))
            PostNotification(kNotifyFailure, "Email required", "This lobby server requires an email address to register.",
                7000);
        return true;
    }
    if (command == "DENIED") {
        lobby.loggedIn = false;
        confirmationPending = false;
        // A refused login is not retried by the automatic reconnect.
        reconnect.autoReconnectActive = false;
        std::string reason = TextAfterWords(line, words, 1);
        if (reason.empty())
            reason = "server denied request";
        AppendLog("login/confirmation denied: " + reason);
        loginNotice = ShownText("login denied: " + reason);
        return true;
    }
    if (command == "AGREEMENT") {
        AppendLog("server agreement received; wait for AGREEMENTEND, then press Confirm Code");
        return true;
    }
    if (command == "AGREEMENTEND") {
        AppendLog("server agreement complete: enter the email verification code and press Confirm Code");
        // A registration accepted earlier keeps its own notice, so the end of the agreement does
        // not replace it with the general text.
        loginNotice = registrationAccepted ? kRegistrationAcceptedNotice
                                           : "the server asks for the code from the e-mail: enter it, then Confirm Code";
        return true;
    }
    return false;
}

// Keeps the user list up to date. A rank is held in up to three places, the user list, the stored
// battle statuses and the room list, so a rank change has to reach each of them.
bool VarnelLobbyWindow::HandleUserCommand(const std::string& command, const std::vector<std::string>& words,
    const std::string& line)
{
    if (command == "ADDUSER" && HasArgs(words, 1)) {
        LobbyUser user;
        user.name = words[1];
        user.extra = JoinFrom(words, 2);
        // -1 stands for a rank not known yet. Once the server has said that it does not report
        // ranks, new users start at 0.
        user.rank = noRanks ? 0 : -1;
        indexes.UpsertUser(user);
        const std::string key = NormalizeName(user.name);
        // Names come and go: past the user bound the set starts afresh.
        if (userInfoRequested.size() >= lobby.limits.users)
            userInfoRequested.clear();
        // insert reports whether the key is new, so a user who leaves and returns is not asked
        // about again while the key is remembered. Names that normalise alike share one request.
        if (!key.empty() && userInfoRequested.insert(key).second)
            client.Send("GETUSERINFO " + user.name);
        return true;
    }
    if (command == "USERINFO" && HasArgs(words, 4)) {
        const int32_t rank = NumberOr(words[4], -1);
        // A negative or unreadable rank ends the handling here, which leaves the rank known so far
        // untouched.
        if (rank < 0)
            return true;
        const std::string& name = words[1];
        const std::string key = NormalizeName(name);
        LobbyUser user;
        user.name = name;
        user.rank = rank;
        const int32_t index = indexes.FindUserIndex(key);
        // This message carries no away or in-game state. The stored values are copied into the new
        // record, which would otherwise go to UpsertUser with defaults.
        if (index >= 0) {
            const LobbyUser& stored = lobby.users[static_cast<size_t>(index)];
            user.extra = stored.extra;
            user.inGame = stored.inGame;
            user.away = stored.away;
        }
        indexes.UpsertUser(user);
        // The room list and the stored statuses hold ranks of their own. Both are matched by the
        // normalised key, as the user lookup above is.
        lobby.ForEachRoomUserNormalised(key, [rank](RoomUser& roomUser) { roomUser.rank = rank; });
        indexes.ForEachStatusNormalised(key, [rank](RoomUser& status) { status.rank = rank; });
        return true;
    }
    if (command == "FAILED") {
        const std::string lowered = ToLowerCopy(line);
        // Once is enough: the same line again would only walk every user anew.
        if (!noRanks && ContainsText(lowered, "getuserinfo") && ContainsText(lowered, "unsupported by strandel")) {
            noRanks = true;
            // The maximum replaces an unknown -1 with 0 and leaves a known rank alone: 3 stays 3.
            for (LobbyUser& user : lobby.users)
                user.rank = std::max(user.rank, 0);
            for (RoomUser& roomUser : lobby.roomUsers)
                roomUser.rank = std::max(roomUser.rank, 0);
            indexes.RaiseStatusRanks(0);
            AppendLog("Strandel does not expose user ranks; showing its default rank 0");
        }
        return true;
    }
    if (command == "REMOVEUSER" && HasArgs(words, 1)) {
        const std::string& name = words[1];
        // The name has to go from the user index, the channels and the battle room alike, since
        // each keeps its own list.
        indexes.RemoveUser(name);
        lobby.RemoveUserFromChannels(name);
        lobby.RemoveBattleUser(name);
        return true;
    }
    if (command == "CLIENTSTATUS" && HasArgs(words, 2)) {
        const std::string& name = words[1];
        // An unreadable status word counts as 0 and is decoded like any other.
        const UserStatusFields fields = DecodeUserStatus(NumberOr(words[2], 0));
        LobbyUser user;
        user.name = name;
        user.inGame = fields.inGame;
        user.away = fields.away;
        user.rank = fields.rank;
        const int32_t index = indexes.FindUserIndex(NormalizeName(name));
        // The status replaces the in-game, away and rank fields, but the extra text came with
        // ADDUSER and must be carried over.
        if (index >= 0)
            user.extra = lobby.users[static_cast<size_t>(index)].extra;
        indexes.UpsertUser(user);
        indexes.SetStatusRank(name, fields.rank);
        if (RoomUser* roomUser = lobby.FindRoomUser(name))
            roomUser->rank = fields.rank;
        return true;
    }
    return false;
}

// Files messages under a channel key: the channel's name, "battle" for room chat, or "pm:" and the
// user's name for private messages. The EX forms are marked with a leading "* " in the text.
bool VarnelLobbyWindow::HandleChatCommand(const std::string& command, const std::vector<std::string>& words,
    const std::string& line)
{
    if ((command == "JOIN" || command == "CHANNEL") && HasArgs(words, 1)) {
        lobby.FindOrAddChannel(words[1]);
        // The first channel joined becomes the current one. Later joins leave the user's choice
        // alone.
        if (lobby.currentChannel.empty())
            lobby.currentChannel = words[1];
        return true;
    }
    if (command == "CHANNELS") {
        for (size_t i = 1; i < words.size(); ++i)
            lobby.FindOrAddChannel(words[i]);
        return true;
    }
    if (command == "CLIENTS" && HasArgs(words, 2)) {
        // The words from the third on are the members. The argument check guarantees that there is
        // at least one.
        lobby.SetChannelUsers(words[1], std::vector<std::string>(words.begin() + 2, words.end()));
        return true;
    }
    if (command == "JOINED" && HasArgs(words, 2)) {
        lobby.AddChannelUser(words[1], words[2]);
        return true;
    }
    if (command == "LEFT" && HasArgs(words, 2)) {
        lobby.RemoveChannelUser(words[1], words[2]);
        return true;
    }
    if ((command == "SAID" || command == "SAIDEX") && HasArgs(words, 3)) {
        const std::string prefix = command == "SAIDEX" ? "* " : "";
        // The text is cut from the whole line after three words, the command, the channel and the
        // user. "SAIDEX main bob waves" becomes user "bob" with the text "* waves".
        ChatMessage message = MakeChat(words[1], words[2], prefix + TextAfterWords(line, words, 3), false);
        indexes.AppendChatLine(message);
        lobby.AppendChannelMessage(message);
        DetectRing(message);
        // Chat in a battle's channel is also filed under "battle", so that it appears in the room.
        // The chat line and the ring check were handled above and are not repeated for the copy.
        // Inside this block the name room means the message copy and hides the member of that
        // name.
        if (IsBattleChannelName(message.channel)) {
            ChatMessage room = message;
            room.channel = "battle";
            lobby.AppendChannelMessage(room);
            ReactToBattleChat(room);
        }
        return true;
    }
    if ((command == "SAIDBATTLE" || command == "SAIDBATTLEEX") && HasArgs(words, 2)) {
        const std::string prefix = command == "SAIDBATTLEEX" ? "* " : "";
        // The battle forms name no channel, so the user is the first argument and the text starts
        // one word earlier than in SAID.
        ChatMessage message = MakeChat("battle", words[1], prefix + TextAfterWords(line, words, 2), false);
        indexes.AppendChatLine(message);
        lobby.AppendChannelMessage(message);
        DetectRing(message);
        ReactToBattleChat(message);
        return true;
    }
    if ((command == "SAIDPRIVATE" || command == "SAIDPRIVATEEX") && HasArgs(words, 2)) {
        const std::string prefix = command == "SAIDPRIVATEEX" ? "* " : "";
        ChatMessage message = MakeChat("pm:" + words[1], words[1], prefix + TextAfterWords(line, words, 2), false);
        // The flag is false for the user's own messages when the server sends them back.
        AddPrivateMessage(message, words[1] != OwnName());
        return true;
    }
    if (command == "RING" && HasArgs(words, 1)) {
        const std::string& user = words[1];
        const double now = Now();
        // The limit is shared by all users. After a ring accepted at 10.0, one at 11.5 is ignored
        // and one at 12.0 is accepted; an ignored ring does not move the time, so it cannot extend
        // the silence.
        if (!user.empty() && user != OwnName() && now - lastRingTime >= 2.0) {
            lastRingTime = now;
            PlayPrivateMessageSound();
            AppendLog("ring notification from " + user);
            PostNotification(kNotifyInformation, "Ring", user + " rang you", 7000);
        }
        return true;
    }
    return false;
}

// Changes to list entries go through the indexes, which keeps id and founder lookups in step with
// the positions in lobby.battles.
bool VarnelLobbyWindow::HandleBattleListCommand(const std::string& command, const std::vector<std::string>& words,
    const std::string& line)
{
    if (command == "BATTLEOPENED" || command == "ADDOPENBATTLE") {
        OnBattleOpened(line);
        return true;
    }
    if ((command == "REMOVEOPENBATTLE" || command == "BATTLECLOSED") && HasArgs(words, 1)) {
        const int32_t id = NumberOr(words[1], -1);
        // The id is looked up again after each removal, because removing a battle moves another
        // one into its position. The loop ends when no entry has the id.
        for (int32_t index = indexes.FindBattleIndex(id); index >= 0; index = indexes.FindBattleIndex(id))
            indexes.RemoveBattleAt(static_cast<size_t>(index));
        RefreshBattleListView();
        return true;
    }
    if (command == "UPDATEBATTLEINFO" && HasArgs(words, 5)) {
        const int32_t id = NumberOr(words[1], -1);
        const int32_t index = indexes.FindBattleIndex(id);
        if (index >= 0) {
            indexes.UpdateBattleAt(static_cast<size_t>(index), [&](BattleInfo& battle) {
                // An unreadable count keeps the previous one. The lock flag is read differently:
                // anything other than "0" counts as locked.
                if (const auto spectators = ParseProtocolInt(words[2]))
                    battle.spectatorCount = *spectators;
                battle.locked = words[3] != "0";
                battle.mapHash = words[4];
                // A map name may contain spaces, so it takes all remaining words.
                battle.map = JoinFrom(words, 5);
                // The new map may or may not be present locally, so the entry is checked against
                // the scanned content again.
                battle = EvaluateBattleContent(std::move(battle), sync.content);
            });
            // The server's spectator count decides the players outside the room.
            if (id != room.roomBattleId)
                RecountRoomUsers(id);
        }
        RefreshBattleListView();
        return true;
    }
    return false;
}

// Replaces outdated entries with the new battle, then drops the users of the old ids, and finally
// moves the room along if its battle was among those replaced. The room is moved after the list
// change, so that it is rebuilt from the new entry.
void VarnelLobbyWindow::OnBattleOpened(const std::string& line)
{
    BattleInfo opened = EvaluateBattleContent(ParseBattleOpened(line), sync.content);
    // Id and founder are kept apart because opened is moved into the list before their last use.
    const int32_t newId = opened.id;
    const std::string founder = opened.founder;

    // Rehost detection: an entry with the same id, or one from the same
    // founder (exact name: a look-alike name must not move the user's room),
    // gives way to the new battle.
    std::vector<int32_t> removedIds;
    bool roomRehosted = false;
    std::string oldFounder;
    const bool sameId = newId >= 0 && indexes.FindBattleIndex(newId) >= 0;
    const bool sameFounder = !founder.empty() && indexes.HasBattleOfFounder(founder);
    if (sameId || sameFounder) {
        // Highest position first: each removal moves the last battle into the
        // hole, which leaves the lower positions still to go where they are.
        std::vector<size_t> positions = sameFounder ? indexes.BattlesOfFounder(founder) : std::vector<size_t> {};
        if (sameId)
            positions.push_back(static_cast<size_t>(indexes.FindBattleIndex(newId)));
        std::sort(positions.begin(), positions.end(), std::greater<>());
        // One entry can match by founder and by id. With founder positions 2 and 5 and the id also
        // at 5, the sorted list 5, 5, 2 becomes 5, 2; a second removal at 5 would hit a different
        // battle.
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        for (size_t position : positions) {
            // The reference is valid only until the removal below, so the id and the old founder
            // are copied out first.
            const BattleInfo& battle = lobby.battles[position];
            removedIds.push_back(battle.id);
            if (room.roomBattleId >= 0 && battle.id == room.roomBattleId) {
                roomRehosted = true;
                oldFounder = battle.founder;
            }
            indexes.RemoveBattleAt(position);
        }
    }

    // The step above takes out one entry by id. Should another with the same id remain, it is
    // overwritten, so the id is not listed a second time.
    const int32_t left = indexes.FindBattleIndex(newId);
    if (left >= 0)
        indexes.ReplaceBattleAt(static_cast<size_t>(left), std::move(opened));
    else
        indexes.AppendBattle(std::move(opened));

    for (int32_t removed : removedIds) {
        // Users of a battle reopened under the same id stay assigned to it. After a move from 12
        // to 15, the assignments to 12 are dropped.
        if (removed != newId)
            indexes.ForgetBattleUsers(removed);
    }

    // The user stays in the room while its id changes, so there is no join to wait for and the
    // rejoin state is cleared.
    if (roomRehosted && newId >= 0) {
        room.roomBattleId = newId;
        room.rejoinBattleId = -1;
        room.rejoinPending = false;
        const std::string own = OwnName();
        // The user and the founder are assigned to the new id before RebuildRoomUsers runs,
        // because the assignments to the old id may just have been dropped.
        if (!own.empty())
            indexes.SetUserBattle(own, newId);
        if (!founder.empty())
            indexes.SetUserBattle(founder, newId);
        lobby.roomUsers.clear();
        room.startRects.clear();
        RebuildRoomUsers();
        activeTab = kTabRoom;
        SetFocusedField(kFieldChatInput);
        // The new announcement may lack a founder; the name from the replaced entry then stands in
        // for the messages.
        const std::string shownFounder = founder.empty() ? oldFounder : founder;
        AppendLog("battle rehost detected for " + shownFounder + ": switched room to battle " + std::to_string(newId));
        const ChatMessage notice = MakeChat("battle", "system", "battle rehosted by " + shownFounder, true);
        indexes.AppendChatLine(notice);
        lobby.AppendChannelMessage(notice);
    }
    if (newId >= 0 && newId != room.roomBattleId)
        RecountRoomUsers(newId);
    RefreshBattleListView();
}

// Follows the user into and out of a battle room and keeps its people, start boxes and statuses.
// Messages about other battles still update the user-to-battle assignments and the counts, but
// leave the room itself alone.
bool VarnelLobbyWindow::HandleRoomCommand(const std::string& command, const std::vector<std::string>& words,
    const std::string& line)
{
    const std::string own = OwnName();
    if (command == "JOINBATTLE" && HasArgs(words, 1)) {
        // An unreadable id leaves the room id as it was, and the steps below then work with that
        // one.
        if (const auto id = ParseProtocolInt(words[1]))
            room.roomBattleId = *id;
        const std::string code = HasArgs(words, 2) ? words[2] : std::string();
        // An empty word and "*" both mean that no code was given, so the battle's stored hash code
        // is not overwritten.
        const bool realCode = !code.empty() && code != "*";
        if (room.roomBattleId >= 0 && !own.empty())
            indexes.SetUserBattle(own, room.roomBattleId);
        room.rejoinBattleId = -1;
        const int32_t index = indexes.FindBattleIndex(room.roomBattleId);
        BattleInfo* battle = index >= 0 ? &lobby.battles[static_cast<size_t>(index)] : nullptr;
        // The saved script password belongs to one battle id. It is attached only when this is
        // that battle; otherwise the entry's password is left alone.
        if (room.roomBattleId == settings.last_battle_id && !settings.last_script_password.empty()) {
            if (battle) {
                if (realCode)
                    battle->hashCode = code;
                battle->scriptPassword = settings.last_script_password;
            }
        } else if (realCode && battle) {
            battle->hashCode = code;
        }
        RefreshBattleListView();
        // People and start boxes of the previous room go before the list is rebuilt, and the
        // balance and edit flags below are reset for the same reason.
        lobby.roomUsers.clear();
        room.startRects.clear();
        room.rejoinPending = false;
        room.autobalance = false;
        room.teamAllyEditPending = false;
        RebuildRoomUsers();
        // Makes the next status request reload the saved ready and spectator choices and tells
        // AssignFreeSlot that a status is being restored.
        room.restoreBattleStatus = true;
        room.localReady = settings.last_ready;
        room.localSpectator = settings.last_spectator;
        activeTab = kTabRoom;
        SetFocusedField(kFieldChatInput);
        AppendLog("joined battle room " + words[1]);
        return true;
    }
    if (command == "JOINBATTLEFAILED") {
        room.roomNotice = ShownText("join battle failed: " + TextAfterWords(line, words, 1));
        AppendLog(room.roomNotice);
        // The join is over, so both the room id and the awaited id are reset. A remaining id would
        // let later messages be taken for this room.
        room.rejoinPending = false;
        room.roomBattleId = -1;
        room.rejoinBattleId = -1;
        lobby.roomUsers.clear();
        room.startRects.clear();
        DropRoomRequests();
        return true;
    }
    if (command == "JOINEDBATTLE" && HasArgs(words, 2)) {
        const int32_t id = NumberOr(words[1], -1);
        const std::string& user = words[2];
        // Recorded for other battles as well, since the counts in the battle list depend on it.
        indexes.SetUserBattle(user, id);
        if (!own.empty() && user == own) {
            // While a rejoin is awaited, only the awaited battle opens the room: waiting for 12, a
            // join to 9 changes neither the room id nor the tab.
            if (room.rejoinBattleId < 0 || room.rejoinBattleId == id) {
                room.roomBattleId = id;
                room.rejoinBattleId = -1;
                room.rejoinPending = false;
                RebuildRoomUsers();
                activeTab = kTabRoom;
                SetFocusedField(kFieldChatInput);
            }
            // A third argument on the user's own join is the script password. It is saved with the
            // battle id so that a later rejoin can use it again.
            if (HasArgs(words, 3) && !words[3].empty()) {
                settings.last_battle_id = id;
                settings.last_script_password = words[3];
                settings.Save();
                const int32_t index = indexes.FindBattleIndex(id);
                if (index >= 0)
                    lobby.battles[static_cast<size_t>(index)].scriptPassword = words[3];
                RefreshBattleListView();
                AppendLog("server-confirmed script password received for battle " + std::to_string(id));
            }
        }
        // Tested after the branch above, which may just have set the room id, so the user's own
        // entry is added too.
        if (room.roomBattleId >= 0 && id == room.roomBattleId) {
            RoomUser fresh;
            fresh.name = user;
            fresh.rank = indexes.IndexedUserRank(user);
            lobby.UpsertRoomUser(fresh);
            // A status can arrive before the join, because CLIENTBATTLESTATUS stores it for users
            // outside the room as well. The bare entry is then followed by the full record, with
            // its rank brought up to date first.
            auto status = indexes.roomUserStatus().find(user);
            if (status != indexes.roomUserStatus().end()) {
                indexes.SetStatusRank(user, indexes.IndexedUserRank(user));
                lobby.UpsertRoomUser(status->second);
            }
        }
        RecountRoomUsers(id);
        return true;
    }
    if (command == "LEFTBATTLE" && HasArgs(words, 2)) {
        const int32_t id = NumberOr(words[1], -1);
        const std::string& user = words[2];
        // Worked out before anything changes, because the last branch resets the room id.
        const bool inRoom = room.roomBattleId >= 0 && id == room.roomBattleId;
        if (inRoom && user != own) {
            const ChatMessage notice = MakeChat("battle", "system", user + " left the room", true);
            indexes.AppendChatLine(notice);
            lobby.AppendChannelMessage(notice);
        }
        auto entry = indexes.userBattle().find(user);
        // The assignment goes only if it still names this battle. If the user has already been
        // assigned to 15, a late message about leaving 12 must not undo that.
        if (entry != indexes.userBattle().end() && entry->second == id)
            indexes.EraseUserBattle(user);
        if (inRoom)
            lobby.RemoveBattleUser(user);
        // Comes after the assignment is erased, so that the count no longer includes the user who
        // left.
        RecountRoomUsers(id);
        if (inRoom && user == own) {
            room.autobalance = false;
            room.teamAllyEditPending = false;
            room.roomBattleId = -1;
            room.rejoinBattleId = -1;
            lobby.roomUsers.clear();
            room.startRects.clear();
            activeTab = kTabBattles;
        }
        return true;
    }
    if (command == "CLIENTBATTLESTATUS" && HasArgs(words, 2)) {
        const std::string& user = words[1];
        // The cast keeps the bits of a negative number, so the decoder gets a plain 32-bit word:
        // -1 becomes 4294967295.
        const BattleStatusFields fields = DecodeBattleStatus(static_cast<uint32_t>(NumberOr(words[2], 0)));
        RoomUser record;
        record.name = user;
        record.ready = fields.ready;
        record.team = fields.team;
        record.ally = fields.ally;
        record.spectator = fields.spectator;
        record.handicap = fields.handicap;
        record.sync = fields.sync;
        record.side = fields.side;
        record.rank = indexes.IndexedUserRank(user);
        record.colour = HasArgs(words, 3) ? NumberOr(words[3], -1) : -1;
        // The message carries no skill, and its colour may be missing or negative. Both are taken
        // from the previous status if there is one; otherwise they stay at -1.
        record.skill = -1.0;
        auto previous = indexes.roomUserStatus().find(user);
        if (previous != indexes.roomUserStatus().end()) {
            record.skill = previous->second.skill;
            if (record.colour < 0)
                record.colour = previous->second.colour;
        }
        // Stored whether or not the user is in the room, so that a later join can pick it up. The
        // previous record has to be read before this call replaces it.
        indexes.SetRoomUserStatus(user, record);
        auto battle = indexes.userBattle().find(user);
        const bool listed = lobby.FindRoomUser(user) != nullptr;
        // Someone already listed in the room is updated even without a battle assignment. Anyone
        // else must be assigned to the room's battle.
        if (listed || (battle != indexes.userBattle().end() && room.roomBattleId >= 0
            && battle->second == room.roomBattleId))
            lobby.UpsertRoomUser(record);
        // Counts the battle the user is assigned to, or the user's own room when no assignment is
        // known.
        RecountRoomUsers(battle != indexes.userBattle().end() ? battle->second : room.roomBattleId);
        // The server's word on the user's own status is taken over into the local values, which
        // also settles a team or ally change still waiting for its answer.
        if (user == lobby.ownName || user == settings.username) {
            ApplyServerBattleStatus();
            room.teamAllyEditPending = false;
        }
        return true;
    }
    if (command == "REQUESTBATTLESTATUS") {
        // After a join or rejoin the saved choices win over the current local ones.
        if (room.restoreBattleStatus) {
            room.localReady = settings.last_ready;
            room.localSpectator = settings.last_spectator;
        }
        // A spectator takes no team slot, so none is looked for. The answer below is sent in both
        // cases.
        if (!room.localSpectator)
            AssignFreeSlot(room.restoreBattleStatus);
        client.Send(ComposeMyBattleStatus(room.localReady, room.localSpectator, room.localTeam, room.localAlly,
            room.localSide, room.localColour));
        return true;
    }
    if (command == "FORCETEAMNO" && HasArgs(words, 1)) {
        // An unreadable or negative number changes nothing, and the same holds for the ally
        // command below.
        const auto team = ParseProtocolInt(ForcedIndexWord(words, own));
        if (team && *team >= 0)
            ForceTeam(*team);
        return true;
    }
    if (command == "FORCEALLYNO" && HasArgs(words, 1)) {
        const auto ally = ParseProtocolInt(ForcedIndexWord(words, own));
        if (ally && *ally >= 0) {
            room.teamAllyEditPending = false;
            // The ally index is capped at 15, so 20 becomes 15. The log counts from 1 and then
            // shows 16.
            room.localAlly = std::min(*ally, 15);
            // The room list is changed at once and does not wait for the server to send the status
            // back.
            if (RoomUser* roomUser = lobby.FindRoomUser(own))
                roomUser->ally = room.localAlly;
            AppendLog("local ally team forced to " + std::to_string(room.localAlly + 1));
            // The status is sent as a whole, so the other fields go along unchanged with the new
            // ally.
            client.Send(ComposeMyBattleStatus(room.localReady, room.localSpectator, room.localTeam, room.localAlly,
                room.localSide, room.localColour));
        }
        return true;
    }
    if (command == "ADDSTARTRECT" && HasArgs(words, 5)) {
        // All five numbers are read before anything changes, so a line with one unreadable number
        // leaves the ally's existing box in place.
        std::optional<int32_t> values[5];
        for (size_t i = 0; i < 5; ++i) {
            values[i] = ParseProtocolInt(words[i + 1]);
            if (!values[i])
                return true;
        }
        const int32_t ally = *values[0];
        // An ally has at most one start box: a new one replaces the old instead of adding to it.
        std::erase_if(room.startRects, [ally](const StartRect& rect) { return rect.ally == ally; });
        StartRect rect;
        rect.ally = ally;
        // Each edge is limited to the range 0 to 200 separately: -5 becomes 0 and 250 becomes 200.
        rect.left = std::clamp(*values[1], 0, 200);
        rect.top = std::clamp(*values[2], 0, 200);
        rect.right = std::clamp(*values[3], 0, 200);
        rect.bottom = std::clamp(*values[4], 0, 200);
        room.startRects.push_back(rect);
        return true;
    }
    if (command == "REMOVESTARTRECT" && HasArgs(words, 1)) {
        const int32_t ally = NumberOr(words[1], -1);
        // An ally without a box is no error; nothing matches and the list stays as it is.
        std::erase_if(room.startRects, [ally](const StartRect& rect) { return rect.ally == ally; });
        return true;
    }
    if (command == "SETSCRIPTTAGS") {
        ApplyScriptTags(words);
        return true;
    }
    return false;
}
