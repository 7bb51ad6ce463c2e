#pragma once

// The instruments of the USBIO driver, listed through its class library.

#include "DeviceDriver/k7/Usb/USBBrowser.h"

#include <guiddef.h>

namespace Vandrel::DeviceDriver::k7::USB
{

// The device interface class under which the USBIO driver lists the instruments.
extern const GUID KitInterfaceGuid;

class USBBrowserImpl_Win64 : public USBBrowser
{
public:
    USBBrowserImpl_Win64();
    ~USBBrowserImpl_Win64() override;

    std::list<std::string> GetDevices() override;
    bool IsAnyVistraConnected() override;
};

} // namespace Vandrel::DeviceDriver::k7::USB
