// Lobby text helpers; relies only on the C and C++ libraries and getrandom().
#include "lobby/LobbyText.h"

#include "lobby/LobbyRecords.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace varnellobby {

namespace {

// Turns names, addresses and message texts into the forms the lobby compares, shows or logs. The
// character tests work on plain ASCII and ignore the locale, so bytes above 127 are never taken
// for letters, digits or blanks. Most helpers depend on their arguments alone; the clock text
// keeps a small cache for each thread, and the script password draws on the system's random
// source. LookupAlias relies on NormalizeName to match differently spelled keys.
bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsAsciiAlnum(unsigned char c) { return IsAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
char LowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); }

// Fills the buffer from the kernel's random source; falls back to reading
// /dev/urandom when the system call is unavailable.
bool FillRandom(void* buffer, size_t size)
{
    // Both sources may deliver fewer bytes than asked for, so done counts what has arrived. The
    // fallback continues from there and keeps the bytes already received.
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < size) {
        ssize_t got = getrandom(bytes + done, size - done, 0);
        if (got > 0) {
            done += static_cast<size_t>(got);
            continue;
        }
        // A signal interrupted the call before it delivered anything; trying again is enough.
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    if (done == size)
        return true;
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    while (done < size) {
        ssize_t got = read(fd, bytes + done, size - done);
        if (got > 0) {
            done += static_cast<size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    // Reached on success and on failure alike, so the descriptor does not leak. Only a completely
    // filled buffer counts as success.
    close(fd);
    return done == size;
}

} // namespace

// Drops everything but ASCII letters and digits, so "Start_Pos X" and "startposx" become equal. A
// text with neither letters nor digits becomes empty.
std::string NormalizeName(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (IsAsciiAlnum(c))
            out.push_back(LowerAscii(c));
    }
    return out;
}

std::string TrimWhitespace(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsAsciiSpace(static_cast<unsigned char>(text[begin])))
        ++begin;
    // Stops at begin, so a text of nothing but white space gives an empty string.
    while (end > begin && IsAsciiSpace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

std::string ToLowerCopy(std::string text)
{
    for (char& c : text)
        c = LowerAscii(static_cast<unsigned char>(c));
    return text;
}

std::string ToBackslashes(std::string text)
{
    for (char& c : text) {
        if (c == '/')
            c = '\\';
    }
    return text;
}

std::string JoinWithCommas(const std::vector<std::string>& texts)
{
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += texts[i];
    }
    return out;
}

// Removes one ending only: "105.0" becomes "105", and "1.0.0" becomes "1.0".
std::string StripTrailingDotZero(const std::string& text)
{
    if (text.size() > 1 && text.compare(text.size() - 2, 2, ".0") == 0)
        return text.substr(0, text.size() - 2);
    return text;
}

// Matches whole path parts: "maps/a" lies under "maps", but "maps2" does not. The prefix must come
// without a slash at its end, since the slash is expected right behind it.
bool PathHasPrefix(const std::string& path, const std::string& prefix)
{
    if (path == prefix)
        return true;
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 && path[prefix.size()] == '/';
}

// The bare prefix "pm:" names nobody and is not accepted.
bool IsPmChannelName(const std::string& channel)
{
    return channel.size() > 3 && channel.compare(0, 3, "pm:") == 0;
}

// An empty result means the channel is no private one, because an accepted name has at least one
// character behind the prefix.
std::string StripPmChannelPrefix(const std::string& channel)
{
    return IsPmChannelName(channel) ? channel.substr(3) : std::string();
}

std::string FormatClockTime()
{
    // Every chat and log line is stamped: the text is made once per second.
    thread_local std::time_t stamped = -1;
    // One cache per thread, so no lock is needed. The starting stamp of -1 differs from the
    // current time and makes the first call fill the text.
    thread_local std::string text;
    const std::time_t now = std::time(nullptr);
    if (now != stamped) {
        std::tm local {};
        localtime_r(&now, &local);
        char buffer[16] {};
        std::strftime(buffer, sizeof(buffer), "%H:%M:%S", &local);
        text = buffer;
        stamped = now;
    }
    return text;
}

// The fallback is cleaned as well. Each tab or line break becomes one blank, so the length stays
// the same and the text fits on one line.
std::string DisplayText(const std::string& text, const std::string& fallback)
{
    std::string out = text.empty() ? fallback : text;
    for (char& c : out) {
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    }
    return out;
}

// Bytes above 127 pass, so UTF-8 text is not turned down.
bool HoldsBlankOrControl(const std::string& text)
{
    for (unsigned char c : text) {
        if (c <= ' ' || c == 127)
            return true;
    }
    return false;
}

// A minus sign starts a number only outside one: "-3 4" gives "-3" and "4", while "12-5" gives
// "12" and "5". The tokens stay text, so their size is not limited here.
std::vector<std::string> NumberTokens(const std::string& text)
{
    std::vector<std::string> tokens;
    std::string current;
    bool inToken = false;
    for (unsigned char c : text) {
        if (IsAsciiDigit(c)) {
            current.push_back(static_cast<char>(c));
            inToken = true;
        } else if (c == '-' && !inToken) {
            current.assign(1, '-');
            inToken = true;
        } else if (inToken) {
            tokens.push_back(current);
            current.clear();
            inToken = false;
        }
    }
    // A number at the very end has no character behind it to close it, so it is added here.
    if (inToken)
        tokens.push_back(current);
    return tokens;
}

// Gives -1 when the prefix, the percent sign or the digits before it are missing. For "Progress
// 45%" the search walks back from "%" to the 4 and reads 45.
int ParsePercentSuffix(const std::string& text, const std::string& prefix)
{
    if (text.find(prefix) == std::string::npos)
        return -1;
    size_t percent = text.find('%');
    if (percent == std::string::npos)
        return -1;
    size_t begin = percent;
    while (begin > 0 && IsAsciiDigit(static_cast<unsigned char>(text[begin - 1])))
        --begin;
    if (begin == percent)
        return -1;
    long long value = 0;
    for (size_t i = begin; i < percent; ++i) {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so a long row of digits ends here before value can overflow.
        if (value > INT32_MAX)
            return -1;
    }
    // Anything above 100 is shown as 100, so 250 gives 100.
    return static_cast<int>(value > 100 ? 100 : value);
}

std::string RandomScriptPassword()
{
    uint16_t values[2] {};
    if (!FillRandom(values, sizeof(values))) {
        // Without any random source the kernel is broken; a clock-derived value
        // still keeps battles apart, which is all the password is used for.
        auto now = static_cast<uint64_t>(std::time(nullptr)) ^ static_cast<uint64_t>(getpid()) << 16;
        values[0] = static_cast<uint16_t>(now);
        values[1] = static_cast<uint16_t>(now >> 16);
    }
    char buffer[16] {};
    // Four random bytes become exactly eight hex digits. Padding with zeros keeps the length
    // fixed: 0x1f in values[1] and 0x2a in values[0] give "001f002a".
    std::snprintf(buffer, sizeof(buffer), "%04x%04x", static_cast<unsigned>(values[1]), static_cast<unsigned>(values[0]));
    return buffer;
}

std::string LookupAlias(const BattleInfo& battle, const std::vector<std::string>& keys)
{
    if (battle.scriptTags.empty())
        return {};
    // The order of the keys is their priority: a tag matching the first key wins over tags
    // matching later ones. A matching tag with an empty value still ends the search.
    for (const std::string& key : keys) {
        std::string wanted = NormalizeName(key);
        for (const auto& [tagKey, value] : battle.scriptTags) {
            if (NormalizeName(tagKey) == wanted)
                return value;
        }
    }
    return {};
}

std::string FirstNonEmpty(const std::vector<std::string>& texts)
{
    for (const std::string& text : texts) {
        if (!text.empty())
            return text;
    }
    return {};
}

std::string WithoutUrlCredentials(const std::string& address)
{
    const size_t schemeEnd = address.find("://");
    const size_t authorityStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    // Limits the search to the host part, so an "@" in a path or query is kept. A failed search is
    // cut back to the length of the address.
    const size_t authorityEnd = std::min(address.find_first_of("/?#", authorityStart), address.size());
    // The host cannot contain "@", so the last one ends the user part.
    const size_t at = address.substr(authorityStart, authorityEnd - authorityStart).rfind('@');
    if (at == std::string::npos)
        return address;
    // The position was found within the host part, so its start must be added back. The scheme
    // stays and only the user part with its "@" is dropped.
    return address.substr(0, authorityStart) + address.substr(authorityStart + at + 1);
}

std::string WithoutAddressCredentials(const std::string& text)
{
    // Where an address's authority ends inside free text: its path, query or
    // fragment, or anything that cannot be part of an address.
    auto endsAuthority = [](unsigned char c) {
        return c <= ' ' || c == 127 || c == '/' || c == '?' || c == '#' || c == '"' || c == '\'' || c == '<'
            || c == '>' || c == '\\';
    };
    std::string out;
    size_t copied = 0;
    size_t scheme = text.find("://");
    while (scheme != std::string::npos) {
        const size_t start = scheme + 3;
        size_t end = start;
        while (end < text.size() && !endsAuthority(static_cast<unsigned char>(text[end])))
            ++end;
        // The host cannot contain "@", so the last one ends the user part.
        const size_t at = end > start ? text.rfind('@', end - 1) : std::string::npos;
        // The backward search can run past the start of this address and find an "@" in earlier
        // text, which must not be cut.
        if (at != std::string::npos && at >= start) {
            out.append(text, copied, start - copied);
            copied = at + 1;
        }
        // The search goes on from the end of this host part, which lies behind the current "://",
        // so the loop always moves forward.
        scheme = text.find("://", end);
    }
    // Each removal moves copied past a "://", so zero means nothing was cut and the text can go
    // back unchanged.
    if (copied == 0)
        return text;
    out.append(text, copied, std::string::npos);
    return out;
}

} // namespace varnellobby
