// Many threads logging at once: file lines stay in sequence order, no record is
// lost, and the info-log mirror hook is safe to use from every thread.
#include "../LogFixture.h"

#include "core/Core.h"

#include <atomic>
#include <map>
#include <sstream>
#include <thread>

using ombrixtest::LogFileTest;

namespace {

// Drives the log from eight threads at once and then compares its records in memory with its file.
// Each thread numbers its own messages, so each text is unique and serves as the key that links a
// file line to its record. The threads must be joined and the log flushed before either side is
// read. This counter is shared by all the threads, so it is atomic.
std::atomic<int> g_mirrored { 0 };

void CountingSink(void*, const char* format, va_list args)
{
    char buffer[128];
    va_list copy;
    // Formatting uses up a va_list, so a copy is read and the caller's list is left as it was.
    va_copy(copy, args);
    std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    g_mirrored.fetch_add(1);
}

} // namespace

TEST_F(LogFileTest, ConcurrentWritersKeepFileLinesInSequenceOrder)
{
    Log::Start();
    Log::Clear();
    Log::SetInfoLogSink(&CountingSink, nullptr);
    g_mirrored = 0;

    constexpr int kThreads = 8;
    constexpr int kPerThread = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Even numbers go through WriteF and odd ones through Printf, so both entry points
            // compete with each other.
            for (int i = 0; i < kPerThread; ++i) {
                if (i % 2 == 0)
                    Log::WriteF(Log::Level::Info, "Stress", "t%d n%d", t, i);
                else
                    Core::Printf("t%d n%d\n", t, i);
            }
        });
    }
    // The main loop publishes frames meanwhile.
    for (std::uint64_t frame = 1; frame <= 200; ++frame)
        Log::SetFrame(frame);
    for (std::thread& thread : threads)
        thread.join();
    Log::SetInfoLogSink(nullptr, nullptr);
    Log::Flush();

    const std::vector<LogRecord> records = Log::GetRecords();
    std::map<std::string, std::uint64_t> sequenceOf;
    for (const LogRecord& record : records) {
        if (record.message.rfind('t', 0) == 0)
            sequenceOf[record.message] = record.sequence;
    }
    ASSERT_EQ(sequenceOf.size(), static_cast<std::size_t>(kThreads * kPerThread));
    // Half of the 3200 messages reach the sink, which is 1600.
    EXPECT_EQ(g_mirrored.load(), kThreads * kPerThread / 2);

    std::istringstream file(ombrixtest::ReadFile(Log::FilePath()));
    std::string line;
    // Starting from 0 also requires the first sequence number to be above 0.
    std::uint64_t previous = 0;
    std::vector<int> nextPerThread(kThreads, 0);
    std::size_t seen = 0;
    while (std::getline(file, line)) {
        // The message starts after the last "] ", so brackets earlier in the line do no harm.
        const std::size_t at = line.rfind("] ");
        ASSERT_NE(at, std::string::npos) << line;
        const std::string message = line.substr(at + 2);
        const auto it = sequenceOf.find(message);
        if (it == sequenceOf.end())
            continue;
        EXPECT_GT(it->second, previous) << line;
        previous = it->second;
        int t = -1;
        int n = -1;
        ASSERT_EQ(std::sscanf(message.c_str(), "t%d n%d", &t, &n), 2);
        // Each thread's own numbers must also come in order, 0 to 399 without a gap.
        EXPECT_EQ(n, nextPerThread[static_cast<std::size_t>(t)]++) << line;
        ++seen;
    }
    // Together with the rising sequence check, this means each record is in the file exactly once.
    EXPECT_EQ(seen, sequenceOf.size());
}
