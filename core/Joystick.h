// Joystick: reads the first Linux joystick device directly, without SDL. Counts
// and the name come from the driver; without a device the defaults stay and
// nothing is read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One event as the Linux joystick driver delivers it (8 bytes).
struct JoystickEvent {
    std::uint32_t time { 0 };
    std::int16_t value { 0 };
    std::uint8_t type { 0 };
    std::uint8_t number { 0 };
};
static_assert(sizeof(JoystickEvent) == 8);

class Joystick {
public:
    static constexpr const char* kDevicePath = "/dev/input/js0";
    static constexpr std::size_t kNameSize = 80;
    static constexpr std::uint8_t kButtonEvent = 0x01;
    static constexpr std::uint8_t kAxisEvent = 0x02;

    // Asks the driver about an open device, as ioctl(descriptor, request,
    // argument) does. Tests put their own device in its place.
    using DeviceQuery = std::function<int(int descriptor, unsigned long request, void* argument)>;

    Joystick();
    ~Joystick();
    Joystick(const Joystick&) = delete;
    Joystick& operator=(const Joystick&) = delete;

    // Opens the device (close-on-exec, so no child inherits it), asks the driver for the counts and the name, makes the
    // descriptor non-blocking and allocates the value arrays. Never fails; a
    // missing device is logged once.
    void Init(const std::string& devicePath = kDevicePath);
    // Reads events without blocking until a read returns none. Button and axis
    // numbers outside the device's counts are dropped.
    void ReadEvents();
    // Applies one event to the value arrays; false when it was ignored.
    bool ApplyEvent(const JoystickEvent& event);
    // Closes the device and frees the name and the value arrays.
    void Destroy();

    bool IsOpen() const { return descriptor > 0; }
    // The device name, always terminated within the buffer.
    std::string Name() const;

    // 0 after construction, −1 when opening failed.
    int descriptor { 0 };
    // kNameSize characters once Init ran; the last one is always 0.
    std::vector<char> name;
    std::int32_t axisCount { 8 };
    std::vector<float> axes;
    std::int32_t buttonCount { 12 };
    std::vector<std::uint8_t> buttons;
    JoystickEvent event;
    // ioctl unless replaced before Init.
    DeviceQuery query;
};
