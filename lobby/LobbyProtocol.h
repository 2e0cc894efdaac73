// Composers and readers of the lobby server's line protocol: word splitting,
// the raw-offset text cut, numbers, the battle and user status bit fields and
// the lines the client sends. Relies on the lobby records and the digest.
#pragma once

#include "lobby/LobbyRecords.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnellobby {

// The maximal runs of bytes that are not blank, TAB, LF, VT, FF or CR.
std::vector<std::string> SplitWords(const std::string& line);

// Where each word of SplitWords lies in the line.
struct WordSpan {
    size_t begin { 0 };
    size_t length { 0 };
};
std::vector<WordSpan> SplitWordSpans(const std::string& line);

// The free text that follows the first wordCount words of a line, cut out of
// the raw line at the sum of those words' lengths plus one byte per separating
// blank, so the text keeps its own blanks and TABs. Empty when the line is shorter.
std::string TextAfterWords(const std::string& line, const std::vector<std::string>& words, size_t wordCount);

// A protocol number: optional leading white space and sign, then digits up to
// the first non-digit. Empty when there are no digits or the value leaves the
// signed 32-bit range.
std::optional<int32_t> ParseProtocolInt(const std::string& word);

// The battle status bit field as sent with MYBATTLESTATUS and read from
// CLIENTBATTLESTATUS.
struct BattleStatusFields {
    bool ready { false };
    int32_t team { 0 };
    int32_t ally { 0 };
    bool spectator { true };
    int32_t handicap { 0 };
    int32_t sync { 0 };
    int32_t side { 0 };
};

uint32_t EncodeBattleStatus(bool ready, bool spectator, int32_t team, int32_t ally, int32_t side);
BattleStatusFields DecodeBattleStatus(uint32_t status);

// The user status of CLIENTSTATUS: bit 0 in game, bit 1 away, bits 2-4 rank.
struct UserStatusFields {
    bool inGame { false };
    bool away { false };
    int32_t rank { 0 };
};

UserStatusFields DecodeUserStatus(int32_t status);

std::string ComposeLogin(const std::string& username, const std::string& password);
std::string ComposeRegister(const std::string& username, const std::string& password, const std::string& email);
std::string ComposeConfirmAgreement(const std::string& code);
std::string ComposeJoinBattle(int32_t battleId, const std::string& battlePassword, const std::string& scriptPassword);
std::string ComposeMyBattleStatus(bool ready, bool spectator, int32_t team, int32_t ally, int32_t side, int32_t colour);
std::string ComposeSetScriptTagSide(const std::string& ownName, const std::string& sideName);
std::string ComposeOpenBattle(int32_t maxPlayers, const std::string& engineName, const std::string& engineVersion,
    const std::string& map, const std::string& title, const std::string& game);

// A line sent to the server as the logs show it: "> " and the line, with the
// password digest, the verification code and the battle and script passwords
// masked. The words are those of SplitWords, so no spacing moves a secret out
// of its place. fallbackUser and fallbackEmail stand in where the line names
// no user or e-mail address.
std::string MaskSentLine(const std::string& line, const std::string& fallbackUser, const std::string& fallbackEmail);
// A received line as the logs show it: "< " and the line, the script password
// of a JOINEDBATTLE masked.
std::string MaskReceivedLine(const std::string& line);

// Reads BATTLEOPENED and ADDOPENBATTLE. Never fails: the fields from the first
// unreadable word on keep the values of a fresh record.
BattleInfo ParseBattleOpened(const std::string& line);

} // namespace varnellobby
