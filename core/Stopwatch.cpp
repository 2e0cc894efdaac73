// Stopwatch over CLOCK_MONOTONIC.
#include "core/Stopwatch.h"

namespace {

double Seconds(const timespec& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

} // namespace

void Stopwatch::Start()
{
    clock_gettime(CLOCK_MONOTONIC, &startTime);
}

void Stopwatch::StartBefore(double seconds)
{
    Start();
    const auto nanoseconds = static_cast<long long>(seconds * 1e9);
    // Whole seconds and the rest are subtracted apart, borrowing a second when the nanoseconds go
    // negative. Going back 2.25 s from 100000000 ns leaves -150000000, which becomes 850000000
    // with three seconds taken off in all, so tv_nsec stays a valid fraction.
    long long total = static_cast<long long>(startTime.tv_nsec) - nanoseconds % 1000000000LL;
    startTime.tv_sec -= static_cast<time_t>(nanoseconds / 1000000000LL);
    if (total < 0) {
        total += 1000000000LL;
        --startTime.tv_sec;
    }
    startTime.tv_nsec = static_cast<long>(total);
}

double Stopwatch::Elapsed()
{
    clock_gettime(CLOCK_MONOTONIC, &endTime);
    elapsedSeconds = Seconds(endTime) - Seconds(startTime);
    return elapsedSeconds;
}
