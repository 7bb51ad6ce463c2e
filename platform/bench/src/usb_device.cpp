// The instruments' USB side. First cut: the interface only; the device model follows.

#include "bench/usb.h"

#include <stdexcept>

namespace vistra::bench::usb
{

std::vector<DeviceInfo> devices()
{
    return {};
}

std::optional<DeviceInfo> findDevice(std::string_view)
{
    return std::nullopt;
}

std::vector<UsbDeviceInterface> usbDeviceInterfaces()
{
    return {};
}

std::string deviceNotificationRegistryText()
{
    return "REGEDIT4\n";
}

const char* statusText(Status status)
{
    switch (status)
    {
    case Status::ok:
        return "ok";
    case Status::stall:
        return "stall";
    case Status::noDevice:
        return "noDevice";
    case Status::cancelled:
        return "cancelled";
    }
    return "";
}

Opened open(std::size_t)
{
    return {};
}

bool pressButton(std::size_t)
{
    return false;
}

bool unplug(std::size_t)
{
    return false;
}

bool plugIn(std::size_t)
{
    return false;
}

std::vector<std::uint8_t> eeprom(std::size_t)
{
    return {};
}

bool setEeprom(std::size_t, const std::vector<std::uint8_t>& image)
{
    if (image.size() != eepromSize)
        throw std::invalid_argument("an EEPROM image holds 8192 bytes");
    return false;
}

std::vector<std::uint8_t> defaultEepromImage(std::optional<std::int32_t>)
{
    return std::vector<std::uint8_t>(eepromSize, 0xFF);
}

std::vector<TransferRecord> transfers(std::size_t)
{
    return {};
}

void clearTransfers(std::size_t) {}

std::optional<UsbState> state(std::size_t)
{
    return std::nullopt;
}

} // namespace vistra::bench::usb
