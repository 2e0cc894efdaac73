// Archive building, PATH shaping and manager waiting for the download tests.
#include "support/DownloadFixtures.h"

#include "content/SafeNames.h"
#include "support/TempHome.h"

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

namespace ombrixtest {

// Gives the download tests their inputs and reads back what the manager did. BuildArchive writes
// the files into a staging folder and packs them through a shell command, and MakePathWithout
// links the system programs into a folder that can stand in for PATH. After a job starts,
// WaitUntilIdle polls the manager and joins its worker, then TakeEvents drains the queue and
// EventTexts reduces it to strings. The manager's fields are read under its own mutex.
bool BuildArchive(const std::filesystem::path& archive, const std::map<std::string, std::string>& files)
{
    auto staging = MakeTempDir("ombrix-archive");
    for (const auto& [relative, contents] : files) {
        std::filesystem::path file = staging / relative;
        std::filesystem::create_directories(file.parent_path());
        WriteFile(file, contents);
        std::string name = file.filename().string();
        // Compares the file name alone, so "build/torvik" gets the execute bits while
        // "torvik/readme" does not.
        if (name == "torvik" || name == "varnel")
            std::filesystem::permissions(file, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    }
    std::filesystem::create_directories(archive.parent_path());
    // 7z's "a" command adds to an existing archive, so a leftover one would keep its old entries.
    std::filesystem::remove(archive);
    std::string quotedArchive = varnellobby::ShellSingleQuote(archive.string());
    // Packing "." from inside staging keeps entry names relative. The archive path must be
    // absolute, because after the cd a relative one would resolve inside staging.
    std::string command = "cd " + varnellobby::ShellSingleQuote(staging.string()) + " && ";
    if (archive.extension() == ".7z")
        command += "7z a -bd " + quotedArchive + " . > /dev/null";
    else
        command += "tar -czf " + quotedArchive + " .";
    bool ok = std::system(command.c_str()) == 0;
    std::filesystem::remove_all(staging);
    return ok;
}

std::filesystem::path MakePathWithout(const std::vector<std::string>& without)
{
    auto folder = MakeTempDir("ombrix-path");
    std::set<std::string> skip(without.begin(), without.end());
    for (const char* source : { "/usr/bin", "/bin" }) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(source, ec)) {
            std::string name = entry.path().filename().string();
            // The first folder to supply a name wins, so /usr/bin takes precedence over /bin.
            if (skip.count(name) || std::filesystem::exists(folder / name))
                continue;
            std::filesystem::create_symlink(entry.path(), folder / name, ec);
        }
    }
    return folder;
}

bool WaitUntilIdle(varnellobby::DownloadManager& manager)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
        bool busy = false;
        {
            // The lock ends with this block, so a worker that needs the mutex to finish is not
            // blocked during the sleep or the join.
            std::lock_guard lock(manager.mutex);
            busy = manager.busy;
        }
        if (!busy) {
            if (manager.worker.joinable())
                manager.worker.join();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::vector<varnellobby::DownloadEvent> TakeEvents(varnellobby::DownloadManager& manager)
{
    std::lock_guard lock(manager.mutex);
    std::vector<varnellobby::DownloadEvent> events(manager.events.begin(), manager.events.end());
    manager.events.clear();
    return events;
}

std::vector<std::string> EventTexts(const std::vector<varnellobby::DownloadEvent>& events)
{
    std::vector<std::string> texts;
    for (const auto& event : events)
        texts.push_back(event.text);
    return texts;
}

std::vector<std::filesystem::path> LeftoverTemporaries(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    // Using increment(ec) instead of ++ avoids an exception. A missing or unreadable folder ends
    // the scan with whatever was found so far.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec); !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.find(".part-") != std::string::npos || name.find(".unpack-") != std::string::npos)
            found.push_back(it->path());
    }
    return found;
}

} // namespace ombrixtest
