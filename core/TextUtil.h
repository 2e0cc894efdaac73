// Small text helpers shared by every subsystem: printf-style formatting into a
// string, byte-wise lower-casing and whitespace trimming. Relies on the C library only.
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
