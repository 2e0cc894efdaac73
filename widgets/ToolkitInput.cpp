// Clipboard and Shift state from the platform layer unless a stand-in was given.
#include "widgets/ToolkitInput.h"

#include "core/PlatformInput.h"

namespace {
// An empty function means the platform is used, which is why each call tests it first.
std::function<bool(std::string&)> g_reader;
std::function<void(const std::string&)> g_writer;
std::function<bool()> g_shift;
} // namespace

bool ToolkitReadClipboard(std::string& text)
{
    if (g_reader)
        return g_reader(text);
    return ReadPlatformClipboard(text);
}

void ToolkitWriteClipboard(const std::string& text)
{
    if (g_writer)
        g_writer(text);
    else
        WritePlatformClipboard(text);
}

bool ToolkitShiftHeld()
{
    return g_shift ? g_shift() : PlatformShiftHeld();
}

// Reader and writer are replaced together: passing only a reader sends writes back to the
// platform's clipboard.
void OverrideToolkitClipboard(std::function<bool(std::string&)> reader, std::function<void(const std::string&)> writer)
{
    g_reader = std::move(reader);
    g_writer = std::move(writer);
}

void OverrideToolkitShift(std::function<bool()> shiftHeld)
{
    g_shift = std::move(shiftHeld);
}
