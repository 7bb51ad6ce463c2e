#pragma once

// The connected instruments of this machine's USB back end, as device paths in index order.

#include "Utilities/Tools/SmartPointer.h"

#include <list>
#include <string>

namespace Vandrel::DeviceDriver::k7::USB
{

class USBBrowser
{
public:
    virtual ~USBBrowser() = default;

    // Enumerates afresh on every call; a failed enumeration gives an empty list.
    virtual std::list<std::string> GetDevices() = 0;
    virtual bool IsAnyVistraConnected() = 0;

    // The USBIO browser on 64-bit Windows, the maker's driver's otherwise.
    static Vandrel::Utilities::Tools::SmartPointer<USBBrowser> Instance();
};

} // namespace Vandrel::DeviceDriver::k7::USB
