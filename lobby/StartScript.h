// The engine's start script for joining a battle as a client, and the checks
// that keep values from the server or the settings from changing its
// structure. Pure functions; the file itself is written by the launch.
#pragma once

#include <cstdint>
#include <string>

namespace varnellobby {

// The values a start script carries.
struct StartScriptValues {
    int32_t battleId { -1 };
    std::string hostIp;
    int32_t port { 0 };
    std::string playerName;
    std::string scriptPassword; // empty: no password line
};

// "script-battle-" + id + ".txt".
std::string StartScriptFileName(int32_t battleId);

// The script text, one line per key, each ending with a line feed. The values
// are inserted as they are: check them with StartScriptRefusal first.
std::string ComposeStartScript(const StartScriptValues& values);

// Empty when every value is safe to put into a script; otherwise the log line
// that says why the launch is refused. Each value is read whole (a NUL does
// not end it) and refused, naming its key, when it holds a control character
// or one of ; = { } (the host also [ ]). Then the host must be an IPv4 or IPv6
// address or a host name, the port 1..65535, the player name non-empty and
// the name and password made of IsSafeScriptWord characters only.
std::string StartScriptRefusal(const StartScriptValues& values);

// An IPv4 or IPv6 address, or a host name of dot-separated labels of letters,
// digits and "-" (no label starting or ending with "-"), at most 253 bytes.
bool IsSafeScriptHost(const std::string& host);
// Letters, digits and "_-.[]()|@+", at least one byte and at most 64; nothing
// that could end a value, open a section or start a comment.
bool IsSafeScriptWord(const std::string& word);
// A script tag value sent to the server (such as a side name): not empty, and
// no blank, TAB, "=", ";", line break or other control byte.
bool IsSafeScriptTagValue(const std::string& value);

} // namespace varnellobby
