// Temporary HOME and environment helpers for the test suites.
#include "support/TempHome.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace ombrixtest {

namespace {

// Returns nullopt for an unset variable and an empty string for one set to nothing, so that SetEnv
// can later bring back either state. The value is copied because a later setenv may change the
// storage getenv points into.
std::optional<std::string> GetEnv(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    if (!value)
        return std::nullopt;
    return std::string(value);
}

// The reverse of GetEnv: nullopt removes the variable instead of setting it to an empty string.
void SetEnv(const std::string& name, const std::optional<std::string>& value)
{
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

} // namespace

std::filesystem::path MakeTempDir(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string and
    // holds the real path afterwards.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    return std::filesystem::path(pattern);
}

ScopedTempHome::ScopedTempHome()
    : m_root(MakeTempDir("ombrix-home"))
{
    // The old values must be saved before the SetEnv calls below, or the destructor would restore
    // the temporary paths.
    for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME" })
        m_saved[name] = GetEnv(name);
    std::filesystem::create_directories(Home());
    std::filesystem::create_directories(ConfigHome());
    std::filesystem::create_directories(DataHome());
    SetEnv("HOME", Home().string());
    SetEnv("XDG_CONFIG_HOME", ConfigHome().string());
    SetEnv("XDG_DATA_HOME", DataHome().string());
}

ScopedTempHome::~ScopedTempHome()
{
    for (const auto& [name, value] : m_saved)
        SetEnv(name, value);
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

ScopedEnv::ScopedEnv(const std::string& name, const std::optional<std::string>& value)
    : m_name(name)
    , m_previous(GetEnv(name))
{
    SetEnv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    SetEnv(m_name, m_previous);
}

std::string ReadFile(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& contents)
{
    // A bare file name such as "a.txt" has no parent, so there is no folder to create.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

std::filesystem::path ProgramPath()
{
    return OMBRIX_PROGRAM_PATH;
}

std::filesystem::path SourceDir()
{
    return OMBRIX_SOURCE_DIR;
}

} // namespace ombrixtest
