// Byte-string helpers shared by the lobby and its view: name normalisation for
// every fuzzy name comparison, trimming, small formatters and the script password.
// Pure functions on ASCII character classes; bytes above 127 are never letters.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace varnellobby {

struct BattleInfo;

// Only the ASCII letters and digits, lower-cased.
std::string NormalizeName(const std::string& text);
// Without leading and trailing blank, TAB, LF, VT, FF and CR.
std::string TrimWhitespace(const std::string& text);
std::string ToLowerCopy(std::string text);
std::string ToBackslashes(std::string text);
std::string JoinWithCommas(const std::vector<std::string>& texts);
// Removes one trailing ".0" from a text longer than one byte.
std::string StripTrailingDotZero(const std::string& text);
// True when path equals prefix or continues it with "/".
bool PathHasPrefix(const std::string& path, const std::string& prefix);
bool IsPmChannelName(const std::string& channel);
std::string StripPmChannelPrefix(const std::string& channel);
// The current local time as "%H:%M:%S".
std::string FormatClockTime();
// The default for an empty text; TAB, LF and CR become blanks so the text
// fits into one protocol field.
std::string DisplayText(const std::string& text, const std::string& fallback);
// True when the text holds a blank or a control byte (below 32, or 127): such
// a user name cannot be one word of a protocol line.
bool HoldsBlankOrControl(const std::string& text);
// Runs of digits, a "-" opening a token when none is in progress.
std::vector<std::string> NumberTokens(const std::string& text);
// The percentage before the first "%" of a text that contains prefix, clamped
// to 0..100; -1 when there is none.
int ParsePercentSuffix(const std::string& text, const std::string& prefix);
// Eight lower-case hex digits drawn from the operating system's random source.
std::string RandomScriptPassword();
// The value of the first script tag matching one of the keys (compared
// normalised, keys tried in order); empty when none matches.
std::string LookupAlias(const BattleInfo& battle, const std::vector<std::string>& keys);
std::string FirstNonEmpty(const std::vector<std::string>& texts);
// The address without the user (and password) part of its authority:
// "scheme://user:secret@host/path" gives "scheme://host/path". An address
// without "://" is read as starting with its authority. Anything else is kept.
std::string WithoutUrlCredentials(const std::string& address);
// The text with the user (and password) part dropped from every address in it
// that names a scheme ("...://user:secret@host..."), so that a log line, a
// status text or a command line shown to the user never carries them.
std::string WithoutAddressCredentials(const std::string& text);

} // namespace varnellobby
