// The time of the input event being handled. SDL stamps every event when it
// arrives, but the main loop hands the events on only once per frame; a
// handler that measures between two events (a double click) must use those
// stamps, or a slow frame stretches the interval past the limit. The main loop
// records how old each event is while it hands it on; a handler subtracts
// that age from its own clock's "now".
#pragma once

#include <cstdint>

namespace inputclock {

// Seconds between SDL's stamp of the event being handled and now; 0 while no
// event is being handled (a held-button pass, a frame's own timers).
double EventAgeSeconds();

// Sets the age for the event being handled, and back to 0 when it goes out
// of scope. eventTicks is the event's SDL timestamp, nowTicks SDL's tick count
// (both milliseconds; the difference is taken modulo 2^32, as SDL's 32-bit
// stamps wrap). A stamp that lies ahead of now counts as age 0.
class ScopedEvent {
public:
    ScopedEvent(uint32_t eventTicks, uint32_t nowTicks);
    ~ScopedEvent();
    ScopedEvent(const ScopedEvent&) = delete;
    ScopedEvent& operator=(const ScopedEvent&) = delete;
};

} // namespace inputclock
