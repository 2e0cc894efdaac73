// Lobby protocol composers and readers.
#include "lobby/LobbyProtocol.h"

#include "lobby/LobbyDigest.h"
#include "lobby/LobbyText.h"

#include <cctype>
#include <cstdint>

namespace varnellobby {

namespace {

// Builds the command lines the client sends, reads numbers, status words and battle announcements
// out of received ones, and makes copies of lines fit to show. Words are separated by blanks and
// the control bytes from tab to carriage return, and the splitters, the number reader and the
// battle reader share that one test. The composers place secrets at fixed word positions, and the
// masking functions find them again by position, so a change to a composed line's word order needs
// the same change in MaskSentLine.
bool IsProtocolSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One fixed length for every secret, so the shown line does not tell how long the secret is.
constexpr char kMask[] = "********";

// Commands are compared without regard to letter case: masking a line some
// server would not take costs nothing, missing one it would take leaks.
bool IsCommand(const std::string& word, const char* command)
{
    size_t i = 0;
    for (; command[i] != '\0'; ++i) {
        if (i >= word.size()
            || std::tolower(static_cast<unsigned char>(word[i])) != std::tolower(static_cast<unsigned char>(command[i])))
            return false;
    }
    // The word must end where the command ends, so "LOGINX" does not match "LOGIN".
    return i == word.size();
}

// The shape of what PasswordDigest yields: 22 Base64 digits and "==". A word
// of that shape is never shown as a user name, whatever moved it there.
bool LooksLikePasswordDigest(const std::string& word)
{
    // Sixteen digest bytes are five groups of three and one byte over: 20 digits, then 2 digits
    // and "==", 24 in all. Testing the size first keeps compare and the indexing below within the
    // word.
    if (word.size() != 24 || word.compare(22, 2, "==") != 0)
        return false;
    for (size_t i = 0; i < 22; ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if (!std::isalnum(c) && c != '+' && c != '/')
            return false;
    }
    return true;
}

} // namespace

std::vector<WordSpan> SplitWordSpans(const std::string& line)
{
    std::vector<WordSpan> spans;
    size_t i = 0;
    const size_t size = line.size();
    while (i < size) {
        while (i < size && IsProtocolSpace(static_cast<unsigned char>(line[i])))
            ++i;
        size_t begin = i;
        while (i < size && !IsProtocolSpace(static_cast<unsigned char>(line[i])))
            ++i;
        // Blanks at the end of the line leave begin at size, so no empty word is recorded.
        if (i > begin)
            spans.push_back({ begin, i - begin });
    }
    return spans;
}

std::vector<std::string> SplitWords(const std::string& line)
{
    std::vector<std::string> words;
    const std::vector<WordSpan> spans = SplitWordSpans(line);
    words.reserve(spans.size());
    for (const WordSpan& span : spans)
        words.emplace_back(line, span.begin, span.length);
    return words;
}

// Adds up the word lengths plus one separator each instead of searching the line, so the rest
// keeps its own blanks: two words of "SAID bob  hi" give offset 9 and the text " hi". It needs the
// words split from this same line, with nothing before the first and a single separator after each
// skipped one.
std::string TextAfterWords(const std::string& line, const std::vector<std::string>& words, size_t wordCount)
{
    size_t offset = 0;
    for (size_t i = 0; i < wordCount && i < words.size(); ++i)
        offset += words[i].size() + 1;
    if (offset >= line.size())
        return {};
    return line.substr(offset);
}

// Reads leading blanks, one optional sign and then digits, and stops at the first other character,
// so "12abc" gives 12. Nothing comes back without a digit or when the number does not fit 32 bits.
std::optional<int32_t> ParseProtocolInt(const std::string& word)
{
    size_t i = 0;
    while (i < word.size() && IsProtocolSpace(static_cast<unsigned char>(word[i])))
        ++i;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
        negative = word[i] == '-';
        ++i;
    }
    int64_t value = 0;
    bool anyDigit = false;
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
        anyDigit = true;
        value = value * 10 + (word[i] - '0');
        // One above INT32_MAX is let through because "-2147483648" needs it before the sign is
        // applied; the range test at the end refuses the positive 2147483648. Leaving early also
        // keeps the 64-bit value from overflowing.
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (!anyDigit)
        return std::nullopt;
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

// Packs the fields into one number that DecodeBattleStatus takes apart at the same bit positions.
// A ready player in team 1, ally 2, side 0 gives 2 + 4 + 128 + 1024 + 4194304 = 4195462. The
// handicap bits, 11 to 17, stay 0.
uint32_t EncodeBattleStatus(bool ready, bool spectator, int32_t team, int32_t ally, int32_t side)
{
    uint32_t status = 0;
    if (ready)
        status |= 1u << 1;
    // The mask keeps each number within its four bits: a team of 16 becomes 0 instead of spilling
    // into the ally bits.
    status |= (static_cast<uint32_t>(team) & 0xFu) << 2;
    status |= (static_cast<uint32_t>(ally) & 0xFu) << 6;
    if (!spectator)
        status |= 1u << 10;
    // The client always reports itself as synced; the content check is its own.
    status |= 1u << 22;
    status |= (static_cast<uint32_t>(side) & 0xFu) << 24;
    return status;
}

BattleStatusFields DecodeBattleStatus(uint32_t status)
{
    BattleStatusFields fields;
    fields.ready = (status >> 1) & 1u;
    fields.team = static_cast<int32_t>((status >> 2) & 0xFu);
    fields.ally = static_cast<int32_t>((status >> 6) & 0xFu);
    // The bit is set for players, not spectators, so a status of 0 reads as a spectator.
    fields.spectator = ((status >> 10) & 1u) == 0;
    fields.handicap = static_cast<int32_t>((status >> 11) & 0x7Fu);
    fields.sync = static_cast<int32_t>((status >> 22) & 0x3u);
    fields.side = static_cast<int32_t>((status >> 24) & 0xFu);
    return fields;
}

UserStatusFields DecodeUserStatus(int32_t status)
{
    // Shifting the unsigned form keeps a negative status from dragging its sign along. A status of
    // 13 (binary 1101) means in game, not away, rank 3.
    const auto bits = static_cast<uint32_t>(status);
    UserStatusFields fields;
    fields.inGame = bits & 1u;
    fields.away = (bits >> 1) & 1u;
    fields.rank = static_cast<int32_t>((bits >> 2) & 0x7u);
    return fields;
}

// The password may hold blanks, since only its digest, which has none, enters the line. The user
// name goes in unchanged, so a blank in it would shift the words after it.
std::string ComposeLogin(const std::string& username, const std::string& password)
{
    return "LOGIN " + username + " " + PasswordDigest(password) + " 0 * Ombrix 0.1\t0\tu sp";
}

std::string ComposeRegister(const std::string& username, const std::string& password, const std::string& email)
{
    std::string line = "REGISTER " + username + " " + PasswordDigest(password);
    if (!email.empty())
        line += " " + email;
    return line;
}

std::string ComposeConfirmAgreement(const std::string& code)
{
    return "CONFIRMAGREEMENT " + code;
}

std::string ComposeJoinBattle(int32_t battleId, const std::string& battlePassword, const std::string& scriptPassword)
{
    std::string line = "JOINBATTLE " + std::to_string(battleId);
    // The script password is read by its position, so "*" fills the battle password's place when
    // only the former is given: "JOINBATTLE 7 * abc". With neither the line ends after the id.
    if (!battlePassword.empty())
        line += " " + battlePassword;
    else if (!scriptPassword.empty())
        line += " *";
    if (!scriptPassword.empty())
        line += " " + scriptPassword;
    return line;
}

std::string ComposeMyBattleStatus(bool ready, bool spectator, int32_t team, int32_t ally, int32_t side, int32_t colour)
{
    // A negative colour is sent as 0.
    return "MYBATTLESTATUS " + std::to_string(EncodeBattleStatus(ready, spectator, team, ally, side)) + " "
        + std::to_string(colour < 0 ? 0 : colour);
}

std::string ComposeSetScriptTagSide(const std::string& ownName, const std::string& sideName)
{
    return "SETSCRIPTTAGS game/players/" + ownName + "/side=" + sideName;
}

std::string ComposeOpenBattle(int32_t maxPlayers, const std::string& engineName, const std::string& engineVersion,
    const std::string& map, const std::string& title, const std::string& game)
{
    // The engine name follows the last single-word field and tabs part the five texts, so blanks
    // inside a title or map name survive. ParseBattleOpened expects the texts in this same order.
    return "OPENBATTLE 0 0 * 8452 " + std::to_string(maxPlayers) + " 1 0 0 " + DisplayText(engineName, "torvik") + "\t"
        + DisplayText(engineVersion, "unknown") + "\t" + DisplayText(map, "UnknownMap") + "\t"
        + DisplayText(title, "Ombrix hosted battle") + "\t" + DisplayText(game, "UnknownGame");
}

// Reads the fields from left to right and stops at the first one missing or malformed. The result
// then holds what was read so far and defaults for the rest, with no sign that it is incomplete.
BattleInfo ParseBattleOpened(const std::string& line)
{
    BattleInfo battle;
    const size_t firstBlank = line.find(' ');
    if (firstBlank == std::string::npos)
        return battle;

    // A cursor over the words after the command; each field takes one word.
    size_t cursor = firstBlank + 1;
    auto nextWord = [&](std::string& word) {
        while (cursor < line.size() && IsProtocolSpace(static_cast<unsigned char>(line[cursor])))
            ++cursor;
        size_t begin = cursor;
        while (cursor < line.size() && !IsProtocolSpace(static_cast<unsigned char>(line[cursor])))
            ++cursor;
        word.assign(line, begin, cursor - begin);
        return !word.empty();
    };
    auto readInt = [&](int32_t& field) {
        std::string word;
        if (!nextWord(word))
            return false;
        auto value = ParseProtocolInt(word);
        // A malformed number leaves 0 in the field as well as ending the reading.
        field = value.value_or(0);
        return value.has_value();
    };
    auto readText = [&](std::string& field) { return nextWord(field); };

    int32_t battleType = 0;
    // The || chain fixes the reading order, as each call moves the cursor one word on. The battle
    // type is read only to step over it.
    if (!readInt(battle.id) || !readInt(battleType) || !readInt(battle.natType) || !readText(battle.founder)
        || !readText(battle.hostIp) || !readInt(battle.port) || !readInt(battle.maxPlayers))
        return battle;
    std::string passworded;
    if (!nextWord(passworded) || (passworded != "0" && passworded != "1"))
        return battle;
    battle.passworded = passworded == "1";
    if (!readInt(battle.rank) || !readText(battle.mapHash))
        return battle;

    // Only blanks are skipped here, not tabs: a tab in front means an empty engine name, and
    // skipping it would move every later text one field forward.
    while (cursor < line.size() && line[cursor] == ' ')
        ++cursor;
    if (cursor >= line.size())
        return battle;
    std::string* texts[] = { &battle.engineName, &battle.engineVersion, &battle.map, &battle.title, &battle.game };
    size_t index = 0;
    size_t begin = cursor;
    // Each tab closes one text. With fewer than four tabs the remaining fields stay as they were,
    // and anything after a fifth tab is dropped.
    while (index < 5) {
        size_t tab = line.find('\t', begin);
        *texts[index++] = line.substr(begin, tab == std::string::npos ? std::string::npos : tab - begin);
        if (tab == std::string::npos)
            break;
        begin = tab + 1;
    }
    return battle;
}

// Rebuilds lines with secrets from their known parts instead of blanking words in place, so
// unexpected extra words do not get through; other commands are shown unchanged. The fallbacks
// stand in where the line's own word is missing or cannot be told from a secret.
std::string MaskSentLine(const std::string& line, const std::string& fallbackUser, const std::string& fallbackEmail)
{
    const std::vector<std::string> words = SplitWords(line);
    if (words.empty())
        return "> " + line;
    const std::string& command = words[0];
    if (IsCommand(command, "LOGIN")) {
        // LOGIN <user> <digest> ...: only the user name is shown.
        std::string user = words.size() > 2 ? words[1] : fallbackUser;
        // With an empty user name the composed line has two blanks in a row, and splitting makes
        // the digest the second word.
        if (LooksLikePasswordDigest(user))
            user = fallbackUser;
        return "> LOGIN " + user + " " + kMask + " 0 *";
    }
    if (IsCommand(command, "REGISTER")) {
        // REGISTER <user> <digest> [<e-mail>]: the e-mail is shown only where
        // the line has exactly that shape and the word is an address; a
        // digest never holds "@".
        std::string user = words.size() > 1 ? words[1] : fallbackUser;
        if (LooksLikePasswordDigest(user))
            user = fallbackUser;
        const bool emailShown = words.size() == 4 && words[3].find('@') != std::string::npos;
        return "> REGISTER " + user + " " + kMask + " " + (emailShown ? words[3] : fallbackEmail);
    }
    if (IsCommand(command, "CONFIRMAGREEMENT"))
        return words.size() > 1 ? std::string("> CONFIRMAGREEMENT ") + kMask : std::string("> CONFIRMAGREEMENT");
    // With only an id there is nothing to hide, and the line is shown whole by the last return.
    if (IsCommand(command, "JOINBATTLE") && words.size() > 2) {
        // JOINBATTLE <id> <battle password> [<script password>]: "*" stands
        // for no battle password; every other word after the id is a secret.
        std::string shown = "> JOINBATTLE " + words[1] + " " + (words[2] == "*" ? words[2] : std::string(kMask));
        if (words.size() > 3)
            shown += std::string(" ") + kMask;
        return shown;
    }
    return "> " + line;
}

// Works on spans, not copied words, so the text around the masked word keeps its exact blanks:
// "JOINEDBATTLE 7  bob xyz" becomes "< JOINEDBATTLE 7  bob ********". Without a fourth word the
// line is shown as it came.
std::string MaskReceivedLine(const std::string& line)
{
    const std::vector<WordSpan> spans = SplitWordSpans(line);
    // JOINEDBATTLE <id> <user> <script password>: the word the dispatcher
    // takes as the script password is masked wherever the blanks put it.
    if (spans.size() > 3 && IsCommand(line.substr(spans[0].begin, spans[0].length), "JOINEDBATTLE"))
        return "< " + line.substr(0, spans[3].begin) + kMask + line.substr(spans[3].begin + spans[3].length);
    return "< " + line;
}

} // namespace varnellobby
