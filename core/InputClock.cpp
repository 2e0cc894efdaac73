// The age of the input event being handled; main thread only.
#include "core/InputClock.h"

namespace inputclock {
namespace {

double g_eventAgeSeconds = 0.0;

} // namespace

double EventAgeSeconds()
{
    return g_eventAgeSeconds;
}

ScopedEvent::ScopedEvent(uint32_t eventTicks, uint32_t nowTicks)
{
    const uint32_t age = nowTicks - eventTicks;
    // More than a day "old" is a stamp from the future that wrapped around.
    g_eventAgeSeconds = age > 86400000u ? 0.0 : static_cast<double>(age) / 1000.0;
}

ScopedEvent::~ScopedEvent()
{
    g_eventAgeSeconds = 0.0;
}

} // namespace inputclock
