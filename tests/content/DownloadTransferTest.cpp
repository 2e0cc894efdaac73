// Fetching through a temporary file: only a successful fetch leaves a file,
// under its final name; every other outcome leaves the folder as it was.
#include "content/DownloadTransfer.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

using namespace varnellobby;
namespace fs = std::filesystem;

namespace {

// Passes FetchViaTemporaryFile a fetch step that writes part of a file and then succeeds, fails or
// throws, and lists the folder afterwards. The step gets a temporary path beside the destination,
// and the function must settle the file's fate before it returns or lets the exception through.
std::vector<fs::path> FilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path().filename());
    return files;
}

} // namespace

TEST(FetchViaTemporaryFile, OnlyASuccessfulFetchLeavesAFile)
{
    enum class Outcome { Succeeds, Fails, Throws };
    const struct {
        const char* name;
        Outcome outcome;
    } cases[] = { { "succeeds", Outcome::Succeeds }, { "fails", Outcome::Fails }, { "throws", Outcome::Throws } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so a file left by one cannot show up in the next.
        const fs::path folder = ombrixtest::MakeTempDir("ombrix-transfer");
        const fs::path destination = folder / "map.vd7";
        std::vector<std::string> log;
        fs::path used;
        auto fetch = [&](const fs::path& temporary) {
            used = temporary;
            // The tool has written part of the file when it fails or throws.
            std::ofstream(temporary) << "partial";
            if (c.outcome == Outcome::Throws)
                throw std::runtime_error("fetch step failed");
            return c.outcome == Outcome::Succeeds;
        };
        // Stays false when the call throws, which lets one check below serve all three outcomes.
        bool fetched = false;
        if (c.outcome == Outcome::Throws)
            EXPECT_THROW(FetchViaTemporaryFile(destination, fetch, log, nullptr), std::runtime_error);
        else
            fetched = FetchViaTemporaryFile(destination, fetch, log, nullptr);
        // In the same folder, the finished file can take its final name without crossing file
        // systems.
        EXPECT_EQ(used.parent_path(), folder);
        EXPECT_EQ(fetched, c.outcome == Outcome::Succeeds);
        const std::vector<fs::path> expected = c.outcome == Outcome::Succeeds ? std::vector<fs::path> { "map.vd7" }
                                                                              : std::vector<fs::path> {};
        // On success this also shows that the temporary name is gone.
        EXPECT_EQ(FilesIn(folder), expected);
        fs::remove_all(folder);
    }
}
