// --help, --version and the report of unknown arguments; relies on the path
// resolver's table of options.
#include "app/ProgramOptions.h"

#include "core/Paths.h"

#include <algorithm>
#include <vector>

#ifndef OMBRIX_VERSION
// Used when the build sets no version. A build that does must pass a quoted string, since
// ProgramVersionText appends it to a std::string.
#define OMBRIX_VERSION "0.0.0"
#endif

namespace {

// Both texts are only printed, so one name may list several variables separated by commas.
struct VariableHelp {
    const char* name;
    const char* effect;
};

// The variables beyond the options' own, as the README lists them.
constexpr VariableHelp kVariables[] = {
    { "TAVRIN_GL_CORE46=1", "ask for an OpenGL 4.6 core context" },
    { "TAVRIN_VSYNC=1", "ask for vsync" },
    { "PELLAN_LOG_STDOUT=1", "also echo log lines to standard output" },
    { "OMBRIX_TRACE_REGIONS=1", "log the lobby view's click regions whenever they change" },
    { "VARNEL_LOBBY_HOST, VARNEL_LOBBY_PORT", "lobby server (no built-in server)" },
    { "VARNEL_LOBBY_USER, VARNEL_LOBBY_PASSWORD", "account" },
    { "VARNEL_LOBBY_EMAIL", "e-mail address sent when registering" },
    { "VARNEL_ENGINE", "engine executable" },
    { "VARNEL_MAP_MIRROR_URL", "map mirror (set but empty: no map mirror)" },
    { "VARNEL_ENGINE_MIRROR_URL", "engine archive mirror (set but empty: none)" },
    { "VARNEL_ENGINE_RELEASE_URL, VARNEL_ENGINE_RELEASE_METADATA_URL", "engine release and release metadata addresses" },
    { "OMBRIX_RAPID_REPO_SOURCE, OMBRIX_RAPID_REPO_MASTER", "package repository for pakfetch and its index address" },
    { "VARNEL_LOBBY_WORKDIR, VARNEL_LOBBY_SCRIPTDIR", "working folder and start-script folder" },
    { "VARNEL_CONTENT_PATH", "an extra content root" },
    { "PAKFETCH, CURL, WGET", "paths of the outside tools" },
    { "HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, TMPDIR", "where settings, logs and state are kept" },
};

} // namespace

std::string ProgramVersionText()
{
    return std::string("OmbrixLinux ") + OMBRIX_VERSION + "\n";
}

std::string ProgramHelpText()
{
    std::string text = "Usage: OmbrixLinux [option value | --option=value]...\n"
                       "A lobby client for the Varnel and Torvik engines.\n\n"
                       "Options (each also read from its environment variable; the option wins):\n"
                       "  --help                     print this text and exit\n"
                       "  --version                  print the version and exit\n";
    // The lines come from the resolver's own table, so an option added there shows up here without
    // a change.
    for (const Paths::OptionName& option : Paths::Options()) {
        std::string line = std::string("  ") + option.name + " VALUE";
        // Pads to 29 columns, where the texts of --help and --version start as well. A
        // 10-character name gives 2 + 10 + 6 = 18, filled up to 29; a 25-character one gives 33
        // and gets a single blank, so name and variable never run together.
        line.resize(std::max<size_t>(line.size() + 1, 29), ' ');
        text += line + option.environment + "\n";
    }
    text += "\nEnvironment:\n";
    for (const VariableHelp& variable : kVariables)
        text += std::string("  ") + variable.name + "\n      " + variable.effect + "\n";
    text += "\nLobby settings: ~/.config/tavrin/ombrix.json; logs: ~/.local/share/Ombrix/logs.\n";
    return text;
}

// The first --help or --version among the arguments no path option takes decides the result.
// Unknown arguments found before it are dropped: "--bogus --help" gives the help text and an empty
// err, and "--version --help" prints the version.
CommandLineCheck CheckCommandLine(int argc, const char* const* argv)
{
    CommandLineCheck check;
    std::vector<std::string> unknown;
    for (const std::string& argument : Paths::UnknownArguments(argc, argv)) {
        if (argument == "--help" || argument == "-h") {
            check.exitNow = true;
            check.out = ProgramHelpText();
            return check;
        }
        if (argument == "--version") {
            check.exitNow = true;
            check.out = ProgramVersionText();
            return check;
        }
        unknown.push_back(argument);
    }
    // Reached only when neither switch was found, so exitNow is still false here and the program
    // goes on after the report.
    for (const std::string& argument : unknown)
        check.err += "OmbrixLinux: unknown argument \"" + argument + "\" ignored (see --help)\n";
    return check;
}
