// VarnelLobbyWindow: the server message dispatcher. Each received protocol
// line changes the lobby state: the login handshake, users, channels and chat,
// the battle list, and the battle room with its people, start boxes, script
// tags and the own battle status. Also the room helpers it shares with the
// actions and the chat handling. Malformed lines never fail: short lines and
// unknown commands are ignored, numbers that do not convert take defaults.
#include "lobbyview/VarnelLobbyWindow.h"

#include "content/BattleContent.h"
#include "lobby/LobbyProtocol.h"
#include "lobby/LobbyText.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

using namespace varnellobby;

namespace {

constexpr char kRegistrationAcceptedNotice[] = "registration accepted: enter the code from the e-mail, then Confirm Code";

// Arguments a command needs (words after the command).
bool HasArgs(const std::vector<std::string>& words, size_t count)
{
    return words.size() >= count + 1;
}

int32_t NumberOr(const std::string& word, int32_t fallback)
{
    return ParseProtocolInt(word).value_or(fallback);
}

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
    if (words.size() >= 3 && words[1] == own)
        return words[2];
    return words[1];
}

// A skill value of a script tag: trimmed, then brackets and separators around
// the number stripped. Empty when no number can be read.
std::optional<double> ParseSkill(std::string value)
{
    value = TrimWhitespace(value);
    bool changed = true;
    while (changed && !value.empty()) {
        changed = false;
        if (std::string("(:=[~").find(value.front()) != std::string::npos) {
            value.erase(0, 1);
            changed = true;
        }
        if (!value.empty() && std::string("),;]").find(value.back()) != std::string::npos) {
            value.pop_back();
            changed = true;
        }
    }
    value = TrimWhitespace(value);
    if (value.empty())
        return std::nullopt;
    char* end = nullptr;
    const double skill = std::strtod(value.c_str(), &end);
    if (end == value.c_str())
        return std::nullopt;
    return skill;
}

enum class Section { Login, Users, Chat, BattleList, Room };

// Which part of the dispatcher handles a command; one hash lookup per line
// instead of comparing the command with every name in turn.
const std::unordered_map<std::string_view, Section>& CommandSections()
{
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

void VarnelLobbyWindow::HandleServerMessage(const std::string& line)
{
    const std::vector<std::string> words = SplitWords(line);
    if (words.empty())
        return;
    const std::string& command = words[0];
    const auto section = CommandSections().find(command);
    if (section == CommandSections().end())
        return;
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

bool VarnelLobbyWindow::HandleLoginCommand(const std::string& command, const std::vector<std::string>& words,
    const std::string& line)
{
    if (command == "TASSERVER") {
        handshakeReceived = true;
        if (registrationPending) {
            Register();
        } else if (confirmationPending) {
            ConfirmAgreement();
        } else if (loginPending) {
            loginPending = false;
            Login();
        }
        return true;
    }
    if (command == "ACCEPTED") {
        lobby.loggedIn = true;
        lobby.ownName = HasArgs(words, 1) ? words[1] : settings.username;
        settings.username = lobby.ownName;
        registrationPending = false;
        confirmationPending = false;
        settings.Save();
        // What an earlier connection reported is stale: the server reports
        // users, their battles and their room statuses again.
        lobby.users.clear();
        ClearUserBattles();
        roomUserStatus.clear();
        autoReconnectActive = false;
        reconnectDelay = 2.0;

        lobby.battles.clear();
        InvalidateIndexes();
        RefreshBattleListView();
        client.Send("MYSTATUS 0");
        client.Send("JOIN main");
        client.Send("CHANNELS");
        if (rejoinBattleId >= 0) {
            restoreBattleStatus = true;
            localReady = settings.last_ready;
            localSpectator = settings.last_spectator;
            if (rejoinBattleId != settings.last_battle_id || settings.last_script_password.empty()) {
                settings.last_battle_id = rejoinBattleId;
                settings.last_script_password = RandomScriptPassword();
                settings.Save();
            }
            client.Send(ComposeJoinBattle(rejoinBattleId, "", settings.last_script_password));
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
        if (ContainsText(lowered, "email") && (ContainsText(lowered, "required") || ContainsText(lowered, "must")))
            PostNotification(kNotifyFailure, "Email required", "This lobby server requires an email address to register.",
                7000);
        return true;
    }
    if (command == "DENIED") {
        lobby.loggedIn = false;
        confirmationPending = false;
        // A refused login is not retried by the automatic reconnect.
        autoReconnectActive = false;
        std::string reason = TextAfterWords(line, words, 1);
        if (reason.empty())
            reason = "server denied request";
        AppendLog("login/confirmation denied: " + reason);
        loginNotice = "login denied: " + reason;
        return true;
    }
    if (command == "AGREEMENT") {
        AppendLog("server agreement received; wait for AGREEMENTEND, then press Confirm Code");
        return true;
    }
    if (command == "AGREEMENTEND") {
        AppendLog("server agreement complete: enter the email verification code and press Confirm Code");
        loginNotice = registrationAccepted ? kRegistrationAcceptedNotice
                                           : "the server asks for the code from the e-mail: enter it, then Confirm Code";
        return true;
    }
    return false;
}

bool VarnelLobbyWindow::HandleUserCommand(const std::string& command, const std::vector<std::string>& words,
    const std::string& line)
{
    if (command == "ADDUSER" && HasArgs(words, 1)) {
        LobbyUser user;
        user.name = words[1];
        user.extra = JoinFrom(words, 2);
        user.rank = noRanks ? 0 : -1;
        UpsertUser(user);
        const std::string key = NormalizeName(user.name);
        if (!key.empty() && userInfoRequested.insert(key).second)
            client.Send("GETUSERINFO " + user.name);
        return true;
    }
    if (command == "USERINFO" && HasArgs(words, 4)) {
        const int32_t rank = NumberOr(words[4], -1);
        if (rank < 0)
            return true;
        const std::string& name = words[1];
        const std::string key = NormalizeName(name);
        LobbyUser user;
        user.name = name;
        user.rank = rank;
        const int32_t index = FindUserIndex(key);
        if (index >= 0) {
            const LobbyUser& stored = lobby.users[static_cast<size_t>(index)];
            user.extra = stored.extra;
            user.inGame = stored.inGame;
            user.away = stored.away;
        }
        UpsertUser(user);
        for (RoomUser& roomUser : lobby.roomUsers) {
            if (NormalizeName(roomUser.name) == key)
                roomUser.rank = rank;
        }
        for (auto& [statusName, status] : roomUserStatus) {
            if (NormalizeName(statusName) == key)
                status.rank = rank;
        }
        return true;
    }
    if (command == "FAILED") {
        const std::string lowered = ToLowerCopy(line);
        if (ContainsText(lowered, "getuserinfo") && ContainsText(lowered, "unsupported by strandel")) {
            noRanks = true;
            for (LobbyUser& user : lobby.users)
                user.rank = std::max(user.rank, 0);
            for (RoomUser& roomUser : lobby.roomUsers)
                roomUser.rank = std::max(roomUser.rank, 0);
            for (auto& entry : roomUserStatus)
                entry.second.rank = std::max(entry.second.rank, 0);
            AppendLog("Strandel does not expose user ranks; showing its default rank 0");
        }
        return true;
    }
    if (command == "REMOVEUSER" && HasArgs(words, 1)) {
        const std::string& name = words[1];
        std::erase_if(lobby.users, [&](const LobbyUser& user) { return user.name == name; });
        for (ChannelInfo& channel : lobby.channels)
            lobby.RemoveChannelUser(channel.name, name);
        lobby.RemoveBattleUser(name);
        return true;
    }
    if (command == "CLIENTSTATUS" && HasArgs(words, 2)) {
        const std::string& name = words[1];
        const UserStatusFields fields = DecodeUserStatus(NumberOr(words[2], 0));
        LobbyUser user;
        user.name = name;
        user.inGame = fields.inGame;
        user.away = fields.away;
        user.rank = fields.rank;
        const int32_t index = FindUserIndex(NormalizeName(name));
        if (index >= 0)
            user.extra = lobby.users[static_cast<size_t>(index)].extra;
        UpsertUser(user);
        auto status = roomUserStatus.find(name);
        if (status != roomUserStatus.end())
            status->second.rank = fields.rank;
        for (RoomUser& roomUser : lobby.roomUsers) {
            if (roomUser.name == name)
                roomUser.rank = fields.rank;
        }
        return true;
    }
    return false;
}

bool VarnelLobbyWindow::HandleChatCommand(const std::string& command, const std::vector<std::string>& words,
    const std::string& line)
{
    if ((command == "JOIN" || command == "CHANNEL") && HasArgs(words, 1)) {
        lobby.FindOrAddChannel(words[1]);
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
        ChannelInfo& channel = lobby.FindOrAddChannel(words[1]);
        channel.users.clear();
        // One pass with a set: a big channel's list must not cost a search per name.
        std::unordered_set<std::string> seen;
        for (size_t i = 2; i < words.size(); ++i) {
            if (seen.insert(words[i]).second)
                channel.users.push_back(words[i]);
        }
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
        ChatMessage message = MakeChat(words[1], words[2], prefix + TextAfterWords(line, words, 3), false);
        chatLines.push_back(message);
        lobby.AppendChannelMessage(message);
        DetectRing(message);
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
        ChatMessage message = MakeChat("battle", words[1], prefix + TextAfterWords(line, words, 2), false);
        chatLines.push_back(message);
        lobby.AppendChannelMessage(message);
        DetectRing(message);
        ReactToBattleChat(message);
        return true;
    }
    if ((command == "SAIDPRIVATE" || command == "SAIDPRIVATEEX") && HasArgs(words, 2)) {
        const std::string prefix = command == "SAIDPRIVATEEX" ? "* " : "";
        ChatMessage message = MakeChat("pm:" + words[1], words[1], prefix + TextAfterWords(line, words, 2), false);
        AddPrivateMessage(message, words[1] != OwnName());
        return true;
    }
    if (command == "RING" && HasArgs(words, 1)) {
        const std::string& user = words[1];
        const double now = Now();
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

bool VarnelLobbyWindow::HandleBattleListCommand(const std::string& command, const std::vector<std::string>& words,
    const std::string& line)
{
    if (command == "BATTLEOPENED" || command == "ADDOPENBATTLE") {
        OnBattleOpened(line);
        return true;
    }
    if ((command == "REMOVEOPENBATTLE" || command == "BATTLECLOSED") && HasArgs(words, 1)) {
        const int32_t id = NumberOr(words[1], -1);
        if (FindBattleIndex(id) >= 0) {
            std::erase_if(lobby.battles, [id](const BattleInfo& battle) { return battle.id == id; });
            InvalidateIndexes();
        }
        RefreshBattleListView();
        return true;
    }
    if (command == "UPDATEBATTLEINFO" && HasArgs(words, 5)) {
        const int32_t index = FindBattleIndex(NumberOr(words[1], -1));
        if (index >= 0) {
            BattleInfo& battle = lobby.battles[static_cast<size_t>(index)];
            if (const auto spectators = ParseProtocolInt(words[2]))
                battle.spectatorCount = *spectators;
            battle.locked = words[3] != "0";
            battle.mapHash = words[4];
            battle.map = JoinFrom(words, 5);
            battle = EvaluateBattleContent(std::move(battle), content);
            // The server's spectator count decides the players outside the room.
            if (battle.id != roomBattleId)
                RecountRoomUsers(battle.id);
        }
        RefreshBattleListView();
        return true;
    }
    return false;
}

void VarnelLobbyWindow::OnBattleOpened(const std::string& line)
{
    BattleInfo opened = EvaluateBattleContent(ParseBattleOpened(line), content);
    const int32_t newId = opened.id;
    const std::string& founder = opened.founder;

    // Rehost detection: an entry with the same id, or one from the same
    // founder (exact name: a look-alike name must not move the user's room),
    // gives way to the new battle.
    std::vector<int32_t> removedIds;
    bool roomRehosted = false;
    std::string oldFounder;
    const bool sameId = newId >= 0 && FindBattleIndex(newId) >= 0;
    const bool sameFounder = !founder.empty() && HasBattleOfFounder(founder);
    if (sameId || sameFounder) {
        std::erase_if(lobby.battles, [&](const BattleInfo& battle) {
            const bool replaced = (newId >= 0 && battle.id == newId) || (!founder.empty() && battle.founder == founder);
            if (replaced) {
                removedIds.push_back(battle.id);
                if (roomBattleId >= 0 && battle.id == roomBattleId) {
                    roomRehosted = true;
                    oldFounder = battle.founder;
                }
            }
            return replaced;
        });
        InvalidateIndexes();
    }

    const int32_t left = FindBattleIndex(newId);
    if (left >= 0) {
        lobby.battles[static_cast<size_t>(left)] = opened;
        InvalidateIndexes();
    } else {
        lobby.battles.push_back(opened);
        // Keep the index in step without a rebuild.
        if (m_battleIndexValid && m_battleIndexSize + 1 == lobby.battles.size()) {
            m_battleIndex.try_emplace(newId, lobby.battles.size() - 1);
            ++m_founderCount[founder];
            m_battleIndexSize = lobby.battles.size();
        } else {
            InvalidateIndexes();
        }
    }

    for (int32_t removed : removedIds) {
        if (removed != newId)
            ForgetBattleUsers(removed);
    }

    if (roomRehosted && newId >= 0) {
        roomBattleId = newId;
        rejoinBattleId = -1;
        rejoinPending = false;
        const std::string own = OwnName();
        if (!own.empty())
            SetUserBattle(own, newId);
        if (!founder.empty())
            SetUserBattle(founder, newId);
        lobby.roomUsers.clear();
        startRects.clear();
        RebuildRoomUsers();
        activeTab = kTabRoom;
        SetFocusedField(kFieldChatInput);
        const std::string shownFounder = founder.empty() ? oldFounder : founder;
        AppendLog("battle rehost detected for " + shownFounder + ": switched room to battle " + std::to_string(newId));
        const ChatMessage notice = MakeChat("battle", "system", "battle rehosted by " + shownFounder, true);
        chatLines.push_back(notice);
        lobby.AppendChannelMessage(notice);
    }
    if (newId >= 0 && newId != roomBattleId)
        RecountRoomUsers(newId);
    RefreshBattleListView();
}

bool VarnelLobbyWindow::HandleRoomCommand(const std::string& command, const std::vector<std::string>& words,
    const std::string& line)
{
    const std::string own = OwnName();
    if (command == "JOINBATTLE" && HasArgs(words, 1)) {
        if (const auto id = ParseProtocolInt(words[1]))
            roomBattleId = *id;
        const std::string code = HasArgs(words, 2) ? words[2] : std::string();
        const bool realCode = !code.empty() && code != "*";
        if (roomBattleId >= 0 && !own.empty())
            SetUserBattle(own, roomBattleId);
        rejoinBattleId = -1;
        const int32_t index = FindBattleIndex(roomBattleId);
        BattleInfo* battle = index >= 0 ? &lobby.battles[static_cast<size_t>(index)] : nullptr;
        if (roomBattleId == settings.last_battle_id && !settings.last_script_password.empty()) {
            if (battle) {
                if (realCode)
                    battle->hashCode = code;
                battle->scriptPassword = settings.last_script_password;
            }
        } else if (realCode && battle) {
            battle->hashCode = code;
        }
        RefreshBattleListView();
        lobby.roomUsers.clear();
        startRects.clear();
        rejoinPending = false;
        autobalance = false;
        teamAllyEditPending = false;
        RebuildRoomUsers();
        restoreBattleStatus = true;
        localReady = settings.last_ready;
        localSpectator = settings.last_spectator;
        activeTab = kTabRoom;
        SetFocusedField(kFieldChatInput);
        AppendLog("joined battle room " + words[1]);
        return true;
    }
    if (command == "JOINBATTLEFAILED") {
        roomNotice = "join battle failed: " + TextAfterWords(line, words, 1);
        AppendLog(roomNotice);
        rejoinPending = false;
        roomBattleId = -1;
        rejoinBattleId = -1;
        lobby.roomUsers.clear();
        startRects.clear();
        DropRoomRequests();
        return true;
    }
    if (command == "JOINEDBATTLE" && HasArgs(words, 2)) {
        const int32_t id = NumberOr(words[1], -1);
        const std::string& user = words[2];
        SetUserBattle(user, id);
        if (!own.empty() && user == own) {
            if (rejoinBattleId < 0 || rejoinBattleId == id) {
                roomBattleId = id;
                rejoinBattleId = -1;
                rejoinPending = false;
                RebuildRoomUsers();
                activeTab = kTabRoom;
                SetFocusedField(kFieldChatInput);
            }
            if (HasArgs(words, 3) && !words[3].empty()) {
                settings.last_battle_id = id;
                settings.last_script_password = words[3];
                settings.Save();
                const int32_t index = FindBattleIndex(id);
                if (index >= 0)
                    lobby.battles[static_cast<size_t>(index)].scriptPassword = words[3];
                RefreshBattleListView();
                AppendLog("server-confirmed script password received for battle " + std::to_string(id));
            }
        }
        if (roomBattleId >= 0 && id == roomBattleId) {
            RoomUser fresh;
            fresh.name = user;
            fresh.rank = IndexedUserRank(user);
            lobby.UpsertRoomUser(fresh);
            auto status = roomUserStatus.find(user);
            if (status != roomUserStatus.end()) {
                status->second.rank = IndexedUserRank(user);
                lobby.UpsertRoomUser(status->second);
            }
        }
        RecountRoomUsers(id);
        return true;
    }
    if (command == "LEFTBATTLE" && HasArgs(words, 2)) {
        const int32_t id = NumberOr(words[1], -1);
        const std::string& user = words[2];
        const bool inRoom = roomBattleId >= 0 && id == roomBattleId;
        if (inRoom && user != own) {
            const ChatMessage notice = MakeChat("battle", "system", user + " left the room", true);
            chatLines.push_back(notice);
            lobby.AppendChannelMessage(notice);
        }
        auto entry = userBattle.find(user);
        if (entry != userBattle.end() && entry->second == id)
            EraseUserBattle(user);
        if (inRoom)
            lobby.RemoveBattleUser(user);
        RecountRoomUsers(id);
        if (inRoom && user == own) {
            autobalance = false;
            teamAllyEditPending = false;
            roomBattleId = -1;
            rejoinBattleId = -1;
            lobby.roomUsers.clear();
            startRects.clear();
            activeTab = kTabBattles;
        }
        return true;
    }
    if (command == "CLIENTBATTLESTATUS" && HasArgs(words, 2)) {
        const std::string& user = words[1];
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
        record.rank = IndexedUserRank(user);
        record.colour = HasArgs(words, 3) ? NumberOr(words[3], -1) : -1;
        record.skill = -1.0;
        auto previous = roomUserStatus.find(user);
        if (previous != roomUserStatus.end()) {
            record.skill = previous->second.skill;
            if (record.colour < 0)
                record.colour = previous->second.colour;
        }
        roomUserStatus[user] = record;
        auto battle = userBattle.find(user);
        const bool listed = std::any_of(lobby.roomUsers.begin(), lobby.roomUsers.end(),
            [&](const RoomUser& roomUser) { return roomUser.name == user; });
        if (listed || (battle != userBattle.end() && roomBattleId >= 0 && battle->second == roomBattleId))
            lobby.UpsertRoomUser(record);
        RecountRoomUsers(battle != userBattle.end() ? battle->second : roomBattleId);
        if (user == lobby.ownName || user == settings.username) {
            ApplyServerBattleStatus();
            teamAllyEditPending = false;
        }
        return true;
    }
    if (command == "REQUESTBATTLESTATUS") {
        if (restoreBattleStatus) {
            localReady = settings.last_ready;
            localSpectator = settings.last_spectator;
        }
        if (!localSpectator)
            AssignFreeSlot(restoreBattleStatus);
        client.Send(ComposeMyBattleStatus(localReady, localSpectator, localTeam, localAlly, localSide, localColour));
        return true;
    }
    if (command == "FORCETEAMNO" && HasArgs(words, 1)) {
        const auto team = ParseProtocolInt(ForcedIndexWord(words, own));
        if (team && *team >= 0)
            ForceTeam(*team);
        return true;
    }
    if (command == "FORCEALLYNO" && HasArgs(words, 1)) {
        const auto ally = ParseProtocolInt(ForcedIndexWord(words, own));
        if (ally && *ally >= 0) {
            teamAllyEditPending = false;
            localAlly = std::min(*ally, 15);
            for (RoomUser& roomUser : lobby.roomUsers) {
                if (roomUser.name == own)
                    roomUser.ally = localAlly;
            }
            AppendLog("local ally team forced to " + std::to_string(localAlly + 1));
            client.Send(ComposeMyBattleStatus(localReady, localSpectator, localTeam, localAlly, localSide, localColour));
        }
        return true;
    }
    if (command == "ADDSTARTRECT" && HasArgs(words, 5)) {
        std::optional<int32_t> values[5];
        for (size_t i = 0; i < 5; ++i) {
            values[i] = ParseProtocolInt(words[i + 1]);
            if (!values[i])
                return true;
        }
        const int32_t ally = *values[0];
        std::erase_if(startRects, [ally](const StartRect& rect) { return rect.ally == ally; });
        StartRect rect;
        rect.ally = ally;
        rect.left = std::clamp(*values[1], 0, 200);
        rect.top = std::clamp(*values[2], 0, 200);
        rect.right = std::clamp(*values[3], 0, 200);
        rect.bottom = std::clamp(*values[4], 0, 200);
        startRects.push_back(rect);
        return true;
    }
    if (command == "REMOVESTARTRECT" && HasArgs(words, 1)) {
        const int32_t ally = NumberOr(words[1], -1);
        std::erase_if(startRects, [ally](const StartRect& rect) { return rect.ally == ally; });
        return true;
    }
    if (command == "SETSCRIPTTAGS") {
        ApplyScriptTags(words);
        return true;
    }
    return false;
}

void VarnelLobbyWindow::ApplyScriptTags(const std::vector<std::string>& words)
{
    const int32_t index = roomBattleId >= 0 ? FindBattleIndex(roomBattleId) : -1;
    BattleInfo* battle = index >= 0 ? &lobby.battles[static_cast<size_t>(index)] : nullptr;
    const std::string ownKey = NormalizeName(OwnName());
    static const std::string kPlayers = "game/players/";
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        const size_t equals = word.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = word.substr(0, equals);
        const std::string value = word.substr(equals + 1);
        if (battle)
            battle->scriptTags[key] = value;
        if (ContainsText(NormalizeName(key), "autobalance")) {
            const std::string n = NormalizeName(value);
            if (n == "1" || n == "true" || n == "yes" || n == "on" || n == "enabled")
                autobalance = true;
            else if (n == "0" || n == "false" || n == "no" || n == "off" || n == "disabled")
                autobalance = false;
        }
        if (key.rfind(kPlayers, 0) != 0)
            continue;
        const std::string rest = key.substr(kPlayers.size());
        auto playerOf = [&](const std::string& suffix) -> std::optional<std::string> {
            if (rest.size() <= suffix.size() || rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) != 0)
                return std::nullopt;
            return rest.substr(0, rest.size() - suffix.size());
        };
        if (const auto player = playerOf("/side")) {
            if (NormalizeName(*player) == ownKey)
                ApplyServerSide(value);
        } else if (const auto skilled = playerOf("/skill")) {
            const std::optional<double> skill = ParseSkill(value);
            if (!skill)
                continue;
            const std::string playerKey = NormalizeName(*skilled);
            for (RoomUser& roomUser : lobby.roomUsers) {
                if (NormalizeName(roomUser.name) == playerKey)
                    roomUser.skill = *skill;
            }
            for (auto& [statusName, status] : roomUserStatus) {
                if (NormalizeName(statusName) == playerKey)
                    status.skill = *skill;
            }
        }
    }
    if (battle)
        RefreshBattleListView();
}

void VarnelLobbyWindow::RecountRoomUsers(int32_t battleId)
{
    if (battleId < 0)
        return;
    int32_t players = 0;
    int32_t spectators = 0;
    auto members = battleUsers.find(battleId);
    const int32_t index = FindBattleIndex(battleId);
    if (battleId != roomBattleId && index >= 0) {
        // Outside the room nobody's status is known: everyone in the battle,
        // the founder once whether or not a JOINEDBATTLE named them, less the
        // spectators the server counted (the founder among them when it only
        // hosts).
        BattleInfo& battle = lobby.battles[static_cast<size_t>(index)];
        size_t inBattle = members != battleUsers.end() ? members->second.size() : 0;
        if (!battle.founder.empty() && (members == battleUsers.end() || members->second.count(battle.founder) == 0))
            ++inBattle;
        battle.playerCount = std::max(0, static_cast<int32_t>(inBattle) - std::max(battle.spectatorCount, 0));
        RefreshBattleListView();
        return;
    }
    if (members != battleUsers.end() && !members->second.empty()) {
        for (const std::string& user : members->second) {
            auto status = roomUserStatus.find(user);
            if (status != roomUserStatus.end() && status->second.spectator)
                ++spectators;
            else
                ++players;
        }
    } else {
        if (battleId != roomBattleId || lobby.roomUsers.empty())
            return;
        for (const RoomUser& roomUser : lobby.roomUsers)
            ++(roomUser.spectator ? spectators : players);
    }
    if (index >= 0) {
        BattleInfo& battle = lobby.battles[static_cast<size_t>(index)];
        battle.playerCount = players;
        battle.spectatorCount = spectators;
    }
    RefreshBattleListView();
}

RoomUser VarnelLobbyWindow::OwnRoomUserFromStatus(const std::string& name)
{
    RoomUser roomUser;
    auto status = roomUserStatus.find(name);
    if (status != roomUserStatus.end())
        roomUser = status->second;
    roomUser.name = name;
    roomUser.rank = IndexedUserRank(name);
    return roomUser;
}

void VarnelLobbyWindow::RebuildRoomUsers()
{
    lobby.roomUsers.clear();
    if (roomBattleId < 0)
        return;
    auto members = battleUsers.find(roomBattleId);
    if (members != battleUsers.end()) {
        for (const std::string& user : members->second)
            lobby.UpsertRoomUser(OwnRoomUserFromStatus(user));
    }
    const std::string own = OwnName();
    if (own.empty())
        return;
    auto entry = userBattle.find(own);
    if (entry == userBattle.end() || entry->second != roomBattleId) {
        SetUserBattle(own, roomBattleId);
        lobby.UpsertRoomUser(OwnRoomUserFromStatus(own));
    }
}

RoomUser* VarnelLobbyWindow::OwnRoomRow()
{
    const std::string own = OwnName();
    if (own.empty())
        return nullptr;
    for (RoomUser& roomUser : lobby.roomUsers) {
        if (roomUser.name == own)
            return &roomUser;
    }
    return nullptr;
}

void VarnelLobbyWindow::AssignFreeSlot(bool force)
{
    const std::string own = OwnName();
    auto taken = [&](int32_t value, bool byTeam) {
        for (const RoomUser& roomUser : lobby.roomUsers) {
            if (roomUser.spectator || roomUser.name == own || roomUser.name == settings.username)
                continue;
            if ((byTeam ? roomUser.team : roomUser.ally) == value)
                return true;
        }
        return false;
    };
    auto chosen = [&](int32_t current, bool byTeam, bool& changed) {
        changed = force || current < 0 || current > 15 || taken(current, byTeam);
        if (!changed)
            return current;
        for (int32_t candidate = 0; candidate < 16; ++candidate) {
            if (!taken(candidate, byTeam))
                return candidate;
        }
        return std::clamp(current, 0, 15);
    };
    bool teamChanged = false;
    bool allyChanged = false;
    const int32_t team = chosen(localTeam, true, teamChanged);
    const int32_t ally = chosen(localAlly, false, allyChanged);
    if (!teamChanged && !allyChanged && !force)
        return;
    localTeam = team;
    localAlly = ally;
    for (RoomUser& roomUser : lobby.roomUsers) {
        if (roomUser.name == own || roomUser.name == settings.username) {
            roomUser.team = team;
            roomUser.ally = ally;
            break;
        }
    }
    AppendLog("assigned free player slot: team=" + std::to_string(team + 1) + " ally=" + std::to_string(ally + 1));
}

void VarnelLobbyWindow::ForceTeam(int32_t team)
{
    teamAllyEditPending = false;
    localTeam = std::min(team, 15);
    if (RoomUser* own = OwnRoomRow())
        own->team = localTeam;
    AppendLog("local team forced to " + std::to_string(localTeam + 1));
    client.Send(ComposeMyBattleStatus(localReady, localSpectator, localTeam, localAlly, localSide, localColour));
}

void VarnelLobbyWindow::ApplyServerBattleStatus()
{
    const RoomUser* entry = OwnRoomRow();
    if (!entry)
        return;
    const int32_t oldTeam = localTeam;
    const int32_t oldAlly = localAlly;
    const int32_t oldSide = localSide;
    const int32_t oldColour = localColour;
    const bool oldReady = localReady;
    const bool oldSpectator = localSpectator;
    if (restoreBattleStatus) {
        if (entry->ready == settings.last_ready && entry->spectator == settings.last_spectator) {
            localReady = entry->ready;
            localSpectator = entry->spectator;
            restoreBattleStatus = false;
        } else {
            localReady = settings.last_ready;
            localSpectator = settings.last_spectator;
        }
    } else {
        localReady = entry->ready;
        localSpectator = entry->spectator;
    }
    localTeam = entry->team;
    localAlly = entry->ally;
    if (entry->colour >= 0)
        localColour = entry->colour;
    if (entry->side >= 0) {
        if (!sideChangePending) {
            localSide = entry->side;
        } else if (entry->side == pendingSideIndex) {
            localSide = entry->side;
            sideChangePending = false;
            pendingSideIndex = -1;
            pendingSideName.clear();
        }
    }
    if (localTeam != oldTeam || localAlly != oldAlly || localSide != oldSide || localColour != oldColour
        || localReady != oldReady || localSpectator != oldSpectator) {
        AppendLog("local battle status: team=" + std::to_string(localTeam + 1) + " ally=" + std::to_string(localAlly + 1)
            + " side=" + LocalSideName() + (localReady ? " ready" : " wait")
            + (localSpectator ? " spectator" : " player"));
    }
}

void VarnelLobbyWindow::ApplyServerSide(const std::string& sideName)
{
    const std::vector<std::string> names = FactionNames();
    const std::string wanted = NormalizeName(sideName);
    for (size_t i = 0; i < names.size(); ++i) {
        if (NormalizeName(names[i]) != wanted)
            continue;
        localSide = static_cast<int32_t>(i);
        if (sideChangePending
            && (localSide == pendingSideIndex || NormalizeName(pendingSideName) == wanted)) {
            sideChangePending = false;
            pendingSideIndex = -1;
            pendingSideName.clear();
        }
        if (RoomUser* own = OwnRoomRow())
            own->side = localSide;
        AppendLog("local side/faction updated to " + names[i]);
        return;
    }
}
