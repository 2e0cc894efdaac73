// Content stand-ins for tests: script installation, call records and content
// file writers. Relies on zlib for gzip output.
#include "support/ContentStandins.h"

#include "support/TempHome.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ombrixtest {

namespace {

// Each NUL ends one part. Empty parts in the middle are kept, so an empty argument survives, but a
// final NUL adds none: "a", NUL, NUL, "b", NUL gives "a", "" and "b". Empty data gives no parts.
std::vector<std::string> SplitAtNul(const std::string& data)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\0', start);
        // A last part without a NUL runs to the end of the data, and the next start then lies past
        // it and ends the loop.
        if (end == std::string::npos)
            end = data.size();
        parts.push_back(data.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Replaces an earlier copy and sets mode 0755 itself, so the script can be run whatever mode the
// source has. A failed step throws.
fs::path InstallScript(const fs::path& source, const fs::path& target)
{
    fs::create_directories(target.parent_path());
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
            | fs::perms::others_read | fs::perms::others_exec);
    return target;
}

} // namespace

fs::path PakfetchStandinSource()
{
    return fs::path(OMBRIX_TESTS_DIR) / "support" / "standins" / "pakfetch";
}

fs::path EngineStandinSource()
{
    return fs::path(OMBRIX_TESTS_DIR) / "support" / "standins" / "engine";
}

fs::path InstallPakfetchStandin(const fs::path& folder, const std::string& name)
{
    return InstallScript(PakfetchStandinSource(), folder / name);
}

fs::path WriteStandinEngine(const fs::path& path)
{
    return InstallScript(EngineStandinSource(), path);
}

std::vector<fs::path> WriteStandinEngineTree(const fs::path& root)
{
    return {
        WriteStandinEngine(root / "engines" / "varnel 105.0" / "varnel"),
        WriteStandinEngine(root / "engine" / "torvik_2025.06.19" / "bin" / "torvik"),
    };
}

std::vector<StandinCall> ReadStandinCalls(const fs::path& logFolder)
{
    std::vector<StandinCall> calls;
    // Calls are numbered from 0, and the first number without an .args file ends the list, so
    // records after a gap would not be read.
    for (int n = 0;; ++n) {
        const fs::path args = logFolder / ("call-" + std::to_string(n) + ".args");
        if (!fs::exists(args))
            break;
        StandinCall call;
        call.args = SplitAtNul(ReadFile(args));
        for (const std::string& entry : SplitAtNul(ReadFile(logFolder / ("call-" + std::to_string(n) + ".env")))) {
            // Splits at the first equals sign only, so "A=b=c" gives A the value "b=c". Entries
            // without one are dropped.
            const size_t equals = entry.find('=');
            if (equals != std::string::npos)
                call.environment[entry.substr(0, equals)] = entry.substr(equals + 1);
        }
        const fs::path cwd = logFolder / ("call-" + std::to_string(n) + ".cwd");
        if (fs::exists(cwd)) {
            call.workingFolder = ReadFile(cwd);
            // Drops a single line end, so the folder can be compared directly with a path.
            if (!call.workingFolder.empty() && call.workingFolder.back() == '\n')
                call.workingFolder.pop_back();
        }
        const fs::path script = logFolder / ("call-" + std::to_string(n) + ".script");
        if (fs::exists(script))
            call.script = ReadFile(script);
        calls.push_back(std::move(call));
    }
    return calls;
}

void WriteArchiveFile(const fs::path& path, ArchiveKind kind, size_t size)
{
    // The body starts as zeros and the signature overwrites its front, cut to the size asked for.
    // A Zip of size 2 holds just "PK", and size 0 gives an empty file.
    std::string body(size, '\0');
    static const char kZip[] = { 'P', 'K', 3, 4 };
    static const unsigned char kSevenZip[] = { 0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C };
    if (kind == ArchiveKind::Zip)
        std::copy_n(kZip, std::min(size, sizeof(kZip)), body.begin());
    else if (kind == ArchiveKind::SevenZip)
        std::copy_n(reinterpret_cast<const char*>(kSevenZip), std::min(size, sizeof(kSevenZip)), body.begin());
    WriteFile(path, body);
}

void WriteGzipFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    gzFile file = gzopen(path.c_str(), "wb");
    if (file == nullptr)
        throw std::runtime_error("cannot write " + path.string());
    // Empty text skips the write, but closing still completes the stream, leaving a gzip file that
    // unpacks to nothing.
    if (!text.empty())
        gzwrite(file, text.data(), static_cast<unsigned>(text.size()));
    // Closing writes out the buffered data and the gzip trailer, so the file is complete only
    // after this.
    gzclose(file);
}

} // namespace ombrixtest
