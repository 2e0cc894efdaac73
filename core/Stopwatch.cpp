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

double Stopwatch::Elapsed()
{
    clock_gettime(CLOCK_MONOTONIC, &endTime);
    elapsedSeconds = Seconds(endTime) - Seconds(startTime);
    return elapsedSeconds;
}
