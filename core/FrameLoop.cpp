// The main loop's pure pieces; see FrameLoop.h.
#include "core/FrameLoop.h"

#include "core/Paths.h"
#include "core/Stopwatch.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>

namespace fs = std::filesystem;

// Holds the parts of the main loop that work on their arguments alone: locating the program and
// its assets, pacing frames and a few input decisions. OwnExecutablePath tries the system link and
// falls back to ExecutablePathFromArgs; a path from either can start the upward walk in
// FindResourceBase. PaceFrame returns the anchor for the following frame, so the caller has to
// pass each result into the next call. No state is kept here between calls.
fs::path ExecutablePathFromArgs(int argc, const char* const* argv, const fs::path& cwd)
{
    fs::path path = (argc > 0 && argv && argv[0]) ? fs::path(argv[0]) : cwd;
    if (!path.has_root_directory())
        path = cwd / path;
    return CanonicalPathOrSelf(path);
}

fs::path OwnExecutablePath(int argc, const char* const* argv, const fs::path& cwd, const fs::path& selfLink)
{
    std::error_code error;
    const fs::path own = fs::read_symlink(selfLink, error);
    // On Linux the link target of a deleted program no longer names an existing file, so existence
    // is checked before the path is used.
    if (!error && own.is_absolute() && fs::exists(own, error) && !error)
        return CanonicalPathOrSelf(own);
    return ExecutablePathFromArgs(argc, argv, cwd);
}

fs::path FindResourceBase(const fs::path& executablePath, const fs::path& cwd)
{
    std::error_code error;
    fs::path candidate = fs::is_directory(executablePath, error) ? executablePath : executablePath.parent_path();
    while (!candidate.empty()) {
        std::error_code existsError;
        if (fs::exists(candidate / "assets", existsError) && !existsError)
            return CanonicalPathOrSelf(candidate);
        // For /usr/bin/tool the walk tries /usr/bin, then /usr, where
        // /usr/share/OmbrixLinux/assets would match.
        const fs::path installed = candidate / "share" / "OmbrixLinux";
        if (fs::exists(installed / "assets", existsError) && !existsError)
            return CanonicalPathOrSelf(installed);
        // The root folder is its own parent, which ends the walk for absolute paths; a relative
        // path ends when its parent is empty.
        const fs::path parent = candidate.parent_path();
        if (parent == candidate)
            break;
        candidate = parent;
    }
    return CanonicalPathOrSelf(cwd);
}

double FramePeriodSeconds(float rate)
{
    return rate > 0.0f ? 1.0 / static_cast<double>(rate) : 0.0;
}

PacingClock::TimePoint SteadyPacingClock::Now()
{
    return std::chrono::steady_clock::now();
}

void SteadyPacingClock::SleepFor(std::chrono::nanoseconds duration)
{
    if (duration.count() <= 0)
        return;
    timespec request {};
    request.tv_sec = static_cast<time_t>(duration.count() / 1000000000LL);
    request.tv_nsec = static_cast<long>(duration.count() % 1000000000LL);
    timespec remaining {};
    while (nanosleep(&request, &remaining) != 0) {
        if (errno != EINTR)
            return;
        request = remaining;
    }
}

PacingClock::TimePoint PaceFrame(PacingClock::TimePoint anchor, double periodSeconds, PacingClock& clock,
    Stopwatch* sleepWatch)
{
    // The fraction is cut off: 60 frames per second gives 16666666 ns.
    const auto periodNs = static_cast<std::int64_t>(periodSeconds * 1e9);
    if (sleepWatch)
        sleepWatch->elapsedSeconds = 0.0;
    if (periodNs <= 0)
        return clock.Now();
    const PacingClock::TimePoint deadline = anchor + std::chrono::nanoseconds(periodNs);
    const PacingClock::TimePoint now = clock.Now();
    if (now >= deadline)
        return now;
    if (sleepWatch)
        sleepWatch->Start();
    const PacingClock::TimePoint again = clock.Now();
    if (again < deadline)
        clock.SleepFor(std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - again));
    if (sleepWatch)
        sleepWatch->Elapsed();
    // Returning the deadline, not the wake-up time, keeps oversleep from adding up: with a 10 ms
    // period, waking at 10.2 ms still puts the next deadline at 20 ms.
    return deadline;
}

bool IsDroppedKeyRepeat(std::int32_t key, bool ctrl, bool repeat)
{
    if (!repeat || !ctrl || key < 'a' || key > 'x')
        return false;
    // Bits for 'a', 'c', 'v' and 'x' counted from 'a'.
    constexpr std::uint32_t kClipboardLetters = 0xA00005;
    // The range check above keeps the shift within 0 to 23. For 'v' it is 21, which leaves 5,
    // whose low bit is set; for 'b' it is 1, which leaves an even number.
    return (kClipboardLetters >> (key - 'a')) & 1u;
}

std::int32_t TranslateMediaKey(int scancode, std::int32_t keyCode)
{
    switch (scancode) {
    case 128:
    case 129:
    case 258:
    case 259:
    case 260:
    case 261:
    case 262:
    case 285:
    case 286:
        // Bit 30 is how SDL marks a key code made from a scancode, so 128 becomes 1073741952.
        return scancode | (1 << 30);
    default:
        return keyCode;
    }
}

bool WheelZoomRegionContains(int x, int y, int windowWidth, int windowHeight, double topPanelHeight,
    double statusBarHeight)
{
    const int w = std::max(1, windowWidth);
    const int h = std::max(1, windowHeight);
    const int fromBottom = std::max(0, h - y);
    if (x > w || fromBottom > h)
        return false;
    if (fromBottom >= h - topPanelHeight)
        return false;
    const double bottomBand = std::min(256.0, std::max(44.0, statusBarHeight));
    // A status bar of 30 pixels still reserves 44, so the first row that passes is 45 pixels from
    // the bottom.
    return bottomBand < fromBottom;
}
