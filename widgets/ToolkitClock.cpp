// The toolkit's time sources: the monotonic clock and a millisecond tick count
// from the first request, both replaceable by tests.
#include "widgets/ToolkitClock.h"

#include <chrono>
#include <ctime>
#include <utility>

namespace toolkitclock {
namespace {

std::function<double()>& MonotonicOverride()
{
    static std::function<double()> source;
    return source;
}

std::function<uint64_t()>& TicksOverride()
{
    static std::function<uint64_t()> source;
    return source;
}

} // namespace

double MonotonicSeconds()
{
    if (MonotonicOverride())
        return MonotonicOverride()();
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

uint64_t TicksMs()
{
    if (TicksOverride())
        return TicksOverride()();
    static const auto origin = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::steady_clock::now() - origin;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void SetMonotonicSource(std::function<double()> source)
{
    MonotonicOverride() = std::move(source);
}

void SetTicksSource(std::function<uint64_t()> source)
{
    TicksOverride() = std::move(source);
}

} // namespace toolkitclock
