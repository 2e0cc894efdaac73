// Start script text and its value checks; relies on inet_pton for addresses.
#include "lobby/StartScript.h"

#include <arpa/inet.h>

#include <algorithm>
#include <string_view>

namespace varnellobby {

namespace {

constexpr size_t kMaxHostBytes = 253;
constexpr size_t kMaxLabelBytes = 63;
constexpr size_t kMaxWordBytes = 64;

bool IsAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsIpAddress(const std::string& text)
{
    // inet_pton reads a C string: with a NUL inside, it would judge only the
    // part before it, and everything after would still go into the script.
    if (text.find('\0') != std::string::npos)
        return false;
    unsigned char buffer[16];
    return inet_pton(AF_INET, text.c_str(), buffer) == 1 || inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

// What in a value would change the script rather than be part of the value,
// named for the log line; empty when nothing does. The whole string is read,
// past any NUL. Square brackets open a section only at the start of a line,
// which a value never is, so a name may hold them (clan tags do); the host
// may not, as no address or host name does.
std::string ScriptValueFault(const std::string& value, bool bracketsAllowed)
{
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0)
            return "a NUL byte";
        if (c == '\n' || c == '\r')
            return "a line break";
        if (byte < 32 || byte == 127)
            return "a control character";
        if (c == ';' || c == '=' || c == '{' || c == '}' || (!bracketsAllowed && (c == '[' || c == ']')))
            return std::string("'") + c + "'";
    }
    return {};
}

bool IsHostLabel(const std::string& label)
{
    if (label.empty() || label.size() > kMaxLabelBytes || label.front() == '-' || label.back() == '-')
        return false;
    return std::all_of(label.begin(), label.end(), [](char c) {
        return IsAsciiAlnum(static_cast<unsigned char>(c)) || c == '-';
    });
}

} // namespace

std::string StartScriptFileName(int32_t battleId)
{
    return "script-battle-" + std::to_string(battleId) + ".txt";
}

std::string ComposeStartScript(const StartScriptValues& values)
{
    std::string text = "[GAME]\n{\n";
    text += "\tHostIP=" + values.hostIp + ";\n";
    text += "\tHostPort=" + std::to_string(values.port) + ";\n";
    text += "\tMyPlayerName=" + values.playerName + ";\n";
    if (!values.scriptPassword.empty())
        text += "\tMyPasswd=" + values.scriptPassword + ";\n";
    text += "\tIsHost=0;\n";
    text += "\tCamMode=1;\n";
    text += "}\n";
    return text;
}

bool IsSafeScriptHost(const std::string& host)
{
    if (host.empty() || host.size() > kMaxHostBytes)
        return false;
    if (IsIpAddress(host))
        return true;
    size_t start = 0;
    while (true) {
        const size_t dot = host.find('.', start);
        const std::string label = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!IsHostLabel(label))
            return false;
        if (dot == std::string::npos)
            return true;
        start = dot + 1;
    }
}

bool IsSafeScriptWord(const std::string& word)
{
    if (word.empty() || word.size() > kMaxWordBytes)
        return false;
    static constexpr std::string_view kExtra = "_-.[]()|@+";
    return std::all_of(word.begin(), word.end(), [](char c) {
        return IsAsciiAlnum(static_cast<unsigned char>(c)) || kExtra.find(c) != std::string_view::npos;
    });
}

bool IsSafeScriptTagValue(const std::string& value)
{
    if (value.empty())
        return false;
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 32 || byte == 127 || c == ' ' || c == '=' || c == ';';
    });
}

std::string StartScriptRefusal(const StartScriptValues& values)
{
    const std::string battle = " for battle " + std::to_string(values.battleId);
    if (values.hostIp.empty() || values.port <= 0)
        return "battle launch blocked: missing host IP/port" + battle;
    const struct {
        const char* key;
        const std::string& value;
        bool bracketsAllowed;
    } fields[] = {
        { "HostIP", values.hostIp, false },
        { "MyPlayerName", values.playerName, true },
        { "MyPasswd", values.scriptPassword, true },
    };
    for (const auto& field : fields) {
        const std::string fault = ScriptValueFault(field.value, field.bracketsAllowed);
        if (!fault.empty())
            return "battle launch blocked: start script value " + std::string(field.key) + " holds " + fault + battle;
    }
    if (!IsSafeScriptHost(values.hostIp))
        return "battle launch blocked: host is not an IP address or host name" + battle;
    if (values.port > 65535)
        return "battle launch blocked: port " + std::to_string(values.port) + " is above 65535" + battle;
    if (!IsSafeScriptWord(values.playerName))
        return "battle launch blocked: player name is empty or has characters unsafe in a start script" + battle;
    if (!values.scriptPassword.empty() && !IsSafeScriptWord(values.scriptPassword))
        return "battle launch blocked: script password has characters unsafe in a start script" + battle;
    return {};
}

} // namespace varnellobby
