// Window lookup and capture for the end-to-end tests; see WindowCapture.h.
#include "support/WindowCapture.h"

#include "support/ProgramProcess.h"

#include <cstdlib>
#include <sstream>
#include <thread>

namespace ombrixtest {
namespace {

// Each byte goes through uint8_t first, since a negative char would otherwise spread its sign into
// the higher bits. The caller must make sure that at + 3 lies inside the data.
uint32_t BigEndian32(const std::string& data, size_t at)
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(data[at])) << 24)
        | (static_cast<uint32_t>(static_cast<uint8_t>(data[at + 1])) << 16)
        | (static_cast<uint32_t>(static_cast<uint8_t>(data[at + 2])) << 8)
        | static_cast<uint32_t>(static_cast<uint8_t>(data[at + 3]));
}

// Counts the zero bits below the mask's lowest set bit: 0xFF00 gives 8. A zero mask gives 0;
// without that test the loop would never end.
int MaskShift(uint32_t mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

} // namespace

std::optional<std::string> WaitForChildWindow(ChildProcess& child, const std::string& title,
    const std::map<std::string, std::string>& environment, std::chrono::seconds timeout)
{
    using namespace std::chrono_literals;
    // The "= " in front and the newline behind make the match exact, so process 12 matches neither
    // 312 nor 123.
    const std::string pidText = "= " + std::to_string(child.Pid()) + "\n";
    // Including both quotes and the colon keeps a longer title that merely contains this one from
    // matching.
    const std::string titleText = " \"" + title + "\": ";
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::istringstream tree(RunAndCapture({ "xwininfo", "-root", "-tree" }, environment));
        std::string line;
        while (std::getline(tree, line)) {
            if (line.find(titleText) == std::string::npos)
                continue;
            std::istringstream words(line);
            std::string windowId;
            words >> windowId;
            // A window with the right title but another process id is passed over, and the search
            // goes on with the next line of the tree.
            const std::string pid = RunAndCapture({ "xprop", "-id", windowId, "_NET_WM_PID" }, environment);
            if (pid.find(pidText) != std::string::npos)
                return windowId;
        }
        // Checked after the tree has been searched, so each pass looks for the window before it
        // gives up on the child.
        if (child.Wait(0ms))
            return std::nullopt;
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

std::optional<CapturedImage> CaptureWindow(const std::string& windowId,
    const std::map<std::string, std::string>& environment)
{
    const std::string data = RunAndCapture({ "xwd", "-silent", "-id", windowId }, environment);
    // The header fields read below reach up to byte 79, so this test must come before them.
    if (data.size() < 100)
        return std::nullopt;
    const uint32_t headerSize = BigEndian32(data, 0);
    const uint32_t format = BigEndian32(data, 8);
    const uint32_t width = BigEndian32(data, 16);
    const uint32_t height = BigEndian32(data, 20);
    const uint32_t byteOrder = BigEndian32(data, 28);
    const uint32_t bitsPerPixel = BigEndian32(data, 44);
    const uint32_t bytesPerLine = BigEndian32(data, 48);
    const uint32_t masks[3] { BigEndian32(data, 56), BigEndian32(data, 60), BigEndian32(data, 64) };
    const uint32_t colours = BigEndian32(data, 76);
    // Only the true-colour form of 32 bits per pixel that Xvfb's 24-bit screen gives.
    constexpr uint32_t kZPixmap = 2;
    if (format != kZPixmap || bitsPerPixel != 32 || width == 0 || height == 0)
        return std::nullopt;
    // The pixels follow the header and a colour table of 12 bytes per entry. A header of 160 bytes
    // with 256 entries puts the first pixel at 160 + 3072 = 3232.
    const size_t pixels = static_cast<size_t>(headerSize) + static_cast<size_t>(colours) * 12;
    // A capture cut short is refused here, which keeps the pixel loop inside the data. The sums
    // use size_t so that large sizes do not wrap at 32 bits.
    if (data.size() < pixels + static_cast<size_t>(bytesPerLine) * height)
        return std::nullopt;

    CapturedImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Rows are stepped by bytesPerLine and not by width * 4, because a row may end in
            // padding.
            const size_t at = pixels + static_cast<size_t>(y) * bytesPerLine + static_cast<size_t>(x) * 4;
            uint32_t value = 0;
            for (int i = 0; i < 4; ++i) {
                const uint32_t byte = static_cast<uint8_t>(data[at + i]);
                // Byte order 0 means the lowest byte comes first: 33 22 11 00 in hex becomes
                // 0x00112233. With any other order the first byte is the highest.
                value |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (3 - i));
            }
            // The masks say where red, green and blue sit. With a red mask of 0xFF0000 the value
            // 0x00112233 shifts down by 16 and gives 0x11.
            for (int c = 0; c < 3; ++c)
                image.rgb[(static_cast<size_t>(y) * width + x) * 3 + c]
                    = static_cast<uint8_t>((value & masks[c]) >> MaskShift(masks[c]));
        }
    }
    return image;
}

// The channels are promoted to int, so a difference may be negative before abs. The limit is
// inclusive: with a tolerance of 2, 250 matches 252 but not 253.
bool NearColor(const std::array<uint8_t, 3>& pixel, int r, int g, int b, int tolerance)
{
    return std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance
        && std::abs(pixel[2] - b) <= tolerance;
}

} // namespace ombrixtest
