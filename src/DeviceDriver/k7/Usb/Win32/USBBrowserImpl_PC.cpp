/*
 * Lists devices through TarnelUSBDevice::GetAllDevices, turning any exception into an empty list,
 * and reports a connection whenever that list is not empty.
 */
#include "DeviceDriver/k7/Usb/Win32/USBBrowserImpl_PC.h"

#include "DeviceDriver/k7/LowLevel/Win32/TarnelUSBDevice.h"
#include "Utilities/Exceptions/TraceGuard.h"

namespace Vandrel::DeviceDriver::k7::USB
{

USBBrowserImpl_PC::USBBrowserImpl_PC(){VANDREL_TRACED_BEGIN VANDREL_TRACED_END}

USBBrowserImpl_PC::~USBBrowserImpl_PC(){VANDREL_TRACED_BEGIN VANDREL_TRACED_DESTRUCTOR_END}

std::list<std::string> USBBrowserImpl_PC::GetDevices()
{
    VANDREL_TRACED_BEGIN
    try
    {
        const auto paths = LowLevel::TarnelUSBDevice::GetAllDevices();
        return {paths.begin(), paths.end()};
    }
    catch (...)
    {
        // Any failure, whatever its type, counts as no devices, so IsAnyVistraConnected returns
        // false instead of throwing.
        return {};
    }
    VANDREL_TRACED_END
}

bool USBBrowserImpl_PC::IsAnyVistraConnected()
{
    VANDREL_TRACED_BEGIN
    return !GetDevices().empty();
    VANDREL_TRACED_END
}

} // namespace Vandrel::DeviceDriver::k7::USB
