// Shared by the lobby view benchmarks: filler text of random length made of
// words of one repeated letter.
#pragma once

#include <random>
#include <string>

// At least minLength..maxLength characters (drawn at random), in words of 1
// to 12 letters separated by blanks, each word the given letter repeated.
inline std::string RandomWords(std::mt19937& random, int minLength, int maxLength, char letter)
{
    std::uniform_int_distribution<int> length(minLength, maxLength);
    std::uniform_int_distribution<int> word(1, 12);
    std::string text;
    const int target = length(random);
    while (static_cast<int>(text.size()) < target) {
        if (!text.empty())
            text += ' ';
        text.append(static_cast<size_t>(word(random)), letter);
    }
    return text;
}
