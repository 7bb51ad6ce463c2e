#pragma once

// The instruments of the maker's 32-bit driver.

#include "DeviceDriver/k7/Usb/USBBrowser.h"

namespace Vandrel::DeviceDriver::k7::USB
{

class USBBrowserImpl_PC : public USBBrowser
{
public:
    USBBrowserImpl_PC();
    ~USBBrowserImpl_PC() override;

    std::list<std::string> GetDevices() override;
    bool IsAnyVistraConnected() override;
};

} // namespace Vandrel::DeviceDriver::k7::USB
