/*
 * Enumerates the devices of the KitInterfaceGuid interface class through the USBIO class library.
 * A device list is created, devices are opened by index one after another and their path names
 * collected, and the list is destroyed on both the normal and the error path.
 */
#include "DeviceDriver/k7/Usb/Win64/USBBrowserImpl_Win64.h"

#include "Utilities/Exceptions/TraceGuard.h"

#include <usbio/UsbIo.h>

namespace Vandrel::DeviceDriver::k7::USB
{

// {989D6515-E122-4442-A357-751457F102A5}
const GUID KitInterfaceGuid = {0x989D6515, 0xE122, 0x4442, {0xA3, 0x57, 0x75, 0x14, 0x57, 0xF1, 0x02, 0xA5}};

namespace
{

// At most 127 indices, 0 to 126, are tried.
constexpr int MaximumDevices = 127;

} // namespace

USBBrowserImpl_Win64::USBBrowserImpl_Win64(){VANDREL_TRACED_BEGIN VANDREL_TRACED_END}

USBBrowserImpl_Win64::~USBBrowserImpl_Win64(){VANDREL_TRACED_BEGIN VANDREL_TRACED_DESTRUCTOR_END}

std::list<std::string> USBBrowserImpl_Win64::GetDevices()
{
    VANDREL_TRACED_BEGIN
    std::list<std::string> paths;
    HDEVINFO deviceList = nullptr;
    try
    {
        CUsbIo device;
        deviceList = CUsbIo::CreateDeviceList(&KitInterfaceGuid);
        if (deviceList == nullptr)
            return paths;
        for (int number = 0; number < MaximumDevices; ++number)
        {
            // The first index that fails to open ends the scan, so devices are expected at
            // consecutive indices from 0.
            if (device.Open(number, deviceList, &KitInterfaceGuid) != USBIO_ERR_SUCCESS)
                break;
            paths.emplace_back(device.GetDevicePathName());
            device.Close();
        }
        CUsbIo::DestroyDeviceList(deviceList);
    }
    catch (...)
    {
        if (deviceList != nullptr)
            CUsbIo::DestroyDeviceList(deviceList);
        // Paths gathered before an exception are dropped, so a failure reads as no devices.
        paths.clear();
    }
    return paths;
    VANDREL_TRACED_END
}

bool USBBrowserImpl_Win64::IsAnyVistraConnected()
{
    VANDREL_TRACED_BEGIN
    return !GetDevices().empty();
    VANDREL_TRACED_END
}

} // namespace Vandrel::DeviceDriver::k7::USB
