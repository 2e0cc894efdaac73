// Small text helpers shared by every subsystem: printf-style formatting into a
// string, byte-wise lower-casing and whitespace trimming, and the one way text
// from outside (a server, an archive, a tool) is made safe to show. Relies on
// the C library only.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

// Formats like vsnprintf and returns the text without its trailing '\n' and
// '\r' characters. A null format, or a format that yields no text, gives "".
std::string FormatString(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// FormatString with the arguments given directly.
std::string FormatStringF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ASCII capitals A-Z lowered; every other byte (those above 127 included) kept.
// The same in every locale.
std::string ToLower(std::string_view text);

// The text without leading and trailing whitespace (blank, tab, CR, LF, VT, FF);
// inner whitespace stays.
std::string Trim(std::string_view text);

// Outside text with its control characters made visible: LF, CR and TAB become
// \n, \r and \t; every other byte below 32, DEL, and the two-byte UTF-8 form of
// a C1 control (U+0080..U+009F) become \xHH per byte. Such a text can neither
// start a forged log line nor send terminal controls. keepTabs leaves TAB as
// it is (a field separator of the lobby protocol). Backslashes stay as they
// are, so escaping twice changes nothing.
std::string EscapeControlCharacters(std::string_view text, bool keepTabs = false);

// What one outside text may take of a log line, a status text or the screen.
inline constexpr std::size_t kShownTextMaxBytes = 300;
// What one log line may hold: room for a shown outside text and the words
// around it.
inline constexpr std::size_t kLogMessageMaxBytes = 512;

// Outside text as it may be shown: EscapeControlCharacters, then, when that is
// longer than maxBytes, cut between two characters (never inside an escape or
// a UTF-8 sequence) and ended with "... (<n> bytes)", n being the length of
// the text given. Never longer than maxBytes (at least 64). Shortening or
// escaping a text that already went through it changes nothing.
std::string ShownText(std::string_view text, std::size_t maxBytes = kShownTextMaxBytes);
