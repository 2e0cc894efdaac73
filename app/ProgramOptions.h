// The program's own command-line switches, looked at before anything starts:
// --help lists the options and the environment variables, --version names the
// version, and arguments nobody reads are reported (the program still runs).
#pragma once

#include <string>

// What main does with its command line before it starts.
struct CommandLineCheck {
    // --help or --version was given: print `out` and exit with status 0.
    bool exitNow { false };
    // For standard output (help or version text).
    std::string out;
    // For standard error: one line per argument that no option takes.
    std::string err;
};

CommandLineCheck CheckCommandLine(int argc, const char* const* argv);

// The --help text: usage, each path option with its variable, and the other
// environment variables the program reads.
std::string ProgramHelpText();
// "OmbrixLinux " and the version.
std::string ProgramVersionText();
