// Test fixture pieces: a fresh temporary HOME with XDG folders pointing into it,
// and small file helpers shared by the suites.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace ombrixtest {

// Points HOME, XDG_CONFIG_HOME and XDG_DATA_HOME at a new temporary folder for
// the object's lifetime and restores the previous values afterwards.
class ScopedTempHome {
public:
    ScopedTempHome();
    ~ScopedTempHome();
    ScopedTempHome(const ScopedTempHome&) = delete;
    ScopedTempHome& operator=(const ScopedTempHome&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path Home() const { return m_root / "home"; }
    std::filesystem::path ConfigHome() const { return m_root / "home" / ".config"; }
    std::filesystem::path DataHome() const { return m_root / "home" / ".local" / "share"; }

private:
    std::filesystem::path m_root;
    std::map<std::string, std::optional<std::string>> m_saved;
};

// GoogleTest fixture that gives every test its own temporary HOME.
class TempHomeTest : public ::testing::Test {
protected:
    void SetUp() override { m_home.emplace(); }
    void TearDown() override { m_home.reset(); }
    const ScopedTempHome& Home() const { return *m_home; }

private:
    std::optional<ScopedTempHome> m_home;
};

// Sets or unsets one environment variable for the object's lifetime.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

// Creates a fresh empty folder below the system's temporary folder.
std::filesystem::path MakeTempDir(const std::string& prefix = "ombrix-test");

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& contents);

// The built program and the source tree, for end-to-end tests.
std::filesystem::path ProgramPath();
std::filesystem::path SourceDir();

} // namespace ombrixtest
