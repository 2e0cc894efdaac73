// Test fixtures for the content services: the pakfetch and engine stand-in
// scripts (tests/support/standins/), readers of the calls they record, and
// writers of content files (map archives, gzip indexes) for generated trees.
//
// Stand-in pakfetch: InstallPakfetchStandin(folder) copies it to folder/pakfetch.
// It takes "--filesystem-writepath W" and one of "--download-engine V",
// "--download-game NAME", "--download-map NAME"; records each call (arguments
// and whole environment) in $PAKFETCH_STANDIN_LOG_DIR, else W/.pakfetch-standin;
// prints "standin: 50%" and "standin: 100%"; creates W/engine/V/torvik, a
// package game (W/rapid/repos.standin.invalid/standin/versions.gz line plus
// W/packages/<md5 of NAME>.vdp) or W/maps/NAME.vdz. PAKFETCH_STANDIN_EXIT=N
// makes it fail with N; PAKFETCH_STANDIN_SKIP_CREATE=1 succeeds without files.
//
// Stand-in engine: WriteStandinEngine(path) installs it at path (e.g.
// root/engine/torvik_2025.06.19/bin/torvik). It records each start (arguments,
// environment, working folder, start script) in
// $OMBRIX_ENGINE_STANDIN_LOG_DIR, else "standin-calls" beside itself, prints
// "standin engine started ARGS", sleeps $OMBRIX_ENGINE_STANDIN_SLEEP seconds
// and exits with $OMBRIX_ENGINE_STANDIN_EXIT (default 0).
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ombrixtest {

// The stand-in scripts in the source tree.
std::filesystem::path PakfetchStandinSource();
std::filesystem::path EngineStandinSource();

// Copies the pakfetch stand-in to folder/name (mode 0755) and returns its path.
std::filesystem::path InstallPakfetchStandin(const std::filesystem::path& folder, const std::string& name = "pakfetch");
// Copies the engine stand-in to path (parents created, mode 0755).
std::filesystem::path WriteStandinEngine(const std::filesystem::path& path);
// A content root with two stand-in engines, in the scan's sorted order:
// root/engines/varnel 105.0/varnel (label "105.0") and
// root/engine/torvik_2025.06.19/bin/torvik (label "2025.06.19").
std::vector<std::filesystem::path> WriteStandinEngineTree(const std::filesystem::path& root);

// One recorded start of a stand-in: argv (program path first) and
// environment; for the engine also its working folder (physical path) and a
// copy of the start script it was given.
struct StandinCall {
    std::vector<std::string> args;
    std::map<std::string, std::string> environment;
    std::string workingFolder;
    std::string script;
};
// Every call recorded in a stand-in's log folder, in call order.
std::vector<StandinCall> ReadStandinCalls(const std::filesystem::path& logFolder);

// Map archive bodies that pass (or, with a smaller size, fail) the scan's test.
enum class ArchiveKind { Zip, SevenZip, Plain };
// Writes size bytes: "PK\3\4" or the 7z signature first (Plain: zero bytes only).
void WriteArchiveFile(const std::filesystem::path& path, ArchiveKind kind, size_t size);
// Writes text gzip-compressed (parents created).
void WriteGzipFile(const std::filesystem::path& path, const std::string& text);

} // namespace ombrixtest
