// Texts of a window's status bar zones: joining items, splitting into at most
// three lines and cutting each line to the room the zone has. Pure.
#pragma once

#include <string>
#include <vector>

// Splits at "\n" into at most three lines; an empty text gives one empty line.
std::vector<std::string> SplitStatusLines(const std::string& text);

// Joins the item texts with " | ", keeps at most three lines and cuts every
// line to the characters that fit maxWidth (NDC) at charWidth (NDC) each, never
// fewer than 4; a cut line ends in "...". Empty for no items.
std::string BuildStatusZoneText(const std::vector<std::string>& itemTexts, double maxWidth, double charWidth);
