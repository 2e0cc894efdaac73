// The toolkit's two time sources: monotonic seconds for click timing and a
// millisecond tick count for flashing and notifications. Tests replace them.
#pragma once

#include <cstdint>
#include <functional>

namespace toolkitclock {

// Monotonic clock in seconds (seconds + nanoseconds / 1e9).
double MonotonicSeconds();
// Milliseconds since the toolkit first asked for the time; never goes back.
uint64_t TicksMs();

// Replaces the sources until restored; an empty function restores the real one.
void SetMonotonicSource(std::function<double()> source);
void SetTicksSource(std::function<uint64_t()> source);

} // namespace toolkitclock
