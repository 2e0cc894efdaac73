// Status bar zone texts for the window frame drawing.
#include "widgets/StatusZoneText.h"

#include "widgets/TextLines.h"

#include <algorithm>
#include <cmath>

namespace {

// A line longer than maxChars keeps its first maxChars - 3 bytes and ends in "...".
std::string CutLine(const std::string& line, size_t maxChars)
{
    if (line.size() <= maxChars)
        return line;
    return line.substr(0, maxChars - 3) + "...";
}

} // namespace

std::vector<std::string> SplitStatusLines(const std::string& text)
{
    std::vector<std::string> lines = SplitLines(text);
    if (lines.size() > 3)
        lines.resize(3);
    return lines;
}

std::string BuildStatusZoneText(const std::vector<std::string>& itemTexts, double maxWidth, double charWidth)
{
    if (itemTexts.empty())
        return {};
    std::string joined;
    for (size_t i = 0; i < itemTexts.size(); ++i) {
        if (i)
            joined += " | ";
        joined += itemTexts[i];
    }
    const double fit = std::floor(std::max(maxWidth, 0.0) / std::max(charWidth, 1e-9));
    // Guard the conversion: a tiny character width would overflow size_t.
    const size_t maxChars = fit >= 1e9 ? size_t(1e9) : std::max<size_t>(size_t(fit), 4);
    std::string out;
    const std::vector<std::string> lines = SplitStatusLines(joined);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += "\n";
        out += CutLine(lines[i], maxChars);
    }
    return out;
}
