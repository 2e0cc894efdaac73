// Joystick reading through a descriptor fed by a pipe, and the absent device.
#include "core/Joystick.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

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
    EXPECT_EQ(m_joystick.name.back(), '\0');

    Send(Joystick::kButtonEvent, 3, 1);
    Send(Joystick::kAxisEvent, 1, -32767);
    Send(Joystick::kAxisEvent, 7, 16384);
    Send(Joystick::kButtonEvent, 11, 0x0101); // only the low byte counts
    Send(Joystick::kButtonEvent | 0x80, 4, 1); // initial-state events are ignored
    Send(0x04, 5, 1);
    m_joystick.ReadEvents();
    EXPECT_EQ(m_joystick.buttons[3], 1);
    EXPECT_EQ(m_joystick.buttons[11], 1);
    EXPECT_EQ(m_joystick.buttons[4], 0);
    EXPECT_EQ(m_joystick.buttons[5], 0);
    EXPECT_FLOAT_EQ(m_joystick.axes[1], -1.0f);
    EXPECT_FLOAT_EQ(m_joystick.axes[7], 16384.0f / 32767.0f);

    Send(Joystick::kButtonEvent, 3, 0);
    m_joystick.ReadEvents();
    EXPECT_EQ(m_joystick.buttons[3], 0);
    // An empty pipe returns at once.
    m_joystick.ReadEvents();
}

TEST_F(JoystickPipe, NumbersBeyondTheDeviceCountsAreDropped)
{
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
    EXPECT_FALSE(m_joystick.ApplyEvent(beyond));
    beyond.number = 7;
    EXPECT_TRUE(m_joystick.ApplyEvent(beyond));
}

TEST(Joystick, MissingDeviceIsLoggedAndKeepsDefaultCounts)
{
    Log::Clear();
    Joystick joystick;
    EXPECT_EQ(joystick.descriptor, 0);
    joystick.Init("/nonexistent/ombrix-js0");
    EXPECT_EQ(joystick.descriptor, -1);
    EXPECT_FALSE(joystick.IsOpen());
    EXPECT_EQ(joystick.axes, std::vector<float>(8, 0.0f));
    EXPECT_EQ(joystick.buttons, std::vector<std::uint8_t>(12, 0));
    joystick.ReadEvents();

    bool logged = false;
    for (const LogRecord& record : Log::GetRecords())
        logged = logged || record.message.find("Joystick.Init()->open(\"/dev/input/js0\", O_RDONLY))") != std::string::npos;
    EXPECT_TRUE(logged);

    joystick.Destroy();
    EXPECT_TRUE(joystick.axes.empty());
    EXPECT_TRUE(joystick.buttons.empty());
    EXPECT_TRUE(joystick.name.empty());
}
