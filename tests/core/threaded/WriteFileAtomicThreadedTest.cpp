// Concurrent atomic writes to one file: each writer uses its own temporary
// file, the target is always one complete document, and nothing is left behind.
#include "support/TempHome.h"

#include "core/Paths.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>

TEST(WriteFileAtomicThreaded, ConcurrentWritersNeverLeaveAPartialFile)
{
    const std::filesystem::path folder = ombrixtest::MakeTempDir();
    const std::filesystem::path target = folder / "state.json";
    constexpr int kThreads = 6;
    constexpr int kWrites = 25;
    std::atomic<int> failures { 0 };
    std::atomic<bool> done { false };

    // A reader keeps checking that the target is always a whole document.
    std::atomic<int> partial { 0 };
    std::thread reader([&] {
        while (!done.load()) {
            const std::string text = ombrixtest::ReadFile(target);
            if (!text.empty() && !nlohmann::json::accept(text))
                ++partial;
        }
    });

    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kWrites; ++i) {
                nlohmann::json document { { "writer", t }, { "write", i }, { "padding", std::string(2000, 'p') } };
                if (!WriteFileAtomic(target, document))
                    ++failures;
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    done = true;
    reader.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(partial.load(), 0);
    const nlohmann::json last = nlohmann::json::parse(ombrixtest::ReadFile(target));
    EXPECT_EQ(last["write"], kWrites - 1);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(entries, 1u);
    std::filesystem::remove_all(folder);
}
