// Joystick reading through a descriptor fed by a pipe, and the absent device.
#include "core/Joystick.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/joystick.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

#include <string>
#include <vector>

namespace {

// Feeds raw event records to a Joystick through a pipe. Send writes to one end, and ReadEvents
// drains the other and updates the buttons and axes vectors that the tests inspect. The tests
// outside the fixture look at Init instead: one replaces the query function to act as a driver,
// the other gives paths that cannot be opened.
class JoystickPipe : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(pipe(m_fds), 0);
        // The device path of the read end; the joystick opens it like a device.
        m_joystick.Init("/proc/self/fd/" + std::to_string(m_fds[0]));
        ASSERT_TRUE(m_joystick.IsOpen());
    }
    void TearDown() override
    {
        // Opening the /proc path gave the joystick a descriptor of its own, so both pipe ends
        // remain the fixture's to close.
        m_joystick.Destroy();
        close(m_fds[0]);
        close(m_fds[1]);
    }
    void Send(std::uint8_t type, std::uint8_t number, std::int16_t value)
    {
        JoystickEvent event;
        event.time = 1234;
        event.type = type;
        event.number = number;
        event.value = value;
        // The record goes out in a single write, far below the size up to which pipe writes are
        // atomic, so the reader does not see half an event. A failed assertion here leaves Send,
        // not the calling test.
        ASSERT_EQ(write(m_fds[1], &event, sizeof(event)), static_cast<ssize_t>(sizeof(event)));
    }

    int m_fds[2] { -1, -1 };
    Joystick m_joystick;
};

} // namespace

TEST_F(JoystickPipe, ButtonsAndAxesFollowEventsAndReadingNeverBlocks)
{
    // The pipe is no joystick: the driver's counts stay at their defaults.
    ASSERT_EQ(m_joystick.axes.size(), 8u);
    ASSERT_EQ(m_joystick.buttons.size(), 12u);
    EXPECT_EQ(m_joystick.Name(), "");
    // The name buffer ends in a terminator even when no name could be read.
    EXPECT_EQ(m_joystick.name.back(), '\0');

    Send(Joystick::kButtonEvent, 3, 1);
    Send(Joystick::kAxisEvent, 1, -32767);
    Send(Joystick::kAxisEvent, 7, 16384);
    Send(Joystick::kButtonEvent, 11, 0x0101); // only the low byte counts
    Send(Joystick::kButtonEvent | 0x80, 4, 1); // initial-state events are ignored
    // Neither a button nor an axis type, so button 5 has to stay at 0.
    Send(0x04, 5, 1);
    // One call takes in all six queued events.
    m_joystick.ReadEvents();
    EXPECT_EQ(m_joystick.buttons[3], 1);
    EXPECT_EQ(m_joystick.buttons[11], 1);
    EXPECT_EQ(m_joystick.buttons[4], 0);
    EXPECT_EQ(m_joystick.buttons[5], 0);
    EXPECT_FLOAT_EQ(m_joystick.axes[1], -1.0f);
    // Axis values are divided by 32767, so -32767 becomes exactly -1 and 16384 a little over one
    // half.
    EXPECT_FLOAT_EQ(m_joystick.axes[7], 16384.0f / 32767.0f);

    Send(Joystick::kButtonEvent, 3, 0);
    m_joystick.ReadEvents();
    EXPECT_EQ(m_joystick.buttons[3], 0);
    // An empty pipe returns at once.
    m_joystick.ReadEvents();
}

TEST_F(JoystickPipe, NumbersBeyondTheDeviceCountsAreDropped)
{
    // With the default 12 buttons and 8 axes the highest valid numbers are 11 and 7. 12 and 8 are
    // the first ones past the end, and writing them would go outside the vectors.
    Send(Joystick::kButtonEvent, 12, 1);
    Send(Joystick::kButtonEvent, 255, 1);
    Send(Joystick::kAxisEvent, 8, 32767);
    Send(Joystick::kAxisEvent, 200, 32767);
    m_joystick.ReadEvents();
    EXPECT_EQ(m_joystick.buttons, std::vector<std::uint8_t>(12, 0));
    EXPECT_EQ(m_joystick.axes, std::vector<float>(8, 0.0f));

    JoystickEvent beyond;
    beyond.type = Joystick::kAxisEvent;
    beyond.number = 8;
    // The return value tells whether the number was in range: 8 is refused, 7 is accepted.
    EXPECT_FALSE(m_joystick.ApplyEvent(beyond));
    beyond.number = 7;
    EXPECT_TRUE(m_joystick.ApplyEvent(beyond));
}

// A stand-in device answering the driver's questions the way the kernel does:
// the name is copied up to the length the request names, without a terminator
// when the name is longer than that.
TEST(Joystick, DriverCountsAndNameOfAnyLengthStayWithinTheBuffer)
{
    struct Case {
        const char* label;
        std::optional<std::string> deviceName; // nothing: the name request fails
        std::string expected;
    };
    // One byte less than the buffer, leaving room for the terminator.
    const std::string longest(Joystick::kNameSize - 1, 'n');
    const Case cases[] = {
        { "short", std::string("Pad"), "Pad" },
        { "fills the buffer", longest, longest },
        { "longer than the buffer", std::string(300, 'L'), std::string(Joystick::kNameSize - 1, 'L') },
        { "request fails", std::nullopt, "" },
    };
    for (const Case& c : cases) {
        Joystick joystick;
        // Set before Init, which asks its questions through this function. The lambda holds a
        // reference to the row, which outlives the joystick declared in the same pass of the loop.
        joystick.query = [&c](int, unsigned long request, void* argument) -> int {
            if (request == JSIOCGAXES) {
                *static_cast<std::uint8_t*>(argument) = 3;
                return 0;
            }
            if (request == JSIOCGBUTTONS) {
                *static_cast<std::uint8_t*>(argument) = 5;
                return 0;
            }
            // The name request has the buffer length encoded in it, so it cannot be compared whole
            // as the two above are; its number and type identify it.
            if (_IOC_NR(request) == _IOC_NR(JSIOCGNAME(0)) && _IOC_TYPE(request) == 'j') {
                if (!c.deviceName)
                    return -1;
                // "Pad" is copied as 4 bytes with its terminator. The 300-letter name fills the
                // requested length with letters, so the joystick must see to the last byte itself.
                const std::size_t length = std::min<std::size_t>(_IOC_SIZE(request), c.deviceName->size() + 1);
                std::memcpy(argument, c.deviceName->c_str(), length);
                return static_cast<int>(length);
            }
            return -1;
        };
        // Opens without trouble on any Linux system but is no joystick, so the counts and the name
        // can come only from the query above.
        joystick.Init("/dev/null");
        ASSERT_TRUE(joystick.IsOpen()) << c.label;
        EXPECT_EQ(joystick.Name(), c.expected) << c.label;
        ASSERT_EQ(joystick.name.size(), Joystick::kNameSize) << c.label;
        EXPECT_EQ(joystick.name.back(), '\0') << c.label;
        EXPECT_EQ(joystick.axes.size(), 3u) << c.label;
        EXPECT_EQ(joystick.buttons.size(), 5u) << c.label;
        joystick.Destroy();
    }
}

TEST(Joystick, MissingDeviceIsLoggedAndKeepsDefaultCounts)
{
    Log::Clear();
    Joystick joystick;
    EXPECT_EQ(joystick.descriptor, 0);
    joystick.Init("/nonexistent/ombrix-js0");
    // A failed open is marked by -1, which differs from the 0 held before Init.
    EXPECT_EQ(joystick.descriptor, -1);
    EXPECT_FALSE(joystick.IsOpen());
    EXPECT_EQ(joystick.axes, std::vector<float>(8, 0.0f));
    EXPECT_EQ(joystick.buttons, std::vector<std::uint8_t>(12, 0));
    // Reading after a failed open must simply return.
    joystick.ReadEvents();

    // Most machines have no joystick: one informational line, nothing louder.
    int notes = 0;
    for (const LogRecord& record : Log::GetRecords()) {
        EXPECT_LT(static_cast<int>(record.level), static_cast<int>(Log::Level::Warning)) << record.message;
        // The comparison adds 0 or 1, so notes counts the matching lines.
        notes += record.message.find("no joystick at /nonexistent/ombrix-js0") != std::string::npos;
    }
    EXPECT_EQ(notes, 1);

    // A device that is there but cannot be opened is still an error.
    const std::filesystem::path loop = std::filesystem::temp_directory_path() / ("ombrix-js-loop-" + std::to_string(getpid()));
    // Clears away a link left by an earlier process with the same id, since create_symlink throws
    // when the name is taken.
    std::filesystem::remove(loop);
    // A link to itself exists but cannot be followed, so open fails for a reason other than a
    // missing file.
    std::filesystem::create_symlink(loop, loop);
    Log::Clear();
    Joystick looped;
    looped.Init(loop.string());
    std::filesystem::remove(loop);
    bool error = false;
    for (const LogRecord& record : Log::GetRecords())
        error = error
            || (record.level == Log::Level::Error
                && record.message.find("Joystick.Init()->open(\"/dev/input/js0\", O_RDONLY))") != std::string::npos);
    EXPECT_TRUE(error);
    looped.Destroy();

    // Destroy empties the vectors, whereas a failed Init leaves them at their default sizes.
    joystick.Destroy();
    EXPECT_TRUE(joystick.axes.empty());
    EXPECT_TRUE(joystick.buttons.empty());
    EXPECT_TRUE(joystick.name.empty());
}
