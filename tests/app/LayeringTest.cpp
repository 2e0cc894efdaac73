// The source folders form one-way layers: a file may include headers of its
// own folder and of the folders below it, never of a folder above it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Ordered from the lowest layer to the highest; a folder's position is its rank, so moving an
// entry changes which includes are allowed.
const std::vector<std::string> kLayers = { "core", "widgets", "desktop", "lobby", "content", "maps", "lobbyview", "app" };

int LayerIndex(const std::string& folder)
{
    for (size_t i = 0; i < kLayers.size(); ++i)
        if (kLayers[i] == folder)
            return static_cast<int>(i);
    // A folder outside the list ranks below every layer, so including from it passes the check.
    return -1;
}

} // namespace

TEST(Layering, NoFolderIncludesAHeaderOfAFolderAboveIt)
{
    const fs::path root = OMBRIX_SOURCE_DIR;
    // Captures the first path part of a quoted include; angle-bracket includes and quoted names
    // without a folder don't match.
    const std::regex include(R"(^\s*#\s*include\s*"([a-z]+)/)");
    size_t filesRead = 0;
    for (const std::string& folder : kLayers) {
        const int own = LayerIndex(folder);
        if (!fs::is_directory(root / folder))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp")
                continue;
            ++filesRead;
            std::ifstream in(entry.path());
            std::string line;
            int lineNumber = 0;
            while (std::getline(in, line)) {
                ++lineNumber;
                std::smatch match;
                if (!std::regex_search(line, match, include))
                    continue;
                const int target = LayerIndex(match[1].str());
                // A file in maps (5) may include from lobby (3), but app (7) fails. EXPECT lets
                // the scan go on and report further violations.
                EXPECT_LE(target, own) << entry.path().lexically_relative(root).string() << ":" << lineNumber
                                       << " includes a header of " << match[1].str();
            }
        }
    }
    // Missing folders are skipped silently, so without this minimum a wrong root would pass with
    // nothing read.
    EXPECT_GT(filesRead, 50u);
}
