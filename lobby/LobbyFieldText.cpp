// Text-field editing rules of the lobby; standard library only.
#include "lobby/LobbyFieldText.h"

#include "lobby/LobbyText.h"

#include <algorithm>

namespace varnellobby {

namespace {

// Turns what a user types or pastes into the lobby's fields into usable values. The two address
// readers share the trimming and the removal of a scheme and path, but ParseServerAddress falls
// back to the current port where ReadServerAddressField refuses the input and says why. The port
// helpers work on the number's decimal digits and read the result back as a number. No state is
// kept between calls.
constexpr int32_t kMaxPort = 65535;
// 65535 has five digits; the cap also keeps std::stoi in range, since five digits give at most
// 99999.
constexpr size_t kPortDigits = 5;

bool AllDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

ServerAddress ParseServerAddress(const std::string& text, int32_t currentPort)
{
    std::string rest = TrimWhitespace(text);
    if (rest.empty())
        return { {}, 0 };
    const size_t scheme = rest.find("://");
    if (scheme != std::string::npos)
        rest.erase(0, scheme + 3);
    const size_t slash = rest.find('/');
    if (slash != std::string::npos)
        rest.erase(slash);
    // A user and password before the host are never kept: the lobby server
    // takes none in its address, and the address is shown and logged.
    const size_t at = rest.rfind('@');
    if (at != std::string::npos)
        rest.erase(0, at + 1);

    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos || colon + 1 == rest.size())
        return { rest, currentPort };
    const std::string digits = rest.substr(colon + 1);
    if (!AllDigits(digits))
        return { rest, currentPort };
    int64_t value = 0;
    // Stopping once the value passes INT32_MAX keeps the 64-bit sum from overflowing however many
    // digits follow. "lobby:70000" ends as port 65535, "lobby:99999999999" as host "lobby" with
    // currentPort.
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > INT32_MAX)
            return { rest.substr(0, colon), currentPort };
    }
    return { rest.substr(0, colon), static_cast<int32_t>(std::min<int64_t>(value, kMaxPort)) };
}

std::optional<ServerAddress> ReadServerAddressField(const std::string& text, int32_t currentPort, std::string& problem)
{
    std::string rest = TrimWhitespace(text);
    const size_t scheme = rest.find("://");
    if (scheme != std::string::npos)
        rest.erase(0, scheme + 3);
    // Without a slash find gives npos; the min turns that into the end of the text, where erase
    // removes nothing instead of throwing.
    rest.erase(std::min(rest.find('/'), rest.size()));
    if (rest.empty()) {
        problem = "enter the lobby server as host:port";
        return std::nullopt;
    }
    std::string host;
    std::string port;
    bool hasPort = false;
    if (rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos) {
            problem = "\"]\" is missing after the bracketed address";
            return std::nullopt;
        }
        // For "[::1]:8200" close is 4, so the host is "::1" and the port "8200"; "[]" gives an
        // empty host, refused below.
        host = rest.substr(1, close - 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                problem = "only \":port\" may follow the bracketed address";
                return std::nullopt;
            }
            hasPort = true;
            port = after.substr(1);
        }
    } else {
        const size_t colon = rest.find(':');
        host = rest.substr(0, colon);
        if (colon != std::string::npos) {
            hasPort = true;
            port = rest.substr(colon + 1);
            if (port.find(':') != std::string::npos) {
                problem = "more than one \":\"; write an IPv6 address in brackets, as [::1]:8200";
                return std::nullopt;
            }
        }
    }
    if (host.empty()) {
        problem = "the host name is missing before \":\"";
        return std::nullopt;
    }
    if (std::any_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 127; })) {
        problem = "the host name holds a blank";
        return std::nullopt;
    }
    if (!hasPort)
        return ServerAddress { host, currentPort };
    if (port.empty()) {
        problem = "the port after \":\" is missing";
        return std::nullopt;
    }
    // The order matters: only one to five plain digits reach std::stoi, so it cannot throw.
    // "00080" passes as 80.
    if (!AllDigits(port) || port.size() > kPortDigits || std::stoi(port) < 1 || std::stoi(port) > kMaxPort) {
        problem = "the port \"" + port + "\" is not a number from 1 to 65535";
        return std::nullopt;
    }
    return ServerAddress { host, std::stoi(port) };
}

std::string CleanPastedText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // A break is only remembered here and written once the next kept byte arrives, so "a\t\r\nb"
    // gives "a b"; a break at the end still leaves one blank.
    bool inBreak = false;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t' || c == '\n' || c == '\r') {
            inBreak = true;
            continue;
        }
        if (byte < 32)
            continue;
        if (inBreak && !out.empty())
            out.push_back(' ');
        inBreak = false;
        out.push_back(c);
    }
    if (inBreak && !out.empty())
        out.push_back(' ');
    return out;
}

// Tab from 7 gives 8 and wraps to 2, so further Tabs circle through 2 to 7; Shift+Tab from 2 still
// reaches 1, and from 1 it goes to 7.
int NextFieldOnTab(int field, bool shift)
{
    const int next = field + (shift ? -1 : 1);
    if (next < 1)
        return 7;
    if (next > 7)
        return 2;
    return next;
}

int32_t PortWithoutLastDigit(int32_t port)
{
    return port > 0 ? port / 10 : 0;
}

int32_t PortWithPastedDigits(int32_t port, const std::string& text)
{
    // A port of 0 counts as an empty field, so pasting "80" gives 80. With port 82, "0a01" makes
    // "82001", which is clamped to 65535.
    std::string digits = port > 0 ? std::to_string(port) : std::string();
    for (char c : text) {
        if (digits.size() >= kPortDigits)
            break;
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    }
    if (digits.empty())
        return 0;
    return std::min<int32_t>(std::stoi(digits), kMaxPort);
}

std::vector<std::string> SplitTabLabels(const std::string& text)
{
    std::vector<std::string> labels;
    size_t start = 0;
    // The <= admits a start at the very end, after a closing separator, where substr gives an
    // empty piece that is dropped: "a, b;;" yields "a" and "b".
    while (start <= text.size()) {
        const size_t end = text.find_first_of("\n\r,;", start);
        const std::string piece = TrimWhitespace(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!piece.empty())
            labels.push_back(piece);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return labels;
}

} // namespace varnellobby
