// The main loop's pure pieces: the resource-folder search, frame pacing over an
// injectable clock, the key-repeat filter, the media-key table and the wheel
// zoom region test. The loop itself lives in the program entry.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

class Stopwatch;

// The executable path from the first argument (the working folder without
// one), made absolute against the working folder and canonical.
std::filesystem::path ExecutablePathFromArgs(int argc, const char* const* argv, const std::filesystem::path& cwd);
// The running program's own file as the system names it (selfLink, which is
// /proc/self/exe), so that a relative path, a bare name found on PATH or a
// symbolic link cannot mislead the resource search; ExecutablePathFromArgs
// when the system does not tell.
std::filesystem::path OwnExecutablePath(int argc, const char* const* argv, const std::filesystem::path& cwd,
    const std::filesystem::path& selfLink = "/proc/self/exe");
// Walks upward from the executable's folder (or the path itself when it is a
// folder) to the first folder holding "assets", or holding them in
// "share/OmbrixLinux" as an installed program does (that folder is then the
// base); the working folder when none does.
std::filesystem::path FindResourceBase(const std::filesystem::path& executablePath, const std::filesystem::path& cwd);

// One over the rate when it is above 0, else 0 (frames back to back).
double FramePeriodSeconds(float rate);

// The time source of frame pacing; tests replace it.
class PacingClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~PacingClock() = default;
    virtual TimePoint Now() = 0;
    virtual void SleepFor(std::chrono::nanoseconds duration) = 0;
};

// The steady clock with nanosleep, resumed with the remaining time when a
// signal interrupts it.
class SteadyPacingClock : public PacingClock {
public:
    TimePoint Now() override;
    void SleepFor(std::chrono::nanoseconds duration) override;
};

// Sleeps until anchor + period when that lies ahead and returns the new anchor:
// the deadline after a sleep, now after a late frame (no catch-up), now when
// the period is 0. The sleep stopwatch, when given, measures the sleep (0 when
// none happened).
PacingClock::TimePoint PaceFrame(PacingClock::TimePoint anchor, double periodSeconds, PacingClock& clock,
    Stopwatch* sleepWatch = nullptr);

// A held Ctrl+A, Ctrl+C, Ctrl+V or Ctrl+X repeats only into the binding
// registry; those repeats are not routed.
bool IsDroppedKeyRepeat(std::int32_t key, bool ctrl, bool repeat);
// Media keys by scancode get the key code of that scancode; others keep theirs.
std::int32_t TranslateMediaKey(int scancode, std::int32_t keyCode);

// Whether a Ctrl+wheel at pixel (x, y) lies in the region where it may zoom:
// inside the window, below the top panel and above the bottom band
// (min(256, max(44, status bar height)) pixels).
bool WheelZoomRegionContains(int x, int y, int windowWidth, int windowHeight, double topPanelHeight,
    double statusBarHeight);
