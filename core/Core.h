// The core object: owns the platform layer, the renderer, the job system, the
// desktop shell and the application object, and is reached through one global
// pointer. Core::Printf is the printf-style entry into the log.
#pragma once

class Core {
public:
    // Formats the text and adds one record to the program log; the level and
    // category come from the words of the text. Never fails.
    static void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
};
