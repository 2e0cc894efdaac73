// Text helpers of the download jobs: output cleaning, percent parsing, URL
// encoding and the display form of a command line.
#pragma once

#include <string>
#include <vector>

namespace varnellobby {

// Without control bytes (tab kept) and without surrounding white space.
std::string CleanOutputLine(const std::string& line);
// The number just before the first "%", truncated and held to 0..100; -1 when none.
int PercentFromText(const std::string& text);
// Letters, digits and "-._~" stay; every other byte becomes %XX (upper-case hex).
std::string UrlEncode(const std::string& text);
// The strings joined with blanks, each quoted for a POSIX shell unless it is
// made only of safe characters.
std::string ShellQuoteCommand(const std::vector<std::string>& parts);
// ASCII A..Z lowered.
std::string ToLower(std::string text);

} // namespace varnellobby
