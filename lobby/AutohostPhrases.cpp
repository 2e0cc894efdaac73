// Host phrase recognition by substring tests on normalised text.
#include "lobby/AutohostPhrases.h"

#include "lobby/LobbyText.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace varnellobby {

namespace {

// Turns chat lines into yes/no answers, a reconnect verdict, start boxes or option tags, keeping
// no state between calls. The on/off, start request, preset, option and ring functions normalise
// the raw text themselves, while the vote, rejection, start and reconnect tests search the string
// as given, so their caller must normalise it first. Search parts are lower case without blanks,
// and a part found anywhere in the text counts, even across what used to be word borders. The
// split and option parsers also read numbers, which they take from the text before normalising.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

bool ContainsAny(const std::string& text, std::initializer_list<const char*> parts)
{
    return std::any_of(parts.begin(), parts.end(), [&](const char* part) { return Contains(text, part); });
}

bool MentionsAutobalance(const std::string& normalized)
{
    return ContainsAny(normalized, { "autobalance", "autobalancing" });
}

// The text without a leading "* " (how some hosts echo commands), when longer than 2 bytes.
std::string WithoutEchoPrefix(const std::string& text)
{
    if (text.size() > 2 && text.compare(0, 2, "* ") == 0)
        return text.substr(2);
    return text;
}

std::vector<std::string> BlankWords(const std::string& text)
{
    std::vector<std::string> words;
    size_t start = 0;
    while (true) {
        // The previous pass left start on the blank that ended its word, so this skips the whole
        // run of blanks; text holding only blanks ends here and gives no words.
        start = text.find_first_not_of(" \t", start);
        if (start == std::string::npos)
            break;
        const size_t end = text.find_first_of(" \t", start);
        words.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end;
    }
    return words;
}

// Leading sign and digits like a stream read; 0 when the word holds no number.
int ReadNumberWord(const std::string& word)
{
    size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
        negative = word[i++] == '-';
    long value = 0;
    bool any = false;
    while (i < word.size() && word[i] >= '0' && word[i] <= '9') {
        // Capping at every digit keeps the next multiplication far from overflow, however long the
        // digit run is. Reading stops at the first non-digit, so "12abc" gives 12.
        value = std::min<long>(value * 10 + (word[i] - '0'), 1000000);
        any = true;
        ++i;
    }
    if (!any)
        return 0;
    return static_cast<int>(negative ? -value : value);
}

} // namespace

bool IsAutobalanceOnPhrase(const std::string& text)
{
    const std::string n = NormalizeName(text);
    // Both halves must match: the state words alone also occur in lines about other settings.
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

bool IsTeamAllyRejection(const std::string& n)
{
    // A refusal wording alone is not enough; the line must also name something that belongs to a
    // team or ally edit.
    return ContainsAny(n, { "unabletoset", "unabletochange", "cannotset", "cantset", "cannotchange", "cantchange",
               "denied", "notallowed" })
        && ContainsAny(n, { "team", "ally", "playerid", "teamid", "allyteam", "autobalance", "autobalancing" });
}

bool IsVoteEndPhrase(const std::string& n)
{
    // Parts such as "votecancel" are stems, so "votecancelled" and "votecanceled" both match.
    return ContainsAny(n, { "vote", "poll" })
        && ContainsAny(n, { "votefinished", "voteended", "votecancel", "voteexpired", "votepassed", "votefailed",
            "votedenied", "pollfinished", "pollended" });
}

bool IsVotePromptPhrase(const std::string& n)
{
    return ContainsAny(n, { "vote", "poll" })
        && ContainsAny(n, { "votey", "voten", "voteyes", "voteno", "youcanvote", "castyourvote", "voteinprogress",
            "newvote", "pollstarted" });
}

bool IsStartRefusalPhrase(const std::string& n)
{
    return ContainsAny(n, { "notenoughplayer", "notenoughuser", "minimumplayer", "cannotstart", "cantstart",
        "unabletostart", "startcancel", "startaborted", "startdenied", "refusingtostart" });
}

bool IsGameStartPhrase(const std::string& n)
{
    return ContainsAny(n, { "gamestarts", "gamestarted", "gameisstarting", "startinggame", "launchinggame",
        "launchedgame", "autolaunch" });
}

bool IsStartRequest(const std::string& text)
{
    const std::string n = NormalizeName(TrimWhitespace(text));
    // rfind with position 0 tests only the beginning, so "start" later in a sentence does not
    // count, while arguments after the word do no harm.
    return n.rfind("start", 0) == 0 || n.rfind("forcestart", 0) == 0;
}

ReconnectAnswer ClassifyReconnectAnswer(const std::string& n, const std::string& ownName, bool asSpectator)
{
    const std::string m = NormalizeName(ownName);
    // With an empty name the phrases below would shrink to "added" or "joined" and match lines
    // about other players, so only the rejections, which carry no name, are tested.
    if (m.empty())
        return ContainsAny(n, { "unabletoaddin", "unabletofindplayer", "ambiguouscommand", "didntsendscriptpassword",
                   "invalidingameid" })
            ? ReconnectAnswer::Rejected
            : ReconnectAnswer::None;
    const std::string playerAdded = "player" + m + "hasalreadybeenaddedingame";
    const std::string userAdded = "user" + m + "hasalreadybeenaddedingame";
    // This must come before the loop, which holds the same two phrases. For the name "bob",
    // "playerbobhasalreadybeenaddedingame" gives AlreadyInGame to a spectator and Authorised to a
    // player.
    if (asSpectator && (Contains(n, playerAdded) || Contains(n, userAdded)))
        return ReconnectAnswer::AlreadyInGame;
    for (const std::string& phrase : { "addingplayer" + m, "addinguser" + m, playerAdded, userAdded, m + "added",
             m + "joined" }) {
        if (Contains(n, phrase))
            return ReconnectAnswer::Authorised;
    }
    // Tested last, so a line that also holds an authorising phrase with the own name counts as
    // Authorised.
    if (ContainsAny(n, { "unabletoaddin", "unabletofindplayer", "ambiguouscommand", "didntsendscriptpassword",
            "invalidingameid" }))
        return ReconnectAnswer::Rejected;
    return ReconnectAnswer::None;
}

std::optional<SplitPreview> PreviewSplit(const std::string& text)
{
    const std::vector<std::string> words = BlankWords(text);
    if (words.size() < 2)
        return std::nullopt;
    std::string command = words[0];
    if (!command.empty() && command[0] == '!')
        command.erase(0, 1);
    if (ToLowerCopy(command) != "split")
        return std::nullopt;
    SplitPreview preview;
    preview.direction = ToLowerCopy(words[1]);
    // A missing third word means 20, but a word without a number reads as 0 and is clamped to 1.
    // The upper limit of 50 keeps opposite boxes from overlapping.
    preview.percentage = std::clamp(words.size() > 2 ? ReadNumberWord(words[2]) : 20, 1, 50);
    // Box coordinates run from 0 to 200, hence two units per percent. For "!split h 30", p is 60
    // and q is 140, giving bands from 0 to 60 and from 140 to 200; at 50 both are 100 and the
    // bands just touch.
    const int32_t p = 2 * preview.percentage;
    const int32_t q = 200 - p;
    const std::string& d = preview.direction;
    if (d == "h" || d == "horizontal")
        preview.boxes = { { 0, 0, 0, 200, p }, { 1, 0, q, 200, 200 } };
    else if (d == "v" || d == "vertical")
        preview.boxes = { { 0, 0, 0, p, 200 }, { 1, q, 0, 200, 200 } };
    else if (d == "c" || d == "corner" || d == "corners")
        preview.boxes = { { 0, 0, 0, p, p }, { 1, q, q, 200, 200 }, { 2, q, 0, 200, p }, { 3, 0, q, p, 200 } };
    else
        return std::nullopt;
    return preview;
}

std::vector<std::pair<std::string, std::string>> OptionTagsFromCommand(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> tags;
    const std::string rest = WithoutEchoPrefix(text);
    const std::string n = NormalizeName(rest);
    if (n.empty())
        return tags;
    const std::vector<std::string> numbers = NumberTokens(rest);
    // Stays empty when the command holds no number; the three single-option tests below then still
    // add their tag, with an empty value.
    const std::string first = numbers.empty() ? std::string() : numbers[0];
    // These tests are independent, so one command can add several tags, all taking the first
    // number.
    if (ContainsAny(n, { "maxunits", "maximumunits" }))
        tags.emplace_back("game/modoptions/maxunits", first);
    if (ContainsAny(n, { "startenergy", "startingenergy" }))
        tags.emplace_back("game/modoptions/startenergy", first);
    if (ContainsAny(n, { "startmetal", "startingmetal" }))
        tags.emplace_back("game/modoptions/startmetal", first);
    // Metal comes first, then energy: "resource 1000 2000" sets startmetal to 1000 and startenergy
    // to 2000. Unlike above, a missing number adds no tag, so a single number leaves energy alone.
    if (n.rfind("rc", 0) == 0 || Contains(n, "resource")) {
        if (numbers.size() > 0)
            tags.emplace_back("game/modoptions/startmetal", numbers[0]);
        if (numbers.size() > 1)
            tags.emplace_back("game/modoptions/startenergy", numbers[1]);
    }
    return tags;
}

bool IsPresetCommand(const std::string& text)
{
    return NormalizeName(WithoutEchoPrefix(text)).rfind("preset", 0) == 0;
}

bool IsRingFor(const std::string& text, const std::string& ownName)
{
    const std::string own = NormalizeName(ownName);
    // An empty name would equal any token that normalises to nothing.
    if (own.empty())
        return false;
    bool ringWord = false;
    bool named = false;
    std::string token;
    // Judges the collected token as a whole word and empties it for the next one, so "string" is
    // no ring word. The ring word and the name may come in either order.
    auto finish = [&] {
        if (token.empty())
            return;
        if (token == "!ring" || token == "ring" || token == "rings" || token == "ringing" || token == "rang"
            || token == "rung")
            ringWord = true;
        if (NormalizeName(token) == own)
            named = true;
        token.clear();
    };
    for (char c : text) {
        // The character functions need a non-negative value, and plain char may be signed. Bytes
        // from 128 up end a token.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 128 && (std::isalnum(byte) || c == '!'))
            token.push_back(static_cast<char>(std::tolower(byte)));
        else
            finish();
    }
    // The last token has no separator after it when the text ends in a word, so it is judged here.
    finish();
    return ringWord && named;
}

} // namespace varnellobby
