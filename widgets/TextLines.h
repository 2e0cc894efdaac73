// Splitting text into lines at '\n' and word-wrapping lines to a width in
// bytes, shared by the label and the button caption. No dependencies.
#pragma once

#include <string>
#include <vector>

// The parts between newlines; always at least one line (an empty text gives
// one empty line, a trailing newline a final empty line).
std::vector<std::string> SplitLines(const std::string& text);
// Each line of at most width bytes whole; a longer line cut at the last space
// of each window of width bytes (or hard at the width), white space skipped
// at the start of each piece. Never empty: nothing at all gives one empty line.
std::vector<std::string> WrapLines(const std::string& text, int width);
