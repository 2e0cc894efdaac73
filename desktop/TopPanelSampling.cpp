// The top panel's meters: per-core CPU load and memory use read from the
// kernel's status files, and the frame-rate readout. Each is refreshed at
// most once per interval so the reads and the formatting stay off most frames.
#include "desktop/TopPanel.h"

#include "core/Core.h"
#include "core/Stopwatch.h"
#include "desktop/Tavrin.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

namespace {

constexpr uint64_t kCpuIntervalMs = 180;
constexpr uint64_t kMemoryIntervalMs = 300;
constexpr uint64_t kFrameRateIntervalMs = 200;
// Weight of the new reading against the shown one. A core that jumps from idle to full load shows
// 0.45 after one sample and about 0.70 after two.
constexpr float kCpuSmoothing = 0.45f;
constexpr float kMemorySmoothing = 0.3f;

// True when the sample taken at `last` is older than the interval; a last
// time of 0 means no sample yet.
bool IntervalPassed(uint64_t now, uint64_t last, uint64_t intervalMs)
{
    // A sample exactly one interval old is due: with 180, a difference of 180 passes and 179 does
    // not. If the clock is behind the last time, the unsigned difference wraps to a huge value and
    // a new sample is taken.
    return last == 0 || now - last > intervalMs - 1;
}

// Reads unsigned decimal numbers separated by blanks from `at` on, stopping at
// the first word that is not one.
std::vector<uint64_t> ReadNumbers(const std::string& line, size_t at)
{
    std::vector<uint64_t> numbers;
    const char* p = line.data() + at;
    const char* end = line.data() + line.size();
    while (true) {
        while (p < end && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        uint64_t value = 0;
        // from_chars skips no blanks, hence the loop before it. It reports an error at the end of
        // the line, which ends the walk, and also for a sign or a value beyond 64 bits.
        const auto [next, error] = std::from_chars(p, end, value);
        if (error != std::errc() || (next < end && !std::isspace(static_cast<unsigned char>(*next))))
            break;
        numbers.push_back(value);
        p = next;
    }
    return numbers;
}

} // namespace

std::vector<CpuTimes> ParseCpuStat(std::istream& in)
{
    std::vector<CpuTimes> cores;
    std::string line;
    while (std::getline(in, line)) {
        // The digit after "cpu" picks the per-core lines, such as "cpu0", and leaves out the
        // summary line, where a blank follows. Cores are numbered by their order in the text, not
        // by the number in the name.
        if (line.size() <= 3 || line.compare(0, 3, "cpu") != 0 || !std::isdigit(static_cast<unsigned char>(line[3])))
            continue;
        const size_t wordEnd = std::min(line.find_first_of(" \t"), line.size());
        const std::vector<uint64_t> numbers = ReadNumbers(line, wordEnd);
        // The fourth number is the idle time, so a shorter line cannot be used.
        if (numbers.size() < 4)
            continue;
        CpuTimes times;
        for (uint64_t n : numbers)
            times.total += n;
        // Idle time includes the time spent waiting for I/O.
        times.idle = numbers[3] + (numbers.size() >= 5 ? numbers[4] : 0);
        cores.push_back(times);
    }
    return cores;
}

// Turns the kernel's running totals into a load per core by comparing them with the totals kept
// from the previous reading. An empty reading changes nothing.
void UpdateCpuSamples(std::vector<CpuCoreSample>& samples, const std::vector<CpuTimes>& reading)
{
    if (reading.empty())
        return;
    // On the first reading, or when the number of cores changes, there is nothing to compare with.
    // The totals are only stored, and the load follows from the next reading on.
    if (samples.size() != reading.size()) {
        samples.assign(reading.size(), CpuCoreSample {});
        for (size_t i = 0; i < reading.size(); ++i) {
            samples[i].totalTime = reading[i].total;
            samples[i].idleTime = reading[i].idle;
        }
        return;
    }
    for (size_t i = 0; i < reading.size(); ++i) {
        CpuCoreSample& sample = samples[i];
        // If the total rises from 1000 to 1200 and idle from 800 to 850, the core was busy for 1 -
        // 50/200 = 0.75, and a shown load of 0 becomes 0.3375. A total that has not grown leaves
        // the load as it is and avoids a division by zero.
        if (reading[i].total > sample.totalTime) {
            const double totalDelta = static_cast<double>(reading[i].total - sample.totalTime);
            // An idle count that went down is taken as no idle time, since the unsigned difference
            // would wrap.
            const double idleDelta
                = reading[i].idle > sample.idleTime ? static_cast<double>(reading[i].idle - sample.idleTime) : 0.0;
            const float busy = static_cast<float>(std::max(1.0 - idleDelta / totalDelta, 0.0));
            sample.usage = kCpuSmoothing * busy + (1.0f - kCpuSmoothing) * sample.usage;
        }
        sample.totalTime = reading[i].total;
        sample.idleTime = reading[i].idle;
    }
}

std::optional<double> ParseMemoryUsed(std::istream& in)
{
    std::map<std::string, uint64_t> values;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        uint64_t kb = 0;
        // The key keeps its colon, as in "MemTotal:", and the lookups below spell it that way.
        // Lines without a number are passed over.
        if (words >> key >> kb)
            values[key] = kb;
    }
    const auto value = [&values](const char* key) -> std::optional<uint64_t> {
        const auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional<uint64_t>(it->second);
    };
    const std::optional<uint64_t> total = value("MemTotal:");
    if (!total || *total == 0)
        return std::nullopt;
    uint64_t available = 0;
    if (const std::optional<uint64_t> reported = value("MemAvailable:")) {
        available = *reported;
    } else {
        // Older kernels: what is free or can be reclaimed, less shared memory.
        uint64_t sum = value("MemFree:").value_or(0) + value("Buffers:").value_or(0) + value("Cached:").value_or(0)
            + value("SReclaimable:").value_or(0);
        const uint64_t shared = value("Shmem:").value_or(0);
        // Skipped when shared memory is not less than the sum, so the unsigned subtraction cannot
        // wrap.
        if (shared < sum)
            sum -= shared;
        available = std::min(sum, *total);
    }
    // A total of 16000 with 4000 available gives 0.75 used. More available than the total gives 0,
    // not a negative share.
    return std::max(0.0, 1.0 - static_cast<double>(available) / static_cast<double>(*total));
}

uint64_t Tavrin::StatusClockMs() const
{
    // A clock set from outside replaces the system's steady clock, and all three meters then
    // follow it.
    if (statusClock)
        return statusClock();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

bool Tavrin::SampleCpu()
{
    const uint64_t now = StatusClockMs();
    if (!IntervalPassed(now, lastCpuSampleTime, kCpuIntervalMs))
        return false;
    std::ifstream file(statusFilesRoot + "/stat");
    if (!file)
        return false;
    const std::vector<CpuTimes> reading = ParseCpuStat(file);
    // Nothing usable: the next frame tries again.
    if (reading.empty())
        return false;
    UpdateCpuSamples(cpuSamples, reading);
    // Stored only after a usable reading, so a file that cannot be opened or read is tried again
    // on the next call and not after a full interval.
    lastCpuSampleTime = now;
    return true;
}

bool Tavrin::SampleMemory()
{
    const uint64_t now = StatusClockMs();
    if (!IntervalPassed(now, lastMemorySampleTime, kMemoryIntervalMs))
        return false;
    std::ifstream file(statusFilesRoot + "/meminfo");
    if (!file)
        return false;
    const std::optional<double> used = ParseMemoryUsed(file);
    if (!used)
        return false;
    // The first reading is shown as it is, so the meter does not creep up from zero. Later ones
    // are blended in: 0.5 shown and 0.8 read give 0.59.
    if (memorySampleValid) {
        memoryUsage = (1.0f - kMemorySmoothing) * memoryUsage + kMemorySmoothing * static_cast<float>(*used);
    } else {
        memoryUsage = static_cast<float>(*used);
        memorySampleValid = true;
    }
    lastMemorySampleTime = now;
    return true;
}

bool Tavrin::RefreshFrameRate()
{
    const uint64_t now = StatusClockMs();
    // Uses a flag for "no value yet" instead of a time of 0, and refreshes at once if the clock
    // has gone back.
    if (frameRateValid && now >= frameRateTick && now - frameRateTick < kFrameRateIntervalMs)
        return false;
    const double seconds = (g_core && g_core->frameTotal) ? g_core->frameTotal->elapsedSeconds : 0.0;
    // A frame of 0.016 s reads as 62.5. Without a measured time the readout is 0, which also
    // avoids dividing by zero.
    frameRateValue = seconds > 1e-9 ? 1.0 / seconds : 0.0;
    frameRateTick = now;
    frameRateValid = true;
    return true;
}
