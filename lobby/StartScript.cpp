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
    unsigned char buffer[16];
    return inet_pton(AF_INET, text.c_str(), buffer) == 1 || inet_pton(AF_INET6, text.c_str(), buffer) == 1;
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
