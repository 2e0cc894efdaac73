// Stopwatch: elapsed seconds between two readings of the monotonic clock. The
// core's uptime and frame timings are stopwatches.
#pragma once

#include <ctime>

class Stopwatch {
public:
    // Reads the monotonic clock into the start time.
    void Start();
    // Starts as if Start had been called that many seconds ago.
    void StartBefore(double seconds);
    // Reads the monotonic clock into the end time and stores and returns the
    // seconds since the start. Without Start it measures from the clock's epoch.
    double Elapsed();

    // Written by Elapsed, and directly by the main loop for the sleep and
    // frame-total stopwatches.
    double elapsedSeconds { 0.0 };
    timespec startTime { 0, 0 };
    timespec endTime { 0, 0 };
};
