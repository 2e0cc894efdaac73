// Editing rules of the lobby's text fields that need no window: the server
// address reader, pasted-text cleaning, the Tab order, the port field's digit
// edits and the tab-label list. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnellobby {

struct ServerAddress {
    std::string host;
    int32_t port { 0 };
};

// Reads "host", "host:port", "scheme://host:port/path" with surrounding white
// space; a "user:password@" before the host is dropped. The port is clamped to 0..65535; without a usable port (none, an
// empty one after the colon, non-digits, or too many digits for a 32-bit
// number) it stays currentPort. Empty text gives an empty host and port 0.
ServerAddress ParseServerAddress(const std::string& text, int32_t currentPort);

// Reads what the user typed into the Lobby field: "host", "host:port",
// "[v6 address]:port", with a scheme and a path dropped as ParseServerAddress
// does. Without a port the current one stays. Nothing (and a reason in
// `problem`) when the text is empty, the host is missing or holds a blank or
// a colon outside brackets, or the port is not a number from 1 to 65535.
std::optional<ServerAddress> ReadServerAddressField(const std::string& text, int32_t currentPort, std::string& problem);

// Each run of TAB, LF and CR becomes one blank (none at the start), other
// control bytes below 32 are dropped, every other byte is kept.
std::string CleanPastedText(const std::string& text);

// The text field Tab moves to from field: the next one, or the previous one
// with Shift; below 1 wraps to 7 and above 7 to 2.
int NextFieldOnTab(int field, bool shift);

// The port without its last decimal digit (0 when none remains).
int32_t PortWithoutLastDigit(int32_t port);
// The port's digits (none for 0) extended by the digits of text, at most 5 in
// all, read as a number clamped to 0..65535 (0 without digits).
int32_t PortWithPastedDigits(int32_t port, const std::string& text);

// The labels of a tab-label text: split at LF, CR, "," and ";", each trimmed,
// empty ones dropped.
std::vector<std::string> SplitTabLabels(const std::string& text);

} // namespace varnellobby
