// Tool executable search and the download and data folder rules.
#include "content/EngineInstallations.h"
#include "content/ToolSearch.h"
#include "lobby/LobbySettings.h"

#include "support/ContentStandins.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace varnellobby;
namespace fs = std::filesystem;

namespace {

fs::path WriteScript(const fs::path& path, fs::perms perms = fs::perms::owner_all)
{
    ombrixtest::WriteFile(path, "#!/bin/sh\nexit 0\n");
    fs::permissions(path, perms);
    return path;
}

} // namespace

class ToolSearch : public ombrixtest::TempHomeTest {};

TEST_F(ToolSearch, ConfiguredPathWinsOnlyWhenExecutable)
{
    const fs::path bin = Home().Root() / "bin";
    const fs::path onPath = WriteScript(bin / "curl");
    const fs::path configured = WriteScript(Home().Root() / "tools" / "my-curl");
    const fs::path notExecutable = WriteScript(Home().Root() / "tools" / "plain", fs::perms::owner_read);
    ombrixtest::ScopedEnv path("PATH", "/nonexistent:" + bin.string());

    EXPECT_EQ(ResolveToolExecutable(configured.string(), CurlToolNames()), configured.string());
    EXPECT_EQ(ResolveToolExecutable(notExecutable.string(), CurlToolNames()), onPath.string());
    EXPECT_EQ(ResolveToolExecutable((Home().Root() / "tools").string(), CurlToolNames()), onPath.string());
    EXPECT_EQ(ResolveToolExecutable("", { "ombrix-missing-tool" }), "");
}

TEST_F(ToolSearch, NamesAreTriedInOrderWithinEachPathFolder)
{
    const fs::path first = Home().Root() / "first";
    const fs::path second = Home().Root() / "second";
    WriteScript(first / "7zr");
    WriteScript(second / "7z");
    ombrixtest::ScopedEnv path("PATH", first.string() + ":" + second.string());
    // The earlier folder wins even though its name comes later in the list.
    EXPECT_EQ(ResolveToolExecutable("", SevenZipToolNames()), (first / "7zr").string());
}

TEST_F(ToolSearch, WithoutPathNothingIsFound)
{
    ombrixtest::ScopedEnv path("PATH", std::nullopt);
    EXPECT_EQ(ResolveToolExecutable("", { "sh" }), "");
    EXPECT_EQ(ResolvePakfetchExecutable("", "", PakfetchToolNames()), "");
}

TEST_F(ToolSearch, EmptyPathElementMeansTheCurrentFolder)
{
    const fs::path here = Home().Root() / "here";
    WriteScript(here / "wget");
    const fs::path previous = fs::current_path();
    fs::current_path(here);
    {
        ombrixtest::ScopedEnv path("PATH", "/nonexistent::");
        EXPECT_EQ(ResolveToolExecutable("", WgetToolNames()), "wget");
    }
    fs::current_path(previous);
}

TEST_F(ToolSearch, PakfetchIsFoundBesideTheEngineThenBelowEngineRootsThenOnPath)
{
    const fs::path home = Home().Home();
    ombrixtest::ScopedEnv path("PATH", (Home().Root() / "pathbin").string());
    const fs::path onPath = ombrixtest::InstallPakfetchStandin(Home().Root() / "pathbin");
    EXPECT_EQ(ResolvePakfetchExecutable("", "", PakfetchToolNames()), onPath.string());

    const fs::path deep = ombrixtest::InstallPakfetchStandin(home / ".local/share/Torvik/engine/torvik_1/tools", "pakfetch-static");
    EXPECT_EQ(ResolvePakfetchExecutable("", "", PakfetchToolNames()), deep.string());

    const fs::path engine = home / "engines" / "v105" / "bin" / "torvik";
    const fs::path besideEngine = ombrixtest::InstallPakfetchStandin(engine.parent_path().parent_path());
    EXPECT_EQ(ResolvePakfetchExecutable("", engine.string(), PakfetchToolNames()), besideEngine.string());

    const fs::path configured = ombrixtest::InstallPakfetchStandin(Home().Root() / "configured");
    EXPECT_EQ(ResolvePakfetchExecutable(configured.string(), engine.string(), PakfetchToolNames()), configured.string());
}

TEST_F(ToolSearch, FoldersFollowHomeAndContentPaths)
{
    const fs::path home = Home().Home();
    EXPECT_EQ(EngineUserHome(), home.string());
    EXPECT_EQ(ContentWriteDir(std::vector<fs::path> {}), home / ".config" / "varnel");
    EXPECT_EQ(ContentWriteDir(std::vector<fs::path> { "/missing/one", "/two" }), fs::path("/missing/one"));
    EXPECT_EQ(LaunchDataFolder(std::vector<fs::path> { "/missing/one" }), fs::path("/missing/one"));
    EXPECT_EQ(LaunchDataFolder(std::vector<fs::path> {}), home / ".config" / "varnel");
    EXPECT_EQ(DefaultEngineDataDir(), home / ".varnel");
    const std::vector<fs::path> roots { home / ".varnel", home / ".config/varnel", home / ".local/share/varnel", home / ".local/share/Torvik" };
    EXPECT_EQ(DefaultContentRoots(), roots);

    for (const std::optional<std::string>& unset : { std::optional<std::string>(), std::optional<std::string>("") }) {
        ombrixtest::ScopedEnv noHome("HOME", unset);
        EXPECT_EQ(EngineUserHome(), ".");
        EXPECT_EQ(DefaultEngineDataDir(), fs::path(".varnel"));
        EXPECT_EQ(LaunchDataFolder(std::vector<fs::path> {}), fs::path(".varnel"));
        EXPECT_EQ(ContentWriteDir(std::vector<fs::path> {}), fs::path("./.config/varnel"));
        const std::vector<fs::path> relative { "./.varnel", "./.config/varnel", "./.local/share/varnel", "./.local/share/Torvik" };
        EXPECT_EQ(DefaultContentRoots(), relative);
    }
}

TEST(EngineInstallations, VersionLabels)
{
    const std::pair<std::string, std::string> cases[] = {
        { "/e/engines/varnel 105.0/varnel", "105.0" },
        { "/e/engine/torvik_2025.06.19/bin/torvik", "2025.06.19" },
        { "/e/Engines/Varnel 105.0/varnel", "Varnel 105.0" },
        { "/e/torvik_2025.06.19/x64/torvik", "2025.06.19" },
        { "/e/x/WIN64/torvik", "x" },
        { "/e/bin/bin/varnel", "bin" },
        { "/e/varnel torvik_1/varnel", "1" },
        { "/e/torvik_varnel 1/varnel", "varnel 1" },
    };
    for (const auto& [path, label] : cases)
        EXPECT_EQ(EngineVersionLabel(path), label) << path;
}

TEST(EngineInstallations, KindsFollowModeBitsAndFileType)
{
    const fs::path folder = ombrixtest::MakeTempDir("ombrix-engine-kind");
    const fs::path executable = WriteScript(folder / "a" / "torvik", fs::perms::owner_read | fs::perms::others_exec);
    const fs::path plain = WriteScript(folder / "b" / "varnel", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(folder / "c" / "varnel");
    fs::create_symlink(executable, folder / "link-torvik");

    EXPECT_EQ(EngineKindOf(executable), kEngineKindNative);
    EXPECT_EQ(EngineKindOf(folder / "link-torvik"), kEngineKindNative);
    EXPECT_EQ(EngineKindOf(plain), kEngineKindUnknown);
    EXPECT_EQ(EngineKindOf(folder / "c" / "varnel"), kEngineKindUnknown);
    EXPECT_EQ(EngineKindOf(folder / "missing"), kEngineKindUnknown);
    EXPECT_TRUE(IsEngineKindUsable(0));
    EXPECT_TRUE(IsEngineKindUsable(2));
    EXPECT_FALSE(IsEngineKindUsable(1));
    fs::remove_all(folder);
}

TEST(EngineInstallations, ResolveEngineExecutable)
{
    const fs::path folder = ombrixtest::MakeTempDir("ombrix-engine-resolve");
    const fs::path usable = WriteScript(folder / "v2" / "torvik");
    const fs::path notUsable = WriteScript(folder / "v1" / "torvik", fs::perms::owner_read);
    const std::vector<EngineEntry> engines {
        { "1", notUsable, kEngineKindUnknown },
        { "2", folder / "v2" / ".." / "v2" / "torvik", kEngineKindNative },
    };
    EXPECT_EQ(ResolveEngineExecutable("", engines), fs::weakly_canonical(usable).string());
    EXPECT_EQ(ResolveEngineExecutable((folder / "gone" / ".." / "none").string(), engines), (folder / "none").string());
    EXPECT_EQ(ResolveEngineExecutable("", { engines[0] }), "(auto)");
    EXPECT_EQ(ResolveEngineExecutable("", {}), "(auto)");
    EXPECT_EQ(CanonicalPathString(""), "");
    EXPECT_EQ(CanonicalParentFolder(folder / "v2" / ".." / "v1" / "torvik"), folder / "v1");
    fs::remove_all(folder);
}

TEST_F(ToolSearch, SettingsFieldsFeedTheSearchAndFolders)
{
    Settings settings;
    const fs::path engine = ombrixtest::WriteStandinEngine(Home().Root() / "e" / "v1" / "torvik");
    const fs::path besideEngine = ombrixtest::InstallPakfetchStandin(engine.parent_path());
    settings.engine_executable = engine.string();
    EXPECT_EQ(ResolvePakfetchExecutable(settings, PakfetchToolNames()), besideEngine.string());
    settings.pakfetch_executable = ombrixtest::InstallPakfetchStandin(Home().Root() / "configured").string();
    EXPECT_EQ(ResolvePakfetchExecutable(settings, PakfetchToolNames()), settings.pakfetch_executable);

    settings.content_paths = { Home().Root() / "content" };
    EXPECT_EQ(ContentWriteDir(settings), Home().Root() / "content");
    EXPECT_EQ(LaunchDataFolder(settings), Home().Root() / "content");
    EXPECT_EQ(ResolveEngineExecutable(settings, {}), fs::weakly_canonical(engine).string());
}

TEST_F(ToolSearch, PakfetchDisplayPathTriesConfiguredThenEngineFoldersThenPath)
{
    const fs::path root = Home().Root();
    const fs::path engine = WriteScript(root / "eng" / "bin" / "engine");
    const fs::path besideParent = WriteScript(root / "eng" / "pakfetch-static");
    const fs::path pathBin = root / "pathbin";
    const fs::path onPath = WriteScript(pathBin / "pakfetch");
    const std::string searchPath = ":" + pathBin.string() + ":";

    // A configured path is shown even when nothing is there.
    EXPECT_EQ(ResolvePakfetchDisplayPath((root / "none" / ".." / "pf").string(), engine.string(), searchPath),
        (root / "pf").string());
    // Folders tried: eng/bin, eng/bin/bin, eng; the engine folders come before PATH.
    EXPECT_EQ(ResolvePakfetchDisplayPath("", engine.string(), searchPath), besideParent.string());
    const fs::path inEngineFolder = WriteScript(root / "eng" / "bin" / "bin" / "pakfetch");
    EXPECT_EQ(ResolvePakfetchDisplayPath("", engine.string(), searchPath), inEngineFolder.string());
    // With no known engine only PATH counts.
    EXPECT_EQ(ResolvePakfetchDisplayPath("", "(auto)", searchPath), onPath.string());
    EXPECT_EQ(ResolvePakfetchDisplayPath("", "(auto)", std::nullopt), "(PATH)");
}

TEST_F(ToolSearch, PakfetchDisplayPathSkipsEmptyPathEntriesAndUnusableFiles)
{
    const fs::path root = Home().Root();
    const fs::path here = root / "here";
    WriteScript(here / "pakfetch");
    const fs::path locked = root / "locked";
    WriteScript(locked / "pakfetch", fs::perms::owner_read);
    const fs::path previous = fs::current_path();
    fs::current_path(here);
    // An empty entry is not the current folder here, and a file that may not
    // be executed is not taken.
    EXPECT_EQ(ResolvePakfetchDisplayPath("", "(auto)", "::" + locked.string() + ":"), "(PATH)");
    fs::current_path(previous);

    const fs::path windows = WriteScript(locked / "pakfetch-static.exe");
    EXPECT_EQ(ResolvePakfetchDisplayPath("", "", locked.string()), windows.string());
}
