// Joystick: the Linux joystick device read directly with non-blocking reads.
#include "core/Joystick.h"

#include "core/Core.h"

#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Reads button and axis values straight from a Linux joystick device. Init opens it, asks the
// driver for its counts, sizes the value arrays and makes reads non-blocking; ReadEvents then
// drains what is waiting through ApplyEvent, which writes into the arrays. Before Init the arrays
// are empty, so ApplyEvent drops events. Destroy closes the device and empties the arrays.
Joystick::Joystick()
{
    Core::Printf("Joystick.Joystick()\n");
}

Joystick::~Joystick()
{
    if (descriptor > 0)
        close(descriptor);
}

void Joystick::Init(const std::string& devicePath)
{
    Core::Printf("Joystick.Init()\n");
    // Zero-filled so the name stays terminated whatever the driver writes.
    name.assign(kNameSize, '\0');
    descriptor = open(devicePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) {
        const DeviceQuery ask = query ? query : [](int fd, unsigned long request, void* argument) {
            return ioctl(fd, request, argument);
        };
        // The driver writes a single byte for each count, hence the 8-bit targets. A failed query
        // leaves the count as it was, 8 axes and 12 buttons by default.
        std::uint8_t axes8 = 0;
        std::uint8_t buttons8 = 0;
        if (ask(descriptor, JSIOCGAXES, &axes8) >= 0)
            axisCount = axes8;
        if (ask(descriptor, JSIOCGBUTTONS, &buttons8) >= 0)
            buttonCount = buttons8;
        if (ask(descriptor, JSIOCGNAME(kNameSize - 1), name.data()) < 0)
            name.assign(kNameSize, '\0');
        name[kNameSize - 1] = '\0';
        Core::Printf("Joystick Found: %s: %d Axes, %d Button\n", name.data(), axisCount, buttonCount);
        const int flags = fcntl(descriptor, F_GETFL, 0);
        // Added to the flags already set; without it the loop in ReadEvents would block once the
        // events ran out.
        fcntl(descriptor, F_SETFL, (flags < 0 ? 0 : flags) | O_NONBLOCK);
    } else {
        // Saved at once, because later calls may overwrite errno.
        const int error = errno;
        descriptor = -1;
        // Most machines have no joystick: that is worth a note, not an error.
        if (error == ENOENT || error == ENOTDIR || error == ENODEV || error == ENXIO)
            Core::Printf("(II) Joystick.Init(): no joystick at %s\n", devicePath.c_str());
        else
            Core::Printf("<Error> Joystick.Init()->open(\"/dev/input/js0\", O_RDONLY)) %s: %s\n", devicePath.c_str(),
                std::strerror(error));
    }
    // Sized even when no device was opened, so the arrays always match the counts after Init.
    axes.assign(static_cast<std::size_t>(axisCount), 0.0f);
    buttons.assign(static_cast<std::size_t>(buttonCount), 0);
}

bool Joystick::ApplyEvent(const JoystickEvent& incoming)
{
    // The initial-state marker (0x80) makes the type differ from both kinds,
    // so those events are ignored like any unknown type.
    if (incoming.type == kButtonEvent) {
        if (incoming.number >= buttons.size())
            return false;
        buttons[incoming.number] = static_cast<std::uint8_t>(incoming.value & 0xFF);
        return true;
    }
    if (incoming.type == kAxisEvent) {
        if (incoming.number >= axes.size())
            return false;
        // Scales the signed 16-bit range: 32767 becomes 1.0, -32767 becomes -1.0 and 0 stays 0.
        axes[incoming.number] = static_cast<float>(incoming.value) / 32767.0f;
        return true;
    }
    return false;
}

void Joystick::ReadEvents()
{
    if (descriptor <= 0)
        return;
    // Stops at the first read that is not a whole event, which includes the error for an empty
    // queue.
    while (read(descriptor, &event, sizeof(event)) == static_cast<ssize_t>(sizeof(event)))
        ApplyEvent(event);
}

void Joystick::Destroy()
{
    Core::Printf("Joystick.Destroy()\n");
    if (descriptor > 0)
        close(descriptor);
    // A failed open stays recognisable as -1; otherwise 0 keeps the destructor from closing the
    // descriptor a second time.
    if (descriptor != -1)
        descriptor = 0;
    name.clear();
    name.shrink_to_fit();
    axes.clear();
    axes.shrink_to_fit();
    buttons.clear();
    buttons.shrink_to_fit();
}

std::string Joystick::Name() const
{
    if (name.empty())
        return {};
    // The buffer is padded with zeros, so the text is cut at the first one.
    return std::string(name.data(), strnlen(name.data(), name.size()));
}
